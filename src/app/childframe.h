#pragma once

// The browser window inside the main frame: one per document. Its client area is split into
// the folder tree on the left (150 px wide at first) and, on the right, the file list (600 px
// high at first) above the text preview, which takes what remains. The frame owns its
// document, handles the view-style commands on the list, the pane keys and the help commands,
// and routes commands to its active view, then its document, then itself.
//
// @code
//   auto *frame = new CChildFrame(std::make_unique<CVexRoamDoc>(id));
//   mdiArea->addSubWindow(frame);
// @endcode

#include "browser/actions/commandmap.h"

#include <QMdiSubWindow>

#include <memory>
#include <vector>

class QSplitter;

namespace browser {
class CVexRoamDoc;
class CVexRTreeView;
class CVexRListView;
class CVexRPreview;
} // namespace browser

namespace app {

class CChildFrame : public QMdiSubWindow, public browser::CommandTarget {
    Q_OBJECT
public:
    /// Initial width of the tree column and height of the list row, in pixels.
    static constexpr int kTreeWidth = 150;
    static constexpr int kListHeight = 600;

    /// Builds the splitters and the three views for @p document, which the frame then owns.
    explicit CChildFrame(std::unique_ptr<browser::CVexRoamDoc> document, QWidget *parent = nullptr);
    /// Closes the document (its scheduler stops first), then deletes it.
    ~CChildFrame() override;

    browser::CVexRoamDoc *GetDocument() const { return m_document.get(); }
    QSplitter *OuterSplitter() const { return m_outer; }
    QSplitter *InnerSplitter() const { return m_inner; }

    /// The view that had the focus last (the tree until another pane gets it).
    browser::CommandTarget *ActiveView() const;
    /// The command targets of this frame in routing order: active view, document, frame.
    std::vector<const browser::CommandMap *> Route() const;

signals:
    /// The selection, the listed rows or the document changed: command states may differ now.
    void commandStatesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setActivePane(QWidget *now);
    /// Emits commandStatesChanged whenever a view's selection or rows or the document change.
    void watchCommandStates();
    void activateNextPane(int step);
    void addViewStyleCommands();
    void addPrintCommands();
    /// Gives the first pane @p ideal while it fits and the second the rest; with @p keepSecond
    /// the second keeps six of its lines (a third of a short window), so a short window still
    /// shows the preview.
    static void layOut(QSplitter *splitter, int ideal, bool keepSecond = false);
    std::vector<QWidget *> panes() const;

    std::unique_ptr<browser::CVexRoamDoc> m_document;
    QSplitter *m_outer = nullptr;
    QSplitter *m_inner = nullptr;
    browser::CVexRTreeView *m_tree = nullptr;
    browser::CVexRListView *m_list = nullptr;
    browser::CVexRPreview *m_preview = nullptr;
    QWidget *m_activePane = nullptr;
    /// The first pane's size that each splitter keeps while it fits; a drag changes it.
    int m_treeIdeal = kTreeWidth;
    int m_listIdeal = kListHeight;
    /// The user moved the list's splitter: its size is theirs, also where the preview gets little.
    bool m_listMoved = false;
};

} // namespace app
