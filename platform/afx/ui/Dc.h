// CDC over the layer's device contexts, with the paint, client and window
// DCs of a CWnd. A CDC made by CreateCompatibleDC (or attached) deletes its
// DC when destroyed; FromHandle answers a temporary that never does.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/Wnd.h"

// Adds no data to SIZE, and the constructor from SIZE is implicit, so the two types can be mixed
// freely in calls.
struct CSize : SIZE {
    CSize() : SIZE{0, 0} {}
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
    CSize(const SIZE& s) : SIZE(s) {}
};

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    // Two copies would hold the same handle and both delete it.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    // Set and cleared together with m_hDC. The members here draw and query through m_hDC alone.
    HDC m_hAttribDC = nullptr;
    // Set while the DC draws for a printer.
    BOOL m_bPrinting = FALSE;
    BOOL IsPrinting() const { return m_bPrinting; }
    // Lets a CDC object be passed straight to functions that take an HDC; ownership stays with the
    // object.
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    static CDC* FromHandle(HDC dc);
    BOOL Attach(HDC dc);
    // The caller becomes the owner of the answered handle, and the destructor no longer deletes
    // it.
    HDC Detach();
    BOOL DeleteDC();
    BOOL CreateCompatibleDC(CDC* dc);
    CWnd* GetWindow() const;

    // Objects: each answers the wrapper of the object it replaced.
    CPen* SelectObject(CPen* pen) { return CPen::FromHandle((HPEN)Select(pen)); }
    // GDI answers the previous object of the same kind, which is why the cast to HBRUSH holds.
    // Keep the result and select it back before the new brush is destroyed. The pen, font and
    // bitmap overloads work the same way.
    CBrush* SelectObject(CBrush* brush) { return CBrush::FromHandle((HBRUSH)Select(brush)); }
    CFont* SelectObject(CFont* font) { return CFont::FromHandle((HFONT)Select(font)); }
    CBitmap* SelectObject(CBitmap* bitmap) { return CBitmap::FromHandle((HBITMAP)Select(bitmap)); }
    // A region: answers the clip's complexity (SIMPLEREGION ...), ERROR on failure.
    int SelectObject(CRgn* region) { return region ? ::SelectClipRgn(m_hDC, (HRGN)region->m_hObject) : ERROR; }
    CGdiObject* SelectObject(CGdiObject* object) { return CGdiObject::FromHandle(Select(object)); }
    // The raw form answers the previous handle with no wrapper around it.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    // Stock objects belong to the system, so nothing has to be deleted after this.
    CGdiObject* SelectStockObject(int index) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index))); }
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    CFont* GetCurrentFont() const { return CFont::FromHandle((HFONT)::GetCurrentObject(m_hDC, OBJ_FONT)); }
    CBitmap* GetCurrentBitmap() const { return CBitmap::FromHandle((HBITMAP)::GetCurrentObject(m_hDC, OBJ_BITMAP)); }

    // Attributes.
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetViewportOrg(int x, int y);
    CPoint OffsetViewportOrg(int dx, int dy);
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    // Answers the number of the saved state. Pass it to RestoreDC to bring back the clip, the
    // attributes and the selected objects of that moment.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    // Converts the points in place; count must not be larger than the array.
    void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
    void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }

    // Clipping.
    int IntersectClipRect(int left, int top, int right, int bottom)
    {
        // Can only make the clip smaller. To widen it again, use RestoreDC or
        // SelectClipRgn(nullptr).
        return ::IntersectClipRect(m_hDC, left, top, right, bottom);
    }
    int IntersectClipRect(LPCRECT rect) { return ::IntersectClipRect(m_hDC, rect->left, rect->top, rect->right, rect->bottom); }
    int ExcludeClipRect(int left, int top, int right, int bottom) { return ::ExcludeClipRect(m_hDC, left, top, right, bottom); }
    // A null region removes the clip, whereas SelectObject with a null CRgn answers ERROR and
    // leaves the clip as it is.
    int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? (HRGN)region->m_hObject : nullptr); }
    int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }

    // Drawing.
    void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? (HBRUSH)brush->m_hObject : nullptr); }
    // Also changes the background colour, which later opaque text will use.
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? (HBRUSH)brush->m_hObject : nullptr); }
    // Inverting the same rectangle a second time restores the pixels.
    void InvertRect(LPCRECT rect) { ::InvertRect(m_hDC, rect); }
    // Top and left edges in topLeft, bottom and right in bottomRight.
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    // Takes a width and a height, unlike the overload above, which takes edges and converts them.
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // The rectangle is not const because BF_ADJUST in flags shrinks it to the area inside the
    // edge.
    BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
    // Drawn by XOR, so a second call with the same rectangle removes it.
    void DrawFocusRect(LPCRECT rect) { ::DrawFocusRect(m_hDC, rect); }
    // The outline uses the selected pen and the inside the selected brush, so both must be chosen
    // beforehand.
    BOOL Rectangle(int left, int top, int right, int bottom) { return ::Rectangle(m_hDC, left, top, right, bottom); }
    BOOL Rectangle(LPCRECT rect) { return ::Rectangle(m_hDC, rect->left, rect->top, rect->right, rect->bottom); }
    BOOL Ellipse(int left, int top, int right, int bottom) { return ::Ellipse(m_hDC, left, top, right, bottom); }
    BOOL RoundRect(int left, int top, int right, int bottom, int w, int h)
    {
        return ::RoundRect(m_hDC, left, top, right, bottom, w, h);
    }
    // Closes the figure from the last point to the first and fills it; Polyline does neither.
    BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    // Draws from the current position up to, but not including, the given point, and makes that
    // point the new position. A line from x 15 to x 25 colours 15 to 24.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT point) { return ::LineTo(m_hDC, point.x, point.y); }
    COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
    // Answers CLR_INVALID for a point outside the clip or the bitmap.
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, DWORD rop)
    {
        // A null source is passed on as a null DC, which suits raster operations that read no
        // source.
        return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, srcX, srcY, rop);
    }
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, int srcWidth, int srcHeight,
                    DWORD rop)
    {
        // When the sizes differ, the result depends on the mode set by SetStretchBltMode.
        return ::StretchBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, srcX, srcY, srcWidth, srcHeight, rop);
    }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawState(CPoint point, CSize size, HICON icon, UINT flags, CBrush* brush = nullptr)
    {
        // DST_ICON is added here, so callers pass only the state flags. The icon travels in the
        // LPARAM and there is no drawing callback.
        return ::DrawState(m_hDC, brush ? (HBRUSH)brush->m_hObject : nullptr, nullptr, (LPARAM)icon, 0, point.x,
                           point.y, size.cx, size.cy, flags | DST_ICON);
    }

    // Text (code page 932).
    BOOL TextOut(int x, int y, LPCSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
    BOOL TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text, text.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT count, const INT* dx)
    {
        // A null dx uses the font's own spacing; otherwise it holds the distances between
        // characters.
        return ::ExtTextOut(m_hDC, x, y, options, rect, text, count, dx);
    }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const INT* dx)
    {
        return ::ExtTextOut(m_hDC, x, y, options, rect, text, (UINT)text.GetLength(), dx);
    }
    // With DT_CALCRECT the call draws nothing and writes the needed size into rect. A count of -1
    // means the text ends at its null.
    int DrawText(LPCSTR text, int count, LPRECT rect, UINT format) { return ::DrawText(m_hDC, text, count, rect, format); }
    int DrawText(const CString& text, LPRECT rect, UINT format)
    {
        return ::DrawText(m_hDC, text, text.GetLength(), rect, format);
    }
    CSize GetTextExtent(LPCSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    BOOL GetTextMetrics(LPTEXTMETRIC metrics) const { return ::GetTextMetrics(m_hDC, metrics); }

protected:
    // A null object selects nothing and leaves the DC as it was, so the typed overloads then pass
    // null to FromHandle.
    HGDIOBJ Select(CGdiObject* object) { return object ? ::SelectObject(m_hDC, object->m_hObject) : nullptr; }
    // Set by FromHandle alone; it keeps the destructor from deleting a DC that the object does not
    // own.
    bool m_temporary = false;
};

// The DC of one WM_PAINT: BeginPaint in the constructor, EndPaint in the destructor.
class CPaintDC : public CDC {
public:
    // Create it only while handling WM_PAINT, and let it go out of scope there, because EndPaint
    // has to follow BeginPaint.
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Filled by BeginPaint and handed back to EndPaint, so it must stay unchanged in between. Its
    // rcPaint is the area that needs drawing.
    PAINTSTRUCT m_ps{};

protected:
    // Kept so that the destructor can name the window without the CWnd, which is not stored.
    HWND m_hWnd = nullptr;
};

// The client area's DC (GetDC / ReleaseDC).
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    // ReleaseDC needs the same window that GetDC was given. It stays null for a null CWnd, which
    // means the screen's DC.
    HWND m_hWnd = nullptr;
};

// The whole window's DC (GetWindowDC / ReleaseDC).
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd = nullptr;
};
