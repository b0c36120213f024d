/*
 * Checks the small text helpers of tyrserver against fixed values: brace-text escaping, medium
 * names, display names of measurements, error texts and the printable form of file names. Medium
 * and display names come from tables that feed one parameterised test each, so every row is
 * reported as a case of its own. The tests share no state and can run in any order.
 */
#include "tyrserver/bracetext.h"

#include <gtest/gtest.h>

using namespace tyrserver;

TEST(BraceText, EscapeAndUnescapeRoundTrip)
{
    // Seven characters, of which five (both braces, comma, quote and backslash) get a backslash in
    // front: 7 + 5 = 12.
    const std::string seven = "a{b},\"\\";
    const std::string escaped = EscapeBraceText(seven);
    EXPECT_EQ(escaped, "a\\{b\\}\\,\\\"\\\\");
    EXPECT_EQ(escaped.size(), 12u);
    EXPECT_EQ(UnescapeBraceText(escaped), seven);
    EXPECT_EQ(EscapeBraceText(""), "");
}

TEST(BraceText, UnescapeKeepsAnyEscapedCharacterAndDropsATrailingBackslash)
{
    EXPECT_EQ(UnescapeBraceText("a\\b"), "ab");
    EXPECT_EQ(UnescapeBraceText("ab\\"), "ab");
    // Of the three backslashes the first escapes the second, which stays; the third has nothing to
    // escape and is dropped.
    EXPECT_EQ(UnescapeBraceText("\\\\\\"), "\\");
}

struct MediumCase {
    const char *name;
    StorageMedium medium;
};

class MediumName : public ::testing::TestWithParam<MediumCase> {};

TEST_P(MediumName, MapsToItsIndex)
{
    EXPECT_EQ(MediumIndexFromName(GetParam().name), GetParam().medium) << GetParam().name;
}

// Case does not matter, but the start of the name does: "Local (C)" is found, while "my local" and
// " hdd" with its leading blank are unknown.
INSTANTIATE_TEST_SUITE_P(Names, MediumName,
                         ::testing::Values(MediumCase{"Internal Flash", SmInternalFlash},
                                           MediumCase{"INTERNAL FLASH", SmInternalFlash},
                                           MediumCase{"HDD", SmHdd}, MediumCase{"removable", SmRemovable},
                                           MediumCase{"Local (C)", SmLocal}, MediumCase{"local", SmLocal},
                                           MediumCase{"my local", SmUnknown},
                                           MediumCase{" hdd", SmUnknown}, MediumCase{"", SmUnknown}));

struct DisplayCase {
    const char *path;
    const char *display;
};

class DisplayName : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayName, NamesTheMeasurement)
{
    EXPECT_EQ(MeasDisplayName(GetParam().path), GetParam().display) << GetParam().path;
}

// The last path component decides, after either kind of slash and with a trailing one ignored.
// Leading zeros go, so E0012 becomes 12, and a number too large for 64 signed bits stops at the
// highest value. A name of no known form is shown as it is.
INSTANTIATE_TEST_SUITE_P(
    Paths, DisplayName,
    ::testing::Values(DisplayCase{"\\MEAS\\E0012\\", "Event 12"}, DisplayCase{"B:\\MEAS\\PROFILE", "Profile Report"},
                      DisplayCase{"P_RPT003", "Periodical Report 3"}, DisplayCase{"\\MEAS\\R0007", "Recording 7"},
                      DisplayCase{"/home/u/data/R0007", "Recording 7"}, DisplayCase{"E0", "Event 0"},
                      DisplayCase{"E099999999999999999999999", "Event 9223372036854775807"},
                      DisplayCase{"\\MEAS\\S0001.VBF", "S0001.VBF"}, DisplayCase{"", ""}));

TEST(BraceText, ErrorCodeTexts)
{
    EXPECT_EQ(ErrorCodeText(0), "OK");
    EXPECT_EQ(ErrorCodeText(-63000), "Transfer cancelled");
    EXPECT_EQ(ErrorCodeText(-63001), "Could not connect");
    EXPECT_EQ(ErrorCodeText(-63006), "Error getting source fileInfo");
    EXPECT_EQ(ErrorCodeText(-63007), "Failed");
    // The neighbours of the named codes, -63007 and -62999, get the same general text as an
    // unrelated 5.
    EXPECT_EQ(ErrorCodeText(-62999), "Failed");
    EXPECT_EQ(ErrorCodeText(5), "Failed");
}

TEST(BraceText, ShownNamesCanNeitherBreakNorReverseTheTextAroundThem)
{
    struct Case {
        const char *name;
        const char *shown;
    };
    // Control characters, direction marks and bytes that are not valid UTF-8 are written as
    // escapes, while other letters and signs stay. A backslash is not doubled, so the shown text
    // cannot be turned back into the name without doubt.
    const Case cases[] = {
        {"plain.vbf", "plain.vbf"},
        {"line\r\nbreak.vbf", "line\\r\\nbreak.vbf"},
        {"tab\tbell\a", "tab\\tbell\\x07"},
        {"report\xE2\x80\xAEtxt.exe", "report\\u202Etxt.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202A\\u202B\\u202C\\u202D"},
        {"\xE2\x81\xA6isolate\xE2\x81\xA9", "\\u2066isolate\\u2069"},
        {"mark\xE2\x80\x8F\xD8\x9C", "mark\\u200F\\u061C"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"}, // letters and signs stay
        {"bad\xFF", "bad\\xFF"},
        {"back\\slash", "back\\slash"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
}
