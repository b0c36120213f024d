// Copies from quayfsd to the PC over the Unix socket link: one 256 MB file and a tree of 2,000
// small files, each against a plain copy of the same bytes over a Unix socket pair: the big file
// read and written in large blocks; the small files by a minimal server and client with no
// protocol. The server opens, reads and closes each file and sends it in one write (its name,
// size and modification time, then its bytes); the client reads the stream in large blocks and
// writes each file into a fresh folder under its final name, with the modification time the link
// gives its copies too (neither syncs). The benchmarks take turns in random order; the small
// files are copied in several rounds.
//
// Prints link_mb_per_s, link_vs_raw, link_small_files_per_s (from the median round) and
// link_small_files_vs_raw (the link's median time for the small files / the plain copy's) on
// lines of their own, and the load average before and after the runs.

#include "platform/quaylink/quaylink.h"

#include "benchmain.h"
#include "quayfsdserver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Quaylink;

namespace {

constexpr size_t kBigSize = 256u * 1024 * 1024;
constexpr int kSmallFiles = 2000;
constexpr int kIterations = 3;
constexpr int kSmallRounds = 9;

struct Setup {
    std::string top;
    std::string inst;
    std::string pc;
    std::string socket;
    pid_t server = 0;
};

Setup g_setup;
// Mean seconds per copy.
double g_linkSeconds = 0;
double g_rawSeconds = 0;

void writeFile(const std::string &path, size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint32_t> block(1024 * 1024 / 4);
    FILE *f = std::fopen(path.c_str(), "wb");
    for (size_t done = 0; done < size;) {
        for (uint32_t &w : block)
            w = gen();
        size_t n = std::min(size - done, block.size() * 4);
        std::fwrite(block.data(), 1, n, f);
        done += n;
    }
    std::fclose(f);
}

void prepare()
{
    char pattern[] = "/tmp/vexhaul-linkbench-XXXXXX";
    g_setup.top = mkdtemp(pattern);
    g_setup.inst = g_setup.top + "/inst";
    g_setup.pc = g_setup.top + "/pc";
    fs::create_directories(g_setup.inst + "/C/DATA");
    fs::create_directories(g_setup.inst + "/C/SMALL");
    fs::create_directories(g_setup.pc);
    writeFile(g_setup.inst + "/C/DATA/big.bin", kBigSize, 1);
    for (int i = 0; i < kSmallFiles; ++i) {
        std::string folder = g_setup.inst + "/C/SMALL/M" + std::to_string(i / 100);
        fs::create_directories(folder);
        writeFile(folder + "/f" + std::to_string(i) + ".vbf", 512 + (i * 37) % 4096, static_cast<unsigned>(i));
    }
    g_setup.socket = g_setup.top + "/quayfsd.sock";
    g_setup.server = StartQuayfsd(QUAYFSD_PATH, g_setup.inst, g_setup.socket);
}

void cleanUp()
{
    StopQuayfsd(g_setup.server);
    fs::remove_all(g_setup.top);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// Copies @p name of the served C:\<folder> to the PC; returns the seconds taken.
double linkCopy(const std::string &folder, const std::string &name)
{
    fs::remove_all(g_setup.pc);
    fs::create_directories(g_setup.pc);
    sync(); // every copy starts without the previous one's dirty pages waiting to be written
    PacketHandler handler(nullptr, 1124);
    FileServer server;
    server.Connect(&handler, CtNamedPipe, g_setup.socket, true);
    Script script;
    script.SetSrcServer(&server, false);
    script.SetDstServer(CtLocal, "");
    script.SetSrcDir("C:\\" + folder);
    script.SetDstDir(g_setup.pc);
    script.AddSelectedFile(name);
    for (int t = 0; t < kPromptTypeCount; ++t)
        script.SetPromptOption(static_cast<PromptType>(t), ToTransfer);
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    auto start = std::chrono::steady_clock::now();
    engine.ExecuteScripts(1, list, true);
    double s = seconds(start);
    if (script.Error() != ErrOk)
        std::fprintf(stderr, "link copy failed: %s\n", ErrorText(script.Error()).c_str());
    return s;
}

/// The same bytes read from the file, written into a Unix socket pair, read and written out.
double rawCopy()
{
    fs::remove_all(g_setup.pc);
    fs::create_directories(g_setup.pc);
    sync(); // every copy starts without the previous one's dirty pages waiting to be written
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        int in = open((g_setup.inst + "/C/DATA/big.bin").c_str(), O_RDONLY);
        std::vector<char> buffer(256 * 1024);
        for (ssize_t n; (n = read(in, buffer.data(), buffer.size())) > 0;)
            for (ssize_t done = 0; done < n;)
                done += write(pair[0], buffer.data() + done, static_cast<size_t>(n - done));
        close(in);
        shutdown(pair[0], SHUT_WR);
    });
    int out = open((g_setup.pc + "/big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(256 * 1024);
    for (ssize_t n; (n = read(pair[1], buffer.data(), buffer.size())) > 0;)
        for (ssize_t done = 0; done < n;)
            done += write(out, buffer.data() + done, static_cast<size_t>(n - done));
    close(out);
    reader.join();
    double s = seconds(start);
    close(pair[0]);
    close(pair[1]);
    return s;
}

bool sendAll(int fd, const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/// What the minimal server sends before a file's name and bytes; a name length of 0 ends the
/// stream.
struct FileHeader {
    uint32_t nameLength = 0;
    uint64_t size = 0;
    int64_t modified = 0;
} __attribute__((packed));

/// The minimal client's side of the socket: reads it in large blocks.
class StreamReader {
public:
    explicit StreamReader(int fd) : m_fd(fd), m_buffer(256 * 1024) {}

    bool take(void *data, size_t size)
    {
        auto *p = static_cast<char *>(data);
        while (size > 0) {
            if (m_pos == m_end) {
                const ssize_t n = read(m_fd, m_buffer.data(), m_buffer.size());
                if (n <= 0)
                    return false;
                m_pos = 0;
                m_end = static_cast<size_t>(n);
            }
            const size_t part = std::min(size, m_end - m_pos);
            std::memcpy(p, m_buffer.data() + m_pos, part);
            m_pos += part;
            p += part;
            size -= part;
        }
        return true;
    }

private:
    int m_fd;
    std::vector<char> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
};

/// The minimal server: every file below @p folder (relative names below @p relative), each sent
/// in one write as its header, its name and its bytes.
void sendTree(int out, const std::string &folder, const std::string &relative, std::vector<char> &buffer)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    for (const std::string &name : names) {
        const std::string path = folder + "/" + name;
        const std::string inside = relative.empty() ? name : relative + "/" + name;
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (in < 0 || fstat(in, &st) != 0) {
            if (in >= 0)
                close(in);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            close(in);
            sendTree(out, path, inside, buffer);
            continue;
        }
        FileHeader header;
        header.nameLength = static_cast<uint32_t>(inside.size());
        header.size = static_cast<uint64_t>(st.st_size);
        header.modified = st.st_mtime;
        // One buffer, one write: header, name, bytes.
        const size_t nameAt = sizeof header, dataAt = nameAt + inside.size();
        buffer.resize(dataAt + header.size);
        std::memcpy(buffer.data(), &header, sizeof header);
        std::memcpy(buffer.data() + nameAt, inside.data(), inside.size());
        const ssize_t got = read(in, buffer.data() + dataAt, header.size);
        close(in);
        if (got != static_cast<ssize_t>(header.size) || !sendAll(out, buffer.data(), buffer.size()))
            return;
    }
}

/// The small files copied by the minimal server and client over a Unix socket pair.
double rawSmallCopy()
{
    fs::remove_all(g_setup.pc);
    fs::create_directories(g_setup.pc);
    sync(); // every copy starts without the previous one's dirty pages waiting to be written
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    const std::string target = g_setup.pc + "/SMALL";
    auto start = std::chrono::steady_clock::now();
    std::thread server([&] {
        std::vector<char> buffer;
        sendTree(pair[0], g_setup.inst + "/C/SMALL", "", buffer);
        const FileHeader end;
        sendAll(pair[0], &end, sizeof end);
    });
    mkdir(target.c_str(), 0777);
    std::string made; // the last folder made: the files come folder by folder
    std::vector<char> buffer;
    StreamReader stream(pair[1]);
    int copied = 0;
    for (FileHeader header; stream.take(&header, sizeof header) && header.nameLength > 0;) {
        std::string name(header.nameLength, '\0');
        buffer.resize(header.size);
        if (!stream.take(name.data(), name.size()) || !stream.take(buffer.data(), buffer.size()))
            break;
        const std::string path = target + "/" + name;
        const std::string folder = path.substr(0, path.rfind('/'));
        if (folder != made) {
            mkdir(folder.c_str(), 0777);
            made = folder;
        }
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(header.modified), 0}};
        copied += out >= 0 && sendAll(out, buffer.data(), buffer.size()) && futimens(out, times) == 0;
        if (out >= 0)
            close(out);
    }
    server.join();
    double s = seconds(start);
    close(pair[0]);
    close(pair[1]);
    if (copied != kSmallFiles)
        std::fprintf(stderr, "plain copy of the small files made %d of %d\n", copied, kSmallFiles);
    return s;
}

