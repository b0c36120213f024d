/*
 * Reads a file's version block and keeps its four version numbers and three of its strings in
 * public members. ReadFile does not reset first, so whatever a block lacks keeps its earlier
 * value; only an empty module name clears everything.
 */
#include "versioninfo.h"

#include <cstdio>

namespace app {

CVersionInfo::CVersionInfo(const std::string &module)
{
    ReadModule(module);
}

void CVersionInfo::ReadModule(const std::string &module)
{
    if (module.empty()) {
        Reset();
        return;
    }
    ReadFile(module);
}

void CVersionInfo::ReadFile(const std::string &path)
{
    std::optional<version::VersionBlock> block = LoadBlock(path);
    if (!block)
        return;
    if (const version::FixedFileInfo *fixed = block->QueryRoot())
        SetFixedInfo(*fixed);
    const std::vector<version::Translation> &translations = block->QueryTranslations();
    // The strings are stored per translation, so without one there is no path to look them up by;
    // the numbers above are already taken.
    if (translations.empty())
        return;
    QueryString(*block, "ProductName", translations.front(), m_strProductName);
    QueryString(*block, "CompanyName", translations.front(), m_strCompanyName);
    QueryString(*block, "LegalCopyright", translations.front(), m_strLegalCopyright);
}

std::optional<version::VersionBlock> CVersionInfo::LoadBlock(const std::string &path)
{
    return version::ReadVersionBlock(path);
}

void CVersionInfo::SetFixedInfo(const version::FixedFileInfo &fixed)
{
    // Each 32-bit word packs two parts, the first in the high half: 0x00010002 gives major 1 and
    // minor 2.
    m_nMajor = static_cast<std::uint16_t>(fixed.fileVersionMS >> 16);
    m_nMinor = static_cast<std::uint16_t>(fixed.fileVersionMS & 0xFFFF);
    m_nBuild = static_cast<std::uint16_t>(fixed.fileVersionLS >> 16);
    m_nRevision = static_cast<std::uint16_t>(fixed.fileVersionLS & 0xFFFF);
}

void CVersionInfo::QueryString(const version::VersionBlock &block, const std::string &name,
                               const version::Translation &translation, std::string &target)
{
    // Language 0x0409 and code page 0x04b0 give "\StringFileInfo\040904b0\ProductName"; snprintf
    // cuts a path that exceeds the buffer.
    char subBlock[128];
    std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04x%04x\\%s", translation.language,
                  translation.codePage, name.c_str());
    block.QueryString(subBlock, target);
}

std::string CVersionInfo::FormatVersion() const
{
    return std::to_string(m_nMajor) + "." + std::to_string(m_nMinor) + "." + std::to_string(m_nBuild) + "." +
           std::to_string(m_nRevision);
}

const std::string &CVersionInfo::GetVersionString()
{
    // The returned reference points to this member, so the next call overwrites the text a caller
    // still holds by reference.
    m_szVersion = FormatVersion();
    return m_szVersion;
}

void CVersionInfo::Reset()
{
    m_nMajor = m_nMinor = m_nBuild = m_nRevision = 0;
    m_strProductName.clear();
    m_strCompanyName.clear();
    m_strLegalCopyright.clear();
}

} // namespace app
