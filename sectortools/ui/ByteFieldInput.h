// What the byte views (the dump view and the hex view control) share of
// their input: the "BinaryData" clipboard format and the blocks they copy
// and paste, the shift keys' state and a typed hexadecimal digit's value.
#pragma once

#include "platform/afx/ui/OleDataObject.h"
#include "platform/winui/Clipboard.h"
#include "platform/winui/WinUser.h"

inline UINT BinaryDataFormat()
{
    static const UINT format = RegisterClipboardFormat("BinaryData");
    return format;
}

// Puts count bytes as "BinaryData" and textSize bytes as text on the
// clipboard, fill(bytes, text) writing both blocks; nothing when either
// block cannot be had.
template <class Fill>
void SetClipboardBytes(SIZE_T count, SIZE_T textSize, Fill&& fill)
{
    const UINT flags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;
    HGLOBAL binary = GlobalAlloc(flags, count);
    HGLOBAL text = binary ? GlobalAlloc(flags, textSize) : nullptr;
    if (!binary || !text) {
        if (binary)
            GlobalFree(binary);
        return;
    }
    fill((BYTE*)GlobalLock(binary), (char*)GlobalLock(text));
    GlobalUnlock(binary);
    GlobalUnlock(text);
    COleDataSource source;
    source.CacheGlobalData((CLIPFORMAT)BinaryDataFormat(), binary);
    source.CacheGlobalData(CF_TEXT, text);
    source.SetClipboard();
}

// A copy of the clipboard's "BinaryData", else of its text, for the caller
// to free; null when it holds neither.
inline HGLOBAL GetClipboardBytes()
{
    COleDataObject data;
    data.AttachClipboard();
    if (data.IsDataAvailable((CLIPFORMAT)BinaryDataFormat()))
        return data.GetGlobalData((CLIPFORMAT)BinaryDataFormat());
    if (data.IsDataAvailable(CF_TEXT))
        return data.GetGlobalData(CF_TEXT);
    return nullptr;
}

inline bool ShiftDown()
{
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

inline bool ControlDown()
{
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// 0 to 15, or -1 for a character that is no hexadecimal digit.
inline int HexDigitValue(UINT ch)
{
    if (ch >= '0' && ch <= '9')
        return int(ch - '0');
    if (ch >= 'a' && ch <= 'f')
        return int(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F')
        return int(ch - 'A' + 10);
    return -1;
}