void BM_RawCopy2000SmallFiles(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(rawSmallCopy());
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

void BM_RawCopy256MB(benchmark::State &state)
{
    for (auto _ : state) {
        double s = rawCopy();
        g_rawSeconds += s / kIterations;
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_LinkCopy256MB(benchmark::State &state)
{
    for (auto _ : state) {
        double s = linkCopy("DATA", "big.bin");
        g_linkSeconds += s / kIterations;
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_LinkCopy2000SmallFiles(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(linkCopy("", "SMALL"));
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

BENCHMARK(BM_RawCopy256MB)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCopy256MB)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCopy2000SmallFiles)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kSmallRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopy2000SmallFiles)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kSmallRounds)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    prepare();
    InitializeBenchmark(argc, argv, /*interleave=*/true);
    FastestReporter reporter;
    const std::string loadBefore = LoadAverage();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("loadavg_before=%s\nloadavg_after=%s\n", loadBefore.c_str(), LoadAverage().c_str());
    cleanUp();
    const double smallSeconds = reporter.median("BM_LinkCopy2000SmallFiles");
    const double rawSmallSeconds = reporter.median("BM_RawCopy2000SmallFiles");
    if (g_linkSeconds > 0)
        std::printf("link_mb_per_s=%.1f\n", kBigSize / (1024.0 * 1024.0) / g_linkSeconds);
    if (g_linkSeconds > 0 && g_rawSeconds > 0)
        std::printf("link_vs_raw=%.3f\n", g_rawSeconds / g_linkSeconds);
    if (smallSeconds > 0)
        std::printf("link_small_files_per_s=%.0f\n", kSmallFiles / smallSeconds);
    if (smallSeconds > 0 && rawSmallSeconds > 0)
        std::printf("link_small_files_vs_raw=%.2f\n", smallSeconds / rawSmallSeconds);
    return 0;
}
