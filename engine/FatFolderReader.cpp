/*
 * Classifies the 32-byte entries of a FAT folder and turns them into file records, walking the
 * folder sector by sector. Open picks the first sector and notes whether the folder's cluster is
 * free; that flag then chooses between following the FAT chain and stepping through free clusters.
 * ReadEntry draws slots from NextEntrySlot, which loads sectors through ReadNextSector and
 * StepCluster, gathers long-name parts in m_run and hands the closing 8.3 entry to FillRecord.
 * ParseEntryRun does the same for entries in memory, with stricter rules and a run of its own.
 * Bind and Open have to come before ReadEntry.
 */
#include "engine/FatFolderReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/FileNames.h"
#include "engine/FileRecord.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {
const BYTE DELETED_MARK = 0xE5;
const BYTE KANJI_E5_MARK = 0x05;
const BYTE ATTR_LONG_NAME = 0x0F;
const BYTE ATTR_LABEL = 0x08;
const BYTE ATTR_FOLDER = 0x10;
const BYTE CASE_LOWER_BASE = 0x08;
const BYTE CASE_LOWER_EXT = 0x10;
// Offsets of the 13 characters of a long-name part.
const int LFN_CHAR_OFFSETS[LFN_CHARS_PER_PART] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// Sectors tested by IsFatDirectorySector.
const int DIR_TEST_ENTRIES = 16;

bool IsRefusedNameByte(BYTE c)
{
    return c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
           c == '>' || c == '|';
}

// Name or extension bytes: double-byte pairs pass, other bytes at least 0x20
// and outside the refused set, blanks only trailing.
bool AreValidShortNameBytes(const BYTE* p, int count)
{
    bool blank = false;
    for (int i = 0; i < count; ++i) {
        BYTE c = p[i];
        // The second byte of a pair is not tested, because a trail byte may have the value of a
        // refused character, as 0x7C has that of '|'. A lead byte in the last place simply ends
        // the loop.
        if (c & 0x80) {
            if (blank)
                return false;
            ++i; // the byte after a high-bit byte belongs to it
            continue;
        }
        if (IsRefusedNameByte(c))
            return false;
        if (c == ' ')
            blank = true;
        else if (blank)
            return false;
    }
    return true;
}

// UTF-16 to code page 932; false when a character has no form there (not
// even a run-local code: every one is taken).
bool WideToCp932(const WCHAR* text, int count, std::string& out)
{
    bool ascii = true;
    for (int i = 0; i < count; ++i)
        if (text[i] >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        out.assign(count, '\0');
        for (int i = 0; i < count; ++i)
            out[i] = (char)text[i];
        return true;
    }
    // Code page 932 takes at most two bytes a character, so even the 63 * 13 = 819 characters of a
    // full accumulator fit.
    char buffer[LFN_SLOTS * LFN_CHARS_PER_PART * 2 + 2];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(932, 0, text, count, buffer, (int)sizeof buffer, nullptr, &usedDefault);
    if (n <= 0 || usedDefault)
        return false;
    out.assign(buffer, (size_t)n);
    return true;
}

// Rotates the sum right by one bit and adds the next name byte, modulo 256: a sum of 0x01 followed
// by 'A' (0x41) gives 0x80 + 0x41 = 0xC1. Long-name parts carry this value in byte 13, which is
// how FillRecord tells that a live run belongs to the 8.3 entry after it.
BYTE ShortNameChecksum(const BYTE* entry)
{
    BYTE sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = (BYTE)(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    return sum;
}

// The 8.3 text with the case of byte 12 (0x08 lower-case name, 0x10
// lower-case extension), as the system shows such names.
std::string ShortNameForDisplay(const BYTE* entry, const char* shortName)
{
    std::string name = shortName;
    BYTE flags = entry[12];
    if (!(flags & (CASE_LOWER_BASE | CASE_LOWER_EXT)))
        return name;
    size_t dot = name.find('.');
    size_t baseEnd = dot == std::string::npos ? name.size() : dot;
    for (size_t i = 0; i < name.size(); ++i) {
        BYTE c = (BYTE)name[i];
        // A deleted mark stands alone; other high bytes lead a pair.
        if (i == 0 && (c == DELETED_MARK || c == KANJI_E5_MARK) && entry[0] == DELETED_MARK)
            continue;
        if (c & 0x80) {
            ++i;
            continue;
        }
        bool lower = i < baseEnd ? (flags & CASE_LOWER_BASE) : (flags & CASE_LOWER_EXT);
        if (lower && c >= 'A' && c <= 'Z')
            name[i] = (char)(c + 32);
    }
    return name;
}

FILETIME DosTime(WORD date, WORD time)
{
    FILETIME ft{};
    if (!DosDateTimeToFileTime(date, time, &ft))
        ft = FILETIME{};
    return ft;
}
}

