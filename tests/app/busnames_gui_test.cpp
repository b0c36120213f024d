// Names a script sends over the bus reach their own file or a message: a name that list text
// would read as another converts nothing beside the file it would read as, never answers "OK"
// for nothing, and overviews take the list text's escaped names as conversions do. VexRoam is
// started by activation on a private session bus, as a script meets it.
#include "apptest_helper.h"
#include "platform/measreader/measbuilder.h"
#include "support/privatebus.h"
#include "support/programrun.h"
#include "support/temptree.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

using vexhaul::test::PrivateBus;
using vexhaul::test::TempTree;
using vexhaul::test::worldOf;

namespace {

const QString kService = "com.vexmoor.VexRoam";

int registerVexRoam(const std::map<std::string, std::string> &world)
{
    return vexhaul::test::RunProgram(VEXROAM_EXE, {"-RegServer"}, world).code;
}

/// A script's one connection: calls on /Application, each answered before the next.
class Script {
public:
    explicit Script(const QString &address) : m_bus(QDBusConnection::connectToBus(address, "names-script")) {}
    ~Script() { QDBusConnection::disconnectFromBus("names-script"); }

    /// The result text of a conversion member (ConverFile with two arguments, ConverFile2 with
    /// three), which must succeed as a call.
    std::string call(const QString &method, const QList<QVariant> &args)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, "/Application",
                                                          "com.vexmoor.VexRoam.Application", method);
        msg.setArguments(args);
        const QDBusMessage reply = m_bus.call(msg, QDBus::Block, 300000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? std::string()
                                           : reply.arguments().first().toString().toStdString();
    }
    std::string convert(const std::string &files, const std::string &reportType)
    {
        return call("ConverFile", {QString::fromStdString(files), QString::fromStdString(reportType)});
    }
    std::string convert2(const std::string &files, const std::string &reportType)
    {
        return call("ConverFile2",
                    {QString::fromStdString(files), QString::fromStdString(reportType), QString()});
    }
    std::string lastResult() { return call("LastResult", {}); }

private:
    QDBusConnection m_bus;
};

/// A level measurement whose internal name is @p tag, so its outputs carry the tag.
void writeTagged(const std::string &path, const std::string &tag)
{
    measreader::MeasFile file;
    file.info.instrumentType = 7;
    file.info.mode = 1;
    file.info.names = {tag, "", ""};
    file.addChannel(1).addObject(0, 1, 0).broadband(CFunction(5, 0, 2), {55.5f});
    file.write(path);
}

/// The files below @p folder (any depth, relative paths) that a call added; they are removed
/// again so that the next call starts from the same tree.
std::vector<std::string> addedBy(const std::string &folder, const std::function<void()> &call)
{
    const std::vector<std::string> before = TempTree::files(folder);
    call();
    std::vector<std::string> added;
    for (const std::string &name : TempTree::files(folder)) {
        if (std::find(before.begin(), before.end(), name) == before.end())
            added.push_back(name);
    }
    for (const std::string &name : added)
        std::filesystem::remove(folder + "/" + name);
    return added;
}

/// Every file below @p folder (relative path) with its bytes.
std::map<std::string, std::string> contentsOf(const std::string &folder)
{
    std::map<std::string, std::string> contents;
    for (const std::string &name : TempTree::files(folder))
        contents[name] = TempTree::read(folder + "/" + name);
    return contents;
}

class BusNames : public testing::Test {
protected:
    void SetUp() override
    {
        m_world = worldOf(tree);
        ASSERT_EQ(registerVexRoam(m_world), 0);
        m_bus = std::make_unique<PrivateBus>(tree, m_world);
        ASSERT_TRUE(m_bus->isRunning());
        m_script = std::make_unique<Script>(m_bus->address());
    }
    void TearDown() override
    {
        m_script.reset();
        m_bus.reset();
    }

    TempTree tree;
    std::map<std::string, std::string> m_world;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<Script> m_script;
};

} // namespace

