// Document summary of the Word reader: title, subject, author, application,
// manager, organisation, creation and last-saved times, language.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct WordSummary {
    std::string title, subject, author, application, manager, organisation;
    int64_t created = -1;   // seconds since 1970 (local calendar), -1 unknown
    int64_t lastSaved = -1;
    int language = -1;
};

// A Word date-time: minutes, hours, day, month, years since 1900 in bits.
int64_t DttmToTime(DWORD dttm);
// A count of 100-nanosecond intervals since 1601 to seconds since 1970; -1
// outside the signed 32-bit range.
int64_t FileTimeToTime(DWORD low, DWORD high);
// "month/day/year" (single separators that are no letter or digit).
int64_t ParseDateText(const char* text);
// The locale name of a Windows language id, or empty.
std::string LanguageLocale(int language);
// Fields of a summary ("SummaryInformation") or document summary stream's
// first section; false when the stream is no property set.
bool ParseSummaryStream(const std::vector<BYTE>& stream, bool documentSummary, WordSummary& out);
// "%04d-%02d-%02d" of a time in local time, or empty when unknown.
std::string DateText(int64_t time);
