/*
 * Turns error codes and query-table properties into text by using the enumeration value as an
 * array index. AutomationError builds its message from the same table and keeps the code and
 * detail separately.
 */
#include "excel.h"

#include <array>

namespace excel {

namespace {

// One text per ErrorCode, in the order of the enumeration.
constexpr std::array<const char *, 13> kErrorTexts = {
    "OK",
    "Invalid pointer",
    "The spreadsheet application is not running",
    "The workbook is closed",
    "A sheet name must not be empty",
    "A sheet name must not exceed 31 characters",
    "A sheet name must not contain any of : \\ / ? * [ ]",
    "A sheet name must not begin or end with an apostrophe",
    "That sheet name is already taken",
    "Invalid argument",
    "The text file cannot be read",
    "The text does not fit into the worksheet",
    "The workbook cannot be saved",
};

// Indexed by QueryTableProperty, so the order must follow that enumeration; a new property needs
// its name at the same position.
constexpr std::array<const char *, 19> kPropertyNames = {
    "FieldNames",
    "RowNumbers",
    "FillAdjacentFormulas",
    "PreserveFormatting",
    "RefreshOnFileOpen",
    "RefreshStyle",
    "AdjustColumnWidth",
    "RefreshPeriod",
    "TextFilePromptOnRefresh",
    "TextFilePlatform",
    "TextFileStartRow",
    "TextFileParseType",
    "TextFileTextQualifier",
    "TextFileConsecutiveDelimiter",
    "TextFileTabDelimiter",
    "TextFileCommaDelimiter",
    "TextFileSemicolonDelimiter",
    "TextFileSpaceDelimiter",
    "BackgroundQuery",
};

std::string describe(ErrorCode code, const std::string &detail)
{
    // The text "Invalid argument" with detail "template 5" becomes "Invalid argument: template 5";
    // an empty detail adds no colon.
    std::string text = ErrorText(code);
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

} // namespace

const char *ErrorText(ErrorCode code)
{
    // Indexes 0 to 12 have a text; 13 and above give "Unknown error", so the result is never null.
    const auto index = static_cast<std::size_t>(code);
    return index < kErrorTexts.size() ? kErrorTexts[index] : "Unknown error";
}

const char *PropertyName(QueryTableProperty property)
{
    const auto index = static_cast<std::size_t>(property);
    // An unknown property gives an empty string, not null.
    return index < kPropertyNames.size() ? kPropertyNames[index] : "";
}

AutomationError::AutomationError(ErrorCode code, const std::string &detail)
    : std::runtime_error(describe(code, detail)), m_code(code), m_detail(detail)
{
}

} // namespace excel
