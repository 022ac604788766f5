// The picture service: a stream over movable global memory, and picture
// objects decoded from such a stream by Qt's image readers. BMP, JPEG, GIF
// (its first frame) and ICO are read, within the layer's bitmap budget;
// PNG and everything else are refused. Sizes are in HIMETRIC (0.01 mm) at
// 96 dots per inch.
#pragma once

#include "platform/win32/StructuredStorage.h"
#include "platform/win32/Win32Types.h"
#include "platform/winui/Gdi.h"

#include <algorithm>

#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CTL_E_INVALIDPICTURE ((HRESULT)0x800A017CL)

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_ICON 3

typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
typedef UINT_PTR OLE_HANDLE;

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;
inline bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::equal(a.Data4, a.Data4 + 8, b.Data4);
}

extern const IID IID_IUnknown;
extern const IID IID_IPicture;

class IPicture {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // The bitmap (HBITMAP) or icon (HICON), owned by the picture.
    virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
    virtual HRESULT get_Type(SHORT* type) = 0;
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
    // Draws the source rectangle (HIMETRIC, y up from the bottom; a negative
    // extent flips) into the destination rectangle of dc.
    virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                           OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT bounds) = 0;
    // Writes the bytes the picture was loaded from; size receives their count.
    virtual HRESULT SaveAsFile(IStream* stream, BOOL saveMemCopy, LONG* size) = 0;

protected:
    virtual ~IPicture() = default;
};

// A read/write stream over memory (null: a new block); with deleteOnRelease
// the block is freed with the stream. The stream reads from its start.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream);
// The memory under a stream made by CreateStreamOnHGlobal.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory);

// Reads size bytes (0: the rest of the stream) and decodes them. riid must
// be IID_IPicture or IID_IUnknown (else E_NOINTERFACE); bytes that are not a
// picture of the kinds read give CTL_E_INVALIDPICTURE, a picture beyond the
// budget E_OUTOFMEMORY.
HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL runMode, REFIID riid, void** picture);
