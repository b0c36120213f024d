// Moves as copy, check, then trash: a source is given up only once its copy is known to be
// whole, so a move that stops midway (a full disk, a refused question, Cancel) loses nothing.

#include "common/fileops.h"
#include "common/pathutil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Carries out a move of the files in g_CopyList. PasteMoveList has ShellCopy copy them all, then
// works out where each copy should be and passes the pair to IsCompleteCopy. That check resolves
// real paths to refuse a copy inside its source, and completeCopy then compares types, link texts,
// file bytes and folder contents recursively. DeletePath is called only for sources that pass; the
// others stay where they are.
std::string joinName(const std::string &folder, const std::string &name)
{
    if (!folder.empty() && folder.back() == kPathSeparator)
        return folder + name;
    return folder + kPathSeparator + name;
}

// A lone "/" is kept. Stripping matters for lstat, which would follow a symbolic link whose path
// ends in a separator.
std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

// Gives an empty string when the path cannot be resolved, for instance because it does not exist.
std::string realPath(const std::string &path)
{
    char *real = ::realpath(path.c_str(), nullptr);
    std::string result = real ? real : "";
    std::free(real);
    return result;
}

bool sameBytes(const std::string &a, const std::string &b, off_t size)
{
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    char bufferA[64 * 1024], bufferB[64 * 1024];
    for (off_t done = 0; same && done < size;) {
        const ssize_t got = ::read(fa, bufferA, sizeof bufferA);
        if (got <= 0) {
            same = false;
            break;
        }
        // A read may return fewer bytes than asked, so the second buffer is filled up to the same
        // count before comparing. An end of file here means the copy is too short.
        for (ssize_t have = 0; same && have < got;) {
            const ssize_t more = ::read(fb, bufferB + have, static_cast<size_t>(got - have));
            same = more > 0;
            have += more > 0 ? more : 0;
        }
        same = same && std::memcmp(bufferA, bufferB, static_cast<size_t>(got)) == 0;
        done += got;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

std::string linkText(const std::string &path)
{
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    // readlink writes no terminating zero, so its count sets the length.
    return n < 0 ? std::string() : text.substr(0, static_cast<size_t>(n));
}

// Uses lstat so that links are compared as links and not followed. For folders, each source entry
// must have its match, while extra entries in the copy do no harm, as when a folder was merged
// into an existing one.
bool completeCopy(const std::string &source, const std::string &copy)
{
    struct stat s, c;
    if (::lstat(source.c_str(), &s) != 0 || ::lstat(copy.c_str(), &c) != 0)
        return false;
    // The same inode on the same device is the source itself or a hard link to it, not a second
    // set of data.
    if (s.st_dev == c.st_dev && s.st_ino == c.st_ino)
        return false;
    if ((s.st_mode & S_IFMT) != (c.st_mode & S_IFMT))
        return false;
    if (S_ISLNK(s.st_mode))
        return linkText(source) == linkText(copy) && !linkText(source).empty();
    if (S_ISREG(s.st_mode))
        return s.st_size == c.st_size && sameBytes(source, copy, s.st_size);
    // Pipes, sockets and devices never count as copied, so such a source stays, and so does a
    // folder holding one.
    if (!S_ISDIR(s.st_mode))
        return false;
    DIR *dir = ::opendir(source.c_str());
    if (dir == nullptr)
        return false;
    bool complete = true;
    while (complete) {
        const dirent *entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        complete = completeCopy(joinName(source, entry->d_name), joinName(copy, entry->d_name));
    }
    ::closedir(dir);
    return complete;
}

} // namespace

// The copy's parent is resolved rather than the copy, which may itself be a link. The "/" added to
// the prefix lets /data/ab pass for the source /data/a, while /data/a/x is refused.
bool IsCompleteCopy(const std::string &source, const std::string &copy)
{
    const std::string realSource = realPath(source);
    const std::string realCopy = realPath(GetParentFolder(withoutTrailingSeparators(copy)));
    if (realSource.empty() || realCopy.empty())
        return false;
    // A copy inside its own source would go with it.
    if (realCopy == realSource || realCopy.rfind(realSource + "/", 0) == 0)
        return false;
    return completeCopy(withoutTrailingSeparators(source), withoutTrailingSeparators(copy));
}

int PasteMoveList(const std::string &target, bool silent)
{
    const std::vector<std::string> sources(g_CopyList.begin(), g_CopyList.end());
    // Has to be decided before copying, because copying a folder may create the target as a folder
    // and change the answer.
    const bool intoFolder = sources.size() > 1 || IsDirectory(target);
    const int error = ShellCopy(sources, target, silent);
    int result = error;
    // Runs even after a copy error, so sources that did arrive whole are still moved. The result
    // keeps the first error; EIO stands for an incomplete copy that ShellCopy did not report.
    for (const std::string &source : sources) {
        const std::string clean = withoutTrailingSeparators(source);
        const std::string copy = intoFolder ? joinName(withoutTrailingSeparators(target), GetFileName(clean)) : target;
        if (IsCompleteCopy(clean, copy)) {
            if (int trashed = DeletePath(clean, true); trashed != 0 && result == 0)
                result = trashed;
        } else if (result == 0) {
            result = EIO;
        }
    }
    return result;
}
