// measgen DESCRIPTION.json OUT: writes a measurement file of our format from a JSON description
// (schema and examples: docs/measurement-file-format.md).

#include "platform/measreader/measjson.h"
#include "toolusage.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Converts a JSON description in one pass: the arguments are checked, the whole input is read into
// memory, then it is parsed and written out. The exit code is 0 on success and 1 when reading or
// converting fails.
constexpr const char *kUsage =
    "usage: measgen DESCRIPTION.json OUT\n"
    "Writes the measurement file OUT from a JSON description (see docs/measurement-file-format.md).\n";

} // namespace

int main(int argc, char **argv)
{
    if (std::optional<int> code = CheckToolArguments(argc, argv, kUsage))
        return *code;
    // argc counts the program name, so 3 means exactly two paths.
    if (argc != 3)
        return PrintToolUsage(kUsage, false);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "measgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        // Parsing and writing share one handler.
        measreader::fromJson(text.str()).write(argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "measgen: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
