/*
 * Holds small stateless helpers for lists, settings and dates. The list helpers work on the
 * caller's own vector: AddUniqueFunction relies on FindFunction for its lookup, and MoveFunction
 * reorders in place. GetDecimalsSetting passes the stored text through ParseLeadingInt, so text
 * without a leading number gives 0.
 */
#include "convert/converterhelpers.h"

#include "common/appservices.h"

#include <cctype>
#include <climits>
#include <ctime>

namespace convert {

using common::App;

std::vector<FIP_A_OBJ_T> ReportObjectEntries(const FIP_A_OBJ_T *entries, int count)
{
    std::vector<FIP_A_OBJ_T> list;
    // The count is tested first, so a list without an end mark is never read past its last entry.
    for (int i = 0; i < count && entries[i].m_Type != -1; ++i)
        list.push_back(entries[i]);
    return list;
}

void MoveFunction(std::vector<CFunction> &functions, int network, int &position)
{
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (functions[i].m_Network != network)
            continue;
        // With networks 1, 2, 3 and position 0, asking for 3 gives 3, 2, 1 and position 1. A
        // position outside the list swaps nothing but still advances.
        if (position >= 0 && static_cast<std::size_t>(position) < functions.size())
            std::swap(functions[i], functions[position]);
        ++position;
        return;
    }
}

int ParseLeadingInt(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the next multiplication within long long; the negative
        // limit is therefore -INT_MAX.
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

int GetDecimalsSetting()
{
    return ParseLeadingInt(App().Decimals);
}

std::string GetDateStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d", &local);
    return text;
}

int FindFunction(const std::vector<CFunction> &functions, const CFunction &function)
{
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (functions[i] == function)
            return static_cast<int>(i);
    }
    return -1;
}

int AddUniqueFunction(std::vector<CFunction> &functions, const CFunction &function)
{
    const int found = FindFunction(functions, function);
    if (found >= 0)
        return found;
    functions.push_back(function);
    return static_cast<int>(functions.size()) - 1;
}

} // namespace convert
