/*
 * Checks how instrument paths, whose parts are separated by backslashes, become local paths and
 * list text, and how dropped text is recognized as coming from an instrument server. The last test
 * sends names through escaping and list parsing and back, to show which ones arrive unchanged.
 */
#include "common/instrumentpath.h"
#include "common/listtext.h"

#include <QMimeData>
#include <gtest/gtest.h>

#include <string>

using namespace common;

namespace {

TEST(InstrumentPath, SanitizesNames)
{
    // The first dot stays and later ones become underscores. The flag lets the colon of a drive
    // letter stand, as in "c:".
    EXPECT_EQ(SanitizePathComponent("c:a.b.c", true), "c:a.b_c");
    EXPECT_EQ(SanitizePathComponent("c:a.b.c", false), "c_a.b_c");
    EXPECT_EQ(SanitizePathComponent("x?y", false), "x_y");
    EXPECT_EQ(SanitizePathComponent("a/b\"c*d|e<f>g", false), "a_b_c_d_e_f_g");
    // Keeping one dot only also turns ".." into "._", so the part can no longer lead to the folder
    // above.
    EXPECT_EQ(SanitizePathComponent("..", false), "._");
    // Without a letter before it the colon is no drive, so even the flag does not keep it.
    EXPECT_EQ(SanitizePathComponent(":", true), "_");
    for (char c : std::string(":/\"*?|<>"))
        EXPECT_FALSE(IsValidFileNameChar(c)) << c;
    EXPECT_TRUE(IsValidFileNameChar('\\'));
    EXPECT_TRUE(IsValidFileNameChar('a'));
}

TEST(InstrumentPath, ListTextAndLocalPaths)
{
    EXPECT_EQ(PathToListText("SD\\a,b\\{x}\"y\""), "SD,a\\,b,\\{x\\}\\\"y\\\"");

    struct Case {
        const char *instrumentPath;
        const char *local;
    };
    // Each part is trimmed and sanitized by itself, then joined with slashes. In m.01.vbf the
    // second dot is replaced although it begins the extension, and a leading backslash is dropped,
    // which leaves a relative path.
    const Case cases[] = {
        {"SD\\Project 1\\m:1.vbf", "SD/Project 1/m_1.vbf"},
        {"m.vbf", "m.vbf"},
        {"C:\\data\\m.01.vbf", "C:/data/m.01_vbf"},
        {" SD \\ a ", "SD/a"},
        {"SD\\..\\..\\etc\\passwd", "SD/._/._/etc/passwd"},
        {"\\abs\\x", "abs/x"},
        {"SD\\a/b\\{c,d}", "SD/a_b/{c,d}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalPathFromInstrumentPath(c.instrumentPath), c.local) << c.instrumentPath;
}

TEST(InstrumentPath, RecognizesInstrumentServerDrops)
{
    std::string connection;
    EXPECT_TRUE(IsInstrumentServerDropText("{vexsrv,{COM1,9600}}", &connection));
    EXPECT_EQ(connection, "COM1,9600");
    EXPECT_TRUE(IsInstrumentServerDropText("{VexSrv,{TCP,10.0.0.2}}"));
    EXPECT_FALSE(IsInstrumentServerDropText("{c:\\data}"));
    EXPECT_FALSE(IsInstrumentServerDropText(""));
    EXPECT_FALSE(IsInstrumentServerDropText("{{{{"));
    EXPECT_FALSE(IsInstrumentServerDropText("vexsrv"));

    // Reading stops at a zero byte and never goes past the data's size.
    std::string withZero("{vexsrv,{COM2}}\0trailing", 24);
    // The explicit length of 24 is 15 characters of drop text, the zero byte and 8 of trailing
    // text; without it the string would end at the zero.
    EXPECT_TRUE(IsInstrumentServerDropText(withZero, &connection));
    EXPECT_EQ(connection, "COM2");
    const char unterminated[] = {'{', 'v', 'e', 'x', 's', 'r', 'v', ',', 'x', '}'};
    EXPECT_TRUE(IsInstrumentServerDropText(std::string_view(unterminated, sizeof unterminated), &connection));
    EXPECT_EQ(connection, "x");

    QMimeData data;
    EXPECT_FALSE(IsInstrumentServerDrop(&data));
    data.setText("{vexsrv,{COM1,9600}}");
    EXPECT_TRUE(IsInstrumentServerDrop(&data, &connection));
    EXPECT_EQ(connection, "COM1,9600");
    EXPECT_FALSE(IsInstrumentServerDrop(nullptr));
}

TEST(InstrumentPath, NamesWithBlanksCrossListTextWholeOrNotAtAll)
{
    // Leading blanks survive; every other name keeps its bytes too.
    for (const std::string name : {" lead.vbf", "  two", "\tx", "a,b {c}", "x\\", "plain"}) {
        // The name sits in a group of its own: element 0 is the outer group, its element 1 the
        // inner one, and that one's element 0 the name.
        const CMultiArray path("{Internal,{" + EscapeInstrumentName(name) + "},z}");
        std::string field = path.GetAt(0).GetAt(1).GetAt(0).GetValue();
        EXPECT_FALSE(ListFieldLostBlanks(field)) << name;
        EXPECT_EQ(UnescapeListText(field), name);
        std::vector<std::string> fields;
        std::string row = "{" + EscapeInstrumentName(name) + ",F}";
        ASSERT_EQ(SplitListText(fields, row), 1);
        std::vector<std::string> inner;
        // The first split yields the group's content without its braces, so a second split is
        // needed to reach the name.
        SplitListText(inner, fields[0]);
        EXPECT_FALSE(ListFieldLostBlanks(inner[0])) << name;
        EXPECT_EQ(UnescapeListText(inner[0]), name);
    }
    // Trailing blanks cannot cross: what arrives says so instead of naming another file.
    for (const std::string name : {"trail.vbf ", "x\t", "  "}) {
        std::vector<std::string> fields;
        std::string row = EscapeInstrumentName(name) + ",F";
        ASSERT_EQ(SplitListText(fields, row), 2);
        EXPECT_TRUE(ListFieldLostBlanks(fields[0])) << name;
    }
}

} // namespace
