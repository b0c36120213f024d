#pragma once

// Where the measurements of a connected instrument lie: the available drives of the last
// drive list, and the MEAS folders sorted into the four storage media.
//
// @code
//   tyrserver::MediumTable media;
//   media.AddMeasDir(tyrserver::SmInternalFlash, "B:\\MEAS");
//   for (int i = 0; i < media.Count(tyrserver::SmInternalFlash); ++i)
//       ... media.GetMeasDir(i, tyrserver::SmInternalFlash) ...   // "B:\\MEAS"
// @endcode

#include <array>
#include <cstdint>
#include <string>

namespace tyrserver {

/// One available drive of the last drive list.
struct DriveEntry {
    int32_t iconIndex = 0;
    int32_t firstValue = 0; ///< sent by the server, kept, not interpreted
    std::string name;       ///< e.g. "C:" (last two characters of the description)
    std::string description;
    uint32_t driveType = 0; ///< Windows drive type: 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk
};

/// The available drives; a fixed table of 32 entries that a long reply never overruns.
struct DriveTable {
    static constexpr int kCapacity = 32;
    std::array<DriveEntry, kCapacity> entries;
    int availableCount = 0;
    int unavailableCount = 0;
};

/// Ten MEAS folders: slot 0 internal flash, 1-4 hard disks, 5 removable, 6-9 PC drives.
class MediumTable {
public:
    /// Adds @p folder to @p medium (0 to 3): flash and removable keep one folder (a later one
    /// replaces it); hard disks keep four (later ones are ignored, -1); PC drives keep four (the
    /// last slot is replaced).
    /// @return the medium's count after the call, or -1.
    int AddMeasDir(int medium, const std::string &folder);
    /// The @p i-th MEAS folder of @p medium; empty for a medium outside 0 to 3 or an @p i outside
    /// the medium's slots.
    std::string GetMeasDir(int i, int medium) const;
    /// Number of MEAS folders of @p medium (0 outside 0 to 3).
    int Count(int medium) const;
    /// Sets every count to 0; the folder texts stay until overwritten.
    void ResetCounts() { m_counts = {}; }

private:
    std::array<std::string, 10> m_dirs;
    std::array<int, 4> m_counts{};
};

/// The PC drive letters that count as measurement drives for a first letter: "Z", "YZ", "XYZ",
/// otherwise the letter and the three after it. Empty when @p text does not begin with a letter.
std::string MeasPartitionLetters(const std::string &text);

} // namespace tyrserver
