// Exchange and range check of unsigned 64-bit numbers in edit controls.
#pragma once

#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Win32Types.h"

class CRecoveredFile;

#define IDS_RANGE_INTEGER 61714 // "%1 から %2 までの整数を入力してください。"

// Saving: the control's text (at most 256 characters) as a decimal number,
// a leading minus sign allowed, up to the first non-digit. Loading: the
// value as unsigned decimal text.
void DDX_TextInt64(CDataExchange* dx, int id, ULONGLONG& value);
// Saving only: outside minValue..maxValue (unsigned) tells the range and
// fails the exchange.
void DDV_MinMaxInt64(CDataExchange* dx, ULONGLONG value, ULONGLONG minValue, ULONGLONG maxValue);

inline ULONGLONG GigabytesToBytes(ULONGLONG n)
{
    return n * 1073741824ull;
}

// The size of the entry the file reads (0 while it reads none).
ULONGLONG GetReaderSize(const CRecoveredFile& file);
