#pragma once

// CVersionInfo: the four-part version and three strings of a program file's version block.
//
// @code
//   CVersionInfo info(automation::programPath());
//   std::string text = info.GetVersionString();   // "1.0.0.1"; "0.0.0.0" without a block
// @endcode

#include "platform/version/versionblock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace app {

class CVersionInfo {
public:
    /// Reads the block of the program file @p module (empty: nothing is read).
    explicit CVersionInfo(const std::string &module = std::string());

    /// Empty @p module resets; else ReadFile(@p module).
    void ReadModule(const std::string &module);
    /// Takes the fixed version and the strings ProductName, CompanyName and LegalCopyright of
    /// the first translation from the block of @p path; a file without a block changes nothing.
    void ReadFile(const std::string &path);
    /// The block of @p path; nullopt when it has none.
    static std::optional<version::VersionBlock> LoadBlock(const std::string &path);
    void SetFixedInfo(const version::FixedFileInfo &fixed);
    /// Replaces @p target with the string @p name of @p translation; leaves it when absent.
    static void QueryString(const version::VersionBlock &block, const std::string &name,
                            const version::Translation &translation, std::string &target);
    /// "%d.%d.%d.%d" of major, minor, build, revision.
    std::string FormatVersion() const;
    /// FormatVersion, kept in the object's own buffer.
    const std::string &GetVersionString();
    /// All four parts 0, the strings empty.
    void Reset();

    std::uint16_t m_nMajor = 0;
    std::uint16_t m_nMinor = 0;
    std::uint16_t m_nBuild = 0;
    std::uint16_t m_nRevision = 0;
    std::string m_strProductName;
    std::string m_strCompanyName;
    std::string m_strLegalCopyright;

private:
    std::string m_szVersion;
};

} // namespace app
