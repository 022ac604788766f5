/*
 * Reads metadata, finds markers and parses date texts for raw pictures. The two functions that
 * touch content get a reader from OpenEntryAt and pass it through CloseIfOwn once reading ends.
 * The date parser works on the given text alone.
 */
#include "filetypes/RawMeasures.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

int ReadRawMetadata(
    CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, CPhotoMetaInfo* info, DWORD* size)
{
    IPictureMeasures* measures = GetPictureMeasures();
    if (!measures || !info)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    measures->ParsePhotoMeta(r, info);
    CloseIfOwn(local, reader);
    // A zero length leaves the caller's size as it was; one beyond 32 bits is stored as 0.
    if (size && info->m_length)
        *size = info->m_length > 0xFFFFFFFFull ? 0 : (DWORD)info->m_length;
    return 1;
}

LONGLONG FindRawMarker(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const char* marker,
    ULONGLONG limit, DWORD* cluster)
{
    if (!doc || !doc->m_volume)
        return -1;
    DWORD c = doc->m_volume->m_sectorSize * doc->m_volume->m_sectorsPerCluster;
    if (cluster)
        *cluster = c;
    // Four-byte compares start as late as c - 1 and end at c + 2, which must lie inside the 2c
    // buffer.
    if (c < 4)
        return -1;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[(size_t)c * 2]);
    if (!buffer)
        return -1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return -1;
    LONGLONG found = -1;
    if (r->ReadAt(buffer.get(), 0, c) == c) {
        ULONGLONG covered = c;
        while (covered < limit) {
            if (r->ReadAt(buffer.get() + c, covered, c) != c)
                break;
            // Starts lie in the first half only; the second half completes a marker that straddles
            // the cluster boundary.
            for (DWORD i = 0; i < c; ++i)
                if (memcmp(buffer.get() + i, marker, 4) == 0) {
                    // The buffer begins at covered - c: with c = 4096, covered = 8192 and i = 10,
                    // the offset is 4106.
                    found = (LONGLONG)(covered - c + i);
                    break;
                }
            if (found >= 0)
                break;
            memmove(buffer.get(), buffer.get() + c, c);
            covered += c;
        }
    }
    CloseIfOwn(local, reader);
    return found;
}

void ParseRawDate(const char* text, size_t length, SYSTEMTIME* out)
{
    memset(out, 0, sizeof *out);
    // The text may lack a terminator, so the copy stops at length and gives sscanf a terminated
    // string.
    std::string s(text, strnlen(text, length));
    int v[6] = {};
    sscanf(s.c_str(), "%d:%d:%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    out->wYear = (WORD)v[0];
    out->wMonth = (WORD)v[1];
    out->wDay = (WORD)v[2];
    out->wHour = (WORD)v[3];
    out->wMinute = (WORD)v[4];
    out->wSecond = (WORD)v[5];
}
