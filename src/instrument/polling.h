#pragma once

// Polling of the connected instruments: every 15 seconds the document's scheduler fires its
// ConnectionChecker, which asks every instrument with the tag "survey" for its running status
// (and, for the instrument rows of the list, its live A-weighted level) and hands the images and
// level texts to the browser's views.
//
// @code
//   PollTarget target{&document.Instruments(), &sink};   // sink: a QueuedPollSink of the tree
//   checker.SetWords(&target, nullptr);
//   auto *task = new ConnectionChecker;
//   task->m_Interval = 15;
//   checker.AddEvent(task);
// @endcode
//
// A pass runs on the scheduler's thread under the scheduler's lock. It reads the instruments from
// InstrumentNodes (never from the widgets) and reaches the views only through the PollSink, whose
// calls merely queue work for the user-interface thread, so a pass never waits for that thread.
// Results name nodes by id: a node deleted meanwhile is simply not found.

#include "instrument/event.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace instrument {

class CVexInstrument;
class InstrumentNodes;

/// Where a pass's results go. Called on the polling thread; implementations only queue.
class PollSink {
public:
    virtual ~PollSink() = default;
    /// The tree node @p node shows @p image (image and selected image).
    virtual void NodeImage(int64_t node, int image) = 0;
    /// The list row of @p node shows @p image and, when @p level is given, " " in column 1 and
    /// @p level in column 2.
    virtual void RowState(int64_t node, int image, std::optional<std::string> level) = 0;
    /// Shows @p text to the user while node @p node is still connected.
    virtual void Message(int64_t node, std::string text) = 0;
};

/// A PollSink that runs its handlers on the thread of @p context through queued calls; calls
/// still queued when @p context goes are dropped.
class QueuedPollSink : public PollSink {
public:
    std::function<void(int64_t node, int image)> onNodeImage;
    std::function<void(int64_t node, int image, std::optional<std::string> level)> onRowState;
    std::function<void(int64_t node, const std::string &text)> onMessage;

    explicit QueuedPollSink(QObject *context) : m_context(context) {}

    void NodeImage(int64_t node, int image) override;
    void RowState(int64_t node, int image, std::optional<std::string> level) override;
    void Message(int64_t node, std::string text) override;

private:
    QPointer<QObject> m_context;
};

/// What a pass reads and where it writes; the scheduler's first word.
struct PollTarget {
    InstrumentNodes *nodes = nullptr;
    PollSink *sink = nullptr;
};

/// The status and level of one instrument.
struct PollResult {
    int status = 7;
    double level = -100.0;
    bool levelValid = false;
};

/// Asks @p instrument (may be null) for its running status and, when @p levelWanted, its live
/// level. "error" turns polling off for it (tag "survey" removed) and tells the user through
/// @p sink; a failed level request shows the instrument's last errors.
PollResult PollInstrument(CVexInstrument *instrument, bool levelWanted, PollSink &sink, int64_t node);

/// The level of a "GetInstantData {A_F_SPL}" reply: the leading number of the first field of
/// element 1 without its first character (the status letter); false when there is no such field.
bool LevelFromInstantData(const std::string &reply, double &level);

/// The answer of "GetInstantData {A_F_SPL}".
struct InstantLevel {
    /// The instrument answered "ERROR" or "CANCELED"; errors holds its last errors.
    bool failed = false;
    std::string errors;
    /// The level; none also when the reply has no level field.
    std::optional<double> level;
};
/// Asks @p instrument for its live A-weighted level.
InstantLevel AskInstantLevel(CVexInstrument &instrument);

/// The level text of a list row: "L(AF)Spl = %3.1f dB", or "L(AF)Spl = N/A dB" when invalid.
std::string LevelText(bool valid, double level);

/// One pass over the tree's nodes and the list's instrument rows; nothing for a null target.
void PollInstruments(const PollTarget *target);

/// The document's polling task: Fire(first word = PollTarget, second word unused).
class ConnectionChecker : public Event {
public:
    void Fire(void *first, void *second) override;
};

} // namespace instrument
