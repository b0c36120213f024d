#pragma once

// PLACEHOLDER of the browser's folder tree (left pane). It shows the three roots and keeps the
// "My Instruments" children as plain items holding a connection text; the tree view work
// replaces this file with the real view (PC folders, instrument nodes and their connections).

#include "browser/commandmap.h"

#include <QTreeWidget>

#include <string>
#include <vector>

class CVexRoamDoc;

class CVexRTreeView : public QTreeWidget, public CommandTarget {
    Q_OBJECT
public:
    enum Root { MyInstruments = 0, MyMeasurements = 1, MyComputer = 2 };

    explicit CVexRTreeView(CVexRoamDoc *document, QWidget *parent = nullptr);

    CVexRoamDoc *GetDocument() const { return m_document; }

    /// The root item @p root.
    QTreeWidgetItem *RootItem(Root root) const;
    /// Deletes every child of @p root.
    void DeleteChildren(Root root);
    /// Marks @p root to be filled again on its next expansion.
    void ResetItem(Root root);

    /// Adds an instrument item under "My Instruments" for @p connection.
    void InsertInstrumentItem(const std::string &label, const std::string &connection);
    /// The connection texts of the instruments under "My Instruments", in tree order.
    std::vector<std::string> InstrumentConnections() const;
    /// Deletes every child of "My Instruments" (ending their connections).
    void DeleteInstrumentItems() { DeleteChildren(MyInstruments); }

    /// Starts connecting an instrument for @p request; the instrument work fills it in.
    void ConnectInstrument(const std::string &request);

private:
    CVexRoamDoc *m_document;
};
