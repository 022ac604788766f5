// The file FAT map: cell i is the i-th cluster of one found file's cluster
// list. Edits change the list only; the list is written into the in-memory
// FAT copies as a chain on request, checked as a document, saved and loaded
// as ".fft", and handed to the view's windows that show the file.
#pragma once

#include "sectortools/ui/FatMapCtrl.h"

class CFileTypeBase;
class CMenu;

class CFileFatMapCtrl : public CFatMapCtrl {
public:
    CFileFatMapCtrl();
    ~CFileFatMapCtrl() override;

    // The file's chain (FAT) or its clusters (other file systems) as the
    // entry reader maps them, as many as the file's size needs, 0 where a
    // FAT chain ends early.
    void LoadEntries() override;
    CString GetCellText(ULONGLONG index) override;
    void SetValue(ULONGLONG index, DWORD value) override { SetOrInsert(index, value, FALSE); }
    // Valid cluster numbers only: inserted before index, or stored there
    // (the list grows up to index).
    void SetOrInsert(ULONGLONG index, DWORD value, BOOL insert) override;
    ULONGLONG GetEntryCount() override { return m_list.size(); }
    // The file's cluster count: list positions from there on are red.
    ULONGLONG GetUsedCount() override;
    void OnEntriesChanged() override;
    ULONGLONG GetLastIndex() override { return m_list.empty() ? 0 : m_list.size() - 1; }
    DWORD GetValue(ULONGLONG index) override { return index < m_list.size() ? m_list[(size_t)index] : 0; }
    void SetValueRecorded(ULONGLONG index, DWORD value) override;
    void SetValueFromText(ULONGLONG index, const CString& text) override;
    void RemoveRange(ULONGLONG first, ULONGLONG count) override;
    void OnRightButton(UINT, int, int) override {}
    // The view's open sector view goes to the list position under the pointer.
    void OnDoubleClick(UINT flags, int x, int y) override;

    // ".fft" table files (FatTableFiles.cpp); the Fft forms answer a FatTableResult.
    virtual void LoadTable();
    virtual void SaveTable();
    int SaveFftTable();
    int LoadFftTable();

    // The list written into every in-memory FAT copy as a chain, after it
    // was checked whole (a cluster twice: 51318, nothing written).
    BOOL WriteChain();
    // Command 32821: WriteChain, then the view's callback.
    void WriteChainCommand();
    // Unwritten edits: question 51360, Yes writes the chain; then Reset.
    void ConfirmPendingChanges();
    // The listed data begins like an HWP document or an OLE2 compound file.
    BOOL CanCheckDocument();
    // Command 1221: the OLE2 document check through the list (51332 / 51333).
    void CheckDocument();

    // Places the scan item of the type the listed data begins with at
    // position 11 of the menu (greyed with the cursor past the list); FALSE
    // when no such type was found.
    BOOL PrepareContextMenu(CMenu* menu);
    // The cluster chain search (modal) over the list from the cursor with
    // a recogniser: the given one, the detected one, or the Office and HWP
    // ones after the checks that make a search pointless.
    void ScanForType(CFileTypeBase* recogniser);
    void ScanForDetectedType();
    void ScanForHwp();
    void ScanForBiff();
    void ScanForPpt();
    void ScanForDoc();
    void ScanForXls();

    // The list length as the list APIs take it (the clusters a file can
    // have on the volume at most).
    DWORD GetListCount() const { return (DWORD)m_list.size(); }

    int m_fileType = -1;

private:
    void RunChainSearch(CFileTypeBase* recogniser);
    void ScanForOle2(CFileTypeBase* recogniser);
};