int ClassifyFatDirEntry(const CDiskVolume& volume, const BYTE* entry)
{
    BYTE attr = entry[11];
    if (entry[0] == 0)
        return FAT_ENTRY_UNUSABLE;
    if ((attr & ATTR_FOLDER) && (attr & ATTR_LABEL))
        return FAT_ENTRY_UNUSABLE;
    // This test has to come before the label test, because 0x0F contains the label bit 0x08 and a
    // long-name part would otherwise be judged as a label.
    if (attr == ATTR_LONG_NAME)
        return IsWellFormedLongNameEntry(entry) ? FAT_ENTRY_LONG_NAME : FAT_ENTRY_UNUSABLE;
    if (attr & ATTR_LABEL)
        return GetLe16(entry + 26) == 0 && GetLe32(entry + 28) == 0 ? FAT_ENTRY_EMPTY_LABEL : FAT_ENTRY_UNUSABLE;
    // A cluster out of range has a class of its own because ReadEntry passes over such an entry,
    // while an unusable one can end the folder.
    if (volume.GetDirEntryFirstCluster(entry) > volume.GetLastClusterNumber())
        return FAT_ENTRY_CLUSTER_BEYOND;
    ULONGLONG limit = volume.m_clusterCount + 1;
    if (volume.m_clusterSize != 0 && limit <= 0xFFFFFFFFull) {
        // Rounds the size up to clusters: 4,097 bytes in 4,096-byte clusters need 2. The sum is
        // 64-bit so that a size near 0xFFFFFFFF cannot wrap to a small count and pass.
        ULONGLONG clusters = ((ULONGLONG)GetLe32(entry + 28) + volume.m_clusterSize - 1) / volume.m_clusterSize;
        if (clusters >= limit)
            return FAT_ENTRY_UNUSABLE;
    }
    if (attr & ATTR_FOLDER)
        return FAT_ENTRY_FOLDER;
    return IsValidShortNameEntry(entry) ? FAT_ENTRY_FILE : FAT_ENTRY_UNUSABLE;
}

int FormatFatShortName(const BYTE* entry, char* out)
{
    out[0] = 0;
    if (entry[0] == 0)
        return 0;
    int n = 0;
    for (int i = 0; i < 8 && entry[i] != ' ' && entry[i] != 0; ++i)
        out[n++] = (char)entry[i];
    if (entry[8] != ' ' || entry[9] != ' ' || entry[10] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < 11 && entry[i] != ' ' && entry[i] != 0; ++i)
            out[n++] = (char)entry[i];
    }
    out[n] = 0;
    return 1;
}

int GetLfnLastOrdinal(const BYTE* entry)
{
    if (entry[0] > 0x40 && entry[0] <= 0x40 + LFN_MAX_PARTS)
        return entry[0] - 0x40;
    return 0;
}

int CopyLfnChars(const BYTE* entry, WCHAR* out)
{
    int n = 0;
    for (int offset : LFN_CHAR_OFFSETS) {
        WCHAR c = GetLe16(entry + offset);
        if (c == 0)
            break;
        out[n++] = c;
    }
    return n * 2;
}

int IsWellFormedLongNameEntry(const BYTE* entry)
{
    if (entry[12] != 0 || GetLe16(entry + 26) != 0)
        return 0;
    return GetLe16(entry + 1) != 0;
}

int IsValidLongNameEntry(const BYTE* entry)
{
    if (!IsWellFormedLongNameEntry(entry))
        return 0;
    WCHAR chars[LFN_CHARS_PER_PART];
    int n = CopyLfnChars(entry, chars) / 2;
    std::string text;
    return WideToCp932(chars, n, text) ? 1 : 0;
}

