#include "platform/afx/ui/Archive.h"

#include <algorithm>
#include <cstring>

namespace {

// Object and class tags: a WORD before each object.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
// Indexes 1 .. kMaxIndex; an archive holding more classes and objects fails.
constexpr UINT kMaxIndex = 0x7FFE;
// Class names are short words; a longer length is no class name.
constexpr WORD kMaxClassName = 255;

} // namespace

BOOL CArchiveException::GetErrorMessage(char* buffer, UINT max, UINT*) const
{
    if (!buffer || !max)
        return FALSE;
    CString text;
    text.Format("archive error %d: %s", m_cause, m_strFileName.GetString());
    size_t n = std::min<size_t>((size_t)text.GetLength(), max - 1);
    std::memcpy(buffer, text.GetString(), n);
    buffer[n] = 0;
    return TRUE;
}

void AfxThrowArchiveException(int cause, const char* fileName)
{
    throw new CArchiveException(cause, fileName);
}

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void* buffer) : m_pFile(file), m_nMode(mode)
{
    if (bufferSize < 16)
        bufferSize = 16;
    if (buffer) {
        m_lpBufStart = static_cast<BYTE*>(buffer);
    } else {
        m_ownBuffer.resize((size_t)bufferSize);
        m_lpBufStart = m_ownBuffer.data();
    }
    m_nBufSize = (UINT)bufferSize;
    m_entries.push_back(Entry{}); // index 0: null
}

CArchive::~CArchive()
{
    if (m_pFile && IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        try {
            FlushBuffer();
        } catch (CException* e) {
            e->Delete();
        }
    }
    m_pFile = nullptr;
}

void CArchive::FlushBuffer()
{
    if (m_nBufCur && m_pFile)
        m_pFile->Write(m_lpBufStart, m_nBufCur);
    m_nBufCur = 0;
}

void CArchive::FillBuffer()
{
    m_nBufCur = m_nBufMax = 0;
    if (!m_pFile || m_fileEnded)
        return;
    m_nBufMax = m_pFile->Read(m_lpBufStart, m_nBufSize);
    if (m_nBufMax == 0)
        m_fileEnded = true;
}

UINT CArchive::Read(void* buffer, UINT count)
{
    if (!IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly);
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_nBufCur == m_nBufMax) {
            FillBuffer();
            if (m_nBufMax == 0)
                break;
        }
        UINT n = std::min(count - done, m_nBufMax - m_nBufCur);
        std::memcpy(out + done, m_lpBufStart + m_nBufCur, n);
        m_nBufCur += n;
        done += n;
    }
    return done;
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (!IsStoring())
        AfxThrowArchiveException(CArchiveException::readOnly);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    while (count) {
        if (m_nBufCur == m_nBufSize)
            FlushBuffer();
        UINT n = std::min(count, m_nBufSize - m_nBufCur);
        std::memcpy(m_lpBufStart + m_nBufCur, in, n);
        m_nBufCur += n;
        in += n;
        count -= n;
    }
}

void CArchive::Flush()
{
    if (IsStoring() && m_pFile) {
        FlushBuffer();
        m_pFile->Flush();
    }
}

void CArchive::Close()
{
    Flush();
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_nBufCur = 0;
    m_pFile = nullptr;
}

CArchive& CArchive::Put(const void* bytes, UINT count)
{
    Write(bytes, count);
    return *this;
}

CArchive& CArchive::Get(void* bytes, UINT count)
{
    if (Read(bytes, count) != count)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    return *this;
}

CArchive& CArchive::operator<<(WORD v)
{
    BYTE b[2] = {(BYTE)v, (BYTE)(v >> 8)};
    return Put(b, 2);
}

CArchive& CArchive::operator<<(DWORD v)
{
    BYTE b[4] = {(BYTE)v, (BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)};
    return Put(b, 4);
}

CArchive& CArchive::operator<<(ULONGLONG v)
{
    *this << (DWORD)v;
    return *this << (DWORD)(v >> 32);
}

CArchive& CArchive::operator<<(float v)
{
    DWORD bits;
    std::memcpy(&bits, &v, 4);
    return *this << bits;
}

CArchive& CArchive::operator<<(double v)
{
    ULONGLONG bits;
    std::memcpy(&bits, &v, 8);
    return *this << bits;
}

CArchive& CArchive::operator>>(bool& v)
{
    BYTE b = 0;
    Get(&b, 1);
    v = b != 0;
    return *this;
}

CArchive& CArchive::operator>>(WORD& v)
{
    BYTE b[2];
    Get(b, 2);
    v = (WORD)(b[0] | b[1] << 8);
    return *this;
}

CArchive& CArchive::operator>>(short& v)
{
    WORD w;
    *this >> w;
    v = (short)w;
    return *this;
}

