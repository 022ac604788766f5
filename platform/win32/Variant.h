// Automation values (VARIANT): empty, 32-bit integer or system string.
#pragma once

#include "platform/win32/Bstr.h"
#include "platform/win32/Win32Types.h"

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif

typedef unsigned short VARTYPE;
#define VT_EMPTY 0
#define VT_I4 3
#define VT_BSTR 8

struct VARIANT {
    VARTYPE vt;
    union {
        LONG lVal;
        BSTR bstrVal;
    };
};

void VariantInit(VARIANT* value);
// Frees a string value; the value becomes empty.
HRESULT VariantClear(VARIANT* value);
// dest (cleared first) gets its own copy of source.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
