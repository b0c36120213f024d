/*
 * Finds a folder's project file by trying the exact spelling directly and listing the folder only
 * when that fails, with one name test deciding which entries count.
 */
#include "projectfile.h"

#include "instrumentcodes.h"

#include <dirent.h>
#include <algorithm>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

bool isRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joined(const std::string &folder, const std::string &name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

bool IsProjectFileName(std::string_view name)
{
    const std::string_view project(kProjectFileName);
    // Equal lengths are required first, as a string_view need not end in a zero byte and the
    // comparison reads that many characters from both.
    return name.size() == project.size() && ::strncasecmp(name.data(), project.data(), project.size()) == 0;
}

std::string FindProjectFile(const std::string &folder)
{
    const std::string exact = joined(folder, kProjectFileName);
    if (isRegularFile(exact))
        return exact;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return {};
    std::vector<std::string> spellings;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (IsProjectFileName(entry->d_name))
            spellings.emplace_back(entry->d_name);
    }
    // readdir promises no order, so sorting keeps the choice repeatable: "VEX-423.vpf" comes
    // before "vex-423.vpf", capitals having lower codes.
    std::sort(spellings.begin(), spellings.end());
    for (const std::string &name : spellings) {
        if (isRegularFile(joined(folder, name)))
            return joined(folder, name);
    }
    return {};
}
