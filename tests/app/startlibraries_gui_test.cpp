// VexRoam started by the bus maps what every start needs and no more: the libraries of the
// workbook writer, the template container, printing and SVG pictures are opened by the first
// command that needs them.
#include "apptest_helper.h"
#include "browser/templates/connectiontemplate.h"
#include "support/busclient.h"
#include "support/privatebus.h"
#include "support/programrun.h"
#include "support/temptree.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

using browser::WriteConnectionTemplate;
using vexhaul::test::PrivateBus;
using vexhaul::test::RunProgram;
using vexhaul::test::TempTree;
using vexhaul::test::worldOf;

namespace {

const QString kService = "com.vexmoor.VexRoam";
const QString kAppPath = "/Application";
const QString kAppInterface = "com.vexmoor.VexRoam.Application";

/// The files process @p pid has mapped, as /proc tells them.
std::string mapsOf(uint pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(StartLibraries, ABusStartOpensTheLibrariesOfLaterCommandsOnlyWhenTheyRun)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    ASSERT_EQ(RunProgram(VEXROAM_EXE, {"-RegServer"}, world).code, 0);
    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    vexhaul::test::BusClient client(bus.address(), "start-client", kService);
    const QDBusMessage answer = client.call(kAppPath, "org.freedesktop.DBus.Properties", "Get",
                                            {kAppInterface, QStringLiteral("Separator")});
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    const uint pid = client.pid();
    ASSERT_NE(pid, 0u);
    const std::string started = mapsOf(pid);
    ASSERT_NE(started.find("VexRoam"), std::string::npos) << "not the program's maps";
    for (const char *library : {"libgsf-1.so", "libxlsxwriter.so", "libQt6Svg.so", "libQt6PrintSupport.so"})
        EXPECT_EQ(started.find(library), std::string::npos) << library << " is opened at the start";

    // The first template opened opens the container's library.
    const std::string path = tree.path("empty.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(path, {}));
    ASSERT_EQ(client.call(kAppPath, kAppInterface, "OpenDocument", {QString::fromStdString(path)}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(client.call(kAppPath, kAppInterface, "LastResult").arguments().value(0).toString(), "OK");
    EXPECT_NE(mapsOf(pid).find("libgsf-1.so"), std::string::npos);
}
