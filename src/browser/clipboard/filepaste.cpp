#include "filepaste.h"

#include "browser/clipboard/clipboardformats.h"
#include "common/displaytext.h"
#include "common/fileops.h"
#include "common/messages.h"
#include "common/pasteeach.h"
#include "common/pathutil.h"
#include "instrument/instrumenthost.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>

using common::DisplayText;
using common::IsCompleteCopy;
using common::JoinPath;
using common::PasteCopyListEach;
using common::PasteFailure;
using common::PasteMoveListEach;
using instrument::CurrentInstrumentHost;
using instrument::InstrumentHost;

namespace browser {

namespace {

std::string realPath(const std::string &path)
{
    char *real = ::realpath(path.c_str(), nullptr);
    std::string result = real ? real : "";
    std::free(real);
    return result;
}

/// True when @p path lies inside @p folder, both compared as real paths.
bool liesInside(const std::string &path, const std::string &folder)
{
    const std::string realFile = realPath(path);
    const std::string realFolder = realPath(folder);
    return !realFile.empty() && !realFolder.empty() && realFile.size() > realFolder.size() + 1 &&
           realFile.compare(0, realFolder.size() + 1, realFolder + "/") == 0;
}

/// The entries of @p data's file list that name no local file, as listed.
std::vector<std::string> NotLocalEntries(const QMimeData *data)
{
    const QString &format = data->hasFormat(kUriListMime) ? kUriListMime : kGnomeCopiedFilesMime;
    std::vector<std::string> entries;
    QList<QByteArray> lines = data->data(format).split('\n');
    // The GNOME list starts with its verb.
    if (format != kUriListMime && !lines.isEmpty())
        lines.removeFirst();
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && !line.startsWith('#') && shell::PathFromFileUrl(line.toStdString()).empty())
            entries.push_back(line.toStdString());
    }
    return entries;
}

/// Why @p failure's entry was not pasted into @p destination, in plain words.
std::string FailureText(const PasteFailure &failure, const std::string &destination)
{
    if (failure.copied)
        return "copied, but the original stayed where it was (" + std::string(std::strerror(failure.error)) + ")";
    if (failure.error == EINVAL) {
        std::string source = failure.source;
        while (source.size() > 1 && source.back() == '/')
            source.pop_back();
        const std::string real = realPath(source);
        const std::string folder = realPath(destination);
        if (!real.empty() && realPath(GetParentFolder(source)) == folder)
            return "it is already in this folder";
        if (!real.empty() && (folder == real || folder.rfind(real + "/", 0) == 0))
            return "a folder cannot be pasted into itself";
    }
    return std::strerror(failure.error);
}

void ReportFailures(const PastedFiles &pasted, const std::vector<PasteFailure> &failures,
                    const std::string &destination)
{
    // Names are shown escaped where they cannot be shown as they are (a line break in a name
    // would read as the start of the next entry).
    std::string text;
    for (const PasteFailure &failure : failures)
        text += "\n" + DisplayText(failure.source) + ": " + FailureText(failure, destination);
    for (const std::string &entry : pasted.notLocal)
        text += "\n" + DisplayText(entry) + ": not a file on this computer";
    if (text.empty())
        return;
    const bool nothing = pasted.files.empty() ||
                         (failures.size() == pasted.files.size() &&
                          std::none_of(failures.begin(), failures.end(), [](const PasteFailure &f) { return f.copied; }));
    ShowMessage((nothing ? "Nothing could be pasted into " : "Not everything could be pasted into ") +
                    DisplayText(destination) + ":" + text,
                MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

PastedFiles TakeFileList(const QMimeData *data)
{
    if (data == nullptr)
        data = QApplication::clipboard()->mimeData();
    PastedFiles pasted;
    std::optional<std::vector<std::string>> files = FileListOf(data);
    if (!files)
        return pasted;
    pasted.hasList = true;
    pasted.notLocal = NotLocalEntries(data);
    for (std::string &file : *files) {
        // A folder may be named with a separator at its end.
        if (file.size() > 1 && file.back() == '/')
            file.pop_back();
        // The copy takes the entry's last name in the destination: one that is no plain name
        // ("/", ".", "..") would put it beside or above the destination.
        const std::string name = GetFileName(file);
        if (name.empty() || name == "." || name == "..")
            continue;
        pasted.files.push_back(std::move(file));
    }
    const int effect = DropEffectOf(data);
    pasted.effect = effect == kDropEffectNone ? kDropEffectCopy : effect;
    return pasted;
}

void PasteFileList(const PastedFiles &pasted, const std::string &destination)
{
    if (!IsDirectory(destination))
        return;
    if (pasted.files.empty()) {
        ReportFailures(pasted, {}, destination);
        return;
    }
    const std::list<std::string> copyList(pasted.files.begin(), pasted.files.end());
    std::vector<PasteFailure> failures;
    const int error = pasted.effect == kDropEffectMove ? PasteMoveListEach(copyList, destination, failures)
                                                       : PasteCopyListEach(copyList, destination, failures);
    // A copy the user cancelled needs no message.
    if (error != ECANCELED)
        ReportFailures(pasted, failures, destination);
    InstrumentHost &host = CurrentInstrumentHost();
    if (!host.OptionCache())
        return;
    // Downloaded copies are not kept in the transfer folder once they stand in the destination.
    const std::string transfer = host.TransferFolder();
    for (const std::string &file : pasted.files) {
        const std::string copy = JoinPath(destination, GetFileName(file));
        if (liesInside(file, transfer) && IsCompleteCopy(file, copy))
            DeletePath(file, true);
    }
}

} // namespace browser
