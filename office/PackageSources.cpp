#include "office/PackageSources.h"

#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "platform/win32/StdioFiles.h"

#include <cstring>

namespace {
// New position for a seek over size bytes, or false when it leaves 0..size.
bool SeekTarget(ULONGLONG position, ULONGLONG size, LONGLONG offset, int origin, ULONGLONG& out)
{
    LONGLONG base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = (LONGLONG)position;
        break;
    case 2:
        base = (LONGLONG)size;
        break;
    default:
        return false;
    }
    if ((offset < 0 && -offset > base) || (offset > 0 && (ULONGLONG)offset > size - (ULONGLONG)base))
        return false;
    out = (ULONGLONG)(base + offset);
    return true;
}
}

CFilePackageSource::~CFilePackageSource()
{
    Close();
}

BOOL CFilePackageSource::Open(const char* path)
{
    Close();
    if (!path || !*path)
        return FALSE;
    m_file = win_fopen(path, "rb");
    if (!m_file)
        return FALSE;
    LONGLONG size = -1;
    if (win_fseek(m_file, 0, SEEK_END) == 0)
        size = win_ftell(m_file);
    if (size < 0 || win_fseek(m_file, 0, SEEK_SET) != 0) {
        Close();
        return FALSE;
    }
    m_size = (ULONGLONG)size;
    m_position = 0;
    m_path = path;
    return TRUE;
}

std::string CFilePackageSource::GetName() const
{
    size_t slash = m_path.find_last_of('\\');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

void CFilePackageSource::Close()
{
    if (m_file)
        win_fclose(m_file);
    m_file = nullptr;
    m_size = m_position = 0;
}

BOOL CFilePackageSource::IsEof() const
{
    return !m_file || m_position >= m_size;
}

ULONGLONG CFilePackageSource::Tell() const
{
    return m_position;
}

BOOL CFilePackageSource::Seek(LONGLONG offset, int origin)
{
    ULONGLONG target;
    if (!m_file || !SeekTarget(m_position, m_size, offset, origin, target))
        return FALSE;
    if (win_fseek(m_file, (LONGLONG)target, SEEK_SET) != 0)
        return FALSE;
    m_position = target;
    return TRUE;
}

BOOL CFilePackageSource::ReadExact(void* buffer, size_t capacity, size_t count)
{
    if (!m_file || count > capacity)
        return FALSE;
    size_t got = win_fread(buffer, 1, count, m_file);
    m_position += got;
    return got == count;
}

CReaderPackageSource::CReaderPackageSource(CEntryReader* reader, std::string name)
    : m_reader(reader), m_name(std::move(name))
{
    if (m_reader)
        m_reader->Seek(0);
}

std::string CReaderPackageSource::GetName() const
{
    if (!m_name.empty())
        return m_name;
    const char* name = m_reader ? m_reader->GetEntryName() : nullptr;
    return name ? name : "";
}

BOOL CReaderPackageSource::IsEof() const
{
    return !m_reader || m_reader->IsAtEnd();
}

ULONGLONG CReaderPackageSource::Tell() const
{
    return m_reader ? m_reader->GetPosition() : 0;
}

BOOL CReaderPackageSource::Seek(LONGLONG offset, int origin)
{
    ULONGLONG target;
    if (!m_reader || !SeekTarget(m_reader->GetPosition(), m_reader->GetSize(), offset, origin, target))
        return FALSE;
    m_reader->Seek(target);
    return TRUE;
}

BOOL CReaderPackageSource::ReadExact(void* buffer, size_t capacity, size_t count)
{
    if (!m_reader || count > capacity)
        return FALSE;
    return m_reader->Read(buffer, count) == count;
}

ULONGLONG CReaderPackageSource::GetSize() const
{
    return m_reader ? m_reader->GetSize() : 0;
}

CVolumePackageSource::CVolumePackageSource() : CReaderPackageSource(nullptr) {}

CVolumePackageSource::~CVolumePackageSource()
{
    Close();
}

BOOL CVolumePackageSource::Open(CDiskVolume* volume, const CFileRecord* record, int fatCopy)
{
    Close();
    if (!volume || !record)
        return FALSE;
    m_own = std::make_unique<CEntryReader>(volume);
    if (!m_own->Open(record, fatCopy, TRUE)) {
        m_own.reset();
        return FALSE;
    }
    m_reader = m_own.get();
    m_reader->Seek(0);
    return TRUE;
}

void CVolumePackageSource::Close()
{
    if (m_own)
        m_own->Close();
    m_own.reset();
    m_reader = nullptr;
}

BOOL CMemoryPackageSource::Seek(LONGLONG offset, int origin)
{
    ULONGLONG target;
    if (!SeekTarget(m_position, m_size, offset, origin, target))
        return FALSE;
    m_position = (size_t)target;
    return TRUE;
}

BOOL CMemoryPackageSource::ReadExact(void* buffer, size_t capacity, size_t count)
{
    if (count > capacity)
        return FALSE;
    size_t n = std::min(count, m_size - m_position);
    if (n)
        memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n == count;
}
