#include "filetypes/Ole2Probe.h"

#include "engine/EntryReader.h"
#include "filetypes/Ole2DocumentChecks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

namespace {

const DWORD kSector = 512;
// The longest summary title a proposed name takes.
const size_t kTitleBytes = 250;
const BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

Ole2ProbeResult theProbe;

bool IsChainEnd(DWORD v)
{
    return v == 0xFFFFFFFFu || v == 0xFFFFFFFEu || v == 0xFFFFFFFDu;
}

// The UTF-16LE name at entry starts with prefix (a byte, or 0 for none)
// and the ASCII text; with terminated the byte after them is zero.
bool NameIs(const BYTE* entry, BYTE prefix, const char* text, bool terminated)
{
    size_t at = 0;
    if (prefix) {
        if (entry[0] != prefix || entry[1] != 0)
            return false;
        at = 2;
    }
    for (const char* c = text; *c; ++c, at += 2)
        if (entry[at] != (BYTE)*c || entry[at + 1] != 0)
            return false;
    return !terminated || entry[at] == 0;
}

// The kind a directory entry names; with officeOnly only Word, Excel,
// PowerPoint and HWP 5. 0 for none.
int EntryKind(const BYTE* entry, bool officeOnly)
{
    if (NameIs(entry, 0, "WordDocument", true))
        return OLE2_KIND_WORD;
    if (NameIs(entry, 0, "Workbook", true) || NameIs(entry, 0, "Book", true))
        return OLE2_KIND_EXCEL;
    if (NameIs(entry, 0, "PowerPoint Document", true))
        return OLE2_KIND_POWERPOINT;
    if (NameIs(entry, 0x05, "HwpSummaryInformation", true))
        return OLE2_KIND_HWP5;
    if (officeOnly)
        return 0;
    if (NameIs(entry, 0, "Contents", false))
        return OLE2_KIND_CONTENTS;
    if (NameIs(entry, 0, "FDMIndex", false))
        return OLE2_KIND_FDM_INDEX;
    if (NameIs(entry, 0, "Hint", false))
        return OLE2_KIND_HINT;
    if (NameIs(entry, 0, "VisioDocument", false))
        return OLE2_KIND_VISIO;
    if (NameIs(entry, 0, "Escher", false))
        return OLE2_KIND_ESCHER;
    return 0;
}

}

// The FAT loading and the directory walk. F and D are checked by the
// caller. The table grows with the sectors read; entries not read are zero.
// With strict, an unreadable or out-of-bound directory sector fails the walk;
// otherwise the bound ends it and a short read is tested with zeros behind.
Ole2WalkResult WalkOle2Directory(CEntryReader* reader, const BYTE* header, bool strict,
                                 const std::function<bool(const BYTE* sector)>& visit, std::vector<DWORD>* fatOut)
{
    const DWORD fatCount = ReadLe32At(header + 0x2C);
    const DWORD difCount = ReadLe32At(header + 0x48);
    const ULONGLONG tableSectors = (ULONGLONG)fatCount + difCount;
    const ULONGLONG tableEntries = tableSectors * (kSector / 4);
    const ULONGLONG bound = tableSectors * 65536 + kSector;
    std::vector<DWORD> local;
    std::vector<DWORD>& fat = fatOut ? *fatOut : local;
    fat.clear();
    BYTE sector[kSector];
    auto offsetOf = [](DWORD s) { return ((ULONGLONG)s + 1) * kSector; };
    auto readSector = [&](DWORD s) { return reader->ReadAt(sector, offsetOf(s), kSector) == kSector; };
    auto full = [&]() { return fat.size() >= tableEntries; };
    // 1 appended, 0 beyond the bound, -1 failed read.
    auto appendFat = [&](DWORD s) {
        if (offsetOf(s) > bound)
            return 0;
        if (!readSector(s))
            return -1;
        for (DWORD i = 0; i < kSector; i += 4)
            fat.push_back(ReadLe32At(sector + i));
        return 1;
    };
    bool loaded = true;
    for (DWORD j = 0; j < fatCount && j < 109 && !full(); ++j) {
        int r = appendFat(ReadLe32At(header + 0x4C + 4 * j));
        if (r < 0)
            return OLE2_WALK_FAILED;
        if (r == 0) {
            loaded = false;
            break;
        }
    }
    DWORD difSector = ReadLe32At(header + 0x44);
    std::unordered_set<DWORD> seenDif;
    for (DWORD d = 0; loaded && d < difCount && !full(); ++d) {
        if (offsetOf(difSector) > bound) {
            loaded = false;
            break;
        }
        if (!seenDif.insert(difSector).second)
            break;
        BYTE dif[kSector];
        if (reader->ReadAt(dif, offsetOf(difSector), kSector) != kSector)
            return OLE2_WALK_FAILED;
        for (DWORD i = 0; i < 127 && !full(); ++i) {
            DWORD s = ReadLe32At(dif + 4 * i);
            if (IsChainEnd(s))
                break;
            int r = appendFat(s);
            if (r < 0)
                return OLE2_WALK_FAILED;
            if (r == 0) {
                loaded = false;
                break;
            }
        }
        difSector = ReadLe32At(dif + 508);
    }
    if (!loaded)
        return strict ? OLE2_WALK_FAILED : OLE2_WALK_TABLE_BEYOND;

    std::unordered_set<DWORD> seen;
    DWORD current = ReadLe32At(header + 0x30);
    for (ULONGLONG steps = 0; !IsChainEnd(current) && steps < tableEntries; ++steps) {
        if (!seen.insert(current).second)
            break;
        if (offsetOf(current) > bound)
            return strict ? OLE2_WALK_FAILED : OLE2_WALK_DIRECTORY_BEYOND;
        memset(sector, 0, sizeof sector);
        if (reader->ReadAt(sector, offsetOf(current), kSector) != kSector && strict)
            return OLE2_WALK_FAILED;
        if (visit(sector))
            break;
        if ((ULONGLONG)current * 4 >= tableSectors * kSector)
            break;
        DWORD next = current < fat.size() ? fat[current] : 0;
        if (!IsChainEnd(next) && (ULONGLONG)next * 4 >= tableSectors * kSector)
            break;
        current = next;
    }
    return OLE2_WALK_DONE;
}

