#include "instrument/targetclaims.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace instrument {

namespace {

const char *const kRecordFolder = ".vexhaul-places";
/// The most numbered names tried for one level.
constexpr int kMaxNumber = 1000;
/// The largest record read.
constexpr size_t kMaxRecord = 1 << 16;

/// A record this process made: the transfer folder, the record's name and its local folder.
struct Made {
    std::string folder;
    std::string record;
    std::string relative;
};

std::vector<Made> &MadeRecords()
{
    static std::vector<Made> made;
    return made;
}

std::atomic<unsigned> g_tempCounter{0};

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

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

/// The record folder of @p folder, made when missing (never through a link); -1 with errno set.
int OpenRecords(const std::string &folder, bool create)
{
    Fd base(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base)
        return -1;
    if (create && ::mkdirat(base.get(), kRecordFolder, 0700) != 0 && errno != EEXIST)
        return -1;
    return ::openat(base.get(), kRecordFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/// The text of record @p name; false when there is none (errno ENOENT) or it cannot be read.
bool ReadRecord(int records, const std::string &name, std::string &text)
{
    Fd fd(::openat(records, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxRecord) {
        errno = EINVAL;
        return false;
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0 || text.size() > kMaxRecord)
            return true;
        text.append(buffer, static_cast<size_t>(got));
    }
}

/// Writes record @p name with @p text, unless another one stands there already: a complete
/// temporary file is linked to the name, so a record is never seen half written.
///
/// @return 0 when this call made it, EEXIST when one stood there, else the errno value
int WriteRecord(int records, const std::string &name, const std::string &text)
{
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = ".new." + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter++);
        fd = ::openat(records, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    int error = 0;
    size_t done = 0;
    while (done < text.size() && error == 0) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::linkat(records, temp.c_str(), records, name.c_str(), 0) != 0)
        error = errno;
    ::unlinkat(records, temp.c_str(), 0);
    return error;
}

enum class Claim { Ours, Taken, Failed };

/// Claims the local folder @p relative of @p folder for @p place. A numbered name (@p fresh)
/// is taken only when nothing stands there yet.
Claim ClaimLevel(const std::string &folder, int records, const std::string &relative,
                 const std::string &place, bool fresh, std::string &problem)
{
    const std::string name = RecordName(relative);
    const std::string wanted = relative + "\n" + place + "\n";
    std::string found;
    if (ReadRecord(records, name, found))
        return found == wanted ? Claim::Ours : Claim::Taken;
    if (errno != ENOENT)
        return Claim::Taken;
    struct stat st {};
    if (fresh && ::lstat((folder + "/" + relative).c_str(), &st) == 0)
        return Claim::Taken;
    const int error = WriteRecord(records, name, wanted);
    if (error == 0) {
        MadeRecords().push_back({folder, name, relative});
        return Claim::Ours;
    }
    if (error == EEXIST)
        return ReadRecord(records, name, found) && found == wanted ? Claim::Ours : Claim::Taken;
    problem = "The place of " + folder + "/" + relative + " cannot be recorded: " + std::strerror(error);
    return Claim::Failed;
}

} // namespace

std::string ClaimTarget(const std::string &folder, const std::vector<TargetLevel> &levels,
                        std::string &problem)
{
    Fd records(OpenRecords(folder, true));
    if (!records) {
        problem = "The places of the downloads in " + folder + " cannot be recorded: " + std::strerror(errno);
        return std::string();
    }
    std::string relative;
    for (const TargetLevel &level : levels) {
        const std::string parent = relative.empty() ? std::string() : relative + "/";
        bool claimed = false;
        for (int number = 1; number <= kMaxNumber && !claimed; ++number) {
            const std::string candidate =
                parent + (number == 1 ? level.name : level.name + "_" + std::to_string(number));
            switch (ClaimLevel(folder, records.get(), candidate, level.place, number > 1, problem)) {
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

void ReleaseVanishedClaims(const std::string &folder)
{
    std::vector<Made> &made = MadeRecords();
    Fd records(OpenRecords(folder, false));
    if (!records)
        return;
    made.erase(std::remove_if(made.begin(), made.end(),
                              [&](const Made &m) {
                                  struct stat st {};
                                  if (m.folder != folder ||
                                      ::lstat((folder + "/" + m.relative).c_str(), &st) == 0 ||
                                      errno != ENOENT)
                                      return false;
                                  ::unlinkat(records.get(), m.record.c_str(), 0);
                                  return true;
                              }),
               made.end());
    Fd base(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base)
        ::unlinkat(base.get(), kRecordFolder, AT_REMOVEDIR);
}

} // namespace instrument
