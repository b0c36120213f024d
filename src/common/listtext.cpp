#include "listtext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// One item cut by TokenizeListItem: its collected text inside the working buffer.
struct ListItemSlice {
    char *start;
    int length;
    bool single;
};

namespace {

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// Character classes of list text, so the tokenizer can skip runs of ordinary characters.
enum CharClass : uint8_t {
    kSeparator = 1,   ///< ',', '{', '}': needs quotes to stay inside one item
    kPlainStop = 2,   ///< '"', ',', '\\', '{': ends a run in Plain
    kQuotedStop = 4,  ///< '"', '\\': ends a run in Quoted
    kGroupStop = 8,   ///< '{', '}', '\\': ends a run in Group
    kAnySpecial = 16, ///< '"', '{', '}', ',', '\\': anything but plain text
};

constexpr std::array<uint8_t, 256> makeCharClasses()
{
    std::array<uint8_t, 256> classes{};
    classes[','] = kSeparator | kPlainStop | kAnySpecial;
    classes['{'] = kSeparator | kPlainStop | kGroupStop | kAnySpecial;
    classes['}'] = kSeparator | kGroupStop | kAnySpecial;
    classes['"'] = kPlainStop | kQuotedStop | kAnySpecial;
    classes['\\'] = kPlainStop | kQuotedStop | kGroupStop | kAnySpecial;
    return classes;
}

constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();

bool hasClass(char c, uint8_t mask)
{
    return (kCharClasses[static_cast<unsigned char>(c)] & mask) != 0;
}

/// First position in [pos, end) whose character has a class in @p mask, or end.
char *findClass(char *pos, char *end, uint8_t mask)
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
        __m128i hit = _mm_cmpeq_epi8(chunk, backslash);
        if (mask & (kPlainStop | kQuotedStop | kAnySpecial))
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, quote));
        if (mask & (kPlainStop | kSeparator | kAnySpecial))
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, comma));
        if (mask & (kPlainStop | kGroupStop | kSeparator | kAnySpecial))
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, open));
        if (mask & (kGroupStop | kSeparator | kAnySpecial))
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, close));
        int bits = _mm_movemask_epi8(hit);
        // A candidate may still be of another class (a backslash for kSeparator): check it.
        while (bits != 0) {
            int at = __builtin_ctz(static_cast<unsigned>(bits));
            if (hasClass(pos[at], mask))
                return pos + at;
            bits &= bits - 1;
        }
        pos += 16;
    }
#endif
    while (pos < end && !hasClass(*pos, mask))
        ++pos;
    return pos;
}

/// Takes @p c and the run of characters after it up to the next one of class @p stop; moves
/// @p pos past the run and returns the new write position.
char *takeRun(char *out, char *&pos, char *end, char c, uint8_t stop)
{
    char *runEnd = findClass(pos, end, stop);
    *out++ = c;
    size_t run = static_cast<size_t>(runEnd - pos);
    if (run > 0) {
        if (out != pos)
            std::memmove(out, pos, run);
        out += run;
        pos = runEnd;
    }
    return out;
}

/// A ',', '{' or '}' at index 0 or not directly after a backslash: the text needs quotes to stay
/// one item.
bool hasUnescapedSeparator(std::string_view text)
{
    char *begin = const_cast<char *>(text.data());
    char *end = begin + text.size();
    for (char *at = findClass(begin, end, kSeparator); at < end; at = findClass(at + 1, end, kSeparator)) {
        if (at == begin || at[-1] != '\\')
            return true;
    }
    return false;
}

/// The printed form of a value: a value that begins with a quote loses its first and last
/// character.
std::string_view printedValue(const std::string &value)
{
    if (!value.empty() && value[0] == '"')
        return value.size() >= 2 ? std::string_view(value).substr(1, value.size() - 2) : std::string_view();
    return value;
}

enum class TokenState { Plain, Quoted, Group, Escape, Tail, Done };

constexpr int kNoChar = -1;

/// A plain item that holds a separator gets quotes so it stays one item when re-read, except an
/// assignment whose value is already quoted (x="1,2").
bool needsQuotes(const ListItemSlice &item)
{
    std::string_view text(item.start, static_cast<size_t>(item.length));
    return item.single && hasUnescapedSeparator(text) && text.find("=\"", 1) == std::string_view::npos;
}

std::string itemText(const ListItemSlice &item)
{
    std::string text(item.start, static_cast<size_t>(item.length));
    if (needsQuotes(item))
        return '"' + text + '"';
    return text;
}

