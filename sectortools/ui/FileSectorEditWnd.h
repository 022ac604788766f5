// The file pane: one found file (or the clusters of the owner view's file
// FAT map) sector by sector, read through the file's entry reader.
#pragma once

#include "engine/EntryReader.h"
#include "sectortools/ui/SectorEditWnd.h"

// Menu of the panes' context menus and the commands the file pane greys.
constexpr UINT IDR_SECTOR_PANE_MENU = 189;
constexpr UINT ID_SECTOR_SAVE_WHOLE = 32841;
constexpr UINT ID_SECTOR_SIZE_COMMAND = 32842;

class CFileSectorEditWnd : public CSectorEditWnd {
public:
    CFileSectorEditWnd() = default;
    ~CFileSectorEditWnd() override;

    CMenu* CreateContextMenu(CMenu& menu, ULONGLONG clickedByte) override;
    int NeedsFileRecord() override { return 1; }
    ULONGLONG GetDataSize() override;
    ULONGLONG GetDisplaySize() override;
    int OpenReader(CEntryReader& reader) override;
    void CloseReader(CEntryReader& reader) override;
    // Only a sector inside the file's clusters maps (never sector 0).
    ULONGLONG MapToDiskSector(CEntryReader& reader, ULONGLONG index, BOOL* ok = nullptr) override;
    int ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count) override;

    // The buffer, the data size and the owner view's cluster list.
    int Initialize();
    void TakeClusterListFromFatMap();
    // Both TRUE when unwritten edits were dropped (hosts ask AskToWriteBack first).
    BOOL SetClusterList(int count, const DWORD* list);
    BOOL ClearClusterList();

    int m_clusterCount = 0;
    const DWORD* m_clusterList = nullptr;
    CEntryReader m_reader;
};
