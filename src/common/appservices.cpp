/*
 * Serves the process-wide settings and wait state behind App(), which returns the installed object
 * or else a built-in one made on first use. Settings are read and written through one profile,
 * opened when first needed. SetApp only stores a pointer, so an installed object must be
 * uninstalled before it is destroyed.
 */
#include "appservices.h"

#include "common/fileops.h"
#include "platform/profile/profile.h"
#include "platform/version/version.h"

namespace common {

namespace {

constexpr const char *kSettings = "Settings";

AppServices *g_app = nullptr;

} // namespace

AppServices::AppServices() : m_VersionText(version::kText) {}

// Defined here because destroying m_profile needs the complete Profile type, which the header only
// declares.
AppServices::~AppServices() = default;

profile::Profile &AppServices::Settings()
{
    if (!m_profile)
        m_profile = std::make_unique<profile::Profile>(profile::Profile::defaultPath());
    return *m_profile;
}

void AppServices::UseSettingsFile(const std::string &iniPath)
{
    // Destroys the previous profile, so references obtained from Settings() before this call are
    // no longer valid.
    m_profile = std::make_unique<profile::Profile>(iniPath);
}

int AppServices::GetProfileInt(const std::string &section, const std::string &key, int def)
{
    return Settings().getInt(section, key, def);
}

void AppServices::WriteProfileInt(const std::string &section, const std::string &key, int value)
{
    Settings().setInt(section, key, value);
}

// An empty stored text counts like a missing one for the two text settings. A stored OptionKalder
// of 256 reads as off, 257 as on.
void AppServices::LoadOutputSettings()
{
    profile::Profile &p = Settings();
    SeparatorType = p.getString(kSettings, "SeparatorType", "Tab");
    if (SeparatorType.empty())
        SeparatorType = "Tab";
    Separate = p.getInt(kSettings, "Separate", 0) != 0;
    Decimals = p.getString(kSettings, "Decimals", "default");
    if (Decimals.empty())
        Decimals = "default";
    // The Kalder option is a byte stored as a number: only its low byte counts.
    OptionKalder = (p.getInt(kSettings, "OptionKalder", 0) & 0xFF) != 0;
}

void AppServices::BeginWaitCursor()
{
    ++m_waitDepth;
}

void AppServices::EndWaitCursor()
{
    // A surplus call is ignored, so the depth cannot go below zero.
    if (m_waitDepth > 0)
        --m_waitDepth;
}

AppServices &App()
{
    static AppServices headless;
    return g_app ? *g_app : headless;
}

void SetApp(AppServices *app)
{
    g_app = app;
}

std::string AppServices::GetHomeFolder()
{
    return GetTempFolder();
}

std::string AppServices::GetTransferTempPath()
{
    return GetTempFolder();
}

std::string AppServices::GetDrivemap()
{
    return "0111111111111111111111111110";
}

} // namespace common
