#include "listtext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <iterator>
#include <new>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The way of the parser and of CMultiArray's own operations into a node's parts.
struct ListTreeBuilder {
    static void SetValue(CMultiArray &node, std::string_view text) { node.setValueText(text); }
    static void Adopt(CMultiArray &node, CMultiArray *first, size_t count) { node.adoptChildren(first, count); }
    /// Grows the list @p node to @p wanted children (a value node keeps its value as child 0).
    static void Grow(CMultiArray &node, size_t wanted);
    static void Remove(CMultiArray &node, size_t index);
};

static_assert(sizeof(CMultiArray) == 24, "a list node is a pointer to its type and 16 bytes");

// Nothing here recurses over the nesting of a list: parsing, printing, copying and freeing walk
// the tree with explicit stacks, so no text, however deep, can exhaust the call stack.

namespace {

bool isBlank(char c)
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

constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();

bool hasClass(char c, uint8_t mask)
{
    return (kCharClasses[static_cast<unsigned char>(c)] & mask) != 0;
}

/// First position in [pos, end) whose character has a class in @p mask, or end.
const char *findClass(const char *pos, const char *end, uint8_t mask)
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
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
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
bool hasUnescapedSeparator(std::string_view text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    for (const char *at = findClass(begin, end, kSeparator); at < end; at = findClass(at + 1, end, kSeparator)) {
        if (at == begin || at[-1] != '\\')
            return true;
    }
    return false;
}

/// The printed form of a value: a value that begins with a quote loses its first and last
/// character.
std::string_view printedValue(std::string_view value)
{
    if (!value.empty() && value[0] == '"')
        return value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
    return value;
}

/// A plain item that holds a separator gets quotes so it stays one item when re-read, except an
/// assignment whose value is already quoted (x="1,2").
bool needsQuotes(std::string_view text, bool single)
{
    return single && hasUnescapedSeparator(text) && text.find("=\"", 1) == std::string_view::npos;
}

std::string itemText(std::string_view text, bool single)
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

ItemReader::Stop ItemReader::Read()
{
    if (m_State == State::Start) {
        SkipBlanks();
        m_ItemBegin = m_Start = m_Taken = m_Pos;
        m_State = State::Plain;
    }
    while (m_Pos < m_End) {
        // A run of ordinary characters that nothing escapes is taken (skipped in the tail) whole.
        if (!m_CharEscaped && !m_Escaped && m_State != State::Escape) {
            const char *run = findClass(m_Pos, m_End, kAnySpecial);
            if (run > m_Pos) {
                if (m_State != State::Tail)
                    Take(run - 1);
                else if (!m_Dropped)
                    m_Dropped = std::any_of(m_Pos, run, [](char c) { return !isBlank(c); });
                if (m_State == State::Plain)
                    m_LastPlain = static_cast<unsigned char>(run[-1]);
                m_Pos = run;
                continue;
            }
        }
        const char *at = m_Pos++;
        const char c = *at;
        const bool charEscaped = m_CharEscaped;
        m_CharEscaped = !charEscaped && c == '\\';
        if (m_Mode == Mode::ParseNested && !charEscaped) {
            if (c == '}') {
                if (m_Depth == 0)
                    return Stop::TextEnd;
                --m_Depth;
            } else if (c == '{' && !LeadingBrace()) {
                ++m_Depth; // a leading group is read by a nested reader, closing brace included
            }
        }
        switch (m_State) {
        case State::Start:
        case State::Plain:
            if (c == '"') {
                if (m_LastPlain == '=') {
                    Take(at);
                    m_KeepQuotes = true;
                } else {
                    DropThrough(at);
                }
                m_State = State::Quoted;
            } else if (c == ',') {
                return Stop::Comma;
            } else if (c == '\\') {
                Take(at);
                m_State = State::Escape;
            } else if (c == '{') {
                m_GroupDepth = 1;
                if (LeadingBrace()) {
                    DropThrough(at);
                    m_Single = false;
                    if (m_Mode != Mode::Collect) {
                        m_GroupOpened = true;
                        return Stop::GroupOpened;
                    }
                } else {
                    Take(at);
                }
                m_State = State::Group;
            } else {
                Take(at);
                m_LastPlain = static_cast<unsigned char>(c);
            }
            break;
        case State::Escape:
            Take(at);
            m_State = State::Plain;
            break;
        case State::Quoted:
        case State::Group:
            if (m_Escaped) {
                Take(at);
                m_Escaped = false;
            } else if (c == '\\') {
                Take(at);
                m_Escaped = true;
            } else if (m_State == State::Quoted && c == '"') {
                if (m_KeepQuotes) {
                    Take(at);
                    m_KeepQuotes = false;
                }
                m_State = State::Tail;
            } else if (m_State == State::Group && c == '{') {
                ++m_GroupDepth;
                Take(at);
            } else if (m_State == State::Group && c == '}') {
                // The closing brace of a leading group is dropped, of any other group taken.
                if (--m_GroupDepth > 0 || m_LastPlain != kNoChar)
                    Take(at);
                if (m_GroupDepth == 0)
                    m_State = State::Tail;
            } else {
                Take(at);
            }
            break;
        case State::Tail:
            if (c == ',')
                return Stop::Comma;
            m_Dropped = m_Dropped || !isBlank(c);
            break;
        }
    }
    return Stop::TextEnd;
}

// ---- Parsing ------------------------------------------------------------------------------

/// Sets the empty list @p node from a text that needs no reading: nothing but blanks (it stays
/// an empty list) or one plain word between blanks (a value). False when the text must be read.
bool setSimpleNode(CMultiArray &node, std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    if (first == last)
        return true;
    const char *begin = text.data() + first;
    const char *end = text.data() + last;
    if (findClass(begin, end, kAnySpecial) != end)
        return false;
    ListTreeBuilder::SetValue(node, std::string_view(begin, static_cast<size_t>(end - begin)));
    return true;
}

/// One text being parsed into a node: the whole text, the content of a leading brace group (in
/// its parent's buffer) or an item's text (in a buffer of its own).
struct ParseFrame {
    size_t node; ///< index of the node in the parser's nodes, or kRootNode
    ItemReader reader;
    bool ownsBuffer;
    size_t firstChild; ///< index of the node's first child in the parser's nodes
    int items = 0;
    bool ended = false; ///< the text has ended; the frame goes once its last child is parsed
};

constexpr size_t kRootNode = static_cast<size_t>(-1);

/// Parses [begin, end) into the empty list @p root. Each text is read once: a group's content
/// by a nested reader over the same characters, an item's text (a copy, with the quotes that
/// keep it one item) by a reader of its own.
///
/// The children of the open texts wait on one stack (a node's children on top of its own
/// place) and move into their parent, exactly sized, when its text ends.
void parseInto(CMultiArray &root, const char *begin, const char *end)
{
    if (setSimpleNode(root, std::string_view(begin, static_cast<size_t>(end - begin))))
        return;
    std::vector<CMultiArray> nodes;
    std::vector<ParseFrame> frames;
    std::deque<std::string> buffers; // the texts of the frames that own one, in frame order
    auto nodeOf = [&](const ParseFrame &frame) -> CMultiArray & {
        return frame.node == kRootNode ? root : nodes[frame.node];
    };
    // Starts a frame that parses a text into the newest node.
    auto pushFrame = [&](ItemReader reader, bool ownsBuffer) {
        frames.push_back(ParseFrame{nodes.size() - 1, reader, ownsBuffer, nodes.size()});
    };
    frames.push_back(ParseFrame{kRootNode, ItemReader(begin, end, ItemReader::Mode::Parse), false, 0});
    while (!frames.empty()) {
        ParseFrame &frame = frames.back();
        if (frame.ended) {
            ListTreeBuilder::Adopt(nodeOf(frame), nodes.data() + frame.firstChild, nodes.size() - frame.firstChild);
            nodes.resize(frame.firstChild);
            const bool nested = frame.reader.Nested();
            const char *after = frame.reader.Position();
            if (frame.ownsBuffer)
                buffers.pop_back();
            frames.pop_back();
            if (nested)
                frames.back().reader.SkipGroup(after);
            continue;
        }
        if (frame.items == 0) {
            frame.ended = !frame.reader.BeginText();
            frame.items = frame.ended ? 0 : 1;
            continue;
        }
        ItemReader &reader = frame.reader;
        const ItemReader::Stop stop = reader.Read();
        if (stop == ItemReader::Stop::GroupOpened) {
            nodes.emplace_back();
            pushFrame(ItemReader(reader.Position(), reader.End(), ItemReader::Mode::ParseNested), false);
            continue;
        }
        const bool comma = stop == ItemReader::Stop::Comma;
        // The item's text as it lies in the text being read, or a copy in quotes when it needs
        // them to stay one item.
        std::string_view text;
        std::string quoted;
        bool parseText = false;
        if (!reader.GroupOpened()) {
            text = reader.Text();
            if (needsQuotes(text, true)) {
                quoted = itemText(text, true);
                text = quoted;
            }
            if (!comma && frame.items == 1) {
                // The text is one item that is no brace group: the node is a value.
                ListTreeBuilder::SetValue(nodeOf(frame), text);
            } else {
                parseText = true;
            }
        }
        if (comma) {
            reader.NextItem();
            ++frame.items;
        } else {
            frame.ended = true;
        }
        if (!parseText || setSimpleNode(nodes.emplace_back(), text))
            continue;
        const std::string &buffer = quoted.empty() ? buffers.emplace_back(text) : buffers.emplace_back(std::move(quoted));
        pushFrame(ItemReader(buffer.data(), buffer.data() + buffer.size(), ItemReader::Mode::Parse), true);
    }
}

// ---- Printing -----------------------------------------------------------------------------

/// The printed text of a value child of a list: quoted when it holds an unescaped separator.
/// @p quoted receives whether it is.
std::string_view childValueText(const CMultiArray &child, bool &quoted)
{
    std::string_view text = printedValue(child.ValueText());
    quoted = !text.empty() && hasUnescapedSeparator(text);
    return text;
}

/// Walks the list below @p root in print order without recursing: @p onValue(child) for each
/// value child, @p onOpen(child) before and @p onClose(child) after each list child, and
/// @p onComma() between siblings.
template <class OnValue, class OnOpen, class OnClose, class OnComma>
void walkForPrint(const CMultiArray &root, OnValue onValue, OnOpen onOpen, OnClose onClose, OnComma onComma)
{
    struct Level {
        const CMultiArray *node;
        size_t next;
    };
    std::vector<Level> stack{{&root, 0}};
    while (!stack.empty()) {
        Level &level = stack.back();
        const std::span<const CMultiArray> children = level.node->Children();
        if (level.next == children.size()) {
            const CMultiArray *done = level.node;
            stack.pop_back();
            if (!stack.empty())
                onClose(*done);
            continue;
        }
        const CMultiArray &child = children[level.next];
        if (level.next++ > 0)
            onComma();
        if (child.IsValue()) {
            onValue(child);
        } else {
            onOpen(child);
            stack.push_back({&child, 0});
        }
    }
}

} // namespace

