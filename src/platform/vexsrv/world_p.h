#pragma once

// The instrument world on disk: one folder per instrument under the world folder, each with an
// "instrument.ini" manifest and one subfolder per memory.

#include "platform/vexsrv/manifest_p.h"

#include <functional>
#include <string>
#include <vector>

class CMultiArray;

namespace vexsrv {

/// The manifest's file name inside an instrument folder.
inline constexpr const char *kManifestName = "instrument.ini";

/// One memory of an instrument, as its manifest describes it.
struct MemoryInfo {
    std::string name;       ///< the name the instrument lists
    std::string folder;     ///< absolute path of its subfolder
    std::string type;       ///< "type" column, e.g. "Flash"
    std::string size;       ///< "size" column; the bytes stored when the manifest gives none
    std::string free;       ///< "free" column: decimal byte counts joined by ","
    std::string attributes; ///< "attr" column, e.g. "D"
};

/// One instrument loaded from its folder.
struct InstrumentInfo {
    std::string id;     ///< folder name in the world
    std::string folder; ///< absolute path of its folder
    std::string model;  ///< lower-case model name
    std::string port;   ///< connection suffix
    std::string serial;
    std::string identity; ///< "getid" reply
    std::string version;  ///< number after "Version: "
    std::string status;   ///< running status word
    std::string voltage;  ///< "getexternalvoltage" reply
    std::string level;    ///< live A-weighted level in dB, decimal text
    std::vector<MemoryInfo> memories;
    Manifest manifest;

    /// Its connection text: model + "." + port, then the option list naming its folder.
    std::string connection() const;
    /// The path of its manifest.
    std::string manifestPath() const;
    /// The memory called @p name (compared exactly); nullptr when there is none.
    const MemoryInfo *memory(const std::string &name) const;
};

/// True for a name that can stand for one folder entry: not empty, not "." or "..", no "/" and
/// no NUL.
bool IsPlainName(const std::string &name);

/// The first value node of @p list, depth first and left to right, for which @p wanted is
/// true; nullptr when there is none. Walks without recursion, however deep the lists nest.
const CMultiArray *FindFirstValue(const CMultiArray &list,
                                  const std::function<bool(const CMultiArray &)> &wanted);

/// Finds the "instrument=" option in @p list (a connection or a part of it, searched through
/// its sub-lists) and sets @p id to the folder name it gives, unescaped.
bool FindInstrumentOption(const CMultiArray &list, std::string &id);

/// Loads instrument @p id of @p world.
///
/// @param error set to a message naming the instrument and the fault
bool LoadInstrument(const std::string &world, const std::string &id, InstrumentInfo &out, std::string &error);

/// Makes sure @p world can be used: seeds the demo instruments when it does not exist.
///
/// @param error set when the world is not a folder or cannot be seeded
bool EnsureWorld(const std::string &world, std::string &error);

/// Writes the demo instruments into the (new, empty) folder @p folder.
///
/// @throw std::exception when a file cannot be written
void SeedDemoWorld(const std::string &folder);

} // namespace vexsrv
