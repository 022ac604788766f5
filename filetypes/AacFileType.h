// Recogniser of ADTS AAC audio streams (".AAC"). The stream is taken when
// the next sync word within 1 MiB repeats the first frame's four header
// bytes; it ends before the first two-sector window that no longer holds
// them (searched up to 10 MiB).
#pragma once

#include "filetypes/FileTypeBase.h"

class CStructureBytes;

class CAacFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xFFI"; }

    // v is the little-endian u32 of four bytes: 0xFF and a second byte with
    // the bits 0xF1 set.
    static bool IsAdtsSync(DWORD v);
    // The first sync word from start on within 1 MiB, B bytes a step;
    // 0 when there is none.
    static int FindAdtsSync(CStructureBytes& bytes, DWORD b, DWORD start, DWORD* position, DWORD* value);
    // The end of the windows of w bytes from start that hold value; 0 when
    // it is not found within 10 MiB.
    static DWORD MeasureAdts(CStructureBytes& bytes, DWORD w, DWORD start, DWORD value);
};
