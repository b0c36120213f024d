#include "instrument/targetclaims.h"
#include "common/privatefolder.h"
#include "common/uniquefd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace instrument {

namespace {

using Fd = common::UniqueFd;

const char *const kRecordFolder = ".vexhaul-places";
/// The most numbered names tried for one level.
constexpr int kMaxNumber = 1000;
/// The largest record: what a symbolic link's text may hold.
constexpr size_t kMaxRecord = PATH_MAX;
/// The first line of every record: relative to the record folder its text names nothing.
const char *const kRecordMark = "vexhaul-place\n";
/// The text of a use: it names nothing either.
const char *const kUseMark = "vexhaul-use";
/// How long a claim or a clean-up waits for its turn at the records.
constexpr auto kTurnWait = std::chrono::seconds(10);

/// The record's name for the local folder @p relative: a 64-bit FNV-1a hash in hex. Two folders
/// with one hash only look taken to each other: the record holds the folder's path too.
std::string RecordName(const std::string &relative)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : relative) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

/// "PID.START" of process @p pid (START its start time since boot, so a number handed out again
/// names another process); empty when no such process runs; "?" when that cannot be told.
std::string ProcessToken(long pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ESRCH ? std::string() : std::string("?");
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0)
        return "?";
    const std::string text(buffer, static_cast<size_t>(got));
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return "?";
    // The fields after the command name begin with the third, the state; the 22nd is the start.
    // A process that ended but was not yet waited for runs no more.
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    for (int number = 3; fields >> field; ++number) {
        if (number == 3 && (field == "Z" || field == "X"))
            return std::string();
        if (number == 22)
            return std::to_string(pid) + "." + field;
    }
    return "?";
}

/// This process's name in the uses it notes.
std::string OwnToken()
{
    const std::string token = ProcessToken(::getpid());
    return token.empty() || token == "?" ? std::to_string(::getpid()) + ".0" : token;
}

/// Whether the process that noted a use as @p token still runs; when that cannot be told it
/// counts as running.
bool TokenAlive(const std::string &token)
{
    const size_t dot = token.find('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    char *end = nullptr;
    const long pid = std::strtol(token.c_str(), &end, 10);
    if (end != token.c_str() + dot || pid <= 0)
        return false;
    const std::string now = ProcessToken(pid);
    return now == "?" || now == token;
}

/// The message for a record folder that cannot serve: it names the hidden folder and says what
/// to do.
std::string RecordFolderProblem(const std::string &folder, const std::string &why)
{
    return "The hidden folder " + folder + "/" + kRecordFolder +
           ", where downloads note which instrument folder each local folder holds, cannot be used: " + why +
           ".\nRemove it or move it away, then download again; no download is lost with it.";
}

/// What is wrong with the entry @p st that stands as the record folder.
std::string Describe(const struct stat &st, int openError)
{
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, not a folder";
    if (!S_ISDIR(st.st_mode))
        return "it is no folder";
    if (st.st_uid != ::geteuid())
        return "it belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "other users can write to it";
    return std::strerror(openError);
}

/// Sets the record folder entry @p st in @p base right where that loses nothing: a link, a pipe,
/// a socket or an empty file gives way to a new folder, and the user's own folder gets back the
/// permission bits of a private one. True when something was changed.
bool MendRecordFolder(int base, const struct stat &st)
{
    if (S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
        (S_ISREG(st.st_mode) && st.st_size == 0))
        return ::unlinkat(base, kRecordFolder, 0) == 0;
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        ((st.st_mode & S_IRWXU) != S_IRWXU || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0))
        return ::fchmodat(base, kRecordFolder, 0700, 0) == 0;
    return false;
}

