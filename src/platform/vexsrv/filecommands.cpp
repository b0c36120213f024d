// The file commands of the simulated server: listings, copies to the PC, deletions and the
// report (measurement) list. Instrument paths are list text of escaped names; each name must be
// a plain name, so no request reaches outside the instrument's memory folders, and symbolic
// links in the world are never followed; nor are links on the way to a copy's local target.

#include "platform/vexsrv/simserver_p.h"

#include "common/instrumentpath.h"
#include "common/listtext.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/projectfile.h"
#include "platform/vexsrv/faults_p.h"
#include "platform/vexsrv/localcopy_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using common::EscapeInstrumentName;

namespace fs = std::filesystem;

namespace vexsrv {

namespace {

constexpr int kMaxDepth = 32;

/// Names a hostile instrument lists when the fault plan asks for them.
const std::vector<std::string> kHostileNames = {"..", "../escape.vbf", "a/b.vbf", ""};

struct Entry {
    std::string name;
    bool folder = false;
    std::uintmax_t length = 0;
    long long time = 0;
};

/// The entry at @p path without following a symbolic link; false when missing or a link.
bool StatEntry(const std::string &path, Entry &entry)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    entry.folder = S_ISDIR(st.st_mode);
    entry.length = entry.folder ? 0 : static_cast<std::uintmax_t>(st.st_size);
    entry.time = static_cast<long long>(st.st_mtime);
    return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
}

/// The folders and regular files of @p folder in name order.
std::vector<Entry> ReadFolder(const std::string &folder)
{
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        Entry entry;
        entry.name = it->path().filename().string();
        if (StatEntry(it->path().string(), entry))
            entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

std::string Extension(const std::string &name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot + 1));
}

bool IsMeasurement(const std::string &name)
{
    const std::string ext = Extension(name);
    return ext == "vbf" || ext == "vpf";
}

/// Attribute and type of a folder entry: D folder (DP a project folder), FM measurement file,
/// FR recording, F any other file.
std::pair<std::string, std::string> Classify(const std::string &folder, const Entry &entry)
{
    if (entry.folder) {
        // The project file in any case of its name, as on the PC; never through a link.
        for (const Entry &inner : ReadFolder(folder + "/" + entry.name)) {
            if (!inner.folder && IsProjectFileName(inner.name))
                return {"DP", "Project"};
        }
        return {"D", "Folder"};
    }
    if (IsMeasurement(entry.name))
        return {"FM", "Measurement"};
    if (Extension(entry.name) == "wav")
        return {"FR", "Recording"};
    return {"F", "File"};
}

/// Copies the content of folder @p source into @p target; wave files are left out when the run
/// skips them. Appends the copied files to @p copied.
bool CopyTree(const std::string &source, const LocalFolder &target, CopyRun &run, int depth,
              std::vector<std::string> &copied, std::string &error)
{
    if (depth > kMaxDepth) {
        error = source + " is nested too deep";
        return false;
    }
    for (const Entry &entry : ReadFolder(source)) {
        const std::string from = source + "/" + entry.name;
        if (entry.folder) {
            const LocalFolder into = target.Child(entry.name, error);
            if (!into || !CopyTree(from, into, run, depth + 1, copied, error))
                return false;
        } else if (!(run.skipWave && Extension(entry.name) == "wav")) {
            if (!CopyFileInto(from, target, entry.name, run, error))
                return false;
            copied.push_back(target.Path() + "/" + entry.name);
        }
    }
    return true;
}

void FindMeasurements(const std::string &folder, const std::string &prefix, int depth,
                      std::vector<std::string> &names)
{
    if (depth > kMaxDepth)
        return;
    for (const Entry &entry : ReadFolder(folder)) {
        if (entry.folder)
            FindMeasurements(folder + "/" + entry.name, prefix + entry.name + "/", depth + 1, names);
        else if (IsMeasurement(entry.name))
            names.push_back(prefix + entry.name);
    }
}

/// Cuts an item path into its folder's names and the item names: the last element names one
/// item or, as a list, several items of that folder.
void SplitItems(const CMultiArray &source, std::vector<std::string> &folderNames,
                std::vector<std::string> &items)
{
    folderNames = PathNames(source);
    items.clear();
    if (!source.IsValue() && source.GetSize() > 1 && !source.Children().back().IsValue()) {
        folderNames.pop_back();
        items = PathNames(source.Children().back());
    } else if (!folderNames.empty()) {
        items.push_back(folderNames.back());
        folderNames.pop_back();
    }
}

