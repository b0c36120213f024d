/*
 * Checks two ways of reading a command line. The switch parsers take the whole line as one string
 * and compare what follows each delimiter with the switch names, while ParseShellCommand takes an
 * argv array, whose elements may hold blanks of their own. RawCommandLine joins such an array into
 * the one-string form.
 */
#include "app/commandline.h"

#include <gtest/gtest.h>

#include <vector>

using namespace app;

TEST(AppCommandLine, FindOneOfGivesTheRestAfterTheFirstDelimiter)
{
    // Later delimiters stay in the rest, so a line can be walked by passing each result back in:
    // "a -b /c" gives "b /c", then "c", then nullopt.
    EXPECT_EQ(FindOneOf("a -b /c", "-/"), std::optional<std::string_view>("b /c"));
    EXPECT_EQ(FindOneOf("b /c", "-/"), std::optional<std::string_view>("c"));
    EXPECT_EQ(FindOneOf("abc", "-/"), std::nullopt);
    EXPECT_EQ(FindOneOf("", "-/"), std::nullopt);
    // A delimiter at the very end gives an empty rest, which is not the same as nullopt.
    EXPECT_EQ(FindOneOf("x-", "-/"), std::optional<std::string_view>(""));
}

// The whole rest after a delimiter must equal the switch, ignoring case, so even a trailing blank
// spoils it. "/opt/vex/VexRoam /REGSERVER" yields three path pieces that do not match before the
// rest is "REGSERVER".
TEST(AppCommandLine, ModuleStartRecognisesASwitchOnlyAsTheLastThingOnTheLine)
{
    struct Case {
        const char *line;
        ModuleRegistration expected;
    } cases[] = {
        {"VexRoam", ModuleRegistration::Register},
        {"VexRoam RegServer", ModuleRegistration::Register}, // no delimiter: plain registration
        {"VexRoam /RegServer", ModuleRegistration::RegServer},
        {"VexRoam -regserver", ModuleRegistration::RegServer},
        {"/opt/vex/VexRoam /REGSERVER", ModuleRegistration::RegServer},
        {"VexRoam /RegServer x.vxr", ModuleRegistration::None},
        {"VexRoam /RegServer ", ModuleRegistration::None},
        {"VexRoam -UnregServer", ModuleRegistration::UnregServer},
        {"VexRoam /unregserver", ModuleRegistration::UnregServer},
        {"/usr/bin/VexRoam", ModuleRegistration::None}, // a path with "/" finds tokens
        {"/opt/vex-haul/VexRoam", ModuleRegistration::None},
        {"VexRoam -Embedding", ModuleRegistration::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseModuleSwitches(c.line), c.expected) << c.line;
}

// A bare word counts here, but it must still come last: "RegServer now" leaves the rests
// "RegServer now" and "now", and neither matches.
TEST(AppCommandLine, StartUpAlsoSplitsAtBlanks)
{
    struct Case {
        const char *line;
        StartupSwitch expected;
    } cases[] = {
        {"VexRoam RegServer", StartupSwitch::RegServer},
        {"VexRoam /RegServer", StartupSwitch::RegServer},
        {"/usr/bin/VexRoam -REGSERVER", StartupSwitch::RegServer},
        {"VexRoam RegServer now", StartupSwitch::None},
        {"VexRoam -UnregServer", StartupSwitch::UnregServer},
        {"VexRoam unregserver", StartupSwitch::UnregServer},
        {"VexRoam /home/u/a.vxr", StartupSwitch::None},
        {"VexRoam", StartupSwitch::None},
        {"VexRoam -Embedding", StartupSwitch::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseStartupSwitches(c.line), c.expected) << c.line;
}

TEST(AppCommandLine, ShellCommandFlagsAndFileName)
{
    auto parse = [](std::vector<const char *> args) {
        args.insert(args.begin(), "VexRoam");
        // The array has no null pointer after its last element, so the parser must go by the
        // count.
        return ParseShellCommand(static_cast<int>(args.size()), args.data());
    };
    ShellCommand embedded = parse({"-Embedding"});
    EXPECT_TRUE(embedded.embedding);
    EXPECT_FALSE(embedded.automation);
    EXPECT_TRUE(embedded.fileName.empty());

    EXPECT_TRUE(parse({"/AUTOMATION"}).automation);
    EXPECT_TRUE(parse({"-Unregister"}).unregister);
    EXPECT_TRUE(parse({"/unregserver", "x.vxr"}).unregister);

    // A path is a file name even though it begins with "/"; unknown "-" flags are skipped.
    ShellCommand open = parse({"-nosplash", "/home/u/My Templates/a.vxr", "b.vxr"});
    // The first file name wins over "b.vxr", and its blanks do not split it.
    EXPECT_EQ(open.fileName, "/home/u/My Templates/a.vxr");
    EXPECT_FALSE(open.embedding || open.automation || open.unregister);
}

TEST(AppCommandLine, RawLineJoinsTheArgumentsWithBlanks)
{
    const char *argv[] = {"/usr/bin/VexRoam", "-RegServer"};
    EXPECT_EQ(RawCommandLine(2, argv), "/usr/bin/VexRoam -RegServer");
}
