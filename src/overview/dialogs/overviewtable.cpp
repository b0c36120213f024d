/*
 * Describes each overview dialog as one constant table, built on first use. A dialog's function
 * supplies groups, control ids and key blocks, and finish derives two lists from them: the flags,
 * whose positions serve as flag indices, and the setup keys, which refer to those positions.
 * Within a group, an array position means the same row or slot in ids and names alike. The names
 * also serve as stored keys, so changing a prefix, suffix or label cuts off saved settings.
 */
#include "overviewtable.h"

namespace overview {

using namespace code;

// A row's position is its identity: rowIds, rowDisabled, kRowKeyOrder and FlagSpec::index all
// count by it, so moving a row means changing them too. Row 0 with prefix m_A_ becomes m_A_Leq,
// function 2 without time weighting.
const std::array<FunctionRow, 13> kFunctionRows = {{
    {"Leq", "Leq", kWeightingNone, 2},
    {"LIeq", "Leq_Impulse", kWeightingImpulse, 2},
    {"LF(max)", "Max_Fast", kWeightingFast, 3},
    {"LS(max)", "Max_Slow", kWeightingSlow, 3},
    {"LI(max)", "Max_Impulse", kWeightingImpulse, 3},
    {"LF(min)", "Min_Fast", kWeightingFast, 4},
    {"LS(min)", "Min_Slow", kWeightingSlow, 4},
    {"LI(min)", "Min_Impulse", kWeightingImpulse, 4},
    {"LE", "Sel", kWeightingNone, 6},
    {"LIE", "Sel_Impulse", kWeightingImpulse, 6},
    {"Lpeak", "Peak", kWeightingNone, 7},
    {"LF(TM5)", "TMax5_Fast", kWeightingFast, 10},
    {"LI(TM5)", "TMax5_Impulse", kWeightingImpulse, 10},
}};

// Leq, Leq_Impulse, Max_Fast, Max_Impulse, Max_Slow, Min_Fast, Min_Impulse, Min_Slow, Peak,
// Sel_Impulse, Sel, TMax5_Fast, TMax5_Impulse: the order setup files have always used.
const std::array<int, 13> kRowKeyOrder = {0, 1, 2, 4, 3, 5, 7, 6, 10, 9, 8, 11, 12};

int OverviewTable::FlagIndex(const std::string &name) const
{
    for (size_t i = 0; i < flags.size(); ++i) {
        if (flags[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// In the 415 table type 10 gives the Vex562 text, while an unlisted type such as 0 gives the
// table's own caption.
const char *OverviewTable::CaptionFor(int instrumentType) const
{
    for (const auto &[type, text] : captionsByType) {
        if (type == instrumentType)
            return text;
    }
    return caption;
}

namespace {

// Gives one id per row: 1080 yields 1080 to 1092, so the next group can start at 1093.
std::array<int, 13> consecutiveIds(int first)
{
    std::array<int, 13> ids{};
    for (int i = 0; i < 13; ++i)
        ids[i] = first + i;
    return ids;
}

std::array<int, 8> consecutiveSlots(int first)
{
    std::array<int, 8> ids{};
    for (int i = 0; i < 8; ++i)
        ids[i] = first + i;
    return ids;
}

/// Fills the derived lists of @p table: the flags in OK order and the setup-file keys.
OverviewTable finish(OverviewTable table)
{
    // Separate passes keep each kind together across the groups, because flag order is function
    // order at OK. In the 412 table the rows take flags 0 to 12 and 13 to 25, the percentiles 26
    // to 33 and 34 to 41.
    for (size_t g = 0; g < table.groups.size(); ++g) {
        const NetworkGroup &group = table.groups[g];
        if (!group.deltaLeqFlag.empty())
            table.flags.push_back(
                {group.deltaLeqFlag, group.deltaLeqId, FlagKind::DeltaLeq, int(g), 0, true});
    }
    for (size_t g = 0; g < table.groups.size(); ++g) {
        const NetworkGroup &group = table.groups[g];
        for (int row = 0; row < 13; ++row)
            table.flags.push_back({std::string(group.prefix) + kFunctionRows[row].suffix, group.rowIds[row],
                                   FlagKind::Row, int(g), row, !group.rowDisabled[row]});
    }
    for (size_t g = 0; g < table.groups.size(); ++g) {
        const NetworkGroup &group = table.groups[g];
        for (int slot = 0; slot < 8; ++slot)
            table.flags.push_back({group.percentileFlags[slot], group.percentileIds[slot],
                                   FlagKind::Percentile, int(g), slot, true});
    }

    // Searches the finished flag list, so it must run after the passes above. Its -1 for a missing
    // box equals the m_TC mark, so a key block must name only boxes its group has.
    auto flagOf = [&table](FlagKind kind, int group, int index) {
        for (size_t i = 0; i < table.flags.size(); ++i) {
            const FlagSpec &f = table.flags[i];
            if (f.kind == kind && f.group == group && f.index == index)
                return static_cast<int>(i);
        }
        return -1;
    };
    for (const KeyBlock &block : table.setupKeyBlocks) {
        switch (block.kind) {
        case KeyBlockKind::TimeConstant:
            table.setupKeys.push_back(-1);
            break;
        case KeyBlockKind::DeltaLeq:
            table.setupKeys.push_back(flagOf(FlagKind::DeltaLeq, block.group, 0));
            break;
        case KeyBlockKind::Rows:
            // Flags stand in row order but keys in kRowKeyOrder: group 0 of the 412 table adds 0,
            // 1, 2, 4, 3, 5, 7, 6 and so on.
            for (int row : kRowKeyOrder)
                table.setupKeys.push_back(flagOf(FlagKind::Row, block.group, row));
            break;
        case KeyBlockKind::Percentiles:
            for (int slot : table.percentileKeyOrder)
                table.setupKeys.push_back(flagOf(FlagKind::Percentile, block.group, slot));
            break;
        }
    }
    return table;
}

constexpr std::array<const char *, 8> kPercentCaptions = {"L 1",   "L 1%",  "L 5%",  "L 10%",
                                                          "L 50%", "L 90%", "L 95%", "L 99%"};
// This is the text order of the labels, with 10 ahead of 5, so a group's third key belongs to slot
// 3.
constexpr std::array<int, 8> kSortedSlotOrder = {0, 1, 3, 2, 4, 5, 6, 7}; // L01, L1, L10, L5, L50, ...
constexpr std::array<int, 8> kA_PercentileIds = {1030, 1031, 1035, 1039, 1040, 1041, 1042, 1043};
constexpr std::array<int, 8> kC_PercentileIds = {1044, 1045, 1049, 1053, 1054, 1055, 1056, 1057};

/// Slot labels of the percentile member names: m_L01_A, m_L1_A, m_L5_A, ... and m_L1_A to m_L8_A.
constexpr std::array<const char *, 8> kPercentLabels = {"01", "1", "5", "10", "50", "90", "95", "99"};
// A name can mean different slots in different tables: m_L1_A is slot 1 and function 13 with
// kPercentLabels, but slot 0 and function 12 with these labels.
constexpr std::array<const char *, 8> kSlotLabels = {"1", "2", "3", "4", "5", "6", "7", "8"};

NetworkGroup group(const char *caption, const char *prefix, int network, const std::array<int, 13> &rowIds,
                   const std::array<const char *, 8> &labels, const char *percentileSuffix,
                   const std::array<int, 8> &percentileIds)
{
    // deltaLeqFlag stays empty and rowDisabled all false, so a caller that wants a Delta Leq box
    // or disabled rows must set them before finish runs.
    NetworkGroup g;
    g.caption = caption;
    g.prefix = prefix;
    g.network = network;
    g.rowIds = rowIds;
    g.percentileIds = percentileIds;
    for (int slot = 0; slot < 8; ++slot)
        g.percentileFlags[slot] = std::string("m_L") + labels[slot] + "_" + percentileSuffix;
    return g;
}

} // namespace

const OverviewTable &Overview412Table()
{
    // The values are positional and must follow the member order of OverviewTable; the two empty
    // lists at the end are flags and setupKeys, which finish fills. Being static, the table
    // outlives the selections that keep a reference to it.
    static const OverviewTable table = finish(OverviewTable{
        "OverViewDialog_412",
        148,
        "Vex-412 Overview configuration",
        {},
        335,
        417,
        "Overview_412",
        "Overview412",
        tc::kFast,
        false,
        false,
        false,
        kPercentCaptions,
        {group("A - weighted", "m_A_", kNetworkA, consecutiveIds(1080), kPercentLabels, "A",
               kA_PercentileIds),
         group("C - weighted", "m_C_", kNetworkC, consecutiveIds(1093), kPercentLabels, "C",
               kC_PercentileIds)},
        kSortedSlotOrder,
        {{KeyBlockKind::TimeConstant},
         {KeyBlockKind::Rows, 0},
         {KeyBlockKind::Rows, 1},
         {KeyBlockKind::Percentiles, 0},
         {KeyBlockKind::Percentiles, 1}},
        {},
        {},
    });
    return table;
}

const OverviewTable &Overview423Table()
{
    // The run 1106 to 1117 has only twelve ids and the Frequency rows take 1118 to 1130, so the
    // third row, LF(max), has 1131.
    std::array<int, 13> zRowIds = {1106, 1107, 1131, 1108, 1109, 1110, 1111,
                                   1112, 1113, 1114, 1115, 1116, 1117};
    // Key blocks refer to groups by position, here 0 A, 1 C, 2 Z and 3 Frequency, and their order
    // is independent of the flag order. While m_TC is the default tc::kAny, a ticked percentile
    // box stands for three functions.
    static const OverviewTable table = finish(OverviewTable{
        "OverViewDialog_423",
        150,
        "Vex-423 Overview configuration",
        {},
        538,
        419,
        "Overview_423",
        "Overview423",
        tc::kAny,
        true,
        false,
        false,
        {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"},
        {group("A - weighted", "m_A_", kNetworkA, consecutiveIds(1080), kSlotLabels, "A",
               consecutiveSlots(1031)),
         group("C - weighted", "m_C_", kNetworkC, consecutiveIds(1093), kSlotLabels, "C",
               consecutiveSlots(1045)),
         group("Z - weighted", "m_F_", kNetworkZ, zRowIds, kSlotLabels, "F", consecutiveSlots(1058)),
         group("Frequency", "m_FRQ_", kNetworkFrequency, consecutiveIds(1118), kSlotLabels, "FRQ",
               consecutiveSlots(1067))},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {{KeyBlockKind::TimeConstant},
         {KeyBlockKind::Rows, 0},
         {KeyBlockKind::Rows, 1},
         {KeyBlockKind::Percentiles, 0},
         {KeyBlockKind::Percentiles, 3},
         {KeyBlockKind::Percentiles, 2},
         {KeyBlockKind::Percentiles, 1},
         {KeyBlockKind::Rows, 3},
         {KeyBlockKind::Rows, 2}},
        {},
        {},
    });
    return table;
}

const OverviewTable &Overview415Table()
{
    // A lambda builds this table because the groups are changed after group() and before finish,
    // which copies their Delta Leq names and disabled rows into the flags.
    static const OverviewTable table = [] {
        NetworkGroup a = group("A - weighted", "m_A_", kNetworkA, consecutiveIds(1080), kPercentLabels, "A",
                               kA_PercentileIds);
        a.deltaLeqFlag = "m_A_DeltaLeq";
        a.deltaLeqId = 1106;
        // GroupNetwork resolves kChosenNetwork at each query, so the flags and their keys are the
        // same whether C or Z is picked.
        NetworkGroup c = group("C/Z - weighted", "m_C_", kChosenNetwork, consecutiveIds(1093), kPercentLabels,
                               "C", kC_PercentileIds);
        c.deltaLeqFlag = "m_C_DeltaLeq";
        c.deltaLeqId = 1107;
        NetworkGroup frq = group("Frequency", "m_FRQ_", kNetworkFrequency, consecutiveIds(1118),
                                 kPercentLabels, "FRQ", {1066, 1067, 1071, 1075, 1076, 1077, 1078, 1079});
        // These rows still get a flag and a setup key; only FlagSpec::enabled becomes false.
        frq.rowDisabled[10] = frq.rowDisabled[11] = frq.rowDisabled[12] = true; // Lpeak, LF(TM5), LI(TM5)
        // The Delta Leq blocks stand first here, so setupKeys starts with 0, 1 and -1, and the A
        // rows begin at flag 2.
        return finish(OverviewTable{
            "OverViewDialog_415",
            149,
            "Vex415 Overview configuration",
            {{12, "Vex575 Overview configuration"},
             {10, "Vex562 Overview configuration"},
             {11, "Vex564 Overview configuration"}},
            424,
            435,
            "Overview_415",
            "Overview415",
            tc::kFast,
            false,
            true,
            true,
            kPercentCaptions,
            {a, c, frq},
            kSortedSlotOrder,
            {{KeyBlockKind::DeltaLeq, 0},
             {KeyBlockKind::DeltaLeq, 1},
             {KeyBlockKind::TimeConstant},
             {KeyBlockKind::Rows, 0},
             {KeyBlockKind::Rows, 1},
             {KeyBlockKind::Percentiles, 0},
             {KeyBlockKind::Percentiles, 1},
             {KeyBlockKind::Rows, 2},
             {KeyBlockKind::Percentiles, 2}},
            {},
            {},
        });
    }();
    return table;
}

} // namespace overview
