// FreeTDS's converters as an independent reference for SQL Server value
// texts (TDS carries the same encodings as the data files). Kept apart from
// the project's headers: FreeTDS declares types of the same names.
#include <sybfront.h>
#include <sybdb.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tdsref {

namespace {

bool Ready()
{
    static bool ready = dbinit() == SUCCEED;
    return ready;
}

std::string Convert(int type, const void* value, int length)
{
    if (!Ready())
        return "<no dbinit>";
    char out[128];
    DBINT n = dbconvert(nullptr, type, (const BYTE*)value, length, SYBCHAR, (BYTE*)out, sizeof out - 1);
    if (n < 0)
        return "<failed>";
    out[n] = 0;
    return out;
}

std::string Crack(DBDATETIME* value, bool seconds)
{
    DBDATEREC r;
    if (!Ready() || dbdatecrack(nullptr, &r, value) != SUCCEED)
        return "<failed>";
    char text[64];
    // Months come 0-based from the cracker.
    if (seconds)
        std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d.%03d", r.dateyear, r.datemonth + 1,
                      r.datedmonth, r.datehour, r.dateminute, r.datesecond, r.datemsecond);
    else
        std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:00", r.dateyear, r.datemonth + 1, r.datedmonth,
                      r.datehour, r.dateminute);
    return text;
}

} // namespace

std::string DateTime(int32_t days, int32_t ticks)
{
    DBDATETIME v;
    v.dtdays = days;
    v.dttime = ticks;
    return Crack(&v, true);
}

std::string SmallDateTime(uint16_t days, uint16_t minutes)
{
    DBDATETIME4 v;
    v.days = days;
    v.minutes = minutes;
    DBDATETIME wide;
    if (!Ready() || dbconvert(nullptr, SYBDATETIME4, (BYTE*)&v, 4, SYBDATETIME, (BYTE*)&wide, 8) < 0)
        return "<failed>";
    return Crack(&wide, false);
}

std::string Money(int64_t value)
{
    DBMONEY v;
    v.mnyhigh = (DBINT)(value >> 32);
    v.mnylow = (DBUINT)(value & 0xFFFFFFFF);
    return Convert(SYBMONEY, &v, 8);
}

std::string SmallMoney(int32_t value)
{
    DBMONEY4 v;
    v.mny4 = value;
    return Convert(SYBMONEY4, &v, 4);
}

// The magnitude least significant byte first, as a data file holds it.
std::string Decimal(int precision, int scale, bool negative, const std::vector<uint8_t>& magnitude, bool numeric)
{
    DBDECIMAL v;
    std::memset(&v, 0, sizeof v);
    v.precision = (BYTE)precision;
    v.scale = (BYTE)scale;
    v.array[0] = negative ? 1 : 0;
    // The magnitude takes the bytes a value of the precision needs, most significant first.
    int bytes = (int)std::ceil(precision * std::log2(10.0) / 8);
    for (int i = 0; i < bytes && i < (int)magnitude.size(); ++i)
        v.array[bytes - i] = magnitude[(size_t)i];
    return Convert(numeric ? SYBNUMERIC : SYBDECIMAL, &v, sizeof v);
}

std::string Bit(uint8_t value)
{
    DBBIT v = value;
    return Convert(SYBBIT, &v, 1);
}

double Real(float value)
{
    DBREAL v = value;
    return std::strtod(Convert(SYBREAL, &v, 4).c_str(), nullptr);
}

double Float(double value)
{
    DBFLT8 v = value;
    return std::strtod(Convert(SYBFLT8, &v, 8).c_str(), nullptr);
}

} // namespace tdsref
