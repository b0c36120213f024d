// The storage of list nodes: a node is a short value in place, a long value or a block of
// children, freed and copied without recursing.

#include "common/listtext_p.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

static_assert(sizeof(CMultiArray) == 24, "a list node is a pointer to its type and 16 bytes");

// ---- CAutoArray ---------------------------------------------------------------------------

namespace {

/// Nodes being freed on this thread, one inside the other.
thread_local int t_FreeDepth = 0;
constexpr int kRecursiveFreeDepth = 64;

/// A block of children starts with its capacity, in front of the first child.
constexpr size_t kBlockHeader = alignof(CMultiArray) > sizeof(uint32_t) ? alignof(CMultiArray)
                                                                        : sizeof(uint32_t);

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
