#pragma once

// One selected browser item, and the list in which selections travel between the views, the
// document and the drivers.
//
// @code
//   FILE_ID item;
//   item.m_Flags = common::fileflags::PcItem | common::fileflags::File;
//   item.m_Path = EscapeListText("/data/meas/Level_0001.vbf");
//   FileIdList selection{item};
//   if (selection.front().m_Flags & common::fileflags::Instrument) ...
// @endcode

#include <cstdint>
#include <list>
#include <string>

/// Item flag bits (the bits of the list rows) that selections carry.
namespace common::fileflags {
constexpr uint32_t PcItem = 0x1;
constexpr uint32_t MeasurementData = 0x2;
constexpr uint32_t Drive = 0x8;
constexpr uint32_t Folder = 0x10;
constexpr uint32_t File = 0x20;
constexpr uint32_t Instrument = 0x40;
constexpr uint32_t ReportRow = 0x80;
constexpr uint32_t PlainInstrumentFile = 0x100;
constexpr uint32_t TextFile = 0x200;
constexpr uint32_t SpreadsheetFile = 0x400;
constexpr uint32_t ProjectFolder = 0x800;
} // namespace common::fileflags

struct FILE_ID {
    /// The instrument's tree item for an instrument, else 0.
    uint32_t m_Value = 0;
    /// The item's flag bits (fileflags).
    uint32_t m_Flags = 0;
    /// A PC item's full path (list-text escaped), or an instrument item's InstrumentFileId.
    std::string m_Path;
    /// After an instrument download: the instrument's identity text.
    std::string m_Text2;
    /// After an instrument download: the instrument folder that held the item.
    std::string m_Text3;

    bool operator==(const FILE_ID &) const = default;
};

/// Selection list, appended at the tail, kept in selection order.
using FileIdList = std::list<FILE_ID>;
