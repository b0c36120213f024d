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
// @note Lists nest to any depth. Parsing reads each character once, and parsing, printing,
//       copying and freeing never recurse over the nesting, so no text can exhaust the stack.

#include <cstdint>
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

/// A node of a list tree: a value node (isValue 1, no children) or a list node (children).
///
/// Copies are deep. Children are always CMultiArray nodes, so indexing can hand them out as
/// such.
template <class TYPE, class ARG_TYPE> class CAutoArray {
public:
    CAutoArray();
    CAutoArray(const CAutoArray &other);
    CAutoArray(CAutoArray &&other) noexcept;
    CAutoArray &operator=(const CAutoArray &other);
    CAutoArray &operator=(CAutoArray &&other) noexcept;
    virtual ~CAutoArray();

    /// Deep copy of child @p n; an empty list when @p n is not below the number of children.
    CAutoArray GetAt(int n) const;

    /// Number of children (0 for a value node).
    int GetSize() const;
    /// True for a value node.
    bool IsValue() const { return m_IsValue != 0; }
    /// Element count: 1 for a value node, the number of children for a list.
    int GetCount() const { return IsValue() ? 1 : GetSize(); }

    /// The children, owned by this node.
    std::vector<CMultiArray> m_Children;
    /// The value of a value node.
    TYPE m_Value;
    /// 1 = value node, 0 = list node.
    uint8_t m_IsValue = 0;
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
template <class TYPE, class ARG_TYPE> inline int CAutoArray<TYPE, ARG_TYPE>::GetSize() const
{
    return static_cast<int>(m_Children.size());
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

/// Puts a backslash before every '{', '}', '"', ',' and backslash.
std::string EscapeListText(std::string_view text);
/// Removes every backslash and keeps the character after it; a lone final backslash is dropped.
std::string UnescapeListText(std::string_view text);
