/*
 * Splits the template text into its seven fields by position, and composes that text around the
 * shown version, so the order of the fields must agree in both places.
 */
#include "doctemplate.h"

#include "platform/version/version.h"

namespace app {

CDocTemplate CDocTemplate::FromResource(const std::string &text)
{
    CDocTemplate t;
    std::string *fields[] = {&t.windowTitle,  &t.docName,       &t.fileNewName,    &t.filterName,
                             &t.filterExt,    &t.regFileTypeId, &t.regFileTypeName};
    size_t start = 0;
    for (std::string *field : fields) {
        if (start > text.size())
            break;
        size_t end = text.find('\n', start);
        *field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Without another separator start becomes size + 1, which ends the loop; a text that ends
        // in a separator leaves start at size and gives one more, empty field.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
    }
    return t;
}

std::string VexRoamTitle()
{
    return std::string("VexHaul ") + version::kShortText;
}

std::string VexRoamDocTemplate()
{
    return VexRoamTitle() + "\nVexHaul #\n" + VexRoamTitle() +
           "\nVexHaul Files (*.vxr)\n.vxr\nVexRoam.Document\nVexRoam Document";
}

} // namespace app
