#pragma once

// Reading a finished .xlsx back before it replaces anything. The library that writes the
// workbook goes through temporary files whose write errors it does not report, so a full
// temporary folder or a file-size limit can leave a part cut short inside an otherwise valid
// zip. Every part is inflated again, its length and checksum compared with the zip's directory,
// and every XML part checked to be whole: tags closed in order up to the end of its root.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace excel {

/// Checks that a stream of XML text, as the workbook library writes it, is whole: it ends with
/// the end tag of its root element (or the root closes itself), and, when asked, it holds the
/// number of cell elements ("<c ...>") that were written. A part cut short loses its end; a
/// piece lost in the middle of a worksheet loses cells. Fed in pieces of any size, scanning
/// only for '<', so reading a large workbook back costs little beside inflating it.
class XmlCompleteness {
public:
    void Feed(const char *data, std::size_t size);
    /// The first fault found, or the empty text when the text seen is one whole document.
    ///
    /// @param cells the number of cell elements the text must hold; -1 when not counted
    std::string Finish(long long cells = -1) const;

private:
    /// The start of the text, until the root element's name is known.
    std::string m_Head;
    std::string m_Root;
    /// The last bytes seen.
    std::string m_Tail;
    /// Bytes after the last '<' of the previous piece (at most two are kept).
    std::string m_Carry;
    long long m_Cells = 0;
    std::size_t m_Size = 0;
};

/// One member of a zip, as its directory describes it.
struct ZipEntry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t size = 0;
    /// Where its local header starts.
    uint64_t offset = 0;
};

/// Reads the directory of the zip open as @p fd, @p fileSize bytes long.
///
/// @return the empty text, or what is wrong with the zip
std::string ReadZipDirectory(int fd, uint64_t fileSize, std::vector<ZipEntry> &entries);

/// Where the compressed data of @p entry starts, after its local header; false when that header
/// is damaged or the data runs past the end of the file.
bool ZipDataOffset(int fd, uint64_t fileSize, const ZipEntry &entry, uint64_t &dataOffset);

/// Reads the zip at @p path back: every part inflates to the length and checksum its directory
/// entry gives, every XML part (".xml", ".rels") is whole, and for each n the part
/// "xl/worksheets/sheet<n>.xml" is there and holds @p cellsPerSheet[n - 1] cells.
///
/// @return the first fault, or the empty text when the workbook is complete
std::string CheckXlsxFile(const std::string &path, const std::vector<long long> &cellsPerSheet);

} // namespace excel