int IsValidShortNameEntry(const BYTE* entry)
{
    if (entry[0] == KANJI_E5_MARK || entry[0] == DELETED_MARK)
        return 1;
    if (!AreValidShortNameBytes(entry, 8) || !AreValidShortNameBytes(entry + 8, 3))
        return 0;
    FILETIME ft;
    WORD created = GetLe16(entry + 16);
    if (created != 0 && !DosDateTimeToFileTime(created, GetLe16(entry + 14), &ft))
        return 0;
    WORD written = GetLe16(entry + 24);
    if (written != 0 && !DosDateTimeToFileTime(written, GetLe16(entry + 22), &ft))
        return 0;
    return 1;
}

int IsValidFatFileEntry(const BYTE* entry, const CDiskVolume& volume)
{
    if (entry[11] & (0x80 | 0x40 | ATTR_LABEL))
        return 0;
    if (!IsValidShortNameEntry(entry))
        return 0;
    if (volume.GetDirEntryFirstCluster(entry) > volume.GetLastClusterNumber() || volume.m_clusterSize == 0)
        return 0;
    return GetLe32(entry + 28) / volume.m_clusterSize <= volume.GetLastClusterNumber();
}

int IsFatDirectorySector(const BYTE* entries, ULONGLONG cluster, const CDiskVolume& volume)
{
    if (entries[0] == '.' && (ULONGLONG)volume.GetDirEntryFirstCluster(entries) != cluster)
        return 0;
    bool anyValid = false;
    bool emptySeen = false;
    for (int i = 0; i < DIR_TEST_ENTRIES; ++i) {
        const BYTE* e = entries + i * FAT_ENTRY_SIZE;
        if (IsLongNameAttribute(e)) {
            if (!IsValidLongNameEntry(e))
                return 0;
            anyValid = true;
        } else if (IsEmptyEntryName(e)) {
            if (!anyValid)
                return 0;
            emptySeen = true;
        } else {
            // Entries in use come before the empty ones, so an 8.3 entry after an empty one rules
            // the sector out. A sector whose first entry is empty has already been refused above.
            if (emptySeen || !IsValidFatFileEntry(e, volume))
                return 0;
            anyValid = true;
        }
    }
    return 1;
}

int IsLongNameAttribute(const BYTE* entry)
{
    return entry[11] == ATTR_LONG_NAME;
}

int IsEmptyEntryName(const BYTE* entry)
{
    for (int i = 0; i < 8; ++i)
        if (entry[i] != 0)
            return 0;
    return 1;
}

int HasLowercaseAscii(const BYTE* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (bytes[i] & 0x80) {
            ++i;
            continue;
        }
        if (bytes[i] >= 'a' && bytes[i] <= 'z')
            return 1;
    }
    return 0;
}

// The 0x prefix switches to hexadecimal digits even when hexAllowed is FALSE. "0x" alone fails on
// its x, and a length of 0 gives 1.
int IsNumberText(const char* text, int length, BOOL hexAllowed)
{
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    auto isDec = [](char c) { return c >= '0' && c <= '9'; };
    if (length > 2 && text[0] == '0' && text[1] == 'x') {
        for (int i = 2; i < length; ++i)
            if (!isHex(text[i]))
                return 0;
        return 1;
    }
    for (int i = 0; i < length; ++i)
        if (hexAllowed ? !isHex(text[i]) : !isDec(text[i]))
            return 0;
    return 1;
}

BOOL FatDateTimeToFileTime(WORD date, WORD time, BYTE tenMs, FILETIME* out)
{
    BOOL ok = DosDateTimeToFileTime(date, time, out);
    if (ok) {
        // The count is in units of 10 ms and a FILETIME in units of 100 ns, hence the factor: 150
        // adds 15,000,000, or 1.5 seconds. The 64-bit sum lets a carry reach the high half.
        ULONGLONG v = ((ULONGLONG)out->dwHighDateTime << 32 | out->dwLowDateTime) + (ULONGLONG)tenMs * 100000;
        out->dwLowDateTime = (DWORD)v;
        out->dwHighDateTime = (DWORD)(v >> 32);
    }
    return ok;
}

// ---------------------------------------------------------------------------

CFatFolderReader::CFatFolderReader() : m_sector(512, 0) {}

