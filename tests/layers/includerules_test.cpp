// The include rules of the source tree, checked on the files themselves:
//  - a src/ folder includes only its own layer and the layers below it
//    (common <- convert <- overview <- browser <- app; instrument uses common and platform and
//    serves browser and app; tyrserver uses common and platform; platform uses only platform);
//  - inside a layer whose sub-folders have an order of their own (browser: the command table
//    and actions, the models and the templates at the bottom, then views <- commands <-
//    clipboard, and the document and hub in the folder itself on top), a sub-folder includes
//    only itself and the sub-folders below it;
//  - a private header (*_p.h) is included only from its own folder, or from the tests/ folder
//    that mirrors it;
//  - a widget-free folder (an engine that runs under a QCoreApplication, observed by its
//    window; the layers that read, convert and talk to instruments, whose dialogs and busy
//    windows are the window side's, and the doors they ask through) includes nothing of Qt Gui
//    or of a Qt module of widgets (Qt Widgets, Qt Print Support, Qt SVG Widgets, Qt OpenGL
//    Widgets, ...), neither itself nor through the repository's headers it includes, in any
//    spelling: <QDialog>, <qdialog.h>, <QtWidgets/QDialog>, <QtWidgets>, "QDialog".
// Includes are resolved as the compiler does: beside the including file first, then from src/;
// a quoted name found in neither is looked up as a Qt header. The build keeps the same line:
// the libraries of those layers do not link Qt Widgets, so such an include does not compile.

#include "support/temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The layers each src/ folder may include, its own included.
const std::map<std::string, std::set<std::string>> kAllowedLayers = {
    {"platform", {"platform"}},
    {"common", {"common", "platform"}},
    {"convert", {"convert", "common", "platform"}},
    {"overview", {"overview", "convert", "common", "platform"}},
    {"instrument", {"instrument", "common", "platform"}},
    {"browser", {"browser", "overview", "convert", "instrument", "common", "platform"}},
    {"app", {"app", "browser", "overview", "convert", "instrument", "common", "platform"}},
    {"tyrserver", {"tyrserver", "common", "platform"}},
};

/// The folders inside a layer that have an order of their own, each with the folders it may
/// include, its own included. A layer's folder itself (the browser's document and hub) stands on
/// top of its sub-folders; a sub-folder that includes it climbs.
const std::map<std::string, std::set<std::string>> kAllowedFolders = {
    {"src/browser",
     {"src/browser", "src/browser/clipboard", "src/browser/commands", "src/browser/views", "src/browser/actions",
      "src/browser/models", "src/browser/templates"}},
    {"src/browser/clipboard",
     {"src/browser/clipboard", "src/browser/commands", "src/browser/views", "src/browser/actions",
      "src/browser/models", "src/browser/templates"}},
    {"src/browser/commands",
     {"src/browser/commands", "src/browser/views", "src/browser/actions", "src/browser/models",
      "src/browser/templates"}},
    {"src/browser/views", {"src/browser/views", "src/browser/actions", "src/browser/models"}},
    {"src/browser/actions", {"src/browser/actions"}},
    {"src/browser/models", {"src/browser/models"}},
    {"src/browser/templates", {"src/browser/templates"}},
};

/// One include that breaks a rule: "<including file>:<line>: <included path>"; paths relative
/// to the repository.
struct Exception {
    const char *includer;
    const char *included;
    const char *why;
};

/// Includes that break a rule on purpose. Each one is a debt: remove its row when the include
/// goes.
const Exception kExceptions[] = {
    // The simulated instrument server reads and writes the protocol's list text with the same
    // rules as its clients.
    {"src/platform/vexsrv/*", "src/common/listtext.h", "one list-text reader for server and clients"},
    {"src/platform/vexsrv/*", "src/common/instrumentpath.h", "one instrument-path check for server and clients"},
    // The connection chooser shows names from outside as every other window does.
    {"src/platform/vexsrv/*", "src/common/displaytext.h", "outside names shown as plain text everywhere"},
};

/// Folders that show no window ("folder/*": the files directly in it; "folder/**": also those
/// in its sub-folders). The common layer, the conversion core and the instrument layer ask the
/// window side through doors (platform/ui, convert/savefilechooser.h), which need no widget
/// either (the window side's answers are in platform/ui/widgets); the window side's headers are
/// out of their reach by the layer rule too.
const char *const kWidgetFree[] = {
    "src/tyrserver/engine/*",
    "src/common/**",
    "src/convert/**",
    "src/instrument/**",
    "src/platform/ui/*",
};

