// The disk pane: the whole current volume; its sector indexes are the
// volume's sector numbers.
#pragma once

#include "sectortools/ui/SectorEditWnd.h"

class CDiskSectorEditWnd : public CSectorEditWnd {
public:
    CMenu* CreateContextMenu(CMenu& menu, ULONGLONG clickedByte) override;
    int NeedsFileRecord() override { return 0; }
    ULONGLONG GetDataSize() override { return GetDisplaySize(); }
    ULONGLONG GetDisplaySize() override;
    int OpenReader(CEntryReader&) override { return 1; }
    void CloseReader(CEntryReader&) override {}
    ULONGLONG MapToDiskSector(CEntryReader&, ULONGLONG index, BOOL* ok = nullptr) override
    {
        if (ok)
            *ok = TRUE;
        return index;
    }
    int ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count) override;
};
