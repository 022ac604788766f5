// CArchiveEntry: one member of an archive as a reader found it.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CArchiveReader;

// m_size of a member whose reader learns its size on the first read to the
// end (CArchiveReader::SetSizesLearntOnRead).
constexpr ULONGLONG kEntrySizeUnknown = ~0ull;

class CArchiveEntry {
public:
    CArchiveEntry() = default;
    ~CArchiveEntry() = default;

    USHORT m_nameLength = 0;
    USHORT m_method = 0;
    ULONGLONG m_dataOffset = 0;
    ULONGLONG m_packedSize = 0;
    ULONGLONG m_size = 0;
    // 0 ordinary, 1 a folder in the member tree, 57 a gzip member holding a TAR archive.
    USHORT m_displayKind = 0;
    DWORD m_extra = 0;
    // "/"-separated path, code page 932.
    CString m_name;
    CArchiveReader* m_reader = nullptr;

    // Checked when the member has been read to its end.
    DWORD m_crc32 = 0;
    bool m_crcKnown = false;
    bool m_encrypted = false;
    // The size came from a 32-bit field (a ZIP member without ZIP64 sizes).
    bool m_size32 = false;
    // Archive offset of the member's header.
    ULONGLONG m_headerOffset = 0;
    USHORT m_flags = 0;
};
