// The namespace rule of the source tree, checked on the files themselves:
//  - a library's code lives in the namespace named after its folder: outside it, a file of such
//    a folder holds only forward declarations, using-declarations and namespace aliases,
//    anonymous namespaces, definitions of its own namespace's names ("void app::Run()") and
//    main;
//  - no file puts code into another library's namespace: such a namespace is opened only to
//    forward-declare its classes.
// common/ keeps the system's shared vocabulary at global scope, and the reader's folder
// (platform/measreader), whose names every layer calls, is not in the table: only the second
// rule holds for it.

#include "support/temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads C++ sources as text and reports declarations that stand in the wrong namespace. Violations
// walks src/ and hands each header and source to FileViolations, which takes the file's library
// from the folder table, strips the text with CodeOf and scans what is left once, character by
// character. The scan keeps a stack of open scopes and cuts the code into segments at braces and
// semicolons; a segment at declaration level is collapsed to single blanks and judged by small
// text predicates. One test runs this on the real tree, one checks that the exception list is
// current, and the parameterized cases run it on small temporary trees.
struct LibraryNamespace {
    // Written with forward slashes and no trailing one: LibraryOf adds the slash before it
    // compares.
    const char *folder;
    // Compared exactly, case included. It can differ from the last folder name, as "vexlog" does
    // for src/platform/log.
    const char *name;
    /// Everything of the folder sits in the namespace (false: only our own helpers do).
    bool whole;
};

/// The libraries that have a namespace, with their folders.
const LibraryNamespace kLibraries[] = {
    {"src/common", "common", false},
    {"src/instrument", "instrument", true},
    {"src/convert", "convert", true},
    {"src/overview", "overview", true},
    {"src/tyrserver", "tyrserver", true},
    {"src/app", "app", true},
    {"src/browser", "browser", true},
    {"src/platform/automation", "automation", true},
    {"src/platform/excel", "excel", true},
    {"src/platform/icons", "icons", true},
    {"src/platform/log", "vexlog", true},
    {"src/platform/ondemand", "ondemand", true},
    {"src/platform/pathwalk", "pathwalk", true},
    {"src/platform/printer", "printer", true},
    {"src/platform/profile", "profile", true},
    {"src/platform/quaylink", "Quaylink", true},
    {"src/platform/rawvbf", "rawvbf", true},
    {"src/platform/replacefile", "replacefile", true},
    {"src/platform/shell", "shell", true},
    {"src/platform/ui", "ui", true},
    {"src/platform/version", "version", true},
    {"src/platform/vexsrv", "vexsrv", true},
};

/// Declarations outside their library's namespace on purpose.
struct Exception {
    // Must equal the repository path in full; a prefix or a bare file name does not match.
    const char *file;
    // Compared with text that has been through CodeOf and Collapsed, so it must be written in that
    // form: single blanks, and string literals reduced to their two quotes.
    const char *declaration; ///< how the declaration begins
    // Has no part in the matching; it is printed when EveryExceptionIsStillNeeded fails.
    const char *why;
};

const Exception kExceptions[] = {
    {"src/platform/automation/standardinterfaces.cpp", "QString qDBusGenerateMetaObjectXml(",
     "a function of Qt's own, declared at the global scope where Qt defines it"},
    {"src/platform/excel/xlsxsaver.cpp", "extern \"\" struct tm *gmtime(",
     "the C library's gmtime, replaced for the whole program by one that answers per thread"},
    {"src/platform/printer/printmodule.cpp", "extern \"\"",
     "the printing module's functions, looked up by their C names when the module is opened"},
};

/// The library of a repository path, or null for a file of no namespaced folder.
const LibraryNamespace *LibraryOf(const std::string &path)
{
    for (const LibraryNamespace &library : kLibraries) {
        // The added slash makes the match end at a folder boundary: "src/app/" does not match
        // "src/apple/a.h". No folder in the table lies inside another, so the order of the entries
        // does not matter.
        const std::string folder = std::string(library.folder) + "/";
        if (path.compare(0, folder.size(), folder) == 0)
            return &library;
    }
    return nullptr;
}

