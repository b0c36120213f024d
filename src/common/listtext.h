#pragma once

// The program's one nested list value and its text form ("list text"): items separated by
// commas, sub-lists in braces, items with special characters in double quotes, backslash
// escapes. Instrument replies, selections, found-file lists and conversion results all travel
// as list text, and every reader and writer of it must agree byte for byte, so the rules below
// are exact, oddities included.
//
// @code
//   CMultiArray list("a,{b,c},d");          // three elements, the second a list
//   std::string b = list[1][0].GetValue();  // "b"
//   list.Add(EscapeListText("/data/m,1.vbf"));
//   std::string text = list.ToString();     // "a,{b,c},d,/data/m\,1.vbf"
//   std::string path = UnescapeListText(list.GetAt(3).GetValue());
// @endcode
//
// @note Escaping is the producer's task: the printer writes values as they are. Store a value
//       that may hold '{', '}', '"', ',' or a backslash through EscapeListText, and apply
//       UnescapeListText to what GetValue gives.
// @note A node's parts are read through Children(), ValueText() and IsValue().
// @note Lists nest to any depth. Parsing reads each character once, and parsing, printing,
//       copying and freeing never recurse over the nesting, so no text can exhaust the stack.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// One text value of a list.
class CVexVariant {
public:
    CVexVariant() = default;
    CVexVariant(std::string text) : m_Text(std::move(text)) {}

    const std::string &GetText() const { return m_Text; }
    operator const std::string &() const { return m_Text; }
    bool operator==(const CVexVariant &) const = default;

    std::string m_Text;
};

class CMultiArray;

/// A node of a list tree: a value node (IsValue, no children) or a list node (children).
///
/// Copies are deep. Children are always CMultiArray nodes, so indexing can hand them out as
/// such.
///
/// @note A node takes 24 bytes: a value of up to 15 characters is kept inside the node, a longer
///       one in one block of its own, and the children of a list in one exactly sized block
///       (indexing grows it by a tenth). A parsed list of a million records touches half the
///       memory a node of separately held containers would.
template <class TYPE, class ARG_TYPE> class CAutoArray {
public:
    CAutoArray() noexcept = default;
    CAutoArray(const CAutoArray &other);
    CAutoArray(CAutoArray &&other) noexcept;
    CAutoArray &operator=(const CAutoArray &other);
    CAutoArray &operator=(CAutoArray &&other) noexcept;
    virtual ~CAutoArray();

    /// Deep copy of child @p n; an empty list when @p n is not below the number of children.
    CAutoArray GetAt(int n) const;

    /// Number of children (0 for a value node).
    int GetSize() const { return kind() == kList ? static_cast<int>(storedSize()) : 0; }
    /// True for a value node.
    bool IsValue() const { return kind() != kList; }
    /// Element count: 1 for a value node, the number of children for a list.
    int GetCount() const { return IsValue() ? 1 : GetSize(); }

    /// The children, owned by this node (none for a value node).
    std::span<const CMultiArray> Children() const;
    std::span<CMultiArray> Children();
    /// The value of a value node as stored, escapes included; the empty text for a list.
    std::string_view ValueText() const;

protected:
    enum Kind : uint8_t { kList = 0, kShortValue = 1, kLongValue = 2 };
    static constexpr size_t kShortCapacity = 15;

    Kind kind() const { return static_cast<Kind>(m_Tag & 3u); }
    /// The children's block (list) or the long value's characters.
    void *storedPointer() const
    {
        void *pointer;
        std::memcpy(&pointer, m_Bytes, sizeof pointer);
        return pointer;
    }
    /// Number of children (list) or of the long value's characters.
    uint32_t storedSize() const
    {
        uint32_t size;
        std::memcpy(&size, m_Bytes + sizeof(void *), sizeof size);
        return size;
    }
    void store(Kind kind, void *pointer, uint32_t size)
    {
        std::memcpy(m_Bytes, &pointer, sizeof pointer);
        std::memcpy(m_Bytes + sizeof(void *), &size, sizeof size);
        m_Tag = kind;
    }
    /// Makes the node the empty list without freeing anything it held.
    void forget() { store(kList, nullptr, 0); }
    /// Frees everything the node holds; it becomes the empty list.
    void release() noexcept;
    /// Replaces the content with the value @p text.
    void setValueText(std::string_view text);
    /// Gives this node, which holds no children, the @p count children moved from @p first, in
    /// one exactly sized block; none leaves the node as it is.
    void adoptChildren(CMultiArray *first, size_t count);
    /// Gives this empty list the content of @p from: the value, or as many empty children as
    /// it has (a deep copy fills them in). True when there are children to fill.
    bool copyShallow(const CAutoArray &from);

    /// The value's characters (up to kShortCapacity inline, else a pointer and a size) or the
    /// children's block and their number.
    alignas(void *) unsigned char m_Bytes[kShortCapacity] = {};
    /// Kind in bits 0-1; the length of a short value in bits 4-7.
    uint8_t m_Tag = kList;

    friend struct ListTreeBuilder;
};

