// Which user-interface component CreateVexSrvGUI makes: a test's factory before the default the
// application installs (the window side's dialogs), and none without either, so this library
// alone never makes a window.

#include "platform/vexsrv/vexsrv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

/// A factory whose components say which factory made them.
vexsrv::GuiFactory Marked(const std::string &mark)
{
    return [mark] {
        auto gui = std::make_unique<vexsrv::ScriptedVexSrvGUI>();
        gui->SetCurrentSetup(mark);
        return std::unique_ptr<vexsrv::IVexSrvGUI>(std::move(gui));
    };
}

/// The mark of the component CreateVexSrvGUI makes now; "none" for no component.
std::string MadeNow()
{
    const std::unique_ptr<vexsrv::IVexSrvGUI> gui = vexsrv::CreateVexSrvGUI();
    std::string mark = "none";
    if (gui)
        gui->GetSetup(mark);
    return mark;
}

TEST(VexSrvGuiFactory, ATestsFactoryWinsOverTheApplicationsDefault)
{
    vexsrv::SetGuiFactory({});
    vexsrv::GuiFactory before = vexsrv::SetDefaultGuiFactory({});
    EXPECT_EQ(MadeNow(), "none");

    EXPECT_FALSE(static_cast<bool>(vexsrv::SetDefaultGuiFactory(Marked("dialogs"))));
    EXPECT_EQ(MadeNow(), "dialogs");
    vexsrv::SetGuiFactory(Marked("test"));
    EXPECT_EQ(MadeNow(), "test");
    vexsrv::SetGuiFactory({});
    EXPECT_EQ(MadeNow(), "dialogs");

    // Put back, as the application does when it ends: the one before comes back.
    const vexsrv::GuiFactory installed = vexsrv::SetDefaultGuiFactory(std::move(before));
    ASSERT_TRUE(static_cast<bool>(installed));
    EXPECT_EQ(MadeNow(), "none");
}

} // namespace
