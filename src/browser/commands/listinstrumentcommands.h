#pragma once

// The list view's instrument commands: Status, Disconnect, Start, Stop, Setup and Poll on/off on
// the selected instrument rows of "My Instruments", "Send to My Measurements" on selected
// instrument files and folders, each under its toolbar id and its popup-menu id, with the enable
// rules of both.
//
// @code
//   ListInstrumentCommands commands(listView);   // the document owns them (SetViews)
//   commands.Install(listView.Commands());
// @endcode
//
// The rows reach the commands through the list's selection builders (the document's
// delete list and copy list; Send to My Measurements takes the selection as a value); an
// instrument row names its tree node by id, whose instrument the document keeps. What a command
// does to the tree (a node disconnected, a folder refilled) goes out as the list's signals,
// which the hub handles. User-interface thread only.

#include "common/fileid.h"

#include <string>
#include <vector>

namespace instrument {
class CVexInstrument;
} // namespace instrument

namespace browser {

class CommandMap;
class CVexRListView;
class BrowserDocument;
struct CommandUI;

class ListInstrumentCommands {
public:
    explicit ListInstrumentCommands(CVexRListView &list) : m_list(list) {}

    /// Adds the handlers and update rules to @p commands (the list view's).
    void Install(CommandMap &commands);

    void OnStatus();
    void OnDisconnect();
    void OnStartMeasurement();
    void OnStopMeasurement();
    void OnInstrumentSetup();
    void OnTogglePolling();
    void OnSendToMyMeasurements();
    /// The enable rule of command @p id (either of its ids).
    void OnUpdateInstrumentCommand(int id, CommandUI &ui);

private:
    /// The instrument of an entry's node; nullptr for value 0, a node gone or one without.
    instrument::CVexInstrument *InstrumentOf(const FILE_ID &entry) const;
    /// True while the list shows "My Instruments" (the tree's selected item).
    bool InstrumentsListed() const;
    /// The instruments of the entries with the instrument flag, in order (entries without one
    /// are passed over).
    std::vector<instrument::CVexInstrument *> InstrumentsOf(const FileIdList &entries) const;
    /// InstrumentsOf the document's list @p list (CopyList or DeleteList); none without a
    /// document.
    using DocumentList = const FileIdList &(BrowserDocument::*)() const;
    std::vector<instrument::CVexInstrument *> Collected(DocumentList list) const;

    CVexRListView &m_list;
};

} // namespace browser
