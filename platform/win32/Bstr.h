// System strings (BSTR): UTF-16 text with its byte length stored in the four
// bytes before the first character and a terminating zero after the last.
#pragma once

#include "platform/win32/Win32Types.h"

typedef WCHAR* BSTR;

// A new string of length units copied from text (zeros when text is null);
// null when out of memory.
BSTR SysAllocStringLen(const WCHAR* text, UINT length);
// Null is allowed.
void SysFreeString(BSTR text);
// The length in units; 0 for null.
UINT SysStringLen(BSTR text);
