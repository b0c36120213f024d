// Typing of one PC file for the list: class by extension, instrument family through the
// reader, raw headers, header fields, and the report rows of a project file.

#include "browser/models/pclisting.h"
#include "browser/models/pclisting_p.h"

#include "common/fileid.h"
#include "common/pathutil.h"
#include "platform/log/log.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/measreader.h"
#include "platform/rawvbf/vex407file.h"
#include "platform/rawvbf/vex412file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using common::JoinPath;
namespace fileflags = common::fileflags;
using namespace rawvbf;

namespace browser {

namespace {

constexpr int kChannels = 4;
/// No channel holds more report objects of one type than this; a larger count is not walked.
constexpr int kMaxObjectsOfType = 4096;
/// The mode of a Vex423 project file that holds a building-acoustics project.
constexpr int kBuildingAcousticsMode = kModeSoundPower;

/// Row flags of the PC files the list types.
constexpr uint32_t kFileFlags = fileflags::PcItem | fileflags::File;
constexpr uint32_t kMeasurementFileFlags = kFileFlags | fileflags::MeasurementData;
constexpr uint32_t kTextFileFlags = kFileFlags | fileflags::TextFile;

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

std::string chText(const char *what, int channel)
{
    return "Ch" + std::to_string(channel) + " " + what;
}

struct Typed {
    uint32_t flags = kFileFlags;
    int image = 35;
    std::string type;
    std::string version;
};

/// Files of our format up to this size are read whole in the one read of their head and typed
/// from memory; larger ones are opened by the reader.
constexpr std::size_t kWholeFileBytes = 64 * 1024;
/// The raw header and the header fields lie in the first 128 bytes.
constexpr std::size_t kHeadBytes = 128;

/// The head of a file, read once: the raw header and the header fields lie in its first 128
/// bytes; a small file is read whole.
struct FileHead {
    bool opened = false;
    /// True when bytes hold the whole file.
    bool isWhole = false;
    std::string bytes;
};

FileHead readHead(int folderFd, const std::string &name, const std::string &path, const struct stat &st)
{
    FileHead head;
    // By its name in the open folder: no walk along the whole path for every file. Never
    // blocking, and only a regular file is read: a pipe or a device named like a measurement
    // file would wait for a writer or read without end.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int fd = folderFd == AT_FDCWD ? ::open(path.c_str(), flags) : ::openat(folderFd, name.c_str(), flags);
    if (fd < 0)
        return head;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return head;
    }
    head.opened = true;
    // One byte more than the file holds: a file that grew meanwhile is not taken as whole.
    const auto size = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
    const std::size_t want = size < kWholeFileBytes ? static_cast<std::size_t>(size) + 1 : kHeadBytes;
    head.bytes.resize(std::max(want, kHeadBytes));
    std::size_t count = 0;
    while (count < want) {
        const ssize_t n = ::read(fd, head.bytes.data() + count, want - count);
        if (n <= 0)
            break;
        count += static_cast<std::size_t>(n);
        // Exactly the size the folder listed, one byte fewer than asked: that is the end (a
        // file that grew would have given the byte more), no second call needed to learn it.
        if (count == size && count < want)
            break;
    }
    ::close(fd);
    head.bytes.resize(count);
    head.isWhole = count < want;
    return head;
}

/// A read-only stream over the head's bytes; nullptr when it holds none.
FileHandle headStream(FileHead &head)
{
    return FileHandle(head.bytes.empty() ? nullptr : ::fmemopen(head.bytes.data(), head.bytes.size(), "rb"));
}

/// The file's family. Files of our format are asked of the reader, which is kept for the
/// reader pass; raw files are typed from their header as the reader types them. @p raw receives
/// the head read as a raw header (also for a file of our format whose reader names a raw family).
int probeFamily(const std::string &path, FileHead &head, std::unique_ptr<FileInterface_T> &reader,
                RawFileHeader &raw)
{
    FileHandle stream = headStream(head);
    if (!stream)
        return 0;
    const bool vex412 = IsVex412File(stream.get(), raw) == 1;
    if (head.bytes.rfind("VXMR", 0) != 0) {
        if (vex412)
            return 2;
        // Tag 0 (older instruments) counts only with the byte after it 0.
        return IsVex407File(stream.get(), raw) == 1 && head.bytes.size() > 7 && head.bytes[7] == 0 ? 1 : 0;
    }
    try {
        if (head.isWhole)
            reader = std::make_unique<FileInterface_T>(std::vector<uint8_t>(head.bytes.begin(), head.bytes.end()),
                                                       nullptr, false);
        else
            reader = std::make_unique<FileInterface_T>(path, nullptr, false);
        reader->SetChannel(1);
        int type = 0;
        reader->GetInstrumentType(type);
        return type;
    } catch (...) {
        vexlog::WriteCaught("browser", "typing \"" + path + "\"");
        reader.reset();
        return 0;
    }
}

/// Type and version of a raw Vex407 or Vex412 file from the header probeFamily read.
void typeRaw(const RawFileHeader &header, bool vex407, Typed &typed)
{
    typed.type = vex407 ? DescribeVex407File(header) : DescribeVex412File(header);
    typed.version = vex407 ? DescribeVex407Version(header) : DescribeVex412Version(header);
}

/// The header fields, or nothing when they cannot be read.
std::optional<FileHeaderInfo> headerFields(FileHead &head)
{
    FileHandle stream = headStream(head);
    FileHeaderInfo info;
    if (!stream || ReadFileHeaderInfo(stream.get(), info) == 0)
        return std::nullopt;
    return info;
}

/// The plain type text, or "Invalid file" when the file opens but its header fields are short.
void typeByHeader(FileHead &head, const char *plain, Typed &typed)
{
    typed.type = head.opened && !headerFields(head) ? "Invalid file" : plain;
}

void typeProjectFile(FileHead &head, Typed &typed)
{
    std::optional<FileHeaderInfo> info = headerFields(head);
    typed.type = "Vex-423 directory file";
    if (info) {
        typed.type += ": " + info->text14 + "_" + info->text50 + "_" +
                      std::to_string(static_cast<uint32_t>(static_cast<int32_t>(info->number)));
    } else if (head.opened) {
        typed.type = "Invalid file";
    }
}

/// Adds one report row of a project file.
void addReport(CListModel &model, const std::string &name, const std::string &type, const std::string &modified)
{
    ListObjectInfo row(ListObjectInfo::kPcKind, kMeasurementFileFlags | fileflags::ReportRow);
    row.m_Text[ListObjectInfo::kName] = name;
    row.m_Text[ListObjectInfo::kType] = type;
    row.m_Text[ListObjectInfo::kModified] = modified;
    model.AddRow(std::move(row), 20);
}

/// "Report_" and the seventh character of the object text ("Report3" gives "Report_3"); the
/// report number when the text is shorter.
std::string periodicName(const std::string &text, int type)
{
    return "Report_" + (text.size() >= 7 ? text.substr(6, 1) : std::to_string(type));
}

void addIndexedReports(CListModel &model, FileInterface_T &reader, int type, const std::vector<int> &indexes,
                       const std::string &text, const std::string &typeText, const std::string &modified)
{
    for (size_t k = 0; k < indexes.size() && k < static_cast<size_t>(kMaxObjectsOfType); ++k) {
        if (reader.SetA_Obj(type, indexes[k], true) == 0)
            addReport(model, text + "_" + std::to_string(indexes[k] + 1), typeText, modified);
    }
}

/// The report rows of one element of a channel's object list.
void addReportsOf(CListModel &model, FileInterface_T &reader, const CA_Obj &object, int channel, int mode,
                  const std::string &modified)
{
    const std::string text = object.ToString();
    const bool ba = mode == kBuildingAcousticsMode;
    switch (object.m_Type) {
    case 0:
        if (ba)
            addReport(model, channel == 2 ? "Receiving room" : "Sending room", "Global report", modified);
        else
            addReport(model, text, chText("Global report", channel), modified);
        break;
    case 1: case 2: case 3: case 4: case 5:
        addReport(model, periodicName(text, object.m_Type), chText("Periodic report", channel), modified);
        break;
    case 6:
        if (!ba)
            addReport(model, text, chText("Profile report", channel), modified);
        break;
    case 7: {
        std::vector<int> events;
        for (int j = 0; j < object.m_Count && j < kMaxObjectsOfType; ++j)
            events.push_back(j);
        addIndexedReports(model, reader, 7, events, text, chText("Event report", channel), modified);
        break;
    }
    case 9:
        if (!ba)
            addReport(model, text, chText("Reverberation report", channel), modified);
        else if (channel == 2)
            addReport(model, "Reverberation", "Reverberation report", modified);
        break;
    case 10: addReport(model, text, chText("Global event report", channel), modified); break;
    case 11: addReport(model, text, chText("Weather report", channel), modified); break;
    case 13:
    case 14: {
        std::vector<int> indexes;
        if ((object.m_Type == 13 ? reader.GetFFT_IndexArray(indexes) : reader.GetPureToneIndexArray(indexes)) != 0)
            indexes.clear();
        addIndexedReports(model, reader, object.m_Type, indexes, text,
                          chText(object.m_Type == 13 ? "FFT report" : "Puretone report", channel), modified);
        break;
    }
    case 15:
        if (!ba)
            addReport(model, text, chText("BGN report", channel), modified);
        else if (channel == 2)
            addReport(model, text, "BGN report", modified);
        break;
    case 16: addReport(model, text, ba ? "Rating report" : chText("Rating report", channel), modified); break;
    default: break;
    }
}

/// Opens the reader of a project file; on failure the row shows why, with the error image.
std::unique_ptr<FileInterface_T> openProjectReader(const std::string &path, Typed &typed)
{
    std::unique_ptr<FileInterface_T> reader;
    try {
        reader = std::make_unique<FileInterface_T>(path, nullptr, false);
        reader->SetChannel(1);
        return reader;
    } catch (int code) {
        typed.type = "Error " + std::to_string(code) + " connecting file interface";
    } catch (...) {
        vexlog::WriteCaught("browser", "opening \"" + path + "\"");
        typed.type = "Error connecting file interface";
    }
    typed.image = 33;
    return nullptr;
}

/// The reader pass of a project file: the reports of every channel.
void listProjectReports(CListModel &model, FileInterface_T &reader, const std::string &modified)
{
    for (int channel = 1; channel <= kChannels; ++channel) {
        int mode = 0;
        reader.GetMeasMode(mode);
        if (reader.SetChannel(channel) != 0)
            continue;
        std::vector<CA_Obj> objects;
        if (reader.GetMeasA_Objs(objects) != 0 || objects.empty() || objects.front().m_Type == -1)
            continue;
        for (const CA_Obj &object : objects) {
            if (object.m_Type == -1)
                break;
            addReportsOf(model, reader, object, channel, mode, modified);
        }
    }
}

/// The reader pass of a .vbf file of our format: the mode text of the first channel accepted.
void typeByMode(FileInterface_T &reader, Typed &typed)
{
    for (int channel = 1; channel <= kChannels; ++channel) {
        if (reader.SetChannel(channel) == 0) {
            std::string mode;
            reader.GetMeasMode(mode);
            typed.type = mode;
            return;
        }
    }
}

std::string attributesText(const struct stat &st)
{
    // No archive, compressed or temporary marks on this file system; read-only when nobody
    // may write the file.
    std::string text = " ";
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        text += "R";
    return text;
}

} // namespace

