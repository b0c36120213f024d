#pragma once

// The parts of list text that its reader, its printer and its node storage share: the character
// classes, the item reader and the node builder. Private to common/listtext*.cpp.
//
// Nothing here recurses over the nesting of a list: parsing, printing, copying and freeing walk
// the tree with explicit stacks, so no text, however deep, can exhaust the call stack.

#include "common/listtext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The way of the parser and of CMultiArray's own operations into a node's parts.
struct ListTreeBuilder {
    static void SetValue(CMultiArray &node, std::string_view text) { node.setValueText(text); }
    static void Adopt(CMultiArray &node, CMultiArray *first, size_t count)
    {
        node.adoptChildren(first, count);
    }
    /// Grows the list @p node to @p wanted children (a value node keeps its value as child 0).
    static void Grow(CMultiArray &node, size_t wanted);
    static void Remove(CMultiArray &node, size_t index);
};

namespace common::listtextimpl {

inline bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// Character classes of list text.
enum CharClass : uint8_t {
    kSeparator = 1,  ///< ',', '{', '}': needs quotes to stay inside one item
    kAnySpecial = 2, ///< '"', '{', '}', ',', '\\': anything but plain text
};

constexpr std::array<uint8_t, 256> makeCharClasses()
{
    std::array<uint8_t, 256> classes{};
    classes[','] = kSeparator | kAnySpecial;
    classes['{'] = kSeparator | kAnySpecial;
    classes['}'] = kSeparator | kAnySpecial;
    classes['"'] = kAnySpecial;
    classes['\\'] = kAnySpecial;
    return classes;
}

inline constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();

inline bool hasClass(char c, uint8_t mask)
{
    return (kCharClasses[static_cast<unsigned char>(c)] & mask) != 0;
}

/// First position in [pos, end) whose character has a class in @p mask, or end.
inline const char *findClass(const char *pos, const char *end, uint8_t mask)
{
#if defined(__SSE2__)
    // Sixteen characters at a time: list text is mostly long runs of ordinary characters.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    while (end - pos >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pos));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(chunk, comma),
                                   _mm_or_si128(_mm_cmpeq_epi8(chunk, open), _mm_cmpeq_epi8(chunk, close)));
        if (mask & kAnySpecial)
            hit = _mm_or_si128(hit,
                               _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        const int bits = _mm_movemask_epi8(hit);
        if (bits != 0)
            return pos + __builtin_ctz(static_cast<unsigned>(bits));
        pos += 16;
    }
#endif
    while (pos < end && !hasClass(*pos, mask))
        ++pos;
    return pos;
}

/// A ',', '{' or '}' at index 0 or not directly after a backslash: the text needs quotes to stay
/// one item.
inline bool hasUnescapedSeparator(std::string_view text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    for (const char *at = findClass(begin, end, kSeparator); at < end;
         at = findClass(at + 1, end, kSeparator)) {
        if (at == begin || at[-1] != '\\')
            return true;
    }
    return false;
}

/// The printed form of a value: a value that begins with a quote loses its first and last
/// character.
inline std::string_view printedValue(std::string_view value)
{
    if (!value.empty() && value[0] == '"')
        return value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
    return value;
}

/// A plain item that holds a separator gets quotes so it stays one item when re-read, except an
/// assignment whose value is already quoted (x="1,2").
inline bool needsQuotes(std::string_view text, bool single)
{
    return single && hasUnescapedSeparator(text) && text.find("=\"", 1) == std::string_view::npos;
}

inline std::string itemText(std::string_view text, bool single)
{
    if (needsQuotes(text, single))
        return '"' + std::string(text) + '"';
    return std::string(text);
}

// ---- Reading items ------------------------------------------------------------------------

constexpr int kNoChar = -1;

