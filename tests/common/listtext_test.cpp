/*
 * Pins down the grammar of list text and the tree of CMultiArray nodes built from it. A node is
 * either a value or a list of nodes; parsing builds the tree and ToString prints it back in normal
 * form. Values keep their escapes inside the tree, so callers escape before storing and unescape
 * after reading. The later tests cover growth by indexing, copying and moving between related
 * nodes, the split and written-item functions, and nesting far deeper than recursion could handle.
 */
#include "common/listtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One parse: the element count, whether it is a value node, its value and its printed text.
struct ParseCase {
    // googletest finds this function by argument lookup and shows the case's text in messages,
    // where it would otherwise dump the bytes of the struct.
    friend void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.text; }
    // Becomes the end of the test's name, so it must be unique and consist of letters and digits.
    const char *name;
    std::string text;
    std::string printed;
    bool isValue;
    // A value node counts as one element, although it has no children.
    int count;
    std::string value; // value node: its stored value
};

class ListTextParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ListTextParse, ParsesCountsAndPrints)
{
    const ParseCase &c = GetParam();
    CMultiArray list(c.text);
    EXPECT_EQ(list.IsValue(), c.isValue);
    EXPECT_EQ(list.GetCount(), c.count);
    // The table leaves the value empty for lists, so there is nothing to compare for them.
    if (c.isValue) {
        EXPECT_EQ(list.GetValue(), c.value);
    }
    EXPECT_EQ(list.ToString(), c.printed);
    EXPECT_EQ(list.GetText(), c.printed);
}