// Each name lies beside the file a careless reading would take instead: "m.vbf " beside
// "m.vbf", "{whole}.vbf" beside "{whole}" (what list text reads the raw text as). Nothing of
// another name is converted, and the script reads why nothing was.
TEST_F(BusNames, ANameListTextWouldChangeConvertsNothingAndSaysSo)
{
    const std::string meas = tree.mkdir("meas");
    writeTagged(meas + "/m.vbf", "Decoy");
    writeTagged(meas + "/m.vbf ", "Blank");
    writeTagged(meas + "/{whole}", "Braced");
    writeTagged(meas + "/{whole}.vbf", "Whole");

    const struct {
        const char *name;
        bool list; ///< ConverFile, else ConverFile2 (the text is one path)
        std::string filename;
    } cases[] = {
        {"TrailingBlank", true, meas + "/m.vbf "},
        {"QuotedTrailingBlank", true, "\"" + meas + "/m.vbf \""},
        {"TrailingTab", true, meas + "/m.vbf\t"},
        {"TrailingBlankBeforeComma", true, meas + "/m.vbf ," + meas + "/m.vbf "},
        {"RawBraces", true, meas + "/{whole}.vbf"},
        {"QuotedRawBraces", true, "\"" + meas + "/{whole}\".vbf"},
        {"TrailingBlankAsOnePath", false, meas + "/m.vbf "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string result = "unchanged";
        const std::vector<std::string> written = addedBy(meas, [&] {
            result = c.list ? m_script->convert(c.filename, "convert,text")
                            : m_script->convert2(c.filename, "convert,text");
        });
        EXPECT_EQ(result, "");
        EXPECT_EQ(written, std::vector<std::string>{});
        const std::string message = m_script->lastResult();
        EXPECT_NE(message, "OK");
        EXPECT_NE(message.find(c.list ? "list text reads it as" : "Nothing was converted"), std::string::npos)
            << message;
        EXPECT_EQ(m_script->lastResult(), "OK");
    }

    // The documented escaped form reaches the braced file, and only it.
    std::string result;
    const std::vector<std::string> written =
        addedBy(meas, [&] { result = m_script->convert(meas + "/\\{whole\\}.vbf", "convert,text"); });
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](const std::string &name) {
        return name.rfind("Whole_", 0) == 0;
    })) << testing::PrintToString(written);
    EXPECT_NE(result.find("Whole_"), std::string::npos) << result;
    EXPECT_EQ(m_script->lastResult(), "OK");
}

// Overviews take the output folder and the files in the list text's escaped form, as
// conversions do: the escapes come out. Folders whose names hold the escapes' backslashes stand
// beside them; nothing is read from or written into those.
TEST_F(BusNames, OverviewsTakeEscapedNamesAsConversionsDo)
{
    const std::string input = tree.mkdir("in,put");
    const std::string output = tree.mkdir("ov,out");
    writeTagged(input + "/a,b.vbf", "First");
    writeTagged(input + "/q\"u{o}te\\.vbf", "Second");
    const std::string decoyInput = tree.mkdir("in\\,put");
    writeTagged(decoyInput + "/decoy.vbf", "Decoy");
    tree.mkdir("ov\\,out");

    const std::string escapedInput = tree.root() + "/in\\,put";
    const std::string escapedOutput = tree.root() + "/ov\\,out";
    const struct {
        const char *name;
        bool list;
        std::string filename;
        std::string writtenInto;
    } cases[] = {
        {"FolderIntoFolder", true, escapedOutput + "," + escapedInput, output},
        {"FilesIntoFolder", true,
         escapedOutput + "," + escapedInput + "/a\\,b.vbf," + escapedInput + "/q\\\"u\\{o\\}te\\\\.vbf",
         output},
        {"FolderIntoItself", true, escapedInput, input},
        {"OtherMember", false, escapedOutput + "," + escapedInput, output},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string result;
        const std::vector<std::string> written = addedBy(tree.root(), [&] {
            result = c.list ? m_script->convert(c.filename, "overview,text")
                            : m_script->call("ConverFile2", {QString::fromStdString(c.filename),
                                                             "overview,text", QString()});
        });
        EXPECT_EQ(m_script->lastResult(), "OK");
        EXPECT_FALSE(result.empty());
        ASSERT_FALSE(written.empty());
        const std::string folder = c.writtenInto.substr(tree.root().size() + 1);
        for (const std::string &name : written) {
            SCOPED_TRACE(name);
            EXPECT_EQ(name.rfind(folder + "/", 0), 0u);
        }
    }

    // The rows name the files of "in,put": read from a sheet kept this time.
    const std::vector<std::string> before = TempTree::files(output);
    EXPECT_FALSE(m_script->convert(escapedOutput + "," + escapedInput, "overview,text").empty());
    std::string sheets;
    for (const std::string &name : TempTree::files(output)) {
        if (std::find(before.begin(), before.end(), name) == before.end())
            sheets += TempTree::read(output + "/" + name);
    }
    EXPECT_NE(sheets.find("a,b.vbf"), std::string::npos) << sheets;
    EXPECT_NE(sheets.find("q'u{o}te\\.vbf"), std::string::npos) << sheets; // cells show '"' as "'"
    EXPECT_EQ(sheets.find("decoy.vbf"), std::string::npos) << sheets;
    EXPECT_EQ(TempTree::files(tree.root() + "/ov\\,out"), std::vector<std::string>{});
}

