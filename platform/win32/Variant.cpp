/*
 * Keeps the type tag and payload of a VARIANT in step, so that a value tagged VT_BSTR owns its
 * string.
 */
#include "platform/win32/Variant.h"

void VariantInit(VARIANT* value)
{
    if (value) {
        value->vt = VT_EMPTY;
        value->lVal = 0;
    }
}

HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return S_OK;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    // Resetting the tag after the free keeps a second clear from freeing the same string.
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source)
{
    if (!dest || !source)
        return S_FALSE;
    VariantClear(dest);
    if (source->vt == VT_BSTR) {
        // Copying by stored length keeps embedded zero characters; if allocation fails, dest stays
        // empty.
        BSTR copy = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy)
            return E_OUTOFMEMORY;
        dest->vt = VT_BSTR;
        dest->bstrVal = copy;
        return S_OK;
    }
    dest->vt = source->vt;
    dest->lVal = source->lVal;
    return S_OK;
}
