// Recogniser of gzip-compressed tar archives (".tar.gz"): the gzip head;
// when asked to measure, the member must hold a tar archive and its
// compressed length is the size.
#pragma once

#include "filetypes/FileTypeBase.h"

class CTarGzFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x1F"; }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};

// Longest stored gzip name the recognisers propose, with its NUL.
const int GZIP_NAME_BYTES = 100;

// The gzip head 1F 8B with method 8.
bool IsGzipHead(const BYTE* header);
// ProbeGzipMember over the candidate's content; 0 when no reader can be
// opened or no archive probes are registered.
int ProbeGzipCandidate(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, char* name,
                       ULONGLONG* length, int tarCheck);
