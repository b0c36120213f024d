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

/// "00" to "99": two digits at a time.
constexpr char kDigitPairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

std::size_t slowFixedText(double value, int decimals, char *out)
{
    const auto [end, ec] =
        std::to_chars(out, out + kFixedTextRoom, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? static_cast<std::size_t>(end - out) : 0;
}

/// @p value * 10^@p decimals rounded to nearest, ties to even, into @p scaled; false when the
/// value is not finite, 2^52 or larger in magnitude (no fraction left to round), or the
/// result leaves 64 bits.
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
    const Uint128 product = Uint128(significand) * kPowersOfTen[decimals];
    // The product is below 2^117: from a shift of 128 on it is below half a unit.
    if (shift >= 128) {
        scaled = 0;
        return true;
    }
    Uint128 quotient = product >> shift;
    const Uint128 remainder = product - (quotient << shift);
    const Uint128 half = Uint128(1) << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0))
        ++quotient;
    if (quotient >> 64 != 0)
        return false;
    scaled = static_cast<uint64_t>(quotient);
    return true;
}

} // namespace

std::size_t FixedText(double value, int decimals, char *out)
{
    uint64_t scaled = 0;
    if (decimals < 0 || !scaledRound(value, decimals, scaled))
        return slowFixedText(value, decimals, out);
    // The digits from the last one backwards, at least one before the point.
    char digits[24];
    char *first = digits + sizeof digits;
    while (scaled >= 100) {
        first -= 2;
        std::memcpy(first, kDigitPairs + (scaled % 100) * 2, 2);
        scaled /= 100;
    }
    if (scaled >= 10) {
        first -= 2;
        std::memcpy(first, kDigitPairs + scaled * 2, 2);
    } else {
        *--first = static_cast<char>('0' + scaled);
    }
    const std::size_t width = static_cast<std::size_t>(decimals) + 1;
    while (static_cast<std::size_t>(digits + sizeof digits - first) < width)
        *--first = '0';
    const std::size_t count = static_cast<std::size_t>(digits + sizeof digits - first);
    char *p = out;
    if (std::signbit(value))
        *p++ = '-';
    const std::size_t whole = count - static_cast<std::size_t>(decimals);
    std::memcpy(p, first, whole);
    p += whole;
    if (decimals > 0) {
        *p++ = '.';
        std::memcpy(p, first + whole, static_cast<std::size_t>(decimals));
        p += decimals;
    }
    return static_cast<std::size_t>(p - out);
}

} // namespace convert
