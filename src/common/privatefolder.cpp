#include "common/privatefolder.h"

#include "common/pathutil.h"
#include "platform/pathwalk/pathwalk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace common {

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

std::string realPath(const std::string &path)
{
    char *real = ::realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : "";
    std::free(real);
    return result;
}

bool writableByOthers(const struct stat &st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

bool CreatePrivateDirectoryPath(const std::string &path)
{
    const std::string clean = withoutTrailingSlashes(path);
    if (clean.empty() || clean.size() >= PATH_MAX)
        return false;
    struct stat st {};
    if (::stat(clean.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const std::string parent = GetParentFolder(clean);
    if (parent != clean && !parent.empty() && !CreatePrivateDirectoryPath(parent))
        return false;
    return ::mkdir(clean.c_str(), S_IRWXU) == 0 || (errno == EEXIST && ::stat(clean.c_str(), &st) == 0 &&
                                                     S_ISDIR(st.st_mode));
}

std::string PrivateFolderProblem(const std::string &folder)
{
    const std::string real = realPath(folder);
    struct stat st {};
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "The folder " + folder + " does not exist.";
    if (st.st_uid != ::geteuid())
        return "The folder " + folder + " belongs to another user; it is not used.";
    if (writableByOthers(st))
        return "Other users can write to the folder " + folder + "; it is not used.";
    for (std::string above = real; above != "/";) {
        const std::string parent = GetParentFolder(above);
        above = parent.empty() ? std::string("/") : parent;
        if (::stat(above.c_str(), &st) != 0)
            return "The folder " + folder + " cannot be checked.";
        if ((st.st_uid != ::geteuid() && st.st_uid != 0) || (writableByOthers(st) && (st.st_mode & S_ISVTX) == 0))
            return "Other users can replace the folder " + folder + " (through " + above + "); it is not used.";
    }
    return std::string();
}

int LinkFreeBelow(const std::string &folder, const std::string &path)
{
    const std::string base = withoutTrailingSlashes(folder);
    const std::string clean = withoutTrailingSlashes(path);
    std::string relative;
    if (clean != base) {
        const std::string prefix = base == "/" ? base : base + kPathSeparator;
        if (base.empty() || clean.compare(0, prefix.size(), prefix) != 0)
            return EXDEV;
        relative = clean.substr(prefix.size());
    }
    const std::vector<std::string> parts = pathwalk::PathLevels(relative);
    for (const std::string &part : parts)
        if (part == "." || part == "..")
            return EXDEV;
    pathwalk::UniqueFd top(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top)
        return errno;
    if (parts.empty())
        return 0;
    // What an entry found on the way is: 0 when missing (nothing below it exists yet) or fit.
    const auto judge = [](int dir, const std::string &name, bool last) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : errno;
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        if (last)
            return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(st.st_mode) ? -1 : ENOTDIR;
    };
    const std::vector<std::string> folders(parts.begin(), parts.end() - 1);
    const pathwalk::Walk walk = pathwalk::WalkFolders(std::move(top), folders);
    if (!walk) {
        const int found = judge(walk.parent.get(), folders[walk.failedLevel], false);
        return found >= 0 ? found : walk.error; // a real folder that would not open
    }
    return judge(walk.folder.get(), parts.back(), true);
}

std::vector<std::string> EntryNames(int folder)
{
    std::vector<std::string> names;
    // A descriptor of its own, so closing the stream leaves the caller's open.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR *stream = ::fdopendir(fd);
    if (stream == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent *entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace common
