#include "filepaste.h"

#include "browser/clipboardformats.h"
#include "common/fileops.h"
#include "common/pathutil.h"
#include "instrument/instrumenthost.h"

#include <QApplication>
#include <QClipboard>

#include <cstdlib>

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
    if (pasted.files.empty() || !IsDirectory(destination))
        return;
    bool newList = true;
    for (const std::string &file : pasted.files)
        AddToCopyList(file, &newList);
    if (pasted.effect == kDropEffectMove)
        PasteMoveList(destination, false);
    else
        PasteCopyList(destination, false);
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
