#include "instrument/download.h"

#include "common/fileops.h"
#include "common/instrumentpath.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/privatefolder.h"
#include "common/stringtable.h"
#include "instrument/arrivalfolder.h"
#include "instrument/instrumenthost.h"
#include "instrument/instrumenttext.h"
#include "instrument/targetclaims.h"
#include "instrument/transfercache.h"
#include "instrument/vexinstrument.h"
#include "platform/log/log.h"
#include "platform/pathwalk/pathwalk.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace instrument {

namespace fs = std::filesystem;

namespace {

/// After this many failed requests the remaining items are not asked for.
constexpr int kMaxFailures = 3;
/// The most entries a look at a download's target reads.
constexpr size_t kWatchedEntries = 100000;

const char *const kMissingWarning = "Warning: One or more files are missing";

bool BeginsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

/// Position of the last comma of list text that no backslash escapes; npos when there is none.
size_t LastSeparator(const std::string &text)
{
    size_t found = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == ',')
            found = i;
    }
    return found;
}

/// Plain files of one folder become one item "{folder path,{name,name...}}" and one request.
/// A name that cannot be asked for keeps the files apart, so that it alone is refused.
void MergePlainFiles(FileIdList &copyList, std::vector<std::string> &reportList)
{
    if (copyList.size() < 2 || reportList.size() != copyList.size())
        return;
    for (const std::string &name : reportList)
        if (!IsSafeInstrumentName(UnescapeListText(name)))
            return;
    const FILE_ID &first = copyList.front();
    const size_t cut = LastSeparator(first.m_Path);
    if (cut == std::string::npos)
        return;
    std::string names = reportList.front();
    auto name = std::next(reportList.begin());
    for (auto it = std::next(copyList.begin()); it != copyList.end(); ++it, ++name) {
        // The same folder: the same text up to the same last separator.
        if (LastSeparator(it->m_Path) != cut || it->m_Path.compare(0, cut, first.m_Path, 0, cut) != 0 ||
            (it->m_Flags & common::fileflags::PlainInstrumentFile) == 0)
            return;
        names += "," + *name;
    }
    FILE_ID merged = first;
    merged.m_Path = first.m_Path.substr(0, cut) + ",{" + names + "}}";
    copyList.assign(1, merged);
    reportList.assign(1, merged.m_Path);
}

/// The files of a merged item ("{folder path,{a,b}}") as items of their own; empty for an item
/// that is not merged.
std::vector<FILE_ID> SplitMerged(const FILE_ID &entry)
{
    std::vector<FILE_ID> singles;
    const CMultiArray path = CMultiArray(entry.m_Path).GetAt(0);
    const int n = path.IsValue() ? 1 : path.GetSize();
    if (n < 2 || path.GetAt(n - 1).IsValue())
        return singles;
    std::string folder;
    for (int i = 0; i + 1 < n; ++i)
        folder += path.GetAt(i).ToString() + ",";
    const CMultiArray names = path.GetAt(n - 1);
    for (const CMultiArray &name : names.Children()) {
        FILE_ID single = entry;
        single.m_Path = "{" + folder + name.ToString() + "}";
        singles.push_back(single);
    }
    return singles;
}

/// An item path for the user: its names joined by "/".
std::string ItemText(const std::string &path)
{
    const CMultiArray item = CMultiArray(path).GetAt(0);
    if (item.IsValue())
        return UnescapeListText(item.GetValue());
    std::string text;
    for (const CMultiArray &name : item.Children())
        text += (text.empty() ? "" : "/") + UnescapeListText(name.ToString());
    return text;
}

