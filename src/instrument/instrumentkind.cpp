/*
 * Turns replies, model names and node texts into status codes, kinds and image numbers through
 * small fixed tables. One image table also decides which kinds are polled: a kind without an entry
 * gets false from IsPolledKind and -1 from both image lookups. NodeImageForText has a table of its
 * own and falls back to a default image, so a new model needs an entry in each.
 */
#include "instrument/instrumentkind.h"

#include "common/listtext.h"
#include "instrument/instrumenttext.h"
#include "platform/measreader/instrumentcodes.h"

#include <algorithm>
#include <cstring>

namespace instrument {

namespace {

struct KindImages {
    int kind;
    int plain;
    int firstStatus;
};

// The status code is added to firstStatus, so kTypeVex564 with Running (2) shows image 73 + 2 =
// 75.
constexpr KindImages kKindImages[] = {
    {kTypeVex412, 17, 58}, {kTypeVex423, 22, 44}, {kTypeVex415, 19, 51},
    {kTypeVex562, 80, 73}, {kTypeVex564, 80, 73}, {kTypeVex575, 88, 81},
};

const KindImages *ImagesOf(int kind)
{
    for (const KindImages &entry : kKindImages)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

} // namespace

int RunningStatusFromReply(std::string &reply)
{
    reply = Lower(reply);
    // Tested before the letters, because the "e" of "error" would otherwise read as Ended.
    if (reply.empty() || reply == "error")
        return runningstatus::Unknown;
    // A letter's position is its status code, so the order must match the runningstatus constants:
    // "paused" finds "p" at 5.
    static const char kLetters[] = "iwrespc";
    const char *found = std::strchr(kLetters, reply[0]);
    return found && reply[0] != '\0' ? static_cast<int>(found - kLetters) : runningstatus::Unknown;
}

const char *RunningStatusText(int status)
{
    static const char *const kTexts[] = {"Ready", "Waiting", "Running", "Ended",
                                         "Stopped", "Paused", "Checked", "Unknown"};
    return status >= 0 && status <= runningstatus::Unknown ? kTexts[status] : kTexts[runningstatus::Unknown];
}

int InstrumentKindFromName(const std::string &name)
{
    static const struct {
        const char *name;
        int kind;
    } kKinds[] = {{"vex407", kTypeVex407}, {"vex412", kTypeVex412}, {"vex423", kTypeVex423},
                  {"vex952", kTypeVex952}, {"vex415", kTypeVex415}, {"vex562", kTypeVex562},
                  {"vex564", kTypeVex564}, {"vex575", kTypeVex575}};
    const std::string lower = Lower(name);
    for (const auto &entry : kKinds)
        if (lower == entry.name)
            return entry.kind;
    // This kind has an entry in the image table, so an unrecognised name also counts as polled.
    return kTypeVex415;
}

bool IsPolledKind(int kind)
{
    return ImagesOf(kind) != nullptr;
}

int PlainImage(int kind)
{
    const KindImages *images = ImagesOf(kind);
    return images ? images->plain : -1;
}

int FirstStatusImage(int kind)
{
    const KindImages *images = ImagesOf(kind);
    return images ? images->firstStatus : -1;
}

bool ModelOfText(const std::string &text, std::string &model, std::string &suffix)
{
    std::string modelText = CMultiArray(text).GetAt(0).ToString();
    // With commas for dots the second read splits the model: "vex412.a.b" gives three parts and
    // fails, leaving model and suffix untouched.
    std::replace(modelText.begin(), modelText.end(), '.', ',');
    const CMultiArray parts(modelText);
    if (parts.IsValue() || parts.GetSize() != 2)
        return false;
    model = parts.GetAt(0).ToString();
    suffix = parts.GetAt(1).ToString();
    return true;
}

bool IsUnpolledConnectionText(const std::string &text)
{
    const std::string lower = Lower(text);
    for (const char *word : {"lpt", "local", "dummy", "407"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

int NodeImageForText(const std::string &nodeText)
{
    static const struct {
        const char *prefix;
        int image;
    } kImages[] = {{"vex412", 17}, {"vex415", 19}, {"vex423", 22}, {"vex952", 21},
                   {"vex562", 80}, {"vex564", 80}, {"vex575", 88}};
    // The case is kept here, unlike in InstrumentKindFromName: "VEX412" matches no prefix and gets
    // image 16. A shorter text is compared whole.
    const std::string first = nodeText.substr(0, 6);
    for (const auto &entry : kImages)
        if (first == entry.prefix)
            return entry.image;
    return 16;
}

} // namespace instrument