// ---- CAutoArray ---------------------------------------------------------------------------

namespace {

/// Nodes being freed on this thread, one inside the other.
thread_local int t_FreeDepth = 0;
constexpr int kRecursiveFreeDepth = 64;

/// A block of children starts with its capacity, in front of the first child.
constexpr size_t kBlockHeader = alignof(CMultiArray) > sizeof(uint32_t) ? alignof(CMultiArray) : sizeof(uint32_t);

/// Raw room for @p capacity children; none of them is constructed yet.
CMultiArray *allocateChildren(size_t capacity)
{
    if (capacity > UINT32_MAX)
        throw std::bad_alloc();
    auto *block = static_cast<unsigned char *>(::operator new(kBlockHeader + capacity * sizeof(CMultiArray)));
    const auto stored = static_cast<uint32_t>(capacity);
    std::memcpy(block, &stored, sizeof stored);
    return reinterpret_cast<CMultiArray *>(block + kBlockHeader);
}

size_t childCapacity(const CMultiArray *children)
{
    if (children == nullptr)
        return 0;
    uint32_t capacity;
    std::memcpy(&capacity, reinterpret_cast<const unsigned char *>(children) - kBlockHeader, sizeof capacity);
    return capacity;
}

/// Frees a block whose children are already destroyed.
void freeChildren(CMultiArray *children)
{
    if (children != nullptr)
        ::operator delete(reinterpret_cast<unsigned char *>(children) - kBlockHeader);
}

} // namespace

