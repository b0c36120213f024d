#pragma once

// PLACEHOLDER of the browser's file list (upper right pane): an empty list that keeps its
// display style, so the view-style commands work on it. The list view work replaces this file
// with the real view over the list model.

#include "browser/commandmap.h"

#include <QListWidget>

class CVexRoamDoc;

class CVexRListView : public QListWidget, public CommandTarget {
    Q_OBJECT
public:
    /// The list's display styles.
    enum Style { Icon, SmallIcon, List, Report };

    explicit CVexRListView(CVexRoamDoc *document, QWidget *parent = nullptr);

    CVexRoamDoc *GetDocument() const { return m_document; }

    Style GetStyle() const { return m_style; }
    /// Changes only the display style.
    void SetStyle(Style style);
    /// Arranges the items, snapping them to the grid.
    void Arrange();
    /// Deletes every row.
    void DeleteAllItems() { clear(); }

private:
    CVexRoamDoc *m_document;
    Style m_style = Report;
};
