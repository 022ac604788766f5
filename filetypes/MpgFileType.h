// Recogniser of MPEG program streams (".MPG"): a pack or sequence start
// code. An MPEG-2 pack header followed by a system header or a packet is
// measured by walking the packs and packets to the first other code; an
// MPEG-1 pack header followed by another start code has size 0.
#pragma once

#include "filetypes/FileTypeBase.h"

#include <vector>

class CStructureBytes;

class CMpgFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return std::string_view("\0", 1); }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;

    // 00 00 01 and a fourth byte 0xB0 to 0xBF.
    static bool IsMpegStartCode(const BYTE* bytes);
    // The bytes of the packs and packets from 0 to the first other code;
    // 0 when that passes 32 bits.
    static DWORD WalkProgramStream(CStructureBytes& bytes);
    // The same, noting the offset of every code it steps over and a digest
    // of the 14 bytes read there.
    static DWORD WalkProgramStream(CStructureBytes& bytes, std::vector<DWORD>* codes, std::vector<DWORD>* heads);
};
