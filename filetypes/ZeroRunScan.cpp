#include "filetypes/ZeroRunScan.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"

#include <cstring>
#include <memory>
#include <new>

namespace {
// Four zero bytes start at one of the positions 0 .. last.
bool HasZeroRun(const BYTE* buffer, size_t last)
{
    size_t i = 0;
    while (i <= last) {
        const void* hit = memchr(buffer + i, 0, last + 1 - i);
        if (!hit)
            return false;
        i = (size_t)((const BYTE*)hit - buffer);
        size_t run = 1;
        while (run < 4 && buffer[i + run] == 0)
            ++run;
        if (run == 4)
            return true;
        i += run;
    }
    return false;
}
}

namespace {
bool g_zeroRunSize = false;
}

bool IsZeroRunSize()
{
    return g_zeroRunSize;
}

void ClearZeroRunSize()
{
    g_zeroRunSize = false;
}

int MeasureByZeroRun(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size)
{
    if (!doc || !doc->m_volume || !size)
        return 0;
    const ULONGLONG c = (ULONGLONG)doc->m_volume->m_sectorSize * doc->m_volume->m_sectorsPerCluster;
    if (c < 8 || c > 0x4000000)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[2 * c]());
    if (!buffer) {
        CloseIfOwn(local, reader);
        return 0;
    }
    // The second read overwrites the first: the cluster of the header is not
    // scanned.
    r->Seek(0);
    r->Read(buffer.get(), (size_t)c);
    r->Read(buffer.get(), (size_t)c);
    for (ULONGLONG covered = c; covered < ZERO_RUN_SCAN_LIMIT; covered += c) {
        ULONGLONG n = r->Read(buffer.get() + c, (size_t)c);
        if (n < 5)
            break;
        if (HasZeroRun(buffer.get(), (size_t)(n - 5)))
            break;
        memcpy(buffer.get(), buffer.get() + c, (size_t)c);
    }
    ULONGLONG end = r->GetPosition();
    *size = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)end;
    g_zeroRunSize = true;
    CloseIfOwn(local, reader);
    return 1;
}