/// Reads list text item by item, by the rules of TokenizeListItem. The characters an item takes
/// are always one contiguous part of the text: text before an opening quote or a leading brace
/// is dropped by moving the item's start, and what follows a closing quote or brace is the
/// item's tail, which is skipped. So the reader never writes.
///
/// In parse mode a leading brace group of an item is not taken but handed back (GroupOpened),
/// so that the parser reads its content as a text of its own, in a nested reader. A nested
/// reader's text ends at the first '}' that its own braces do not account for (braces counted
/// as a group counts them: every one not after an escaping backslash, also inside quotes).
/// Every character is read once, however deep the nesting.
class ItemReader {
public:
    enum class Mode { Collect, Parse, ParseNested };
    enum class Stop { Comma, GroupOpened, TextEnd };

    ItemReader(const char *begin, const char *end, Mode mode) : m_Pos(begin), m_End(end), m_Mode(mode) {}

    /// Skips the blanks before the first item; false (and the reader ends) when the text holds
    /// no item.
    bool BeginText()
    {
        SkipBlanks();
        if (m_Mode == Mode::ParseNested && m_Pos < m_End && *m_Pos == '}') {
            ++m_Pos; // the closing brace of an empty group
            return false;
        }
        return m_Pos < m_End;
    }
    /// Reads on in the current item: up to the comma that ends it, up to a leading brace group
    /// (parse modes; the reader then stands on the group's content) or to the end of the text.
    Stop Read();
    /// Goes on with the tail of the item whose leading group the parser read up to @p pos.
    void SkipGroup(const char *pos)
    {
        m_Pos = pos;
        m_State = State::Tail;
    }
    /// Starts the item after a comma.
    void NextItem()
    {
        m_Dropped = false;
        m_State = State::Start;
        m_Single = true;
        m_GroupOpened = false;
        m_LastPlain = kNoChar;
        m_KeepQuotes = false;
        m_Escaped = false;
        m_GroupDepth = 0;
    }

    /// Where the item begins (after its leading blanks).
    const char *ItemBegin() const { return m_ItemBegin; }
    /// The item's collected text, without trailing blanks.
    std::string_view Text() const
    {
        const char *end = m_Taken;
        while (end > m_Start && isBlank(end[-1]))
            --end;
        return std::string_view(m_Start, static_cast<size_t>(end - m_Start));
    }
    /// True when reading the item dropped characters that are no list-text syntax: text before
    /// an opening quote or a leading brace, text after a closing quote or brace, or blanks at
    /// the end of an item that is no brace group (also inside quotes).
    bool DropsText() const
    {
        return m_Dropped || (m_Single && Text().size() != static_cast<size_t>(m_Taken - m_Start));
    }
    /// False for an item that was a brace group.
    bool Single() const { return m_Single; }
    /// True when the item's leading group was handed back to the parser.
    bool GroupOpened() const { return m_GroupOpened; }
    const char *Position() const { return m_Pos; }
    const char *End() const { return m_End; }
    bool Nested() const { return m_Mode == Mode::ParseNested; }

private:
    enum class State { Start, Plain, Escape, Quoted, Group, Tail };

    void SkipBlanks()
    {
        while (m_Pos < m_End && isBlank(*m_Pos))
            ++m_Pos;
    }
    void Take(const char *last) { m_Taken = last + 1; }
    void DropThrough(const char *at)
    {
        if (m_Taken > m_Start)
            m_Dropped = true;
        m_Start = m_Taken = at + 1;
    }
    bool LeadingBrace() const { return m_State == State::Plain && m_LastPlain == kNoChar; }

    const char *m_Pos;
    const char *m_End;
    Mode m_Mode;
    /// Nested mode: braces opened and not yet closed; the text ends at a '}' while it is 0.
    int m_Depth = 0;
    /// The character at m_Pos follows a backslash that escapes it (for counting braces).
    bool m_CharEscaped = false;

    State m_State = State::Start;
    const char *m_ItemBegin = nullptr;
    const char *m_Start = nullptr;
    const char *m_Taken = nullptr;
    bool m_Single = true;
    bool m_GroupOpened = false;
    int m_LastPlain = kNoChar;
    bool m_KeepQuotes = false;
    bool m_Escaped = false;
    int m_GroupDepth = 0;
    bool m_Dropped = false;
};

/// Parses [begin, end) into the empty list @p root.
void ParseInto(CMultiArray &root, const char *begin, const char *end);

} // namespace common::listtextimpl
