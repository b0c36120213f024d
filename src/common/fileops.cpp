#include "fileops.h"

#include "common/messages.h"
#include "common/pasteeach.h"
#include "common/pathutil.h"
#include "common/regularfile.h"
#include "common/trash.h"
#include "common/usercommand.h"
#include "platform/replacefile/replacefile.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using common::IsCompleteCopy;
using common::kAppTitle;
using common::kNotRegularFile;
using common::kPathSeparator;
using common::MoveToTrash;
using common::NameExtension;
using common::OpenRegularFile;
using common::PasteFailure;

namespace {

constexpr const char *kDeletingTitle = "Deleting files";
constexpr const char *kCopyingTitle = "Copying files";

/// Longest path the system accepts, without its terminating zero.
constexpr size_t kMaxPathLength = PATH_MAX - 1;

int checkPath(const std::string &path)
{
    if (path.empty())
        return ENOENT;
    if (path.size() > kMaxPathLength)
        return ENAMETOOLONG;
    if (path.find('\0') != std::string::npos)
        return EINVAL;
    return 0;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool sameItem(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ask(const std::string &text, const char *title)
{
    return ui::prompter().show({text, title, ui::Icon::Question, ui::Buttons::YesNo}) == ui::Answer::Yes;
}

void report(const std::string &text, const char *title)
{
    ui::prompter().show({text, title, ui::Icon::Error, ui::Buttons::Ok});
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (!folder.empty() && folder.back() == kPathSeparator)
        return folder + name;
    return folder + kPathSeparator + name;
}

std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

/// Names in @p folder except "." and "..", sorted; errno value in @p error on failure.
std::vector<std::string> listFolder(const std::string &folder, int &error)
{
    std::vector<std::string> names;
    error = 0;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        error = errno;
        return names;
    }
    while (struct dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int copyFileData(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
    }
}

/// Copies a regular file; an existing target is replaced by renaming a complete copy over it.
int copyFile(const std::string &source, const std::string &target, mode_t mode)
{
    // Checked again on the open file: the source may have been replaced by a pipe meanwhile.
    int from = OpenRegularFile(source);
    if (from < 0)
        return errno == kNotRegularFile ? ENOTSUP : errno;
    replacefile::Options options;
    options.prefix = ".vexcopy-";
    options.keepMode = false;
    options.newFileMode = mode & 07777;
    replacefile::ReplacingFile to(target, options);
    int error = to.IsOpen() ? copyFileData(from, to.Descriptor()) : to.Error();
    ::close(from);
    if (error != 0)
        to.Fail(error);
    return to.Commit() ? 0 : to.Error();
}

/// The target of the link @p path, unresolved; false (errno set) when it cannot be read.
bool readLink(const std::string &path, std::string &text)
{
    text.assign(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) {
        text.clear();
        return false;
    }
    text.resize(static_cast<size_t>(n));
    return true;
}

/// @p progress is the window of a copy the user sees, which asks before replacing; a silent
/// copy has none.
int copyItem(ui::OperationProgress *progress, const std::string &source, const std::string &target)
{
    if (int error = checkPath(target))
        return error;
    const bool silent = progress == nullptr;
    if (!silent && !progress->step(source))
        return ECANCELED;
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        // A link is copied as a link; what it points to is not followed.
        std::string linkTarget;
        if (!readLink(source, linkTarget))
            return errno;
        if (exists(target)) {
            if (!silent &&
                !ask("The file " + target + " already exists.\nDo you want to replace it?", kCopyingTitle))
                return 0;
            if (IsDirectory(target))
                return EISDIR;
            ::unlink(target.c_str());
        }
        return ::symlink(linkTarget.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISDIR(st.st_mode)) {
        // A new folder stays writable while its content is copied; it takes the source's mode
        // (a read-only folder included) only afterwards.
        bool created = ::mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) == 0;
        if (!created && !(errno == EEXIST && IsDirectory(target)))
            return errno;
        int error = 0;
        std::vector<std::string> names = listFolder(source, error);
        for (size_t i = 0; error == 0 && i < names.size(); ++i)
            error = copyItem(progress, joinPath(source, names[i]), joinPath(target, names[i]));
        if (error == 0 && created && ::chmod(target.c_str(), st.st_mode & 07777) != 0)
            error = errno;
        return error;
    }
    if (!S_ISREG(st.st_mode))
        return ENOTSUP;
    if (exists(target)) {
        if (sameItem(source, target))
            return EINVAL;
        if (IsDirectory(target))
            return EISDIR;
        if (!silent &&
            !ask("The file " + target + " already exists.\nDo you want to replace it?", kCopyingTitle))
            return 0;
    }
    return copyFile(source, target, st.st_mode);
}

/// @p path with every link and "." or ".." resolved; empty when it cannot be resolved.
std::string realPath(const std::string &path)
{
    char *real = ::realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : "";
    std::free(real);
    return result;
}

/// True when the resolved path @p inner is the resolved path @p outer or lies below it.
bool liesWithin(const std::string &inner, const std::string &outer)
{
    return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                              (outer == "/" || inner[outer.size()] == kPathSeparator));
}

/// True when @p inner is @p outer or lies below it.
bool isWithin(const std::string &inner, const std::string &outer)
{
    const std::string a = realPath(inner);
    const std::string b = realPath(outer);
    return !a.empty() && !b.empty() && liesWithin(a, b);
}

/// Where ShellCopy puts its sources, decided before anything is copied: into the folder
/// target when there are several sources or the target is an existing folder, else at the
/// target's name.
struct CopyPlan {
    std::string folder;
    bool intoFolder;

