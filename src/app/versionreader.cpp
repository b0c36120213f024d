/*
 * Loads a version block once, in the constructor, and then answers lookups from it. The
 * constructor also builds the path prefix of the first translation; GetValue appends a key name to
 * it, and GetText picks the name by index and reshapes the two version texts.
 */
#include "versionreader.h"

#include <cstdio>

namespace app {

// The names must stand in the order of enum Key, since GetText uses the key as index: kFileVersion
// is 2 and finds "FileVersion".
CVersionReader::CVersionReader(const std::string &path)
    : m_keyNames{"CompanyName",      "FileDescription", "FileVersion",    "InternalName",
                 "LegalCopyright",   "OriginalFilename", "ProductName",   "ProductVersion",
                 "Comments",         "LegalTrademarks", "PrivateBuild",   "SpecialBuild"}
{
    m_block = version::ReadVersionBlock(path);
    if (!m_block)
        return;
    m_fixedInfo = m_block->QueryRoot();
    const std::vector<version::Translation> &translations = m_block->QueryTranslations();
    if (!translations.empty()) {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", translations.front().language,
                      translations.front().codePage);
        m_prefix = prefix;
    }
}

CVersionReader::~CVersionReader() = default;

std::string CVersionReader::GetValue(const std::string &keyName) const
{
    std::string value;
    if (m_block && !m_prefix.empty())
        m_block->QueryString(m_prefix + keyName, value);
    return value;
}

std::string CVersionReader::GetText(int index, unsigned flags) const
{
    if (index < 0 || index >= static_cast<int>(m_keyNames.size()))
        return std::string();
    std::string text = GetValue(m_keyNames[index]);
    if (index != kFileVersion && index != kProductVersion)
        return text;
    if (flags & kShortenVersion) {
        // "5.0.0.12 (beta)" -> "5.0.0 (beta)"; "5.0.0.12" -> "5.0.0 ".
        size_t paren = text.rfind('(');
        std::string tail = paren == std::string::npos ? std::string() : text.substr(paren);
        size_t dot = text.rfind('.');
        std::string head = dot == std::string::npos ? text : text.substr(0, dot);
        text = head + " " + tail;
    }
    if ((flags & kBuildMarks) && m_fixedInfo) {
        // The mask tells which flag bits are valid, so the others are dropped before testing.
        const std::uint32_t fileFlags = m_fixedInfo->fileFlags & m_fixedInfo->fileFlagsMask;
        if (fileFlags & version::kFlagPreRelease)
            text += " - Pre-release";
        if (fileFlags & version::kFlagDebug)
            text += " - Debug build";
        // Tested first, so a file marked for both systems gets the NT line alone.
        if (m_fixedInfo->fileOS & version::kOsNt)
            text += "\r\n   Designed for Windows NT/Windows 2000\r\n";
        else if (m_fixedInfo->fileOS & version::kOsWindows32)
            text += "\r\n   Designed for the Win32 API\r\n";
        // The nested call returns the plain string at once, because these keys are not version
        // keys. A private build takes precedence over a special one.
        if (fileFlags & version::kFlagPrivateBuild)
            text += "   " + GetText(kPrivateBuild, 0);
        else if (fileFlags & version::kFlagSpecialBuild)
            text += "   " + GetText(kSpecialBuild, 0);
    }
    return text;
}

} // namespace app
