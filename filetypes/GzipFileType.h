// Recogniser of gzip streams (".gz"): the gzip head; when asked to measure,
// the header must be sound, and its stored name becomes the proposed name.
// The default size applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CGzipFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x1F"; }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};