/// The record folder of @p folder, made when missing and @p create (never through a link);
/// -1 with @p problem set, or with it empty when there is none and none was to be made.
int OpenRecords(const std::string &folder, bool create, std::string &problem)
{
    Fd base(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base) {
        problem = "The places of the downloads in " + folder + " cannot be recorded: " + std::strerror(errno);
        return -1;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (create && ::mkdirat(base.get(), kRecordFolder, 0700) != 0 && errno != EEXIST) {
            problem = RecordFolderProblem(folder, std::strerror(errno));
            return -1;
        }
        Fd records(::openat(base.get(), kRecordFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int openError = errno;
        if (!records && !create && openError == ENOENT)
            return -1;
        struct stat st {};
        if (records && ::fstat(records.get(), &st) == 0 && st.st_uid == ::geteuid() &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            // A folder this user can open but not use (as root) gets its bits back all the same.
            if ((st.st_mode & S_IRWXU) != S_IRWXU)
                ::fchmod(records.get(), 0700);
            return records.release();
        }
        if (::fstatat(base.get(), kRecordFolder, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            problem = RecordFolderProblem(folder, std::strerror(errno));
            return -1;
        }
        if (attempt > 0 || !create || !MendRecordFolder(base.get(), st)) {
            problem = RecordFolderProblem(folder, Describe(st, openError));
            return -1;
        }
    }
    return -1;
}

/// Waits, bounded, for this process's turn at the records @p records; false when it did not
/// come.
bool TakeTurn(int records)
{
    const auto deadline = std::chrono::steady_clock::now() + kTurnWait;
    for (;;) {
        if (::flock(records, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        // A file system without locks: the claims go on without turns.
        if (errno != EWOULDBLOCK)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

/// The record folder of @p folder opened and held for this process's turn; -1 as OpenRecords.
int HoldRecords(const std::string &folder, bool create, std::string &problem)
{
    const std::string path = folder + "/" + kRecordFolder;
    for (int attempt = 0; attempt < 10; ++attempt) {
        Fd records(OpenRecords(folder, create, problem));
        if (!records)
            return -1;
        if (!TakeTurn(records.get())) {
            problem = "The places of the downloads in " + folder +
                      " are held by another program for too long; try again.";
            return -1;
        }
        // A clean-up may have removed the record folder while this process waited: its turn
        // there is worth nothing, so it takes one at the folder that stands now.
        struct stat held {};
        struct stat now {};
        if (::fstat(records.get(), &held) == 0 && ::lstat(path.c_str(), &now) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            return records.release();
    }
    problem = "The places of the downloads in " + folder + " keep changing; try again.";
    return -1;
}

/// The text of record @p name; false when there is none (errno ENOENT) or it cannot be read.
bool ReadRecord(int records, const std::string &name, std::string &text)
{
    std::vector<char> buffer(kMaxRecord + 1);
    const ssize_t got = ::readlinkat(records, name.c_str(), buffer.data(), buffer.size());
    if (got < 0)
        return false;
    if (static_cast<size_t>(got) > kMaxRecord) {
        errno = ENAMETOOLONG;
        return false;
    }
    text.assign(buffer.data(), static_cast<size_t>(got));
    return true;
}

/// The local folder a record's text names; empty for a text that is no record.
std::string RecordedFolder(const std::string &text)
{
    const size_t mark = std::char_traits<char>::length(kRecordMark);
    if (text.compare(0, mark, kRecordMark) != 0)
        return std::string();
    const size_t end = text.find('\n', mark);
    return end == std::string::npos ? std::string() : text.substr(mark, end - mark);
}

/// Makes record @p name with @p text, unless another one stands there already. A record is a
/// symbolic link whose text is the record (it names nothing that exists and is never followed):
/// it is made whole in one step, so no other process ever sees it half written.
///
/// @return 0 when this call made it, EEXIST when one stood there, else the errno value
int WriteRecord(int records, const std::string &name, const std::string &text)
{
    return ::symlinkat(text.c_str(), records, name.c_str()) == 0 ? 0 : errno;
}

/// Notes this process's use of record @p name; the errno value when it cannot.
int NoteUse(int records, const std::string &name)
{
    const int error = WriteRecord(records, name + "@" + OwnToken(), kUseMark);
    return error == EEXIST ? 0 : error;
}

enum class Claim { Ours, Taken, Failed };

/// Claims the local folder @p relative of @p folder for @p place.
Claim ClaimLevel(const std::string &folder, int records, const std::string &relative,
                 const std::string &place, std::string &problem)
{
    const std::string name = RecordName(relative);
    const std::string wanted = kRecordMark + relative + "\n" + place;
    std::string found;
    int error = 0;
    if (ReadRecord(records, name, found)) {
        if (found != wanted)
            return Claim::Taken;
    } else {
        if (errno != ENOENT)
            return Claim::Taken;
        // A folder without a record holds files of no known place: it is never taken for one.
        struct stat st {};
        if (::lstat((folder + "/" + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return Claim::Taken;
        error = WriteRecord(records, name, wanted);
        if (error == EEXIST)
            return Claim::Taken;
    }
    if (error == 0)
        error = NoteUse(records, name);
    if (error == 0)
        return Claim::Ours;
    problem = "The place of " + folder + "/" + relative + " cannot be recorded: " + std::strerror(error);
    return Claim::Failed;
}

bool IsBelow(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

std::string ClaimTarget(const std::string &folder, const std::vector<TargetLevel> &levels,
                        std::string &problem)
{
    Fd records(HoldRecords(folder, true, problem));
    if (!records)
        return std::string();
    std::string relative;
    for (const TargetLevel &level : levels) {
        const std::string parent = relative.empty() ? std::string() : relative + "/";
        bool claimed = false;
        for (int number = 1; number <= kMaxNumber && !claimed; ++number) {
            const std::string candidate =
                parent + (number == 1 ? level.name : level.name + "_" + std::to_string(number));
            switch (ClaimLevel(folder, records.get(), candidate, level.place, problem)) {
            case Claim::Ours:
                relative = candidate;
                claimed = true;
                break;
            case Claim::Taken:
                break;
            case Claim::Failed:
                return std::string();
            }
        }
        if (!claimed) {
            problem = "No free name for " + folder + "/" + parent + level.name + " is left.";
            return std::string();
        }
    }
    return relative.empty() ? folder : folder + "/" + relative;
}

PlaceRecords::PlaceRecords(const std::string &folder) : m_folder(folder)
{
    std::string problem;
    m_records = HoldRecords(folder, false, problem);
    if (m_records < 0) {
        // No record folder: nobody uses a place. One that cannot be had: every place counts
        // as used.
        m_held = problem.empty();
        return;
    }
    m_held = true;
    const std::string own = OwnToken();
    std::map<std::string, bool> alive;
    for (const std::string &name : common::EntryNames(m_records)) {
        const size_t at = name.find('@');
        if (at == std::string::npos)
            continue;
        const std::string token = name.substr(at + 1);
        if (token == own)
            continue;
        auto known = alive.find(token);
        if (known == alive.end())
            known = alive.emplace(token, TokenAlive(token)).first;
        std::string text;
        if (known->second && ReadRecord(m_records, name.substr(0, at), text))
            m_usedElsewhere.push_back(RecordedFolder(text));
    }
}

PlaceRecords::~PlaceRecords()
{
    if (m_records >= 0)
        ::close(m_records);
}

bool PlaceRecords::UsedElsewhere(const std::string &path) const
{
    if (!m_held)
        return true;
    if (!IsBelow(path, m_folder))
        return false;
    const std::string relative = path.substr(m_folder.size() + 1);
    const size_t slash = relative.rfind('/');
    const std::string holder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    struct stat st {};
    const bool file = ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    for (const std::string &used : m_usedElsewhere)
        if (!used.empty() && (used == relative || IsBelow(used, relative) || (file && used == holder)))
            return true;
    return false;
}

void PlaceRecords::ReleaseOwnClaims()
{
    if (m_records < 0)
        return;
    const std::string own = OwnToken();
    std::map<std::string, bool> alive;
    std::map<std::string, int> users;
    std::vector<std::string> records;
    for (const std::string &name : common::EntryNames(m_records)) {
        const size_t at = name.find('@');
        if (at == std::string::npos) {
            records.push_back(name);
            continue;
        }
        const std::string token = name.substr(at + 1);
        auto known = alive.find(token);
        if (known == alive.end())
            known = alive.emplace(token, token != own && TokenAlive(token)).first;
        if (known->second)
            ++users[name.substr(0, at)];
        else
            ::unlinkat(m_records, name.c_str(), 0);
    }
    // A record no running process uses goes once its folder is gone.
    for (const std::string &name : records) {
        std::string text;
        if (users.count(name) != 0 || !ReadRecord(m_records, name, text))
            continue;
        const std::string relative = RecordedFolder(text);
        struct stat st {};
        if (!relative.empty() && ::lstat((m_folder + "/" + relative).c_str(), &st) != 0 && errno == ENOENT)
            ::unlinkat(m_records, name.c_str(), 0);
    }
    Fd base(::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (base)
        ::unlinkat(base.get(), kRecordFolder, AT_REMOVEDIR);
}

} // namespace instrument
