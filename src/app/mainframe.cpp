#include "mainframe.h"

#include "browser/vexroamdoc.h"
#include "common/fileops.h"
#include "common/messages.h"
#include "common/pathutil.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

CMainFrame::CMainFrame(std::function<int()> nextDocumentId, QWidget *parent)
    : QMainWindow(parent), m_nextDocumentId(std::move(nextDocumentId)), m_mdiArea(new QMdiArea(this))
{
    setWindowTitle(QStringLiteral("VexHaul"));
    setCentralWidget(m_mdiArea);
    resize(900, 600);
}

CMainFrame::~CMainFrame() = default;

CVexRoamDoc *CMainFrame::addDocument(const QString &title)
{
    auto *view = new QWidget;
    auto *doc = new CVexRoamDoc(m_nextDocumentId(), view);
    view->setWindowTitle(title.isEmpty() ? QStringLiteral("VexHaul %1").arg(doc->GetId()) : title);
    QMdiSubWindow *child = m_mdiArea->addSubWindow(view);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->show();
    return doc;
}

CVexRoamDoc *CMainFrame::OnFileNew()
{
    return addDocument(QString());
}

CVexRoamDoc *CMainFrame::OpenDocumentFile(const std::string &path)
{
    if (!FileExists(path)) {
        ShowMessage("Cannot open " + path);
        return nullptr;
    }
    return addDocument(QString::fromStdString(GetFileName(path)));
}
