// GDI over QImage: device contexts, pens, brushes, fonts, regions,
// palettes, bitmaps, DIBs, icons and text. Every surface is a QImage, so
// memory DCs and bitmaps may be used on any thread; a window DC belongs to
// the UI thread. Handles are checked against the live objects: a stale or
// foreign handle fails the call instead of being used.
#pragma once

#include "platform/winui/WinUser.h"

// Each handle kind points to its own struct, so the compiler rejects a region passed where a pen
// is wanted.
struct HPEN__;
typedef HPEN__* HPEN;
struct HRGN__;
typedef HRGN__* HRGN;
struct HPALETTE__;
typedef HPALETTE__* HPALETTE;

// Red is the low byte: RGB(0x12, 0x34, 0x56) is 0x00563412. Components are cut to a byte, so 256
// becomes 0 instead of saturating.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
// For 0x00563412 the WORD cast leaves 0x3412, and the shift leaves 0x34.
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
// The top byte is non-zero, so no RGB() result can equal this or CLR_DEFAULT. CLR_NONE has the
// same value, so the call it comes from decides which is meant.
#define CLR_INVALID 0xFFFFFFFFu
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u
#define GDI_ERROR 0xFFFFFFFFu

// Stock objects.
#define WHITE_BRUSH 0
// Brushes, pens, fonts and the palette share one index range, which is why GetStockObject returns
// a plain HGDIOBJ that the caller casts to the kind it asked for.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
// FontFromHandle falls back to this font when it is given a handle that is not a font.
#define DEFAULT_GUI_FONT 17

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// Isolates the line style, the low four bits, from a pen style that carries further flags.
#define PS_STYLE_MASK 0x0000000F

// Brushes.
#define BS_SOLID 0
// Values for LOGBRUSH::lbStyle. Button styles such as BS_PUSHBUTTON share the prefix but are a
// separate set.
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
// Hatch patterns, for CreateHatchBrush or for lbHatch with BS_HATCHED.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Binary raster operations (SetROP2).
#define R2_BLACK 1
// A code minus one is the truth table of the operation, with the result for pen bit P and
// destination bit D at bit 2P + D. R2_COPYPEN gives 12, binary 1100: set exactly where P is 1.
// R2_XORPEN gives 6, binary 0110: set where P and D differ.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations (BitBlt, StretchBlt, PatBlt). Every code is
// honoured through its truth table in bits 16-23.
#define SRCCOPY 0x00CC0020u
// The table holds the result for pattern P, source S and destination D at bit 4P + 2S + D.
// SRCCOPY's 0xCC sets bits 2, 3, 6 and 7, those with S = 1; SRCAND's 0x88 sets bits 3 and 7, where
// S and D are both 1.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
// 0x44 sets bits 2 and 6: source 1 and destination 0, that is, the source and the inverted
// destination.
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
// 0xF0 sets bits 4 to 7, so the result follows the pattern alone. PATINVERT, DSTINVERT, BLACKNESS
// and WHITENESS don't depend on the source either, so they suit PatBlt, which has none.
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Background modes, stretch modes, map modes.
#define TRANSPARENT 1
#define OPAQUE 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
// Alternative names for the four stretch modes above; code may compare against either.
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
#define MM_TEXT 1
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Regions and clipping.
#define ERROR 0
// The region and clip calls that return a complexity give 1 for an empty result, so a non-zero
// answer means success, not that there is something to draw. Failure is ERROR, 0.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
// Combine modes, passed in as arguments. Their numbers overlap the complexity codes above but mean
// something else.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// The part of the first region outside the second, so here the order of the operands matters.
#define RGN_DIFF 4
#define RGN_COPY 5

// GetDeviceCaps.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
// Bits of the value that GetDeviceCaps gives for RASTERCAPS; test them with &, as they are not
// indexes themselves.
#define RC_BITBLT 0x0001
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

// System colours (classic, fixed).
#define COLOR_SCROLLBAR 0
// These are indexes, not colours: COLOR_HIGHLIGHT is 13, which as a COLORREF would be a very dark
// red. GetSysColorBrush turns an index into a brush.
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_DESKTOP COLOR_BACKGROUND
HBRUSH GetSysColorBrush(int index);