bool ListPcFile(CListModel &model, const std::string &folder, const std::string &name, const struct stat &st,
                int folderFd)
{
    const std::string path = JoinPath(folder, name);
    Typed typed;
    std::unique_ptr<FileInterface_T> reader;
    bool projectFile = false;
    switch (GetFileClass(GetExtension(name))) {
    case FileClassVbf: {
        typed.flags = kMeasurementFileFlags;
        FileHead head = readHead(folderFd, name, path, st);
        RawFileHeader raw;
        const int family = probeFamily(path, head, reader, raw);
        switch (family) {
        case kTypeVex407: case kTypeVex412:
            typed.image = family == kTypeVex407 ? 16 : 17;
            typeRaw(raw, family == kTypeVex407, typed);
            break;
        case kTypeVex415: typed.image = 19; typeByHeader(head, "Vex-415 binary file", typed); break;
        case kTypeVex562: case kTypeVex564: typed.image = 80; typeByHeader(head, "Vex-561 binary file", typed); break;
        case kTypeVex575: typed.image = 88; typeByHeader(head, "", typed); break;
        default: typed.image = 35; typed.type = "unknown file format"; break;
        }
        if (!IsReportInstrument(family))
            reader.reset();
        break;
    }
    case FileClassPar: typed = {kTextFileFlags, 32, "Measurement configuration, text", ""}; break;
    case FileClassPrn:
    case FileClassText: typed = {kTextFileFlags, 30, "Text file / Measurement data", ""}; break;
    case FileClassSdf: typed = {kMeasurementFileFlags, 21, "Vex-952 binary file", ""}; break;
    case FileClassExcel: typed = {kFileFlags | fileflags::SpreadsheetFile, 34, "Excel workbook", ""}; break;
    case FileClassWav: typed = {kFileFlags, 35, "Wave file", ""}; break;
    case FileClassVpf:
        if (!IsProjectFileName(name))
            return false;
        typed = {kMeasurementFileFlags, 20, "", ""};
        {
            FileHead head = readHead(folderFd, name, path, st);
            typeProjectFile(head, typed);
        }
        projectFile = true;
        reader = openProjectReader(path, typed);
        break;
    default: return false;
    }
    if (reader && !projectFile)
        typeByMode(*reader, typed);

    const std::string modified = FormatModified(st.st_mtime);
    ListObjectInfo row(ListObjectInfo::kPcKind, typed.flags);
    row.m_Text[ListObjectInfo::kName] = name;
    row.m_Text[ListObjectInfo::kSize] = std::to_string(static_cast<uint64_t>(st.st_size) / 1024 + 1) + "KB";
    row.m_Text[ListObjectInfo::kType] = std::move(typed.type);
    row.m_Text[ListObjectInfo::kModified] = modified;
    row.m_Text[ListObjectInfo::kAttributes] = attributesText(st);
    row.m_Text[ListObjectInfo::kVersion] = std::move(typed.version);
    model.AddRow(std::move(row), typed.image);
    if (projectFile && reader)
        listProjectReports(model, *reader, modified);
    return true;
}

} // namespace browser
