#pragma once

// The "instrument.ini" manifest: a small INI reader that names the line of every fault, and an
// in-place updater that keeps comments and unknown keys.

#include <map>
#include <string>
#include <vector>

namespace vexsrv {

/// One parsed INI file: sections in file order, keys compared without ASCII case.
class Manifest {
public:
    /// Parses @p text; on a fault returns false with @p error naming the line.
    bool parse(const std::string &text, std::string &error);

    /// The value of @p key in @p section; @p def when missing.
    std::string get(const std::string &section, const std::string &key, const std::string &def = {}) const;
    bool has(const std::string &section, const std::string &key) const;
    /// The keys of @p section in file order with their values.
    std::vector<std::pair<std::string, std::string>> entries(const std::string &section) const;

private:
    struct Section {
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Section *find(const std::string &section) const;
    std::map<std::string, Section> m_sections; // keyed by lower-cased name
};

/// Reads and parses the manifest at @p path (at most 1 MiB).
///
/// @param error set to a message naming the file on a fault
bool LoadManifest(const std::string &path, Manifest &manifest, std::string &error);

/// Sets @p key of @p section in the manifest at @p path to @p value, keeping every other line;
/// a missing key or section is appended. The file is replaced by a temporary file renamed over
/// it. Keys and values must hold no line break.
///
/// @return false with @p error when the file cannot be read or written
bool UpdateManifest(const std::string &path, const std::string &section,
                    const std::vector<std::pair<std::string, std::string>> &values, std::string &error);

/// Lower-case ASCII copy of @p text.
std::string LowerAscii(std::string text);
/// @p text without leading and trailing blanks.
std::string Trimmed(const std::string &text);

} // namespace vexsrv
