#include "instrument/targetclaims.h"
#include "common/privatefolder.h"
#include "instrument/holderlock.h"
#include "platform/pathwalk/pathwalk.h"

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
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace instrument {

namespace {

using Fd = pathwalk::UniqueFd;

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

/// This process's name in the uses it notes and in its holder: random, so that it names this
/// process alone whichever PID namespace, host or earlier run the other users of the folder
/// belong to. A child made by fork gets a name of its own.
std::string OwnToken()
{
    static std::mutex lock;
    static pid_t owner = 0;
    static std::string token;
    const std::lock_guard<std::mutex> guard(lock);
    if (owner != ::getpid()) {
        unsigned char bytes[12] = {};
        size_t got = 0;
        while (got < sizeof bytes) {
            const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got < sizeof bytes) {
            // No random source: the time and the process number still make a name nobody else
            // uses now.
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            std::snprintf(reinterpret_cast<char *>(bytes), sizeof bytes, "%x", static_cast<unsigned>(now));
            bytes[sizeof bytes - 1] = static_cast<unsigned char>(::getpid());
        }
        token.clear();
        for (unsigned char byte : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            token += hex;
        }
        owner = ::getpid();
    }
    return token;
}

/// The entry in the record folder that tells whether the process named @p token still runs: a
/// folder that the process holds locked (holderlock.h) for as long as it runs.
std::string HolderName(const std::string &token)
{
    return "@" + token;
}

/// This process's holders, one per record folder (by device and inode), open and locked until
/// its uses there are released.
std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Fd>> &OwnHolders()
{
    static std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Fd>> holders;
    return holders;
}

std::mutex &OwnHoldersLock()
{
    static std::mutex lock;
    return lock;
}

/// Makes and holds this process's holder in the record folder @p records (during a turn there);
/// the errno value when it cannot.
int HoldOwnHolder(int records)
{
    struct stat folder {};
    if (::fstat(records, &folder) != 0)
        return errno;
    const std::string name = HolderName(OwnToken());
    const std::lock_guard<std::mutex> guard(OwnHoldersLock());
    auto &holders = OwnHolders();
    const auto key = std::make_pair(folder.st_dev, folder.st_ino);
    if (auto found = holders.find(key); found != holders.end()) {
        struct stat held {};
        struct stat there {};
        if (::fstat(found->second->get(), &held) == 0 &&
            ::fstatat(records, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == there.st_dev && held.st_ino == there.st_ino)
            return 0;
        holders.erase(found); // removed by hand: made again
    }
    if (::mkdirat(records, name.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    auto holder = std::make_unique<Fd>(
        ::openat(records, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!*holder)
        return errno;
    if (!HoldEntry(holder->get()))
        return EBUSY;
    holders[key] = std::move(holder);
    return 0;
}

/// Lets go of this process's holder in the record folder @p records and removes it.
void DropOwnHolder(int records)
{
    struct stat folder {};
    if (::fstat(records, &folder) != 0)
        return;
    const std::lock_guard<std::mutex> guard(OwnHoldersLock());
    auto &holders = OwnHolders();
    const auto found = holders.find(std::make_pair(folder.st_dev, folder.st_ino));
    if (found == holders.end())
        return;
    ::unlinkat(records, HolderName(OwnToken()).c_str(), AT_REMOVEDIR);
    holders.erase(found);
}

/// Whether the process that noted a use as @p token still runs: its holder in the record folder
/// @p records is locked. A use without a holder was noted by a process that ended (or by an
/// earlier version, which named processes by number); when the file system cannot tell, the
/// process counts as running.
bool TokenAlive(int records, const std::string &token)
{
    const Fd holder(
        ::openat(records, HolderName(token).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!holder)
        return errno != ENOENT;
    return EntryHolder(holder.get()) != Holder::Ended;
}

/// The message for a record folder that cannot serve: it names the hidden folder and says what
/// to do.
std::string RecordFolderProblem(const std::string &folder, const std::string &why)
{
    return "The hidden folder " + folder + "/" + kRecordFolder +
           ", where downloads note which instrument folder each local folder holds, cannot be used: " + why +
           ".\nRemove it or move it away, then download again; no download is lost with it.";
}

/// Whether @p error says that the folder cannot be written to at all (a read-only mount, a
/// full disk, no permission): what to do then is to choose another transfer folder.
bool Unwritable(int error)
{
    return error == EROFS || error == ENOSPC || error == EDQUOT || error == EACCES || error == EPERM;
}

/// The message for a record folder that cannot be made or written to because the transfer
/// folder @p folder cannot be written to (errno @p error): it names the hidden folder and says
/// what to do.
std::string UnwritableRecordsProblem(const std::string &folder, int error)
{
    return "Downloads cannot note which instrument folder each local folder holds in the hidden folder " +
           folder + "/" + kRecordFolder + ": " + std::strerror(error) +
           ".\nChoose a transfer folder that can be written to (Options, \"Path to temporary folder for "
           "file transfer\"), then download again.";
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
            problem = Unwritable(errno) ? UnwritableRecordsProblem(folder, errno)
                                        : RecordFolderProblem(folder, std::strerror(errno));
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

/// Waits, bounded, for this process's turn at the records @p records (through @p wait when
/// given); false when it did not come.
bool TakeTurn(int records, const TurnWait &wait)
{
    const auto tryTurn = [records] {
        for (;;) {
            if (::flock(records, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EINTR)
                break;
        }
        // A file system without locks: the claims go on without turns.
        return errno != EWOULDBLOCK;
    };
    if (wait)
        return wait(tryTurn);
    const auto deadline = std::chrono::steady_clock::now() + kTurnWait;
    for (;;) {
        if (tryTurn())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

/// The record folder of @p folder opened and held for this process's turn; -1 as OpenRecords.
int HoldRecords(const std::string &folder, bool create, std::string &problem, const TurnWait &wait = {})
{
    const std::string path = folder + "/" + kRecordFolder;
    for (int attempt = 0; attempt < 10; ++attempt) {
        Fd records(OpenRecords(folder, create, problem));
        if (!records)
            return -1;
        if (!TakeTurn(records.get(), wait)) {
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
    if (const int held = HoldOwnHolder(records); held != 0)
        return held;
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
    problem = Unwritable(error) ? UnwritableRecordsProblem(folder, error)
                                : "The place of " + folder + "/" + relative + " cannot be recorded in " +
                                      folder + "/" + kRecordFolder + ": " + std::strerror(error);
    return Claim::Failed;
}

bool IsBelow(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

std::string ClaimTarget(const std::string &folder, const std::vector<TargetLevel> &levels,
                        std::string &problem, const TurnWait &wait)
{
    Fd records(HoldRecords(folder, true, problem, wait));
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
        if (at == std::string::npos || at == 0)
            continue; // a record, or a process's holder
        const std::string token = name.substr(at + 1);
        if (token == own)
            continue;
        auto known = alive.find(token);
        if (known == alive.end())
            known = alive.emplace(token, TokenAlive(m_records, token)).first;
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
    std::vector<std::string> holders;
    for (const std::string &name : common::EntryNames(m_records)) {
        const size_t at = name.find('@');
        if (at == std::string::npos) {
            records.push_back(name);
            continue;
        }
        const std::string token = name.substr(at + 1);
        auto known = alive.find(token);
        if (known == alive.end())
            known = alive.emplace(token, token != own && TokenAlive(m_records, token)).first;
        if (at == 0)
            holders.push_back(name);
        else if (known->second)
            ++users[name.substr(0, at)];
        else
            ::unlinkat(m_records, name.c_str(), 0);
    }
    // The holders of processes that ended go with their uses; this process's own goes last.
    for (const std::string &name : holders)
        if (name != HolderName(own) && !alive[name.substr(1)])
            ::unlinkat(m_records, name.c_str(), AT_REMOVEDIR);
    DropOwnHolder(m_records);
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
