/*
 * Turns the name of a project item into a report-object type, number and room by walking a fixed
 * table from top to bottom. The first entry that matches ends the search. Whole entries return
 * their stored item unchanged, while prefix entries replace its number with one parsed from the
 * rest of the name.
 */
#include "convert/projectitems.h"

#include "convert/converterhelpers.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <string>

namespace convert {

namespace {

enum class Match { Whole, Prefix };

struct ItemName {
    const char *name;
    Match match;
    ProjectItem item;
};

// Looked up in this order; a prefix entry takes its number from the text after the prefix and
// one separator character ("EVENT 2", "FFT_3").
const ItemName kItemNames[] = {
    {"GLOBAL", Match::Whole, {0, 1, -1}},        {"Report_1", Match::Whole, {1, 1, -1}},
    {"Report_2", Match::Whole, {2, 1, -1}},      {"Report_3", Match::Whole, {3, 1, -1}},
    {"Report_4", Match::Whole, {4, 1, -1}},      {"Report_5", Match::Whole, {5, 1, -1}},
    {"PROFILE", Match::Whole, {6, 1, -1}},       {"EVENT", Match::Prefix, {7, 1, -1}},
    {"WEATHER", Match::Whole, {11, 1, -1}},      {"Reverberation", Match::Whole, {9, 1, -1}},
    {"Global Event", Match::Whole, {10, 1, -1}}, {"FFT", Match::Prefix, {13, 1, -1}},
    {"Pure-tone", Match::Prefix, {14, 1, -1}},   {"BGN", Match::Whole, {15, 1, -1}},
    {"Rating", Match::Whole, {16, 1, -1}},       {"Receiving room", Match::Whole, {0, 1, 1}},
    {"Sending room", Match::Whole, {0, 1, 0}},
};

bool equalNoCase(char a, char b)
{
    // tolower is undefined for negative values other than EOF, so a char above 127 must go through
    // unsigned char first.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool startsWithNoCase(const std::string &text, const char *prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        // A text that ends before the prefix does is no match; the size test also guards the
        // index.
        if (i >= text.size() || !equalNoCase(text[i], prefix[i]))
            return false;
    }
    return true;
}

bool equalsNoCase(const std::string &text, const char *name)
{
    // With equal lengths, a matching prefix is a match of the whole name. This keeps "Global
    // Event" from matching "GLOBAL".
    return text.size() == std::char_traits<char>::length(name) && startsWithNoCase(text, name);
}

} // namespace

std::optional<ProjectItem> FindProjectItem(const std::string &itemName)
{
    for (const ItemName &entry : kItemNames) {
        if (entry.match == Match::Whole) {
            if (equalsNoCase(itemName, entry.name))
                return entry.item;
            continue;
        }
        if (!startsWithNoCase(itemName, entry.name))
            continue;
        ProjectItem item = entry.item;
        const std::size_t afterSeparator = std::char_traits<char>::length(entry.name) + 1;
        // The separator is skipped without being looked at. "EVENT 2" has a prefix of 5, so
        // parsing starts at index 6 with "2". A bare "EVENT" has nothing there and gets 0, not the
        // 1 in the table.
        item.number = afterSeparator < itemName.size() ? ParseLeadingInt(itemName.substr(afterSeparator)) : 0;
        return item;
    }
    return std::nullopt;
}

} // namespace convert
