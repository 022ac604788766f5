#include "filetypes/UrlFileType.h"

#include "core/DiskVolume.h"
#include "core/TextSniff.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"

#include <cstring>
#include <memory>
#include <new>

namespace {
DWORD Clamp(ULONGLONG v)
{
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)v;
}
}

const char* CUrlFileType::GetExtension()
{
    return ".URL";
}

int CUrlFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size ||
        (memcmp(header, "[InternetShortcut]", 18) != 0 && memcmp(header, "[DEFAULT]", 9) != 0))
        return 0;
    if (!measure) {
        *size = 0;
        return 1;
    }
    for (int i = 0; i < FILETYPE_HEADER_BYTES; ++i) {
        if (!IsTextChar(header[i])) {
            *size = (DWORD)i;
            return 1;
        }
    }
    if (!doc || !doc->m_volume || doc->m_volume->m_sectorSize == 0)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 1;
    const DWORD s = doc->m_volume->m_sectorSize;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[s]);
    if (!buffer) {
        CloseIfOwn(local, reader);
        return 1;
    }
    // The header was the first bytes; read on behind it.
    ULONGLONG offset = FILETYPE_HEADER_BYTES;
    r->Seek(offset);
    for (;;) {
        size_t got = (size_t)r->Read(buffer.get(), s);
        size_t i = 0;
        while (i < got && IsTextChar(buffer[i]))
            ++i;
        offset += i;
        if (i < got || got < s)
            break;
    }
    *size = Clamp(offset);
    CloseIfOwn(local, reader);
    return 1;
}
