// The ZIP records other than the local header, read field by field at the
// stream's position: a central directory header, a digital signature record
// and an end of central directory record. Each read checks the signature and
// that every variable part lies inside the stream, and leaves the stream
// after the record.
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>


class CStreamIO;

struct CZipCentralHeader {
    DWORD m_signature = 0;
    USHORT m_versionMadeBy = 0;
    USHORT m_versionNeeded = 0;
    USHORT m_flags = 0;
    USHORT m_method = 0;
    USHORT m_time = 0;
    USHORT m_date = 0;
    DWORD m_crc32 = 0;
    DWORD m_packedSize = 0;
    DWORD m_size = 0;
    USHORT m_nameLength = 0;
    USHORT m_extraLength = 0;
    USHORT m_commentLength = 0;
    USHORT m_diskStart = 0;
    USHORT m_internalAttributes = 0;
    DWORD m_externalAttributes = 0;
    DWORD m_localHeaderOffset = 0;
    std::vector<BYTE> m_name;
    std::vector<BYTE> m_extra;
    std::vector<BYTE> m_comment;
};

struct CZipDigitalSignature {
    DWORD m_signature = 0;
    USHORT m_length = 0;
    std::vector<BYTE> m_data;
};

struct CZipEndRecord {
    DWORD m_signature = 0;
    USHORT m_diskNumber = 0;
    USHORT m_centralDisk = 0;
    USHORT m_entriesOnDisk = 0;
    USHORT m_totalEntries = 0;
    DWORD m_centralSize = 0;
    DWORD m_centralOffset = 0;
    USHORT m_commentLength = 0;
    std::vector<BYTE> m_comment;
};

bool ReadZipCentralHeader(CStreamIO* stream, CZipCentralHeader& out);
bool ReadZipDigitalSignature(CStreamIO* stream, CZipDigitalSignature& out);
bool ReadZipEndRecord(CStreamIO* stream, CZipEndRecord& out);

// Offset of the first local header signature (50 4B 03 04) at or after
// `from` that leaves at least 29 more bytes before `size`; -1 when none.
// The stream is read in blocks of kZipSearchBlock bytes and 3 more.
constexpr DWORD kZipSearchBlock = 10240;
LONGLONG FindZipLocalHeader(CStreamIO* stream, ULONGLONG from, ULONGLONG size);
