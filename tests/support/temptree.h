#pragma once

// A private temporary folder for one test, removed with everything in it when the object goes.
//
// @code
//   TempTree tree;
//   tree.write("a/b.txt", "hello");          // creates a/ as needed
//   std::string p = tree.path("a/b.txt");    // absolute path
// @endcode

#include <string>
#include <vector>

namespace vexhaul::test {

class TempTree {
public:
    /// Who may reach the folder.
    enum class Reach {
        /// The test's own user: in the temporary folder ($TMPDIR, else /tmp).
        Private,
        /// Also other users, for a test that acts as another user (as root): below folders that
        /// every user may pass through, in the temporary folder when it lies so, else in /tmp or
        /// /var/tmp. A test's tree still opens its own root to others itself.
        OtherUsers,
    };
    /// A folder named @p prefix + "-" + six random characters in the temporary folder (a prefix
    /// with a dot gives a dotted folder above everything the test makes). Throws, saying what
    /// the environment lacks, when no folder can be made.
    explicit TempTree(const std::string &prefix = "vexhaul-test", Reach reach = Reach::Private);
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    /// Absolute path of the folder itself.
    const std::string &root() const { return m_root; }
    /// Absolute path of @p relative inside the folder.
    std::string path(const std::string &relative) const;
    /// Writes @p bytes to @p relative (binary), creating parent folders; returns the absolute path.
    std::string write(const std::string &relative, const std::string &bytes) const;
    /// Creates the folder @p relative with its parents; returns the absolute path.
    std::string mkdir(const std::string &relative) const;
    /// Reads a whole file (binary); empty when it does not exist.
    static std::string read(const std::string &absolute);
    /// Names (not paths) in folder @p relative, sorted.
    std::vector<std::string> list(const std::string &relative = "") const;
    /// The files below the folder @p absolute (at any depth), as paths relative to it, sorted;
    /// empty when it does not exist.
    static std::vector<std::string> files(const std::string &absolute);

private:
    std::string m_root;
};

/// Path of a file under tests/fixtures/ in the source tree.
std::string fixturePath(const std::string &relative);

} // namespace vexhaul::test