// DrawText.
#define DT_TOP 0x00000000u
// DT_TOP and DT_LEFT are 0 and can't be tested with &. Top or left alignment is the absence of the
// centre, right and bottom bits.
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_TABSTOP 0x00000080u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
// Asks for the size instead of the drawing: the measured extent comes back in the rectangle, which
// is why DrawText takes it non-const.
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_INTERNAL 0x00001000u
#define DT_EDITCONTROL 0x00002000u
#define DT_PATH_ELLIPSIS 0x00004000u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_MODIFYSTRING 0x00010000u
#define DT_RTLREADING 0x00020000u
#define DT_WORD_ELLIPSIS 0x00040000u
#define DT_NOFULLWIDTHCHARBREAK 0x00080000u
#define DT_HIDEPREFIX 0x00100000u
#define DT_PREFIXONLY 0x00200000u

// Text alignment and ExtTextOut options.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
// The alignments are not independent bits. TA_CENTER, 6, contains TA_RIGHT, 2, and TA_BASELINE,
// 24, contains TA_BOTTOM, 8, so mask with 6 or 24 and compare the whole field.
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u

// DrawEdge, DrawFrameControl-free edges.
#define BDR_RAISEDOUTER 0x0001
// An edge is two lines, an outer and an inner one, each raised or sunken. EDGE_ETCHED is 2 | 4 =
// 6: sunken outside and raised inside, which reads as a groove.
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
// Has DrawEdge shrink the rectangle to the area inside the edge, hence its non-const RECT.
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

// DrawState and DrawIconEx.
#define DST_COMPLEX 0x0000
// The content type uses the low four bits and the DSS_ state the bits above, so both fit one flags
// argument: a disabled bitmap is 0x0004 | 0x0020 = 0x0024.
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_UNION 0x0010
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
// Both halves of the icon, DI_MASK | DI_IMAGE.
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

// Fonts.
#define LF_FACESIZE 32
// Font.cpp treats a weight of 0 as FW_NORMAL, so FW_DONTCARE and FW_NORMAL draw alike.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
// The one quality value that changes how Font.cpp builds a font: it switches antialiasing off.
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
// Pitch and FF_ family share the byte lfPitchAndFamily: FIXED_PITCH | FF_MODERN is 0x31. Mask with
// 3 for the pitch and 0xF0 for the family.
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// Describes a font by value. Font.cpp builds its cache key from all of these fields, so a field
// added here must go into LogFontKey too, or different fonts would share one Qt font.
struct LOGFONT {
    // Negative is the character height, positive the cell height including ascent and descent, and
    // 0 a default size: -16 gives a 16 pixel em, while 16 gives a smaller one in a font whose cell
    // is taller than its em.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // At most 31 bytes and a terminating zero. In code page 932 a Japanese character takes two
    // bytes, so fewer characters fit.
    CHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONT* LPLOGFONT;

struct TEXTMETRIC {
    // The cell height, tmAscent + tmDescent; this is what a positive lfHeight asks for.
    // tmInternalLeading is the part of it beyond the em.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRIC* LPTEXTMETRIC;

struct LOGPEN {
    UINT lopnStyle;
    // The width is in x; y plays no part.
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Depends on lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN. It is
    // pointer-sized so that the handle fits.
    ULONG_PTR lbHatch;
};

// Bitmaps and DIBs. These structures keep Windows' layouts; DIB bytes
// handed to the layer are read field by field, never through them.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included. With rows padded to 16 bits, a 1 bpp
    // bitmap 17 pixels wide needs 3 bytes for its bits and takes 4.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
// Blue comes first, the reverse of COLORREF, where red is the low byte. Copying one onto the other
// swaps red and blue.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};
// The older header of 12 bytes, with 16-bit sizes. Its first field is the header's own size, as in
// BITMAPINFOHEADER, so a reader can tell the two apart from the first DWORD. Its colour table
// holds RGBTRIPLE entries, not RGBQUAD.
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means the first row in memory is the bottom one; negative means the rows run
    // top-down and the height is the absolute value.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB, where the size follows from the dimensions. DIB rows are padded to 32
    // bits: 5 pixels at 24 bpp are 15 bytes and take 16.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 stands for the full table of the bit depth, so an 8 bpp DIB then has 256 entries.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // The first entry of a table of variable length, so sizeof gives too little for most palettes:
    // 256 colours need 40 + 256 * 4 = 1064 bytes.
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the palette selected in the DC instead of
// RGBQUAD entries.
#define DIB_PAL_COLORS 1

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    // The red, green and blue masks, in that order.
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct ICONINFO {
    // TRUE for an icon, FALSE for a cursor; the hotspot matters for a cursor.
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
typedef ICONINFO* PICONINFO;

// Palettes.
struct PALETTEENTRY {
    // Red first, unlike RGBQUAD, so entries can't be copied straight into a DIB colour table.
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // The first of palNumEntries entries. Allocate for the real count: 16 colours take 4 + 16 * 4
    // = 68 bytes.
    PALETTEENTRY palPalEntry[1];
};
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// LoadImage.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_MONOCHROME 0x00000001u
// The name is then a file path instead of a resource name.
#define LR_LOADFROMFILE 0x00000010u
#define LR_LOADTRANSPARENT 0x00000020u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_SHARED 0x00008000u

// Device contexts.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Returns the level to hand to RestoreDC, which also takes a negative number counted back from the
// latest save, so -1 undoes the last SaveDC.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int savedDc);
int GetDeviceCaps(HDC dc, int index);
DWORD GetObjectType(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// Returns the object that was selected before. Keep it and select it back before deleting your own
// object, so that the DC is not left with a deleted one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// The struct to pass depends on the kind of object, for instance LOGFONT for a font or BITMAP for
// a bitmap, and size is the room in the buffer.
int GetObject(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
    return GetObject(object, size, buffer);
}
BOOL GdiFlush();
HDC GetWindowDC(HWND hwnd);

// Attributes.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC dc, POINT* org);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC dc, POINT* org);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
// Converts the points in place: subtract the window origin, scale by viewport over window extent,
// add the viewport origin. In MM_TEXT there is no scaling, so with window origin 10 and viewport
// origin 3, logical 15 becomes device 8.
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);

// Clipping and regions.
int GetClipBox(HDC dc, RECT* rect);
// Can only narrow the clip. To widen it again, restore a saved DC or select another region.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int GetClipRgn(HDC dc, HRGN region);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
// Writes into dest, which must already be a region, so create one first, even an empty one.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* rect);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC dc, HRGN region);

// Pens and brushes.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// Primitives. Rectangles exclude their right and bottom edges; lines
// exclude their last pixel.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC dc, POINT* point);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF GetNearestColor(HDC dc, COLORREF color);

// Blits. Monochrome to colour: 0 bits take the destination's text colour
// and 1 bits its background colour. Colour to monochrome: pixels of the
// source's background colour become 1, all others 0.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, HBITMAP mask, int maskX,
             int maskY, DWORD rop);
// Draws the source with pixels of the key colour left out.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, UINT keyColor);

// DIBs. info points at a BITMAPINFOHEADER (or later) or BITMAPCOREHEADER
// with its colour table or bit fields; the unchecked forms trust the sizes
// the header gives. The checked forms take the byte lengths of both blocks.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int StretchDIBitsChecked(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                         int srcHeight, const void* bits, size_t bitsLength, const void* info, size_t infoLength,
                         UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
              UINT usage);
// Reads rows as 1, 4, 8, 24 or 32 bpp (bits null: fills in the header only).
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT usage);
// Hands back the address of the pixels through bits, so the program can write them directly. The
// memory belongs to the bitmap and must not be used after that is deleted.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// A bitmap made from a DIB (CBM_INIT: with its pixels).
#define CBM_INIT 0x04u
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);

