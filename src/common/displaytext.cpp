/*
 * Turns arbitrary bytes into text that can be shown, escaping what is not well-formed UTF-8.
 * DisplayText walks the input one sequence at a time, with sequenceLength deciding whether the
 * next bytes are copied or written as hex. ShownName runs DisplayText first and then scans the
 * result for direction-changing characters, relying on it being valid UTF-8.
 */
#include "displaytext.h"

#include <cstdio>

namespace common {

namespace {

/// Length of the well-formed UTF-8 sequence at the start of @p text; 0 when there is none
/// (a stray byte, an overlong form, a surrogate, a code point beyond U+10FFFF, a cut sequence).
std::size_t sequenceLength(std::string_view text)
{
    // Reads the first byte unchecked, so the text must not be empty.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The leads C0 and C1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte has a narrower range: after E0 it starts at A0 to exclude overlong
        // forms, after ED it ends at 9F to exclude surrogates. F0 and F4 below work alike, F4 8F
        // being the last pair up to U+10FFFF.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first, as it guards the reads of the following bytes.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

void appendHex(std::string &out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

} // namespace

std::string DisplayText(std::string_view bytes, Controls controls)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto byte = static_cast<unsigned char>(bytes.front());
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            appendHex(out, byte);
            // Only one byte is dropped, so decoding resumes at the next: E2 82 41 becomes
            // "\xE2\x82A".
            bytes.remove_prefix(1);
            continue;
        }
        const bool control = byte < 0x20 || byte == 0x7F;
        if (control && controls == Controls::Escape) {
            if (byte == '\n')
                out += "\\n";
            else if (byte == '\t')
                out += "\\t";
            else if (byte == '\r')
                out += "\\r";
            else
                appendHex(out, byte);
        } else {
            out.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    return out;
}

std::string ShownName(std::string_view name)
{
    const std::string text = DisplayText(name);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        // The text is valid UTF-8 now; the marks and embeddings are three-byte sequences
        // (U+200E-U+200F, U+202A-U+202E, U+2066-U+2069) and U+061C a two-byte one.
        unsigned codePoint = 0;
        std::size_t length = 0;
        if (byte(i) == 0xE2 && i + 2 < text.size()) {
            // For E2 80 AE this gives 0x2000 | 0 | 0x2E = 0x202E.
            codePoint = 0x2000 | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
            length = 3;
        } else if (byte(i) == 0xD8 && i + 1 < text.size()) {
            // For D8 9C this gives 0x600 | 0x1C = 0x61C.
            codePoint = 0x600 | (byte(i + 1) & 0x3Fu);
            length = 2;
        }
        const bool directional = (codePoint >= 0x200E && codePoint <= 0x200F) ||
                                 (codePoint >= 0x202A && codePoint <= 0x202E) ||
                                 (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0x061C;
        if (length > 0 && directional) {
            // Holds the backslash, the "u", four digits and the terminating zero, seven bytes in
            // all.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", codePoint);
            out += escaped;
            // The loop's own increment skips the last byte of the sequence.
            i += length - 1;
        } else {
            // Copies a single byte; the rest of a longer sequence follows in the next rounds,
            // since continuation bytes are never E2 or D8.
            out += text[i];
        }
    }
    return out;
}

} // namespace common