int CFatFolderReader::Open(DWORD cluster)
{
    // Cleared before the checks below, so a refused volume yields nothing of the folder opened
    // before: with m_sectorsRead at 0, NextEntrySlot returns null.
    m_visited.clear();
    m_run.Reset();
    m_sectorsRead = 0;
    m_entryIndex = 0;
    if (!m_volume || m_volume->m_sectorSize < FAT_ENTRY_SIZE)
        return 0;
    CDiskVolume& v = *m_volume;
    bool root = v.IsRootCluster(cluster);
    // The FAT32 root is an ordinary chain, so it is opened by its real first cluster. The fixed
    // root of FAT12 and FAT16 has no chain to follow.
    if (v.m_fsCode == FS_FAT32 && root)
        cluster = v.m_rootLocation;
    m_currentCluster = m_firstCluster = cluster;
    // A first cluster marked free leaves no chain to follow, so StepCluster will go through the
    // free clusters instead.
    m_folderFree = v.IsFatEntryFree(m_chainFatCopy, cluster);
    m_rootEntryLimit = root && v.m_rootEntries != 0 ? v.m_rootEntries : 0x7FFF;
    m_entriesPerSector = v.m_sectorSize / FAT_ENTRY_SIZE;
    m_rootSectors = m_rootEntryLimit * FAT_ENTRY_SIZE / v.m_sectorSize;
    m_nextSector = v.ClusterToSector(cluster);
    // At least 16 entries, so the directory-sector test never reads past it.
    m_sector.assign(std::max<size_t>(v.m_sectorSize, DIR_TEST_ENTRIES * FAT_ENTRY_SIZE), 0);
    if (cluster != 0)
        m_visited.insert(cluster);
    if (!ReadNextSector())
        return 0;
    const BYTE* e = m_sector.data();
    if (root) {
        m_folderCluster = 0;
    } else if (memcmp(e, ".       ", 8) == 0 && memcmp(e + 32, "..      ", 8) == 0) {
        m_folderCluster = (LONG)v.GetDirEntryFirstCluster(e);
    } else {
        // Without the two dot entries a free cluster may hold anything, so it has to look like
        // folder entries; a cluster in use is taken as it is. The -1 records that the folder names
        // no cluster of its own.
        if (m_folderFree && !IsFatDirectorySector(e, cluster, v))
            return 0;
        m_folderCluster = -1;
    }
    return 1;
}

bool CFatFolderReader::StepCluster()
{
    CDiskVolume& v = *m_volume;
    DWORD last = v.GetLastClusterNumber();
    DWORD next;
    if (m_folderFree) {
        // Through the free clusters after the first; clusters in use are passed over.
        next = m_currentCluster;
        // next only grows here, so the walk ends at the last cluster and needs no record of
        // visited clusters.
        do {
            if (next >= last)
                return false;
            ++next;
        } while (!v.IsFatEntryFree(m_freeTestFatCopy, next));
    } else {
        next = v.GetNextChainCluster(m_chainFatCopy, m_currentCluster);
        // A link that is no end mark can still be damaged: a value below the first cluster, such
        // as 1, or past the last one ends the folder instead of being turned into a sector.
        if (v.IsEndOfChain(next) || !v.IsValidChainValue(next) || next < v.GetFirstClusterNumber() ||
            next > last)
            return false;
        // A chain that comes back to one of its clusters ends the folder.
        if (!m_visited.insert(next).second)
            return false;
    }
    m_currentCluster = next;
    m_nextSector = v.ClusterToSector(next);
    return true;
}

int CFatFolderReader::ReadNextSector()
{
    if (!m_volume)
        return 0;
    CDiskVolume& v = *m_volume;
    DWORD perCluster = v.m_sectorsPerCluster ? v.m_sectorsPerCluster : 1;
    // A step is due only when the current cluster is used up: with 4 sectors a cluster, when
    // m_sectorsRead is 4, 8 and so on. Cluster 0 has no chain, and a negative m_chainFatCopy turns
    // stepping off, so sectors are then read in sequence.
    if (m_chainFatCopy >= 0 && m_sectorsRead > 0 && m_sectorsRead % perCluster == 0 && m_currentCluster != 0) {
        if (!StepCluster())
            return 0;
    }
    if (v.m_fsCode == FS_FAT && v.IsRootCluster(m_currentCluster) && v.SectorToCluster(m_nextSector) != 0)
        return 0; // the fixed root folder has ended
    // Without cluster steps a folder still ends with the volume.
    if (m_nextSector > v.GetLastSector() || m_sectorsRead >= v.m_totalSectors)
        return 0;
    if (v.ReadSectors(m_sector.data(), m_nextSector, 1) != 1 || v.m_status != VOLUME_OK)
        return 0;
    // The counters move only after a good read, so m_nextSector - 1 is the sector in the buffer,
    // as GetEntrySector expects.
    ++m_nextSector;
    ++m_sectorsRead;
    m_entryIndex = 0;
    return 1;
}

