// BinHex 4.0 text to the data and resource forks of a Macintosh file.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

// CRC-16 of polynomial 0x1021 from 0, unreflected.
WORD Crc16Update(WORD crc, BYTE b);

class CBinHexDecoder {
public:
    CBinHexDecoder();
    ~CBinHexDecoder();

    // The data length with the data fork filled; -1 with both forks empty on
    // any failure.
    int Decode();
    // The next byte after run-length expansion, -1 at the end or on bad input.
    int NextByte();
    // The next byte of the six-bit decoding, -1 at the end or on bad input.
    int NextRawByte();

    char m_name[64];
    BYTE m_type[8];
    BYTE m_creator[8];
    BYTE m_flags[2];
    CString m_dataFork;
    CString m_resourceFork;
    CString m_source;
    int m_position;
    int m_repeat;
    int m_lastByte;
    BYTE m_group[3];
    int m_nextIndex;
    int m_pending;
};
