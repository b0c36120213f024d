#include "trash.h"

#include "platform/shell/shell.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
/// Room kept after a trashed name for the ".N" that makes it unique.
constexpr size_t kCounterRoom = 8;
constexpr int kMaxAttempts = 10000;

/// The home trash folder, or the empty text when neither XDG_DATA_HOME nor HOME is absolute.
std::string homeTrash()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash";
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::string();
    return std::string(home) + "/.local/share/Trash";
}

/// Creates @p path and its missing parents with mode 0700; 0 when it is a folder afterwards.
int makeFolders(const std::string &path)
{
    for (size_t cut = 1; cut <= path.size(); ++cut) {
        if (cut < path.size() && path[cut] != '/')
            continue;
        std::string part = path.substr(0, cut);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

/// A trash folder of ours: a real folder (not a link) owned by this user.
bool isOwnFolder(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

int makeTrash(const std::string &trash)
{
    if (int error = makeFolders(trash))
        return error;
    for (const char *sub : {"/files", "/info"}) {
        std::string folder = trash + sub;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (!isOwnFolder(folder))
            return EACCES;
    }
    return 0;
}

std::string parentOf(const std::string &path)
{
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

/// The top folder of the file system that holds @p folder (an absolute, resolved path).
std::string topFolder(const std::string &folder, dev_t device)
{
    std::string top = folder;
    while (top != "/") {
        std::string up = parentOf(top);
        struct stat st;
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

/// The trash of the top folder @p top: $top/.Trash/$uid when $top/.Trash is a sticky folder
/// (not a link), else $top/.Trash-$uid. Empty when neither can be used.
std::string topTrash(const std::string &top)
{
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(::getuid());
    struct stat st;
    std::string shared = base + "/.Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        std::string mine = shared + "/" + uid;
        if ((::mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) && isOwnFolder(mine) &&
            makeTrash(mine) == 0)
            return mine;
    }
    std::string own = base + "/.Trash-" + uid;
    if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && isOwnFolder(own) && makeTrash(own) == 0)
        return own;
    return std::string();
}

/// @p name cut to at most @p limit bytes, never inside a UTF-8 sequence.
std::string cutName(const std::string &name, size_t limit)
{
    if (name.size() <= limit)
        return name;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string deletionDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

/// Writes the record and moves @p item (absolute) into @p trash under a free name.
int moveInto(const std::string &trash, const std::string &item, const std::string &recordPath)
{
    std::string name = item.substr(item.find_last_of('/') + 1);
    name = cutName(name, NAME_MAX - kInfoSuffix.size() - kCounterRoom);
    const std::string record =
        "[Trash Info]\nPath=" + TrashInfoPath(recordPath) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
        std::string info = trash + "/info/" + candidate + std::string(kInfoSuffix);
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        bool written = writeAll(fd, record);
        written = ::close(fd) == 0 && written;
        std::string target = trash + "/files/" + candidate;
        struct stat st;
        if (written && ::lstat(target.c_str(), &st) == 0) {
            ::unlink(info.c_str()); // a stray entry without a record: take the next name
            continue;
        }
        int error = written ? 0 : EIO;
        if (error == 0 && ::rename(item.c_str(), target.c_str()) != 0)
            error = errno;
        if (error != 0)
            ::unlink(info.c_str());
        return error;
    }
    return EEXIST;
}

} // namespace

std::string TrashInfoPath(const std::string &path)
{
    return shell::PercentEncode(path, "/-_.!~*'()");
}

int MoveToTrash(const std::string &path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    struct stat item;
    if (::lstat(trimmed.c_str(), &item) != 0)
        return errno;
    // The record names the item by its absolute path; the folder holding it is resolved, the
    // item itself is not (a link goes to the trash as the link).
    char *folder = ::realpath(parentOf(trimmed).c_str(), nullptr);
    if (folder == nullptr)
        return errno;
    std::string parent = folder;
    std::free(folder);
    std::string name = trimmed.substr(trimmed.find_last_of('/') + 1);
    if (name == "." || name == ".." || trimmed == "/")
        return EINVAL;
    std::string absolute = (parent == "/" ? std::string() : parent) + "/" + name;
    // Taking the item out of its folder changes that folder: when it cannot be changed (a
    // read-only file system, no permission), that is why the item stays, whichever trash it
    // would go to.
    if (::access(parent.c_str(), W_OK) != 0)
        return errno;

    std::string home = homeTrash();
    struct stat homeSt;
    if (!home.empty() && makeTrash(home) == 0 && ::stat(home.c_str(), &homeSt) == 0 &&
        homeSt.st_dev == item.st_dev)
        return moveInto(home, absolute, absolute);

    std::string top = topFolder(parent, item.st_dev);
    std::string trash = topTrash(top);
    if (trash.empty())
        return EXDEV;
    // A top folder's record holds the path relative to that folder.
    std::string relative = absolute.substr(top == "/" ? 1 : top.size() + 1);
    return moveInto(trash, absolute, relative);
}

} // namespace common
