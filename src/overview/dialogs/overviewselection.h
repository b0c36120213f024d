#pragma once

// What an overview dialog does, without a widget: the flags behind its check boxes, the
// profile, the chosen functions, the inverse mapping and the setup files.
//
// @code
//   std::vector<CFunction> functions = ...;            // functions found in the files
//   overview::OverviewSelection s(overview::Overview412Table(), &functions);  // reads the profile
//   s.SetFlag("m_A_Leq", 1);
//   s.OnOK();                                          // functions = {(5, 0, 2)}, profile written
// @endcode
//
// The widget layer (OverviewDialog) only copies flags to and from its check boxes and
// forwards clicks here, so everything below is tested headless.
//
// @note The profile is written by OnOK only: Cancel, or a dialog closed any other way, leaves
//       it as it was.

#include "overview/dialogs/overviewtable.h"
#include "overview/setup/vexsetup.h"
#include "platform/measreader/measreader.h"

#include <string>
#include <vector>

namespace overview {

class PathChooser;

class OverviewSelection {
public:
    /// Reads m_TC (and for the 415 family m_Z_net and UseFileFunctions) from the table's profile
    /// section, then the flags: from the profile, or from @p functions when UseFileFunctions is
    /// set.
    ///
    /// @param table      the dialog's table; must outlive the selection
    /// @param functions  the caller's function list (not owned); rewritten by OnOK
    OverviewSelection(const OverviewTable &table, std::vector<CFunction> *functions);

    const OverviewTable &Table() const { return m_Table; }

    /// Flag @p index of Table().flags (nonzero = ticked).
    int Flag(size_t index) const { return m_Flags.at(index); }
    void SetFlag(size_t index, int value) { m_Flags.at(index) = value; }
    /// Flag by member name; throws std::out_of_range for a name the table lacks.
    int Flag(const std::string &name) const;
    void SetFlag(const std::string &name, int value);

    /// The network code of group @p group under the current network choice.
    int GroupNetwork(int group) const;
    /// The functions box @p index stands for under the current m_TC and m_Z_net, in OK order.
    std::vector<CFunction> FunctionsOf(size_t index) const;
    /// The functions the ticked boxes stand for, in OK order.
    std::vector<CFunction> ChosenFunctions() const;

    /// Clears every function flag and reads them from the profile.
    void LoadSelection();
    /// Clears every function flag and ticks the boxes whose functions occur in @p functions.
    void SelectFileFunctions(const std::vector<CFunction> &functions);
    /// Box "Use only actual profile functions in file(s)" clicked; @p ticked is its new state.
    void OnUseFileFunctions(bool ticked);

    /// OK: rewrites the caller's list with ChosenFunctions() and writes the profile.
    void OnOK();
    /// Writes m_TC, m_Z_net, the function flags and UseFileFunctions to the profile section.
    void WriteProfile() const;

    /// "Save to disk": asks for a file through @p chooser and writes the dialog's section.
    /// A failure other than a cancelled file dialog is shown with ShowMessage.
    SetupFileResult OnSaveToDisk(PathChooser *chooser) const;
    /// "Load from disk": asks for a file through @p chooser and, when it was read, takes m_TC
    /// and every flag from the dialog's section (missing keys read as 0). On any failure the
    /// flags stay as they were; a failure other than a cancelled file dialog is shown with
    /// ShowMessage.
    SetupFileResult OnLoadFromDisk(PathChooser *chooser);

    /// Time constant of the percentile boxes: 0 Fast, 1 Slow, 2 Impulse, 3 Any; any other value
    /// adds no percentile function.
    int m_TC = 0;
    /// Network of the second group of the 415 family: 0 C-weighted, nonzero Z-weighted.
    int m_Z_net = 0;
    /// 415 family: 1 while the flags come from the caller's functions.
    int UseFileFunctions = 0;

private:
    const OverviewTable &m_Table;
    std::vector<CFunction> *m_pFunctions;
    std::vector<int> m_Flags;
};

} // namespace overview
