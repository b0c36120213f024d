/*
 * Builds a workbook's base name by joining the reader's non-empty name parts and a tail, then
 * replaces unusable characters one for one.
 */
#include "convert/measname.h"

#include "common/instrumentpath.h"
#include "common/pathutil.h"

#include <array>

namespace convert {

std::string SanitizeMeasName(std::string name)
{
    for (char &c : name) {
        if (c == '\\')
            c = '_';
        else if (c == ':')
            c = '.';
        else if (!IsValidFileNameChar(c))
            c = '_';
    }
    return name;
}

std::string ComposeMeasName(const FileInterface_T &reader, const std::string &tail, bool dropFinalUnderscore)
{
    std::array<std::string, 3> parts;
    reader.GetMeasName(parts);
    std::string name;
    for (const std::string &part : parts) {
        if (!part.empty())
            name += part + "_";
    }
    name += tail;
    // Comes before the clean-up, so an underscore that only sanitizing creates, as from a final
    // backslash, stays.
    if (dropFinalUnderscore && !name.empty() && name.back() == '_')
        name.pop_back();
    return SanitizeMeasName(name);
}

} // namespace convert
