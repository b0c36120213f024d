/*
 * Keeps an overview dialog's ticks as one int per entry of the table's flag list and converts them
 * to measurement functions and back. The constructor fills the flags from the profile or from the
 * caller's functions, clicks change them, and OnOK turns them into the caller's new list and
 * stores them. Both directions go through FunctionsOf, which depends on m_TC and m_Z_net, so these
 * must be set before flags are derived from functions. Setup files carry m_TC and the flags, but
 * neither m_Z_net nor UseFileFunctions.
 */
#include "overviewselection.h"

#include "common/appservices.h"
#include "common/messages.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace overview {

namespace {

// These strings are stored keys: after a change, settings saved under the old key are no longer
// found. kTcKey serves both the profile and the setup files.
constexpr const char *kTcKey = "m_TC";
constexpr const char *kNetworkKey = "m_Z_net";
constexpr const char *kUseFileFunctionsKey = "UseFileFunctions";

/// Shows the message of a failed setup-file operation; a cancelled file dialog is no failure.
void report(const SetupFileResult &result)
{
    if (result.status != SetupFileStatus::Ok && result.status != SetupFileStatus::NoPath)
        ShowMessage(result.message, MB_OK | MB_ICONERROR);
}

/// Runs a setup-file operation so that nothing, not even an exception, escapes a button click.
template <typename Operation> SetupFileResult guarded(Operation operation)
{
    SetupFileResult result;
    try {
        result = operation();
    } catch (const std::exception &e) {
        result = {SetupFileStatus::WriteFailed, std::string("Setup file error: ") + e.what()};
    }
    report(result);
    return result;
}

} // namespace

// m_TC is declared before m_Table and so initialized first, which is why it reads the parameter.
// Flag i belongs to table.flags[i] throughout, hence the equal sizes.
OverviewSelection::OverviewSelection(const OverviewTable &table, std::vector<CFunction> *functions)
    : m_TC(table.defaultTc), m_Table(table), m_pFunctions(functions), m_Flags(table.flags.size(), 0)
{
    common::AppServices &app = common::App();
    m_TC = app.GetProfileInt(m_Table.profileSection, kTcKey, m_TC);
    if (m_Table.hasNetworkChoice)
        m_Z_net = app.GetProfileInt(m_Table.profileSection, kNetworkKey, m_Z_net);
    if (m_Table.hasFileFunctionsBox)
        UseFileFunctions = app.GetProfileInt(m_Table.profileSection, kUseFileFunctionsKey, UseFileFunctions);
    // This comes last because SelectFileFunctions needs the final m_TC and m_Z_net. Without a
    // caller's list the profile is used even when UseFileFunctions is set.
    if (UseFileFunctions && m_pFunctions)
        SelectFileFunctions(*m_pFunctions);
    else
        LoadSelection();
}

int OverviewSelection::Flag(const std::string &name) const
{
    int index = m_Table.FlagIndex(name);
    if (index < 0)
        throw std::out_of_range("no overview flag " + name);
    return m_Flags[index];
}

void OverviewSelection::SetFlag(const std::string &name, int value)
{
    int index = m_Table.FlagIndex(name);
    if (index < 0)
        throw std::out_of_range("no overview flag " + name);
    m_Flags[index] = value;
}

int OverviewSelection::GroupNetwork(int group) const
{
    int network = m_Table.groups.at(group).network;
    // The second 415 group, for example, gives 7 with m_Z_net 0 and 10 with any other value.
    if (network == kChosenNetwork)
        return m_Z_net ? code::kNetworkZ : code::kNetworkC;
    return network;
}

std::vector<CFunction> OverviewSelection::FunctionsOf(size_t index) const
{
    const FlagSpec &flag = m_Table.flags.at(index);
    int network = GroupNetwork(flag.group);
    switch (flag.kind) {
    case FlagKind::DeltaLeq:
        return {CFunction(network, code::kWeightingNone, code::kFunctionDeltaLeq)};
    case FlagKind::Row: {
        const FunctionRow &row = kFunctionRows[flag.index];
        return {CFunction(network, row.timeWeighting, row.function)};
    }
    case FlagKind::Percentile: {
        // Slots count from 0 but percentile codes from base + 1, so slot 2 gives 11 + 2 + 1 = 14.
        int function = code::kFunctionPercentileBase + flag.index + 1;
        std::vector<CFunction> functions;
        // tc::kAny passes all three tests and yields Fast, Slow and Impulse in that order; an
        // unlisted m_TC passes none, so the box yields an empty list.
        if (m_TC == tc::kFast || m_TC == tc::kAny)
            functions.emplace_back(network, code::kWeightingFast, function);
        if (m_TC == tc::kSlow || m_TC == tc::kAny)
            functions.emplace_back(network, code::kWeightingSlow, function);
        if (m_TC == tc::kImpulse || m_TC == tc::kAny)
            functions.emplace_back(network, code::kWeightingImpulse, function);
        return functions;
    }
    }
    return {};
}

