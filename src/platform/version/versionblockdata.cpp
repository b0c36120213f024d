// VexRoam's version block (see versionblock.h), built at compile time from the version
// constants. It sits in a section of its own, so the version reader finds it in the program
// file without running the program.
#include "platform/version/version.h"
#include "platform/version/versionblock.h"

#include <array>
#include <cstddef>

namespace {

#ifdef NDEBUG
constexpr const char *kFileFlags = "0x0";
#else
constexpr const char *kFileFlags = "0x1"; // the debug-build flag
#endif

constexpr std::size_t kBlockSize = 1024;

constexpr std::array<char, kBlockSize> makeBlock()
{
    std::array<char, kBlockSize> block{};
    std::size_t n = 0;
    auto add = [&](const char *text) {
        while (*text && n + 1 < block.size())
            block[n++] = *text++;
    };
    const char *lines[][2] = {
        {"@FileVersion=", version::kText},
        {"@ProductVersion=", version::kText},
        {"@FileFlagsMask=", "0x3f"},
        {"@FileFlags=", kFileFlags},
        {"@FileOS=", "0x0"},
        {"@Translation=", "0409 fde9"},
        {"CompanyName=", version::kCompanyName},
        {"FileDescription=", "VexRoam"},
        {"FileVersion=", version::kText},
        {"InternalName=", "VexRoam"},
        {"LegalCopyright=", version::kLegalCopyright},
        {"OriginalFilename=", "VexRoam"},
        {"ProductName=", version::kProductName},
        {"ProductVersion=", version::kText},
    };
    add(version::kMagicLine);
    add("\n");
    for (const auto &line : lines) {
        add(line[0]);
        add(line[1]);
        add("\n");
    }
    return block;
}

[[gnu::used, gnu::section("vexhaul_version")]] constexpr std::array<char, kBlockSize> kVersionBlock = makeBlock();

} // namespace
