// The preview window: the child window that holds and paints the picture of
// one recovered item, and the state record the renderers fill for the
// Previewer (kind, sizes, bitmap, Office and HWP summary, camera texts).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/win32/Modules.h"
#include "platform/win32/Win32Types.h"

#include <mutex>

class CBitmap;
class CCorvessaDoc;
class CDC;
class CEntryReader;
class CFileRecord;
class CProgressCtrl;

// Preview kinds.
enum : int {
    PREVIEW_NONE = 0,
    PREVIEW_JPEG = 1,
    PREVIEW_PCX = 2,
    PREVIEW_GIF = 3,
    PREVIEW_BMP = 4,
    PREVIEW_TGA = 5,
    PREVIEW_TIFF = 6,
    PREVIEW_FLC = 7,
    PREVIEW_AVI = 8,
    PREVIEW_PSD = 9,
    PREVIEW_OFFICE = 10,
    PREVIEW_WORD = 11,
    PREVIEW_POWERPOINT = 12,
    PREVIEW_EXCEL = 13,
    PREVIEW_HWP = 14,
    PREVIEW_HTML = 15,
    PREVIEW_PNG = 16,
    PREVIEW_RAW_FIRST = 17, // Canon, Nikon, Olympus, Fuji, Minolta
    PREVIEW_RAW_LAST = 21,
    PREVIEW_MPEG = 22,
    PREVIEW_OOXML = 23,
};

// Render modes.
enum : int {
    RENDER_THUMBNAIL = 1,
    RENDER_PREVIEWER = 2,
    RENDER_VIEW = 3,
};

// The one lock around every decode through the imaging kit.
std::mutex& KitDecodeLock();
// The MPEG module, looked up once per process; null when it is not there.
HMODULE MpegLibrary();
// Forgets the lookup, so the next MpegLibrary looks again (tests register
// and unregister the module).
void ResetMpegLibrary();

class CPreviewWnd : public CWnd {
public:
    // Sides above this are not rendered.
    static constexpr int kMaxRenderSide = 30720;
    // The picture size of an Office document in the Previewer.
    static constexpr int kOfficeWidth = 800;
    static constexpr int kOfficeHeight = 600;

    CPreviewWnd();
    ~CPreviewWnd() override;
    CPreviewWnd(const CPreviewWnd&) = delete;
    CPreviewWnd& operator=(const CPreviewWnd&) = delete;

    void ClearItem();
    void ReleasePicture();
    void RefreshPalette();

    // The drawing routine's result; 1 without a record, a document or a
    // source; 0 on failure. The picture stays in m_bitmap.
    int RenderForPreviewer();
    // As RenderForPreviewer on a bitmap compatible with windowDc; on failure
    // the picture is released.
    int RenderForView(CDC* windowDc);
    // 1 when *thumbnail holds a new bitmap of boxWidth x (boxHeight - 1)
    // pixels that the caller owns (the picture centred, never enlarged);
    // 0 and null otherwise. m_document must be set first.
    int RenderThumbnail(CFileRecord* record, CDC* screenDc, CDC* thumbnailDc, CBitmap** thumbnail, int boxWidth,
                        int boxHeight, CProgressCtrl* progress);

    // The preview kind of the item's content and the picture's size.
    int SniffPreviewKind(CFileRecord* record, CEntryReader* reader, int* width, int* height, int mode);
    // 11 Word, 12 PowerPoint, 13 Excel or 0.
    int SniffOfficeKind(CFileRecord* record, CEntryReader* reader, int* width, int* height);

    int m_extentCount = 0;
    DWORD* m_extents = nullptr;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_kind = 0;
    int m_width = 0;
    int m_height = 0;
    CBitmap* m_bitmap = nullptr;
    int m_officeKind = 0;
    int m_hwpBlockLength = 0;
    int m_hwpBlockOffset = 0;
    CCorvessaDoc* m_document = nullptr;
    DWORD m_spare = 0;
    CFileRecord* m_record = nullptr;
    CProgressCtrl m_progress;
    CString m_make;
    CString m_model;
    CString m_title;
    CString m_subject;
    CString m_author;
    CString m_date;
    CString m_application;
    SYSTEMTIME m_created{};
    SYSTEMTIME m_saved{};
    int m_hasSummary = 0;
    int m_hasThumbnail = 0;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    // The opening steps: 1 with the reader open and kind and size found,
    // 0 (reader closed) when the item is not rendered, -1 without a record,
    // a document or a source.
    int OpenItem(CFileRecord* record, CEntryReader& reader, int* kind, int* width, int* height, int mode,
                 CProgressCtrl* progress);
    // The drawing routine of the kind; 0 for a kind without one.
    int DrawKind(int kind, CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height, int mode);
    int RenderIntoWindowBitmap(CDC* windowDc, int mode);
};

// The imaging kit's decoders over the entry reader, drawn at (0, 0) in
// width x height; 1 when decoded and drawn. The callers hold KitDecodeLock
// around DrawPngWithKit.
int DrawPngWithKit(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height);
int DrawTiffWithKit(CEntryReader* reader, CDC* dc, int width, int height);
// A camera raw file decoded and drawn; 1 when drawn.
int DrawCameraRaw(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height, int mode);

// 1 when the 20 head bytes begin with a video start code (00 00 01 B0-BF)
// followed by a second one at byte 12 or 14.
int IsMpegVideoStart(const BYTE* head);
// 1 for a JFIF head: FF D8 FF E0, a segment length above 13, "JFIF" and 0.
int IsJfifHead(const BYTE* head);