// Commas outside groups separate, so one comma alone gives two empty elements. Braces always open
// an element: "{}" has one, itself empty, while empty text has none. Quotes are kept in the stored
// value only where it needs them: "x,y" prints bare when alone and quoted inside a list, and "abc"
// loses them. Text before a quote is discarded unless an equals sign stands directly before it, so
// k="v" stays whole while k = "v" with blanks reads as v. Open quotes and groups end with the
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListTextParse,
    testing::Values(
        ParseCase{"TwoValues", "a,b", "a,b", false, 2, ""},
        ParseCase{"BlanksAroundItems", " a , b ", "a,b", false, 2, ""},
        ParseCase{"Empty", "", "", false, 0, ""}, ParseCase{"OnlyBlanks", " \t\r\n", "", false, 0, ""},
        ParseCase{"EmptyBraces", "{}", "", false, 1, ""},
        ParseCase{"EmptyMiddleItem", "a,,b", "a,,b", false, 3, ""},
        ParseCase{"TrailingComma", "a,", "a,", false, 2, ""}, ParseCase{"CommaAlone", ",", ",", false, 2, ""},
        ParseCase{"GroupFirst", "{a,b},c", "{a,b},c", false, 2, ""},
        ParseCase{"QuotedValueAlone", "\"x,y\"", "x,y", true, 1, "\"x,y\""},
        ParseCase{"QuotedValueInList", "k,\"x,y\"", "k,\"x,y\"", false, 2, ""},
        ParseCase{"QuotesDroppedWhenNotNeeded", "\"abc\"", "abc", true, 1, "abc"},
        ParseCase{"TextAroundQuotesDiscarded", "ab\"cd\"ef", "cd", true, 1, "cd"},
        ParseCase{"BraceAfterText", "a{b,c}d,e", "\"a{b,c}\",e", false, 2, ""},
        ParseCase{"AssignmentAlone", "x=\"1,2\"", "x=\"1,2\"", true, 1, "x=\"1,2\""},
        ParseCase{"AssignmentInList", "k,x=\"1,2\"", "k,\"x=\"1,2\"\"", false, 2, ""},
        ParseCase{"BlankBeforeQuote", "k = \"v\"", "v", true, 1, "v"},
        ParseCase{"AssignmentKeepsQuotes", "k=\"v\"", "k=\"v\"", true, 1, "k=\"v\""},
        ParseCase{"EscapedComma", "a\\,b", "a\\,b", true, 1, "a\\,b"},
        ParseCase{"EscapedPathInList", "C:\\\\data\\\\m.vbf,x", "C:\\\\data\\\\m.vbf,x", false, 2, ""},
        ParseCase{"NestedGroups", "a,{b,{c,d}},e", "a,{b,{c,d}},e", false, 3, ""},
        ParseCase{"UnclosedQuote", "\"abc", "abc", true, 1, "abc"},
        ParseCase{"UnclosedGroup", "{a,b", "{a,b}", false, 1, ""}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(ListText, ElementsOfParsedLists)
{
    CMultiArray braces("{}");
    ASSERT_EQ(braces.GetSize(), 1);
    // The element of "{}" is an empty list and not an empty value; the gap between two commas
    // below reads the same way.
    EXPECT_FALSE(braces.GetAt(0).IsValue());
    EXPECT_EQ(braces.GetAt(0).GetSize(), 0);

    CMultiArray gaps("a,,b");
    EXPECT_FALSE(gaps.GetAt(1).IsValue());
    EXPECT_EQ(gaps.GetAt(1).GetSize(), 0);

    CMultiArray group("{a,b},c");
    EXPECT_EQ(group.GetAt(0).GetSize(), 2);
    EXPECT_EQ(group[0][1].GetValue(), "b");
    EXPECT_EQ(group.GetAt(1).GetValue(), "c");

    CMultiArray brace("a{b,c}d,e");
    // A brace after other text opens no group. The whole item is one value, stored in quotes
    // because its comma would otherwise split it on the next reading.
    EXPECT_EQ(brace.GetAt(0).GetValue(), "\"a{b,c}\"");

    CMultiArray nested("a,{b,{c,d}},e");
    CMultiArray second = nested.GetAt(1);
    ASSERT_EQ(second.GetSize(), 2);
    EXPECT_EQ(second.GetAt(0).GetValue(), "b");
    EXPECT_EQ(second.GetAt(1).ToString(), "c,d");

    CMultiArray path("C:\\\\data\\\\m.vbf,x");
    // Parsing leaves the doubled backslashes in the value; only unescaping turns them into single
    // ones.
    EXPECT_EQ(UnescapeListText(path.GetAt(0).GetValue()), "C:\\data\\m.vbf");

    // GetAt outside the list, and of a value node, never fails.
    EXPECT_EQ(gaps.GetAt(7).ToString(), "");
    EXPECT_EQ(gaps.GetAt(-1).ToString(), "");
    CMultiArray value("v");
    // For a value, element 0 is the value itself. Reading it this way leaves the node a value, in
    // contrast to the index operator.
    EXPECT_EQ(value.GetAt(0).GetValue(), "v");
    EXPECT_EQ(value.GetAt(1).ToString(), "");
    EXPECT_TRUE(value.IsValue());
}

TEST(ListText, IndexingGrowsAndTurnsValuesIntoLists)
{
    CMultiArray empty;
    // The index operator alone changes the list: index 3 grows it to four empty elements, printed
    // as three commas.
    empty[3];
    EXPECT_EQ(empty.GetSize(), 4);
    EXPECT_EQ(empty.ToString(), ",,,");

    CMultiArray value("v");
    // The value moves into element 0 and two empty elements follow, so "v" prints as "v,,".
    value[2];
    EXPECT_EQ(value.ToString(), "v,,");

    CMultiArray negative;
    // A negative index is taken as 0.
    negative[-5] = CMultiArray("x");
    EXPECT_EQ(negative.ToString(), "x");

    // A value that needs quotes as an element gets them once it is one.
    CMultiArray quoted("\"x,y\"");
    EXPECT_EQ(quoted.ToString(), "x,y");
    quoted[0];
    EXPECT_EQ(quoted.ToString(), "\"x,y\"");
}

TEST(ListText, AddContainsAppendRemove)
{
    CMultiArray value("v");
    value.Add("w");
    EXPECT_EQ(value.ToString(), "v,w");
    // The text is parsed before it is added, so "p,q" becomes one group with two elements and not
    // two elements of the list.
    value.Add("p,q");
    EXPECT_EQ(value.ToString(), "v,w,{p,q}");
    value.Add("{}");
    EXPECT_EQ(value.ToString(), "v,w,{p,q},");
    // Elements are compared by their own printed text, which has no braces around it; this is why
    // "{p,q}" is not found.
    EXPECT_TRUE(value.Contains("p,q"));
    EXPECT_TRUE(value.Contains("w"));
    EXPECT_FALSE(value.Contains("{p,q}"));

    CMultiArray single("only");
    EXPECT_TRUE(single.Contains("only"));
    EXPECT_FALSE(single.IsValue()); // Contains indexes the list

    CMultiArray list("a,b");
    CMultiArray other("c");
    list.Append(other);
    EXPECT_EQ(list.ToString(), "a,b,c");
    // Append also turns its argument from a value into a list, so the caller's object changes.
    EXPECT_FALSE(other.IsValue());
    list.Append(list); // appends the elements it held before
    EXPECT_EQ(list.ToString(), "a,b,c,a,b,c");

    list.RemoveAt(1);
    EXPECT_EQ(list.ToString(), "a,c,a,b,c");
    // After the removal five elements are left, 0 to 4. Index 5 is just past the end and is
    // ignored, like the negative one.
    list.RemoveAt(5);
    list.RemoveAt(-1);
    EXPECT_EQ(list.ToString(), "a,c,a,b,c");
    CMultiArray gone("v");
    // On a value even an index outside the list has an effect: the node becomes a list and its
    // value is gone.
    gone.RemoveAt(3);
    EXPECT_FALSE(gone.IsValue());
    EXPECT_EQ(gone.ToString(), "");

    // Assignment from text returns the printed result; a one-value group reads as its value.
    CMultiArray assigned;
    EXPECT_EQ(assigned = std::string(" a , {b} "), "a,b");
}

TEST(ListText, CopiesAreDeepAndSelfAssignmentKeepsContent)
{
    CMultiArray original("a,{b,c}");
    CMultiArray copy = original;
    // Changes a node two levels down, which would show in the original if the copy shared its
    // children.
    copy[1][0] = CMultiArray("z");
    EXPECT_EQ(original.ToString(), "a,{b,c}");
    EXPECT_EQ(copy.ToString(), "a,{z,c}");

    CMultiArray &alias = original;
    // An assignment that freed the old content first would lose it here, as source and target are
    // the same node.
    original = alias;
    EXPECT_EQ(original.ToString(), "a,{b,c}");

    // Assigning a node its own descendant.
    original = original[1];
    // The element taken over was itself freed with the old content, so it had to be saved before
    // that.
    EXPECT_EQ(original.ToString(), "b,c");
    // The text comes from a child of the node that is being parsed anew; the list "b,c" becomes
    // the single value "b".
    original.Parse(original[0].GetValue());
    EXPECT_EQ(original.ToString(), "b");
}

// Values short enough to be kept inside a node and values kept apart from it, around the
// boundary, through every operation that moves, copies or frees them.
TEST(ListText, ValuesOfEveryLengthSurviveEveryOperation)
{
    // Lengths 1, 15, 16, 16 and 300. The fourth has 4 + 12 characters and holds an escaped comma,
    // so it must not be split when it stands in a list.
    const std::string values[] = {"v", std::string(15, 'f'), std::string(16, 's'), "a\\,b" + std::string(12, 'e'),
                                  std::string(300, 'l')};
    for (const std::string &v : values) {
        SCOPED_TRACE(v.size());
        const CMultiArray value(v);
        EXPECT_TRUE(value.IsValue());
        EXPECT_EQ(value.GetValue(), v);
        EXPECT_EQ(value.ValueText(), v);
        EXPECT_EQ(CMultiArray(value).GetValue(), v);
        EXPECT_EQ(value.GetAt(0).GetValue(), v);

        // The value appears three times: twice at the top and once as the first element of the
        // group at index 2.
        const std::string text = v + "," + v + ",{" + v + ",x}";
        CMultiArray list(text);
        EXPECT_EQ(list.ToString(), text);
        EXPECT_EQ(list.GetAt(1).GetValue(), v);
        EXPECT_EQ(list[2][0].GetValue(), v);
        EXPECT_TRUE(list.Children()[2].Children()[1].IsValue());

        // The value moves into element 0, and stays there as the children's block grows.
        CMultiArray grown(v);
        // Turns the value into a list of 41 elements; the later index 500 makes it 501, which
        // forces the block to grow again.
        grown[40];
        EXPECT_EQ(grown.GetSize(), 41);
        EXPECT_EQ(grown.GetAt(0).GetValue(), v);
        grown[1] = CMultiArray(v);
        grown[500];
        EXPECT_EQ(grown.GetAt(0).GetValue(), v);
        EXPECT_EQ(grown.GetAt(1).GetValue(), v);
        // Removing the first element shifts the rest down: the value from element 1 is now element
        // 0, the empty one follows, and 501 becomes 500.
        grown.RemoveAt(0);
        EXPECT_EQ(grown.GetSize(), 500);
        EXPECT_EQ(grown.GetAt(0).GetValue(), v);
        EXPECT_EQ(grown.GetAt(1).ToString(), "");

        // Taking over one's own descendant, by moving and by copying.
        CMultiArray tree(text);
        // The source is a child of the target, so it must be taken out before the target's old
        // children are freed.
        tree = std::move(tree[2]);
        EXPECT_EQ(tree.ToString(), v + ",x");
        tree = tree.GetAt(0);
        EXPECT_EQ(tree.GetValue(), v);
        tree.Add(v);
        EXPECT_EQ(tree.ToString(), v + "," + v);
    }
}

TEST(ListText, SplitReportsItemsAndSingleFlag)
{
    struct Case {
        std::string text;
        std::vector<std::string> items;
        bool single;
    };
    // A group alone gives one item too, without its braces, but the flag stays false. That is how
    // a caller tells "{a,b}" from a single value such as "abc".
    const Case cases[] = {
        {"a,b", {"a", "b"}, false},
        {"abc", {"abc"}, true},
        {"{a,b}", {"a,b"}, false},
        {"a{b,c}d", {"\"a{b,c}\""}, true},
        {"x=\"1,2\"", {"x=\"1,2\""}, true},
        {",", {"", ""}, false},
        {"  ", {}, false},
    };
    for (const Case &c : cases) {
        // Starts with an old entry to show that the result replaces what the vector held.
        std::vector<std::string> items{"stale"};
        std::string buffer = c.text;
        // Starts as the opposite of what is expected, so a call that never sets the flag fails.
        bool single = !c.single;
        EXPECT_EQ(SplitListText(items, buffer, &single), static_cast<int>(c.items.size())) << c.text;
        EXPECT_EQ(items, c.items) << c.text;
        EXPECT_EQ(single, c.single) << c.text;
    }
}

TEST(ListText, EscapeAndUnescape)
{
    // Braces, quotes, commas and backslashes each get a backslash in front; other characters stay.
    EXPECT_EQ(EscapeListText("{a\"b,c\\}"), "\\{a\\\"b\\,c\\\\\\}");
    EXPECT_EQ(UnescapeListText("\\{a\\\"b\\,c\\\\\\}"), "{a\"b,c\\}");
    EXPECT_EQ(EscapeListText("C:\\data\\m.vbf"), "C:\\\\data\\\\m.vbf");
    // Unescaping drops the backslash before any character. A plain path loses its separators this
    // way, so it has to be escaped first.
    EXPECT_EQ(UnescapeListText("C:\\data\\m.vbf"), "C:datam.vbf");
    EXPECT_EQ(UnescapeListText("end\\"), "end");
    EXPECT_EQ(UnescapeListText("a\\,b"), "a,b");

    // Escaped values survive a round trip through a list whatever they hold.
    const std::string nasty = "/data/{odd}, \"name\"\\x.vbf";
    CMultiArray list;
    // Add parses its text, so without the escaping the comma and the braces in the name would be
    // read as list syntax.
    list.Add(EscapeListText(nasty));
    list.Add("tail");
    CMultiArray reread(list.ToString());
    EXPECT_EQ(UnescapeListText(reread.GetAt(0).GetValue()), nasty);
}

// A caller that takes names as list text learns which items reading would change, so it can
// refuse them instead of using the name they read as. Item i stands for element i.
TEST(ListText, WrittenItemsTellWhichReadingChanges)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::pair<std::string, bool>> items; // as written, read whole
    };
    // Blanks before an item are not part of it and do no harm. Blanks at its end are kept in the
    // written form and mark the item as changed, unless they follow a closing quote. Raw braces
    // inside a name, or text beside quotes, change it too. A group passes only if it prints back
    // exactly as written: "{a,b}" does, "{a, b }" loses its blanks.
    const Case cases[] = {
        {"Plain", "/d/a.vbf,/d/b.vbf", {{"/d/a.vbf", true}, {"/d/b.vbf", true}}},
        {"BlanksBeforeItems", " /d/a.vbf,\t/d/b.vbf", {{"/d/a.vbf", true}, {"/d/b.vbf", true}}},
        {"Empty", "", {}},
        {"OnlyBlanks", " \n", {}},
        {"EmptyItems", ",", {{"", true}, {"", true}}},
        {"TrailingBlank", "/d/m.vbf ", {{"/d/m.vbf ", false}}},
        {"TrailingBlankBeforeComma", "/d/m.vbf ,/d/b.vbf", {{"/d/m.vbf ", false}, {"/d/b.vbf", true}}},
        {"TrailingNewLine", "/d/m.vbf\n", {{"/d/m.vbf\n", false}}},
        {"EscapedTrailingBlank", "/d/m.vbf\\ ", {{"/d/m.vbf\\ ", false}}},
        {"QuotedTrailingBlank", "\"/d/m.vbf \"", {{"\"/d/m.vbf \"", false}}},
        {"QuotedTab", "a,\"/d/m.vbf\t\"", {{"a", true}, {"\"/d/m.vbf\t\"", false}}},
        {"QuotedInnerBlank", "\"/d/m n.vbf\"", {{"\"/d/m n.vbf\"", true}}},
        {"QuotedComma", "\"/d/a,b.vbf\"", {{"\"/d/a,b.vbf\"", true}}},
        {"BlankAfterClosingQuote", "\"/d/a.vbf\" ,b", {{"\"/d/a.vbf\" ", true}, {"b", true}}},
        {"TextBeforeQuote", "/d/quo\"te.vbf", {{"/d/quo\"te.vbf", false}}},
        {"TextAfterQuote", "\"/d/a\".vbf", {{"\"/d/a\".vbf", false}}},
        {"RawBraces", "/d/{whole}.vbf", {{"/d/{whole}.vbf", false}}},
        {"LeadingGroupWithTail", "{whole}.vbf,x", {{"{whole}.vbf", false}, {"x", true}}},
        {"TextAfterInnerGroup", "/d/br{a}ce.vbf", {{"/d/br{a}ce.vbf", false}}},
        {"GroupReadAsWritten", "{a,b},c", {{"{a,b}", true}, {"c", true}}},
        {"GroupDropsBlanks", "{a, b },c", {{"{a, b }", false}, {"c", true}}},
        {"NestedGroup", "{{a}}", {{"{{a}}", false}}},
        {"QuotedBlankInGroup", "{\"a \"}", {{"{\"a \"}", false}}},
        {"EscapedForms",
         "/d/\\{whole\\}.vbf,/d/a\\,b\\ c.vbf",
         {{"/d/\\{whole\\}.vbf", true}, {"/d/a\\,b\\ c.vbf", true}}},
        {"Assignment", "k=\"v \"", {{"k=\"v \"", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, bool>> items;
        for (const WrittenListItem &item : ReadWrittenListItems(c.text))
            items.emplace_back(item.written, item.readWhole);
        EXPECT_EQ(items, c.items);
        const CMultiArray list(c.text);
        // The two readings must agree on the count, or item i would no longer stand for element i.
        EXPECT_EQ(static_cast<int>(items.size()), list.GetCount());
    }
}

// A path in list text: the escapes EscapeListText writes come out, a backslash before any other
// character stays part of the name.
TEST(ListText, UnescapeListPathUndoesEscapingAndKeepsOtherBackslashes)
{
    for (const std::string path : {"/d/{odd}, \"name\"\\x.vbf", "/d/back\\slash.vbf", "/d/end\\", "plain"})
        EXPECT_EQ(UnescapeListPath(EscapeListText(path)), path) << path;
    EXPECT_EQ(UnescapeListPath("/d/back\\slash.vbf"), "/d/back\\slash.vbf");
    EXPECT_EQ(UnescapeListPath("/d/a\\,b\\{c\\}\\\"\\\\.vbf"), "/d/a,b{c}\"\\.vbf");
    // Escaping never puts a backslash before a blank, so this one belongs to the name and stays.
    EXPECT_EQ(UnescapeListPath("/d/blank\\ "), "/d/blank\\ ");
    // A single backslash at the end is kept here, while UnescapeListText drops it.
    EXPECT_EQ(UnescapeListPath("end\\"), "end\\");
}

// Nesting has no depth limit: every level is parsed as a list and printed back whole.
TEST(ListText, NestingOfAnyDepthPrintsBackWhole)
{
    // 255 to 257 lie around the range of one byte, where a level counter that is too narrow would
    // wrap.
    for (int depth : {1, 2, 3, 16, 255, 256, 257, 300, 1000, 4999, 5000}) {
        SCOPED_TRACE(depth);
        const std::string open(static_cast<std::size_t>(depth), '{');
        const std::string close(static_cast<std::size_t>(depth), '}');
        struct Case {
            std::string text;
            std::string printed;
        };
        // Take depth 3 for the unclosed group: "{{{a" prints as "{{a}}". The innermost group holds
        // just one value and prints without its braces, so one level fewer appears. Nested empty
        // groups print as nothing at all.
        for (const Case &c : {Case{open + "\"x\",y" + close, open + "x,y" + close}, Case{open + close, ""},
                              Case{open + "a,b" + close + ",c", open + "a,b" + close + ",c"},
                              // An unclosed group ends with the text; a value child prints bare.
                              Case{open + "a", open.substr(1) + "a" + close.substr(1)}, Case{open, ""}}) {
            // Names the case by up to 8 characters after the opening braces, which keeps thousands
            // of braces out of the message.
            SCOPED_TRACE(c.text.substr(static_cast<std::size_t>(depth), 8));
            CMultiArray list(c.text);
            EXPECT_EQ(list.ToString(), c.printed);
            // A copy is as deep as the original.
            const CMultiArray copy(list);
            EXPECT_EQ(copy.ToString(), c.printed);
        }
        CMultiArray list(open + "\"x\",y" + close);
        // Walks down by pointer into the list's own nodes, so the list must stay alive and
        // unchanged during the loop. Each level has exactly one child until the innermost group
        // with x and y.
        const CMultiArray *node = &list;
        for (int level = 0; level < depth; ++level) {
            ASSERT_EQ(node->GetSize(), 1) << level;
            node = &node->Children()[0];
        }
        ASSERT_EQ(node->GetSize(), 2);
        EXPECT_EQ(node->GetAt(0).GetValue(), "x");
        EXPECT_EQ(node->GetAt(1).GetValue(), "y");
    }
}

// Very deep texts neither exhaust the stack (parsing, printing, copying and freeing) nor take
// time that grows with the square of the depth.
TEST(ListText, VeryDeepNestingIsLinear)
{
    // With a common stack of 8 MiB this depth leaves less than 28 bytes per level, too little for
    // one recursive call each.
    const std::size_t levels = 300000;
    const std::string text = std::string(levels, '{') + "a,b" + std::string(levels, '}') + ",c";
    CMultiArray list(text);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(1).GetValue(), "c");
    EXPECT_EQ(list.ToString(), text);
    CMultiArray copy;
    copy = list;
    // Replacing the list frees its deep tree while the copy still holds its own, which is printed
    // next.
    list = CMultiArray("z");
    EXPECT_EQ(copy.ToString().size(), text.size());

    // Unbalanced openers only.
    CMultiArray open(std::string(levels, '{'));
    // Every group ends with the text and the innermost is empty, so nothing is printed. Leaving
    // the test then frees this tree and the copy.
    EXPECT_EQ(open.ToString(), "");
}

} // namespace