/// The missing-files warning for the request of item @p path that brought @p files: the files
/// asked for that are not among them, each as its item path; the item itself when its reply
/// cannot tell which.
std::string MissingText(const std::string &path, const CMultiArray &files)
{
    std::set<std::string> arrived;
    if (files.IsValue())
        arrived.insert(fs::path(UnescapeListText(files.GetValue())).filename().string());
    else
        for (const CMultiArray &file : files.Children())
            arrived.insert(fs::path(UnescapeListText(file.ToString())).filename().string());
    std::string text = kMissingWarning;
    const std::vector<FILE_ID> singles = SplitMerged(FILE_ID{0, 0, path, {}, {}});
    bool named = false;
    for (const FILE_ID &single : singles) {
        const CMultiArray item = CMultiArray(single.m_Path).GetAt(0);
        const std::string name = UnescapeListText(item.GetAt(item.GetCount() - 1).ToString());
        if (arrived.count(name) == 0) {
            text += "\n" + ItemText(single.m_Path);
            named = true;
        }
    }
    return named ? text : text + "\n" + ItemText(path);
}

/// Every name of an item path: its elements, and the names of a merged element.
void CollectNames(const CMultiArray &path, std::vector<std::string> &names)
{
    if (path.IsValue()) {
        names.push_back(UnescapeListText(path.GetValue()));
        return;
    }
    for (const CMultiArray &element : path.Children()) {
        if (element.IsValue())
            names.push_back(UnescapeListText(element.GetValue()));
        else if (element.Children().empty())
            names.emplace_back(); // an empty element names nothing
        else
            for (const CMultiArray &name : element.Children())
                names.push_back(UnescapeListText(name.ToString()));
    }
}