    CopyPlan(const std::vector<std::string> &sources, const std::string &target)
        : folder(withoutTrailingSlashes(target)), intoFolder(sources.size() > 1 || IsDirectory(folder))
    {
    }
    /// The copy of @p source (without trailing slashes).
    std::string destination(const std::string &source) const
    {
        return intoFolder ? joinPath(folder, GetFileName(source)) : folder;
    }
};

/// @p failures: when given, a source that fails is noted there and the others are still copied
/// (a cancel still ends the copy); without it the first failure ends the copy.
int shellCopy(const std::vector<std::string> &sources, const std::string &target, bool silent,
              std::vector<PasteFailure> *failures = nullptr)
{
    if (sources.empty())
        return 0;
    if (int error = checkPath(target))
        return error;
    for (const std::string &source : sources) {
        if (int error = checkPath(source))
            return error;
    }
    const CopyPlan plan(sources, target);
    if (plan.intoFolder) {
        if (!CreateDirectoryPath(plan.folder))
            return errno ? errno : EIO;
    } else {
        std::string parent = GetParentFolder(plan.folder);
        if (parent != plan.folder && !parent.empty() && !CreateDirectoryPath(parent))
            return errno ? errno : EIO;
    }
    std::unique_ptr<ui::OperationProgress> progress;
    // A copy with its progress window serves events: a client's call that comes meanwhile
    // waits until the copy has ended.
    std::optional<common::UserCommandUnderWay> underWay;
    if (!silent) {
        underWay.emplace();
        progress = ui::progressDisplay().begin(kCopyingTitle);
    }
    int first = 0;
    for (const std::string &rawSource : sources) {
        std::string source = withoutTrailingSlashes(rawSource);
        std::string destination = plan.destination(source);
        int error = 0;
        if (IsDirectory(source) && exists(GetParentFolder(destination)) &&
            isWithin(GetParentFolder(destination), source))
            error = EINVAL;
        else
            error = copyItem(progress.get(), source, destination);
        if (error == 0)
            continue;
        if (failures == nullptr || error == ECANCELED)
            return error;
        failures->push_back({rawSource, error, false});
        if (first == 0)
            first = error;
    }
    return first;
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

bool completeCopy(const std::string &source, const std::string &copy)
{
    struct stat s, c;
    if (::lstat(source.c_str(), &s) != 0 || ::lstat(copy.c_str(), &c) != 0)
        return false;
    if (s.st_dev == c.st_dev && s.st_ino == c.st_ino)
        return false;
    if ((s.st_mode & S_IFMT) != (c.st_mode & S_IFMT))
        return false;
    if (S_ISLNK(s.st_mode)) {
        std::string sourceLink, copyLink;
        return readLink(source, sourceLink) && readLink(copy, copyLink) && sourceLink == copyLink &&
               !sourceLink.empty();
    }
    if (S_ISREG(s.st_mode))
        return s.st_size == c.st_size && sameBytes(source, copy, s.st_size);
    if (!S_ISDIR(s.st_mode))
        return false;
    int error = 0;
    const std::vector<std::string> names = listFolder(source, error);
    if (error != 0)
        return false;
    return std::all_of(names.begin(), names.end(), [&](const std::string &name) {
        return completeCopy(joinPath(source, name), joinPath(copy, name));
    });
}

void collectFiles(CMultiArray &found, const std::string &folder, const std::string &ext)
{
    int error = 0;
    for (const std::string &name : listFolder(folder, error)) {
        if (name[0] == '.')
            continue;
        std::string path = joinPath(folder, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            CMultiArray below = FindFilesByExtension(path, ext);
            found.Append(below);
            continue;
        }
        // A link counts as the file it names; a link to a folder is not followed.
        if (S_ISLNK(st.st_mode) && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
            continue;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            continue;
        if (lowerCase(GetExtension(name)) == ext)
            found.Add(EscapeListText(path));
    }
}

} // namespace

int DeletePath(const std::string &path, bool silent)
{
    int error = checkPath(path);
    if (error == 0 && !exists(path))
        error = ENOENT;
    if (error == 0)
        error = MoveToTrash(path);
    if (error != 0 && !silent)
        report("Cannot delete " + path + ": " + std::strerror(error), kDeletingTitle);
    return error;
}

int RenameWithPrompt(const std::string &oldPath, const std::string &newPath, bool silent)
{
    if (oldPath.empty() || newPath.empty() || !exists(oldPath))
        return 1;
    if (checkPath(oldPath) != 0 || checkPath(newPath) != 0)
        return ENAMETOOLONG;
    // Renaming onto itself, under any spelling, changes nothing.
    if (oldPath == newPath || sameItem(oldPath, newPath))
        return 0;
    // Only the names' extensions count: a dot in a folder above is no extension.
    if (lowerCase(NameExtension(oldPath)) != lowerCase(NameExtension(newPath)) && !silent &&
        !ask("Do you really want to replace the file extension?", kAppTitle))
        return 1;
    if (!exists(newPath))
        return ::rename(oldPath.c_str(), newPath.c_str()) == 0 ? 0 : errno;

    if (!silent && !ask("Do you really want to erase the old file/folder?", kAppTitle))
        return 1;
    // Park the existing item in a private folder beside it, rename, and only then let the
    // parked item go to the trash; a failed rename puts it back.
    const std::string folderOfNew = GetParentFolder(newPath);
    const std::string parent = folderOfNew == newPath ? std::string(".") : folderOfNew;
    std::string parkTemplate = joinPath(parent, ".vexhaul-replaced-XXXXXX");
    if (::mkdtemp(parkTemplate.data()) == nullptr)
        return errno;
    std::string parked = joinPath(parkTemplate, GetFileName(newPath));
    if (::rename(newPath.c_str(), parked.c_str()) != 0) {
        int error = errno;
        ::rmdir(parkTemplate.c_str());
        return error;
    }
    if (::rename(oldPath.c_str(), newPath.c_str()) != 0) {
        int error = errno;
        ::rename(parked.c_str(), newPath.c_str());
        ::rmdir(parkTemplate.c_str());
        return error;
    }
    DeletePath(parked, true);
    if (exists(parked))
        report("Cannot delete " + parked + ".", kDeletingTitle);
    else
        ::rmdir(parkTemplate.c_str());
    return 0;
}

void AddToCopyList(std::list<std::string> &copyList, const std::string &path, bool *newList)
{
    if (newList != nullptr && *newList)
        copyList.clear();
    copyList.push_back(path);
    if (newList != nullptr)
        *newList = false;
}

int PasteCopyList(const std::list<std::string> &copyList, const std::string &target, bool silent)
{
    return ShellCopy(std::vector<std::string>(copyList.begin(), copyList.end()), target, silent);
}

// Moves are a copy, a check, then the trash: a source is given up only once its copy is known to
// be whole, so a move that stops midway (a full disk, a refused question, Cancel) loses nothing.

bool common::IsCompleteCopy(const std::string &source, const std::string &copy)
{
    // The source's folder is resolved, the entry itself is not: a link is moved as the link,
    // also one whose target is gone.
    const std::string cleanSource = withoutTrailingSlashes(source);
    const std::string name = GetFileNamePart(cleanSource);
    const bool plainName = !name.empty() && name != "." && name != "..";
    const std::string parent = GetParentFolder(cleanSource);
    const std::string sourceFolder = plainName ? realPath(parent.empty() ? "/" : parent) : std::string();
    const std::string realSource = sourceFolder.empty() ? realPath(cleanSource) : joinPath(sourceFolder, name);
    const std::string realCopy = realPath(GetParentFolder(withoutTrailingSlashes(copy)));
    if (realSource.empty() || realCopy.empty())
        return false;
    // A copy inside its own source would go with it.
    if (liesWithin(realCopy, realSource))
        return false;
    return completeCopy(withoutTrailingSlashes(source), withoutTrailingSlashes(copy));
}

int common::PasteMoveList(const std::list<std::string> &copyList, const std::string &target, bool silent)
{
    const std::vector<std::string> sources(copyList.begin(), copyList.end());
    const CopyPlan plan(sources, target);
    const int error = ShellCopy(sources, target, silent);
    int result = error;
    for (const std::string &source : sources) {
        const std::string clean = withoutTrailingSlashes(source);
        if (IsCompleteCopy(clean, plan.destination(clean))) {
            if (int trashed = DeletePath(clean, true); trashed != 0 && result == 0)
                result = trashed;
        } else if (result == 0) {
            result = EIO;
        }
    }
    return result;
}

int common::PasteCopyListEach(const std::list<std::string> &copyList, const std::string &target,
                              std::vector<PasteFailure> &failures)
{
    return shellCopy(std::vector<std::string>(copyList.begin(), copyList.end()), target, false, &failures);
}

int common::PasteMoveListEach(const std::list<std::string> &copyList, const std::string &target,
                              std::vector<PasteFailure> &failures)
{
    const std::vector<std::string> sources(copyList.begin(), copyList.end());
    const CopyPlan plan(sources, target);
    const int error = shellCopy(sources, target, false, &failures);
    if (error == ECANCELED)
        return error;
    int result = error;
    for (const std::string &source : sources) {
        const std::string clean = withoutTrailingSlashes(source);
        const bool failed = std::any_of(failures.begin(), failures.end(),
                                        [&](const PasteFailure &f) { return f.source == source; });
        if (failed)
            continue;
        // A declined replacement copied nothing: the source stays where it is.
        if (!IsCompleteCopy(clean, plan.destination(clean)))
            continue;
        if (int trashed = DeletePath(clean, true); trashed != 0) {
            failures.push_back({source, trashed, true});
            if (result == 0)
                result = trashed;
        }
    }
    return result;
}

int CopyPath(const std::string &source, const std::string &target, bool silent)
{
    return ShellCopy({source}, target, silent);
}

int ShellCopy(const std::vector<std::string> &sources, const std::string &target, bool silent)
{
    int error = shellCopy(sources, target, silent);
    // A copy the user cancelled needs no message.
    if (error != 0 && error != ECANCELED && !silent)
        report(std::string("Cannot copy to ") + target + ": " + std::strerror(error), kCopyingTitle);
    return error;
}

bool IsDirectory(const std::string &path)
{
    struct stat st;
    return checkPath(path) == 0 && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string &path)
{
    if (checkPath(path) != 0)
        return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return isFile;
}

bool CreateDirectoryPath(const std::string &path)
{
    if (checkPath(path) != 0)
        return false;
    if (::mkdir(path.c_str(), 0777) == 0 || IsDirectory(path))
        return true;
    if (errno != ENOENT)
        return false;
    std::string parent = withoutTrailingSlashes(path);
    LastToken(parent, "/");
    if (parent.empty() || parent == path)
        return false;
    if (!CreateDirectoryPath(parent))
        return false;
    return ::mkdir(path.c_str(), 0777) == 0 || IsDirectory(path);
}

std::string GetTempFolder()
{
    for (const char *name : {"TMP", "TEMP", "TMPDIR"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "/tmp";
}

std::string common::CreateTempFile(const std::string &folder, const std::string &prefix,
                                   const std::string &suffix)
{
    std::string name = joinPath(folder.empty() ? GetTempFolder() : folder, prefix + "XXXXXX" + suffix);
    if (checkPath(name) != 0) {
        errno = ENAMETOOLONG;
        return std::string();
    }
    int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return std::string();
    ::close(fd);
    return name;
}

bool common::RemoveTempFile(const std::string &path)
{
    return checkPath(path) == 0 && ::unlink(path.c_str()) == 0;
}

CMultiArray FindFilesByExtension(const std::string &folder, const std::string &ext)
{
    CMultiArray found;
    if (checkPath(folder) == 0)
        collectFiles(found, withoutTrailingSlashes(folder), lowerCase(ext));
    return found;
}

CMultiArray FindFilesByExtensions(const std::string &folder, const CMultiArray &exts)
{
    CMultiArray found;
    for (int i = 0; i < exts.GetCount(); ++i) {
        CMultiArray files = FindFilesByExtension(folder, UnescapeListText(exts.GetAt(i).ToString()));
        found.Append(files);
    }
    return found;
}
