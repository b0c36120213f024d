#pragma once

// COptionsDlg: the Options dialog, where the user edits the folders, the drives shown under
// "My Computer" and the text-output and transfer options.
//
// @code
//   COptionsDlg dialog(app);   // reloads the settings when it opens
//   dialog.exec();             // Apply and OK store and save them
// @endcode
//
// Controls carry their numbers as object names ("edit1002", "check2100", ...), so tests and
// the layout name them the same way.

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace app {

class CVexRoamApp;

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    /// Shows the folder browser: (title, start folder) -> the chosen folder, empty when
    /// cancelled.
    using FolderChooser = std::function<std::string(const std::string &title, const std::string &start)>;

    explicit COptionsDlg(CVexRoamApp &app, QWidget *parent = nullptr);
    ~COptionsDlg() override;

    /// Replaces the folder browser (tests).
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    /// Fields -> controls (@p saveAndValidate false) or controls -> fields (true).
    void DoDataExchange(bool saveAndValidate);
    /// Reloads the settings, fills the fields and the controls.
    bool OnInitDialog();
    /// Takes the controls, checks the folders, stores and saves the settings.
    void OnApply();
    /// OnApply, then closes when the three folder fields name existing folders.
    void OnOK();
    void OnBrowseMeasurementFolder();
    void OnBrowseTempFolder();
    void OnBrowseTemplateFolder();

    int exec() override;

    std::string m_strMeasurementFolder;
    std::string m_strTransferFolder;
    std::string m_strTemplateFolder;
    std::string m_strDriveLetters;
    std::string m_strSeparator;
    bool m_bEmbrace = false;
    bool m_bTransfer575Wav = true;
    bool m_bKalder = false;
    bool m_bCache = false;
    std::string m_strDecimals = "default";
    bool m_bDeleteWav = false;

private:
    void browse(QLineEdit *target, const std::string &title);
    /// Stores @p field in @p setting when it names a folder or one can be made.
    void applyFolder(std::string &field, std::string &setting);
    /// applyFolder for the transfer folder, which must also be this user's alone.
    void applyTransferFolder();

    CVexRoamApp &m_app;
    FolderChooser m_chooseFolder;
    QLineEdit *m_measurementEdit;
    QLineEdit *m_transferEdit;
    QLineEdit *m_templateEdit;
    QLineEdit *m_driveEdit;
    QComboBox *m_separatorCombo;
    QCheckBox *m_embraceCheck;
    QCheckBox *m_wavCheck;
    QCheckBox *m_kalderCheck;
    QCheckBox *m_cacheCheck;
    QCheckBox *m_deleteWavCheck;
    QComboBox *m_decimalsCombo;
};

} // namespace app
