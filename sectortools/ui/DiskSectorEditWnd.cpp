#include "sectortools/ui/DiskSectorEditWnd.h"

#include "core/DiskVolume.h"
#include "platform/afx/ui/Menu.h"
#include "sectortools/ui/FileSectorEditWnd.h"

CMenu* CDiskSectorEditWnd::CreateContextMenu(CMenu& menu, ULONGLONG)
{
    if (!menu.LoadMenu(IDR_SECTOR_PANE_MENU))
        return nullptr;
    return menu.GetSubMenu(2);
}

ULONGLONG CDiskSectorEditWnd::GetDisplaySize()
{
    CDiskVolume* volume = GetVolume();
    return volume ? volume->GetDiskSectorCount() * (ULONGLONG)GetSectorSize() : 0;
}

int CDiskSectorEditWnd::ReadSectors(CEntryReader&, BYTE* buffer, ULONGLONG index, int count)
{
    CDiskVolume* volume = GetVolume();
    return volume ? volume->ReadSectors(buffer, index, count) : 0;
}