template <class TYPE, class ARG_TYPE> void CAutoArray<TYPE, ARG_TYPE>::release() noexcept
{
    const Kind was = kind();
    void *pointer = storedPointer();
    const uint32_t size = storedSize();
    forget();
    if (was == kLongValue) {
        delete[] static_cast<char *>(pointer);
        return;
    }
    if (was != kList || pointer == nullptr)
        return;
    auto *children = static_cast<CMultiArray *>(pointer);
    // Shallow trees, the usual ones, are freed child by child. Below kRecursiveFreeDepth the
    // rest of a subtree is freed without recursing: each block's grandchildren are taken out of
    // their parents before the parents are destroyed.
    if (t_FreeDepth < kRecursiveFreeDepth) {
        ++t_FreeDepth;
        for (uint32_t i = 0; i < size; ++i)
            children[i].~CMultiArray();
        --t_FreeDepth;
        freeChildren(children);
        return;
    }
    std::vector<std::pair<CMultiArray *, uint32_t>> pending{{children, size}};
    while (!pending.empty()) {
        const auto [block, count] = pending.back();
        pending.pop_back();
        for (uint32_t i = 0; i < count; ++i) {
            CMultiArray &child = block[i];
            if (child.kind() == kList && child.storedPointer() != nullptr) {
                pending.emplace_back(static_cast<CMultiArray *>(child.storedPointer()), child.storedSize());
                child.forget();
            }
            child.~CMultiArray();
        }
        freeChildren(block);
    }
}

