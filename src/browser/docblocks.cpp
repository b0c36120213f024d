// The data blocks the document builds from its selection lists for the clipboard and drags.

#include "browser/vexroamdoc.h"
#include "common/listtext.h"

namespace fileflags = common::fileflags;

namespace browser {

// One instrument item refuses the whole list: a PC file followed by an instrument file gives false
// and an empty vector, never a partial list.
bool CVexRoamDoc::MakeDropFiles(const FileIdList &list, std::vector<std::string> &files)
{
    files.clear();
    if (list.empty())
        return false;
    for (const FILE_ID &id : list) {
        if (id.m_Flags & fileflags::Instrument) {
            files.clear();
            return false;
        }
        files.push_back(UnescapeListText(id.m_Path));
    }
    return true;
}

// Paths stay in their stored, escaped form here, unlike in the other two blocks.
std::string CVexRoamDoc::MakeCopyListBlock() const
{
    std::string block;
    bool first = true;
    for (const FILE_ID &id : m_CopyList) {
        block += (first ? "" : ",") + id.m_Path;
        first = false;
    }
    return block;
}

// Two entries a and b give {a,b}, and an empty list gives {}.
std::string CVexRoamDoc::MakeReportListBlock() const
{
    std::string block = "{";
    for (size_t i = 0; i < m_ReportList.size(); ++i)
        block += (i ? "," : "") + UnescapeListText(m_ReportList[i]);
    return block + "}";
}

} // namespace browser
