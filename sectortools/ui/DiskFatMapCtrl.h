// The volume FAT map: cell i is the FAT entry of cluster i in the chosen
// in-memory FAT copy (g_currentFatCopy), "EOF" and "BAD" for the marks; an
// edit writes the entry into every in-memory copy. Clusters listed in
// m_list (a marked chain) are drawn red.
#pragma once

#include "sectortools/ui/FatMapCtrl.h"

class CDiskFatMapCtrl : public CFatMapCtrl {
public:
    CDiskFatMapCtrl();
    ~CDiskFatMapCtrl() override;

    void LoadEntries() override {}
    CString GetCellText(ULONGLONG index) override;
    void SetValue(ULONGLONG index, DWORD value) override;
    void SetOrInsert(ULONGLONG, DWORD, BOOL) override {}
    ULONGLONG GetEntryCount() override;
    ULONGLONG GetUsedCount() override;
    void OnEntriesChanged() override {}
    ULONGLONG GetLastIndex() override;
    DWORD GetValue(ULONGLONG index) override;
    void SetValueRecorded(ULONGLONG index, DWORD value) override;
    void SetValueFromText(ULONGLONG index, const CString& text) override;
    void RemoveRange(ULONGLONG first, ULONGLONG count) override;
    void OnRightButton(UINT, int, int) override {}
    // Moves the list view's open sector editor to the cluster under the pointer.
    void OnDoubleClick(UINT flags, int x, int y) override;

    // ".fat" table files (FatTableFiles.cpp). SaveFatTable and LoadFatTable
    // answer how the transfer ended (a FatTableResult); a load reaches the
    // FAT copies only when the whole table was read.
    virtual void LoadTable();
    virtual void SaveTable();
    int SaveFatTable();
    int LoadFatTable();
    // Writes the in-memory FAT copies back to the volume through its write
    // gate, after a confirmation; reports the result.
    void WriteBackFat();
};