template <class TYPE, class ARG_TYPE> void CAutoArray<TYPE, ARG_TYPE>::setValueText(std::string_view text)
{
    if (text.size() <= kShortCapacity) {
        // The text may lie in what the node holds now.
        unsigned char characters[kShortCapacity];
        std::memcpy(characters, text.data(), text.size());
        release();
        std::memcpy(m_Bytes, characters, text.size());
        m_Tag = static_cast<uint8_t>(kShortValue | (text.size() << 4));
        return;
    }
    if (text.size() > UINT32_MAX)
        throw std::bad_alloc();
    char *characters = new char[text.size()];
    std::memcpy(characters, text.data(), text.size());
    release();
    store(kLongValue, characters, static_cast<uint32_t>(text.size()));
}

template <class TYPE, class ARG_TYPE>
void CAutoArray<TYPE, ARG_TYPE>::adoptChildren(CMultiArray *first, size_t count)
{
    if (count == 0)
        return; // a value node the text made stays one
    CMultiArray *children = allocateChildren(count);
    for (size_t i = 0; i < count; ++i)
        new (children + i) CMultiArray(std::move(first[i]));
    release();
    store(kList, children, static_cast<uint32_t>(count));
}

template <class TYPE, class ARG_TYPE> bool CAutoArray<TYPE, ARG_TYPE>::copyShallow(const CAutoArray &from)
{
    if (from.kind() != kList) {
        setValueText(from.ValueText());
        return false;
    }
    const uint32_t count = from.storedSize();
    if (count == 0)
        return false;
    CMultiArray *children = allocateChildren(count);
    for (uint32_t i = 0; i < count; ++i)
        new (children + i) CMultiArray();
    store(kList, children, count);
    return true;
}

void ListTreeBuilder::Grow(CMultiArray &node, size_t wanted)
{
    if (node.IsValue()) {
        // The value moves into child 0; nothing changes should the block not be had.
        CMultiArray *children = allocateChildren(std::max<size_t>(wanted + wanted / 10, 1));
        new (children) CMultiArray(std::move(node));
        for (size_t i = 1; i < wanted; ++i)
            new (children + i) CMultiArray();
        node.store(CMultiArray::kList, children, static_cast<uint32_t>(wanted));
        return;
    }
    const size_t size = node.storedSize();
    if (wanted <= size)
        return;
    auto *children = static_cast<CMultiArray *>(node.storedPointer());
    const size_t capacity = childCapacity(children);
    if (wanted > capacity) {
        CMultiArray *grown = allocateChildren(std::max(wanted + wanted / 10, capacity * 2));
        for (size_t i = 0; i < size; ++i) {
            new (grown + i) CMultiArray(std::move(children[i]));
            children[i].~CMultiArray();
        }
        freeChildren(children);
        children = grown;
    }
    for (size_t i = size; i < wanted; ++i)
        new (children + i) CMultiArray();
    node.store(CMultiArray::kList, children, static_cast<uint32_t>(wanted));
}

