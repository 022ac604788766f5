// Tests only: FreeTDS's converters over raw value bytes (defined in
// database/sqlserver/SqlServerFreeTdsReferenceTest.cpp, apart from the
// project's headers), the independent reference for value texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdsref {
std::string DateTime(int32_t days, int32_t ticks);
std::string SmallDateTime(uint16_t days, uint16_t minutes);
std::string Money(int64_t value);
std::string SmallMoney(int32_t value);
std::string Decimal(int precision, int scale, bool negative, const std::vector<uint8_t>& magnitude, bool numeric);
std::string Bit(uint8_t value);
double Real(float value);
double Float(double value);
} // namespace tdsref