// The pointer leads into m_sector, which the next sector overwrites, so an entry has to be used
// before the next call.
const BYTE* CFatFolderReader::NextEntrySlot()
{
    if (m_sectorsRead == 0)
        return nullptr;
    if (m_entryIndex < m_entriesPerSector)
        return m_sector.data() + (m_entryIndex++) * FAT_ENTRY_SIZE;
    if (!ReadNextSector())
        return nullptr;
    m_entryIndex = 1;
    return m_sector.data();
}

DWORD CFatFolderReader::GetPosition() const
{
    if (!m_volume || m_sectorsRead == 0)
        return 0;
    return (m_sectorsRead - 1) * m_volume->m_sectorSize + m_entryIndex * FAT_ENTRY_SIZE;
}

DWORD CFatFolderReader::GetEntryOffset() const
{
    if (!m_volume || (m_volume->m_fsCode != FS_FAT && m_volume->m_fsCode != FS_FAT32))
        return 0;
    return GetPosition();
}

// Live parts lie on the medium from the last to the first, so counter runs down: a three-part name
// begins with 0x43, which goes to slots[2], then 2 and 1 fill slots[1] and slots[0]. A counter of
// 0 marks the complete run. strict reports as Broken what otherwise only drops or restarts the
// run.
CFatFolderReader::RunStep CFatFolderReader::AddLongNamePart(LongNameRun& run, const BYTE* entry, DWORD position,
                                                            bool strict)
{
    BYTE checksum = entry[13];
    if (entry[0] == DELETED_MARK) {
        if (!(run.collecting && checksum == run.checksum)) {
            if (strict && run.collecting)
                return RunStep::Broken;
            run.Reset();
            run.collecting = true;
            // Deletion overwrites the ordinal with 0xE5, so the number of parts is unknown and the
            // slots are filled from the top: three parts take slots 62, 61 and 60 and leave
            // counter at 60. Parts belong together when their checksums agree.
            run.counter = LFN_SLOTS;
            run.beginOffset = position;
            run.checksum = checksum;
        }
    } else {
        bool continues = run.collecting && run.counter > 0 && entry[0] == run.counter && checksum == run.checksum;
        if (!continues) {
            int ordinal = GetLfnLastOrdinal(entry);
            if (ordinal == 0 || (strict && run.collecting)) {
                run.Reset();
                return strict ? RunStep::Broken : RunStep::Skipped;
            }
            run.Reset();
            run.collecting = true;
            run.counter = ordinal;
            run.beginOffset = position;
            run.checksum = checksum;
        }
    }
    // Reached with counter 0 when a deleted run has more than 63 parts; storing another would
    // write in front of the array.
    if (run.counter - 1 < 0) {
        run.Reset();
        return RunStep::Reset;
    }
    --run.counter;
    // Reset does not clear slots, so bytes is what limits how much FillRecord reads. The rows are
    // contiguous, so full parts join into one text without copying.
    run.bytes += CopyLfnChars(entry, run.slots[run.counter]);
    return RunStep::Stored;
}

