// The file pane: one found file (or the clusters of the owner view's file
// FAT map) sector by sector, read through the file's entry reader.
#pragma once

#include "engine/EntryReader.h"
#include "sectortools/ui/SectorEditWnd.h"

class CFileSectorEditWnd : public CSectorEditWnd {
public:
    CFileSectorEditWnd() = default;
    ~CFileSectorEditWnd() override;

    CMenu* CreateContextMenu(CMenu& menu, ULONGLONG clickedByte) override;
    // The save dialog, the destination checks, then WriteWholeData; 1 when
    // the file was written.
    int SaveWholeData() override;
    // The file's bytes with the pending edits laid over them into a new
    // file at path; 0 when it could not be written.
    int WriteWholeData(const char* path);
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
    // The pane's own copy of a list taken from the file FAT map (the map's
    // array moves as its list grows).
    std::vector<DWORD> m_takenClusters;
    CEntryReader m_reader;
};
