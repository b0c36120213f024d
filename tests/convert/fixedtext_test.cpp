// FixedText against std::to_chars in fixed notation, the formatter number cells were written
// with before: every text must be the same, byte for byte.

#include "convert/workbook/fixedtext.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using convert::FixedText;
using convert::kFixedTextRoom;

namespace {

std::string reference(double value, int decimals)
{
    char text[kFixedTextRoom];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string fixed(double value, int decimals)
{
    char text[kFixedTextRoom];
    return std::string(text, FixedText(value, decimals, text));
}

/// Compares both writers for @p values at 0 to 20 decimals; returns how many differ, naming the
/// first few.
int countDifferences(const std::vector<double> &values)
{
    int differences = 0;
    for (double value : values) {
        for (int decimals = 0; decimals <= 20; ++decimals) {
            const std::string expected = reference(value, decimals);
            const std::string actual = fixed(value, decimals);
            if (actual == expected)
                continue;
            if (++differences <= 5)
                ADD_FAILURE() << "value " << std::hexfloat << value << " decimals " << decimals << ": \""
                              << actual << "\" instead of \"" << expected << "\"";
        }
    }
    return differences;
}

} // namespace

// Values whose texts are easy to get wrong: ties (exact binary halves), values just either
// side of a tie, carries into a new digit, zeros of both signs, negatives that round to zero,
// the limits of the exact path (2^52, 2^53, 64 bits of scaled digits) and of the double range.
TEST(FixedText, EdgeValuesMatchToChars)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  -0.5,
                                  -2.5,
                                  0.25,
                                  0.75,
                                  0.125,
                                  0.375,
                                  -0.125,
                                  0.05,
                                  0.15,
                                  0.25,
                                  0.35,
                                  0.45,
                                  1.005,
                                  2.675,
                                  54.25,
                                  54.35,
                                  -54.25,
                                  -0.04,
                                  -0.05,
                                  -0.06,
                                  9.95,
                                  9.995,
                                  99.95,
                                  999.5,
                                  -99.95,
                                  -99.999,
                                  -100.0,
                                  1e-300,
                                  -1e-300,
                                  4.9e-324,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::epsilon(),
                                  4503599627370495.5,
                                  4503599627370496.0,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  1844674407370955.0,
                                  18446744073709551615.0,
                                  1e15,
                                  1e16,
                                  1e19,
                                  1e20,
                                  123456789.123456789,
                                  static_cast<double>(54.3f),
                                  static_cast<double>(-12.7f),
                                  static_cast<double>(0.1f),
                                  inf,
                                  -inf,
                                  std::nan(""),
                                  -std::nan("")};
    // Halves of every unit in the last place of 0 to 10 decimals, and their neighbours.
    for (int decimals = 0; decimals <= 10; ++decimals) {
        for (int k = 0; k < 40; ++k) {
            const double tie = (k + 0.5) / std::pow(10.0, decimals);
            values.push_back(tie);
            values.push_back(-tie);
            values.push_back(std::nextafter(tie, 0.0));
            values.push_back(std::nextafter(tie, 1e9));
        }
    }
    // Exact binary fractions k / 2^n: ties for the decimals they end at.
    for (int n = 1; n <= 12; ++n)
        for (int k = 1; k < 64; k += 2)
            values.push_back(std::ldexp(k, -n) + 7.0);
    EXPECT_EQ(countDifferences(values), 0);
}

// Random values of every magnitude, and floats as sheets hold them (levels read as float), at
// every count of decimals.
TEST(FixedText, RandomValuesMatchToChars)
{
    std::mt19937_64 random(20261217);
    std::vector<double> values;
    std::uniform_int_distribution<uint64_t> anyBits;
    std::uniform_real_distribution<double> level(-120.0, 200.0);
    std::uniform_int_distribution<int> exponent(-40, 70);
    for (int i = 0; i < 4000; ++i) {
        const double any = std::bit_cast<double>(anyBits(random));
        values.push_back(any);
        values.push_back(static_cast<double>(static_cast<float>(level(random))));
        values.push_back(level(random));
        values.push_back(std::ldexp(level(random), exponent(random)));
        // One decimal's rounding boundary hit within a unit in the last place.
        const double boundary = std::round(level(random) * 10.0) / 10.0 + 0.05;
        values.push_back(std::nextafter(boundary, -1e9));
        values.push_back(boundary);
        values.push_back(std::nextafter(boundary, 1e9));
    }
    EXPECT_EQ(countDifferences(values), 0);
}
