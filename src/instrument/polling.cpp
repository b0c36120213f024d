/*
 * Runs one polling pass over the instruments and reports the results through a PollSink.
 * ConnectionChecker::Fire starts PollInstruments, which first goes through a snapshot of the tree
 * nodes for their status and then through the listed rows for status and level. Both loops use
 * PollInstrument, so an instrument that is in the tree and in the list is asked twice in a pass.
 * The tag "survey" is checked anew for each node and row, so an instrument that loses it early in
 * the pass is not asked again later in it.
 */
#include "instrument/polling.h"

#include "common/listtext.h"
#include "instrument/instrumentkind.h"
#include "instrument/instrumentnodes.h"
#include "instrument/vexinstrument.h"

#include <QMetaObject>

#include <charconv>
#include <cstdio>
#include <vector>

namespace instrument {

namespace {

const char *const kSurvey = "survey";
const char *const kPollingOff = "Instrument polling turned off due to errors";

/// The leading decimal number of @p text; 0 when there is none.
double LeadingNumber(const std::string &text)
{
    double value = 0.0;
    // On text without a number from_chars leaves value alone, so the 0.0 stays. It expects a
    // decimal point whatever the locale and does not skip leading blanks.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

void QueuedPollSink::NodeImage(int64_t node, int image)
{
    // The handler is copied into the queued call together with its arguments, so the call does not
    // depend on this sink when it runs later. Without a context or a handler the result is
    // dropped.
    if (m_context && onNodeImage)
        QMetaObject::invokeMethod(
            m_context.data(), [handler = onNodeImage, node, image] { handler(node, image); }, Qt::QueuedConnection);
}

void QueuedPollSink::RowState(int64_t node, int image, std::optional<std::string> level)
{
    if (m_context && onRowState)
        QMetaObject::invokeMethod(
            m_context.data(), [handler = onRowState, node, image, level] { handler(node, image, level); },
            Qt::QueuedConnection);
}

void QueuedPollSink::Message(int64_t node, std::string text)
{
    if (m_context && onMessage)
        QMetaObject::invokeMethod(
            m_context.data(), [handler = onMessage, node, text] { handler(node, text); }, Qt::QueuedConnection);
}

// A null instrument counts as an empty reply, and no level is asked for. After "error" the level
// request is skipped too, so one failing instrument gives one message here. The level in the
// result means something only when levelValid is set.
PollResult PollInstrument(CVexInstrument *instrument, bool levelWanted, PollSink &sink, int64_t node)
{
    PollResult result;
    std::string reply = instrument ? instrument->Command("GetRunningStatus") : std::string();
    result.status = RunningStatusFromReply(reply);
    if (reply == "error") {
        if (instrument && instrument->HasTag(kSurvey))
            instrument->RemoveTag(kSurvey);
        sink.Message(node, kPollingOff);
    } else if (levelWanted && instrument) {
        const InstantLevel answer = AskInstantLevel(*instrument);
        if (answer.failed) {
            sink.Message(node, answer.errors);
        } else if (answer.level) {
            result.levelValid = true;
            result.level = *answer.level;
        }
    }
    return result;
}

bool LevelFromInstantData(const std::string &reply, double &level)
{
    std::vector<std::string> items, fields;
    std::string buffer = reply;
    // The count is tested before items[1] is read, so a reply with fewer than two elements returns
    // false and leaves level unchanged. The splitting works on a copy because the reply itself is
    // const.
    if (SplitListText(items, buffer) < 2 || SplitListText(fields, items[1]) < 1)
        return false;
    // Dropping the first character turns a field such as "R45.3" into 45.3. An empty field gives
    // 0.0 and still counts as a level, and the test also keeps substr from starting past the end.
    level = fields[0].empty() ? 0.0 : LeadingNumber(fields[0].substr(1));
    return true;
}

InstantLevel AskInstantLevel(CVexInstrument &instrument)
{
    // Three outcomes are possible: failed with the error text, a level, or neither when the reply
    // has no level field. PollInstrument shows a message only for the first.
    InstantLevel answer;
    const std::string data = instrument.Command("GetInstantData {A_F_SPL}");
    if (data == "ERROR" || data == "CANCELED") {
        answer.failed = true;
        answer.errors = instrument.GetErrors();
    } else if (double level = 0.0; LevelFromInstantData(data, level)) {
        answer.level = level;
    }
    return answer;
}

std::string LevelText(bool valid, double level)
{
    if (!valid)
        return "L(AF)Spl = N/A dB";
    char text[64];
    std::snprintf(text, sizeof text, "L(AF)Spl = %3.1f dB", level);
    return text;
}

void PollInstruments(const PollTarget *target)
{
    // The sink is dereferenced just below and the nodes in both loops, so all three pointers are
    // tested here.
    if (!target || !target->nodes || !target->sink)
        return;
    PollSink &sink = *target->sink;
    std::string model, suffix;

    // An instrument of a kind that is never polled (a Vex407) is passed over; the instruments
    // after it are polled all the same.
    for (const InstrumentNode &node : target->nodes->Snapshot()) {
        if (!ModelOfText(node.text, model, suffix))
            continue;
        const int kind = InstrumentKindFromName(model);
        if (!IsPolledKind(kind) || !node.instrument || !node.instrument->HasTag(kSurvey) ||
            IsUnpolledConnectionText(node.text))
            continue;
        const PollResult result = PollInstrument(node.instrument.get(), false, sink, node.id);
        // A kind's status images follow one another in the order of the status codes, so status 2
        // selects the third. An Unknown status leaves the node's present image as it is.
        if (result.status != runningstatus::Unknown)
            sink.NodeImage(node.id, FirstStatusImage(kind) + result.status);
    }

    for (const InstrumentRow &row : target->nodes->ListedRows()) {
        if (!ModelOfText(row.text, model, suffix))
            continue;
        const int kind = InstrumentKindFromName(model);
        if (!IsPolledKind(kind))
            continue;
        // Looked up by id at this moment, as the node may have been removed since the rows were
        // copied. The shared pointer keeps the instrument alive until its row is done.
        const std::shared_ptr<CVexInstrument> instrument = target->nodes->Find(row.node);
        if (!instrument || !instrument->HasTag(kSurvey)) {
            sink.RowState(row.node, PlainImage(kind), std::nullopt);
            continue;
        }
        if (IsUnpolledConnectionText(row.text)) {
            sink.RowState(row.node, FirstStatusImage(kind), std::nullopt);
            continue;
        }
        const PollResult result = PollInstrument(instrument.get(), true, sink, row.node);
        // Unlike the tree node above, a row is always updated: Unknown falls back to the first
        // status image, so the level text still reaches the row.
        const int status = result.status == runningstatus::Unknown ? 0 : result.status;
        sink.RowState(row.node, FirstStatusImage(kind) + status, LevelText(result.levelValid, result.level));
    }
}

// The first word must really point to a PollTarget, as the cast from void cannot check it. A null
// word makes the pass do nothing.
void ConnectionChecker::Fire(void *first, void *)
{
    // The scheduler's pass gives way to every command a user action sends meanwhile.
    BackgroundCommands background;
    PollInstruments(static_cast<const PollTarget *>(first));
}

} // namespace instrument
