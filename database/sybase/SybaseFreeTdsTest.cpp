// Our Sybase value texts against FreeTDS's converters over the same raw
// values (the wire carries the encodings the data pages hold): fixed samples
// and values from a seeded generator, in both byte orders.
#include "database/sybase/test/SybaseColumnText.h"
#include "database/test/FreeTdsReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace sybpage;

namespace {

// Passes the value through ValueText as the only row of a 2,048-byte page of version 0 in the
// given byte order. A conversion that fails gives the text "<failed>", so it shows up as a text
// mismatch and not as an empty value.
std::string Ours(int order, int type, int length, int scale, const Bytes& bytes)
{
    bool ok = false;
    std::string text = ValueText(Layout{0, order, 2048}, type, length, scale, bytes, &ok);
    return ok ? text : "<failed>";
}

} // namespace

TEST(SybaseFreeTds, DatesAgree)
{
    std::mt19937 rng(72);
    // The fixed pairs sit on calendar edges: day 59 is 1900-03-01, as 1900 has no 29 February, day
    // 36583 is 2000-02-29 and day 2958463 is 9999-12-31. Tick 25919999 is the last of a day of 300
    // ticks a second.
    std::vector<std::pair<uint32_t, uint32_t>> values = {{0, 0}, {59, 0}, {60, 1}, {2958463, 25919999}, {36583, 6110046}};
    for (int i = 0; i < 300; ++i)
        values.push_back({rng() % 2958464, rng() % 25920000});
    for (int order : {1, 2}) {
        for (auto [days, ticks] : values) {
            SCOPED_TRACE(testing::Message() << order << ": " << days << "/" << ticks);
            Bytes b(8);
            Put32(b, 0, days, order);
            Put32(b, 4, ticks, order);
            // The date part only is shown.
            EXPECT_EQ(Ours(order, 24, 8, 3, b), tdsref::DateTime((int32_t)days, (int32_t)ticks).substr(0, 10));
        }
        // These pairs are drawn inside the loop over byte orders, so each order checks different
        // ones, while the eight-byte values above are the same for both.
        for (int i = 0; i < 300; ++i) {
            unsigned days = rng() % 65536, minutes = rng() % 1440;
            SCOPED_TRACE(testing::Message() << order << ": " << days << "/" << minutes);
            Bytes b(4);
            Put16(b, 0, days, order);
            Put16(b, 2, minutes, order);
            EXPECT_EQ(Ours(order, 23, 4, 0, b), tdsref::SmallDateTime((uint16_t)days, (uint16_t)minutes));
        }
    }
}

TEST(SybaseFreeTds, NumbersAgree)
{
    std::mt19937_64 rng(1072);
    // INT64_MIN is left out because its magnitude does not fit in an int64_t.
    std::vector<int64_t> money = {0, 5, -5, 10000, -12345, INT64_MAX, INT64_MIN + 1};
    for (int i = 0; i < 200; ++i)
        money.push_back((int64_t)rng());
    for (int order : {1, 2}) {
        for (int64_t m : money) {
            SCOPED_TRACE(testing::Message() << order << ": " << m);
            Bytes b(8), s(4);
            Put64(b, 0, (uint64_t)m, order);
            EXPECT_EQ(Ours(order, 26, 8, 4, b), tdsref::Money(m));
            // The four-byte form takes the low 32 bits of the same number: -5 stays -5, and
            // INT64_MAX becomes -1.
            Put32(s, 0, (uint32_t)(int32_t)m, order);
            EXPECT_EQ(Ours(order, 25, 4, 4, s), tdsref::SmallMoney((int32_t)m));
        }
        for (int precision : {1, 4, 5, 9, 10, 15, 17}) {
            for (int i = 0; i < 30; ++i) {
                // The scale runs from 0 to the precision and starts again; for precision 4 it
                // takes 0, 1, 2, 3, 4, 0 and so on.
                int scale = i % (precision + 1);
                int size = GetSybaseDecimalSize(precision);
                // A magnitude within the precision's digits, most significant byte first.
                uint64_t limit = 1;
                // The limit is ten to the power of the precision, so precision 4 draws 0 to 9999.
                // Stopping at 19 factors keeps it within 64 bits.
                for (int d = 0; d < precision && d < 19; ++d)
                    limit *= 10;
                uint64_t value = rng() % limit;
                // Zero is kept positive, so no negative zero is compared.
                bool negative = i % 2 == 1 && value != 0;
                Bytes stored((size_t)size, 0);
                stored[0] = negative ? 1 : 0;
                // Byte 0 is the sign, so the low byte goes last: 0x0102 in three bytes is sign,
                // 01, 02. The bound of 8 avoids a shift by 64 bits or more, which C++ leaves
                // undefined.
                for (int k = 0; k < size - 1 && k < 8; ++k)
                    stored[(size_t)(size - 1 - k)] = (uint8_t)(value >> (8 * k));
                std::vector<uint8_t> little;
                // The reference takes the same magnitude low byte first and without the sign byte.
                for (int k = 0; k < size - 1; ++k)
                    little.push_back(k < 8 ? (uint8_t)(value >> (8 * k)) : 0);
                SCOPED_TRACE(testing::Message() << precision << "," << scale << " " << value);
                bool numeric = i % 3 == 0;
                // The column length argument is the precision here, not the number of stored
                // bytes.
                EXPECT_EQ(Ours(order, numeric ? 19 : 18, precision, scale, stored),
                          tdsref::Decimal(precision, scale, negative, little, numeric));
            }
        }
        for (int v : {0, 1})
            EXPECT_EQ(Ours(order, 31, 1, 0, Bytes{(uint8_t)v}), tdsref::Bit((uint8_t)v)) << v;
        for (float f : {1.5f, -2.25f, 1e10f, 0.0f, 123.456f}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Bytes b(4);
            Put32(b, 0, bits, order);
            double ours = std::strtod(Ours(order, 16, 4, 0, b).c_str(), nullptr);
            // The texts may differ in their digits, so the parsed numbers are compared. The
            // absolute part of the tolerance leaves some room at 0.0.
            EXPECT_NEAR(ours, tdsref::Real(f), std::fabs(f) * 1e-6 + 1e-6) << f;
        }
        for (double g : {3.141592653589793, -1e300, 6.02214076e23, 0.1, 0.0}) {
            uint64_t bits;
            std::memcpy(&bits, &g, 8);
            Bytes b(8);
            Put64(b, 0, bits, order);
            double ours = std::strtod(Ours(order, 14, 8, 0, b).c_str(), nullptr);
            EXPECT_NEAR(ours, tdsref::Float(g), std::fabs(g) * 1e-9) << g;
        }
    }
}
