/*
 * Turns backslash-separated instrument paths into list text and into relative local paths,
 * recognises list text that announces an instrument server, and guards blanks at the ends of
 * names. The local path is built by way of the list form: the path is escaped and parsed as a
 * list, then each element is unescaped, sanitized and joined with '/'. Nothing here keeps state
 * between calls.
 */
#include "instrumentpath.h"

#include "common/listtext.h"

#include <QMimeData>

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

using common::IsInstrumentServerDropText;

std::string PathToListText(const std::string &instrumentPath)
{
    std::string text;
    text.reserve(instrumentPath.size() + 8);
    for (char c : instrumentPath) {
        // Escaped so that the parser keeps them inside one name, while a backslash is always a
        // separator: SD\a,b.vbf becomes SD,a\,b.vbf.
        if (c == ',' || c == '"' || c == '{' || c == '}') {
            text.push_back('\\');
            text.push_back(c);
        } else if (c == '\\') {
            text.push_back(',');
        } else {
            text.push_back(c);
        }
    }
    return text;
}

bool IsValidFileNameChar(char c)
{
    // strchr also finds the terminating zero of its string, so '\0' needs its own test to count as
    // valid here; SanitizePathComponent replaces it separately.
    return std::strchr(":/\"*?|<>", c) == nullptr || c == '\0';
}

std::string SanitizePathComponent(const std::string &name, bool keepDrive)
{
    std::string out;
    out.reserve(name.size());
    size_t i = 0;
    // The drive is copied before the loop, which would turn its colon into '_'.
    if (keepDrive && name.size() > 1 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        out.append(name, 0, 2);
        i = 2;
    }
    bool dotSeen = false;
    for (; i < name.size(); ++i) {
        char c = name[i];
        if (!IsValidFileNameChar(c) || c == '\0') {
            out.push_back('_');
        } else if (c == '.') {
            // Only the first dot survives, so "a.b.c" gives "a.b_c" and ".." gives "._", which
            // cannot climb to a parent folder.
            out.push_back(dotSeen ? '_' : '.');
            dotSeen = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string LocalPathFromInstrumentPath(const std::string &instrumentPath)
{
    CMultiArray names(PathToListText(instrumentPath));
    std::string local;
    int count = names.GetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = SanitizePathComponent(UnescapeListText(names[i].ToString()), i == 0);
        // An empty name would make the path absolute or double a separator.
        if (name.empty())
            continue;
        // Tests the result, not the index, so a skipped first name leaves no leading '/'.
        if (!local.empty())
            local.push_back('/');
        local += name;
    }
    return local;
}

bool common::IsInstrumentServerDropText(std::string_view data, std::string *text)
{
    size_t zero = data.find('\0');
    if (zero != std::string_view::npos)
        data = data.substr(0, zero);
    size_t opening = 0;
    while (opening < data.size() && data[opening] == '{')
        ++opening;
    data.remove_prefix(opening);
    // Compared with what remains after the prefix is gone, since remove_suffix must not exceed the
    // size.
    if (data.size() > opening)
        data.remove_suffix(opening);
    // SplitListText cuts items in place, so it needs a copy of its own.
    std::string buffer(data);
    std::vector<std::string> items;
    // The count is tested first, which guarantees that items[0] and items[1] exist.
    if (SplitListText(items, buffer) < 2 || strcasecmp(items[0].c_str(), "vexsrv") != 0)
        return false;
    if (text != nullptr)
        *text = items[1];
    return true;
}

bool IsInstrumentServerDrop(const QMimeData *data, std::string *text)
{
    if (data == nullptr || !data->hasFormat("text/plain"))
        return false;
    // Held in a local because the view passed on points into its bytes.
    QByteArray bytes = data->data("text/plain");
    return IsInstrumentServerDropText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                      text);
}

std::string common::EscapeInstrumentName(std::string_view name)
{
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t first = 0, last = name.size();
    while (first < last && isBlank(name[first]))
        ++first;
    // Stops at first, so a name of blanks only is escaped once, by the leading loop.
    while (last > first && isBlank(name[last - 1]))
        --last;
    std::string out;
    for (size_t i = 0; i < first; ++i)
        out += std::string("\\") + name[i];
    out += EscapeListText(name.substr(first, last - first));
    for (size_t i = last; i < name.size(); ++i)
        out += std::string("\\") + name[i];
    return out;
}

bool common::ListFieldLostBlanks(std::string_view field)
{
    size_t backslashes = 0;
    for (size_t i = field.size(); i > 0 && field[i - 1] == '\\'; --i)
        ++backslashes;
    // Pairs are escaped backslashes: a field ending in two is whole, one ending in one or three
    // has lost a blank.
    return backslashes % 2 == 1;
}
