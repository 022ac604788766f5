// Recogniser of GIF pictures (".GIF"): the GIF87a or GIF89a signature; the
// length is measured by walking and decoding the file, and the cluster tools
// cut a fragmented file where the walk ends.
#pragma once

#include "filetypes/FileTypeBase.h"

class CGifFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    const char* const* GetExtensionList() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "G"; }
    int IsApplicable(CCorvessaDoc* doc) override;
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
    int AcceptsClusterData(const BYTE* data, int length) override;
    int GetClusterCount(CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record, int* count) override;
};
