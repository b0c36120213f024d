// Every command of the simulated server, its reply read the way the callers read it.

#include "common/listtext.h"
#include "vexsrvworld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using vexsrvtest::Ask;
using vexsrvtest::WorldScope;

namespace {

std::vector<std::string> Split(std::string text)
{
    std::vector<std::string> items;
    SplitListText(items, text);
    return items;
}

/// The position of @p name in a file-list header (its last occurrence), -1 when absent.
int Column(const std::string &header, const std::string &name)
{
    const std::vector<std::string> names = Split(header);
    for (int i = static_cast<int>(names.size()) - 1; i >= 0; --i)
        if (names[static_cast<std::size_t>(i)] == name)
            return i;
    return -1;
}

/// The rows of a file list as name -> fields; the name is unescaped.
std::vector<std::vector<std::string>> Rows(const std::string &reply)
{
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> elements = Split(reply);
    for (std::size_t i = 1; i < elements.size(); ++i)
        rows.push_back(Split(elements[i]));
    return rows;
}

/// The leading decimal number of @p text after its braces are removed.
double LeadingNumber(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '{' || c == '}'; }),
               text.end());
    return std::atof(text.c_str());
}

TEST(SimReplies, ConnectionAndIdentity)
{
    WorldScope world;
    std::string error;
    const auto instruments = vexsrv::ListWorld(world.world(), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(instruments.size(), 3u);
    const auto &vex575 = instruments[2];
    ASSERT_EQ(vex575.id, "vex575-file");

    auto server = vexsrv::CreateVexServer();
    ASSERT_TRUE(server);
    // The client's reconnect compares the reply lower-cased, the connect flow exactly.
    std::string text = Ask(*server, "SetConnection " + vex575.connection);
    std::transform(text.begin(), text.end(), text.begin(), ::tolower);
    EXPECT_EQ(text, "ok");
    // The connect flow's chosen connection carries the client descriptor in element 1.
    CMultiArray chosen(vex575.connection);
    chosen[1].Add("client={vexhaul,1,2},interactive,modem,service");
    EXPECT_EQ(Ask(*server, "setconnection " + chosen.ToString()), "OK");
    EXPECT_EQ(Ask(*server, "GetMsg"),
              "Connected to vex575 3001234 (vex575-file)\nConnected to vex575 3001234 (vex575-file)");
    EXPECT_EQ(Ask(*server, "GetMsg"), "OK");

    // Node text and model: element 0, "." read as ",", exactly two elements.
    const std::string connection = Ask(*server, "getconnection");
    EXPECT_EQ(connection, vex575.connection);
    std::string model = CMultiArray(connection).GetAt(0).GetText();
    EXPECT_EQ(model, "vex575.usb");
    std::replace(model.begin(), model.end(), '.', ',');
    EXPECT_EQ(CMultiArray(model).GetCount(), 2);

    // "getver": every leading character found in "Version: " removed.
    std::string version = Ask(*server, "getver");
    version.erase(0, version.find_first_not_of("Version: "));
    EXPECT_EQ(version, "2.31");
    EXPECT_EQ(Ask(*server, "getid"), "VEX575_FILE");

    // A stored connection text (the template's) connects a fresh server to the same instrument.
    auto again = vexsrv::CreateVexServer();
    EXPECT_EQ(Ask(*again, "SetConnection " + connection), "OK");
    EXPECT_EQ(Ask(*again, "getid"), "VEX575_FILE");
    // Without an "instrument=" option the model text picks the instrument.
    auto byModel = vexsrv::CreateVexServer();
    EXPECT_EQ(Ask(*byModel, "SetConnection vex412.com1"), "OK");
    EXPECT_EQ(Ask(*byModel, "getid"), "VEX412");

    EXPECT_EQ(Ask(*server, "disconnect"), "OK");
    EXPECT_EQ(Ask(*server, "getid"), "ERROR");
    EXPECT_EQ(Ask(*server, "GetErrors"), "Not connected to an instrument");
    EXPECT_EQ(Ask(*server, "GetErrors"), "OK");
}

TEST(SimReplies, MemoriesAndFolders)
{
    WorldScope world;
    auto server = world.connect("vex575-file");
    ASSERT_TRUE(server);

    const std::string memories = Ask(*server, "getfilelist {}");
    const std::vector<std::string> elements = Split(memories);
    ASSERT_EQ(elements.size(), 3u);
    for (const char *name : {"name", "type", "size", "free", "attr"})
        EXPECT_GE(Column(elements[0], name), 0) << name;
    const auto rows = Rows(memories);
    EXPECT_EQ(rows[0][Column(elements[0], "name")], "flash_volume");
    EXPECT_EQ(rows[0][Column(elements[0], "attr")], "D");
    const std::vector<std::string> free = Split(rows[1][Column(elements[0], "free")]);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free[0], "1073741824");
    EXPECT_GT(std::atoll(rows[0][Column(elements[0], "size")].c_str()), 0);

    // A folder's header names the six columns; rows keep the reply's order (by name).
    const std::string list = Ask(*server, "getfilelist {flash_volume,Project 001},refresh");
    const std::string header = Split(list)[0];
    for (const char *name : {"name", "length", "time", "type", "attr", "size"})
        EXPECT_GE(Column(header, name), 0) << name;
    struct Expected {
        const char *name;
        const char *attr;
    } expected[] = {
        {"VEX575_FILE_0001.vbf", "FM"}, {"VEX575_FILE_0001_1.wav", "FR"}, {"VEX575_FILE_0002.vbf", "FM"}};
    const auto files = Rows(list);
    ASSERT_EQ(files.size(), 3u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(UnescapeListText(files[i][Column(header, "name")]), expected[i].name);
        EXPECT_EQ(files[i][Column(header, "attr")], expected[i].attr);
        EXPECT_GT(std::atoll(files[i][Column(header, "length")].c_str()), 0);
        EXPECT_GT(std::atoll(files[i][Column(header, "time")].c_str()), 1000000000);
    }
    // A memory level folder: "Project 001" is a folder ("D") the tree expands.
    const auto folders = Rows(Ask(*server, "getfilelist {flash_volume}"));
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0][0], "Project 001");
    EXPECT_EQ(folders[0][4], "D");

    // Not a list of two elements: the callers show no rows.
    for (const char *bad :
         {"getfilelist {nowhere}", "getfilelist {flash_volume,missing}",
          "getfilelist {flash_volume,Project 001,VEX575_FILE_0001.vbf}", "getfilelist {flash_volume,..}"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Ask(*server, bad), "ERROR");
        EXPECT_NE(Ask(*server, "geterrors"), "OK");
    }
}