// A name written inside a brace group, at any depth, is the text between its braces: reading
// the group must give exactly that name, or the call refuses it with both readings. Each named
// file lies beside the decoy a careless reading would reach; no file of the tree is written or
// changed by a refused name.
TEST_F(BusNames, ANameInsideAGroupReachesItsOwnFileOrIsRefused)
{
    const std::string meas = tree.mkdir("meas");
    writeTagged(meas + "/m.vbf", "Decoy");
    writeTagged(meas + "/m.vbf ", "Blank");
    writeTagged(meas + "/m.vbf\t", "Tab");
    tree.mkdir("meas/Smith, John");
    tree.mkdir("meas/Smith,John");
    writeTagged(meas + "/Smith, John/m.vbf", "Named");
    writeTagged(meas + "/Smith,John/m.vbf", "Joined");
    const std::string out = tree.mkdir("out");
    tree.mkdir("out ");

    const struct {
        const char *name;
        std::string filename;
        std::string reportType;
    } refused[] = {
        {"TrailingBlank", "{" + meas + "/m.vbf }", "convert,text"},
        {"QuotedTrailingBlank", "{\"" + meas + "/m.vbf \"}", "convert,text"},
        {"TrailingTab", "{" + meas + "/m.vbf\t}", "convert,text"},
        {"NestedGroup", "{{" + meas + "/m.vbf }}", "convert,text"},
        {"NestedGroupWithoutBlank", "{{" + meas + "/m.vbf}}", "convert,text"},
        {"CommaBlankInsideAName", "{" + meas + "/Smith, John/m.vbf}", "convert,text"},
        {"SecondOfTwo", meas + "/Smith\\, John/m.vbf,{" + meas + "/m.vbf }", "convert,text"},
        {"OverviewOutputFolder", "{" + out + " }," + meas + "/m.vbf", "overview,text"},
        {"OverviewFileInAGroup", out + ",{" + meas + "/m.vbf }", "overview,text"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = contentsOf(meas), outBefore = contentsOf(out);
        const std::string result = m_script->convert(c.filename, c.reportType);
        const std::string message = m_script->lastResult();
        EXPECT_NE(message, "OK");
        EXPECT_NE(message.find("list text reads it as"), std::string::npos) << message;
        if (std::string(c.name) == "SecondOfTwo") {
            // The first name, written with its escape, is converted; the second is refused.
            EXPECT_EQ(result, "");
            const std::map<std::string, std::string> after = contentsOf(meas);
            for (const auto &[name, bytes] : after) {
                if (before.count(name) == 0) {
                    EXPECT_EQ(name.rfind("Smith, John/Named_", 0), 0u) << name;
                    std::filesystem::remove(meas + "/" + name);
                } else {
                    EXPECT_EQ(bytes, before.at(name)) << name;
                }
            }
        } else {
            EXPECT_EQ(result, "");
            EXPECT_EQ(contentsOf(meas), before);
        }
        EXPECT_EQ(contentsOf(out), outBefore);
        EXPECT_EQ(TempTree::files(tree.root() + "/out "), std::vector<std::string>{});
        EXPECT_EQ(m_script->lastResult(), "OK");
    }

    // A group that names what is written between its braces reaches that file.
    const struct {
        const char *name;
        std::string filename;
        const char *tag;
    } reached[] = {
        {"Group", "{" + meas + "/m.vbf}", "Decoy_"},
        {"BlanksBeforeTheName", "{ " + meas + "/m.vbf} ", "Decoy_"},
        {"EscapedCommaBlank", "{" + meas + "/Smith\\, John/m.vbf}", "Named_"},
        {"CommaJoinsAsWritten", "{" + meas + "/Smith,John/m.vbf}", "Joined_"},
    };
    for (const auto &c : reached) {
        SCOPED_TRACE(c.name);
        std::string result;
        const std::vector<std::string> written =
            addedBy(meas, [&] { result = m_script->convert(c.filename, "convert,text"); });
        EXPECT_EQ(m_script->lastResult(), "OK");
        ASSERT_FALSE(written.empty());
        for (const std::string &name : written)
            EXPECT_NE(name.find(c.tag), std::string::npos) << name;
        EXPECT_NE(result.find(c.tag), std::string::npos) << result;
    }
}
