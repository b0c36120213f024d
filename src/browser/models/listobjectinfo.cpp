/*
 * Builds the records behind list rows and stores them in their owning manager. Both Add overloads
 * allocate a fresh record with its own serial; the returned pointer survives later additions,
 * since a growing vector moves only the unique_ptrs.
 */
#include "listobjectinfo.h"

#include <atomic>

namespace browser {

namespace {

int32_t nextSerial()
{
    // Relaxed order is enough: the atomic increment alone makes values distinct, and no other data
    // is published through it.
    static std::atomic<uint32_t> counter{0};
    // Wraps after 2^32 records; the value only has to differ between the rows shown at once.
    return static_cast<int32_t>(counter.fetch_add(1, std::memory_order_relaxed));
}

/// Kinds 0 and 1 stay, anything else becomes 2.
int32_t recordKind(int32_t kind)
{
    return kind == ListObjectInfo::kInstrumentKind || kind == ListObjectInfo::kPcKind ? kind
                                                                                      : ListObjectInfo::kOtherKind;
}

} // namespace

ListObjectInfo::ListObjectInfo() : ListObjectInfo(kOtherKind, 0xFFFFFFFFu) {}

ListObjectInfo::ListObjectInfo(int32_t kind, uint32_t flags) : m_Flags(flags), m_Kind(kind), m_Serial(nextSerial())
{
}

ListObjectInfo::ListObjectInfo(const ListObjectInfo &other)
    : m_Flags(other.m_Flags), m_Kind(other.m_Kind), m_Text(other.m_Text), m_Serial(nextSerial())
{
}

ListObjectInfo &ListObjectInfo::operator=(const ListObjectInfo &other)
{
    // Virtual, so a derived override also runs on assignment.
    CopyFrom(other);
    return *this;
}

void ListObjectInfo::CopyFrom(const ListObjectInfo &other)
{
    m_Flags = other.m_Flags;
    m_Kind = other.m_Kind;
    m_Text = other.m_Text;
}

ListObjectInfo *ListObjectInfoManager::Add(const ListObjectInfo &source)
{
    const int32_t kind = recordKind(source.m_Kind);
    auto record = std::make_unique<ListObjectInfo>(kind, source.m_Flags);
    record->CopyFrom(source);
    // CopyFrom has just overwritten the kind with the source's raw one; without this, kind 7 would
    // be stored as 7, not 2.
    record->m_Kind = kind;
    m_records.push_back(std::move(record));
    return m_records.back().get();
}

ListObjectInfo *ListObjectInfoManager::Add(ListObjectInfo &&source)
{
    auto record = std::make_unique<ListObjectInfo>(recordKind(source.m_Kind), source.m_Flags);
    // The source keeps its flags, kind and serial, but its texts are unspecified afterwards.
    record->m_Text = std::move(source.m_Text);
    m_records.push_back(std::move(record));
    return m_records.back().get();
}

} // namespace browser
