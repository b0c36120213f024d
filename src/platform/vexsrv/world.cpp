/*
 * Turns a folder of instrument subfolders into loaded descriptions and connection texts. ListWorld
 * first has EnsureWorld create and seed the world folder if it does not exist, then passes each
 * visible subfolder to LoadInstrument, which reads the manifest, checks model and port and leaves
 * the memories to LoadMemories. The connection text of a loaded instrument carries its folder
 * name, and FindInstrumentOption gets that name back out of a parsed connection. Failures are
 * described in error strings. The only state shared between calls is the lock that lets one thread
 * at a time seed.
 */
#include "platform/vexsrv/world_p.h"

#include "common/listtext.h"
#include "platform/vexsrv/vexsrv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <span>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vexsrv {

namespace {

// Model and port make up the connection's model text (model + "." + port), which callers cut
// at "." and read as list text: neither may hold a dot, a list character or a blank.
bool IsModelWord(const std::string &word)
{
    // The parameter is unsigned char because isalnum is undefined for the negative values that
    // bytes above 127 have where char is signed.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

// digitSeen tells whether the current group has a digit yet: "12,0" passes, "12,,0" fails at the
// second comma and "12," fails at the end. Blanks and signs are refused too.
bool IsDecimalList(const std::string &text)
{
    if (text.empty())
        return false;
    bool digitSeen = false;
    for (char c : text) {
        if (c == ',') {
            if (!digitSeen)
                return false;
            digitSeen = false;
        } else if (c >= '0' && c <= '9') {
            digitSeen = true;
        } else {
            return false;
        }
    }
    return digitSeen;
}

// Names left empty after trimming are dropped, so "A,,B" gives A and B. The order of the text is
// kept, and a name given twice stays in twice.
std::vector<std::string> SplitNames(const std::string &text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // Empty text still takes one pass, which adds nothing. After the last name start becomes size
    // + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        std::string name = Trimmed(text.substr(start, comma - start));
        if (!name.empty())
            names.push_back(name);
        start = comma + 1;
    }
    return names;
}

/// Bytes of the regular files below @p folder (symbolic links not followed).
std::uintmax_t StoredBytes(const std::string &folder)
{
    std::uintmax_t total = 0;
    std::error_code ec;
    // An iteration error ends the loop through ec, and the total reached so far is returned
    // without a report.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        // is_regular_file looks through a link at its target, so links need a test of their own.
        if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError))
            total += it->file_size(sizeError);
    }
    return total;
}

// Needs out.folder and out.manifest filled in: the names come from the manifest and each path is
// built on the folder. Memories are appended one by one, so when a later one fails the earlier
// ones are still in out.
bool LoadMemories(InstrumentInfo &out, std::string &error)
{
    const std::vector<std::string> names = SplitNames(out.manifest.get("Instrument", "Memories"));
    if (names.empty()) {
        error = "no memory in Memories of [Instrument]";
        return false;
    }
    for (const std::string &name : names) {
        const std::string section = "Memory " + name;
        MemoryInfo memory;
        memory.name = name;
        const std::string folderName = out.manifest.get(section, "Folder", name);
        // The folder name is joined to a path below, so it must name one entry directly inside the
        // instrument folder.
        if (!IsPlainName(name) || !IsPlainName(folderName) ||
            name.find_first_of("{}\",\\") != std::string::npos) {
            error =
                "memory \"" + name + "\": its name and folder must be plain names without list characters";
            return false;
        }
        memory.folder = out.folder + "/" + folderName;
        memory.type = out.manifest.get(section, "Type", "Memory");
        memory.attributes = out.manifest.get(section, "Attributes", "D");
        memory.free = out.manifest.get(section, "Free", "0");
        if (!IsDecimalList(memory.free)) {
            error = "[" + section + "] Free must be byte counts separated by commas";
            return false;
        }
        memory.size = out.manifest.get(section, "Size", "");
        // A Size that is present but empty counts as not given. A given Size is kept as text with
        // no check for digits, unlike Free.
        if (memory.size.empty())
            memory.size = std::to_string(StoredBytes(memory.folder));
        out.memories.push_back(memory);
    }
    return true;
}

} // namespace

