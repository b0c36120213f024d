// List text: the printed form of a node tree, the list operations of CMultiArray, and escaping.

#include "listtext.h"

#include "common/listtext_p.h"

#include <string>
#include <vector>

using namespace common::listtextimpl;

namespace {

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
    ParseInto(parsed, text.data(), text.data() + text.size());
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
