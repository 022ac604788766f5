/*
 * Loads a run of bytes from the store into a buffer the object owns, and interprets it by its
 * length alone: 0x618 bytes carry a text, 0x108 bytes start with a FILETIME. Reading happens once,
 * in the constructor; the getters test m_data because a refused read leaves it null while m_length
 * keeps the requested value.
 */
#include "mail/stores/DbxObject.h"

#include "core/CheckedAlloc.h"
#include "engine/EntryReader.h"
#include "mail/stores/DbxNotices.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/Time.h"

#include <cstdio>
#include <cstring>

CDbxObject::CDbxObject(CEntryReader* reader, DWORD address, DWORD length)
{
    Clear();
    m_address = address;
    m_length = length;
    if (m_length)
        Read(reader);
}

CDbxObject::~CDbxObject()
{
    MemFree(m_data);
}

void CDbxObject::Clear()
{
    m_address = 0;
    m_length = 0;
    m_data = nullptr;
}

void CDbxObject::Read(CEntryReader* reader)
{
    if (!reader) {
        DbxDebugLine("Error reading object from input stream !");
        return;
    }
    // Never more than the file holds behind the address.
    ULONGLONG size = reader->GetSize();
    // Testing the address first keeps the subtraction from wrapping. With 4,096 bytes in the file,
    // 1,560 bytes at 4000 are refused, as only 96 remain.
    if (m_address >= size || m_length > size - m_address)
        return;
    try {
        // The extra zero byte ends the embedded text even when its 1,299 bytes (1,560 - 261) hold
        // no zero.
        m_data = (BYTE*)CheckedMalloc((size_t)m_length + 1);
    } catch (CMemoryException* e) {
        e->Delete();
        DbxNotice("Error allocating memory !");
        return;
    }
    std::memset(m_data, 0, (size_t)m_length + 1);
    reader->Seek(m_address);
    reader->Read(m_data, m_length);
}

const char* CDbxObject::GetEmbeddedText() const
{
    if (m_length != 0x618 || !m_data)
        return nullptr;
    return (const char*)m_data + 261;
}

std::string CDbxObject::GetTimeText() const
{
    if (m_length != 0x108 || !m_data)
        return std::string();
    FILETIME time;
    // Copied out because the byte buffer holds no FILETIME object to point at.
    std::memcpy(&time, m_data, sizeof time);
    return FileTimeToText(time);
}

std::string CDbxObject::FileTimeToText(const FILETIME& time)
{
    FILETIME local;
    if (!FileTimeToLocalFileTime(&time, &local))
        return "Error converting to local time !";
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&local, &st))
        return "Error converting to system time !";
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}