const CMultiArray *FindFirstValue(const CMultiArray &list,
                                  const std::function<bool(const CMultiArray &)> &wanted)
{
    // Depth first and left to right, with a stack of our own: a connection text may nest its
    // lists deeper than the thread's stack would allow a recursion.
    std::vector<const CMultiArray *> pending{&list};
    // Children are pushed in reverse so that the first one is popped first. For {a,{b,c},d} the
    // stack takes d, {b,c}, a; a is tested, then {b,c} is replaced by c, b, which gives the order
    // a, b, c, d. The result points into the list and is valid only as long as the list is.
    while (!pending.empty()) {
        const CMultiArray *node = pending.back();
        pending.pop_back();
        if (node->IsValue()) {
            if (wanted(*node))
                return node;
            continue;
        }
        const std::span<const CMultiArray> children = node->Children();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(&*child);
    }
    return nullptr;
}

// The prefix is compared with its case, and id stays untouched when no option is found. The name
// found is not checked here; LoadInstrument does that with IsPlainName.
bool FindInstrumentOption(const CMultiArray &list, std::string &id)
{
    const std::string prefix = "instrument=";
    const CMultiArray *option = FindFirstValue(
        list, [&prefix](const CMultiArray &value) { return value.GetValue().starts_with(prefix); });
    if (option == nullptr)
        return false;
    id = UnescapeListText(option->GetValue().substr(prefix.size()));
    return true;
}

