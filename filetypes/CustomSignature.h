// One byte pattern of a user-defined format, copied by value; its layout in
// memory is not the layout of the .CFL record, which is written field by
// field.
#pragma once

#include "platform/win32/Win32Types.h"

const int CUSTOM_PATTERN_BYTES = 512;

enum CustomConnective : LONG {
    CUSTOM_FIRST = -1, // the first signature of a format
    CUSTOM_AND = 1,
    CUSTOM_OR = 2,
};

enum CustomEncoding : LONG {
    CUSTOM_ENCODING_ANSI = 1,
    CUSTOM_ENCODING_UTF16 = 2,
    CUSTOM_ENCODING_JOHAB = 3,
};

struct CCustomSignature {
    // Only the first m_length bytes count.
    BYTE m_pattern[CUSTOM_PATTERN_BYTES] = {};
    LONG m_length = 0;
    // How the signature joins the result of those before it.
    LONG m_connective = CUSTOM_OR;
    // Where the pattern starts in the first sector, or -1 for anywhere.
    LONG m_offset = -1;
    // How the editor shows the pattern.
    LONG m_encoding = CUSTOM_ENCODING_ANSI;
    // 1: ASCII letters match without case.
    LONG m_ignoreCase = 0;
};
