// CArchive: a buffered, one-direction stream of values and objects over a
// CFile. Values are stored little-endian. Objects are stored with their
// class (its name and schema, the first time; an index after that) so that
// loading makes an object of the same class through its run-time class.
// Failures throw CArchiveException* or the file's CFileException*.
#pragma once

#include "platform/afx/AfxException.h"
#include "platform/afx/File.h"
#include "platform/afx/ui/Object.h"

#include <vector>

class CDocument;

class CArchiveException : public CException {
public:
    enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
    explicit CArchiveException(int cause = none, const char* fileName = nullptr)
        : m_cause(cause), m_strFileName(fileName)
    {
    }
    BOOL GetErrorMessage(char* buffer, UINT max, UINT* helpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const char* fileName = nullptr);

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    // The file stays the caller's; buffer (bufferSize bytes) may be the caller's too.
    CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
    // A storing archive not closed writes what it holds (errors are dropped)
    // unless made with bNoFlushOnDelete.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    CFile* GetFile() const { return m_pFile; }

    // The bytes read (fewer at the end of the file).
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Storing: writes the buffer to the file and flushes it.
    void Flush();
    // Flushes a storing archive and detaches the file.
    void Close();
    // Detaches the file without writing.
    void Abort();

    CArchive& operator<<(BYTE v) { return Put(&v, 1); }
    CArchive& operator<<(char v) { return *this << (BYTE)v; }
    CArchive& operator<<(bool v) { return *this << (BYTE)(v ? 1 : 0); }
    CArchive& operator<<(WORD v);
    CArchive& operator<<(short v) { return *this << (WORD)v; }
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(LONG v) { return *this << (DWORD)v; } // also int
    CArchive& operator<<(ULONGLONG v);
    CArchive& operator<<(LONGLONG v) { return *this << (ULONGLONG)v; }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);

    // Each throws endOfFile when the value is not all there.
    CArchive& operator>>(BYTE& v) { return Get(&v, 1); }
    CArchive& operator>>(char& v) { return Get(&v, 1); }
    CArchive& operator>>(bool& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(short& v);
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(LONG& v);
    CArchive& operator>>(ULONGLONG& v);
    CArchive& operator>>(LONGLONG& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);

    // Null, an object already written (by reference), or the object's class
    // and its Serialize. The class must be serializable.
    void WriteObject(const CObject* object);
    // Null, an object read before, or a new object of a class registered by
    // name that derives from expected (any class when null) and whose schema
    // matches; throws badClass, badSchema or badIndex otherwise. A new object
    // belongs to the caller.
    CObject* ReadObject(const CRuntimeClass* expected);
    void WriteClass(const CRuntimeClass* type);
    const CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, UINT* schema = nullptr);
    // Inside Serialize of a loaded object: the schema that was read (once).
    UINT GetObjectSchema();

    // The document being serialised, when there is one.
    CDocument* m_pDocument = nullptr;

private:
    CArchive& Put(const void* bytes, UINT count);
    CArchive& Get(void* bytes, UINT count);
    void FillBuffer();
    void FlushBuffer();
    UINT NewIndex();
    // The class a tag names (reading a new class's name and schema).
    const CRuntimeClass* ClassOfTag(WORD tag, const CRuntimeClass* expected, UINT* schema);

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_ownBuffer;
    BYTE* m_lpBufStart;
    UINT m_nBufSize;
    UINT m_nBufCur = 0;  // storing: bytes held; loading: next byte
    UINT m_nBufMax = 0;  // loading: bytes held
    bool m_fileEnded = false;
    UINT m_nObjectSchema = (UINT)-1;
    // Storing: what has an index; loading: the entry of each index (index 0
    // is null), a class or an object.
    struct Entry {
        const CRuntimeClass* type = nullptr;
        const CObject* object = nullptr;
    };
    std::vector<Entry> m_entries;
};

CArchive& operator<<(CArchive& ar, const CObject* object);
CArchive& operator>>(CArchive& ar, CObject*& object);