/// Cuts the text between @p begin and @p end into items, in place, appending them to @p items;
/// cuts trailing blanks off by moving @p end. Returns the single flag of the split.
bool splitInPlace(char *begin, char *&end, std::vector<ListItemSlice> &items)
{
    while (end > begin && isBlank(end[-1]))
        --end;
    char *pos = begin;
    while (pos < end && isBlank(*pos))
        ++pos;
    if (pos == end)
        return false;
    size_t first = items.size();
    bool single = true;
    bool comma = true;
    while (comma) {
        ListItemSlice item{};
        pos = TokenizeListItem(pos, end, item.start, item.length, comma, single);
        item.single = single;
        items.push_back(item);
    }
    return items.size() - first <= 1 ? single : false;
}

} // namespace

// ---- CAutoArray ---------------------------------------------------------------------------

template <class TYPE, class ARG_TYPE> CAutoArray<TYPE, ARG_TYPE>::CAutoArray() = default;

template <class TYPE, class ARG_TYPE>
CAutoArray<TYPE, ARG_TYPE>::CAutoArray(const CAutoArray &other)
    : m_Children(other.m_Children), m_Value(other.m_Value), m_IsValue(other.m_IsValue)
{
}

template <class TYPE, class ARG_TYPE>
CAutoArray<TYPE, ARG_TYPE>::CAutoArray(CAutoArray &&other) noexcept
    : m_Children(std::move(other.m_Children)), m_Value(std::move(other.m_Value)), m_IsValue(other.m_IsValue)
{
    other.m_IsValue = 0;
}

template <class TYPE, class ARG_TYPE>
CAutoArray<TYPE, ARG_TYPE> &CAutoArray<TYPE, ARG_TYPE>::operator=(const CAutoArray &other)
{
    if (this == &other)
        return *this;
    // Copy first: other may be one of our own descendants.
    std::vector<CMultiArray> children(other.m_Children);
    TYPE value(other.m_Value);
    uint8_t isValue = other.m_IsValue;
    m_Children = std::move(children);
    m_Value = std::move(value);
    m_IsValue = isValue;
    return *this;
}

template <class TYPE, class ARG_TYPE>
CAutoArray<TYPE, ARG_TYPE> &CAutoArray<TYPE, ARG_TYPE>::operator=(CAutoArray &&other) noexcept
{
    if (this == &other)
        return *this;
    std::vector<CMultiArray> children(std::move(other.m_Children));
    TYPE value(std::move(other.m_Value));
    uint8_t isValue = other.m_IsValue;
    other.m_IsValue = 0;
    m_Children = std::move(children);
    m_Value = std::move(value);
    m_IsValue = isValue;
    return *this;
}

template <class TYPE, class ARG_TYPE> CAutoArray<TYPE, ARG_TYPE>::~CAutoArray() = default;

template <class TYPE, class ARG_TYPE>
CAutoArray<TYPE, ARG_TYPE> CAutoArray<TYPE, ARG_TYPE>::GetAt(int n) const
{
    if (n < 0 || n >= GetSize())
        return CAutoArray();
    return CAutoArray(m_Children[static_cast<size_t>(n)]);
}

template class CAutoArray<CVexVariant, CVexVariant &>;

// ---- CMultiArray --------------------------------------------------------------------------

CMultiArray::CMultiArray(const std::string &text)
{
    Parse(text);
}

CMultiArray::~CMultiArray() = default;

std::string CMultiArray::operator=(const std::string &text)
{
    Parse(text);
    return ToString();
}

void CMultiArray::Parse(const std::string &text)
{
    // One working copy for the whole tree: items are cut in place, level by level. Parse into
    // a fresh tree, as text may be a value stored inside this very tree.
    std::string buffer(text);
    std::vector<ListItemSlice> scratch;
    CMultiArray parsed;
    parsed.parseRange(buffer.data(), buffer.data() + buffer.size(), 0, scratch);
    *this = std::move(parsed);
}

