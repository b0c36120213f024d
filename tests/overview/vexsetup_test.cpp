#include "overview/setup/vexsetup.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

using namespace overview;

namespace {

CSetupValue parsed(const std::string &text)
{
    CSetupValue value;
    value.Parse(text);
    return value;
}

TEST(VexSetup, MissingKeyGivesDefaultAndBooleansReadAsIntegers)
{
    CVexSetup setup;
    EXPECT_EQ(setup.GetInt("S", "K", 7), 7);
    EXPECT_FALSE(setup.Exists("S", "K"));
    EXPECT_EQ(setup.GetString("S", "K", "dflt"), "dflt");

    setup.SetBool("S", "K", true);
    EXPECT_TRUE(setup.Exists("S", "K"));
    EXPECT_EQ(setup.GetInt("S", "K", 7), 1);
    setup.SetBool("S", "K", false);
    EXPECT_EQ(setup.GetInt("S", "K", 7), 0);
    EXPECT_EQ(setup.GetString("S", "K", ""), "false");
}

TEST(VexSetup, NamesCompareWithoutCaseAndKeepFirstSpellingAndPosition)
{
    CVexSetup setup;
    setup.SetInt("Sec", "Key", 1);
    setup.SetInt("Sec", "Other", 2);
    EXPECT_EQ(setup.GetInt("SEC", "key", 0), 1);

    setup.SetInt("sec", "KEY", 5);
    const CSetupMode *general = setup.Mode(setupmode::GENERAL);
    ASSERT_NE(general, nullptr);
    ASSERT_EQ(general->SectionNames(), std::vector<std::string>{"Sec"});
    EXPECT_EQ(general->Sections()[0].Keys(), (std::vector<std::string>{"Key", "Other"}));
    EXPECT_EQ(setup.GetInt("Sec", "Key", 0), 5);
    EXPECT_EQ(setup.GetSectionKeys("SEC", false), "Key,Other");
}

struct NumberTextCase {
    double value;
    const char *text;
};

class NumberText : public testing::TestWithParam<NumberTextCase> {};

TEST_P(NumberText, SetNumberStoresTheNumberText)
{
    CVexSetup setup;
    setup.SetNumber("S", "K", GetParam().value);
    EXPECT_EQ(setup.GetString("S", "K", ""), GetParam().text);
    CSetupValue value;
    ASSERT_TRUE(setup.Lookup("S", "K", value));
    EXPECT_EQ(value.Type(), CSetupValue::kNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberText,
    testing::Values(NumberTextCase{5, "5"}, NumberTextCase{-2.0, "-2"}, NumberTextCase{2.5, "2.500"},
                    NumberTextCase{0.0004, "0.000"}, NumberTextCase{-3, "-3"},
                    NumberTextCase{-2147483648.0, "-2147483648"}, NumberTextCase{2147483647.0, "2147483647"},
                    NumberTextCase{2147483648.0, "2147483648.000"}, NumberTextCase{3e9, "3000000000.000"},
                    NumberTextCase{1e30, "1000000000000000019884624838656.000"},
                    NumberTextCase{-1e30, "-1000000000000000019884624838656.000"}));

struct ReadCase {
    const char *fileText; // as it stands after " = "
    int type;
    const char *text;
    double number;
    bool boolean;
    int integer;
};

class ValueReading : public testing::TestWithParam<ReadCase> {};

TEST_P(ValueReading, FileTextParsesToTypeTextNumberAndBoolean)
{
    const ReadCase &c = GetParam();
    CSetupValue value = parsed(c.fileText);
    EXPECT_EQ(value.Type(), c.type);
    EXPECT_EQ(value.Text(), c.text);
    EXPECT_DOUBLE_EQ(value.AsDouble(), c.number);
    EXPECT_EQ(value.AsBool(), c.boolean);

    CVexSetup setup;
    setup.SetValue("S", "K", value);
    EXPECT_EQ(setup.GetInt("S", "K", -99), c.integer);
}

constexpr int kB = CSetupValue::kBoolean, kN = CSetupValue::kNumber, kS = CSetupValue::kString,
              kE = CSetupValue::kEmpty;

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueReading,
    testing::Values(ReadCase{"TRUE", kB, "true", 1, true, 1}, ReadCase{" Off ", kB, "off", 0, false, 0},
                    ReadCase{"on", kB, "on", 1, true, 1}, ReadCase{"", kE, "", 0, false, 0},
                    ReadCase{"12.5", kN, "12.5", 12.5, true, 12},
                    ReadCase{"1e3", kN, "1e3", 1000, true, 1000},
                    ReadCase{"-7.9", kN, "-7.9", -7.9, true, -7}, ReadCase{"1:30", kN, "1:30", 1, true, 1},
                    ReadCase{"-", kN, "-", 0, false, 0}, ReadCase{"0", kN, "0", 0, false, 0},
                    ReadCase{"12abc", kS, "12abc", 12, false, 12}, ReadCase{"abc", kS, "abc", 0, false, 0},
                    ReadCase{"'x'", kS, "'x'", 0, false, 0}, ReadCase{"\"abc\"", kS, "abc", 0, false, 0},
                    ReadCase{"\"true\"", kS, "true", 0, true, 0},
                    ReadCase{"\"a \"q\" b\"", kS, "a \"q\" b", 0, false, 0},
                    // Out-of-range numbers saturate instead of converting undefinedly.
                    ReadCase{"1e30", kN, "1e30", 1e30, true, INT_MAX},
                    ReadCase{"-1e30", kN, "-1e30", -1e30, true, INT_MIN},
                    ReadCase{"1e400", kN, "1e400", HUGE_VAL, true, INT_MAX},
                    // Only plain decimal notation is a number: no hex, no inf.
                    ReadCase{"0x1A", kS, "0x1A", 0, false, 0}, ReadCase{"inf", kS, "inf", 0, false, 0},
                    ReadCase{"1e", kN, "1e", 1, true, 1}, ReadCase{".5e1", kN, ".5e1", 5, true, 5}));

TEST(VexSetup, SectionKeysSkipOnlyValuesEqualToFalse)
{
    CVexSetup setup;
    const char *lines[][2] = {{"a", "false"}, {"b", "off"}, {"c", "0"}, {"d", "\"false\""}, {"e", ""},
                              {"f", "true"},  {"g", "0.5"}, {"h", "x"}, {"i", "0.000"}};
    for (auto &line : lines)
        setup.SetValue("S", line[0], parsed(line[1]));
    EXPECT_EQ(setup.GetSectionKeys("S", false), "a,b,c,d,e,f,g,h,i");
    EXPECT_EQ(setup.GetSectionKeys("S", true), "e,f,g,h");
    EXPECT_EQ(setup.GetSectionKeys("missing", false), "");
}

TEST(VexSetup, ModeNamesAndNumbers)
{
    EXPECT_EQ(CVexSetup::ModeFromName("fft"), 5);
    EXPECT_EQ(CVexSetup::ModeFromName("LevTime"), 0);
    EXPECT_EQ(CVexSetup::ModeFromName("Surveys"), 6);
    EXPECT_EQ(CVexSetup::ModeFromName(""), 6);
    EXPECT_EQ(CVexSetup::ModeFromName(" REV"), 6);
    EXPECT_EQ(CVexSetup::ModeName(9), "GENERAL");
    EXPECT_EQ(CVexSetup::ModeName(-1), "GENERAL");
    EXPECT_EQ(CVexSetup::ModeName(3), "SURVEY");
}

TEST(VexSetup, ResetEmptiesModesAndSelectsGeneral)
{
    CVexSetup setup;
    setup.Serialize(std::string("@2.0\r\nhead\r\n2\r\n!POWER\r\n[S]\r\nk = 1\r\n"));
    ASSERT_EQ(setup.CurrentMode(), setupmode::POWER);
    ASSERT_TRUE(setup.Exists("S", "k"));
    setup.Reset();
    EXPECT_EQ(setup.CurrentMode(), setupmode::GENERAL);
    EXPECT_EQ(setup.Header(), "head");
    for (int mode = 0; mode <= 6; ++mode) {
        ASSERT_NE(setup.Mode(mode), nullptr);
        EXPECT_TRUE(setup.Mode(mode)->IsEmpty());
    }
}

TEST(VexSetup, ValuesEqualByNumberMeaningOrText)
{
    EXPECT_TRUE(parsed("1").Equals(parsed("true")));
    EXPECT_TRUE(parsed("2.0").Equals(parsed("2")));
    EXPECT_TRUE(parsed("on").Equals(parsed("TRUE")));
    EXPECT_FALSE(parsed("\"True\"").Equals(parsed("\"true\"")));
    EXPECT_FALSE(parsed("").Equals(CSetupValue()));
}

} // namespace
