// measgen DESCRIPTION.json OUT: writes a measurement file of our format from a JSON description
// (schema and examples: docs/measurement-file-format.md).

#include "platform/measreader/measjson.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: measgen DESCRIPTION.json OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "measgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        measreader::fromJson(text.str()).write(argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "measgen: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
