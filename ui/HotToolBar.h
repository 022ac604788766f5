// The e-mail screen's toolbar: a light background of its own and 24 x 24
// button images from one strip whose magenta pixels take the toolbar's
// background pattern at each button's place. The replacement runs through a
// small chain of bitmap processors, each of which may change the size.
#pragma once

#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ToolBar.h"
#include "resources/resource.h"

#include <cstdint>
#include <vector>

// A bitmap that passes its pixels (32 bits, blue green red zero, rows
// top-down, no gap between rows) through a list of processors.
class CProcessedBitmap : public CBitmap {
public:
    BOOL LoadBitmap(UINT id);
    // Takes over bitmap and reads its size.
    BOOL AttachBitmap(HBITMAP bitmap);
    // 1 on success; 0 without a bitmap or when a step fails (the bitmap stays).
    int Process(const std::vector<class CBitmapProcessor*>& processors);
    int ProcessWith(CBitmapProcessor* processor);
    int ReplaceKeyColor(COLORREF color);

    // Fills width x height pixels with color.
    static void PreFill(uint8_t* pixels, int width, int height, COLORREF color);
    // The bitmap's pixels, empty when they cannot be read.
    static std::vector<uint8_t> ReadPixels(HBITMAP bitmap, int width, int height);

    int m_width = 0;
    int m_height = 0;
    COLORREF m_fillColor = 0xFFFFFF;

private:
    void ReadSize();
};

class CBitmapProcessor {
public:
    virtual ~CBitmapProcessor() = default;
    virtual void CalcDestSize(int& width, int& height) const;
    // 1 on success.
    virtual int Process(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dest, int destWidth,
                        int destHeight);
};

// Replaces the key colour by the toolbar pattern at the button's place.
class CPatternKeyProcessor : public CBitmapProcessor {
public:
    // patternId 0: no pattern (key pixels stay).
    explicit CPatternKeyProcessor(DWORD value = 0, UINT patternId = IDB_TOOLBAR_PATTERN);
    void SetKeyColor(BYTE red, BYTE green, BYTE blue);
    int Process(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dest, int destWidth,
                int destHeight) override;

    DWORD m_value;
    bool m_hasKey = false;
    BYTE m_key[3] = {0, 0, 0};
    CProcessedBitmap m_pattern;
    std::vector<uint8_t> m_patternPixels;
};

class CHotToolBar : public CToolBar {
public:
    CHotToolBar();
    // layout: a count n and n flags (0 a button, else a separator); null
    // keeps the previous layout.
    BOOL LoadButtonImages(UINT bitmapId, COLORREF maskColor, const int* layout);
    BOOL ReloadButtonImages(UINT bitmapId, COLORREF maskColor);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Each button image's place in the pattern, shared by all toolbars.
    static std::vector<POINT> s_layout;

    CImageList m_images[3];
    CProcessedBitmap m_bitmaps[3];
};
