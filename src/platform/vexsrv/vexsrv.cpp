/*
 * Creates the instrument server and its user interface through replaceable factories, and finds
 * the world folder the default server works on. An installed factory takes precedence over the
 * default.
 */
#include "platform/vexsrv/vexsrv.h"

#include "platform/vexsrv/simserver_p.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace vexsrv {

std::unique_ptr<IVexServer> MakeDefaultServer();

namespace {
// Guards the three factories below.
std::mutex factoryLock;
ServerFactory serverFactory;
GuiFactory guiFactory;
GuiFactory defaultGuiFactory;
} // namespace

std::unique_ptr<IVexServer> CreateVexServer()
{
    // Copied under the lock but called outside it, so a factory may itself install another without
    // deadlock.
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
        factory = guiFactory ? guiFactory : defaultGuiFactory;
    }
    return factory ? factory() : nullptr;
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

GuiFactory SetDefaultGuiFactory(GuiFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryLock);
    // After the swap the parameter holds the previous default, which the caller can put back
    // later.
    std::swap(defaultGuiFactory, factory);
    return factory;
}

/// The simulated server over the world folder.
std::unique_ptr<IVexServer> MakeDefaultServer()
{
    return std::make_unique<SimServer>(WorldFolder());
}

std::string WorldFolder()
{
    const char *world = std::getenv("VEXHAUL_INSTRUMENTS");
    if (world && *world)
        return world;
    const char *data = std::getenv("XDG_DATA_HOME");
    // A relative path is ignored, as the XDG rules ask, and the HOME fallback applies.
    if (data && *data == '/')
        return std::string(data) + "/VexHaul/instruments";
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/VexHaul/instruments";
}

} // namespace vexsrv