/// @p path matches @p pattern: the same path, a file directly in "folder/*", or a file in
/// "folder/**" or below.
bool Matches(const std::string &pattern, const std::string &path)
{
    if (pattern.size() > 3 && pattern.compare(pattern.size() - 3, 3, "/**") == 0) {
        const std::string folder = pattern.substr(0, pattern.size() - 2);
        return path.compare(0, folder.size(), folder) == 0;
    }
    if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, "/*") == 0) {
        const std::string folder = pattern.substr(0, pattern.size() - 1);
        return path.compare(0, folder.size(), folder) == 0 &&
               path.find('/', folder.size()) == std::string::npos;
    }
    return pattern == path;
}

bool IsException(const std::string &includer, const std::string &included)
{
    return std::any_of(std::begin(kExceptions), std::end(kExceptions), [&](const Exception &e) {
        return Matches(e.includer, includer) && Matches(e.included, included);
    });
}

/// The first two parts of a repository path ("src/convert/vex421/x.h" -> "convert").
std::string LayerOf(const std::string &path)
{
    const auto first = path.find('/');
    if (first == std::string::npos)
        return {};
    const auto second = path.find('/', first + 1);
    if (second == std::string::npos)
        return {};
    return path.substr(first + 1, second - first - 1);
}

std::string FolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsPrivateHeader(const std::string &path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, "_p.h") == 0;
}

/// The repository path a quoted include names: beside the including file when there, else below
/// src/ (generated headers, such as the version constants, count as src/ files too).
std::string Resolve(const fs::path &root, const std::string &includer, const std::string &name)
{
    const fs::path beside = (fs::path(includer).parent_path() / name).lexically_normal();
    if (fs::exists(root / beside))
        return beside.generic_string();
    return (fs::path("src") / name).lexically_normal().generic_string();
}

/// The name between @p open and @p close of an "#include" line (blanks allowed around "#"
/// and before the name), or empty when @p line is no such include.
std::string IncludedName(const std::string &line, char open, char close)
{
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return {};
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != open)
        return {};
    const std::size_t end = line.find(close, at + 1);
    if (end == std::string::npos || end == at + 1)
        return {};
    return line.substr(at + 1, end - at - 1);
}

/// The includes of a file written between @p open and @p close, with their line numbers (a line
/// continued with a backslash counts as the line it starts on).
std::vector<std::pair<int, std::string>> IncludesBetween(const fs::path &file, char open, char close)
{
    std::vector<std::pair<int, std::string>> found;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        const int first = ++number;
        std::string next;
        while (!line.empty() && line.back() == '\\' && std::getline(in, next)) {
            ++number;
            line.pop_back();
            line += next;
        }
        std::string name = IncludedName(line, open, close);
        if (!name.empty())
            found.emplace_back(first, std::move(name));
    }
    return found;
}

/// The quoted includes of a file with their line numbers.
std::vector<std::pair<int, std::string>> QuotedIncludes(const fs::path &file)
{
    return IncludesBetween(file, '"', '"');
}

/// The angle-bracket includes of a file with their line numbers.
std::vector<std::pair<int, std::string>> SystemIncludes(const fs::path &file)
{
    return IncludesBetween(file, '<', '>');
}

/// A Qt module that draws: Qt Gui, Qt Widgets, Qt Print Support (its dialogs are widgets) and
/// every module of widgets ("QtSvgWidgets", "QtOpenGLWidgets", ...).
bool IsGuiModule(const std::string &module)
{
    const std::string widgets = "Widgets";
    return module == "QtGui" || module == "QtPrintSupport" ||
           (module.size() >= 2 + widgets.size() && module.compare(0, 2, "Qt") == 0 &&
            module.compare(module.size() - widgets.size(), widgets.size(), widgets) == 0);
}

/// The include folders of the Qt modules that draw, found below the Qt include roots the build
/// names (QT_INCLUDE_ROOTS, "|" between), whether or not the build uses the module.
const std::vector<fs::path> &GuiHeaderFolders()
{
    static const std::vector<fs::path> folders = [] {
        std::vector<fs::path> found;
        const std::string roots = QT_INCLUDE_ROOTS;
        for (size_t start = 0; start < roots.size();) {
            const size_t end = std::min(roots.find('|', start), roots.size());
            std::error_code ec;
            if (end > start)
                for (const auto &entry : fs::directory_iterator(roots.substr(start, end - start), ec))
                    if (entry.is_directory(ec) && IsGuiModule(entry.path().filename().string()))
                        found.push_back(entry.path());
            start = end + 1;
        }
        return found;
    }();
    return folders;
}

