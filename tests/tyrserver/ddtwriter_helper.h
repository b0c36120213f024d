#pragma once

// Writes INDEX.DDT catalogues for tests, in either record version, with room to damage them.
//
// @code
//   DDTWriter w(tyr::DDTVersion::E3);
//   w.add({.crypticalName = "M0001", .group = "Traffic", .title = "Night", .index = 3,
//          .year = 2010, .month = 6, .day = 4, .hour = 13, .minute = 37, .second = 5, .size = 1024});
//   tree.write("copy/Internal Flash.tmp/INDEX.DDT", w.bytes());
// @endcode

#include "tyrserver/indexddt.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexhaul::test {

struct DDTEntry {
    uint8_t status = 1;
    uint8_t flag = 1;
    std::string crypticalName;
    std::string group;
    std::string title;
    int16_t index = 0;
    int16_t year = 2000;
    int8_t month = 1;
    int8_t day = 1;
    int8_t hour = 0;
    int8_t minute = 0;
    int8_t second = 0;
    uint32_t size = 0;
};

class DDTWriter {
public:
    explicit DDTWriter(tyr::DDTVersion version) : m_version(version) {}
    DDTWriter &add(const DDTEntry &entry)
    {
        m_entries.push_back(entry);
        return *this;
    }
    /// The header states this count instead of the number of entries.
    DDTWriter &claimCount(uint32_t count)
    {
        m_claimedCount = count;
        m_claimCount = true;
        return *this;
    }
    /// The whole file.
    std::string bytes() const;

private:
    tyr::DDTVersion m_version;
    std::vector<DDTEntry> m_entries;
    bool m_claimCount = false;
    uint32_t m_claimedCount = 0;
};

} // namespace vexhaul::test
