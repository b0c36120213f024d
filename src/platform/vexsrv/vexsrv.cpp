#include "platform/vexsrv/vexsrv.h"

#include <mutex>

namespace vexsrv {

// The default factories; the simulated server and the Qt dialogs replace these bodies.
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

// Until the simulator lands no server can be made.
std::unique_ptr<IVexServer> MakeDefaultServer() { return nullptr; }
std::unique_ptr<IVexSrvGUI> MakeDefaultGui() { return nullptr; }

} // namespace vexsrv
