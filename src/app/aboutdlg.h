#pragma once

// CAboutDlg: the About box, showing the program's version and copyright text from the version
// block of the running program file.
//
// @code
//   app::CAboutDlg dialog(mainWindow);
//   dialog.exec();                 // reads the version block, then shows the box modally
// @endcode

#include <QDialog>

#include <string>

class QLabel;

namespace app {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    ~CAboutDlg() override;

    /// Fields -> labels 1016 and 1017 (@p saveAndValidate false), or back.
    void DoDataExchange(bool saveAndValidate);
    /// Reads the version block, fills the fields and the labels.
    bool OnInitDialog();
    int exec() override;

    std::string m_strVersionLine;
    std::string m_strCopyright;

private:
    QLabel *m_versionLabel;
    QLabel *m_copyrightLabel;
};

} // namespace app