class CMultiArray : public CAutoArray<CVexVariant, CVexVariant &> {
public:
    /// An empty list.
    CMultiArray() = default;
    /// Parses @p text.
    explicit CMultiArray(const std::string &text);
    CMultiArray(const CMultiArray &) = default;
    CMultiArray(CMultiArray &&) noexcept = default;
    CMultiArray &operator=(const CMultiArray &) = default;
    CMultiArray &operator=(CMultiArray &&) noexcept = default;
    ~CMultiArray() override;

    /// Parses @p text, then returns the list text of the result.
    std::string operator=(const std::string &text);

    /// Replaces the whole content with the parsed @p text.
    void Parse(const std::string &text);
    /// The list text of this node.
    std::string ToString() const;
    /// The same as ToString.
    std::string GetText() const { return ToString(); }

    /// Deep copy of element @p i. For a value node index 0 gives the value; an index outside
    /// the children gives an empty list.
    CMultiArray GetAt(int i) const;

    /// Element @p i of this list, growing the list to i + 1 elements (new ones are empty lists).
    ///
    /// A negative index counts as 0. A value node first turns into a list whose element 0
    /// holds the old value.
    CMultiArray &operator[](int i);

    /// Parses @p text into a new element at the end (a value node becomes a list first).
    void Add(const std::string &text);
    /// True when the printed text of some element equals @p text byte for byte.
    ///
    /// @note Like operator[], it turns a value node into a one-element list.
    bool Contains(const std::string &text);
    /// Adds the printed text of every element of @p other, in order.
    ///
    /// @note @p other is indexed, so a value node there turns into a one-element list.
    void Append(CMultiArray &other);
    /// Removes element @p i of a list (nothing when out of range); a value node becomes an
    /// empty list.
    void RemoveAt(int i);
    /// The value of a value node; the empty text for a list.
    std::string GetValue() const;

private:
    void print(std::string &out) const;
    size_t printedSize() const;
};

// Defined here, where CMultiArray, the type of the children, is complete.
template <class TYPE, class ARG_TYPE> inline std::span<const CMultiArray> CAutoArray<TYPE, ARG_TYPE>::Children() const
{
    if (kind() != kList)
        return {};
    return {static_cast<const CMultiArray *>(storedPointer()), storedSize()};
}

template <class TYPE, class ARG_TYPE> inline std::span<CMultiArray> CAutoArray<TYPE, ARG_TYPE>::Children()
{
    if (kind() != kList)
        return {};
    return {static_cast<CMultiArray *>(storedPointer()), storedSize()};
}

template <class TYPE, class ARG_TYPE> inline std::string_view CAutoArray<TYPE, ARG_TYPE>::ValueText() const
{
    switch (kind()) {
    case kShortValue: return {reinterpret_cast<const char *>(m_Bytes), static_cast<size_t>(m_Tag >> 4)};
    case kLongValue: return {static_cast<const char *>(storedPointer()), storedSize()};
    default: return {};
    }
}

/// Splits list text into its top-level item texts.
///
/// @param items   receives the item texts (emptied first)
/// @param buffer  the text; trailing blanks are cut off and items are cut in place
/// @param single  when given, receives whether the text is one item that was no brace group
/// @return the number of items
int SplitListText(std::vector<std::string> &items, std::string &buffer, bool *single = nullptr);

/// Cuts one item out of list text, collecting its characters in place over the text.
///
/// @param pos     where the item starts
/// @param end     end of the text
/// @param start   receives where the item's collected text starts
/// @param length  receives its length
/// @param comma   receives whether the item ended at a comma
/// @param single  receives whether the item was no brace group
/// @return the position after the item (after the comma when there was one)
char *TokenizeListItem(char *pos, char *end, char *&start, int &length, bool &comma, bool &single);

/// One top-level item of list text: as written, and whether reading it keeps all it says.
struct WrittenListItem {
    /// From the item's first character that is no blank up to the comma that ends it or the end
    /// of the text.
    std::string written;
    /// False when reading drops characters of it that are no list-text syntax: text before an
    /// opening quote, text after a closing quote or brace, or blanks at the end of an item that
    /// is no brace group (inside quotes too). Such an item does not name what it seems to.
    bool readWhole;
};

/// The top-level items of @p text, one for each element of CMultiArray(text) and in their order
/// (none for a text of blanks only), as written. Lets a caller that takes names as list text
/// refuse a name that reading would change, instead of using another name.
///
/// @code
///   ReadWrittenListItems("/d/a.vbf,\"/d/b.vbf \"");  // {"/d/a.vbf", true}, {"\"/d/b.vbf \"", false}
/// @endcode
std::vector<WrittenListItem> ReadWrittenListItems(std::string_view text);

/// Puts a backslash before every '{', '}', '"', ',' and backslash.
std::string EscapeListText(std::string_view text);
/// Removes every backslash and keeps the character after it; a lone final backslash is dropped.
std::string UnescapeListText(std::string_view text);
/// The path a list item names: a backslash before '{', '}', '"', ',' or a backslash is dropped
/// and the character after it kept; a backslash before any other character is part of the name
/// (a backslash is an ordinary character of file names here), so the list text
/// «/d/back\slash.vbf» names that file, never «/d/backslash.vbf». Undoes EscapeListText
/// exactly.
std::string UnescapeListPath(std::string_view text);
