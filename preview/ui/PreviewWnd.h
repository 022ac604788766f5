// Stand-in for the preview window's thumbnail rendering until the preview
// window exists: BMP records are decoded by the layer's DIB decoder and
// shrunk, centred, into the thumbnail box; every other kind fails, so its
// item keeps its type image. Safe on a worker thread.
#pragma once

#include "platform/win32/Win32Types.h"

class CBitmap;
class CCorvessaDoc;
class CDC;
class CFileRecord;
class CProgressCtrl;

class CPreviewWnd {
public:
    // The largest BMP file decoded for a thumbnail.
    static constexpr ULONGLONG kMaxThumbnailFile = 50ull << 20;

    // 1 when *thumbnail holds a new bitmap of boxWidth x (boxHeight - 1)
    // pixels (white, the picture centred, never enlarged) that the caller
    // owns; 0 (and null) otherwise. m_document must be set first.
    int RenderThumbnail(CFileRecord* record, CDC* screenDc, CDC* thumbnailDc, CBitmap** thumbnail, int boxWidth,
                        int boxHeight, CProgressCtrl* progress);

    CCorvessaDoc* m_document = nullptr;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};