// Bitmaps.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 1 bpp (a mask) or 32 bpp; bits are rows padded to 16 bits, top-down.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
LONG GetBitmapBits(HBITMAP bitmap, LONG count, LPVOID bits);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);

// Palettes. The display is 32 bpp: they keep DC state only, unless a
// test sets the display depth to 8.
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE CreateHalftonePalette(HDC dc);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);

// Fonts and text (code page 932).
HFONT CreateFontIndirect(const LOGFONT* font);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// Counts are bytes, not characters: a two-byte character of code page 932 counts as 2, and cutting
// between its halves breaks it.
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size);
inline BOOL GetTextExtentPoint(HDC dc, LPCSTR text, int count, SIZE* size)
{
    return GetTextExtentPoint32(dc, text, count, size);
}
// Reports in fit how much of the text stays within maxExtent. The dx values are running totals
// from the start of the text, not single widths.
BOOL GetTextExtentExPoint(HDC dc, LPCSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size);
int GetTextFace(HDC dc, int count, LPSTR face);
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
// Here dx holds the distance from one character cell to the next, so the running totals of
// GetTextExtentExPoint can't be passed on as they are.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx);
// count -1: the text runs to its terminating zero.
int DrawText(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
int SetTextCharacterExtra(HDC dc, int extra);

// Icons and cursors.
HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
HICON CreateIconIndirect(ICONINFO* info);
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
HICON CopyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags);
typedef BOOL(CALLBACK* DRAWSTATEPROC)(HDC, LPARAM, WPARAM, int, int);
BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y, int width,
               int height, UINT flags);
