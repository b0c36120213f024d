#pragma once

// Reading a finished .xlsx back before it replaces anything. The library that writes the
// workbook goes through temporary files whose write errors it does not report, so a full
// temporary folder or a file-size limit can leave a part cut short inside an otherwise valid
// zip. Every part is inflated again, its length and checksum compared with the zip's directory,
// and every XML part checked to be whole: tags closed in order up to the end of its root.

#include <cstddef>
#include <string>
#include <vector>

namespace excel {

/// Checks that a stream of XML text is whole: no tag cut short, every element closed by the
/// end tag of its name, nothing but blanks after the root element. Fed in pieces of any size.
class XmlCompleteness {
public:
    void Feed(const char *data, std::size_t size);
    /// The first fault found, or the empty text when the text seen so far is one whole document.
    std::string Finish() const;

private:
    void EndTag();

    enum class State { Text, Tag, Quoted };
    State m_State = State::Text;
    char m_Quote = 0;
    std::string m_Tag;
    std::vector<std::string> m_Open;
    bool m_RootSeen = false;
    bool m_RootClosed = false;
    std::string m_Fault;
};

/// Reads the zip at @p path back: every part inflates to the length and checksum its directory
/// entry gives, every XML part (".xml", ".rels") is whole, and @p worksheets parts named
/// "xl/worksheets/sheet<n>.xml" are there.
///
/// @return the first fault, or the empty text when the workbook is complete
std::string CheckXlsxFile(const std::string &path, std::size_t worksheets);

} // namespace excel
