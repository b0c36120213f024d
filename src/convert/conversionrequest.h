#pragma once

// One conversion as the driver settles it, once, before a converter family writes anything:
// where the file is, the file open once, its reader, what the reader says of it and what is to
// be written. The family reads the file through the request (the reader, or for a raw file the
// open file itself) and never opens it again.
//
// @code
//   std::optional<ConversionRequest> request = OpenConversionRequest("/data/", "m.vbf", WorkBookText);
//   if (!request)
//       return {};                         // "Error 102 connecting file interface" was shown
//   request->folder;                       // "/data"
//   request->type, request->mode;          // instrument type and measurement mode
//   request->channels;                     // {1, 2}: the channels that hold report objects
//   request->opened.Descriptor();          // the open file, for a converter of its own layout
// @endcode

#include "convert/projectitems.h"
#include "platform/measreader/measreader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace convert {

/// Number of entries of a report-object list (GetMeasA_Objs).
constexpr int kMaxReportObjects = 21;
/// Number of channels a measurement file can have.
constexpr int kWorkBookChannels = 4;

/// A read-only file descriptor with one owner, closed when the owner goes.
class OpenFile {
public:
    OpenFile() = default;
    /// Takes @p fd; -1 holds no file.
    explicit OpenFile(int fd) : m_Fd(fd) {}
    ~OpenFile();
    OpenFile(OpenFile &&other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}
    OpenFile &operator=(OpenFile &&other) noexcept;
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    /// The descriptor; -1 when none is held.
    int Descriptor() const { return m_Fd; }
    bool IsOpen() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};

struct ConversionRequest {
    /// Folder of the file without trailing '/'; the workbooks are written there too.
    std::string folder;
    /// The file's name in folder (for an item of a project, the project file).
    std::string file;
    /// folder + "/" + file (for a project folder, its project file), open for as long as the
    /// request lives: the conversion's one open of the file (a regular file only, opened without
    /// blocking). The reader reads through it, and
    /// the raw-file converters read its bytes in their own layout through it.
    OpenFile opened;
    /// The reader of the open file; never null, but in a raw file's request that the raw-file
    /// converter opens itself (RawFileRequest).
    std::unique_ptr<FileInterface_T> reader;
    /// Instrument type and measurement mode as the reader reports them (0 when it reports none).
    int type = 0;
    int mode = 0;
    /// The channel numbers (1..4) that hold report objects, in order.
    std::vector<int> channels;
    /// WorkBookExcel or WorkBookText.
    int kind = 0;
    /// The file class of the file's name (FileClassVbf, FileClassVpf, FileClassSdf, ...).
    int fileClass = 0;
    /// The item of the project file that the converted path names ("EVENT 2"); empty when the
    /// whole file is converted.
    std::optional<ProjectItem> item;

    /// folder + "/" + file.
    std::string Path() const;
    /// The file's name without its last four characters (the extension of a measurement
    /// file); empty for a name of four characters or fewer.
    std::string BaseName() const;
};

/// @p folder without trailing '/' (a lone "/" stays).
std::string TrimTrailingSeparators(std::string folder);

/// Which texts a file that cannot be opened shows.
enum class OpenMessages {
    /// "Error %d connecting file interface" with the reader's code; for a truncated or damaged
    /// file (kMeasCorrupt) followed by ": the file <path> is truncated or damaged".
    WithCode,
    /// "Error connecting file interface" whatever the reader reports.
    Plain,
};

/// Opens the measurement file @p path.
///
/// @return the reader; null when the file cannot be opened, after the reason was shown
///         (ShowMessage) and logged
std::unique_ptr<FileInterface_T> OpenMeasurement(const std::string &path, OpenMessages messages);

/// Opens @p file of @p folder, once, and reads what every family needs of it.
///
/// @param folder    the file's folder; trailing '/' are removed
/// @param file      the file's name in @p folder
/// @param kind      WorkBookExcel or WorkBookText
/// @param messages  the texts shown when the file cannot be opened
/// @return the request with channel 1 selected; empty when the file cannot be opened (the reason
///         was shown)
std::optional<ConversionRequest> OpenConversionRequest(const std::string &folder, const std::string &file,
                                                       int kind,
                                                       OpenMessages messages = OpenMessages::WithCode);

/// Opens a request (OpenConversionRequest) and runs @p convert on it: the entry of a family
/// called with a folder and a file name.
///
/// @return what @p convert returns; empty when the file cannot be opened (the reason was shown)
std::string ConvertOpened(const std::string &folder, const std::string &file, int kind, OpenMessages messages,
                          const std::function<std::string(const ConversionRequest &)> &convert);

} // namespace convert
