#include "instrument/targetclaims.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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
/// The largest record: what a symbolic link's text may hold.
constexpr size_t kMaxRecord = PATH_MAX;
/// The first line of every record: relative to the record folder its text names nothing.
const char *const kRecordMark = "vexhaul-place\n";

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

/// Makes record @p name with @p text, unless another one stands there already. A record is a
/// symbolic link whose text is the record (it names nothing that exists and is never followed):
/// it is made whole in one step, so no other process ever sees it half written.
///
/// @return 0 when this call made it, EEXIST when one stood there, else the errno value
int WriteRecord(int records, const std::string &name, const std::string &text)
{
    return ::symlinkat(text.c_str(), records, name.c_str()) == 0 ? 0 : errno;
}

enum class Claim { Ours, Taken, Failed };

/// Claims the local folder @p relative of @p folder for @p place. A numbered name (@p fresh)
/// is taken only when nothing stands there yet.
Claim ClaimLevel(const std::string &folder, int records, const std::string &relative,
                 const std::string &place, bool fresh, std::string &problem)
{
    const std::string name = RecordName(relative);
    const std::string wanted = kRecordMark + relative + "\n" + place;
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