TEST(SimReplies, StatusLevelMemoryAndReports)
{
    WorldScope world;
    auto server = world.connect("vex575-file");
    ASSERT_TRUE(server);

    EXPECT_EQ(Ask(*server, "GetRunningStatus"), "Idle"); // "i": ready
    EXPECT_EQ(Ask(*server, "Start"), "OK");
    EXPECT_EQ(std::tolower(Ask(*server, "GetRunningStatus")[0]), 'r');
    EXPECT_EQ(Ask(*server, "Stop"), "OK");
    EXPECT_EQ(std::tolower(Ask(*server, "GetRunningStatus")[0]), 's');

    // Level: element 1, its first field without the first character.
    const std::vector<std::string> level = Split(Ask(*server, "GetInstantData {A_F_SPL}"));
    ASSERT_GE(level.size(), 2u);
    const std::vector<std::string> fields = Split(level[1]);
    ASSERT_GE(fields.size(), 1u);
    EXPECT_DOUBLE_EQ(std::atof(fields[0].substr(1).c_str()), 58.6);
    EXPECT_EQ(Ask(*server, "GetInstantData {LCpeak}"), "ERROR");

    EXPECT_EQ(Ask(*server, "getexternalvoltage"), "12.4 V");
    EXPECT_EQ(CMultiArray(Ask(*server, "getperiodicdatainfo")).GetCount(), 1);
    EXPECT_DOUBLE_EQ(LeadingNumber(Ask(*server, "getmemavail")) * 0.000001, 2.097152);
    EXPECT_DOUBLE_EQ(LeadingNumber(Ask(*server, "getmemavail flash_volume")), 2097152);
    EXPECT_DOUBLE_EQ(LeadingNumber(Ask(*server, "getmemavail sd_card")), 1073741824);
    auto meter = world.connect("vex412-meter");
    std::string none = Ask(*meter, "getmemavail sd_card");
    none.erase(std::remove_if(none.begin(), none.end(), [](char c) { return c == '{' || c == '}'; }),
               none.end());
    EXPECT_EQ(none, "-1");

    // Reports: one element each; "getreportdatainfo " + its list text, items in element 7.
    CMultiArray reports(Ask(*server, "getreportlist"));
    ASSERT_EQ(reports.GetCount(), 3);
    EXPECT_EQ(UnescapeListText(reports.GetAt(0).GetValue()), "flash_volume/Project 001/VEX575_FILE_0001.vbf");
    CMultiArray data(Ask(*server, "getreportdatainfo " + reports.GetAt(0).ToString()));
    ASSERT_GE(data.GetCount(), 8);
    const CMultiArray items = data.GetAt(7);
    ASSERT_EQ(items.GetCount(), 2);
    EXPECT_EQ(items.GetAt(0).GetValue(), "VEX575_FILE_0001.vbf");
    EXPECT_EQ(items.GetAt(1).GetValue(), "VEX575_FILE_0001_1.wav");
    EXPECT_EQ(Ask(*server, "getreportdatainfo flash_volume/../../x.vbf"), "ERROR");
    EXPECT_EQ(Ask(*server, "frobnicate"), "ERROR");
    // Errors gather until "GetErrors" takes them.
    EXPECT_EQ(Ask(*server, "GetErrors"), "Unknown quantity \"LCpeak\"\n\"..\" is no name of an item on the "
                                         "instrument\nUnknown command \"frobnicate\"");
}

