#pragma once

// Writes INDEX.DDT catalogues for tests, in either record version, with room to damage them.
//
// @code
//   DDTWriter w(tyrserver::DDTVersion::E3);
//   w.add(DDTEntry("M0001", "Traffic", "Night", 3, 1024));
//   tree.write("copy/Internal Flash.tmp/INDEX.DDT", w.bytes());
// @endcode

#include "tyrserver/indexddt.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexhaul::test {

/// A valid, complete record dated 2010-06-04 13:37:05.
tyrserver::DDTRecord DDTEntry(const std::string &crypticalName, const std::string &group,
                              const std::string &title, int16_t index, uint32_t size = 100);

class DDTWriter {
public:
    explicit DDTWriter(tyrserver::DDTVersion version) : m_version(version) {}
    DDTWriter &add(const tyrserver::DDTRecord &entry)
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
    tyrserver::DDTVersion m_version;
    std::vector<tyrserver::DDTRecord> m_entries;
    bool m_claimCount = false;
    uint32_t m_claimedCount = 0;
};

} // namespace vexhaul::test
