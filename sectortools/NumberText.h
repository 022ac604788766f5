// Sector, cluster and offset numbers as text in the radix a pane shows them
// in (10 or 16), and such texts read back.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

// Lower-case digits, no prefix, no padding.
void FormatNumberText(CString& out, DWORD value, int radix);
void FormatNumberText64(CString& out, ULONGLONG value, int radix);

// "0x..." is hexadecimal whatever the radix; otherwise the digits of radix.
ULONGLONG ParseNumberInRadix(const char* text, int radix);

// 1 when every character is '0'..'9' (the empty text included), else 0.
int IsDigitString(const char* text);