TEST(SimReplies, SetupRoundTrip)
{
    WorldScope world;
    auto server = world.connect("vex575-file");
    ASSERT_TRUE(server);
    EXPECT_FALSE(Ask(*server, "getinstrumentdata").empty());
    CMultiArray templ(Ask(*server, "getsetuptemplate"));
    ASSERT_EQ(templ.GetCount(), 4);
    EXPECT_EQ(templ.GetAt(0).GetAt(0).GetValue(), "Range");
    EXPECT_EQ(templ.GetAt(0).GetAt(1).ToString(), "Low,High");
    EXPECT_EQ(Ask(*server, "GenerateSetup"), "OK");
    EXPECT_EQ(Ask(*server, "SaveSetupToString"), "Range=High,Weighting=A,Duration=00:10:00,Recording=On");

    EXPECT_EQ(Ask(*server, "LoadSetupFromString Range=Low,Weighting=C,Note=a\\,b"), "OK");
    EXPECT_EQ(Ask(*server, "ApplySetup"), "OK") << Ask(*server, "GetErrors");
    auto fresh = world.connect("vex575-file");
    EXPECT_EQ(Ask(*fresh, "SaveSetupToString"),
              "Range=Low,Weighting=C,Duration=00:10:00,Recording=On,Note=a\\,b");

    // A setup that would break the manifest's lines is refused; a running instrument keeps its.
    EXPECT_EQ(Ask(*server, "LoadSetupFromString Range"), "ERROR");
    EXPECT_EQ(Ask(*server, "LoadSetupFromString [x]=1"), "ERROR");
    auto meter = world.connect("vex412-meter");
    EXPECT_EQ(Ask(*meter, "LoadSetupFromString Range=High"), "OK");
    EXPECT_EQ(Ask(*meter, "ApplySetup"), "ERROR");
    EXPECT_EQ(Ask(*meter, "GetErrors"), "The instrument is running: stop it before applying a setup");
}

} // namespace
