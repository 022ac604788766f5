// Test helpers of the FAT maps: an owner and a view that record what they
// are told, a top-level window holding a map and its hidden key edit, the
// painted cell texts, and FAT images made by mkfs.fat and mtools with the
// entries fatcat reads from them.
#pragma once

#include "core/ui/WindowHelpers.h"
#include "platform/winui/TextLog.h"
#include "platform/winui/test/TestHooks.h"
#include "sectortools/ui/FatMapCtrl.h"
#include "testsupport/CommandOutput.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

class CRecordingFatOwner : public IFatMapOwner {
public:
    std::vector<std::string> hover;
    std::vector<std::string> currentClusters;
    int resets = 0;
    int clicks = 0;
    CWnd* window = nullptr;
    void ShowHoverText(const CString& text) override { hover.push_back(text.GetString()); }
    void ResetTitle() override { ++resets; }
    void OnMapClicked() override { ++clicks; }
    void ShowCurrentCluster(const CString& text) override { currentClusters.push_back(text.GetString()); }
    CWnd* GetOwnerWindow() override { return window; }
};

class CRecordingFatView : public IFatMapView {
public:
    bool editorOpen = false;
    bool fileOpen = false;
    std::vector<DWORD> editorClusters;
    bool GoToClusterInEditor(DWORD cluster) override
    {
        if (!editorOpen)
            return false;
        editorClusters.push_back(cluster);
        return true;
    }
    bool IsFileFatWindowOpen() const override { return fileOpen; }
};

// A top-level window holding a map of client size width x height (the bar
// beside it) and a hidden read-only key edit aimed at the map.
class CMapFrame {
public:
    CWnd frame;
    CKeyForwardEdit keys;

    bool Create(CFatMapCtrl& map, int width, int height)
    {
        LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, (HBRUSH)(COLOR_BTNFACE + 1));
        if (!frame.CreateEx(0, cls, "map", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, width + 80, height + 80), nullptr,
                            0))
            return false;
        if (!map.CreateEx(0, CFatMapCtrl::RegisterMapClass(), "DiskFat", WS_CHILD | WS_VISIBLE | WS_VSCROLL,
                          CRect(0, 0, width + kScrollBarSize, height), &frame, IDC_FAT_MAP))
            return false;
        map.Initialize();
        if (!keys.CreateEx(0, "EDIT", "", WS_CHILD | ES_READONLY | ES_RIGHT, CRect(0, 0, 1, 1), &frame, 32823))
            return false;
        keys.m_target = &map;
        ::ShowWindow(frame.m_hWnd, SW_SHOWNA);
        keys.SetFocus();
        winui::test::PumpAll();
        return true;
    }
    // The map resized and painted.
    void Resize(CFatMapCtrl& map, int width, int height)
    {
        map.MoveWindow(0, 0, width + kScrollBarSize, height);
        winui::test::PumpAll();
        ::UpdateWindow(map.m_hWnd);
    }
    ~CMapFrame()
    {
        if (frame.m_hWnd)
            frame.DestroyWindow();
    }
};

// What one paint drew into the cells: cell number to text and colour.
struct PaintedCell {
    std::string text;
    COLORREF color = 0;
    COLORREF background = 0;
};

// The pixels (32 bits each, row by row) of a bitmap of the window's client
// size that draw(memory DC, with the window's font) painted.
template <class Draw>
std::vector<BYTE> ClientSizedPixels(CWnd& window, Draw&& draw)
{
    CClientDC dc(&window);
    CRect client;
    window.GetClientRect(&client);
    const int width = std::max<int>(client.Width(), 1), height = std::max<int>(client.Height(), 1);
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, width, height))
        return {};
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.SelectObject(dc.GetCurrentFont());
    draw(memory, dc);
    memory.SelectObject(old);
    std::vector<BYTE> pixels((size_t)width * (size_t)height * 4);
    pixels.resize((size_t)::GetBitmapBits((HBITMAP)bitmap.GetSafeHandle(), (LONG)pixels.size(), pixels.data()));
    return pixels;
}

// What the window shows of its client area.
inline std::vector<BYTE> ShownPixels(CWnd& window)
{
    CRect client;
    window.GetClientRect(&client);
    return ClientSizedPixels(window, [&](CDC& memory, CDC& dc) {
        memory.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
    });
}

// The map painted whole, cell by cell, into a bitmap of its client size
// with the window's font, its texts logged when log is given.
inline std::vector<BYTE> WholePaintPixels(CFatMapCtrl& map, std::vector<winui::TextLogEntry>* log = nullptr)
{
    return ClientSizedPixels(map, [&](CDC& memory, CDC&) {
        winui::SetTextLogForTest(log);
        map.PaintMap(memory);
        winui::SetTextLogForTest(nullptr);
    });
}

// The texts of the whole paint, after the window's own paint.
inline std::vector<winui::TextLogEntry> LogWholePaint(CFatMapCtrl& map)
{
    map.Invalidate();
    ::UpdateWindow(map.m_hWnd);
    std::vector<winui::TextLogEntry> log;
    WholePaintPixels(map, &log);
    return log;
}

inline std::map<ULONGLONG, PaintedCell> PaintCells(CFatMapCtrl& map)
{
    const std::vector<winui::TextLogEntry> log = LogWholePaint(map);
    std::map<ULONGLONG, PaintedCell> cells;
    for (const auto& e : log) {
        if (e.text.empty())
            continue; // a solid fill
        // By the text's middle: a value longer than the cell spills over
        // both neighbours evenly.
        const int middle = e.x + (int)e.text.size() * map.m_charWidth / 2;
        const ULONGLONG cell = map.HitTest(middle, e.y);
        if (cell != FAT_MAP_NONE && e.x >= map.m_cellsLeft)
            cells[cell] = PaintedCell{e.text, e.textColor, e.bkColor};
    }
    return cells;
}

// The row labels of one paint, top to bottom.
inline std::vector<std::string> PaintRowLabels(CFatMapCtrl& map)
{
    const std::vector<winui::TextLogEntry> log = LogWholePaint(map);
    std::vector<std::string> labels;
    for (const auto& e : log)
        if (e.x < map.m_cellsLeft && !e.text.empty())
            labels.push_back(e.text);
    return labels;
}

// The entry of a cluster in FAT copy 1 or 2 as fatcat reads it; -1 when
// fatcat gave none. fatcat reads every mark (FAT12 0xFF0 up, FAT16 0xFFF0
// up) as 0xFFFFFFFF.
inline long long FatcatEntry(const std::string& image, DWORD cluster, int copy = 1)
{
    const std::string out = CommandOutput("fatcat '" + image + "' -@ " + std::to_string(cluster) + " 2>/dev/null");
    const std::string key = "FAT" + std::to_string(copy) + ": ";
    const size_t at = out.find(key);
    if (at == std::string::npos)
        return -1;
    return std::strtoll(out.c_str() + at + key.size(), nullptr, 10);
}

// The clusters of a file as mshowfat lists them ("<2-8> <31-77>").
inline std::vector<DWORD> MshowfatClusters(const std::string& image, const std::string& path)
{
    const std::string out = CommandOutput("mshowfat -i '" + image + "' '::" + path + "' 2>/dev/null");
    std::vector<DWORD> clusters;
    for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
        char* end = nullptr;
        const unsigned long first = std::strtoul(out.c_str() + at + 1, &end, 10);
        unsigned long last = first;
        if (end && *end == '-')
            last = std::strtoul(end + 1, nullptr, 10);
        for (unsigned long c = first; c <= last; ++c)
            clusters.push_back((DWORD)c);
    }
    return clusters;
}