std::string JoinList(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &item : items)
        out += (out.empty() ? "" : ",") + EscapeInstrumentName(item);
    return out;
}

} // namespace

std::vector<std::string> PathNames(const CMultiArray &path)
{
    std::vector<std::string> names;
    if (path.IsValue()) {
        if (!path.GetValue().empty())
            names.push_back(UnescapeListText(path.GetValue()));
        return names;
    }
    for (const CMultiArray &child : path.Children())
        names.push_back(UnescapeListText(child.IsValue() ? child.GetValue() : child.ToString()));
    return names;
}

bool SimServer::Resolve(const std::vector<std::string> &names, Resolved &out)
{
    out = Resolved{};
    out.names = names;
    out.path = m_instrument.folder;
    if (names.empty())
        return true;
    out.memory = m_instrument.memory(names[0]);
    if (!out.memory) {
        Fail("No memory \"" + names[0] + "\" on " + m_instrument.id);
        return false;
    }
    out.path = out.memory->folder;
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (!IsPlainName(names[i])) {
            Fail("\"" + names[i] + "\" is no name of an item on the instrument");
            return false;
        }
        out.path += "/" + names[i];
    }
    return true;
}

std::string SimServer::FileList(const std::string &arguments)
{
    Resolved where;
    if (!Resolve(PathNames(CMultiArray(arguments).GetAt(0)), where))
        return "ERROR";
    if (!where.memory)
        return MemoryRows();
    Entry folder;
    if (!StatEntry(where.path, folder) || !folder.folder)
        return Fail("No folder " + where.path.substr(m_instrument.folder.size() + 1) + " on " +
                    m_instrument.id);
    return FolderRows(where.path);
}

std::string SimServer::MemoryRows()
{
    std::string out = "{name,type,size,free,attr}";
    for (const MemoryInfo &m : m_instrument.memories)
        out += ",{" + EscapeInstrumentName(m.name) + "," + EscapeListText(m.type) + "," + m.size + ",{" + m.free +
               "}," + EscapeListText(m.attributes) + "}";
    if (HostileNamesWanted(m_instrument.id))
        for (const std::string &name : kHostileNames)
            out += ",{" + EscapeListText(name) + ",Memory,0,{0},D}";
    return out;
}

std::string SimServer::FolderRows(const std::string &folder)
{
    std::string out = "{name,length,time,type,attr,size}";
    for (const Entry &entry : ReadFolder(folder)) {
        const auto [attr, type] = Classify(folder, entry);
        out += ",{" + EscapeInstrumentName(entry.name) + "," + std::to_string(entry.length) + "," +
               std::to_string(entry.time) + "," + type + "," + attr + "}";
    }
    if (HostileNamesWanted(m_instrument.id))
        for (const std::string &name : kHostileNames)
            out += ",{" + EscapeListText(name) + ",16,0,Measurement,FM}";
    return out;
}

