#include "filetypes/WordProcessorHeads.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Mbcs.h"

#include <cstdio>
#include <cstring>

namespace {
const DWORD kSector = 512;
const DWORD kEntry = 128;

// The UTF-16LE name at entry begins with the code unit prefix (0 for none)
// and the ASCII text, compared over exactly those bytes.
bool NameBegins(const BYTE* entry, WORD prefix, const char* text)
{
    size_t at = 0;
    if (prefix) {
        if (ReadLe16At(entry) != prefix)
            return false;
        at = 2;
    }
    for (const char* c = text; *c; ++c, at += 2)
        if (entry[at] != (BYTE)*c || entry[at + 1] != 0)
            return false;
    return true;
}

ULONGLONG SectorOffset(DWORD sector)
{
    return ((ULONGLONG)sector + 1) * kSector;
}
}

bool IsPlainWordProcessorHeader(const BYTE* header, DWORD version, int field40NonZero)
{
    static const BYTE kHead[16] = {'D', 'O', 'C', 0, 0, 0, 0, 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (!header || memcmp(header, kHead, sizeof kHead) != 0 || ReadLe32At(header + 16) != version)
        return false;
    return field40NonZero < 0 || (ReadLe32At(header + 40) != 0) == (field40NonZero != 0);
}

int ScanIchitaroDirectory(const BYTE* sectors, DWORD length, int* summaryFound, int* lineMarkFound,
                          int* indexFound)
{
    if (!sectors || !length || length % kSector || !summaryFound || !lineMarkFound || !indexFound)
        return 0;
    for (DWORD at = 0; at < length; at += kEntry) {
        const BYTE* entry = sectors + at;
        if (NameBegins(entry, 0x0004, "JSRV_SummaryInformation"))
            *summaryFound = 1;
        if (NameBegins(entry, 0, "LineMark"))
            *lineMarkFound = 1;
        if (NameBegins(entry, 0, "FDMIndex"))
            *indexFound = 1;
    }
    return 1;
}

int WalkIchitaroDirectory(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                          const BYTE* header, int* summaryFound, int* lineMarkFound, int* indexFound)
{
    if (!IsOle2Header(header))
        return 0;
    CEntryReader local;
    CEntryReader* content = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!content)
        return 0;
    if (!IsOle2FatCountPossible(header)) {
        CloseIfOwn(local, reader);
        GetOle2Probe().kind = GetOle2Probe().walkKind = OLE2_KIND_OTHER;
        return -1;
    }
    if (ReadLe32At(header + 0x48) > 512) {
        CloseIfOwn(local, reader);
        return 0;
    }
    Ole2WalkResult r = WalkOle2Directory(content, header, false, [&](const BYTE* sector) {
        ScanIchitaroDirectory(sector, kSector, summaryFound, lineMarkFound, indexFound);
        return *summaryFound && *lineMarkFound;
    });
    CloseIfOwn(local, reader);
    return r == OLE2_WALK_DONE || r == OLE2_WALK_DIRECTORY_BEYOND;
}

int MatchFirstDirectoryEntry(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                             const BYTE* header, const char* prefix, DWORD* size, char* name,
                             const char* nameFormat)
{
    if (size)
        *size = 0;
    if (!IsOle2Header(header))
        return 0;
    const DWORD dir = (ReadLe32At(header + 0x30) + 1) * kSector;
    const DWORD limit = ((ReadLe32At(header + 0x2C) + ReadLe32At(header + 0x48)) * 65536u) | kSector;
    if (limit < dir)
        return 0;
    CEntryReader local;
    CEntryReader* content = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!content)
        return 0;
    BYTE sector[kSector] = {};
    content->ReadAt(sector, dir, kSector);
    CloseIfOwn(local, reader);
    bool found = false;
    for (DWORD at = 0; at < kSector && !found; at += kEntry)
        found = NameBegins(sector + at, 0, prefix);
    if (!found)
        return 0;
    // The probe of this detection measured where the file's last used
    // sector ends; else the tables' capacity.
    const Ole2ProbeResult& probe = GetOle2Probe();
    if (size)
        *size = probe.size && probe.size < limit ? probe.size : limit;
    if (probe.hasTitle && name && nameFormat)
        snprintf(name, 1024, nameFormat, probe.title);
    return 1;
}

bool HasOasysDocumentStreams(const BYTE* buffer)
{
    if (!buffer)
        return false;
    bool document = false, format = false;
    for (int e = 0; e < 8; ++e) {
        const BYTE* entry = buffer + e * kEntry;
        DWORD n = ReadLe16At(entry + 64);
        if (n == 0 || n > 64)
            break;
        // The name in the ANSI code page, unit by unit; a unit without a form
        // there is left out.
        char text[1024] = {};
        size_t out = 0;
        for (DWORD i = 0; i + 1 < n; i += 2) {
            WCHAR unit = (WCHAR)ReadLe16At(entry + i);
            if (!unit)
                break;
            BYTE bytes[2];
            int k = NativeUnitBytes(CP_ACP, unit, bytes);
            for (int j = 0; j < k && out + 1 < sizeof text; ++j)
                text[out++] = (char)bytes[j];
        }
        _mbsupr(text);
        if (strstr(text, ".DOC"))
            document = true;
        else if (strstr(text, ".FMT"))
            format = true;
    }
    return document && format;
}
