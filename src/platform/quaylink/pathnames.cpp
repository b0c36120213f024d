/*
 * Cuts paths into parts and joins them again, and tests single names, all on plain strings without
 * touching the file system.
 */
#include "pathnames_p.h"

#include <cctype>

namespace Quaylink {

// A drive is kept as an ordinary part: "B:\MEAS\.\X" gives "B:", "MEAS", "X". A NUL is refused
// like "..", and on false parts keeps those completed before the refusal.
bool splitPath(const std::string &path, std::vector<std::string> &parts)
{
    parts.clear();
    std::string part;
    auto flush = [&]() {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!flush())
                return false;
        } else if (c == '\0') {
            return false;
        } else {
            part.push_back(c);
        }
    }
    // The last part has no separator behind it, so it is checked and stored here.
    return flush();
}

std::string joinParts(const std::vector<std::string> &parts, char separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out.push_back(separator);
        out += parts[i];
    }
    return out;
}

bool isPlainName(const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    // Refuses "C:" and "C:x" alike, while "1:" passes.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return true;
}

std::string shownName(const std::string &name)
{
    return name.size() > kMaxNameBytes ? name.substr(0, kMaxNameBytes) + "..." : name;
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    // The first character decides: "/srv" and "a" give "/srv/a", "B:\MEAS" and "a" give
    // "B:\MEAS\a".
    char sep = (!folder.empty() && folder[0] == '/') ? '/' : '\\';
    if (folder.empty())
        return name;
    if (folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + sep + name;
}

} // namespace Quaylink
