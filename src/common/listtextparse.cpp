// Reading list text: the item reader, the parser that builds a node tree from a text, and the
// item splitters.

#include "common/listitempath.h"
#include "common/listtext_p.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace common::listtextimpl {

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

namespace {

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

} // namespace

/// Parses [begin, end) into the empty list @p root. Each text is read once: a group's content
/// by a nested reader over the same characters, an item's text (a copy, with the quotes that
/// keep it one item) by a reader of its own.
///
/// The children of the open texts wait on one stack (a node's children on top of its own
/// place) and move into their parent, exactly sized, when its text ends.
void ParseInto(CMultiArray &root, const char *begin, const char *end)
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
            ListTreeBuilder::Adopt(nodeOf(frame), nodes.data() + frame.firstChild,
                                   nodes.size() - frame.firstChild);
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
        const std::string &buffer =
            quoted.empty() ? buffers.emplace_back(text) : buffers.emplace_back(std::move(quoted));
        pushFrame(ItemReader(buffer.data(), buffer.data() + buffer.size(), ItemReader::Mode::Parse), true);
    }
}

} // namespace common::listtextimpl

using namespace common::listtextimpl;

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

namespace {

/// The text between the braces of the leading group @p written begins with (to the end of the
/// text when the group is never closed), leading blanks cut: blanks before a name are spacing.
std::string_view groupContent(std::string_view written)
{
    size_t close = written.size();
    int depth = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            close = i;
            break;
        }
    }
    std::string_view content = written.substr(1, close > 0 ? close - 1 : 0);
    while (!content.empty() && isBlank(content.front()))
        content.remove_prefix(1);
    return content;
}

/// True when the brace group @p written names exactly what is written between its braces:
/// reading a group drops blanks at the end of its items (inside quotes too), blanks after its
/// commas, quotes and braces of inner groups, so such a name reads as another.
bool groupReadsAsWritten(std::string_view written)
{
    const CMultiArray item{std::string(written)};
    if (item.IsValue() || item.GetCount() != 1)
        return false;
    return ListItemPath(item.GetAt(0)) == UnescapeListPath(groupContent(written));
}

} // namespace

std::string ListItemPath(const CMultiArray &element)
{
    return UnescapeListPath(element.ToString());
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
        std::string written(reader.ItemBegin(), static_cast<size_t>(end - reader.ItemBegin()));
        bool readWhole = !reader.DropsText();
        if (readWhole && !reader.Single())
            readWhole = groupReadsAsWritten(written);
        items.push_back({std::move(written), readWhole});
        if (!comma)
            return items;
        reader.NextItem();
    }
}
