#include "mail/stores/DbxFileHeader.h"

#include "engine/EntryReader.h"
#include "mail/stores/DbxNotices.h"

#include <cstring>

CDbxFileHeader::CDbxFileHeader(CEntryReader* reader)
{
    std::memset(m_bytes, 0, sizeof m_bytes);
    Read(reader);
}

void CDbxFileHeader::Read(CEntryReader* reader)
{
    if (!reader) {
        DbxDebugLine("Error reading object from input stream !");
        return;
    }
    reader->Seek(0);
    m_bytesRead = (DWORD)reader->Read(m_bytes, kSize);
}

DWORD CDbxFileHeader::GetValue(DWORD n) const
{
    if (n >= kWordCount)
        return 0;
    const BYTE* p = m_bytes + 4 * n;
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}
