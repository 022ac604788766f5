// System error texts (FormatMessage) in Japanese, code page 932, each
// ending in "\r\n" as the system's texts do.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdarg>
#include <string>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF


// FROM_SYSTEM: the text of messageId (a code without a text of its own
// gives "不明なエラー (code)"); languages: 0, LANG_USER_DEFAULT,
// LANG_SYSTEM_DEFAULT and Japanese. FROM_STRING: source is the format.
// Inserts %1..%99 with an optional !printf-spec! (default !s!), %n (CR LF),
// %0 (end without more), %% %. %! %t %r, read from *arguments or, with
// ARGUMENT_ARRAY, from a DWORD_PTR array. ALLOCATE_BUFFER: buffer is an
// LPSTR* that receives a LocalAlloc block (free it with LocalFree); size is
// then the least to allocate. Returns the length stored without the 0,
// 0 on failure.
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                    va_list* arguments);
inline DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, va_list* arguments)
{
    return FormatMessage(flags, source, messageId, languageId, buffer, size, arguments);
}

// The system text of a code in the user's language, as FormatMessage gives it.
std::string GetSystemErrorText(DWORD code);
