// One conversion call over many measurements that all give their outputs the same names (the
// same internal names, as copies of one measurement or files of one instrument without names
// have): 4,000 and 8,000 small level files in one folder converted to text sheets by one
// FileConverter, as a bus client's ConverFile with a list of files does. Every output after the
// first of its name must find a free numbered name among those the call has given out.
//
// Prints same_name_outputs_4k_s and same_name_outputs_8k_s (the fastest of 5 rounds each, the
// sizes taking turns) and same_name_outputs_8k_vs_4k, their ratio (target: at most 2.2, i.e.
// linear in the files of the call).

#include "common/appservices.h"
#include "convert/fileconverter.h"
#include "platform/measreader/measbuilder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using common::App;
using convert::FileConverter;

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

/// Writes @p count level measurements of one name into @p folder; returns their paths.
std::vector<std::string> WriteMeasurements(const std::string &folder, int count)
{
    measreader::MeasFile file;
    file.info.instrumentType = 12;
    file.info.names = {"Harbour", "North gate", "0001"};
    file.addChannel(1).addObject(0).broadband(CFunction(5, 0, 2), {61.5f});
    const std::vector<uint8_t> bytes = file.toBytes();
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/m%05d.vbf", i);
        paths.push_back(folder + name);
        FILE *out = std::fopen(paths.back().c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            std::abort();
        std::fclose(out);
    }
    return paths;
}

/// Seconds one call takes to convert @p count files into a fresh folder below @p root.
double ConvertCall(const std::string &root, int count, int round)
{
    const std::string folder = root + "/" + std::to_string(count) + "-" + std::to_string(round);
    fs::create_directory(folder);
    const std::vector<std::string> paths = WriteMeasurements(folder, count);
    const auto start = std::chrono::steady_clock::now();
    FileConverter converter; // one call: its outputs never share a name
    for (const std::string &path : paths)
        if (converter.ConvertFile(path, false).empty())
            std::abort();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return seconds;
}

} // namespace

int main()
{
    App().SeparatorType = "Semicolon";
    std::string root = (fs::temp_directory_path() / "vexhaul-samenames-bench-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr)
        return 1;
    double fastest4k = 1e9;
    double fastest8k = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        fastest4k = std::min(fastest4k, ConvertCall(root, 4000, round));
        fastest8k = std::min(fastest8k, ConvertCall(root, 8000, round));
    }
    std::printf("same_name_outputs_4k_s=%.3f\n", fastest4k);
    std::printf("same_name_outputs_8k_s=%.3f\n", fastest8k);
    std::printf("same_name_outputs_8k_vs_4k=%.2f\n", fastest8k / fastest4k);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