std::vector<CFunction> OverviewSelection::ChosenFunctions() const
{
    std::vector<CFunction> chosen;
    for (size_t i = 0; i < m_Flags.size(); ++i) {
        if (m_Flags[i]) {
            std::vector<CFunction> functions = FunctionsOf(i);
            chosen.insert(chosen.end(), functions.begin(), functions.end());
        }
    }
    return chosen;
}

void OverviewSelection::LoadSelection()
{
    common::AppServices &app = common::App();
    for (size_t i = 0; i < m_Flags.size(); ++i)
        m_Flags[i] = app.GetProfileInt(m_Table.profileSection, m_Table.flags[i].name, 0);
}

void OverviewSelection::SelectFileFunctions(const std::vector<CFunction> &functions)
{
    std::fill(m_Flags.begin(), m_Flags.end(), 0);
    for (size_t i = 0; i < m_Flags.size(); ++i) {
        for (const CFunction &function : FunctionsOf(i)) {
            // One match is enough: with m_TC 3, a list holding only the Fast variant of a
            // percentile ticks its box, and ChosenFunctions then returns all three variants.
            if (std::find(functions.begin(), functions.end(), function) != functions.end())
                m_Flags[i] = 1;
        }
    }
}

void OverviewSelection::OnUseFileFunctions(bool ticked)
{
    UseFileFunctions = ticked ? 1 : 0;
    // Ticking without a caller's list leaves the flags alone. Unticking reloads the stored flags,
    // so ticks not yet written to the profile are lost.
    if (ticked && m_pFunctions)
        SelectFileFunctions(*m_pFunctions);
    else if (!ticked)
        LoadSelection();
}

void OverviewSelection::OnOK()
{
    // Replaces the whole list, so functions without a ticked box are dropped, and with no box
    // ticked it ends up empty.
    if (m_pFunctions)
        *m_pFunctions = ChosenFunctions();
    WriteProfile();
}

void OverviewSelection::WriteProfile() const
{
    common::AppServices &app = common::App();
    app.WriteProfileInt(m_Table.profileSection, kTcKey, m_TC);
    if (m_Table.hasNetworkChoice)
        app.WriteProfileInt(m_Table.profileSection, kNetworkKey, m_Z_net);
    // Flags derived from the caller's functions are stored as well and replace the earlier
    // selection in the profile.
    for (size_t i = 0; i < m_Flags.size(); ++i)
        app.WriteProfileInt(m_Table.profileSection, m_Table.flags[i].name, m_Flags[i]);
    if (m_Table.hasFileFunctionsBox)
        app.WriteProfileInt(m_Table.profileSection, kUseFileFunctionsKey, UseFileFunctions);
}

SetupFileResult OverviewSelection::OnSaveToDisk(PathChooser *chooser) const
{
    return guarded([&] {
        CVexSetup setup;
        for (int key : m_Table.setupKeys) {
            if (key < 0) {
                setup.SetInt(m_Table.setupSection, kTcKey, m_TC);
                continue;
            }
            const FlagSpec &flag = m_Table.flags[key];
            // Delta Leq boxes have always been stored as numbers, the other boxes as booleans.
            if (flag.kind == FlagKind::DeltaLeq)
                setup.SetInt(m_Table.setupSection, flag.name, m_Flags[key]);
            else
                setup.SetBool(m_Table.setupSection, flag.name, m_Flags[key] != 0);
        }
        return setup.Save("", true, chooser);
    });
}

SetupFileResult OverviewSelection::OnLoadFromDisk(PathChooser *chooser)
{
    return guarded([&] {
        CVexSetup setup;
        SetupFileResult result = setup.Load("", true, chooser);
        if (!result)
            return result;
        // Read everything first and take it over at once, so a failure changes no flag.
        int tc = setup.GetInt(m_Table.setupSection, kTcKey, 0);
        // Starts at zero rather than at the current flags, so the loaded file replaces the
        // selection instead of adding to it.
        std::vector<int> flags(m_Flags.size(), 0);
        for (int key : m_Table.setupKeys) {
            if (key < 0)
                continue;
            const FlagSpec &flag = m_Table.flags[key];
            // The type read must match the one OnSaveToDisk wrote for this kind of flag.
            if (flag.kind == FlagKind::DeltaLeq)
                flags[key] = setup.GetInt(m_Table.setupSection, flag.name, 0);
            else
                flags[key] = setup.GetBool(m_Table.setupSection, flag.name, false) ? 1 : 0;
        }
        m_TC = tc;
        m_Flags = std::move(flags);
        return result;
    });
}

} // namespace overview
