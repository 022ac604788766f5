// CWipeMethodDlg (template 278): the overwrite method chosen on a gauge of
// up to seven stacked blocks, with the method's category, description and
// passes beside it and an indicator of the lighter (1 to 3) and heavier
// (4 to 7) methods.
#pragma once

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/GdiObject.h"

#define IDD_WIPE_METHOD 278
#define IDB_WIPE_BLOCK 280
#define IDB_WIPE_GAUGE 281
#define IDB_WIPE_HEAVY 282
#define IDB_WIPE_LIGHT 283
#define IDC_WIPE_GAUGE 1335
#define IDC_WIPE_CATEGORY 1336
#define IDC_WIPE_DESCRIPTION 1337
#define IDC_WIPE_PASSES 1338
#define IDC_WIPE_INDICATOR 1701

// Category and description texts (some moved off numbers other texts hold).
#define IDS_WIPE_CATEGORY_MEDIUM 51930   // method 5
#define IDS_WIPE_CATEGORY_STRONG 51931   // methods 6 and 7
#define IDS_WIPE_CATEGORY_STANDARD 51932 // methods 1 to 4
#define IDS_WIPE_DESCRIPTION_1 51933
#define IDS_WIPE_DESCRIPTION_2 51934
#define IDS_WIPE_DESCRIPTION_3 51442
#define IDS_WIPE_DESCRIPTION_4 51443
#define IDS_WIPE_DESCRIPTION_5 51444
#define IDS_WIPE_DESCRIPTION_6 51445
#define IDS_WIPE_DESCRIPTION_7 59443

class CWipeMethodDlg : public CDialog {
public:
    explicit CWipeMethodDlg(CWnd* parent = nullptr);

    // The method under the click at (x, y) in dialog coordinates, 0 for none.
    static int HitTestMethod(int x, int y);
    // A bitmap resource as a device-independent bitmap made with a palette
    // of its colour table (bitmaps of at most 8 bits per pixel) selected
    // and realised in the screen's context. FALSE when it cannot be loaded.
    static BOOL LoadPaletteBitmap(UINT id, CBitmap& bitmap, CPalette& palette);

    BOOL OnInitDialog() override;
    // Draws the gauge of method 0 to 7 into the gauge bitmap.
    void DrawGauge(int method);
    // The category, description and passes of method 0 to 7.
    void SetMethodTexts(int method);
    // Whether the last initialisation made the gauge picture.
    bool HasGauge() const { return m_gauge.m_hObject != nullptr; }
    // The indicator painted for the current method (282 or 283; 0 for none).
    UINT GetIndicatorId() const;
    // The number of blocks last drawn into the gauge.
    int GetBlocksDrawn() const { return m_blocksDrawn; }

    int m_method;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FreeBitmaps();

    CBitmap m_block, m_background, m_heavy, m_light;
    CPalette m_blockPalette, m_backgroundPalette, m_heavyPalette, m_lightPalette;
    CBitmap m_gauge;
    int m_blocksDrawn = 0;
};
