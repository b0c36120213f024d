// measdump FILE: prints the whole content of a measurement file of our format as readable text.

#include "platform/measreader/measjson.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: measdump FILE\n");
        return 2;
    }
    try {
        const std::string text = measreader::dumpText(measreader::readFile(argv[1]));
        std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (int code) {
        std::fprintf(stderr, "measdump: %s: %s (%d)\n", argv[1], MeasResultText(code), code);
        return 1;
    }
    return 0;
}