// Looks at the name column, not at the folders, and expects a single component: callers cut
// "excel::detail" down to "excel" first.
bool IsLibraryNamespace(const std::string &name)
{
    return std::any_of(std::begin(kLibraries), std::end(kLibraries),
                       [&](const LibraryNamespace &library) { return name == library.name; });
}

bool IsIdentifierChar(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

/// @p text without comments, the contents of string and character literals, and preprocessor
/// lines (continuations included); line breaks stay, so line numbers stay true.
std::string CodeOf(const std::string &text)
{
    std::string code;
    // Stays true while a line has shown nothing but blanks, so an indented # still counts as a
    // directive, while a # later in the line does not.
    bool lineStart = true;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (lineStart && c == '#') {
            while (i < text.size() && text[i] != '\n') {
                // A backslash before the line break carries the directive on. The break is copied
                // here and stepped over, so the loop does not stop at it and the next line is
                // dropped too.
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
                    code += '\n';
                    ++i;
                }
                ++i;
            }
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Stops at the line break without consuming it; the next pass copies it and sets
            // lineStart again.
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // A comment that is not closed takes in the rest of the text.
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            code.append(static_cast<size_t>(std::count(text.begin() + i, text.begin() + stop, '\n')), '\n');
            i = stop;
            continue;
        }
        // Must come before the plain quote branch: a raw string has no escapes and may hold quotes
        // and line breaks, which that branch would take as its end.
        if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
            (i == 0 || !IsIdentifierChar(text[i - 1]))) {
            const size_t open = text.find('(', i + 2);
            // The closing mark repeats the delimiter: R"x(...)x" ends at )x" and R"(...)" at )".
            // If no parenthesis is found, the length wraps to a huge value that substr clamps, and
            // the mark is then not used.
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = open == std::string::npos ? std::string::npos : text.find(close, open);
            const size_t stop = end == std::string::npos ? text.size() : end + close.size();
            code += "\"\"";
            code.append(static_cast<size_t>(std::count(text.begin() + i, text.begin() + stop, '\n')), '\n');
            i = stop;
            continue;
        }
        // A quote after a digit or letter separates digits (1'000); any other opens a literal.
        if (c == '"' || (c == '\'' && (i == 0 || !IsIdentifierChar(text[i - 1])))) {
            size_t j = i + 1;
            // An escape is stepped over as a pair, so \" does not end the literal. The step can
            // carry j past the end of the text, hence the min below.
            while (j < text.size() && text[j] != c && text[j] != '\n')
                j += text[j] == '\\' ? 2 : 1;
            // The empty pair of quotes keeps the literal's place in the declaration, while braces
            // and semicolons inside it can no longer disturb the scope scan.
            code += c;
            code += c;
            i = std::min(j + 1, text.size());
            continue;
        }
        if (c == '\n')
            lineStart = true;
        else if (c != ' ' && c != '\t')
            lineStart = false;
        code += c;
        ++i;
    }
    return code;
}

