#pragma once

// The record behind one row of the browser's list, and the owner of a list's records.
//
// @code
//   ListObjectInfoManager records;               // one per list model
//   ListObjectInfo source(ListObjectInfo::kPcKind, fileflags::PcItem | fileflags::File);
//   source.m_Text[0] = "m.vbf";
//   ListObjectInfo *owned = records.Add(source);  // the caller keeps its source
//   records.RemoveAll();                          // every record of this list goes at once
// @endcode
//
// Each list owns its records, so clearing one browser window's list never touches another's.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace browser {

class ListObjectInfo {
public:
    /// Kinds of rows.
    static constexpr int32_t kInstrumentKind = 0;
    static constexpr int32_t kPcKind = 1;
    static constexpr int32_t kOtherKind = 2;

    /// The texts the listings fill.
    /// A drive row keeps its path as text 1 (folder and file rows leave it empty).
    enum TextIndex { kName = 0, kDrivePath = 1, kVersion = 2, kSize = 3, kType = 4, kAttributes = 5, kModified = 7 };

    /// Kind 2, every flag set, texts empty.
    ListObjectInfo();
    ListObjectInfo(int32_t kind, uint32_t flags);
    /// A copy takes a serial of its own.
    ListObjectInfo(const ListObjectInfo &other);
    ListObjectInfo &operator=(const ListObjectInfo &other);
    virtual ~ListObjectInfo() = default;

    /// Copies flags, kind and texts; the serial stays.
    virtual void CopyFrom(const ListObjectInfo &other);

    uint32_t m_Flags;
    int32_t m_Kind;
    std::array<std::string, 8> m_Text;
    /// Taken from a process-wide counter at construction: the row's stable identity.
    int32_t m_Serial;
};

class ListObjectInfoManager {
public:
    ListObjectInfoManager() = default;
    ListObjectInfoManager(const ListObjectInfoManager &) = delete;
    ListObjectInfoManager &operator=(const ListObjectInfoManager &) = delete;

    /// A new owned record with @p source's kind (0 and 1 kept, anything else 2), flags and texts.
    ListObjectInfo *Add(const ListObjectInfo &source);
    /// The same, taking @p source's texts instead of copying them.
    ListObjectInfo *Add(ListObjectInfo &&source);
    /// Releases every record at once.
    void RemoveAll() { m_records.clear(); }
    size_t GetCount() const { return m_records.size(); }

private:
    std::vector<std::unique_ptr<ListObjectInfo>> m_records;
};

} // namespace browser