void CMultiArray::parseRange(char *begin, char *end, int depth, std::vector<ListItemSlice> &scratch)
{
    m_Children.clear();
    m_Value = CVexVariant();
    m_IsValue = 0;
    if (begin == end)
        return;
    // Most items are plain words: without quotes, braces, commas or backslashes the tokenizer
    // would take every character, so the value is the text without its outer blanks.
    char *first = begin;
    char *last = end;
    while (first < last && isBlank(*first))
        ++first;
    while (last > first && isBlank(last[-1]))
        --last;
    if (first < last && findClass(first, last, kAnySpecial) == last) {
        m_Value = CVexVariant(std::string(first, last));
        m_IsValue = 1;
        return;
    }
    std::string whole;
    if (depth >= kMaxListDepth)
        whole.assign(begin, end);
    size_t base = scratch.size();
    bool single = splitInPlace(begin, end, scratch);
    size_t count = scratch.size() - base;
    if (single) {
        m_Value = CVexVariant(itemText(scratch[base]));
        m_IsValue = 1;
        scratch.resize(base);
        return;
    }
    if (depth >= kMaxListDepth) {
        // Too deep to build as lists: keep the sub-list's text as one value.
        m_Value = CVexVariant(std::move(whole));
        m_IsValue = 1;
        scratch.resize(base);
        return;
    }
    m_Children.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Copied: the children's own slices may move the scratch array.
        ListItemSlice item = scratch[base + i];
        char *itemEnd = item.start + item.length;
        if (item.length > 0 && !isBlank(*item.start) &&
            findClass(item.start, itemEnd, kAnySpecial) == itemEnd) {
            // A plain word (no outer blanks: the tokenizer trimmed them) is a value as it is.
            CMultiArray &child = m_Children[i];
            child.m_Value = CVexVariant(std::string(item.start, itemEnd));
            child.m_IsValue = 1;
        } else if (needsQuotes(item)) {
            std::string quoted = itemText(item);
            m_Children[i].parseRange(quoted.data(), quoted.data() + quoted.size(), depth + 1, scratch);
        } else {
            m_Children[i].parseRange(item.start, item.start + item.length, depth + 1, scratch);
        }
    }
    scratch.resize(base);
}

std::string CMultiArray::ToString() const
{
    // Sized first, so a large text is written into one buffer without regrowing.
    std::string out;
    out.reserve(printedSize());
    print(out);
    return out;
}

size_t CMultiArray::printedSize() const
{
    if (IsValue())
        return printedValue(m_Value.m_Text).size();
    size_t size = m_Children.empty() ? 0 : m_Children.size() - 1;
    for (const CMultiArray &child : m_Children) {
        if (child.IsValue()) {
            std::string_view text = printedValue(child.m_Value.m_Text);
            size += text.size() + (!text.empty() && hasUnescapedSeparator(text) ? 2 : 0);
        } else {
            size_t inner = child.printedSize();
            size += inner == 0 ? 0 : inner + 2;
        }
    }
    return size;
}

void CMultiArray::print(std::string &out) const
{
    if (IsValue()) {
        out.append(printedValue(m_Value.m_Text));
        return;
    }
    bool first = true;
    for (const CMultiArray &child : m_Children) {
        if (!first)
            out.push_back(',');
        first = false;
        if (child.IsValue()) {
            std::string_view text = printedValue(child.m_Value.m_Text);
            if (!text.empty() && hasUnescapedSeparator(text)) {
                out.push_back('"');
                out.append(text);
                out.push_back('"');
            } else {
                out.append(text);
            }
        } else {
            // An empty sub-list prints as nothing, not as "{}".
            size_t open = out.size();
            out.push_back('{');
            child.print(out);
            if (out.size() == open + 1)
                out.resize(open);
            else
                out.push_back('}');
        }
    }
}

CMultiArray CMultiArray::GetAt(int i) const
{
    CMultiArray element;
    if (IsValue()) {
        if (i == 0) {
            element.m_Value = m_Value;
            element.m_IsValue = 1;
        }
        return element;
    }
    if (i >= 0 && i < GetSize())
        element = m_Children[static_cast<size_t>(i)];
    return element;
}

CMultiArray &CMultiArray::operator[](int i)
{
    if (i < 0)
        i = 0;
    size_t wanted = static_cast<size_t>(i) + 1;
    if (wanted > m_Children.size()) {
        if (wanted > m_Children.capacity())
            m_Children.reserve(std::max(wanted + wanted / 10, m_Children.capacity() * 2));
        m_Children.resize(wanted);
    }
    if (IsValue()) {
        CMultiArray &first = m_Children[0];
        first.m_Children.clear();
        first.m_Value = std::move(m_Value);
        first.m_IsValue = 1;
        m_Value = CVexVariant();
        m_IsValue = 0;
    }
    return m_Children[static_cast<size_t>(i)];
}

void CMultiArray::Add(const std::string &text)
{
    // Parse before indexing: text may refer into this tree, which indexing can move.
    CMultiArray parsed(text);
    (*this)[GetCount()] = std::move(parsed);
}

