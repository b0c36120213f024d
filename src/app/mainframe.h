#pragma once

// The main window: an MDI frame whose child windows each show one browser document.

#include <QMainWindow>
#include <functional>
#include <string>

class QMdiArea;
class CVexRoamDoc;
class CProgressHandler;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    /// @param nextDocumentId gives each new document its id (CVexRoamApp::NextDocumentId)
    explicit CMainFrame(std::function<int()> nextDocumentId, QWidget *parent = nullptr);
    ~CMainFrame() override;
    /// File New: a new browser document in a new child window; nullptr on failure.
    CVexRoamDoc *OnFileNew();
    /// Opens a connection template (.vxr); nullptr on failure (the reason was shown).
    CVexRoamDoc *OpenDocumentFile(const std::string &path);

private:
    CVexRoamDoc *addDocument(const QString &title);

    std::function<int()> m_nextDocumentId;
    QMdiArea *m_mdiArea;
};
