#include "temptree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vexhaul::test {

TempTree::TempTree(const std::string &prefix)
{
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = tmpl;
}

TempTree::~TempTree()
{
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

std::string TempTree::path(const std::string &relative) const
{
    return relative.empty() ? m_root : m_root + "/" + relative;
}

std::string TempTree::write(const std::string &relative, const std::string &bytes) const
{
    std::string p = path(relative);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempTree::mkdir(const std::string &relative) const
{
    std::string p = path(relative);
    fs::create_directories(p);
    return p;
}

std::string TempTree::read(const std::string &absolute)
{
    std::ifstream in(absolute, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> TempTree::list(const std::string &relative) const
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(path(relative)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempTree::files(const std::string &absolute)
{
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(absolute, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            found.push_back(fs::relative(it->path(), absolute).string());
    std::sort(found.begin(), found.end());
    return found;
}

std::string fixturePath(const std::string &relative)
{
    return std::string(VEXHAUL_TEST_FIXTURES) + "/" + relative;
}

} // namespace vexhaul::test