bool CMultiArray::Contains(const std::string &text)
{
    int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if ((*this)[i].ToString() == text)
            return true;
    }
    return false;
}

void CMultiArray::Append(CMultiArray &other)
{
    int count = other.GetCount();
    for (int i = 0; i < count; ++i) {
        std::string text = other[i].ToString();
        Add(text);
    }
}

void CMultiArray::RemoveAt(int i)
{
    if (IsValue()) {
        m_Value = CVexVariant();
        m_IsValue = 0;
        m_Children.clear();
        return;
    }
    if (i >= 0 && i < GetSize())
        m_Children.erase(m_Children.begin() + i);
}

std::string CMultiArray::GetValue() const
{
    return IsValue() ? m_Value.m_Text : std::string();
}

// ---- Splitting and tokenizing -------------------------------------------------------------

char *TokenizeListItem(char *pos, char *end, char *&start, int &length, bool &comma, bool &single)
{
    single = true;
    comma = false;
    while (pos < end && isBlank(*pos))
        ++pos;
    start = pos;
    length = 0;
    if (pos == end)
        return pos;

    // The item's text is collected in place over the text it is read from; it never grows.
    char *out = pos;
    TokenState state = TokenState::Plain;
    int lastPlain = kNoChar;
    bool keepQuotes = false;
    bool escaped = false;
    int depth = 0;
    while (pos < end && state != TokenState::Done) {
        char c = *pos++;
        switch (state) {
        case TokenState::Plain:
            if (c == '"') {
                if (lastPlain == '=') {
                    *out++ = c;
                    keepQuotes = true;
                } else {
                    out = start;
                }
                state = TokenState::Quoted;
            } else if (c == ',') {
                comma = true;
                state = TokenState::Done;
            } else if (c == '\\') {
                *out++ = c;
                state = TokenState::Escape;
            } else if (c == '{') {
                if (lastPlain == kNoChar) {
                    out = start;
                    single = false;
                } else {
                    *out++ = c;
                }
                depth = 1;
                state = TokenState::Group;
            } else {
                // Take the whole run of ordinary characters at once.
                out = takeRun(out, pos, end, c, kPlainStop);
                lastPlain = static_cast<unsigned char>(out[-1]);
            }
            break;
        case TokenState::Escape:
            *out++ = c;
            state = TokenState::Plain;
            break;
        case TokenState::Quoted:
            if (escaped) {
                *out++ = c;
                escaped = false;
            } else if (c == '\\') {
                *out++ = c;
                escaped = true;
            } else if (c == '"') {
                if (keepQuotes) {
                    *out++ = c;
                    keepQuotes = false;
                }
                state = TokenState::Tail;
            } else {
                out = takeRun(out, pos, end, c, kQuotedStop);
            }
            break;
        case TokenState::Group:
            if (escaped) {
                *out++ = c;
                escaped = false;
            } else if (c == '\\') {
                *out++ = c;
                escaped = true;
            } else if (c == '{') {
                ++depth;
                *out++ = c;
            } else if (c == '}') {
                --depth;
                if (depth > 0) {
                    *out++ = c;
                } else {
                    if (lastPlain != kNoChar)
                        *out++ = c;
                    state = TokenState::Tail;
                }
            } else {
                out = takeRun(out, pos, end, c, kGroupStop);
            }
            break;
        case TokenState::Tail:
            if (c == ',') {
                comma = true;
                state = TokenState::Done;
            } else {
                char *nextComma = static_cast<char *>(std::memchr(pos, ',', static_cast<size_t>(end - pos)));
                pos = nextComma != nullptr ? nextComma : end;
            }
            break;
        case TokenState::Done:
            break;
        }
    }
    while (out > start && isBlank(out[-1]))
        --out;
    length = static_cast<int>(out - start);
    return pos;
}

int SplitListText(std::vector<std::string> &items, std::string &buffer, bool *single)
{
    items.clear();
    std::vector<ListItemSlice> slices;
    char *end = buffer.data() + buffer.size();
    bool isSingle = splitInPlace(buffer.data(), end, slices);
    for (const ListItemSlice &slice : slices)
        items.push_back(itemText(slice));
    buffer.resize(static_cast<size_t>(end - buffer.data()));
    if (single)
        *single = isSingle;
    return static_cast<int>(items.size());
}

// ---- Escaping -----------------------------------------------------------------------------

std::string EscapeListText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 1);
    for (char c : text) {
        if (c == '{' || c == '}' || c == '"' || c == ',' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string UnescapeListText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            if (i == text.size())
                break;
        }
        out.push_back(text[i]);
    }
    return out;
}