/// A header of a Qt module that draws (IsGuiModule): named with its module ("QtWidgets/QLabel",
/// "QtPrintSupport/qprintdialog.h", "QtSvgWidgets"), or found bare in one of those modules'
/// include folders ("QPrintDialog", "qmessagebox.h").
bool IsGuiHeader(const std::string &name)
{
    if (IsGuiModule(name.substr(0, name.find('/'))))
        return true;
    const std::vector<fs::path> &folders = GuiHeaderFolders();
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path &dir) {
        std::error_code ec;
        return fs::is_regular_file(dir / name, ec);
    });
}

/// The first header of a Qt module that draws (IsGuiHeader) that @p file (a repository path)
/// includes, itself or through the repository's headers it includes, as "<QDialog>"; empty for
/// none.
std::string GuiHeaderReached(const fs::path &root, const std::string &file, std::set<std::string> &seen)
{
    if (!seen.insert(file).second)
        return {};
    for (const auto &[line, name] : SystemIncludes(root / file))
        if (IsGuiHeader(name))
            return "<" + name + ">";
    for (const auto &[line, name] : QuotedIncludes(root / file)) {
        const std::string included = Resolve(root, file, name);
        if (!fs::is_regular_file(root / included)) {
            if (IsGuiHeader(name))
                return "\"" + name + "\"";
            continue;
        }
        std::string reached = GuiHeaderReached(root, included, seen);
        if (!reached.empty())
            return reached;
    }
    return {};
}

/// The includes of a file in a widget-free folder that bring in a Qt module that draws.
void WidgetFreeViolations(const fs::path &root, const std::string &file, std::vector<std::string> &violations)
{
    constexpr const char *kRule = "no Qt Gui or widgets in a widget-free folder";
    for (const auto &[line, name] : SystemIncludes(root / file))
        if (IsGuiHeader(name))
            violations.push_back(file + ":" + std::to_string(line) + ": <" + name + "> (" + kRule + ")");
    for (const auto &[line, name] : QuotedIncludes(root / file)) {
        const std::string included = Resolve(root, file, name);
        if (!fs::is_regular_file(root / included) && IsGuiHeader(name)) {
            violations.push_back(file + ":" + std::to_string(line) + ": \"" + name + "\" (" + kRule + ")");
            continue;
        }
        std::set<std::string> seen{file};
        const std::string reached =
            fs::is_regular_file(root / included) ? GuiHeaderReached(root, included, seen) : std::string();
        if (!reached.empty())
            violations.push_back(file + ":" + std::to_string(line) + ": " + name + " (reaches " + reached + "; " +
                                 kRule + ")");
    }
}

/// Every include below @p root's src/, tools/, bench/ and tests/ that breaks a rule and is not
/// an exception, as "<file>:<line>: <include> (<rule>)", sorted.
std::vector<std::string> Violations(const fs::path &root)
{
    std::vector<std::string> violations;
    for (const char *top : {"src", "tools", "bench", "tests"}) {
        if (!fs::is_directory(root / top))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(root / top)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            const std::string includer = entry.path().lexically_relative(root).generic_string();
            if (std::any_of(std::begin(kWidgetFree), std::end(kWidgetFree),
                            [&](const char *folder) { return Matches(folder, includer); }))
                WidgetFreeViolations(root, includer, violations);
            // A test folder stands for the src/ folder it mirrors.
            std::string home = FolderOf(includer);
            if (std::string(top) == "tests")
                home = "src" + home.substr(5);
            for (const auto &[line, name] : QuotedIncludes(entry.path())) {
                const std::string included = Resolve(root, includer, name);
                if (IsException(includer, included))
                    continue;
                const std::string where = includer + ":" + std::to_string(line) + ": " + name;
                if (IsPrivateHeader(included) && FolderOf(included) != home)
                    violations.push_back(where + " (private header of another folder)");
                if (std::string(top) != "src" || included.compare(0, 4, "src/") != 0)
                    continue;
                const auto allowed = kAllowedLayers.find(LayerOf(includer));
                const std::string layer = LayerOf(included);
                if (allowed != kAllowedLayers.end() && kAllowedLayers.count(layer) != 0 &&
                    allowed->second.count(layer) == 0)
                    violations.push_back(where + " (" + LayerOf(includer) + " may not include " + layer + ")");
                const auto folders = kAllowedFolders.find(FolderOf(includer));
                const std::string folder = FolderOf(included);
                if (folders != kAllowedFolders.end() && kAllowedFolders.count(folder) != 0 &&
                    folders->second.count(folder) == 0)
                    violations.push_back(where + " (" + folders->first.substr(4) + " may not include " +
                                         folder.substr(4) + ")");
            }
        }
    }
    std::sort(violations.begin(), violations.end());
    return violations;
}