ULONGLONG Ole2UsedLength(const std::vector<DWORD>& fat)
{
    for (size_t n = fat.size(); n > 0; --n)
        if (fat[n - 1] != 0xFFFFFFFFu)
            return ((ULONGLONG)n + 1) * kSector;
    return 0;
}

namespace {

// The walk that tells the kind: the last known entry of the first directory
// sector that holds one.
Ole2WalkResult WalkForKind(CEntryReader* reader, const BYTE* header, bool officeOnly, bool strict, int* kind,
                           std::vector<DWORD>* fat = nullptr)
{
    *kind = 0;
    return WalkOle2Directory(
        reader, header, strict,
        [&](const BYTE* sector) {
            for (int e = 0; e < 4; ++e)
                if (int k = EntryKind(sector + 128 * e, officeOnly))
                    *kind = k;
            return *kind != 0;
        },
        fat);
}

}

bool IsOle2FatCountPossible(const BYTE* header)
{
    return (ULONGLONG)ReadLe32At(header + 0x2C) <= (ULONGLONG)127 * ReadLe32At(header + 0x48) + 109;
}

Ole2ProbeResult& GetOle2Probe()
{
    return theProbe;
}

void ResetOle2Probe()
{
    // The title is read only with hasTitle set.
    theProbe.kind = theProbe.walkKind = OLE2_KIND_NONE;
    theProbe.size = 0;
    theProbe.hasTitle = 0;
    theProbe.title[0] = 0;
}

void SetOle2ProbeFromFatCount(DWORD fatSectors)
{
    theProbe.kind = OLE2_KIND_WORD;
    ULONGLONG size = (ULONGLONG)fatSectors * 65536;
    theProbe.size = size >= 104857600 ? 0 : (DWORD)size;
}

DWORD ReadLe16At(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}

DWORD ReadLe32At(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

ULONGLONG ReadLe64At(const BYTE* p)
{
    return (ULONGLONG)ReadLe32At(p) | ((ULONGLONG)ReadLe32At(p + 4) << 32);
}

bool IsOle2Header(const BYTE* header)
{
    if (!header || memcmp(header, kSignature, sizeof kSignature) != 0)
        return false;
    for (int i = 8; i < 24; ++i)
        if (header[i])
            return false;
    return true;
}

int MatchOle2Kind(int kind, int sizesApply, DWORD* size, char* name, const char* nameFormat)
{
    if (theProbe.kind != kind) {
        if (size)
            *size = 0;
        return 0;
    }
    if (size)
        *size = sizesApply ? theProbe.size : 0;
    if (theProbe.hasTitle && name && nameFormat)
        snprintf(name, 1024, nameFormat, theProbe.title);
    return 1;
}

int ProbeOle2Document(CEntryReader* reader, const BYTE* header)
{
    theProbe.kind = theProbe.walkKind = OLE2_KIND_NONE;
    theProbe.hasTitle = 0;
    if (!IsOle2Header(header))
        return 0;
    memset(theProbe.title, 0, sizeof theProbe.title);
    if (!reader)
        return 0;
    if (!IsOle2FatCountPossible(header)) {
        theProbe.kind = theProbe.walkKind = OLE2_KIND_OTHER;
        return 1;
    }
    const DWORD fatCount = ReadLe32At(header + 0x2C);
    const DWORD difCount = ReadLe32At(header + 0x48);
    if (difCount > 512)
        return 0;
    int kind = 0;
    std::vector<DWORD> fat;
    Ole2WalkResult walk = WalkForKind(reader, header, false, false, &kind, &fat);
    if (walk == OLE2_WALK_FAILED)
        return 0;
    // The file ends with its last sector in use; the FAT's capacity only
    // when the FAT could not be read whole.
    ULONGLONG size = ((ULONGLONG)fatCount + difCount) * 65536 + kSector;
    if (walk != OLE2_WALK_TABLE_BEYOND)
        if (ULONGLONG used = Ole2UsedLength(fat))
            size = std::min(size, used);
    theProbe.size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)size;
    if (!kind) {
        theProbe.kind = OLE2_KIND_OTHER;
        theProbe.hasTitle = 0;
        return 0;
    }
    theProbe.kind = theProbe.walkKind = kind;
    // The summary's title (else author) names the file: at most 250 bytes,
    // and "." names nothing.
    if (IOle2DocumentChecks* checks = GetOle2DocumentChecks()) {
        char title[kTitleBytes + 1] = {};
        if (checks->ReadSummaryTitle(reader, title, sizeof title) && strcmp(title, ".") != 0) {
            snprintf(theProbe.title, sizeof theProbe.title, "%s", title);
            theProbe.hasTitle = 1;
        }
    }
    return 0;
}

int DetectOle2DocumentKind(CEntryReader* reader)
{
    if (!reader)
        return 0;
    BYTE header[kSector];
    reader->Seek(0);
    if (reader->ReadAt(header, 0, kSector) != kSector || !IsOle2Header(header))
        return 0;
    if (!IsOle2FatCountPossible(header) || ReadLe32At(header + 0x48) >= 513)
        return 0;
    int kind = 0;
    if (WalkForKind(reader, header, true, true, &kind) != OLE2_WALK_DONE)
        return 0;
    return kind;
}
