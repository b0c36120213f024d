#pragma once

// The tables behind the overview dialogs of the 412, 415 and 423 families.
//
// @code
//   const overview::OverviewTable &t = overview::Overview412Table();
//   for (const overview::FlagSpec &flag : t.flags)      // every check box, in OK order
//       std::printf("%s %d\n", flag.name.c_str(), flag.controlId);
// @endcode
//
// One table per dialog names every check box (member name = profile key = setup-file key),
// its control id, its group and its row or percentile slot. The selection logic derives the
// chosen functions, the inverse mapping, the profile and the setup-file sections from it, and
// the widget layer builds its controls from it, so a box exists in one place only.

#include <array>
#include <string>
#include <vector>

namespace overview {

/// Function codes of the chosen functions.
namespace code {
constexpr int kNetworkFrequency = 2;
constexpr int kNetworkA = 5;
constexpr int kNetworkC = 7;
constexpr int kNetworkZ = 10;
constexpr int kWeightingNone = 0;
constexpr int kWeightingFast = 2;
constexpr int kWeightingSlow = 5;
constexpr int kWeightingImpulse = 10;
constexpr int kFunctionDeltaLeq = 60;
/// Percentile slot k (1 to 8) is function kFunctionPercentileBase + k.
constexpr int kFunctionPercentileBase = 11;
} // namespace code

/// Control ids of the buttons the dialogs share.
namespace control {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kUseFileFunctions = 1020;
constexpr int kNetworkC = 1021;
constexpr int kNetworkZ = 1022;
constexpr int kTcFast = 1023;
constexpr int kTcSlow = 1024;
constexpr int kTcAny = 1025;
constexpr int kTcImpulse = 1026;
constexpr int kSaveToDisk = 2107;
constexpr int kLoadFromDisk = 2108;
} // namespace control

/// Time-constant choices of the percentile boxes (m_TC).
namespace tc {
constexpr int kFast = 0;
constexpr int kSlow = 1;
constexpr int kImpulse = 2;
constexpr int kAny = 3;
} // namespace tc

/// One of the thirteen function rows of a network group.
struct FunctionRow {
    const char *caption;
    const char *suffix; ///< member name = group prefix + suffix
    int timeWeighting;
    int function;
};

/// The rows of every network group, top to bottom.
extern const std::array<FunctionRow, 13> kFunctionRows;

/// Network of a group whose network the user picks: C (7) or Z (10) by m_Z_net.
constexpr int kChosenNetwork = -1;

struct NetworkGroup {
    const char *caption;
    const char *prefix; ///< "m_A_"
    int network;        ///< a network code, or kChosenNetwork
    std::array<int, 13> rowIds;
    std::array<std::string, 8> percentileFlags;
    std::array<int, 8> percentileIds;
    std::string deltaLeqFlag; ///< the group's Delta Leq box; empty when it has none
    int deltaLeqId = 0;
    std::array<bool, 13> rowDisabled{}; ///< shown disabled (the flag still counts)
};

enum class FlagKind { DeltaLeq, Row, Percentile };

/// One check box and the int flag behind it.
struct FlagSpec {
    std::string name; ///< member name, profile key and setup-file key
    int controlId;
    FlagKind kind;
    int group;
    int index; ///< row (0-12) or percentile slot (0-7); 0 for Delta Leq
    bool enabled;
};

/// What a line of the dialog's setup-file section holds.
enum class KeyBlockKind { TimeConstant, DeltaLeq, Rows, Percentiles };

struct KeyBlock {
    KeyBlockKind kind;
    int group = 0;
};

struct OverviewTable {
    const char *className;
    int templateId;
    const char *caption;
    /// Caption by instrument type, where it differs from @c caption.
    std::vector<std::pair<int, const char *>> captionsByType;
    int widthDlu;
    int heightDlu;
    const char *profileSection; ///< "Overview_412"
    const char *setupSection;   ///< "Overview412"
    int defaultTc;
    bool tcVisible;           ///< the time-constant radio buttons can be seen and clicked
    bool hasNetworkChoice;    ///< "Choose 2. network" and m_Z_net
    bool hasFileFunctionsBox; ///< "Use only actual profile functions in file(s)"
    std::array<const char *, 8> percentileCaptions;
    std::vector<NetworkGroup> groups;
    /// Percentile slots in the order their keys stand in a setup file.
    std::array<int, 8> percentileKeyOrder;
    /// The blocks of the setup-file section, in file order.
    std::vector<KeyBlock> setupKeyBlocks;

    /// Every flag in the order OK turns them into functions: Delta Leq boxes, then the rows of
    /// each group, then the percentile slots of each group.
    std::vector<FlagSpec> flags;
    /// The setup-file keys in file order: -1 for "m_TC", else an index into @c flags.
    std::vector<int> setupKeys;

    /// Index of the flag named @p name, or -1.
    int FlagIndex(const std::string &name) const;
    /// The caption for measurement files of @p instrumentType.
    const char *CaptionFor(int instrumentType) const;
};

const OverviewTable &Overview412Table();
const OverviewTable &Overview423Table();
const OverviewTable &Overview415Table();

/// Setup-file key order of the rows of a group (an index into kFunctionRows per line).
extern const std::array<int, 13> kRowKeyOrder;

} // namespace overview
