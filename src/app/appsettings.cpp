// Settings of the application object: section "Settings" of the settings file, value by
// value, and the two folders other parts of the program ask for.
#include "appfolders.h"
#include "vexroamapp.h"

#include "common/fileops.h"
#include "common/privatefolder.h"
#include "instrument/vexcom.h"
#include "platform/automation/automation.h"
#include "platform/log/log.h"
#include "platform/profile/profile.h"

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace app {

namespace {

constexpr const char *kSettings = "Settings";
constexpr const char *kRecentTemplates = "Settings/Recent templates list";
constexpr const char *kDefaultDrivemap = "0111111111111111111111111110";
constexpr size_t kDrivemapLength = 28;

/// Logs a setting that start-up could not take as stored.
void LogSettingProblem(const profile::Profile &p, const std::string &text)
{
    vexlog::Write("app", "settings " + p.path() + ": " + text);
}

/// A flag stored as a number of which only the low byte counts (set when it is not 0).
std::uint8_t lowByte(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

std::string DefaultHomeFolder()
{
    std::string documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (documents.empty())
        documents = GetTempFolder();
    return documents + "/Vexmoor/Downloaded Measurements";
}

std::string DefaultTemplateFolder()
{
    return automation::dataHome() + "/VexHaul/Templates";
}

std::string DefaultTransferFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString() +
           "/VexHaul/Temporary files";
}

void CVexRoamApp::LoadSettings()
{
    const profile::Profile &p = Settings();
    if (const std::string problem = p.problem(); !problem.empty())
        LogSettingProblem(p, "the file " + problem + "; the defaults are used");
    m_strTemplateFolder = p.getString(kSettings, "TemplateFolder", "");
    if (m_strTemplateFolder.empty())
        m_strTemplateFolder = DefaultTemplateFolder();
    m_strHomeFolder = p.getString(kSettings, "HomeFolder", DefaultHomeFolder());
    m_strTransferFolder = p.getString(kSettings, "TransferFolder", DefaultTransferFolder());

    // The output settings the converters read (separator, quoting, decimals, Kalder naming)
    // have one loader, shared with the headless demo; the Kalder byte is also kept as stored,
    // so that it is written back unchanged.
    LoadOutputSettings();
    SetOptionKalder(lowByte(p.getInt(kSettings, "OptionKalder", 0)));

    m_bOptionCache = lowByte(p.getInt(kSettings, "OptionCache", 1));
    m_strDrivemap = p.getString(kSettings, "Drivemap", "");
    m_bOptionDeleteWav = lowByte(p.getInt(kSettings, "OptionDeleteWav", 0));
    m_bTransfer575Wav = p.getInt(kSettings, "TRANSFER575WAV", 1) != 0;
    if (m_strDrivemap.size() != kDrivemapLength) {
        if (p.contains(kSettings, "Drivemap"))
            LogSettingProblem(p, "Drivemap \"" + m_strDrivemap + "\" is not " + std::to_string(kDrivemapLength) +
                                     " characters long; the default is used");
        m_strDrivemap = kDefaultDrivemap;
    }

    m_chDelim = static_cast<char>(p.getInt(kSettings, "Delim", 44) & 0xFF);

    // How long any instrument command may go unanswered before it counts as a lost connection.
    m_nInstrumentTimeout = std::clamp(p.getInt(kSettings, "InstrumentTimeout", 30), 1, 3600);
    instrument::CVexCOM::SetCommandTimeout(std::chrono::seconds(m_nInstrumentTimeout));

    m_strOverview412 = p.getString(kSettings, "Overview412", "");
    if (m_strOverview412.size() != kOverviewFlagCount) {
        if (p.contains(kSettings, "Overview412"))
            LogSettingProblem(p, "Overview412 \"" + m_strOverview412 + "\" is not " +
                                     std::to_string(kOverviewFlagCount) + " flags long; the default is used");
        m_strOverview412 = "1" + std::string(kOverviewFlagCount - 1, '0');
    }
    for (int i = 0; i < kOverviewFlagCount; ++i)
        m_bOverviewFlags[i] = m_strOverview412[i] == '1';

    m_pRecentTemplates = std::make_unique<CRecentPopupFileList>(0, kRecentTemplates, "Template%d", 4, 30);
    m_pRecentTemplates->ReadList(p);
    m_pRecentTemplates->RemoveMissing();
    m_settingsLoaded = true;
}

void CVexRoamApp::SaveSettings()
{
    profile::Profile &p = Settings();
    p.setString(kSettings, "HomeFolder", m_strHomeFolder);
    p.setString(kSettings, "TransferFolder", m_strTransferFolder);
    p.setString(kSettings, "TemplateFolder", m_strTemplateFolder);
    p.setString(kSettings, "Drivemap", m_strDrivemap);
    p.setString(kSettings, "SeparatorType", m_strSeparatorType);
    p.setString(kSettings, "Decimals", m_strDecimals);

    p.setInt(kSettings, "Separate", m_bSeparate ? 1 : 0);
    p.setInt(kSettings, "TRANSFER575WAV", m_bTransfer575Wav ? 1 : 0);
    p.setInt(kSettings, "OptionKalder", m_bOptionKalder);
    p.setInt(kSettings, "OptionCache", m_bOptionCache);
    p.setInt(kSettings, "OptionDeleteWav", m_bOptionDeleteWav);
    p.setInt(kSettings, "InstrumentTimeout", m_nInstrumentTimeout);

    m_strOverview412.resize(kOverviewFlagCount, '0');
    for (int i = 0; i < kOverviewFlagCount; ++i)
        m_strOverview412[i] = m_bOverviewFlags[i] ? '1' : '0';
    p.setString(kSettings, "Overview412", m_strOverview412);

    // A character above 127 is stored negative; loading takes its low byte back.
    p.setInt(kSettings, "Delim", static_cast<signed char>(m_chDelim));

    if (m_pRecentTemplates)
        m_pRecentTemplates->WriteList(p);
    p.sync();
    if (const std::string problem = p.problem(); !problem.empty())
        LogSettingProblem(p, "the file " + problem + "; the settings were not saved");
}

std::string CVexRoamApp::GetHomeFolder()
{
    // Only the folder itself is made; a file of that name counts as a failure too.
    if (!IsDirectory(m_strHomeFolder) && ::mkdir(m_strHomeFolder.c_str(), 0777) != 0 &&
        !(errno == EEXIST && IsDirectory(m_strHomeFolder)))
        return GetTempFolder();
    return m_strHomeFolder;
}

std::string CVexRoamApp::GetTransferTempPath()
{
    // Folders made here are this user's alone: instruments write into them.
    std::string path = m_strTransferFolder + "/vxr.tmp";
    if (!IsDirectory(path) && !common::CreatePrivateDirectoryPath(path))
        path = GetTempFolder();
    return path;
}

} // namespace app
