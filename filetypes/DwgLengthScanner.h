// Where a CAD drawing ends. DWG of release 13 and 14: behind the preview
// image block, found by its two sentinels. Release 12 ("AC1009"): the end of
// the whole file structure (header, entity section, ten tables, block
// section) as it was walked. DXF: the line behind the "EOF" value line.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

class CDwgLengthScanner {
public:
    // 1 when the structure was complete; length receives where the drawing
    // ends as far as it was followed (0 when nothing was recognised). Reads
    // from the reader's position, which is the file's start.
    int Scan(CEntryReader* reader, ULONGLONG* length);
    // The position just behind the "EOF" value line, or 0.
    ULONGLONG FindDxfEnd(CEntryReader* reader);

private:
    struct TableDescriptor {
        DWORD start = 0;
        DWORD count = 0;
        WORD entrySize = 0;
    };
    enum Table { BLOCK, LAYER, STYLE, LTYPE, VIEW, UCS, VPORT, APPID, DIMSTYLE, P13, TABLE_COUNT };

    int ScanRelease13(ULONGLONG* length);
    int ScanRelease12(ULONGLONG* length);
    void ReadHeaderVariables();
    bool WalkTable(int table);
    bool ReadTableEntry(int table);
    bool WalkEntities(DWORD start, DWORD end);
    bool ReadEntityFields(BYTE type, BYTE flags, WORD options);
    void SkipToEntryEnd(ULONGLONG end);
    void ReadDescriptor(TableDescriptor& d);

    // Primitive reads; false when the bytes could not all be read.
    bool Read(void* out, size_t n);
    BYTE U8();
    WORD U16();
    DWORD U32();
    bool U8(BYTE& out);
    void Real(int n = 1) { Skip(8 * (ULONGLONG)n); }
    void Point2(int n = 1) { Real(2 * n); }
    void Point3(int n = 1) { Real(3 * n); }
    bool Text(DWORD most);
    void Handle();
    bool Name();
    void Skip(ULONGLONG n);
    void SkipTo(ULONGLONG p);
    ULONGLONG Position() const;
    void SeekTo(ULONGLONG p);

    CEntryReader* m_reader = nullptr;
    BYTE m_versionHeader[12] = {};
    BYTE m_maintenance = 0;
    DWORD m_imageOffset = 0;
    DWORD m_imageSize = 0;
    BYTE m_startSentinel[16] = {};
    BYTE m_endSentinel[16] = {};
    TableDescriptor m_tables[TABLE_COUNT];
    DWORD m_entityStart = 0, m_entityEnd = 0, m_blockStart = 0, m_blockEnd = 0;
};
