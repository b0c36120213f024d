#pragma once

// A private world for one application test: HOME, the XDG folders and TMP inside a temp tree,
// a scripted prompter, and a user-interface component factory that tests switch on.
//
// @code
//   AppTestEnvironment env;
//   env.installGui();
//   std::unique_ptr<CVexRoamApp> app = env.makeApp({"-Embedding"});
//   EXPECT_TRUE(app->InitInstance());
// @endcode

#include "app/vexroamapp.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexhaul::test {

/// The environment of a VexRoam process started by a test: HOME, the XDG folders, TMP and the
/// instrument world, each a fresh folder of @p tree.
std::map<std::string, std::string> worldOf(const TempTree &tree);

class AppTestEnvironment {
public:
    AppTestEnvironment();
    ~AppTestEnvironment();
    AppTestEnvironment(const AppTestEnvironment &) = delete;
    AppTestEnvironment &operator=(const AppTestEnvironment &) = delete;

    /// Makes CreateVexSrvGUI give a component that answers every call.
    void installGui();
    /// Makes the user-interface component impossible to create.
    void removeGui();
    /// An application whose argument 0 is "/opt/vexhaul/VexRoam" and then @p args; installed
    /// as App() until the environment ends.
    std::unique_ptr<app::CVexRoamApp> makeApp(const std::vector<std::string> &args = {});
    /// The settings file of this world.
    std::string iniPath() const;
    /// Writes "Settings" values to the settings file (keys with "/" name other groups).
    void storeSettings(const std::map<std::string, std::string> &values) const;
    /// A stored "Settings" value; "<absent>" when missing.
    std::string stored(const std::string &key) const;
    /// Stores the three folder settings inside the tree (outside the XDG data folder).
    void storeFoldersOutsideData() const;

    TempTree tree;
    ui::ScriptedPrompter *prompter = nullptr;

private:
    std::map<std::string, std::pair<bool, std::string>> m_savedEnv;
    std::unique_ptr<ui::Prompter> m_previousPrompter;
};

} // namespace vexhaul::test
