#pragma once

// CVersionReader: the strings of a program file's version block, for the About box.
//
// @code
//   CVersionReader reader(automation::programPath());
//   std::string line = "VexHaul Version " + reader.GetText(CVersionReader::kFileVersion,
//                                                          CVersionReader::kShortenVersion);
// @endcode

#include "platform/version/versionblock.h"

#include <array>
#include <optional>
#include <string>

namespace app {

class CVersionReader {
public:
    /// Key indexes of GetText.
    enum Key { kCompanyName, kFileDescription, kFileVersion, kInternalName, kLegalCopyright, kOriginalFilename,
               kProductName, kProductVersion, kComments, kLegalTrademarks, kPrivateBuild, kSpecialBuild };
    /// GetText flags: 1 shortens the version, 2 adds the build marks and the system line.
    static constexpr unsigned kShortenVersion = 1;
    static constexpr unsigned kBuildMarks = 2;

    /// Reads the version block of the file at @p path (none: every text is empty).
    explicit CVersionReader(const std::string &path);
    virtual ~CVersionReader();

    /// The string @p keyName of the block; empty without a block, a translation or the value.
    std::string GetValue(const std::string &keyName) const;
    /// The value of key @p index (0 to 11), the two version keys reshaped by @p flags.
    std::string GetText(int index, unsigned flags) const;

private:
    std::array<std::string, 12> m_keyNames;
    /// "\StringFileInfo\<language><code page>\" of the first translation; empty without one.
    std::string m_prefix;
    const version::FixedFileInfo *m_fixedInfo = nullptr;
    std::optional<version::VersionBlock> m_block;
};

} // namespace app