void ListTreeBuilder::Remove(CMultiArray &node, size_t index)
{
    const size_t size = node.storedSize();
    auto *children = static_cast<CMultiArray *>(node.storedPointer());
    // Siblings, never one inside the other: each takes the next one's place.
    for (size_t i = index; i + 1 < size; ++i)
        children[i] = std::move(children[i + 1]);
    children[size - 1].~CMultiArray();
    node.store(CMultiArray::kList, children, static_cast<uint32_t>(size - 1));
}

template <class TYPE, class ARG_TYPE> CAutoArray<TYPE, ARG_TYPE>::CAutoArray(const CAutoArray &other)
{
    // Level by level: each pair is a node already holding as many children as its source, and
    // that source.
    try {
        if (!copyShallow(other))
            return;
        std::vector<std::pair<const CAutoArray *, CAutoArray *>> pending{{&other, this}};
        while (!pending.empty()) {
            const auto [from, to] = pending.back();
            pending.pop_back();
            const std::span<const CMultiArray> sources = from->Children();
            const std::span<CMultiArray> targets = to->Children();
            for (size_t i = 0; i < sources.size(); ++i) {
                if (targets[i].copyShallow(sources[i]))
                    pending.emplace_back(&sources[i], &targets[i]);
            }
        }
    } catch (...) {
        release();
        throw;
    }
}

template <class TYPE, class ARG_TYPE> CAutoArray<TYPE, ARG_TYPE>::CAutoArray(CAutoArray &&other) noexcept
{
    std::memcpy(m_Bytes, other.m_Bytes, sizeof m_Bytes);
    m_Tag = other.m_Tag;
    other.forget();
}

template <class TYPE, class ARG_TYPE>
CAutoArray<TYPE, ARG_TYPE> &CAutoArray<TYPE, ARG_TYPE>::operator=(const CAutoArray &other)
{
    // Copy first: other may be one of our own descendants.
    if (this != &other)
        *this = CAutoArray(other);
    return *this;
}

template <class TYPE, class ARG_TYPE>
CAutoArray<TYPE, ARG_TYPE> &CAutoArray<TYPE, ARG_TYPE>::operator=(CAutoArray &&other) noexcept
{
    if (this == &other)
        return *this;
    // Detach first: other may be one of our own descendants, freed with the old children.
    CAutoArray taken(std::move(other));
    release();
    std::memcpy(m_Bytes, taken.m_Bytes, sizeof m_Bytes);
    m_Tag = taken.m_Tag;
    taken.forget();
    return *this;
}

template <class TYPE, class ARG_TYPE> CAutoArray<TYPE, ARG_TYPE>::~CAutoArray()
{
    release();
}

template <class TYPE, class ARG_TYPE>
CAutoArray<TYPE, ARG_TYPE> CAutoArray<TYPE, ARG_TYPE>::GetAt(int n) const
{
    if (n < 0 || n >= GetSize())
        return CAutoArray();
    return CAutoArray(Children()[static_cast<size_t>(n)]);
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
    parseInto(parsed, text.data(), text.data() + text.size());
    *this = std::move(parsed);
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
        return printedValue(ValueText()).size();
    // One running size per open list; a list that prints as nothing adds no braces either.
    std::vector<size_t> sizes{0};
    walkForPrint(
        *this,
        [&](const CMultiArray &child) {
            bool quoted = false;
            sizes.back() += childValueText(child, quoted).size() + (quoted ? 2 : 0);
        },
        [&](const CMultiArray &) { sizes.push_back(0); },
        [&](const CMultiArray &) {
            const size_t inner = sizes.back();
            sizes.pop_back();
            sizes.back() += inner == 0 ? 0 : inner + 2;
        },
        [&] { ++sizes.back(); });
    return sizes.back();
}

