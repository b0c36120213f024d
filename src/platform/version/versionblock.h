#pragma once

// The version block of a program file, and its reader.
//
// @code
//   std::optional<version::VersionBlock> block = version::ReadVersionBlock(path);
//   std::string company;
//   if (block && block->QueryString("\\StringFileInfo\\0409fde9\\CompanyName", company)) ...
// @endcode
//
// A program that links vexhaul_version_block carries its block in the ELF section
// "vexhaul_version": text lines ending in "\n", the first one kMagicLine, then "name=value"
// lines. Names beginning with "@" hold the fixed information: "@FileVersion" and
// "@ProductVersion" as "a.b.c.d", "@FileFlagsMask", "@FileFlags" and "@FileOS" as numbers
// (decimal or 0x hexadecimal), "@Translation" as language and code page in hexadecimal
// ("0409 fde9"; several pairs separated by ","). The other lines are the strings of the
// first translation ("CompanyName=Vexmoor"). The text ends at the first zero byte.
//
// Queries take the sub-block paths of a version resource: "\\" for the fixed information,
// "\\VarFileInfo\\Translation", "\\StringFileInfo\\<language><code page>\\<name>".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace version {

constexpr const char *kSectionName = "vexhaul_version";
constexpr const char *kMagicLine = "VexHaulVersionBlock 1";

/// File flags of the fixed information.
constexpr std::uint32_t kFlagDebug = 0x1;
constexpr std::uint32_t kFlagPreRelease = 0x2;
constexpr std::uint32_t kFlagPrivateBuild = 0x8;
constexpr std::uint32_t kFlagSpecialBuild = 0x20;
/// Operating-system bits of the fixed information.
constexpr std::uint32_t kOsWindows32 = 0x4;
constexpr std::uint32_t kOsNt = 0x40000;

struct FixedFileInfo {
    std::uint32_t fileVersionMS = 0; ///< major << 16 | minor
    std::uint32_t fileVersionLS = 0; ///< build << 16 | revision
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
};

struct Translation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};

class VersionBlock {
public:
    /// The block in @p text; nullopt when the text does not begin with kMagicLine. Lines the
    /// reader does not understand are skipped.
    static std::optional<VersionBlock> Parse(std::string_view text);
    /// The block as text (what Parse reads).
    std::string Format() const;

    /// The fixed information ("\\"); null when the block has none.
    const FixedFileInfo *QueryRoot() const { return m_fixed ? &*m_fixed : nullptr; }
    /// The translations ("\\VarFileInfo\\Translation"); empty when the block has none.
    const std::vector<Translation> &QueryTranslations() const { return m_translations; }
    /// The string at @p subBlock ("\\StringFileInfo\\0409fde9\\CompanyName"); false when absent.
    bool QueryString(const std::string &subBlock, std::string &value) const;

    void SetFixed(const FixedFileInfo &fixed) { m_fixed = fixed; }
    void AddTranslation(Translation t) { m_translations.push_back(t); }
    /// Sets string @p name of the first translation.
    void SetString(const std::string &name, const std::string &value) { m_strings[name] = value; }

private:
    std::optional<FixedFileInfo> m_fixed;
    std::vector<Translation> m_translations;
    std::map<std::string, std::string> m_strings;
};

/// The version block of the ELF program file at @p path.
///
/// @return nullopt when the file cannot be read, is no ELF file, has no "vexhaul_version"
///         section or the section holds no block
std::optional<VersionBlock> ReadVersionBlock(const std::string &path);

} // namespace version
