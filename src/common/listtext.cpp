#include "listtext.h"

#include <algorithm>
#include <cctype>

namespace {

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// A ',', '{' or '}' at index 0 or not directly after a backslash: the text needs quotes to stay
/// one item.
bool hasUnescapedSeparator(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if ((c == ',' || c == '{' || c == '}') && (i == 0 || text[i - 1] != '\\'))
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

template <class TYPE, class ARG_TYPE> CAutoArray<TYPE, ARG_TYPE> CAutoArray<TYPE, ARG_TYPE>::GetAt(int n) const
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
    // Parse into a fresh tree: text may be a value stored inside this very tree.
    CMultiArray parsed;
    parsed.parseAt(text, 0);
    *this = std::move(parsed);
}

void CMultiArray::parseAt(const std::string &text, int depth)
{
    m_Children.clear();
    m_Value = CVexVariant();
    m_IsValue = 0;
    if (text.empty())
        return;
    std::string buffer(text);
    std::vector<std::string> items;
    bool single = false;
    int count = SplitListText(items, buffer, &single);
    if (single) {
        m_Value = CVexVariant(std::move(items[0]));
        m_IsValue = 1;
        return;
    }
    if (depth >= kMaxListDepth) {
        // Too deep to build as lists: keep the sub-list's text as one value.
        m_Value = CVexVariant(text);
        m_IsValue = 1;
        return;
    }
    m_Children.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_Children[static_cast<size_t>(i)].parseAt(items[static_cast<size_t>(i)], depth + 1);
}

std::string CMultiArray::ToString() const
{
    std::string out;
    out.reserve(100);
    print(out);
    return out;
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
                *out++ = c;
                lastPlain = static_cast<unsigned char>(c);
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
                *out++ = c;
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
                *out++ = c;
            }
            break;
        case TokenState::Tail:
            if (c == ',') {
                comma = true;
                state = TokenState::Done;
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
    size_t last = buffer.size();
    while (last > 0 && isBlank(buffer[last - 1]))
        --last;
    buffer.resize(last);
    char *pos = buffer.data();
    char *end = pos + buffer.size();
    while (pos < end && isBlank(*pos))
        ++pos;
    if (pos == end) {
        if (single)
            *single = false;
        return 0;
    }

    bool lastSingle = true;
    bool comma = true;
    while (comma) {
        char *start = nullptr;
        int length = 0;
        pos = TokenizeListItem(pos, end, start, length, comma, lastSingle);
        std::string item(start, static_cast<size_t>(length));
        // A plain item that holds a separator gets quotes so it stays one item when re-read,
        // except an assignment whose value is already quoted (x="1,2").
        if (lastSingle && hasUnescapedSeparator(item)) {
            if (item.find("=\"", 1) == std::string::npos)
                item = '"' + item + '"';
        }
        items.push_back(std::move(item));
    }
    if (single)
        *single = items.size() <= 1 ? lastSingle : false;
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
