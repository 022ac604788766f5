// Structured storage of the layer: compound files (version 3, 512-byte
// sectors) written in direct mode with root-level streams only. A storage
// is built in an unnamed temporary file of the destination folder and gets
// its name when the storage is released after every write succeeded; a
// failed or abandoned build leaves no file and an existing target as it was.
#pragma once

#include "platform/win32/Win32Types.h"

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003L)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)
#define STG_E_INSUFFICIENTMEMORY ((HRESULT)0x80030008L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001DL)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050L)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define STG_E_INVALIDNAME ((HRESULT)0x800300FCL)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFL)
#define STG_E_REVERTED ((HRESULT)0x80030102L)

#define STGM_DIRECT 0x00000000L
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_CREATE 0x00001000L
#define STGM_TRANSACTED 0x00010000L

#define STGC_DEFAULT 0

class IStream {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // S_OK with *written = count; STG_E_MEDIUMFULL, STG_E_WRITEFAULT,
    // STG_E_ACCESSDENIED (a stream opened for reading) or STG_E_REVERTED
    // (its storage released) write nothing more.
    virtual HRESULT Write(const void* data, ULONG count, ULONG* written) = 0;
    // S_OK with *read short of count at the stream's end.
    virtual HRESULT Read(void* data, ULONG count, ULONG* read) = 0;

protected:
    virtual ~IStream() = default;
};

class IStorage {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // A new empty stream; with STGM_CREATE a stream of that name is replaced,
    // without it the name fails with STG_E_FILEALREADYEXISTS.
    virtual HRESULT CreateStream(LPCWSTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** stream) = 0;
    // A stream written before, for reading; STG_E_FILENOTFOUND when none.
    virtual HRESULT OpenStream(LPCWSTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) = 0;
    // Finishes the file now and gives it its name: S_OK, or the failure of
    // a write or of the naming (no file then). The storage takes no more
    // writes after it; Release finishes an uncommitted storage the same way.
    virtual HRESULT Commit(DWORD flags) = 0;

protected:
    virtual ~IStorage() = default;
};

// name: a Windows path ("X:\dir\file.doc"), mapped through the drive table.
// STGM_CREATE replaces an existing file when the storage is finished;
// without it an existing file fails with STG_E_FILEALREADYEXISTS.
// STGM_TRANSACTED is refused (STG_E_INVALIDFLAG).
HRESULT StgCreateDocfile(LPCWSTR name, DWORD mode, DWORD reserved, IStorage** storage);
