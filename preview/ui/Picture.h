// A picture the platform's picture service reads (BMP, JPEG, GIF, ICO) from
// a resource, a file or memory, drawn into a DC. Failures are the result
// and a line in the debug sink (no message box: it also runs on the
// thumbnail worker).
#pragma once

#include "platform/win32/Win32Types.h"

class CDC;
class IPicture;
struct CRect;

class CPicture {
public:
    CPicture();
    virtual ~CPicture();
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    void FreePictureData();
    // Resource id of the given type in the program's resources.
    bool Load(UINT resourceId, LPCSTR resourceType);
    // A Windows path (mapped through the drive table).
    bool Load(LPCSTR path);
    bool LoadFromBuffer(const BYTE* bytes, int count);
    // 1 when the service was asked (the picture may still be null), 0 on a
    // failure reported to the debug sink.
    int LoadPictureData(const BYTE* bytes, int count);

    bool Show(CDC* dc, const CRect& rect);
    bool Show(CDC* dc, int left, int top, int extraWidth, int extraHeight, int magnifyX, int magnifyY);
    // Writes the bytes the picture was loaded from to a Windows path.
    bool SaveAsBitmap(LPCSTR path);
    bool DrawBitmapResource(CDC* dc, UINT bitmapId, int left, int top);
    // Sizes in pixels at the DC's resolution (96 dots per inch when printing).
    bool UpdateSizeOnDC(CDC* dc);

    IPicture* m_picture = nullptr;
    LONG m_height = 0; // HIMETRIC, then pixels
    LONG m_size = 0;   // bytes loaded
    LONG m_width = 0;

private:
    bool FinishLoad(int loaded, int count);
};