/// @p text with each run of blanks and line breaks made one space, trimmed.
std::string Collapsed(const std::string &text)
{
    // Extraction splits at any whitespace, so a parameter list broken over two lines becomes "void
    // G(int a, int b)". The prefix tests and the expected messages rely on this form.
    std::istringstream words(text);
    std::string word, joined;
    while (words >> word)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

bool StartsWith(const std::string &text, const std::string &prefix)
{
    // A text shorter than the prefix compares unequal; no length check is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

/// Whether the declaration @p text names something of @p name by a qualified name before its
/// parameters or value: "void app::Run()", "const char *const app::kName = ...".
bool DefinesQualified(const std::string &text, const std::string &name)
{
    // Cutting at the first parenthesis or equals sign keeps parameters and values from counting:
    // "void Run(app::Mode m)" leaves "void Run", which holds no "app::".
    const std::string head = text.substr(0, text.find_first_of("(="));
    // A match must start an identifier, so "myapp::Run" does not count for "app". The search then
    // goes on, since a later match may.
    for (size_t at = head.find(name + "::"); at != std::string::npos; at = head.find(name + "::", at + 1))
        if (at == 0 || !IsIdentifierChar(head[at - 1]))
            return true;
    return false;
}

// Expects collapsed text without its semicolon. "class IVexServer" passes; a base list, a
// qualified name or "enum class E" does not. "class A" taken from before a brace passes as well,
// so the caller has to know whether a block opens.
bool IsForwardDeclaration(const std::string &text)
{
    for (const char *keyword : {"class ", "struct "}) {
        if (!StartsWith(text, keyword))
            continue;
        const std::string rest = text.substr(std::string(keyword).size());
        return !rest.empty() && std::all_of(rest.begin(), rest.end(), IsIdentifierChar);
    }
    return false;
}

// Relies on collapsed text; FileViolations asks it only about text that opens a block.
bool IsMain(const std::string &text)
{
    return StartsWith(text, "int main(");
}

// A prefix match, so a short entry covers each declaration of that file that begins with it.
bool IsException(const std::string &file, const std::string &text)
{
    return std::any_of(std::begin(kExceptions), std::end(kExceptions),
                       [&](const Exception &e) { return file == e.file && StartsWith(text, e.declaration); });
}

/// One open scope while a file is read.
struct Scope {
    // The kind decides what check does. Own and anonymous namespaces permit everything nested in
    // them, OtherLibrary permits forward declarations alone, OtherNamespace grants nothing by
    // itself, and Block (a class, function or initializer body) switches checking off.
    enum Kind { OwnNamespace, OtherLibrary, AnonymousNamespace, OtherNamespace, Block } kind;
    // Shown in the message for another library's namespace; left empty for blocks.
    std::string name;
};

/// The namespace rule's violations of @p file (a repository path below @p root), as
/// "<file>:<line>: <declaration> (<rule>)".
void FileViolations(const fs::path &root, const std::string &file, std::vector<std::string> &violations)
{
    // Null for a file outside the table's folders; then just the rule about other libraries'
    // namespaces applies.
    const LibraryNamespace *library = LibraryOf(file);
    std::ifstream in(root / file, std::ios::binary);
    const std::string code = CodeOf(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<Scope> scopes;
    // Index in the stripped code where the pending declaration begins; segmentLine is the line of
    // its first character, while line follows the scan.
    size_t segmentStart = 0;
    int line = 1;
    int segmentLine = 1;

    // Checks the declaration or definition that ends (or opens a block) at the current place.
    const auto check = [&](const std::string &text, bool opensBlock) {
        // Empty segments are normal: after the closing brace of "class A { };" nothing stands
        // before the semicolon, so the class is reported once, at its opening brace.
        if (text.empty())
            return;
        const std::string where = file + ":" + std::to_string(segmentLine) + ": " + text.substr(0, 60);
        if (!scopes.empty() && scopes.back().kind == Scope::OtherLibrary) {
            // The block test comes first because "class Profile" before a brace looks like a
            // forward declaration but is a definition.
            if (opensBlock || !IsForwardDeclaration(text))
                violations.push_back(where + " (in another library's namespace " + scopes.back().name + ")");
            return;
        }
        // The whole stack is searched, not just the top, so code in namespace tc inside namespace
        // overview counts as inside overview.
        const bool inOwnOrFileScope = std::any_of(scopes.begin(), scopes.end(), [](const Scope &s) {
            return s.kind == Scope::OwnNamespace || s.kind == Scope::AnonymousNamespace;
        });
        if (inOwnOrFileScope || library == nullptr || !library->whole)
            return;
        // What may stand outside depends on how the segment ends. With a block it must be main or
        // a qualified definition; with a semicolon, forward declarations, using-declarations,
        // aliases and qualified names pass.
        const bool allowed = opensBlock ? IsMain(text) || DefinesQualified(text, library->name)
                                        : IsForwardDeclaration(text) || StartsWith(text, "using ") ||
                                              StartsWith(text, "namespace ") ||
                                              DefinesQualified(text, library->name);
        if (!allowed && !IsException(file, text))
            violations.push_back(where + " (outside namespace " + library->name + ")");
    };

    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\n')
            ++line;
        // Moves the start past leading blanks, so segmentLine gets the line of the first real
        // character. The line count above must run before this continue.
        if (segmentStart == i && (c == ' ' || c == '\t' || c == '\n')) {
            ++segmentStart;
            continue;
        }
        if (c == '\n')
            continue;
        if (segmentStart == i)
            segmentLine = line;
        // The identifier checks on both sides reject longer names that contain the word. Reading
        // code[i + 9] is valid even at the end of the string, where it gives a null character.
        if (c == 'n' && code.compare(i, 9, "namespace") == 0 && (i == 0 || !IsIdentifierChar(code[i - 1])) &&
            !IsIdentifierChar(code[i + 9])) {
            size_t j = i + 9;
            while (j < code.size() && std::isspace(static_cast<unsigned char>(code[j])))
                ++j;
            const size_t nameStart = j;
            // Colons are accepted, so "overview::detail" is read as one name.
            while (j < code.size() && (IsIdentifierChar(code[j]) || code[j] == ':'))
                ++j;
            const std::string name = code.substr(nameStart, j - nameStart);
            while (j < code.size() && std::isspace(static_cast<unsigned char>(code[j])))
                ++j;
            // Without a brace this is an alias or a using-directive; the scan goes on and the
            // semicolon ends it like any other declaration.
            if (j < code.size() && code[j] == '{') {
                const std::string before = Collapsed(code.substr(segmentStart, i - segmentStart));
                check(before, true);
                // The outermost component decides the library: "overview::detail" gives
                // "overview". The own name is tested before the table below, because the table
                // contains it too.
                const std::string first = name.substr(0, name.find(':'));
                Scope scope{Scope::OtherNamespace, name};
                if (name.empty())
                    scope.kind = Scope::AnonymousNamespace;
                else if (library != nullptr && first == library->name)
                    scope.kind = Scope::OwnNamespace;
                else if (IsLibraryNamespace(first))
                    scope.kind = Scope::OtherLibrary;
                // The scan jumps from the keyword to the brace, so line breaks between them are
                // counted here; otherwise later line numbers would be too low.
                line += static_cast<int>(std::count(code.begin() + i, code.begin() + j, '\n'));
                scopes.push_back(scope);
                i = j;
                segmentStart = i + 1;
                continue;
            }
        }
        if (c == '{' || c == ';') {
            // Members and statements inside a block are not judged; their segments are still cut,
            // and their braces still pushed and popped, so the stack stays matched.
            const bool atDeclarationLevel = scopes.empty() || scopes.back().kind != Scope::Block;
            if (atDeclarationLevel)
                check(Collapsed(code.substr(segmentStart, i - segmentStart)), c == '{');
            if (c == '{')
                scopes.push_back({Scope::Block, {}});
            segmentStart = i + 1;
        } else if (c == '}') {
            // A closing brace with no open scope is ignored, since pop_back on an empty vector is
            // undefined.
            if (!scopes.empty())
                scopes.pop_back();
            segmentStart = i + 1;
        }
    }
}

/// The violations of every header and source below @p root's src/, sorted.
std::vector<std::string> Violations(const fs::path &root)
{
    std::vector<std::string> violations;
    // The directory iterator would throw on a missing folder; a tree without src/ gives no
    // violations instead.
    if (!fs::is_directory(root / "src"))
        return violations;
    for (const auto &entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
            FileViolations(root, entry.path().lexically_relative(root).generic_string(), violations);
    }
    // Directory order is unspecified, so sorting makes the result repeatable. The order is that of
    // text, not numbers: "a.h:10:" comes before "a.h:7:".
    std::sort(violations.begin(), violations.end());
    return violations;
}

// Ends each line with a break and gives an empty string for no lines, the form the cases' expected
// text uses.
std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\n";
    return text;
}

TEST(NamespaceRules, SourceTreeKeepsThem)
{
    // The macro supplies the root of the real source tree; on failure the whole list is printed.
    const std::vector<std::string> violations = Violations(VEXHAUL_SOURCE_DIR);
    EXPECT_TRUE(violations.empty()) << Joined(violations);
}

TEST(NamespaceRules, EveryExceptionIsStillNeeded)
{
    for (const Exception &exception : kExceptions) {
        std::ifstream in(fs::path(VEXHAUL_SOURCE_DIR) / exception.file, std::ios::binary);
        // A file that cannot be opened reads as empty, so an exception for a deleted or moved file
        // fails here too.
        const std::string code = Collapsed(CodeOf(std::string(std::istreambuf_iterator<char>(in), {})));
        EXPECT_NE(code.find(exception.declaration), std::string::npos)
            << exception.file << ": " << exception.declaration << " (" << exception.why
            << ") is gone: remove the exception";
    }
}

struct NamespaceCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // Its folder selects the library, and with it the rules the case is judged by.
    const char *file;
    const char *text;
    /// The violations expected, one per line; empty for none.
    const char *violations;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing parameter is printed as raw bytes.
void PrintTo(const NamespaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class NamespaceRuleCases : public testing::TestWithParam<NamespaceCase> {};

TEST_P(NamespaceRuleCases, AreFound)
{
    const NamespaceCase &c = GetParam();
    vexhaul::test::TempTree tree;
    // The text goes through a real file, so the case covers the directory walk and the path lookup
    // as well as the scan.
    tree.write(c.file, c.text);
    EXPECT_EQ(Joined(Violations(tree.root())), c.violations);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, NamespaceRuleCases,
    testing::Values(
        NamespaceCase{
            "OwnNamespace", "src/instrument/a.h",
            "namespace instrument {\nclass A {\n    void F();\n};\nvoid G();\n} // namespace instrument\n",
            ""},
        NamespaceCase{
            "GlobalDeclarations", "src/instrument/a.h",
            "#include <string>\n\nclass A {\n};\nvoid G(int a,\n       int b);\nenum class E { X };\n",
            "src/instrument/a.h:3: class A (outside namespace instrument)\n"
            "src/instrument/a.h:5: void G(int a, int b) (outside namespace instrument)\n"
            "src/instrument/a.h:7: enum class E (outside namespace instrument)\n"},
        NamespaceCase{
            "WhatMayStandOutside", "src/app/a.cpp",
            "class QLabel;\nnamespace vexsrv {\nclass IVexServer;\n}\nusing common::JoinPath;\n"
            "using namespace std::chrono_literals;\nnamespace fileflags = common::fileflags;\n"
            "namespace {\nint Helper() { return 1; }\n}\nvoid app::Run()\n{\n}\n"
            "const char *const app::kName = \"x\";\nint main(int argc, char **argv)\n{\n    return 0;\n}\n",
            ""},
        NamespaceCase{"AnotherNamespaceInTheFolder", "src/tyrserver/a.h", "namespace tyr {\nclass A {};\n}\n",
                      "src/tyrserver/a.h:2: class A (outside namespace tyrserver)\n"},
        NamespaceCase{"NestedNamespaces", "src/overview/a.h",
                      "namespace overview::detail {\nint X();\n}\nnamespace overview {\nnamespace tc {\n"
                      "constexpr int A = 1;\n}\nclass B {\n    struct C {\n        int d;\n    };\n};\n}\n",
                      ""},
        NamespaceCase{"CodeInAnotherLibrarysNamespace", "src/common/a.h",
                      "namespace excel {\nclass Application;\n}\nnamespace profile {\nclass Profile {\n};\n"
                      "int Helper();\n}\n",
                      "src/common/a.h:5: class Profile (in another library's namespace profile)\n"
                      "src/common/a.h:7: int Helper() (in another library's namespace profile)\n"},
        NamespaceCase{"NoOwnNamespaceYet", "src/platform/measreader/a.cpp",
                      "class Converter {\n};\nnamespace instrument {\nclass CVexInstrument;\n}\n"
                      "namespace common {\nint JoinPath() { return 0; }\n}\n",
                      "src/platform/measreader/a.cpp:7: int JoinPath() "
                      "(in another library's namespace common)\n"},
        NamespaceCase{"CommonKeepsItsVocabularyGlobal", "src/common/b.h",
                      "class CMultiArray {\n};\nint ShowMessage();\nnamespace common {\nint JoinPath();\n}\n",
                      ""},
        NamespaceCase{"CommentsStringsAndDirectivesIgnored", "src/app/a.cpp",
                      "// class A {};\n/* void f();\n   int g; */\n#define X(a) \\\n    int a;\n"
                      "namespace app {\nconst char *k = \"class B {}; namespace excel { int x; }\";\n"
                      "const char *r = R\"(} int y; {)\";\nconst char q = '{';\nconst int n = 1'000;\n}\n",
                      ""}),
    [](const testing::TestParamInfo<NamespaceCase> &info) { return std::string(info.param.name); });

} // namespace
