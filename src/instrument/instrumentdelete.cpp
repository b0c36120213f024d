/*
 * Sends one delete command per path and gathers the failures into a single message, going on after
 * a refusal so that later items still get their turn.
 */
#include "instrument/instrumentdelete.h"

#include "common/listtext.h"
#include "instrument/vexinstrument.h"

namespace instrument {

namespace {

bool BeginsWith(const std::string &text, const char *prefix)
{
    // compare clips the count to the length of the text, so a text shorter than the prefix is
    // simply unequal.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

/// The item's names joined by "/" (a merged item's names by ", ").
std::string ItemText(const std::string &path)
{
    const CMultiArray item = CMultiArray(path).GetAt(0);
    if (item.IsValue())
        return UnescapeListText(item.GetValue());
    std::string text;
    for (const CMultiArray &name : item.Children()) {
        // The separator goes in only once there is text before it, so {Internal,MEAS01} reads
        // Internal/MEAS01.
        text += text.empty() ? "" : "/";
        if (name.IsValue()) {
            text += UnescapeListText(name.GetValue());
            continue;
        }
        for (size_t i = 0; i < name.Children().size(); ++i)
            text += (i ? ", " : "") + UnescapeListText(name.Children()[i].ToString());
    }
    return text;
}

} // namespace

std::string DeleteInstrumentItems(CVexInstrument &instrument, const std::vector<std::string> &paths)
{
    std::string refused;
    for (const std::string &path : paths) {
        const std::string reply = instrument.Command("deletefile " + path);
        // An empty reply is no "OK": every attempt failed, or the instrument answered nothing.
        if (!reply.empty() && !BeginsWith(reply, "ERROR") && !BeginsWith(reply, "CANCELED"))
            continue;
        // Read before the next delete is sent, so that the errors belong to this item; without
        // any, the reply itself gives the reason.
        std::string why = instrument.GetErrors();
        if (why.empty())
            why = reply.empty() ? "the instrument gave no answer" : reply;
        refused += "\n" + ItemText(path) + ": " + why;
    }
    return refused.empty() ? refused : "The instrument did not delete:" + refused;
}

} // namespace instrument
