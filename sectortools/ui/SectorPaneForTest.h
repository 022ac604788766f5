// Test helpers of the sector editor: a pane over bytes in memory, a host
// and an owner view that record what they are told, a top-level window to
// hold a pane and its hidden key edit, and text-log helpers.
#pragma once

#include "core/ui/WindowHelpers.h"
#include "platform/winui/TextLog.h"
#include "platform/winui/test/TestHooks.h"
#include "sectortools/ui/SectorEditWnd.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class CMemorySectorPane : public CSectorEditWnd {
public:
    std::vector<BYTE> data;
    // 0: the data's size.
    ULONGLONG display = 0;
    int sectorSize = 512;
    std::vector<ULONGLONG> failing; // sector indexes whose reads fail

    CMenu* CreateContextMenu(CMenu&, ULONGLONG) override { return nullptr; }
    int NeedsFileRecord() override { return 0; }
    ULONGLONG GetDataSize() override { return data.size(); }
    ULONGLONG GetDisplaySize() override { return display ? display : data.size(); }
    int OpenReader(CEntryReader&) override { return 1; }
    void CloseReader(CEntryReader&) override {}
    ULONGLONG MapToDiskSector(CEntryReader&, ULONGLONG index, BOOL* ok = nullptr) override
    {
        if (ok)
            *ok = TRUE;
        return index;
    }
    int ReadSectors(CEntryReader&, BYTE* buffer, ULONGLONG index, int count) override
    {
        int done = 0;
        const size_t s = (size_t)GetSectorSize();
        for (; done < count; ++done) {
            const ULONGLONG sector = index + (ULONGLONG)done;
            if (std::find(failing.begin(), failing.end(), sector) != failing.end())
                break;
            const size_t at = (size_t)(sector * s);
            memset(buffer + (size_t)done * s, 0, s);
            if (at < data.size())
                memcpy(buffer + (size_t)done * s, data.data() + at, std::min(s, data.size() - at));
        }
        return done;
    }
};

class CRecordingPaneHost : public ISectorPaneHost {
public:
    std::vector<ULONGLONG> sectorsChanged;
    int activated = 0;
    int resets = 0;
    void OnPaneActivated() override { ++activated; }
    void OnPaneReset() override { ++resets; }
    ULONGLONG GetCaretByte() override { return 0; }
    void GoToByte(ULONGLONG, int) override {}
    ULONGLONG GetCaretSector() override { return 0; }
    ULONGLONG GetCaretCluster() override { return 0; }
    void GoToSector(ULONGLONG) override {}
    void OnSectorChanged(ULONGLONG sector) override { sectorsChanged.push_back(sector); }
    int GetSelection(ULONGLONG&, ULONGLONG&) override { return 0; }
    void SetSelection(ULONGLONG, ULONGLONG, int) override {}
    int OpenReader(CEntryReader&) override { return 0; }
    void CloseReader(CEntryReader&) override {}
    int ReadSectors(CEntryReader&, BYTE*, ULONGLONG, int) override { return 0; }
    ULONGLONG GetSectorCount() override { return 0; }
    ULONGLONG MapToDiskSector(CEntryReader&, ULONGLONG) override { return 0; }
};

class CRecordingOwnerView : public ISectorOwnerView {
public:
    int reloads = 0;
    std::vector<DWORD> fatList;
    bool fatOpen = false;
    void ReloadSectorPane() override { ++reloads; }
    bool GetFileFatClusterList(const CFileRecord*, int& count, const DWORD*& clusters) override
    {
        if (!fatOpen)
            return false;
        count = (int)fatList.size();
        clusters = fatList.data();
        return true;
    }
};

// A top-level window holding a pane of client size width x height (the
// vertical bar beside it) and a hidden read-only key edit aimed at the pane.
class CPaneFrame {
public:
    CWnd frame;
    CKeyForwardEdit keys;

    bool Create(CSectorEditWnd& pane, int width, int height)
    {
        LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, (HBRUSH)(COLOR_BTNFACE + 1));
        if (!frame.CreateEx(0, cls, "pane", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, width + 60, height + 80), nullptr,
                            0))
            return false;
        if (!pane.CreatePane(&frame, CRect(0, 0, width + kScrollBarSize, height), 1234))
            return false;
        if (!keys.CreateEx(0, "EDIT", "", WS_CHILD | ES_READONLY | ES_RIGHT, CRect(0, 0, 1, 1), &frame, 32823))
            return false;
        keys.m_target = &pane;
        ::ShowWindow(frame.m_hWnd, SW_SHOWNA);
        keys.SetFocus();
        winui::test::PumpAll();
        return true;
    }
    void Resize(CSectorEditWnd& pane, int width, int height)
    {
        pane.MoveWindow(0, 0, width + kScrollBarSize, height);
        winui::test::PumpAll();
    }
    ~CPaneFrame()
    {
        if (frame.m_hWnd)
            frame.DestroyWindow();
        winui::test::PumpAll();
    }
};

// Paints the pane now, fully, with the text log on; the log afterwards.
inline std::vector<winui::TextLogEntry> PaintLogged(CSectorEditWnd& pane)
{
    std::vector<winui::TextLogEntry> log;
    winui::SetTextLogForTest(&log);
    pane.RedrawAll();
    ::UpdateWindow(pane.m_hWnd);
    winui::SetTextLogForTest(nullptr);
    return log;
}

// The texts drawn at x = 0 (whole lines), top to bottom.
inline std::vector<std::string> LineTexts(const std::vector<winui::TextLogEntry>& log)
{
    std::vector<winui::TextLogEntry> lines;
    for (const auto& e : log)
        if (e.x == 0)
            lines.push_back(e);
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    std::vector<std::string> texts;
    for (const auto& e : lines)
        texts.push_back(e.text);
    return texts;
}