std::string Normal(const std::string &path)
{
    std::string normal = fs::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

/// True when @p path is @p folder or lies below it (by their texts; both absolute).
bool IsInside(const std::string &path, const std::string &folder)
{
    if (path.empty() || path[0] != '/')
        return false;
    const std::string normal = Normal(path), base = Normal(folder);
    return normal == base || (normal.size() > base.size() && normal.compare(0, base.size(), base) == 0 &&
                              (base == "/" || normal[base.size()] == '/'));
}

/// The instrument folder that holds an item of a file, by the identity's family.
std::string HoldingFolder(const CMultiArray &path, int count, const std::string &identity)
{
    int index = -1;
    if (Contains(identity, kFileIdentity)) {
        if (count > 1)
            index = count - 2;
    } else if (Contains(identity, "VEX575")) {
        if (count > 2)
            index = count - 2;
    } else if (Contains(identity, "VEX415")) {
        if (count >= 1)
            index = std::max(count - 2, 0);
    } else if (Contains(identity, "VEX56") || Contains(identity, "VEX412")) {
        if (count >= 1)
            index = count - 1;
    }
    return index < 0 ? std::string() : path.GetAt(index).ToString();
}

/// Whether what arrives in a download's target is moving on: the count, sizes and modification
/// times of the entries below it (links not followed), compared look by look.
class ArrivalWatch {
public:
    explicit ArrivalWatch(std::string target) : m_target(std::move(target)), m_last(Look()) {}

    /// True when the target changed since the last look.
    bool Moved()
    {
        const Sum now = Look();
        const bool moved = now != m_last;
        m_last = now;
        return moved;
    }

private:
    struct Sum {
        uintmax_t entries = 0;
        uintmax_t bytes = 0;
        uintmax_t times = 0; ///< a sum that may wrap: only compared
        bool operator!=(const Sum &other) const
        {
            return entries != other.entries || bytes != other.bytes || times != other.times;
        }
    };

    Sum Look() const
    {
        Sum sum;
        std::error_code ec;
        const auto options = fs::directory_options::skip_permission_denied;
        for (fs::recursive_directory_iterator it(m_target, options, ec), end;
             !ec && it != end && sum.entries < kWatchedEntries; it.increment(ec)) {
            ++sum.entries;
            std::error_code entryError;
            if (it->is_regular_file(entryError))
                sum.bytes += it->file_size(entryError);
            const fs::file_time_type written = it->last_write_time(entryError);
            if (!entryError)
                sum.times += static_cast<uintmax_t>(written.time_since_epoch().count());
        }
        return sum;
    }

    std::string m_target;
    Sum m_last;
};

/// Moves the earlier copy at @p target (below the transfer folder @p folder) to the trash. The
/// levels on the way are opened without following a link, and the copy is first moved into a
/// private folder of the transfer folder, so a link planted on the way never sends anything
/// else to the trash.
void TrashEarlierCopy(const std::string &folder, const std::string &target)
{
    if (target.size() <= folder.size() + 1 || target.compare(0, folder.size() + 1, folder + "/") != 0)
        return;
    const std::string relative = target.substr(folder.size() + 1);
    // Every level on the way as named (an empty one is not there).
    std::vector<std::string> levels;
    size_t start = 0;
    for (size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1)
        levels.push_back(relative.substr(start, slash - start));
    const pathwalk::Walk walk =
        pathwalk::WalkFolders(pathwalk::UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), levels);
    if (!walk)
        return;
    const int dir = walk.folder.get();
    const std::string name = relative.substr(start);
    struct stat st {};
    std::string aside = folder + "/.vexhaul-old-XXXXXX";
    // A link standing there is no earlier copy: it stays, and what arrived is not moved through it.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
        ::mkdtemp(aside.data()) != nullptr) {
        const pathwalk::UniqueFd asideDir(::open(aside.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A copy the trash does not take goes back where it was.
        if (asideDir && ::renameat(dir, name.c_str(), asideDir.get(), name.c_str()) == 0 &&
            DeletePath(aside + "/" + name, true) != 0)
            ::renameat(asideDir.get(), name.c_str(), dir, name.c_str());
        ::rmdir(aside.c_str());
    }
}

/// The reply @p reply of a request whose copies went to @p arrival, as if they had gone to
/// @p target: the paths of its folder and file elements that lie in @p arrival are moved there.
std::string ReplyForTarget(const std::string &reply, const std::string &arrival, const std::string &target)
{
    if (!BeginsWith(reply, "OK,") || BeginsWith(reply, "OK,{},{}"))
        return reply;
    const CMultiArray r(reply);
    if (r.IsValue() || r.GetSize() < 3)
        return reply;
    const std::string from = EscapeListText(arrival), to = EscapeListText(target);
    const auto moved = [&](const std::string &path) {
        if (path.compare(0, from.size(), from) == 0 &&
            (path.size() == from.size() || path[from.size()] == '/'))
            return to + path.substr(from.size());
        return path;
    };
    std::string text = r.GetAt(0).ToString() + "," + moved(r.GetAt(1).ToString()) + ",";
    const CMultiArray files = r.GetAt(2);
    if (files.IsValue()) {
        text += moved(files.ToString());
    } else {
        std::string joined;
        for (const CMultiArray &file : files.Children())
            joined += (joined.empty() ? "" : ",") + moved(file.ToString());
        text += "{" + joined + "}";
    }
    for (int i = 3; i < r.GetSize(); ++i)
        text += "," + r.GetAt(i).ToString();
    return text;
}

class Download {
public:
    Download(CVexInstrument &instrument, FileIdList &copyList, const DownloadOptions &options)
        : m_instrument(instrument), m_copyList(copyList), m_options(options)
    {
        m_folder = Normal(options.transferFolder);
    }

    /// The walk over the list; false when it ended early at a PC item (the list stays).
    bool Run();
    bool Succeeded() const { return !AnyRequestFailed() && m_refused.empty() && !m_silent; }
    /// Whether the user stopped the download (the walk ended there).
    bool Stopped() const { return m_stopped; }
    void Report() const;
    /// The refusals and the failed requests, one line each.
    std::vector<std::string> Failures() const;

private:
    enum class Outcome { Failed, Removed, Dropped, Kept };

    bool PlanItem(FILE_ID &entry, std::string &target, std::string &thirdText);
    /// Asks for @p entry into the arrival folder and, once answered, moves what arrived into
    /// @p target; the reply as if the instrument had written into @p target.
    std::string Request(const FILE_ID &entry, const std::string &target);
    Outcome Evaluate(const std::string &reply, FILE_ID &entry, const std::string &target, const std::string &thirdText);
    /// Whether @p local (a path of a reply) lies in the request's own @p target with no link on
    /// the way; when not, the refusal is noted.
    bool AcceptReplyPath(const std::string &local, const std::string &target);
    void ListArrived(const std::string &folder, const FILE_ID &entry, const std::string &thirdText);
    bool AnyRequestFailed() const { return m_failures > 0; }
    /// Why the transfer folder cannot take downloads (created when missing); empty when it can.
    std::string TransferFolderProblem() const;
    /// Waits for the turn at the place records, through the window's waiter, within the one
    /// bound of this download.
    bool WaitForRecords(const std::function<bool()> &tryTurn);
    bool Is575Or415() const { return Contains(m_identity, "VEX575") || Contains(m_identity, "VEX415"); }

    CVexInstrument &m_instrument;
    FileIdList &m_copyList;
    const DownloadOptions &m_options;
    std::string m_folder;
    std::string m_identity;
    FileIdList m_results;
    int m_failures = 0;
    /// The folder the current request writes into.
    std::string m_arrival;
    /// Why what arrived for the current request could not move into its target; empty when it
    /// did.
    std::string m_settleProblem;
    /// Why the walk stopped at a request that got no answer (a lost instrument, the user's
    /// Cancel); empty while it goes on.
    std::string m_stopReason;
    /// Each failed request's item with the instrument's reason.
    std::vector<std::string> m_failed;
    std::vector<std::string> m_refused;
    /// The instrument did not answer before the first request (the user was told so).
    bool m_silent = false;
    /// The user stopped the download.
    bool m_stopped = false;
    /// The one bound of this download's waits for its turn at the place records while another
    /// program has it; set by the first such wait.
    std::optional<std::chrono::steady_clock::time_point> m_turnDeadline;
    /// How the last wait for that turn ended.
    WaitResult m_turnResult = WaitResult::Ready;
};

bool Download::Run()
{
    m_instrument.Command("getconnection");
    m_identity = m_instrument.Command("getid");
    if (m_instrument.GivenUp()) {
        // The instrument went silent and the user has been told: no identity to judge, nothing
        // to ask for.
        m_silent = true;
        return true;
    }
    bool identityChecked = false;
    for (auto it = m_copyList.begin(); it != m_copyList.end();) {
        auto next = std::next(it);
        if (m_failures > kMaxFailures || !m_stopReason.empty())
            break;
        FILE_ID entry = *it;
        entry.m_Text2 = m_identity;
        if ((entry.m_Flags & common::fileflags::PcItem) != 0 || BeginsWith(entry.m_Path, "/") ||
            (entry.m_Path.size() > 3 && entry.m_Path.compare(1, 3, ":\\\\") == 0))
            return false;
        if (!identityChecked && !IsSafeInstrumentName(m_identity)) {
            m_refused.push_back("The instrument's identity \"" + m_identity +
                                "\" cannot name a folder on this computer; nothing was downloaded.");
            break;
        }
        if (!identityChecked) {
            // Instruments write into the transfer folder and its content is later copied and
            // trashed: it must be this user's alone.
            const std::string problem = TransferFolderProblem();
            if (!problem.empty()) {
                m_refused.push_back(problem + "\nNothing was downloaded.");
                break;
            }
            // The instrument writes below its target without following any link on the way, so
            // the target is named by the folder's real path.
            if (char *real = ::realpath(m_folder.c_str(), nullptr)) {
                m_folder = real;
                std::free(real);
            }
            // What a download killed before its clean-up left is no one's.
            RemoveEndedArrivalFolders(m_folder);
        }
        identityChecked = true;
        std::string target, thirdText;
        if (!PlanItem(entry, target, thirdText)) {
            it = next;
            continue;
        }
        entry.m_Text3 = thirdText;
        // The instrument writes into a folder of this request alone; what arrived moves into the
        // target once it has answered.
        std::string problem;
        m_arrival = MakeArrivalFolder(m_folder, problem);
        if (m_arrival.empty()) {
            m_refused.push_back("\"" + UnescapeListText(entry.m_Path) + "\" was not downloaded: " + problem);
            it = next;
            continue;
        }
        // Files kept from an earlier download are not copied again: the instrument finds them
        // in the arrival folder and keeps them.
        if (!m_options.overwrite && !Is575Or415())
            SeedArrivalFolder(m_folder, target, m_arrival);
        const std::string reply = Request(entry, target);
        switch (Evaluate(reply, entry, target, thirdText)) {
        case Outcome::Failed:
            if (const std::vector<FILE_ID> singles = SplitMerged(*it);
                !singles.empty() && m_stopReason.empty()) {
                // One file that cannot be copied must not keep its folder's other files away:
                // they are asked for one by one.
                next = m_copyList.insert(next, singles.begin(), singles.end());
                m_copyList.erase(it);
                break;
            }
            ++m_failures;
            {
                std::string errors = m_stopReason;
                if (errors.empty()) {
                    // The instrument names the files as it wrote them: in the arrival folder.
                    errors = ReplaceAll(m_instrument.GetErrors(), m_arrival, target);
                    if (!m_settleProblem.empty())
                        errors += (errors.empty() ? "" : "\n") + m_settleProblem;
                }
                m_failed.push_back(
                    ItemText(it->m_Path) + ": " +
                    (errors.empty() ? "the instrument gave no reason (" + reply + ")" : errors));
            }
            m_copyList.erase(it);
            break;
        case Outcome::Removed:
            m_copyList.erase(it);
            break;
        case Outcome::Dropped:
            break;
        case Outcome::Kept:
            RememberDownload(UnescapeListText(entry.m_Path));
            m_results.push_back(entry);
            break;
        }
        it = next;
    }
    m_copyList = std::move(m_results);
    return true;
}

std::string Download::TransferFolderProblem() const
{
    if (m_folder.empty() || m_folder[0] != '/')
        return "No transfer folder is set.";
    if (!common::CreatePrivateDirectoryPath(m_folder))
        return "The transfer folder " + m_folder + " cannot be created.";
    return common::PrivateFolderProblem(m_folder);
}

bool Download::PlanItem(FILE_ID &entry, std::string &target, std::string &thirdText)
{
    const CMultiArray path = CMultiArray(entry.m_Path).GetAt(0);
    std::vector<std::string> names;
    CollectNames(path, names);
    for (const std::string &name : names) {
        if (!IsSafeInstrumentName(name)) {
            m_refused.push_back("\"" + UnescapeListText(entry.m_Path) + "\" was not downloaded: \"" + name +
                                "\" is no plain file name.");
            return false;
        }
    }

    const int n = path.GetCount();
    const bool file = (entry.m_Flags & common::fileflags::File) != 0;
    const int count = file && !Is575Or415() ? n - 1 : n;
    thirdText = file ? HoldingFolder(path, count, m_identity) : std::string();

    // One local folder per instrument folder: a name is made valid on its own (a "\\" in it
    // too, so "x\\y" never meets the nested x/y), and each level is claimed for its instrument
    // place, so names that come to one local name get numbers. The identity's folder of a Vex575
    // file instrument is kept apart from the other family's folders.
    std::vector<TargetLevel> levels = {{ReplaceAll(m_identity, kFileIdentity, kStagingIdentity), m_identity}};
    std::string place = m_identity;
    for (int i = 0; i < count; ++i) {
        std::string name = UnescapeListText(path.GetAt(i).ToString());
        std::replace(name.begin(), name.end(), '\\', '_');
        place += (i ? "," : "\n") + path.GetAt(i).ToString();
        levels.push_back(
            {ReplaceAll(SanitizePathComponent(name, i == 0), kFileIdentity, kStagingIdentity), place});
    }
    std::string problem;
    target = ClaimTarget(m_folder, levels, problem,
                         [this](const std::function<bool()> &tryTurn) { return WaitForRecords(tryTurn); });
    if (target.empty() && m_turnResult != WaitResult::Ready) {
        // The one bound of this download has passed, or the user stopped the wait: nothing more
        // is asked.
        const long long seconds = (CVexCOM::CommandTimeout().count() + 999) / 1000;
        m_stopped = m_turnResult == WaitResult::Cancelled;
        m_stopReason = m_stopped
                           ? "the download was stopped while another program was using the transfer folder."
                           : "another program kept the records of the transfer folder (" + m_folder +
                                 "/.vexhaul-places) busy for " + std::to_string(seconds) +
                                 (seconds == 1 ? " second" : " seconds") + "; nothing more was asked.";
        ++m_failures;
        m_failed.push_back(ItemText(entry.m_Path) + ": " + m_stopReason);
        return false;
    }
    if (target.empty()) {
        m_refused.push_back("\"" + UnescapeListText(entry.m_Path) + "\" was not downloaded: " + problem);
        return false;
    }
    if (!IsInside(target, m_folder) || common::LinkFreeBelow(m_folder, target) != 0) {
        m_refused.push_back("\"" + UnescapeListText(entry.m_Path) + "\" was not downloaded: " + target +
                            " would leave the transfer folder " + m_folder + ".");
        return false;
    }
    return true;
}

bool Download::WaitForRecords(const std::function<bool()> &tryTurn)
{
    using Clock = std::chrono::steady_clock;
    m_turnResult = WaitResult::Ready;
    if (tryTurn())
        return true;
    if (!m_turnDeadline)
        m_turnDeadline = Clock::now() + CVexCOM::CommandTimeout();
    InstrumentProgress *progress = m_options.progress;
    const Clock::time_point start = Clock::now();
    bool had = false;
    const WaitResult result = RunInSlices("getfile", [&] {
        if (tryTurn()) {
            had = true;
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now >= *m_turnDeadline)
            return true;
        // Once the wait window shows, it says what is waited for.
        if (progress && now - start >= std::chrono::milliseconds(500))
            progress->SetSubText("Another program is using the transfer folder " + m_folder +
                                 "; waiting for it.");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    });
    if (progress && Clock::now() - start >= std::chrono::milliseconds(500))
        progress->SetSubText("");
    m_turnResult = had ? WaitResult::Ready : result == WaitResult::Cancelled ? result : WaitResult::TimedOut;
    return had;
}

bool Download::AcceptReplyPath(const std::string &local, const std::string &target)
{
    if (IsInside(local, target) && common::LinkFreeBelow(m_folder, local) == 0)
        return true;
    m_refused.push_back("The instrument put \"" + local + "\" outside the requested folder " + target +
                        "; it was left out.");
    return false;
}

std::string Download::Request(const FILE_ID &entry, const std::string &target)
{
    m_settleProblem.clear();
    std::string request = "getfile " + entry.m_Path + "," + EscapeListText(m_arrival);
    if (m_options.overwrite)
        request += " ,overwrite";
    if (!m_options.transferWav)
        request += m_options.overwrite ? ",skipwave" : ",,skipwave";

    InstrumentProgress *progress = m_options.progress;
    if (progress) {
        progress->SetAutoSpeed(3);
        progress->Show("Downloading file " + entry.m_Path, 0.1f, 0.1f, false);
        progress->SetSubText("");
        progress->SetAutoSpeed(3);
    }
    std::string reply;
    WaitResult result = WaitResult::Ready;
    bool asked = false;
    {
        // No other sender (the polling pass) may take the request slot until the reply is in.
        // Both waits are bounded; the reply's bound starts anew while the copies arriving in
        // the target show that the request is still being served.
        const CVexCOM::SenderTurn turn = m_instrument.ExclusiveSender(request, result);
        if (turn) {
            asked = true;
            m_instrument.PostCommand(request);
            ArrivalWatch arrivals(m_arrival);
            // What a request given up here still copies stays in its own arrival folder, which
            // goes when the late answer comes: it never replaces a later download of the place.
            result = m_instrument.CollectReply(
                request, reply, [&arrivals] { return arrivals.Moved(); },
                [arrival = m_arrival](const std::string &) { ArrivalFolderDone(arrival); });
        }
    }
    if (progress)
        progress->Show("", 0.0f, 0.0f, false);
    if (result == WaitResult::Ready) {
        if (BeginsWith(reply, "ERROR") || BeginsWith(reply, "CANCELED")) {
            // A failed request leaves the earlier download of its place as it was: what it
            // copied before it failed goes with its folder.
            RemoveArrivalFolder(m_arrival);
        } else {
            // The earlier copy of a place that is replaced whole goes only now that the new one
            // has come.
            if (Is575Or415())
                TrashEarlierCopy(m_folder, target);
            m_settleProblem = SettleArrivals(m_folder, m_arrival, target, m_options.overwrite);
        }
        return ReplyForTarget(reply, m_arrival, target);
    }
    if (asked)
        AbandonArrivalFolder(m_arrival);
    else
        RemoveArrivalFolder(m_arrival);
    const long long seconds = (CVexCOM::CommandTimeout().count() + 999) / 1000;
    const std::string span = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    if (result == WaitResult::Cancelled) {
        m_stopped = true;
        m_stopReason = "the download was stopped; what the instrument sent for it was not kept.";
    }
    else if (!asked)
        m_stopReason = "the instrument was busy with another request for " + span + "; nothing was asked.";
    else
        m_stopReason = "nothing arrived and the instrument did not answer for " + span +
                       "; its connection is taken as lost.";
    return result == WaitResult::Cancelled ? "CANCELED" : "ERROR";
}

Download::Outcome Download::Evaluate(const std::string &reply, FILE_ID &entry, const std::string &target,
                                     const std::string &thirdText)
{
    if (BeginsWith(reply, "ERROR") || BeginsWith(reply, "CANCELED") || !m_settleProblem.empty())
        return Outcome::Failed;
    if (BeginsWith(reply, "OK,{},{}"))
        return Outcome::Removed;
    CMultiArray r(reply);
    if (r.IsValue())
        return Outcome::Dropped;
    if (r.GetSize() == 5) {
        if (r.GetAt(4).ToString() != "somemissing")
            return Outcome::Dropped;
        ShowMessage(MissingText(entry.m_Path, r.GetAt(2)), MB_OK);
        r.RemoveAt(4);
    }
    if (r.GetSize() != 4 || r.GetAt(0).ToString() != "OK")
        return Outcome::Dropped;

    const std::string kind = r.GetAt(3).ToString();
    const CMultiArray files = r.GetAt(2);
    if (kind == "dir") {
        entry.m_Path = r.GetAt(1).ToString();
    } else if (!files.IsValue() && files.GetSize() > 1) {
        entry.m_Path = r.GetAt(1).ToString();
        entry.m_Text3.clear();
    } else {
        entry.m_Path = files.ToString();
        // A reply naming the holding folder itself leaves no folder to name.
        std::string parts = entry.m_Path;
        std::replace(parts.begin(), parts.end(), '\\', ',');
        std::replace(parts.begin(), parts.end(), '/', ',');
        const CMultiArray l2(parts);
        const std::string last = l2.IsValue() ? l2.GetValue() : l2.GetAt(l2.GetSize() - 1).ToString();
        if (l2.GetCount() >= 1 && !entry.m_Text3.empty() && kind == "file" && last == entry.m_Text3)
            entry.m_Text3.clear();
    }
    if (entry.m_Path.empty())
        return Outcome::Removed;
    if (!AcceptReplyPath(UnescapeListText(entry.m_Path), target))
        return Outcome::Removed;
    if (Is575Or415() && (entry.m_Flags & common::fileflags::File) != 0) {
        const std::string folder = UnescapeListText(r.GetAt(1).ToString());
        if (AcceptReplyPath(folder, target)) {
            RememberDownload(folder);
            ListArrived(folder, entry, thirdText);
        }
        return Outcome::Dropped;
    }
    return Outcome::Kept;
}

void Download::ListArrived(const std::string &folder, const FILE_ID &entry, const std::string &thirdText)
{
    std::vector<fs::directory_entry> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string()[0] != '.' && !it->is_symlink(ec))
            found.push_back(*it);
    std::sort(found.begin(), found.end(),
              [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
    for (const fs::directory_entry &item : found) {
        FILE_ID result;
        result.m_Value = entry.m_Value;
        result.m_Flags = item.is_directory(ec) ? common::fileflags::Folder | common::fileflags::PcItem
                                               : common::fileflags::File | common::fileflags::PcItem;
        result.m_Path = EscapeListText(item.path().string());
        result.m_Text2 = entry.m_Text2;
        result.m_Text3 = thirdText;
        m_results.push_back(result);
    }
}

std::vector<std::string> Download::Failures() const
{
    std::vector<std::string> lines = m_refused;
    lines.insert(lines.end(), m_failed.begin(), m_failed.end());
    return lines;
}

void Download::Report() const
{
    if (!m_refused.empty()) {
        std::string text;
        for (const std::string &line : m_refused)
            text += (text.empty() ? "" : "\n") + line;
        ShowMessage(text, MB_OK | MB_ICONEXCLAMATION);
    }
    if (AnyRequestFailed()) {
        std::string text;
        common::LoadStringId(IDS_TRANSFER_CANCELED, text);
        for (const std::string &line : m_failed)
            text += "\n" + line;
        ShowMessage(text, MB_OK);
    }
}

} // namespace

bool IsSafeInstrumentName(const std::string &name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('\\', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

DownloadOptions DownloadOptionsFromHost()
{
    InstrumentHost &host = CurrentInstrumentHost();
    DownloadOptions options;
    options.transferFolder = host.TransferFolder();
    options.overwrite = host.OptionCache();
    options.transferWav = host.Transfer575Wav();
    options.progress = host.Progress();
    return options;
}

namespace {

/// The paths of @p list as one log text: "a", "b".
std::string PathsText(const FileIdList &list)
{
    std::string text;
    for (const FILE_ID &entry : list)
        text += (text.empty() ? "\"" : ", \"") + entry.m_Path + "\"";
    return text;
}

} // namespace

DownloadResult DownloadInstrumentFiles(CVexInstrument &instrument, const FileIdList &copyList,
                                       const std::vector<std::string> &reportList,
                                       const DownloadOptions &options)
{
    // The walk works on its own copy: merged, split and finally replaced by what arrived.
    DownloadResult result;
    result.arrived = copyList;
    result.reportList = reportList;
    MergePlainFiles(result.arrived, result.reportList);
    const std::string asked = PathsText(result.arrived);
    Download run(instrument, result.arrived, options);
    if (!run.Run()) {
        vexlog::Write("instrument", "download of " + asked + ": nothing to download (files of this computer)");
        return result;
    }
    run.Report();
    result.succeeded = run.Succeeded();
    result.stopped = run.Stopped();
    result.failures = run.Failures();
    vexlog::Write("instrument", "download of " + asked + (result.succeeded ? ": done" : ": failed") +
                                    "; now " + PathsText(result.arrived));
    return result;
}

} // namespace instrument