std::string SimServer::GetFile(const std::string &arguments)
{
    const CMultiArray request(arguments);
    const CMultiArray source = request.GetAt(0);
    const std::string target = Trimmed(UnescapeListText(request.GetAt(1).GetValue()));
    CopyRun run;
    run.budget = CopyBreakBytes(m_instrument.id);
    if (CopyBreaksAsDiskFull(m_instrument.id))
        run.breakError = std::errc::no_space_on_device;
    for (int i = 2; i < request.GetCount(); ++i) {
        const std::string option = LowerAscii(Trimmed(request.GetAt(i).GetValue()));
        run.overwrite = run.overwrite || option == "overwrite";
        run.skipWave = run.skipWave || option == "skipwave";
    }
    if (target.empty() || target[0] != '/')
        return Fail("The target \"" + target + "\" is no absolute folder");

    std::vector<std::string> folderNames, items;
    SplitItems(source, folderNames, items);
    if (items.empty())
        return Fail("No item named in \"getfile " + arguments + "\"");

    std::vector<std::string> copied;
    std::string error;
    int missing = 0;
    bool wholeFolder = false;
    // Every level of the target is opened without following a link, so nothing is written
    // elsewhere through one, even when it is planted while the request runs.
    LocalFolder into;
    for (const std::string &item : items) {
        std::vector<std::string> names = folderNames;
        names.push_back(item);
        Resolved where;
        if (!Resolve(names, where))
            return "ERROR";
        Entry entry;
        if (!StatEntry(where.path, entry)) {
            ++missing;
            continue;
        }
        if (!into && !(into = LocalFolder::Open(target, error)))
            return Fail(error);
        if (entry.folder) {
            // A folder's content arrives in the target itself; inside a merged request, in a
            // folder of its name.
            wholeFolder = items.size() == 1;
            if (wholeFolder) {
                if (!CopyTree(where.path, into, run, 0, copied, error))
                    return Fail(error);
                continue;
            }
            const LocalFolder own = into.Child(item, error);
            if (!own || !CopyTree(where.path, own, run, 0, copied, error))
                return Fail(error);
            continue;
        }
        if (!CopyFileInto(where.path, into, item, run, error))
            return Fail(error);
        copied.push_back(into.Path() + "/" + item);
    }
    if (copied.empty()) {
        if (missing > 0)
            return Fail("Not found on " + m_instrument.id + ": " + source.ToString());
        return "OK,{},{}";
    }
    std::string reply = "OK," + EscapeListText(target) + ",";
    if (copied.size() == 1 && !wholeFolder)
        reply += EscapeInstrumentName(copied.front());
    else
        reply += "{" + JoinList(copied) + "}";
    reply += wholeFolder ? ",dir" : ",file";
    if (missing > 0)
        reply += ",somemissing";
    return reply;
}

std::string SimServer::DeleteFile(const std::string &arguments)
{
    const CMultiArray source = CMultiArray(arguments).GetAt(0);
    std::vector<std::string> folderNames, items;
    SplitItems(source, folderNames, items);
    if (folderNames.empty())
        return Fail("A memory cannot be deleted");
    for (const std::string &item : items) {
        std::vector<std::string> names = folderNames;
        names.push_back(item);
        Resolved where;
        if (!Resolve(names, where))
            return "ERROR";
        Entry entry;
        if (!StatEntry(where.path, entry))
            return Fail("Not found on " + m_instrument.id + ": " + item);
        std::error_code ec;
        fs::remove_all(where.path, ec);
        if (ec)
            return Fail("Cannot delete " + item + ": " + ec.message());
    }
    return "OK";
}

std::string SimServer::ReportList()
{
    std::vector<std::string> names;
    for (const MemoryInfo &memory : m_instrument.memories)
        FindMeasurements(memory.folder, memory.name + "/", 0, names);
    return JoinList(names);
}

std::string SimServer::ReportDataInfo(const std::string &arguments)
{
    const std::string report = UnescapeListText(Trimmed(arguments));
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= report.size();) {
        std::size_t slash = report.find('/', start);
        if (slash == std::string::npos)
            slash = report.size();
        names.push_back(report.substr(start, slash - start));
        start = slash + 1;
    }
    Resolved where;
    if (!Resolve(names, where))
        return "ERROR";
    Entry entry;
    entry.name = names.back();
    if (names.size() < 2 || !StatEntry(where.path, entry) || entry.folder || !IsMeasurement(entry.name))
        return Fail("No measurement \"" + report + "\" on " + m_instrument.id);

    // The measurement's items: the file and the files beside it that share its stem (its
    // recordings, for instance).
    const std::string folder = fs::path(where.path).parent_path().string();
    const std::string stem = entry.name.substr(0, entry.name.rfind('.'));
    std::vector<std::string> items;
    for (const Entry &sibling : ReadFolder(folder))
        if (!sibling.folder && sibling.name.compare(0, stem.size(), stem) == 0)
            items.push_back(sibling.name);
    std::string relativeFolder;
    for (std::size_t i = 1; i + 1 < names.size(); ++i)
        relativeFolder += (relativeFolder.empty() ? "" : "/") + names[i];
    return EscapeListText(report) + "," + EscapeListText(names[0]) + "," + EscapeListText(relativeFolder) +
           ",Measurement," + std::to_string(entry.length) + "," + std::to_string(entry.time) + "," +
           std::to_string(items.size()) + ",{" + JoinList(items) + "}";
}

} // namespace vexsrv