std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\n";
    return text;
}

TEST(IncludeRules, SourceTreeKeepsThem)
{
    const std::vector<std::string> violations = Violations(VEXHAUL_SOURCE_DIR);
    EXPECT_TRUE(violations.empty()) << Joined(violations);
}

TEST(IncludeRules, EveryExceptionIsStillUsed)
{
    // An exception whose include has gone must go too, so the list only shrinks.
    const fs::path root = VEXHAUL_SOURCE_DIR;
    for (const Exception &exception : kExceptions) {
        bool used = false;
        const std::string includer = exception.includer;
        const std::string top = includer.substr(0, includer.find('/'));
        for (const auto &entry : fs::recursive_directory_iterator(root / top)) {
            const std::string path = entry.path().lexically_relative(root).generic_string();
            if (!entry.is_regular_file() || !Matches(exception.includer, path))
                continue;
            for (const auto &[line, name] : QuotedIncludes(entry.path()))
                used = used || Matches(exception.included, Resolve(root, path, name));
        }
        EXPECT_TRUE(used) << exception.includer << " -> " << exception.included << " (" << exception.why
                          << ") is no longer included: remove the exception";
    }
}

struct IncludeCase {
    const char *name;
    const char *file;
    const char *text;
    /// The violation expected, empty for none.
    const char *violation;
};

void PrintTo(const IncludeCase &c, std::ostream *os)
{
    *os << c.name;
}

