// Downloads and deletions of the simulated server, hostile names, and the world's bad input.

#include "common/listtext.h"
#include "vexsrvworld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using vexsrvtest::Ask;
using vexsrvtest::WorldScope;

namespace {

// Looks at the item itself and does not follow a link, so a link whose target is missing still
// counts as existing.
bool Exists(const std::string &path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// The steps build on each other: the copy made by the first request is the one later overwritten
// with "old" to tell keeping from replacing.
TEST(SimFiles, GetFileRepliesAsTheDownloadReadsThem)
{
    WorldScope world;
    auto server = world.connect("vex575-file");
    ASSERT_TRUE(server);
    const std::string target = world.tree().path("transfer/VEX575_FILE/flash_volume/Project 001");
    // The path travels as one element of a list, so characters with a meaning in lists must be
    // escaped; replies are unescaped before they are compared with the plain path.
    const std::string escaped = EscapeListText(target);

    // One file: "OK", folder, the file's path, "file".
    CMultiArray one(
        Ask(*server, "getfile {flash_volume,Project 001,VEX575_FILE_0001.vbf}," + escaped + ",,skipwave"));
    ASSERT_EQ(one.GetCount(), 4);
    EXPECT_EQ(one.GetAt(0).GetValue(), "OK");
    EXPECT_EQ(UnescapeListText(one.GetAt(1).GetValue()), target);
    EXPECT_EQ(UnescapeListText(one.GetAt(2).GetValue()), target + "/VEX575_FILE_0001.vbf");
    EXPECT_EQ(one.GetAt(3).GetValue(), "file");
    EXPECT_TRUE(Exists(target + "/VEX575_FILE_0001.vbf"));

    // Three plain files merged into one request, one of them missing: "somemissing".
    CMultiArray merged(Ask(*server, "getfile {flash_volume,Project 001,{VEX575_FILE_0001.vbf,gone.vbf,"
                                    "VEX575_FILE_0002.vbf}}," +
                                        escaped + " ,overwrite"));
    // A partial download still succeeds. Element 2 becomes a nested list of the two files that
    // were found, and "somemissing" is added as a fifth element after the usual four.
    ASSERT_EQ(merged.GetCount(), 5);
    EXPECT_EQ(merged.GetAt(2).GetCount(), 2);
    EXPECT_EQ(merged.GetAt(4).GetValue(), "somemissing");

    // A folder arrives in the target itself; "skipwave" leaves the recording out.
    const std::string folderTarget = world.tree().path("transfer/VEX575_FILE/flash_volume");
    // The target is the parent of the one used above, so the files checked below cannot be left
    // over from the earlier requests. Of the folder's three files the .wav is skipped, which
    // leaves two names in element 2.
    CMultiArray folder(
        Ask(*server, "getfile {flash_volume,Project 001}," + EscapeListText(folderTarget) + ",,skipwave"));
    ASSERT_EQ(folder.GetCount(), 4);
    EXPECT_EQ(folder.GetAt(3).GetValue(), "dir");
    EXPECT_EQ(folder.GetAt(2).GetCount(), 2);
    EXPECT_FALSE(Exists(folderTarget + "/VEX575_FILE_0001_1.wav"));
    EXPECT_TRUE(Exists(folderTarget + "/VEX575_FILE_0002.vbf"));

    // Without "overwrite" an earlier copy is kept; with it the copy is replaced.
    world.tree().write("transfer/VEX575_FILE/flash_volume/Project 001/VEX575_FILE_0001.vbf", "old");
    Ask(*server, "getfile {flash_volume,Project 001,VEX575_FILE_0001.vbf}," + escaped);
    EXPECT_EQ(world.tree().read(target + "/VEX575_FILE_0001.vbf"), "old");
    Ask(*server, "getfile {flash_volume,Project 001,VEX575_FILE_0001.vbf}," + escaped + " ,overwrite");
    EXPECT_NE(world.tree().read(target + "/VEX575_FILE_0001.vbf"), "old");

    // An empty folder copies nothing; failures answer "ERROR".
    world.tree().mkdir("world/vex575-file/sd_card/Empty");
    // An empty folder is a success with two empty elements, not an error.
    EXPECT_EQ(Ask(*server, "getfile {sd_card,Empty}," + escaped), "OK,{},{}");
    // In turn: a missing file, a target that is not an absolute path, and a path that climbs two
    // levels from the memory to reach another instrument's folder.
    for (const std::string &bad :
         {"getfile {flash_volume,Project 001,gone.vbf}," + escaped,
          std::string("getfile {flash_volume,Project 001,VEX575_FILE_0001.vbf},relative/folder"),
          "getfile {flash_volume,..,..,vex412-meter}," + escaped}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Ask(*server, bad), "ERROR");
    }
    // Nothing else was created beside the instrument's transfer folder, by the refused requests or
    // the others.
    EXPECT_EQ(world.tree().list("transfer"), std::vector<std::string>{"VEX575_FILE"});
}

TEST(SimFiles, DeleteFileStaysInsideTheInstrument)
{
    WorldScope world;
    auto server = world.connect("vex412-meter");
    ASSERT_TRUE(server);
    const std::string memory = world.world() + "/vex412-meter/Internal";
    // A single file and a whole folder go through the same command; the path's first element names
    // the memory.
    EXPECT_EQ(Ask(*server, "deletefile {Internal,MEAS01,L0001.vbf}"), "OK");
    EXPECT_FALSE(Exists(memory + "/MEAS01/L0001.vbf"));
    EXPECT_EQ(Ask(*server, "deletefile {Internal,MEAS02}"), "OK");
    EXPECT_FALSE(Exists(memory + "/MEAS02"));
    // A memory, a path out of the memory and a missing item are refused.
    for (const char *bad : {"deletefile Internal", "deletefile {Internal}", "deletefile {Internal,..}",
                            "deletefile {Internal,MEAS01/../..}", "deletefile {Internal,nothing}"}) {
        SCOPED_TRACE(bad);
        // "MEAS01/../.." hides its climb inside one element: from Internal it would lead to the
        // instrument's own folder. That is why instrument.ini is checked afterwards.
        EXPECT_EQ(Ask(*server, bad), "ERROR");
    }
    // Deleting L0001.vbf left its neighbour in the same folder alone.
    EXPECT_TRUE(Exists(memory + "/MEAS01/L0002.vbf"));
    EXPECT_TRUE(Exists(world.world() + "/vex412-meter/instrument.ini"));
}

TEST(SimFiles, NamesWithListCharactersRoundTrip)
{
    WorldScope world;
    auto server = world.connect("vex407-meter");
    ASSERT_TRUE(server);
    // The name holds a comma, braces, a quote, a backslash and a space, so it would fall apart as
    // list text if any step forgot to escape it.
    const std::string odd = "a,b{c}\"d\\e f.vbf";
    world.tree().write("world/vex407-meter/Internal/ROOM01/" + odd, "x");
    // Outside the memory: a link the server must not follow.
    world.tree().write("secret.vbf", "secret");
    ASSERT_EQ(symlink(world.tree().path("secret.vbf").c_str(),
                      world.tree().path("world/vex407-meter/Internal/ROOM01/link.vbf").c_str()),
              0);

    std::vector<std::string> elements;
    std::string list = Ask(*server, "getfilelist {Internal,ROOM01}");
    SplitListText(elements, list);
    std::vector<std::string> names;
    // Element 0 is the header, so the rows start at 1. Splitting leaves the fields escaped, which
    // the request below relies on.
    for (std::size_t i = 1; i < elements.size(); ++i) {
        std::vector<std::string> fields;
        SplitListText(fields, elements[i]);
        names.push_back(fields[0]);
    }
    ASSERT_EQ(names.size(), 2u); // F0012.vbf and the odd name, not the link
    // Rows come sorted by name with capitals first, so "F0012.vbf" is row 0 and the odd name row
    // 1.
    const std::string escapedName = names[1];
    EXPECT_EQ(UnescapeListText(escapedName), odd);

    // The client sends the name back as it came (escaped) inside the path.
    const std::string target = world.tree().path("out");
    CMultiArray reply(
        Ask(*server, "getfile {Internal,ROOM01," + escapedName + "}," + EscapeListText(target)));
    ASSERT_EQ(reply.GetCount(), 4);
    EXPECT_EQ(UnescapeListText(reply.GetAt(2).GetValue()), target + "/" + odd);
    EXPECT_EQ(world.tree().read(target + "/" + odd), "x");
    // The link is refused when asked for by name too, not just left out of the listing.
    EXPECT_EQ(Ask(*server, "getfile {Internal,ROOM01,link.vbf}," + EscapeListText(target)), "ERROR");
}

TEST(SimFiles, HostileNamesAreListedButNeverReached)
{
    WorldScope world;
    vexsrv::FaultPlan plan;
    plan.hostileNames = true;
    // Set before connecting, so that the listing below already carries the added names.
    vexsrv::SetFaults("vex412-meter", plan);
    auto server = world.connect("vex412-meter");
    ASSERT_TRUE(server);
    CMultiArray list(Ask(*server, "getfilelist {Internal,MEAS01}"));
    std::vector<std::string> names;
    // Row i is a list of fields whose first is the name; it is unescaped to compare with the raw
    // hostile text.
    for (int i = 1; i < list.GetCount(); ++i)
        names.push_back(UnescapeListText(list.GetAt(i).GetAt(0).GetValue()));
    for (const char *hostile : {"..", "../escape.vbf", "a/b.vbf"})
        EXPECT_NE(std::find(names.begin(), names.end(), hostile), names.end()) << hostile;

    const std::string target = EscapeListText(world.tree().path("out"));
    for (const char *hostile : {"..", "../escape.vbf", "a/b.vbf"}) {
        SCOPED_TRACE(hostile);
        // Escaping keeps the name as one path element, so the server receives exactly the name it
        // listed and must refuse it itself.
        EXPECT_EQ(Ask(*server, "getfile {Internal,MEAS01," + EscapeListText(hostile) + "}," + target),
                  "ERROR");
        EXPECT_EQ(Ask(*server, "deletefile {Internal,MEAS01," + EscapeListText(hostile) + "}"), "ERROR");
    }
    EXPECT_TRUE(Exists(world.world() + "/vex412-meter/Internal/MEAS01/L0001.vbf"));
    // The target folder was never made, so a refused download leaves no trace on the receiving
    // side.
    EXPECT_FALSE(Exists(world.tree().path("out")));
}

TEST(SimWorld, SeedsOnceAndReadsEveryInstrument)
{
    WorldScope world;
    std::string error;
    // The world folder does not exist yet, so this call creates the demo instruments. They come in
    // order of their folder names: vex407-meter, vex412-meter, vex575-file.
    auto instruments = vexsrv::ListWorld(world.world(), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(instruments.size(), 3u);
    EXPECT_EQ(instruments[0].connection, "vex407.com2,{instrument=vex407-meter}");
    EXPECT_EQ(instruments[1].model, "vex412");
    EXPECT_EQ(instruments[1].status, "Running");
    // A removed instrument stays removed: the world is seeded only when it is missing.
    std::filesystem::remove_all(world.world() + "/vex407-meter");
    EXPECT_EQ(vexsrv::ListWorld(world.world(), error).size(), 2u);
    // The seeded files open as what they claim to be.
    for (const char *file : {"vex412-meter/Internal/MEAS01/L0001.vbf",
                             "vex575-file/flash_volume/Project 001/VEX575_FILE_0001.vbf"})
        EXPECT_GT(std::filesystem::file_size(world.world() + "/" + file), 128u) << file;
}

struct BadManifest {
    const char *name;
    // A std::string, because the binary case holds zero bytes that would end a C string early.
    std::string text;
    const char *message; ///< part of the message the chooser and "GetErrors" show
};

TEST(SimWorld, BadManifestsGiveClearMessages)
{
    const BadManifest cases[] = {
        {"garbage line", "[Instrument]\nModel=vex575\nthis is not a key\n",
         "instrument.ini: line 3: expected [section] or key=value"},
        {"binary",
         std::string("\x7f"
                     "ELF\0\0garbage",
                     12),
         "instrument.ini: holds binary data"},
        {"no model", "[Instrument]\nMemories=a\n", "Model of [Instrument] is missing"},
        {"model with a dot", "[Instrument]\nModel=vex.575\nMemories=a\n", "Model of [Instrument]"},
        {"no memory", "[Instrument]\nModel=vex575\n", "no memory in Memories"},
        {"memory outside", "[Instrument]\nModel=vex575\nMemories=a\n[Memory a]\nFolder=..\n", "memory \"a\""},
        {"bad free", "[Instrument]\nModel=vex575\nMemories=a\n[Memory a]\nFree=lots\n", "[Memory a] Free"},
        {"key before section", "Model=vex575\n", "line 1: key=value before the first [section]"},
    };
    for (const BadManifest &c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so "broken" is the only instrument in it.
        WorldScope world;
        world.tree().write("world/broken/instrument.ini", c.text);
        std::string error;
        const auto instruments = vexsrv::ListWorld(world.world(), error);
        // A broken instrument is still listed, with the reason in its own error field. Its
        // connection stays empty, so there is nothing to offer for connecting.
        ASSERT_EQ(instruments.size(), 1u); // an existing world is not seeded
        EXPECT_NE(instruments[0].error.find(c.message), std::string::npos) << instruments[0].error;
        EXPECT_EQ(instruments[0].connection, "");

        auto server = vexsrv::CreateVexServer();
        std::string reply;
        // The test writes the connection text itself, since the listing gives none. The server
        // must then refuse the instrument and give the same reason through GetErrors.
        ASSERT_TRUE(server->Command(reply, "SetConnection " + WorldScope::connection("broken")));
        EXPECT_EQ(reply, "ERROR");
        ASSERT_TRUE(server->Command(reply, "GetErrors"));
        EXPECT_NE(reply.find(c.message), std::string::npos) << reply;
    }
}

TEST(SimWorld, AWorldThatIsAFileIsReported)
{
    WorldScope world;
    // Puts a plain file at the very path where the world folder would be.
    world.tree().write("world", "not a folder");
    std::string error;
    EXPECT_TRUE(vexsrv::ListWorld(world.world(), error).empty());
    EXPECT_EQ(error, "The instrument folder " + world.world() + " is not a folder");
    auto server = vexsrv::CreateVexServer();
    std::string reply;
    ASSERT_TRUE(server->Command(reply, "SetConnection vex575.usb"));
    EXPECT_EQ(reply, "ERROR");
    ASSERT_TRUE(server->Command(reply, "GetErrors"));
    // The server reports word for word what ListWorld reported, even for a connection that names
    // only a model.
    EXPECT_EQ(reply, error);
    // Neither the listing nor the connection attempt replaced the file with a seeded folder.
    EXPECT_EQ(world.tree().read(world.world()), "not a folder");
}

} // namespace
