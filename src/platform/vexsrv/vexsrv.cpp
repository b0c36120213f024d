#include "platform/vexsrv/vexsrv.h"

#include "platform/vexsrv/qtgui_p.h"
#include "platform/vexsrv/simserver_p.h"

#include <QApplication>
#include <cstdlib>
#include <mutex>

namespace vexsrv {

std::unique_ptr<IVexServer> MakeDefaultServer();
std::unique_ptr<IVexSrvGUI> MakeDefaultGui();

namespace {
std::mutex factoryLock;
ServerFactory serverFactory;
GuiFactory guiFactory;
} // namespace

std::unique_ptr<IVexServer> CreateVexServer()
{
    ServerFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryLock);
        factory = serverFactory;
    }
    return factory ? factory() : MakeDefaultServer();
}

std::unique_ptr<IVexSrvGUI> CreateVexSrvGUI()
{
    GuiFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryLock);
        factory = guiFactory;
    }
    return factory ? factory() : MakeDefaultGui();
}

void SetServerFactory(ServerFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryLock);
    serverFactory = std::move(factory);
}

void SetGuiFactory(GuiFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryLock);
    guiFactory = std::move(factory);
}

/// The simulated server over the world folder.
std::unique_ptr<IVexServer> MakeDefaultServer()
{
    return std::make_unique<SimServer>(WorldFolder());
}

/// The Qt dialogs; none without a QApplication, since they cannot be shown.
std::unique_ptr<IVexSrvGUI> MakeDefaultGui()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<QtVexSrvGUI>(WorldFolder());
}

std::string WorldFolder()
{
    const char *world = std::getenv("VEXHAUL_INSTRUMENTS");
    if (world && *world)
        return world;
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/VexHaul/instruments";
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/VexHaul/instruments";
}

} // namespace vexsrv