class IncludeRuleCases : public testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeRuleCases, AreFound)
{
    const IncludeCase &c = GetParam();
    vexhaul::test::TempTree tree;
    tree.write("src/common/pathutil.h", "");
    tree.write("src/convert/fileconverter.h", "");
    tree.write("src/overview/overviewdriver_p.h", "");
    tree.write("src/convert/vex421/report_p.h", "");
    tree.write("src/app/vexroamapp.h", "");
    tree.write("src/instrument/vexinstrument.h", "");
    tree.write("src/platform/quaylink/packet_p.h", "");
    tree.write("src/tyrserver/engine/core.h", "#include <QObject>\n#include \"tyrserver/engine/core.h\"\n");
    tree.write("src/tyrserver/window.h", "#include \"tyrserver/engine/core.h\"\n#include \"label.h\"\n");
    tree.write("src/tyrserver/label.h", "#include <QLabel>\n");
    tree.write("src/browser/vexroamdoc.h", "");
    tree.write("src/browser/views/vexrtreeview.h", "");
    tree.write("src/browser/models/treemodel.h", "");
    tree.write("src/browser/clipboard/treeclipboard.h", "");
    tree.write("src/browser/views/waitdlg.h", "#include <QWidget>\n");
    tree.write("src/platform/shell/busy.h", "#include <QtWidgets/QProgressBar>\n");
    tree.write("src/platform/ui/ui.h", "#include <string>\n");
    tree.write(c.file, c.text);
    const std::vector<std::string> violations = Violations(tree.root());
    if (*c.violation == '\0')
        EXPECT_TRUE(violations.empty()) << Joined(violations);
    else
        EXPECT_EQ(Joined(violations), std::string(c.violation) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Layers, IncludeRuleCases,
    testing::Values(
        IncludeCase{"DownwardFromSrcRoot", "src/overview/a.cpp",
                    "#include \"convert/fileconverter.h\"\n#include \"common/pathutil.h\"\n", ""},
        IncludeCase{"ClimbingFromSrcRoot", "src/convert/a.cpp",
                    "\n  #  include \"overview/overviewdriver_p.h\"\n",
                    "src/convert/a.cpp:2: overview/overviewdriver_p.h (convert may not include overview)\n"
                    "src/convert/a.cpp:2: overview/overviewdriver_p.h (private header of another folder)"},
        IncludeCase{"ClimbingByRelativePath", "src/common/a.cpp", "#include \"../app/vexroamapp.h\"\n",
                    "src/common/a.cpp:1: ../app/vexroamapp.h (common may not include app)"},
        IncludeCase{
            "Sideways", "src/tyrserver/a.cpp", "#include \"instrument/vexinstrument.h\"\n",
            "src/tyrserver/a.cpp:1: instrument/vexinstrument.h (tyrserver may not include instrument)"},
        IncludeCase{"PlatformUsesNothingOfOurs", "src/platform/log/a.cpp", "#include \"common/pathutil.h\"\n",
                    "src/platform/log/a.cpp:1: common/pathutil.h (platform may not include common)"},
        IncludeCase{"PrivateHeaderBeside", "src/convert/vex421/a.cpp", "#include \"report_p.h\"\n", ""},
        IncludeCase{"PrivateHeaderFromParentFolder", "src/convert/a.cpp",
                    "#include \"convert/vex421/report_p.h\"\n",
                    "src/convert/a.cpp:1: convert/vex421/report_p.h (private header of another folder)"},
        IncludeCase{"PrivateHeaderFromMirroringTests", "tests/platform/quaylink/a_test.cpp",
                    "#include \"platform/quaylink/packet_p.h\"\n", ""},
        IncludeCase{
            "PrivateHeaderFromOtherTests", "tests/tyrserver/a_test.cpp",
            "#include \"platform/quaylink/packet_p.h\"\n",
            "tests/tyrserver/a_test.cpp:1: platform/quaylink/packet_p.h (private header of another folder)"},
        IncludeCase{
            "PrivateHeaderFromTool", "tools/quayfsd/main.cpp", "#include \"platform/quaylink/packet_p.h\"\n",
            "tools/quayfsd/main.cpp:1: platform/quaylink/packet_p.h (private header of another folder)"},
        IncludeCase{"BrowserFolderDownward", "src/browser/clipboard/a.cpp",
                    "#include \"browser/views/vexrtreeview.h\"\n#include \"browser/models/treemodel.h\"\n"
                    "#include \"treeclipboard.h\"\n#include \"../views/vexrtreeview.h\"\n",
                    ""},
        IncludeCase{"BrowserDocumentOnTop", "src/browser/a.cpp",
                    "#include \"browser/clipboard/treeclipboard.h\"\n#include \"browser/vexroamdoc.h\"\n",
                    ""},
        IncludeCase{
            "BrowserFolderClimbs", "src/browser/models/a.cpp",
            "#include \"browser/models/treemodel.h\"\n#include \"browser/views/vexrtreeview.h\"\n",
            "src/browser/models/a.cpp:2: browser/views/vexrtreeview.h (browser/models may not include "
            "browser/views)"},
        IncludeCase{"BrowserFolderClimbsByRelativePath", "src/browser/views/a.cpp",
                    "#include \"../clipboard/treeclipboard.h\"\n",
                    "src/browser/views/a.cpp:1: ../clipboard/treeclipboard.h (browser/views may not include "
                    "browser/clipboard)"},
        IncludeCase{
            "BrowserFolderIncludesTheDocument", "src/browser/commands/a.cpp",
            "#include \"browser/vexroamdoc.h\"\n",
            "src/browser/commands/a.cpp:1: browser/vexroamdoc.h (browser/commands may not include browser)"},
        IncludeCase{"SystemIncludesAndCommentsIgnored", "src/common/a.cpp",
                    "#include <QString>\n// #include \"app/vexroamapp.h\"\n", ""},
        IncludeCase{"CoreInWidgetFreeFolder", "src/tyrserver/engine/a.cpp",
                    "#include <QObject>\n#include <QCoreApplication>\n#include \"tyrserver/engine/core.h\"\n",
                    ""},
        IncludeCase{
            "WidgetInWidgetFreeFolder", "src/tyrserver/engine/a.cpp",
            "#include <QObject>\n#include <QDialog>\n#include <QtGui/QColor>\n",
            "src/tyrserver/engine/a.cpp:2: <QDialog> (no Qt Gui or widgets in a widget-free folder)\n"
            "src/tyrserver/engine/a.cpp:3: <QtGui/QColor> (no Qt Gui or widgets in a widget-free folder)"},
        IncludeCase{
            "WidgetThroughOurHeaders", "src/tyrserver/engine/a.cpp", "\n#include \"tyrserver/window.h\"\n",
            "src/tyrserver/engine/a.cpp:2: tyrserver/window.h (reaches <QLabel>; no Qt Gui or widgets in a "
            "widget-free folder)"},
        IncludeCase{"WidgetBesideWidgetFreeFolder", "src/tyrserver/window.cpp",
                    "#include <QDialog>\n#include \"tyrserver/window.h\"\n", ""},
        IncludeCase{
            "FileDialogInConvert", "src/convert/vex421/a.cpp",
            "#include <QLocale>\n#include <QFileDialog>\n#include <QtWidgets/QDialog>\n",
            "src/convert/vex421/a.cpp:2: <QFileDialog> (no Qt Gui or widgets in a widget-free folder)\n"
            "src/convert/vex421/a.cpp:3: <QtWidgets/QDialog> (no Qt Gui or widgets in a widget-free folder)"},
        IncludeCase{"DialogInInstrument", "src/instrument/a.h", "#include <QObject>\n#include <QWidget>\n",
                    "src/instrument/a.h:2: <QWidget> (no Qt Gui or widgets in a widget-free folder)"},
        IncludeCase{
            "WidgetThroughALowerLayersHeader", "src/convert/a.cpp", "#include \"platform/shell/busy.h\"\n",
            "src/convert/a.cpp:1: platform/shell/busy.h (reaches <QtWidgets/QProgressBar>; no Qt Gui or widgets "
            "in a widget-free folder)"},
        IncludeCase{
            "WindowSideHeaderInInstrument", "src/instrument/a.cpp", "#include \"browser/views/waitdlg.h\"\n",
            "src/instrument/a.cpp:1: browser/views/waitdlg.h (instrument may not include browser)\n"
            "src/instrument/a.cpp:1: browser/views/waitdlg.h (reaches <QWidget>; no Qt Gui or widgets in a "
            "widget-free folder)"},
        IncludeCase{"WidgetModulesInEverySpelling", "src/instrument/a.cpp",
                    "#include <QtPrintSupport/QPrintDialog>\n#include <QPrintDialog>\n#include <QtPrintSupport>\n"
                    "#include <QtSvgWidgets/QSvgWidget>\n#include <QSvgWidget>\n"
                    "#include <QtOpenGLWidgets/QOpenGLWidget>\n#include <QOpenGLWidget>\n"
                    "#include <QtWidgets>\n#include <qmessagebox.h>\n#include \"QMessageBox\"\n"
                    "#include \"QtWidgets/QLabel\"\n#  include\t<QtWidgets/qlabel.h>\n#include<QDialog>\n"
                    "#include \\\n    <QFileDialog>\n",
                    "src/instrument/a.cpp:10: \"QMessageBox\" (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:11: \"QtWidgets/QLabel\" (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:12: <QtWidgets/qlabel.h> (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:13: <QDialog> (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:14: <QFileDialog> (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:1: <QtPrintSupport/QPrintDialog> (no Qt Gui or widgets in a widget-free "
                    "folder)\n"
                    "src/instrument/a.cpp:2: <QPrintDialog> (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:3: <QtPrintSupport> (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:4: <QtSvgWidgets/QSvgWidget> (no Qt Gui or widgets in a widget-free "
                    "folder)\n"
                    "src/instrument/a.cpp:5: <QSvgWidget> (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:6: <QtOpenGLWidgets/QOpenGLWidget> (no Qt Gui or widgets in a "
                    "widget-free folder)\n"
                    "src/instrument/a.cpp:7: <QOpenGLWidget> (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:8: <QtWidgets> (no Qt Gui or widgets in a widget-free folder)\n"
                    "src/instrument/a.cpp:9: <qmessagebox.h> (no Qt Gui or widgets in a widget-free folder)"},
        IncludeCase{"CoreHeadersInEverySpellingAreFine", "src/common/a.cpp",
                    "#include <QtCore/QString>\n#include <qstring.h>\n#include \"QString\"\n"
                    "#include <QtDBus/QDBusMessage>\n#include <QtSerialPort>\n#include \"platform/ui/ui.h\"\n",
                    ""},
        IncludeCase{"WidgetInTheDoors", "src/platform/ui/a.h", "#include <QMessageBox>\n",
                    "src/platform/ui/a.h:1: <QMessageBox> (no Qt Gui or widgets in a widget-free folder)"},
        IncludeCase{"WidgetBesideTheDoors", "src/platform/ui/widgets/a.cpp",
                    "#include <QMessageBox>\n#include \"platform/ui/ui.h\"\n", ""},
        IncludeCase{"WidgetInCommon", "src/common/a.cpp", "#include <QtWidgets/QApplication>\n",
                    "src/common/a.cpp:1: <QtWidgets/QApplication> (no Qt Gui or widgets in a widget-free folder)"}),
    [](const testing::TestParamInfo<IncludeCase> &info) { return std::string(info.param.name); });

} // namespace
