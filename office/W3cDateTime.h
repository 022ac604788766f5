// A W3C date-time ("2006-03-14T09:30:00.5+09:00") as package properties
// carry it, read as far as the text goes.
#pragma once

class CW3cDateTime {
public:
    // True when the text begins with a four-digit year.
    bool Parse(const char* text);

    int m_year = 0;
    int m_month = 1;
    int m_day = 1;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    int m_fraction = 0;
    int m_utc = 1;
    int m_zoneHours = 0;
    int m_zoneMinutes = 0;
};

// SpreadsheetML cell types "b", "e", "inlineStr", "n", "s", "str" as 0..5
// (3 otherwise) and formula types "array", "dataTable", "normal", "shared"
// as 0..3 (2 otherwise).
int CellTypeIndex(const char* text);
int FormulaTypeIndex(const char* text);