void CMultiArray::print(std::string &out) const
{
    if (IsValue()) {
        out.append(printedValue(ValueText()));
        return;
    }
    std::vector<size_t> opened;
    walkForPrint(
        *this,
        [&](const CMultiArray &child) {
            bool quoted = false;
            const std::string_view text = childValueText(child, quoted);
            if (quoted)
                out.push_back('"');
            out.append(text);
            if (quoted)
                out.push_back('"');
        },
        [&](const CMultiArray &) {
            opened.push_back(out.size());
            out.push_back('{');
        },
        [&](const CMultiArray &) {
            // An empty sub-list prints as nothing, not as "{}".
            const size_t open = opened.back();
            opened.pop_back();
            if (out.size() == open + 1)
                out.resize(open);
            else
                out.push_back('}');
        },
        [&] { out.push_back(','); });
}

CMultiArray CMultiArray::GetAt(int i) const
{
    CMultiArray element;
    if (IsValue()) {
        if (i == 0)
            ListTreeBuilder::SetValue(element, ValueText());
        return element;
    }
    if (i >= 0 && i < GetSize())
        element = Children()[static_cast<size_t>(i)];
    return element;
}

CMultiArray &CMultiArray::operator[](int i)
{
    if (i < 0)
        i = 0;
    ListTreeBuilder::Grow(*this, static_cast<size_t>(i) + 1);
    return Children()[static_cast<size_t>(i)];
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
    if (IsValue())
        release();
    else if (i >= 0 && i < GetSize())
        ListTreeBuilder::Remove(*this, static_cast<size_t>(i));
}

std::string CMultiArray::GetValue() const
{
    return std::string(ValueText());
}

// ---- Splitting and tokenizing -------------------------------------------------------------

char *TokenizeListItem(char *pos, char *end, char *&start, int &length, bool &comma, bool &single)
{
    ItemReader reader(pos, end, ItemReader::Mode::Collect);
    comma = reader.Read() == ItemReader::Stop::Comma;
    single = reader.Single();
    // The item's text is collected in place over the text it is read from; it never grows.
    start = const_cast<char *>(reader.ItemBegin());
    const std::string_view text = reader.Text();
    if (!text.empty() && text.data() != start)
        std::memmove(start, text.data(), text.size());
    length = static_cast<int>(text.size());
    return const_cast<char *>(reader.Position());
}

int SplitListText(std::vector<std::string> &items, std::string &buffer, bool *single)
{
    items.clear();
    size_t size = buffer.size();
    while (size > 0 && isBlank(buffer[size - 1]))
        --size;
    buffer.resize(size);
    char *pos = buffer.data();
    char *end = pos + size;
    while (pos < end && isBlank(*pos))
        ++pos;
    bool isSingle = false;
    bool comma = pos < end;
    while (comma) {
        char *start = nullptr;
        int length = 0;
        pos = TokenizeListItem(pos, end, start, length, comma, isSingle);
        items.push_back(itemText(std::string_view(start, static_cast<size_t>(length)), isSingle));
    }
    if (single)
        *single = items.size() <= 1 ? isSingle : false;
    return static_cast<int>(items.size());
}

std::vector<WrittenListItem> ReadWrittenListItems(std::string_view text)
{
    std::vector<WrittenListItem> items;
    ItemReader reader(text.data(), text.data() + text.size(), ItemReader::Mode::Collect);
    if (!reader.BeginText())
        return items;
    for (;;) {
        const bool comma = reader.Read() == ItemReader::Stop::Comma;
        const char *end = comma ? reader.Position() - 1 : reader.End();
        items.push_back({std::string(reader.ItemBegin(), static_cast<size_t>(end - reader.ItemBegin())),
                         !reader.DropsText()});
        if (!comma)
            return items;
        reader.NextItem();
    }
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

std::string UnescapeListPath(std::string_view text)
{
    std::string path;
    path.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && hasClass(text[i + 1], kAnySpecial))
            ++i;
        path.push_back(text[i]);
    }
    return path;
}
