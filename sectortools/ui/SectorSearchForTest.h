// Test helpers of the sector search: a host over a sector pane, and a host
// window that records the tool's closing notice and deletes the tool then.
#pragma once

#include "sectortools/ui/SectorEditWnd.h"
#include "sectortools/ui/SectorSearchDlg.h"

class CPaneSearchHost : public ISectorPaneHost {
public:
    explicit CPaneSearchHost(CSectorEditWnd& pane) : m_pane(pane) {}
    void OnPaneActivated() override {}
    void OnPaneReset() override {}
    ULONGLONG GetCaretByte() override { return m_pane.GetCaretByte(); }
    void GoToByte(ULONGLONG byte, int keepSelection) override
    {
        ++goToByteCalls;
        m_pane.GoToByteEx(byte, keepSelection);
    }
    ULONGLONG GetCaretSector() override { return m_pane.GetCaretSector(); }
    ULONGLONG GetCaretCluster() override { return m_pane.GetCaretCluster(); }
    void GoToSector(ULONGLONG sector) override { m_pane.GoToSector(sector); }
    void OnSectorChanged(ULONGLONG) override {}
    int GetSelection(ULONGLONG& first, ULONGLONG& last) override { return m_pane.GetSelection(first, last); }
    void SetSelection(ULONGLONG first, ULONGLONG last, int noMove) override { m_pane.SetSelection(first, last, noMove); }
    int OpenReader(CEntryReader& reader) override { return m_pane.OpenReader(reader); }
    void CloseReader(CEntryReader& reader) override { m_pane.CloseReader(reader); }
    int ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count) override
    {
        ++reads;
        return m_pane.ReadSectors(reader, buffer, index, count);
    }
    ULONGLONG GetSectorCount() override { return m_pane.GetSectorCount(); }
    ULONGLONG GetDataSize() override { return m_pane.GetDataSize(); }
    ULONGLONG MapToDiskSector(CEntryReader& reader, ULONGLONG index) override
    {
        return m_pane.MapToDiskSector(reader, index);
    }
    int reads = 0;
    int goToByteCalls = 0;

private:
    CSectorEditWnd& m_pane;
};

// The hosting dialog's side: 1149 with wParam 2 destroys and deletes the tool.
class CSearchHostWindow : public CWnd {
public:
    CSectorSearchDlg* tool = nullptr;
    int closings = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SECTOR_TOOL_CLOSED && wParam == 2) {
            ++closings;
            CSectorSearchDlg::DestroyTool(tool);
            tool = nullptr;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