bool CFatFolderReader::FillRecord(CFileRecord& out, const BYTE* entry, int entryClass, LongNameRun& run,
                                  DWORD position, DWORD endOffset, bool withSpan)
{
    out = CFileRecord();
    out.m_kind = entryClass == FAT_ENTRY_FOLDER ? RECORD_KIND_FOLDER : RECORD_KIND_FILE;
    char shortName[13];
    FormatFatShortName(entry, shortName);
    out.SetShortName(shortName);

    bool deleted = entry[0] == DELETED_MARK;
    std::string name;
    bool useLong = false;
    int firstSlot = 0;
    // For a deleted entry the checksum cannot be tested, because the first of the bytes it covers
    // was overwritten. The run is taken as it stands and starts at the slot filled last.
    if (run.collecting && deleted) {
        useLong = true;
        firstSlot = run.counter;
    } else if (run.collecting && run.counter == 0 && run.checksum == ShortNameChecksum(entry)) {
        useLong = true;
        firstSlot = 0;
    }
    if (useLong) {
        int chars = std::min(run.bytes / 2, (LFN_SLOTS - firstSlot) * LFN_CHARS_PER_PART);
        // The long name ends at its first NUL.
        const WCHAR* text = run.slots[firstSlot];
        int n = 0;
        while (n < chars && text[n] != 0)
            ++n;
        // A long name that is no file name (a damaged entry, or one made to
        // escape a folder) gives way to the 8.3 name, so the file stays listed.
        if (n == 0 || !WideToCp932(text, n, name) || !IsValidFileName(name.c_str()))
            useLong = false;
    }
    if (withSpan) {
        if (useLong) {
            out.m_entryOffset = run.beginOffset;
            out.m_entrySpan = endOffset - run.beginOffset;
        } else {
            out.m_entryOffset = position;
            out.m_entrySpan = FAT_ENTRY_SIZE;
        }
    }
    if (!useLong) {
        name = ShortNameForDisplay(entry, shortName);
        // 0x05 stands for a first byte 0xE5 (a double-byte lead byte).
        if (!name.empty() && (BYTE)name[0] == KANJI_E5_MARK)
            name[0] = (char)DELETED_MARK;
    }
    // Comes before the name check so that a refused entry cannot leave its parts to the next one.
    run.Reset();
    if (!IsValidFileName(name.c_str()))
        return false;
    if (!out.SetName(name.c_str()))
        return false;
    out.m_attributes = entry[11];
    FatDateTimeToFileTime(GetLe16(entry + 16), GetLe16(entry + 14), entry[13], &out.m_created);
    out.m_accessed = DosTime(GetLe16(entry + 18), 0);
    out.m_modified = DosTime(GetLe16(entry + 24), GetLe16(entry + 22));
    out.m_location = m_volume->GetDirEntryFirstCluster(entry);
    out.m_size = GetLe32(entry + 28);
    out.m_parentLocation = (DWORD)m_folderCluster;
    return true;
}

int CFatFolderReader::ReadEntry(CFileRecord& out)
{
    if (!m_volume)
        return 0;
    LongNameRun& run = m_run;
    run.Reset();
    for (;;) {
        // Taken before NextEntrySlot moves the index, or it would be the offset of the following
        // entry.
        DWORD position = GetEntryOffset();
        const BYTE* entry = NextEntrySlot();
        if (!entry)
            return 0;
        int entryClass = ClassifyFatDirEntry(*m_volume, entry);
        if (entryClass == FAT_ENTRY_UNUSABLE) {
            // An unusable entry, the end mark 0 included, ends the folder. The exception is the
            // first two slots of a folder that is not free, where "." and ".." normally lie:
            // damage there does not hide the entries behind them.
            if (m_folderFree || m_sectorsRead != 1 || m_entryIndex > 2)
                return 0;
            continue;
        }
        if (entry[0] == DELETED_MARK && !m_listDeleted) {
            run.Reset();
            continue;
        }
        if (entryClass == FAT_ENTRY_LONG_NAME) {
            AddLongNamePart(run, entry, position, false);
            continue;
        }
        if (entryClass == FAT_ENTRY_EMPTY_LABEL || entryClass == FAT_ENTRY_CLUSTER_BEYOND) {
            run.Reset();
            continue;
        }
        if (FillRecord(out, entry, entryClass, run, position, position + FAT_ENTRY_SIZE, true))
            return 1;
    }
}

int CFatFolderReader::ParseEntryRun(const BYTE* entries, int count, CFileRecord& out)
{
    if (!m_volume || !entries || count <= 0)
        return 0;
    // A local run leaves the parts gathered by an open cursor in m_run alone.
    LongNameRun run;
    for (int i = 0; i < count; ++i) {
        const BYTE* entry = entries + (size_t)i * FAT_ENTRY_SIZE;
        int entryClass = ClassifyFatDirEntry(*m_volume, entry);
        switch (entryClass) {
        case FAT_ENTRY_LONG_NAME: {
            RunStep step = AddLongNamePart(run, entry, 0, true);
            if (step == RunStep::Broken || step == RunStep::Skipped)
                return 0;
            break;
        }
        case FAT_ENTRY_FOLDER:
        case FAT_ENTRY_FILE:
            if (!FillRecord(out, entry, entryClass, run, 0, 0, false))
                return 0;
            // The 8.3 entry has to be the last of the run. out is already filled at this point
            // even when the result is 0.
            return i == count - 1 ? 1 : 0;
        default:
            return 0;
        }
    }
    return 0;
}
