// The file an automation client names is the file that is converted, whatever characters its
// name holds; a name that reaches no file is said so, never answered with "OK" and nothing.
#include "apptest_helper.h"

#include "common/listtext.h"
#include "platform/measreader/measbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <sys/stat.h>

using namespace app;

using vexhaul::test::AppTestEnvironment;
using vexhaul::test::TempTree;

namespace {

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

/// A conversion member as the bus adaptor calls it: ConverFile without @p funcList (list
/// text), ConverFile2 and ConverFile3 with it (one path); @p result takes the reply's text.
CVxrApplication::Status converFile(CVxrApplication &vxr, const std::string &filename,
                                   const std::string &reportType, std::string &result,
                                   std::optional<std::string> funcList = std::nullopt,
                                   bool showDialog = false)
{
    const CVxrApplication::ConvertReply reply =
        vxr.Convert({filename, reportType, std::move(funcList), showDialog});
    result = reply.resultName;
    return reply.status;
}

/// Each hostile name beside the file that a careless reading of it would convert instead.
struct NamedFile {
    const char *name;
    const char *decoy;
};

const NamedFile kNamedFiles[] = {
    {"back\\slash.vbf", "backslash.vbf"},
    {"com,ma.vbf", "ma.vbf"},
    {"br{a}ce.vbf", "brace.vbf"},
    {"x{y,z}.vbf", "x.vbf"},
    {"quo\"te.vbf", "te.vbf"},
    {"tail\\,comma.vbf", "tail,comma.vbf"},
};

class ClientFileNames : public testing::Test {
protected:
    void SetUp() override
    {
        m_app = env.makeApp({"-Embedding"});
        m_folder = env.tree.mkdir("meas");
        for (std::size_t i = 0; i < std::size(kNamedFiles); ++i) {
            writeTagged(path(kNamedFiles[i].name), "Named" + std::to_string(i));
            writeTagged(path(kNamedFiles[i].decoy), "Decoy" + std::to_string(i));
        }
    }

    std::string path(const std::string &name) const { return m_folder + "/" + name; }

    /// The outputs a call left in the folder (files that were not there before).
    std::vector<std::string> outputsOf(const std::function<void()> &call)
    {
        const std::vector<std::string> before = env.tree.list("meas");
        call();
        std::vector<std::string> added;
        for (const std::string &name : env.tree.list("meas")) {
            if (std::find(before.begin(), before.end(), name) == before.end())
                added.push_back(name);
        }
        for (const std::string &name : added)
            std::remove(path(name).c_str());
        return added;
    }

