#pragma once

// Base of the raw-file converters: the measurement file being read, and the two helpers that
// turn packed BCD date, time and digit fields into text.
//
// @code
//   const uint8_t stamp[6] = {0x15, 0x03, 0x99, 0x13, 0x45, 0x07};
//   VexConvert::FormatBcdDateTime(stamp, 6);   // "15\03\99 13.45.07"
// @endcode

#include <cstdint>
#include <cstdio>
#include <string>

namespace convert {

class VexConvert {
public:
    VexConvert() = default;
    /// Closes the measurement file when a derived converter left it open.
    virtual ~VexConvert();
    VexConvert(const VexConvert &) = delete;
    VexConvert &operator=(const VexConvert &) = delete;

    /// A date and/or time from @p count packed BCD bytes, two characters per byte.
    ///
    /// count 6: "b0\b1\b2 b3.b4.b5"; count 3: "b0.b1.b2"; count 2: "b0b1"; any other count: the
    /// digits without separators. A nibble of 10 to 15 shows as one of ":;<=>?".
    static std::string FormatBcdDateTime(const uint8_t *bytes, int count);
    /// The 2 x @p count digits of @p count packed BCD bytes, without separators.
    static std::string FormatBcdDigits(const uint8_t *bytes, int count);

    /// Closes the measurement file if one is open.
    void CloseFile();

protected:
    /// The measurement file being read; nullptr when none is open.
    std::FILE *m_File = nullptr;
};

} // namespace convert
