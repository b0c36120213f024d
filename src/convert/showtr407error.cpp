/*
 * Turns an error number into its message and shows it in an OK box under an error or warning
 * heading. The number is the position in one constant table, so ShowTr407Error leaves the wording
 * to Tr407ErrorText and adds just the heading. No state is kept here between calls.
 */
#include "convert/showtr407error.h"

#include "common/messages.h"

#include <array>

namespace convert {

namespace {

// Entry texts; "%s" marks the detail slot. The numbers are fixed: instrument transfers share them.
constexpr std::array<const char *, 25> kEntries = {
    "Unable to open file: %s",
    "Error when writing to file, size = 0: %s",
    "Error when  reading from file, size = 0: %s",
    "Communication error with TR407!",
    "No more free space in TR407 memory!",
    "Permission denied!",
    "No such file or directory!",
    "Path or file name not found!",
    "Unable to open file: %s",
    "File exists in current TR407 directory: %s",
    "Error reading disp free space!",
    "Too many PC directories!",
    "Too many files in selected PC directory!",
    "Too many TR407 directories!",
    "Too many files in selected TR407 directory!",
    "Too many directory tree levels!",
    "Illegal directory or file type for VIEW function!",
    "Illegal directory or file type for CONVERT function!",
    "%s exists in current PC directory!",
    "Not possible to build directory tree!",
    "407 directory not selected!",
    "Error while scanning for directory!",
    "Invalid drive selected!",
    "SETVBUF memory allocation error!",
    "This file originates from: %s",
};

} // namespace

std::string Tr407ErrorText(int number, const std::string &detail)
{
    // Guards the array index: 24 is the last entry, so 25 or -1 gives "Error number: 25" or "Error
    // number: -1".
    if (number < 0 || number >= static_cast<int>(kEntries.size()))
        return "Error number: " + std::to_string(number);
    std::string text = kEntries[number];
    const auto slot = text.find("%s");
    // Replaced as plain text, not through printf, so a '%' in a file name stays as it is. An empty
    // detail just removes the slot.
    if (slot != std::string::npos)
        text.replace(slot, 2, detail);
    return text;
}

int ShowTr407Error(int number, bool isError, const std::string &detail)
{
    const std::string first = isError ? "ERROR MESSAGE" : "WARNING";
    ShowMessage(first + "\n" + Tr407ErrorText(number, detail), MB_OK, 0);
    return 0;
}

} // namespace convert
