// What the byte views (the dump view and the hex view control) share of
// their input: the "BinaryData" clipboard format, the shift keys' state and
// a typed hexadecimal digit's value.
#pragma once

#include "platform/winui/Clipboard.h"
#include "platform/winui/WinUser.h"

inline UINT BinaryDataFormat()
{
    static const UINT format = RegisterClipboardFormat("BinaryData");
    return format;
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
