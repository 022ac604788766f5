// CStreamIO: the uniform byte stream the archive readers, the inflate reader
// and the database tools are handed. One object forwards reads, writes,
// seeks and queries to one of four back ends chosen by its mode: 0 a found
// entry (CEntryReader), 1 a memory buffer, 2 a Windows file handle, 3 an
// archive member source. Positions are 64-bit, counts 32-bit. Binding resets
// the stream without closing what it held: close a stream before binding it
// again.
#pragma once

#include "core/MemoryBuffer.h"
#include "core/StreamSource.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;
class CRecoveredFile;
class CDiskVolume;
class CFileRecord;

enum : int {
    STREAM_MODE_NONE = -1,
    STREAM_MODE_ENTRY = 0,
    STREAM_MODE_MEMORY = 1,
    STREAM_MODE_FILE = 2,
    STREAM_MODE_SOURCE = 3,
};

class CStreamIO {
public:
    CStreamIO();
    ~CStreamIO();
    CStreamIO(const CStreamIO&) = delete;
    CStreamIO& operator=(const CStreamIO&) = delete;

    void Reset();
    // Mode 0 over a new reader opened on the record the given reader has
    // open (the document's volume and FAT copy, clipped); owning.
    void OverItem(CEntryReader* reader);
    void OverHolderItem(CRecoveredFile* file);
    void OverMemory(CMemoryBuffer* buffer);
    void OverInput(CStreamSource* source);
    void OverHandle(HANDLE handle);
    // Mode 2 over a file opened with fopen-style letters ("rb", "wb",
    // "rb+"); the owner flag (1 opened).
    int OpenFile(const char* path, const char* letters);
    BOOL OpenEntry(CDiskVolume* volume, const CFileRecord* record, int fatCopy);
    void AttachEntryReader(CEntryReader* reader);
    void AttachHolderReader(CRecoveredFile* file);
    void AttachInput(CStreamSource* source);
    BOOL OpenMemory();
    void CopyFrom(const CStreamIO& other);

    DWORD Read(void* buffer, DWORD count);
    DWORD Write(const void* buffer, DWORD count);
    // Origin 0 start, 1 position, 2 end: the new position; 0 on failure.
    ULONGLONG Seek(LONGLONG offset, int origin);
    LONGLONG Tell();
    LONGLONG GetLength();
    void* GetBackEnd() const;
    int Close();

    void SetOwner(int flag) { m_owns = flag; }
    int GetOwner() const { return m_owns; }
    int GetMode() const { return m_mode; }
    const CString& GetName() const { return m_name; }
    // Closes and frees the stream when bit 0 of flags is set.
    void Delete(int flags);

private:
    CString m_name;
    CStreamSource* m_source = nullptr;
    HANDLE m_file;
    CEntryReader* m_reader = nullptr;
    CMemoryBuffer* m_memory = nullptr;
    int m_mode = STREAM_MODE_NONE;
    int m_owns = 0;
};