    AppTestEnvironment env;
    std::unique_ptr<CVexRoamApp> m_app;
    std::string m_folder;
};

bool allStartWith(const std::vector<std::string> &names, const std::string &tag)
{
    return !names.empty() && std::all_of(names.begin(), names.end(),
                                         [&](const std::string &name) { return name.rfind(tag + "_", 0) == 0; });
}

// ConverFile2 and ConverFile3 take the text as one path, as it stands; ConverFile reads list
// text, where a name is given with the list text's escapes (a backslash before "{", "}", '"',
// "," and "\"), as docs/dbus-interfaces.md says.
TEST_F(ClientFileNames, TheNamedFileAndOnlyItIsConverted)
{
    CVxrApplication &vxr = m_app->m_vxrApplication;
    for (std::size_t i = 0; i < std::size(kNamedFiles); ++i) {
        const std::string file = path(kNamedFiles[i].name);
        const std::string tag = "Named" + std::to_string(i);
        SCOPED_TRACE(file);
        std::string result;
        std::vector<std::string> written = outputsOf([&] {
            EXPECT_EQ(converFile(vxr, file, "report,text", result, ""), CVxrApplication::Status::Ok);
        });
        EXPECT_TRUE(allStartWith(written, tag)) << testing::PrintToString(written);
        EXPECT_EQ(vxr.LastResult(), "OK");
        written = outputsOf([&] {
            EXPECT_EQ(converFile(vxr, file, "report,text", result, "", false), CVxrApplication::Status::Ok);
        });
        EXPECT_TRUE(allStartWith(written, tag)) << testing::PrintToString(written);
        EXPECT_EQ(vxr.LastResult(), "OK");
        // The documented form, alone and as the second element of a list.
        for (const std::string &list : {EscapeListText(file), EscapeListText(path("x.vbf")) + "," + EscapeListText(file)}) {
            SCOPED_TRACE(list);
            written = outputsOf([&] {
                EXPECT_EQ(converFile(vxr, list, "report,text", result), CVxrApplication::Status::Ok);
            });
            EXPECT_NE(result.find(tag + "_"), std::string::npos) << result;
            EXPECT_EQ(vxr.LastResult(), "OK");
        }
    }
    // A backslash before a character the list text does not escape is part of the name.
    std::string result;
    const std::vector<std::string> written =
        outputsOf([&] { converFile(vxr, path("back\\slash.vbf"), "report,text", result); });
    EXPECT_TRUE(allStartWith(written, "Named0")) << testing::PrintToString(written);
}

// A name that reaches no file converts nothing: the client reads why in the last result.
TEST_F(ClientFileNames, ANameThatReachesNoFileIsReported)
{
    CVxrApplication &vxr = m_app->m_vxrApplication;
    const struct {
        const char *name;
        bool list; ///< ConverFile (list text), else ConverFile2 (one path)
        std::string filename;
    } cases[] = {
        {"UnescapedBraces", true, path("br{a}ce.vbf")},
        {"UnescapedComma", true, path("com,ma.vbf")},
        {"UnescapedQuote", true, path("quo\"te.vbf")},
        {"EmptyList", true, ""},
        {"EmptyElement", true, "{}"},
        {"Missing", true, path("missing.vbf")},
        {"Folder", true, m_folder},
        {"RelativePath", false, "ma.vbf"},
        {"MissingPath", false, path("missing.vbf")},
        {"NoProjectBeside", false, path("nothing")},
        {"EscapedPath", false, EscapeListText(path("com,ma.vbf"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string result = "unchanged";
        const std::vector<std::string> written = outputsOf([&] {
            const CVxrApplication::Status status =
                c.list ? converFile(vxr, c.filename, "report,excel", result)
                       : converFile(vxr, c.filename, "report,excel", result, "");
            EXPECT_EQ(status, CVxrApplication::Status::Ok);
        });
        EXPECT_EQ(result, "");
        EXPECT_TRUE(written.empty()) << testing::PrintToString(written);
        const std::string message = vxr.LastResult();
        EXPECT_NE(message, "OK");
        EXPECT_FALSE(message.empty());
    }
}

} // namespace

namespace {

// What a name reaches when it reaches nothing to convert is said as it is: a folder, a pipe, a
// missing file, a file of no measurement kind, a name list text would read as another.
TEST_F(ClientFileNames, TheLastResultSaysWhatTheNameReaches)
{
    CVxrApplication &vxr = m_app->m_vxrApplication;
    ASSERT_EQ(::mkfifo(path("pipe.vbf").c_str(), 0644), 0);
    writeTagged(path("m.vbf "), "Blank");
    writeTagged(path("m.vbf"), "Decoy");
    measreader::MeasFile project; // a measurement of a type that has no conversion
    project.info.instrumentType = 3;
    project.info.mode = 1;
    project.addChannel(1).addObject(0, 1, 0).broadband(CFunction(5, 0, 2), {55.5f});
    project.write(path("type3.vbf"));

    const struct {
        const char *name;
        bool list; ///< ConverFile (list text), else ConverFile2 (one path)
        std::string filename;
        std::string message;
    } cases[] = {
        {"Fifo", false, path("pipe.vbf"),
         "Cannot convert " + path("pipe.vbf") + ": it is a named pipe (FIFO), not a file."},
        {"Folder", false, m_folder, "Cannot convert " + m_folder + ": it is a folder, not a file."},
        {"Missing", false, path("missing.vbf"),
         "Cannot convert " + path("missing.vbf") + ": there is no such file."},
        {"Relative", false, "m.vbf",
         "Cannot convert m.vbf: it is not a full path (a file is named by its full path)."},
        {"ExtensionWithBlank", false, path("m.vbf "),
         "Nothing was converted from " + path("m.vbf ") +
             ": its name does not end in .vbf, .vpf or .sdf, and it names no item of a project file beside "
             "it."},
        {"NoConversionForItsType", true, path("type3.vbf"),
         "Nothing was converted from " + path("type3.vbf") +
             ": it holds no measurement of a kind this program converts."},
        {"FolderInList", true, EscapeListText(m_folder),
         "Cannot convert " + m_folder + ": it is a folder, not a file."},
        {"TrailingBlankInList", true, path("m.vbf "),
         "Cannot convert \"" + path("m.vbf ") + "\": list text reads it as \"" + path("m.vbf") +
             "\". In a list, write \"{\", \"}\", '\"', \",\" and \"\\\" in a name with a backslash before "
             "each; a name "
             "cannot end in a blank."},
        {"QuotedTrailingBlankInList", true, "\"" + path("m.vbf ") + "\"",
         "Cannot convert \"\"" + path("m.vbf ") + "\"\": list text reads it as \"" + path("m.vbf") +
             "\". In a list, write \"{\", \"}\", '\"', \",\" and \"\\\" in a name with a backslash before "
             "each; a name "
             "cannot end in a blank."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string result = "unchanged";
        const std::vector<std::string> written = outputsOf([&] {
            const CVxrApplication::Status status =
                c.list ? converFile(vxr, c.filename, "report,text", result)
                       : converFile(vxr, c.filename, "report,text", result, "");
            EXPECT_EQ(status, CVxrApplication::Status::Ok);
        });
        EXPECT_EQ(result, "");
        EXPECT_TRUE(written.empty()) << testing::PrintToString(written);
        EXPECT_EQ(vxr.LastResult(), c.message);
    }
}

} // namespace

namespace {

// Output names come from the measurement's internal names; one longer than a file name may be
// is not written, and the script reads which file and why, for text sheets and workbooks alike.
TEST_F(ClientFileNames, AnOutputNameTooLongForTheFileSystemIsSaid)
{
    CVxrApplication &vxr = m_app->m_vxrApplication;
    writeTagged(path("long.vbf"), std::string(300, 'L'));
    for (const char *reportType : {"report,text", "report,excel"}) {
        SCOPED_TRACE(reportType);
        std::string result = "unchanged";
        const std::vector<std::string> written = outputsOf([&] {
            EXPECT_EQ(converFile(vxr, EscapeListText(path("long.vbf")), reportType, result),
                      CVxrApplication::Status::Ok);
        });
        EXPECT_TRUE(written.empty()) << testing::PrintToString(written);
        EXPECT_EQ(result.find(std::string(300, 'L')), std::string::npos) << result;
        const std::string message = vxr.LastResult();
        EXPECT_NE(message.find("File name too long"), std::string::npos) << message;
        EXPECT_NE(message.find(std::string(200, 'L')), std::string::npos) << message;
    }
}

} // namespace
