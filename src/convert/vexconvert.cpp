/*
 * Closes the raw measurement file and turns packed BCD bytes into text. Both formatters pass each
 * byte through appendByte and differ only in the separators.
 */
#include "convert/vexconvert.h"

namespace convert {

namespace {

void appendByte(std::string &out, uint8_t byte)
{
    // The high nibble comes first, so 0x45 gives "45".
    out.push_back(static_cast<char>('0' + (byte >> 4)));
    out.push_back(static_cast<char>('0' + (byte & 0x0F)));
}

} // namespace

VexConvert::~VexConvert()
{
    CloseFile();
}

void VexConvert::CloseFile()
{
    if (m_File != nullptr) {
        std::fclose(m_File);
        // Clearing the pointer lets the destructor call this again after an explicit close.
        m_File = nullptr;
    }
}

std::string VexConvert::FormatBcdDateTime(const uint8_t *bytes, int count)
{
    if (bytes == nullptr || count <= 0)
        return std::string();
    std::string out;
    out.reserve(static_cast<size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // The separator precedes byte i, so i == 3 puts the blank between date and time.
            if (count == 6)
                out.push_back(i <= 2 ? '\\' : (i == 3 ? ' ' : '.'));
            else if (count == 3)
                out.push_back('.');
        }
        appendByte(out, bytes[i]);
    }
    return out;
}

std::string VexConvert::FormatBcdDigits(const uint8_t *bytes, int count)
{
    std::string out;
    if (bytes == nullptr || count <= 0)
        return out;
    out.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i)
        appendByte(out, bytes[i]);
    return out;
}

} // namespace convert
