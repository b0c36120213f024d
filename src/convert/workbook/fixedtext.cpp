#include "fixedtext.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace convert {

namespace {

// 128-bit arithmetic holds a double's 53-bit significand times a power of ten up to 10^19
// exactly.
__extension__ typedef unsigned __int128 Uint128;

/// Decimals the exact path takes: 10^19 is the largest power of ten in 64 bits.
constexpr int kExactDecimals = 19;

constexpr uint64_t kPowersOfTen[kExactDecimals + 1] = {1ull,
                                                       10ull,
                                                       100ull,
                                                       1000ull,
                                                       10000ull,
                                                       100000ull,
                                                       1000000ull,
                                                       10000000ull,
                                                       100000000ull,
                                                       1000000000ull,
                                                       10000000000ull,
                                                       100000000000ull,
                                                       1000000000000ull,
                                                       10000000000000ull,
                                                       100000000000000ull,
                                                       1000000000000000ull,
                                                       10000000000000000ull,
                                                       100000000000000000ull,
                                                       1000000000000000000ull,
                                                       10000000000000000000ull};

/// Decimals whose scaled significand (below 2^53 * 10^3) still fits 64 bits.
constexpr int kNarrowDecimals = 3;

/// Room for the longest text of the exact path: a sign, 20 digits and the point.
constexpr std::size_t kLongestText = 32;

std::size_t slowFixedText(double value, int decimals, char *out)
{
    const auto [end, ec] =
        std::to_chars(out, out + kFixedTextRoom, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? static_cast<std::size_t>(end - out) : 0;
}

/// @p product / 2^@p shift (shift 1 or more) rounded to nearest, an exact tie to even.
template <class Unsigned> Unsigned roundedShift(Unsigned product, int shift)
{
    const Unsigned quotient = product >> shift;
    const Unsigned remainder = product - (quotient << shift);
    const Unsigned half = Unsigned(1) << (shift - 1);
    return quotient + (remainder > half || (remainder == half && (quotient & 1) != 0) ? 1 : 0);
}

/// @p value * 10^@p decimals rounded to nearest, an exact tie to even, into @p scaled; false
/// when the value is not finite, 2^52 or larger in magnitude (no fraction left to round), or
/// the result leaves 64 bits.
bool scaledRound(double value, int decimals, uint64_t &scaled)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7FF || decimals > kExactDecimals)
        return false;
    // value = significand * 2^-shift exactly (subnormals have no hidden bit).
    const uint64_t significand = biased == 0 ? fraction : fraction | (uint64_t(1) << 52);
    const int shift = biased == 0 ? 1074 : 1075 - biased;
    if (shift <= 0)
        return false;
    if (decimals <= kNarrowDecimals) {
        // The product is below 2^63: from a shift of 64 on it is below half a unit.
        const uint64_t product = significand * kPowersOfTen[decimals];
        scaled = shift >= 64 ? 0 : roundedShift(product, shift);
        return true;
    }
    // The product is below 2^117: from a shift of 128 on it is below half a unit.
    const Uint128 product = Uint128(significand) * kPowersOfTen[decimals];
    const Uint128 rounded = shift >= 128 ? 0 : roundedShift(product, shift);
    if (rounded >> 64 != 0)
        return false;
    scaled = static_cast<uint64_t>(rounded);
    return true;
}

} // namespace

std::size_t FixedText(double value, int decimals, char *out)
{
    uint64_t scaled = 0;
    if (decimals < 0 || !scaledRound(value, decimals, scaled))
        return slowFixedText(value, decimals, out);
    // Written backwards, from the last decimal, into the middle of a scratch buffer, so that a
    // copy of a fixed size (a few vector moves) takes the text whatever its length: at most a
    // sign, 20 digits and the point.
    char scratch[2 * kLongestText];
    char *first = scratch + kLongestText;
    int fractional = decimals;
    for (; fractional >= 2; fractional -= 2) {
        first -= 2;
        WriteTwoDigits(static_cast<unsigned>(scaled % 100), first);
        scaled /= 100;
    }
    if (fractional == 1) {
        *--first = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    if (decimals > 0)
        *--first = '.';
    // At least one digit before the point.
    while (scaled >= 100) {
        first -= 2;
        WriteTwoDigits(static_cast<unsigned>(scaled % 100), first);
        scaled /= 100;
    }
    if (scaled >= 10) {
        first -= 2;
        WriteTwoDigits(static_cast<unsigned>(scaled), first);
    } else {
        *--first = static_cast<char>('0' + scaled);
    }
    if (std::signbit(value))
        *--first = '-';
    std::memcpy(out, first, kLongestText);
    return static_cast<std::size_t>(scratch + kLongestText - first);
}

} // namespace convert
