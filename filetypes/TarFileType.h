// Recogniser of tar archives (".TAR"): a header block whose checksum field
// is octal and agrees with its bytes, with the ustar magic or the old
// layout; the default size applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CTarFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    // The checksum field's first byte.
    std::string_view GetLeadingBytes() override { return " 01234567"; }
    int GetLeadingOffset() override { return 148; }
};

// The checksum field at offset 148 read as an octal number the way "%lo"
// reads it (leading blanks passed over, digits up to the first other byte),
// never past the 512-byte header; 0 without a digit.
unsigned long ReadTarChecksumText(const BYTE* header);

// The checksum field is octal and not 0, and the block carries the ustar
// magic or the old layout (the checksum itself is not summed here).
bool IsPlausibleTarHeader(const BYTE* header);