CArchive& CArchive::operator>>(DWORD& v)
{
    BYTE b[4];
    Get(b, 4);
    v = (DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
    return *this;
}

CArchive& CArchive::operator>>(LONG& v)
{
    DWORD d;
    *this >> d;
    v = (LONG)d;
    return *this;
}

CArchive& CArchive::operator>>(ULONGLONG& v)
{
    DWORD lo, hi;
    *this >> lo >> hi;
    v = (ULONGLONG)hi << 32 | lo;
    return *this;
}

CArchive& CArchive::operator>>(LONGLONG& v)
{
    ULONGLONG u;
    *this >> u;
    v = (LONGLONG)u;
    return *this;
}

CArchive& CArchive::operator>>(float& v)
{
    DWORD bits;
    *this >> bits;
    std::memcpy(&v, &bits, 4);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    ULONGLONG bits;
    *this >> bits;
    std::memcpy(&v, &bits, 8);
    return *this;
}

UINT CArchive::NewIndex()
{
    if (m_entries.size() > kMaxIndex)
        AfxThrowArchiveException(CArchiveException::badIndex);
    m_entries.push_back(Entry{});
    return (UINT)m_entries.size() - 1;
}

void CArchive::WriteClass(const CRuntimeClass* type)
{
    if (!IsStoring())
        AfxThrowArchiveException(CArchiveException::readOnly);
    if (!type || type->m_wSchema == 0xFFFF || !type->m_lpszClassName)
        AfxThrowArchiveException(CArchiveException::badClass);
    for (UINT i = 1; i < m_entries.size(); ++i)
        if (m_entries[i].type == type && !m_entries[i].object) {
            *this << (WORD)(kClassTag | i);
            return;
        }
    size_t length = std::strlen(type->m_lpszClassName);
    if (length > kMaxClassName)
        AfxThrowArchiveException(CArchiveException::badClass);
    UINT index = NewIndex();
    m_entries[index].type = type;
    *this << kNewClassTag << (WORD)type->m_wSchema << (WORD)length;
    Write(type->m_lpszClassName, (UINT)length);
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schema)
{
    if (!IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly);
    WORD tag = 0;
    *this >> tag;
    return ClassOfTag(tag, expected, schema);
}

const CRuntimeClass* CArchive::ClassOfTag(WORD tag, const CRuntimeClass* expected, UINT* schema)
{
    const CRuntimeClass* type = nullptr;
    UINT readSchema = 0;
    if (tag == kNewClassTag) {
        WORD wSchema = 0, length = 0;
        *this >> wSchema >> length;
        if (length == 0 || length > kMaxClassName)
            AfxThrowArchiveException(CArchiveException::badClass);
        char name[kMaxClassName + 1];
        Get(name, length);
        name[length] = 0;
        type = CRuntimeClass::FromName(name);
        if (!type || !type->m_pfnCreateObject)
            AfxThrowArchiveException(CArchiveException::badClass);
        if (type->m_wSchema != wSchema)
            AfxThrowArchiveException(CArchiveException::badSchema);
        readSchema = wSchema;
        UINT index = NewIndex();
        m_entries[index].type = type;
    } else if (tag & kClassTag) {
        UINT index = tag & ~kClassTag;
        if (index == 0 || index >= m_entries.size() || !m_entries[index].type || m_entries[index].object)
            AfxThrowArchiveException(CArchiveException::badIndex);
        type = m_entries[index].type;
        readSchema = type->m_wSchema;
    } else {
        AfxThrowArchiveException(CArchiveException::badIndex);
    }
    if (expected && !type->IsDerivedFrom(expected))
        AfxThrowArchiveException(CArchiveException::badClass);
    if (schema)
        *schema = readSchema;
    return type;
}

void CArchive::WriteObject(const CObject* object)
{
    if (!IsStoring())
        AfxThrowArchiveException(CArchiveException::readOnly);
    if (!object) {
        *this << kNullTag;
        return;
    }
    for (UINT i = 1; i < m_entries.size(); ++i)
        if (m_entries[i].object == object) {
            *this << (WORD)i;
            return;
        }
    if (!object->IsSerializable())
        AfxThrowArchiveException(CArchiveException::badClass);
    WriteClass(object->GetRuntimeClass());
    UINT index = NewIndex();
    m_entries[index].type = object->GetRuntimeClass();
    m_entries[index].object = object;
    const_cast<CObject*>(object)->Serialize(*this);
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected)
{
    if (!IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly);
    WORD tag = 0;
    *this >> tag;
    if (tag == kNullTag)
        return nullptr;
    if (tag != kNewClassTag && !(tag & kClassTag)) {
        if (tag >= m_entries.size() || !m_entries[tag].object)
            AfxThrowArchiveException(CArchiveException::badIndex);
        CObject* object = const_cast<CObject*>(m_entries[tag].object);
        if (expected && !object->IsKindOf(expected))
            AfxThrowArchiveException(CArchiveException::badClass);
        return object;
    }
    UINT schema = 0;
    const CRuntimeClass* type = ClassOfTag(tag, expected, &schema);
    CObject* object = type->CreateObject();
    if (!object)
        AfxThrowArchiveException(CArchiveException::badClass);
    UINT index = 0;
    try {
        index = NewIndex();
        m_entries[index].type = type;
        m_entries[index].object = object;
        m_nObjectSchema = schema;
        object->Serialize(*this);
    } catch (...) {
        if (index)
            m_entries[index].object = nullptr;
        m_nObjectSchema = (UINT)-1;
        delete object;
        throw;
    }
    m_nObjectSchema = (UINT)-1;
    return object;
}

UINT CArchive::GetObjectSchema()
{
    UINT schema = m_nObjectSchema;
    m_nObjectSchema = (UINT)-1;
    return schema;
}

CArchive& operator<<(CArchive& ar, const CObject* object)
{
    ar.WriteObject(object);
    return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& object)
{
    object = ar.ReadObject(nullptr);
    return ar;
}