bool IsPlainName(const std::string &name)
{
    // A std::string can carry a NUL, but a path handed to the system as a C string would end there
    // and name a different entry.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string InstrumentInfo::connection() const
{
    // Model "m1", port "usb" and id "demo" give "m1.usb,{instrument=demo}". Only the id is
    // escaped, as LoadInstrument admits no list characters in the other two.
    return model + "." + port + ",{instrument=" + EscapeListText(id) + "}";
}

std::string InstrumentInfo::manifestPath() const
{
    return folder + "/" + kManifestName;
}

const MemoryInfo *InstrumentInfo::memory(const std::string &name) const
{
    // With duplicate names the first one wins. The pointer goes into the memories vector and is
    // invalid once that vector changes or the InstrumentInfo is gone.
    for (const MemoryInfo &m : memories)
        if (m.name == name)
            return &m;
    return nullptr;
}

// Clears out first, so nothing of an earlier load survives. After a failure out may be partly
// filled; only a true result makes it usable.
bool LoadInstrument(const std::string &world, const std::string &id, InstrumentInfo &out, std::string &error)
{
    out = InstrumentInfo{};
    // The id becomes part of a path, so it is tested before the manifest is opened.
    if (!IsPlainName(id)) {
        error = "\"" + id + "\" is no instrument name";
        return false;
    }
    out.id = id;
    out.folder = world + "/" + id;
    std::string why;
    if (!LoadManifest(out.manifestPath(), out.manifest, why)) {
        error = "Instrument \"" + id + "\": " + why;
        return false;
    }
    const auto fail = [&](const std::string &text) {
        error = "Instrument \"" + id + "\": " + out.manifestPath() + ": " + text;
        return false;
    };
    // The model is lower-cased before it is checked, while the port keeps the case the manifest
    // gives it.
    out.model = LowerAscii(out.manifest.get("Instrument", "Model"));
    out.port = out.manifest.get("Instrument", "Port", "usb");
    if (!IsModelWord(out.model))
        return fail(
            "Model of [Instrument] is missing or holds characters other than letters, digits, '-' and '_'");
    if (!IsModelWord(out.port))
        return fail("Port of [Instrument] holds characters other than letters, digits, '-' and '_'");
    out.serial = out.manifest.get("Instrument", "Serial");
    // Without an Identity entry the upper-case model stands in: model "m-1" answers as "M-1".
    std::string upper = out.model;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    out.identity = out.manifest.get("Instrument", "Identity", upper);
    out.version = out.manifest.get("Instrument", "Version", "1.0");
    out.status = out.manifest.get("Instrument", "Status", "Idle");
    out.voltage = out.manifest.get("Instrument", "Voltage", "");
    out.level = out.manifest.get("Instrument", "Level", "");
    if (!LoadMemories(out, why))
        return fail(why);
    return true;
}

bool EnsureWorld(const std::string &worldPath, std::string &error)
{
    std::string world = worldPath;
    // With a slash left at the end, the temporary name below would lie inside the world instead of
    // beside it. The size test keeps "/" itself from becoming empty.
    while (world.size() > 1 && world.back() == '/')
        world.pop_back();
    // One seeding at a time in this process; another process racing us loses the rename below.
    static std::mutex seedLock;
    // Held from the stat to the rename, so a second thread waits and then finds the finished
    // folder instead of seeding again.
    std::lock_guard<std::mutex> lock(seedLock);
    struct stat st {};
    if (stat(world.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        error = "The instrument folder " + world + " is not a folder";
        return false;
    }
    // Only a path that does not exist leads to seeding; other errors, such as denied access, are
    // reported and nothing is created.
    if (errno != ENOENT) {
        error = "The instrument folder " + world + " cannot be read: " + std::strerror(errno);
        return false;
    }
    // Seed into a fresh folder beside the world and rename it into place, so the world never
    // holds half the demo.
    std::error_code ec;
    const fs::path target(world);
    // The result in ec is not looked at: if the parent is still missing, mkdtemp fails and gives
    // the reason.
    fs::create_directories(target.parent_path(), ec);
    // mkdtemp replaces the six X characters in place, so temp holds the real folder name
    // afterwards. Being beside the world keeps the later rename within one parent folder.
    std::string temp = world + ".seed.XXXXXX";
    if (!mkdtemp(temp.data())) {
        error = "The instrument folder " + world + " cannot be created: " + std::strerror(errno);
        return false;
    }
    try {
        SeedDemoWorld(temp);
    } catch (const std::exception &e) {
        fs::remove_all(temp, ec);
        error = "The demo instruments cannot be written to " + world + ": " + e.what();
        return false;
    }
    // The rename fails when another process has put a filled world there in the meantime. Our copy
    // is then removed and the other world is accepted.
    if (std::rename(temp.c_str(), world.c_str()) != 0) {
        fs::remove_all(temp, ec);
        if (stat(world.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        error = "The instrument folder " + world + " cannot be created: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Two levels of error are kept apart: the error argument is for the world as a whole and comes
// with an empty list, while a fault in one instrument goes into that entry's own error.
std::vector<WorldInstrument> ListWorld(const std::string &world, std::string &error)
{
    error.clear();
    std::vector<WorldInstrument> result;
    if (!EnsureWorld(world, error))
        return result;
    std::vector<std::string> ids;
    std::error_code ec;
    for (fs::directory_iterator it(world, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const std::string name = it->path().filename().string();
        // is_directory follows links, so linked folders are excluded by the second test. Names
        // beginning with a dot are left out as well.
        if (it->is_directory(typeError) && !it->is_symlink(typeError) && name[0] != '.')
            ids.push_back(name);
    }
    // A failed increment also ends the loop, so only this test tells an incomplete listing from a
    // finished one.
    if (ec) {
        error = "The instrument folder " + world + " cannot be read: " + ec.message();
        return result;
    }
    // Directory order is unspecified; sorting gives callers the same order on each call.
    std::sort(ids.begin(), ids.end());
    for (const std::string &id : ids) {
        InstrumentInfo info;
        WorldInstrument entry;
        entry.id = id;
        // An instrument that cannot be loaded still gets an entry, with just its id and the error
        // text.
        if (LoadInstrument(world, id, info, entry.error)) {
            entry.model = info.model;
            entry.port = info.port;
            entry.serial = info.serial;
            entry.status = info.status;
            entry.connection = info.connection();
        }
        result.push_back(entry);
    }
    return result;
}

} // namespace vexsrv
