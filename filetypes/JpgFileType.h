// Recogniser of JPEG pictures (".JPG"): a JFIF, Adobe or other application
// segment first; the length is where the entropy-coded data reaches its end
// marker, and the cluster tools cut a fragmented file there.
#pragma once

#include "filetypes/FileTypeBase.h"

class CJpgFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xFF"; }
    int IsApplicable(CCorvessaDoc* doc) override;
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
    int AcceptsClusterData(const BYTE* data, int length) override;
    int GetClusterCount(CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record, int* count) override;
};

// The big-endian 16-bit value at p.
WORD ReadU16BE(const BYTE* p);
