/*
 * Runs a table of byte strings through DisplayText twice, with the default treatment of control
 * characters and with Controls::Keep. Bytes that form no valid UTF-8 are escaped in both modes,
 * one by one with upper-case hex digits, while control characters are escaped only by default. A
 * backslash in the input is not doubled, so the result is for showing and cannot be turned back
 * into the bytes with certainty.
 */
#include "common/displaytext.h"

#include <gtest/gtest.h>

#include <string>

using namespace common;

// Bytes that are no UTF-8 and control characters become visible escapes; text stays text.
TEST(DisplayText, OddBytesAreEscapedAndTextKept)
{
    const struct {
        std::string bytes;
        const char *escaped; ///< Controls::Escape
        const char *kept;    ///< Controls::Keep
    } cases[] = {
        {"plain name.vbf", "plain name.vbf", "plain name.vbf"},
        {"M\xc3\xa9sure \xe2\x82\xac \xf0\x9f\x8e\xb5", "M\xc3\xa9sure \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "M\xc3\xa9sure \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"M\xe9sure", "M\\xE9sure", "M\\xE9sure"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\tc\rd"},
        {"esc\x1b del\x7f", "esc\\x1B del\\x7F", "esc\x1b del\x7f"},
        {"cut \xe2\x82", "cut \\xE2\\x82", "cut \\xE2\\x82"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xC0\\xAF \\xE0\\x80\\xAF", "overlong \\xC0\\xAF \\xE0\\x80\\xAF"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80", "surrogate \\xED\\xA0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xF4\\x90\\x80\\x80", "beyond \\xF4\\x90\\x80\\x80"},
        {"back\\slash", "back\\slash", "back\\slash"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        // Names the case by its escaped form, which stays printable where the raw bytes may not.
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(DisplayText(c.bytes), c.escaped);
        EXPECT_EQ(DisplayText(c.bytes, Controls::Keep), c.kept);
    }
}
