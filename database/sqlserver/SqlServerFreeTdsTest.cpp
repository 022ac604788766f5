// Our value texts against FreeTDS's converters over the same raw values:
// fixed samples and values from a seeded generator.
#include "database/sqlserver/SqlServerValues.h"
#include "database/sqlserver/test/SqlServerColumnText.h"
#include "database/test/FreeTdsReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace sqlpage;

namespace {

std::string Ours(int type, int length, int scale, const Bytes& bytes)
{
    bool ok = false;
    std::string text = ColumnText(type, length, scale, bytes, &ok);
    return ok ? text : "<failed>";
}

} // namespace

TEST(SqlServerFreeTds, DatesAgree)
{
    std::mt19937 rng(71);
    std::vector<std::pair<uint32_t, uint32_t>> values = {{0, 0}, {299, 0}, {1, 1}, {2, 2}, {25919999, 2958463},
                                                         {6110046, 37157}, {300 * 86399, 36583}};
    for (int i = 0; i < 300; ++i)
        values.push_back({rng() % 25920000, rng() % 2958464});
    for (auto [ticks, days] : values) {
        SCOPED_TRACE(testing::Message() << ticks << "/" << days);
        Bytes b = Le32(ticks);
        Bytes d = Le32(days);
        b.insert(b.end(), d.begin(), d.end());
        // FreeTDS holds the two halves the other way round.
        EXPECT_EQ(Ours(24, 23, 3, b), tdsref::DateTime((int32_t)days, (int32_t)ticks));
    }
    for (int i = 0; i < 300; ++i) {
        unsigned minutes = rng() % 1440, days = rng() % 65536;
        if (i == 0)
            minutes = 1439, days = 65535;
        SCOPED_TRACE(testing::Message() << minutes << "/" << days);
        Bytes b = Le16(minutes);
        Bytes d = Le16(days);
        b.insert(b.end(), d.begin(), d.end());
        EXPECT_EQ(Ours(23, 16, 0, b), tdsref::SmallDateTime((uint16_t)days, (uint16_t)minutes));
    }
}

TEST(SqlServerFreeTds, NumbersAgree)
{
    std::mt19937_64 rng(1071);
    std::vector<int64_t> money = {0, 5, -5, 10000, -12345, INT64_MAX, INT64_MIN + 1};
    for (int i = 0; i < 200; ++i)
        money.push_back((int64_t)rng());
    for (int64_t m : money) {
        SCOPED_TRACE(m);
        EXPECT_EQ(Ours(26, 19, 4, Le64((uint64_t)m)), tdsref::Money(m));
        int32_t small = (int32_t)m;
        EXPECT_EQ(Ours(25, 10, 4, Le32((uint32_t)small)), tdsref::SmallMoney(small));
    }
    struct Decimal {
        int precision, scale;
    } shapes[] = {{5, 2}, {5, 0}, {9, 4}, {18, 6}, {19, 0}, {28, 10}, {38, 2}};
    for (const Decimal& s : shapes) {
        for (int i = 0; i < 40; ++i) {
            int bytes = (int)std::ceil(s.precision * std::log2(10.0) / 8);
            std::vector<uint8_t> magnitude((size_t)bytes);
            for (uint8_t& m : magnitude)
                m = (uint8_t)rng();
            // Keep the value within the precision's digits.
            if (s.precision < 38)
                magnitude.back() &= 0x0F;
            else
                magnitude.back() &= 0x3F;
            bool negative = i % 2 == 1;
            Bytes stored = {(uint8_t)(negative ? 0 : 1)};
            stored.insert(stored.end(), magnitude.begin(), magnitude.end());
            // The data file's magnitude size for the precision.
            Bytes padded = stored;
            padded.resize((size_t)GetDecimalStorageSize(s.precision), 0);
            SCOPED_TRACE(testing::Message() << s.precision << "," << s.scale << " #" << i);
            std::string want = tdsref::Decimal(s.precision, s.scale, negative, magnitude, i % 3 == 0);
            if (padded.size() < stored.size())
                continue;
            EXPECT_EQ(Ours(i % 3 == 0 ? 19 : 18, s.precision, s.scale, padded), want);
        }
    }
    // A stored bit byte may carry further bit columns; only bit 0 is this
    // column's, while the wire's byte is one value: compared where both agree.
    for (int v : {0, 1, 3, 0xFF})
        EXPECT_EQ(Ours(31, 1, 0, Bytes{(uint8_t)v}), tdsref::Bit((uint8_t)v)) << v;
    for (float f : {1.5f, -2.25f, 1e10f, 0.0f, 123.456f}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        double ours = std::strtod(Ours(16, 24, 0, Le32(bits)).c_str(), nullptr);
        EXPECT_NEAR(ours, tdsref::Real(f), std::fabs(f) * 1e-6 + 1e-6) << f;
    }
    for (double g : {3.141592653589793, -1e300, 6.02214076e23, 0.1, 0.0}) {
        uint64_t bits;
        std::memcpy(&bits, &g, 8);
        double ours = std::strtod(Ours(14, 53, 0, Le64(bits)).c_str(), nullptr);
        EXPECT_NEAR(ours, tdsref::Float(g), std::fabs(g) * 1e-9) << g;
    }
}
