/*
 * Makes a uniquely named folder for a test, hands out paths and files inside it, and removes it
 * with its contents at the end. The constructor gets a parent folder from ParentFor, which for
 * Reach::OtherUsers tries its candidates with EveryUserPassesThrough, and keeps the new folder's
 * path in m_root. Members that take a relative name resolve it through path(), while the static
 * read and files take absolute paths and need no tree.
 */
#include "temptree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vexhaul::test {

namespace {

/// Whether every user may pass through @p folder and each folder above it.
bool EveryUserPassesThrough(const fs::path &folder)
{
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error)
        return false;
    // The path is canonical, so the climb follows real folders, not symbolic links: for /tmp/a it
    // checks /tmp/a, /tmp and /. One folder without the execute bit for others makes the answer
    // false.
    for (fs::path at = real;; at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (at == at.root_path())
            return true;
    }
}

/// The folder a tree that @p reach asks for is made in.
fs::path ParentFor(TempTree::Reach reach)
{
    // Taken as an error code, not an exception, so that Reach::OtherUsers can still fall back to
    // the shared folders.
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (reach == TempTree::Reach::Private) {
        if (error)
            throw std::runtime_error("no temporary folder for the test's files: " + error.message() +
                                     " (TMPDIR names a folder that does not exist?)");
        return temp;
    }
    if (!error && EveryUserPassesThrough(temp))
        return temp;
    for (const char *shared : {"/tmp", "/var/tmp"})
        if (EveryUserPassesThrough(shared))
            return shared;
    throw std::runtime_error("no temporary folder that other users may reach: the test acts as another user, "
                             "and the temporary folder (" +
                             (error ? error.message() : temp.string()) +
                             "), /tmp and /var/tmp each lie below a folder they may not pass through");
}

} // namespace

TempTree::TempTree(const std::string &prefix, Reach reach)
{
    // mkdtemp overwrites the six X in place, so tmpl has to be a writable string and holds the
    // real name afterwards. The folder gets mode 0700.
    std::string tmpl = (ParentFor(reach) / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make the test's folder " + tmpl + ": " + std::strerror(errno));
    m_root = tmpl;
}

TempTree::~TempTree()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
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
    // Truncating means that a second write to the same name replaces the file.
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
    // Throws when the folder does not exist, unlike files(). The iteration order is unspecified,
    // hence the sort.
    for (const auto &e : fs::directory_iterator(path(relative)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempTree::files(const std::string &absolute)
{
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be opened gives the end iterator at once; an error further on ends the
    // walk with what was found so far.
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
