/*
 * Gives a test its own surroundings by redirecting process-wide state: environment variables, the
 * prompter, the registered application and the GUI factory. The constructor saves the old
 * variables and prompter, and the destructor puts them back, so environments that overlap must end
 * in reverse order. Settings are written and read through the profile's default path, without an
 * application. Tests that start a separate program use worldOf instead, which changes nothing in
 * this process.
 */
#include "apptest_helper.h"

#include "common/appservices.h"
#include "platform/profile/profile.h"
#include "platform/vexsrv/vexsrv.h"

#include <cstdlib>

using common::SetApp;
using namespace app;

namespace vexhaul::test {

namespace {

// Stands in for a user who cancels: calls report success, and the two with a cancel flag set it,
// so no window is needed. String references are left as the caller passed them.
class AnsweringGui : public vexsrv::IVexSrvGUI {
public:
    bool EditSetup(const std::string &, bool &cancel) override
    {
        cancel = true;
        return true;
    }
    bool SelectConnection(const std::string &, const std::string &, const std::string &, bool &cancel,
                          std::string &) override
    {
        cancel = true;
        return true;
    }
    bool SetCurrentSetup(const std::string &) override { return true; }
    bool GetSetup(std::string &) override { return true; }
    bool SetInstrumentData(const std::string &) override { return true; }
    bool SetSetupTemplate(const std::string &) override { return true; }
};

constexpr const char *kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMP",
                                      "XDG_CACHE_HOME"};

} // namespace

AppTestEnvironment::AppTestEnvironment()
{
    // Paired with kVariables by index, so XDG_DATA_HOME at 1 gets "data"; a variable added there
    // needs a folder at the same place here.
    const char *folders[] = {"home", "data", "config", "state", "tmp", "cache"};
    for (size_t i = 0; i < std::size(kVariables); ++i) {
        const char *old = std::getenv(kVariables[i]);
        // Copied before setenv, which may invalidate the pointer from getenv. The flag tells unset
        // {false, ""} from set but empty {true, ""}.
        m_savedEnv[kVariables[i]] = {old != nullptr, old ? old : ""};
        ::setenv(kVariables[i], tree.mkdir(folders[i]).c_str(), 1);
    }
    auto scripted = std::make_unique<ui::ScriptedPrompter>();
    // Taken before the move, which leaves scripted null; this pointer does not own the prompter.
    prompter = scripted.get();
    m_previousPrompter = ui::setPrompter(std::move(scripted));
}

AppTestEnvironment::~AppTestEnvironment()
{
    SetApp(nullptr);
    vexsrv::SetGuiFactory({});
    ui::setPrompter(std::move(m_previousPrompter));
    // Variables that were unset are removed again, not set to empty. The tree is a member and
    // outlives this body, so the variables stop pointing into it first.
    for (const auto &[name, value] : m_savedEnv) {
        if (value.first)
            ::setenv(name.c_str(), value.second.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void AppTestEnvironment::installGui()
{
    vexsrv::SetGuiFactory([] { return std::make_unique<AnsweringGui>(); });
}

void AppTestEnvironment::removeGui()
{
    // A factory is still set but yields a null pointer, unlike the empty one the destructor sets.
    vexsrv::SetGuiFactory([] { return std::unique_ptr<vexsrv::IVexSrvGUI>(); });
}

std::unique_ptr<CVexRoamApp> AppTestEnvironment::makeApp(const std::vector<std::string> &args)
{
    // Holds pointers into args, not copies, and the array itself ends with this call. With
    // {"-Embedding"} the count is 2.
    std::vector<const char *> argv{"/opt/vexhaul/VexRoam"};
    for (const std::string &arg : args)
        argv.push_back(arg.c_str());
    auto app = std::make_unique<CVexRoamApp>(static_cast<int>(argv.size()), argv.data());
    // Registers a bare pointer; the caller owns the application.
    SetApp(app.get());
    return app;
}

std::string AppTestEnvironment::iniPath() const
{
    return profile::Profile::defaultPath();
}

void AppTestEnvironment::storeSettings(const std::map<std::string, std::string> &values) const
{
    profile::Profile p(iniPath());
    for (const auto &[key, value] : values) {
        // Splits at the last slash: "A/B/Key" is Key in group "A/B".
        const size_t slash = key.rfind('/');
        if (slash == std::string::npos)
            p.setString("Settings", key, value);
        else
            p.setString(key.substr(0, slash), key.substr(slash + 1), value);
    }
    p.sync();
}

std::string AppTestEnvironment::stored(const std::string &key) const
{
    profile::Profile p(iniPath());
    // Keys are not split here, so values stored under other groups are not found.
    return p.getString("Settings", key, "<absent>");
}

void AppTestEnvironment::storeFoldersOutsideData() const
{
    storeSettings({{"HomeFolder", tree.path("user/measurements")},
                   {"TemplateFolder", tree.path("user/templates")},
                   {"TransferFolder", tree.path("user/transfer")}});
}

std::map<std::string, std::string> worldOf(const TempTree &tree)
{
    return {{"HOME", tree.mkdir("home")},
            {"XDG_CONFIG_HOME", tree.mkdir("config")},
            {"XDG_DATA_HOME", tree.mkdir("data")},
            {"XDG_STATE_HOME", tree.mkdir("state")},
            {"TMP", tree.mkdir("tmp")},
            {"VEXHAUL_INSTRUMENTS", tree.mkdir("instruments")}};
}

} // namespace vexhaul::test
