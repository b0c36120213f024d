#pragma once

// The overview dialogs on screen: a thin Qt Widgets layer over OverviewSelection.
//
// @code
//   std::vector<CFunction> functions = ...;       // the functions found in the files
//   OverViewDialog_412 dialog(&functions);
//   if (dialog.DoModal() == IDOK)
//       build the overview with functions;
// @endcode
//
// The widget builds its check boxes from the dialog's table (object name = member name,
// property "controlId" = control id), copies the flags into them when it opens and back at OK,
// Save to disk and Load from disk, and forwards every click to the selection. Nothing else
// happens here, so the behaviour is tested headless on OverviewSelection; the GUI tests only
// prove the wiring.

#include "overview/dialogs/overviewselection.h"

#include <QDialog>
#include <QHash>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

namespace overview {

class PathChooser;

class OverviewDialog : public QDialog {
    Q_OBJECT
public:
    /// Reads the profile into the selection and builds the controls from @p table.
    ///
    /// @param table           the dialog's table (must outlive the dialog)
    /// @param functions       the caller's function list (not owned); rewritten on OK
    /// @param parent          the window the dialog is modal over, or null
    /// @param instrumentType  instrument type of the measurement files; chooses the caption
    OverviewDialog(const OverviewTable &table, std::vector<CFunction> *functions, QWidget *parent,
                   int instrumentType = 0);
    ~OverviewDialog() override;

    /// Runs the dialog modally; IDOK after OK, IDCANCEL after Cancel, Escape or the close box
    /// (which change neither the caller's list nor the profile).
    int DoModal();

    /// The file dialogs of Save to disk and Load from disk (not owned; null restores the
    /// QFileDialog one).
    void SetPathChooser(PathChooser *chooser);

    /// The control with id @p id (check box, radio or push button), or null.
    QAbstractButton *Control(int id) const;
    /// The check box of flag @p name, or null.
    QCheckBox *CheckBox(const std::string &name) const;

    /// Flags into the check boxes (@p saveAndValidate false) or check boxes into the flags.
    void DoDataExchange(bool saveAndValidate);

    /// OK: check boxes into the flags, the caller's list rewritten, the profile written.
    void accept() override;

private:
    void OnTimeConstant(int tc);
    void OnNetwork(int zNet);
    void OnUseFileFunctions(bool ticked);
    void OnSaveToDisk();
    void OnLoadFromDisk();
    /// Selects the radio button of m_TC (none for a value outside 0 to 3).
    void ShowTimeConstant();
    void buildControls(int instrumentType);
    PathChooser *pathChooser();

    OverviewSelection m_Selection;
    std::vector<QCheckBox *> m_FlagBoxes;
    QHash<int, QAbstractButton *> m_Controls;
    QButtonGroup *m_TcButtons = nullptr;
    QButtonGroup *m_NetworkButtons = nullptr;
    QCheckBox *m_UseFileFunctionsBox = nullptr;
    std::unique_ptr<PathChooser> m_OwnChooser;
    PathChooser *m_Chooser = nullptr;
};

/// Overview choices for Vex412 files (dialog 148).
class OverViewDialog_412 : public OverviewDialog {
    Q_OBJECT
public:
    explicit OverViewDialog_412(std::vector<CFunction> *functions, QWidget *parent = nullptr);
};

/// Overview choices for Vex423 files and projects (dialog 150).
class OverViewDialog_423 : public OverviewDialog {
    Q_OBJECT
public:
    explicit OverViewDialog_423(std::vector<CFunction> *functions, QWidget *parent = nullptr);
};

/// Overview choices for the 415 family (dialog 149); the caption names @p instrumentType.
class OverViewDialog_415 : public OverviewDialog {
    Q_OBJECT
public:
    OverViewDialog_415(std::vector<CFunction> *functions, QWidget *parent, int instrumentType);
};

} // namespace overview
