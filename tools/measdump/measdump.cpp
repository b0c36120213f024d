// measdump FILE: prints the whole content of a measurement file of our format as readable text.

#include "platform/measreader/measjson.h"
#include "toolusage.h"

#include <cstdio>

namespace {

constexpr const char *kUsage = "usage: measdump FILE\n"
                               "Prints the whole content of a measurement file of our format as text.\n";

} // namespace

int main(int argc, char **argv)
{
    if (std::optional<int> code = CheckToolArguments(argc, argv, kUsage))
        return *code;
    if (argc != 2)
        return PrintToolUsage(kUsage, false);
    try {
        const std::string text = measreader::dumpText(measreader::readFile(argv[1]));
        std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (int code) {
        std::fprintf(stderr, "measdump: %s: %s (%d)\n", argv[1], MeasResultText(code), code);
        return 1;
    }
    return 0;
}
