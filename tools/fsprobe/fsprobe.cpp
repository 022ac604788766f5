// fsprobe: opens a source the way the wizard does (an image file as a
// disk-image source, a drive or a physical drive of the drive table) and
// prints what the engine finds, in UTF-8.
//
//   fsprobe info SOURCE
//   fsprobe ls [-r] [-d] [-e] SOURCE [FOLDER]
//   fsprobe cat SOURCE ID
//   fsprobe parts DISK
//   fsprobe recover SOURCE DEST ID...
//   fsprobe find SOURCE ID HEX
//   fsprobe free SOURCE
//   fsprobe inflate FILE [OFFSET]
//   fsprobe inode SOURCE N
//   fsprobe backup SOURCE FILE
//   fsprobe log SOURCE [DAY]
// --backup FILE on info, ls and cat reads SOURCE through that backup file.
//
// SOURCE: "remote:HOST:PORT:PATH" (tools/fsprobe/FsprobeRemote.cpp), an image file, a drive "X:", or a physical drive
// "\\.\PHYSICALDRIVEn", opened whole or as the file system of one of its
// partitions: "DISK@N" the N-th of fsprobe parts' list (from 1), "DISK@sSTART"
// the one that begins at sector START (on a physical drive an N past the
// list is a start sector too). DISK: a physical drive or an image
// file of a whole disk (tools/fsprobe/FsprobeParts.cpp).
// FSPROBE_LOCALE=409 sets the user and system locale (hexadecimal).
// FSPROBE_WIN98=1 makes the version query answer Windows 98, so the engine
// takes the 95/98/Me volume over the layer's vwin32 and disk thunk library;
// FSPROBE_WIN98=chs does the same with a library without the extended
// (LBA) disk services, FSPROBE_WIN98=classic with a vwin32 without the
// extended absolute sector service (7305h).
//
// ls prints one line per record: id, d or r, deleted 0 or 1, size, path from
// the root ('/'-separated). On FAT the id is "<sector>:<slot>" of the
// record's 8.3 entry, on NTFS "mft:<n>" of its MFT record, on ISO 9660
// "iso:<sector>:<offset>" of its directory record, on UDF "udf:<n>" of its
// file entry's block, so cat finds the entry again without a listing.
// NTFS folders list live entries only; the
// deleted ones come from reading the MFT records from 16 on, their paths
// from the engine's entry paths. -e takes every path from the engine's entry
// paths instead of the walk.
#include "mail/stores/MailStoreTestsService.h"
#include "archives/ArchiveProbes.h"
#include "history/HistoryServices.h"
#include "preview/PictureMeasures.h"
#include "tools/common/ProbeDrives.h"
#include "tools/fsprobe/FsprobeRemote.h"
#include "tools/fsprobe/Fsprobe.h"
#include "tools/fsprobe/FsprobeIso.h"
#include "tools/fsprobe/FsprobeFindParts.h"
#include "tools/fsprobe/FsprobeLostPart.h"
#include "tools/fsprobe/FsprobeParts.h"
#include "tools/fsprobe/FsprobeUnix.h"
#include "unixfs/UnixVolume.h"

#include "core/DiskVolume.h"
#include "core/DiskVolume9x.h"
#include "core/DiskVolumeFields.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryPath.h"
#include "engine/FatFolderReader.h"
#include "engine/NtfsFolderReader.h"
#include "engine/UdfFolderReader.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Locale.h"
#include "platform/win32/SystemInfo.h"
#include "platform/win32/ThunkLibrary.h"
#include "platform/win32/Vwin32.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {
// Folders deeper than this are not entered (a medium can claim any depth).
const int MAX_DEPTH = 256;

int Usage()
{
    fprintf(stderr, "usage: fsprobe info SOURCE\n"
                    "       fsprobe ls [-r] [-d] [-e] SOURCE [FOLDER]\n"
                    "       fsprobe history SOURCE ID\n"
                    "       fsprobe msnlog SOURCE ID\n"
                    "       fsprobe cat SOURCE ID\n"
                    "       fsprobe parts DISK\n"
                    "       fsprobe findparts DISK\n"
                    "       fsprobe lostpart DISK [FIRST LAST]\n"
                    "       fsprobe scan [-w] records|inodes|walk|mail|indexdat SOURCE\n"
                    "       fsprobe scan clusters|signatures|mailstores|examine SOURCE [FIRST LAST]\n"
                    "       fsprobe labels DISK [-w]\n"
                    "       fsprobe recover SOURCE DEST ID...\n"
                    "       fsprobe find SOURCE ID HEX\n"
                    "       fsprobe free SOURCE\n"
                    "       fsprobe carve [-f FORMATS.CFL] SOURCE [DEST]\n"
                    "       fsprobe inflate FILE [OFFSET]\n"
                    "       fsprobe inode SOURCE N\n"
                    "       fsprobe examine [-f] SOURCE [FIRST-LAST]\n"
                    "       fsprobe save SOURCE FIRST-LAST[,FIRST-LAST...] OUT [--hex]\n"
                    "       fsprobe identify [-f FORMATS.CFL] FILE...\n"
                    "       fsprobe backup SOURCE FILE\n"
                    "       fsprobe log SOURCE [DAY]\n"
                    "SOURCE: an image file, a drive (X:), a physical drive, DISK@N for a\n"
                    "partition or remote:HOST:PORT:PATH; --backup FILE reads its file system\n"
                    "from a backup file. DEST, OUT and FILE are host paths.\n");
    return 2;
}

bool IsDriveName(const std::string& s)
{
    return (s.size() == 2 || (s.size() == 3 && s[2] == '\\')) && isalpha((unsigned char)s[0]) && s[1] == ':';
}

const char PHYSICAL_PREFIX[] = "\\\\.\\PHYSICALDRIVE";

// "\\.\PHYSICALDRIVEn" with an optional "@START": the drive number, the
// device name and the partition start (0 for the whole drive).
bool ParsePhysicalSource(const std::string& s, int& number, std::string& name, ULONGLONG& start)
{
    size_t prefix = sizeof PHYSICAL_PREFIX - 1;
    if (s.compare(0, prefix, PHYSICAL_PREFIX) != 0)
        return false;
    const char* digits = s.c_str() + prefix;
    char* end = nullptr;
    errno = 0;
    if (!isdigit((unsigned char)digits[0]))
        return false;
    unsigned long n = strtoul(digits, &end, 10);
    if (errno || n > 255)
        return false;
    start = 0;
    if (*end == '@') {
        const char* startText = end + 1;
        if (!isdigit((unsigned char)startText[0]))
            return false;
        start = strtoull(startText, &end, 10);
        if (errno)
            return false;
    }
    if (*end != 0)
        return false;
    number = (int)n;
    name = PHYSICAL_PREFIX + std::to_string(n);
    return true;
}

bool g_win98 = false;

// FSPROBE_WIN98: the Windows 98 answer and the disk thunk library.
void ApplyPlatformChoice()
{
    // FSPROBE_LOCALE (hexadecimal, e.g. 409): the user and system locale.
    if (const char* locale = getenv("FSPROBE_LOCALE"))
        SetDefaultLocaleForTest((LCID)strtoul(locale, nullptr, 16));
    const char* win98 = getenv("FSPROBE_WIN98");
    if (!win98 || !*win98 || strcmp(win98, "0") == 0)
        return;
    g_win98 = true;
    SetWindows98VersionForTest();
    ThunkLibraryOptions options;
    options.extensions = strcmp(win98, "chs") != 0;
    RegisterThunkLibrary(options);
    Vwin32Options vwin32;
    vwin32.extendedAbsolute = strcmp(win98, "classic") != 0;
    SetVwin32OptionsForTest(vwin32);
}

// --backup FILE: the host path of the backup file to read the source through.
std::string g_backupFile;
// The user formats of fsprobe carve -f, a host path.
std::string g_carveFormats;
// fsprobe carve: an image opens raw, one sector a cluster, so that the
// sector walk's finds are measured and read where they were found.
bool g_rawImage = false;

// The source as the user gave it, before an image's partition form became
// the physical drive's; the messages name it.
std::string g_givenSource;

bool OpenProbeSource(CRecoveryEngine& engine, CImageDrive& drive, const std::string& source)
{
    const std::string& shown = g_givenSource.empty() ? source : g_givenSource;
    if (!engine.Initialize()) {
        fprintf(stderr, "fsprobe: the engine did not start\n");
        return false;
    }
    if (g_win98 && !dynamic_cast<CDiskVolume9x*>(engine.GetVolume())) {
        fprintf(stderr, "fsprobe: the Windows 98 answer gave no 95/98/Me volume\n");
        return false;
    }
    std::string path;
    DWORD kind;
    int driveNumber = -1;
    ULONGLONG partitionStart = 0;
    if (IsRemoteSource(source)) {
        if (!ConnectRemoteSource(engine, source, path, partitionStart))
            return false;
        kind = SOURCE_REMOTE;
    } else if (IsDriveName(source)) {
        path = source.substr(0, 2) + "\\";
        kind = SOURCE_LOGICAL;
    } else if (source.compare(0, sizeof PHYSICAL_PREFIX - 1, PHYSICAL_PREFIX) == 0) {
        if (!ParsePhysicalSource(source, driveNumber, path, partitionStart)) {
            fprintf(stderr, "fsprobe: %s: not a physical drive name\n", source.c_str());
            return false;
        }
        kind = SOURCE_PHYSICAL;
    } else {
        path = drive.Present(source, true);
        kind = SOURCE_DISK_IMAGE;
        if (path.empty())
            return false;
    }
    CDiskVolume* volume = engine.GetVolume();
    engine.ResetSource();
    engine.SetSource((int)kind, driveNumber, path.c_str());
    volume->ResetSourceState(FALSE);
    if (g_rawImage && kind == SOURCE_DISK_IMAGE)
        volume->m_wholeDrive = 0;
    // A chosen partition taken whole: its boot sector is read at its start.
    volume->m_partition.m_startSector = partitionStart;
    volume->m_baseSector = partitionStart;
    if (!g_backupFile.empty()) {
        std::string backup = drive.Present(g_backupFile, true);
        if (backup.empty())
            return false;
        volume->m_backupPath = backup.c_str();
        volume->m_bootFromBackup = volume->m_contentFromBackup = volume->m_entrySource = 1;
    }
    if (!volume->OpenSource(path.c_str(), kind)) {
        fprintf(stderr, "fsprobe: %s: cannot open the source\n", shown.c_str());
        PrintUnixRefusal();
        return false;
    }
    if (!volume->LoadAllocationTables()) {
        fprintf(stderr, "fsprobe: %s: cannot load the allocation tables\n", shown.c_str());
        return false;
    }
    return true;
}

int RunInfo(CRecoveryEngine& engine)
{
    const CDiskVolume& v = *engine.GetVolume();
    printf("fs\t%u\t%s\n", v.m_fsCode, AnsiToUtf8(v.m_fsName).c_str());
    printf("sector_size\t%u\n", v.m_sectorSize);
    printf("cluster_size\t%u\n", v.m_clusterSize);
    printf("total_sectors\t%" PRIu64 "\n", (uint64_t)v.m_totalSectors);
    PrintUnixInfo(v);
    return 0;
}

struct Entry {
    CFileRecord record;
    ULONGLONG sector = 0;
    DWORD slot = 0;
    std::string id; // set where the id is not sector:slot
    bool link = false; // a UNIX symbolic link, listed with its target
    std::string target;
};

bool IsDotName(const char* name)
{
    return name && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}

// The entries of one folder that a listing shows, with the place of each.
bool ReadFolder(CRecoveryEngine& engine, DWORD location, std::vector<Entry>& out)
{
    out.clear();
    if (!engine.FindFirstEntry(location))
        return false;
    CFatFolderReader& reader = engine.GetFatReader();
    bool ntfs = engine.GetVolume()->m_fsCode == FS_NTFS;
    Entry e;
    while (engine.FindNextEntry(e.record)) {
        if (IsDotName(e.record.GetName()) || (!ntfs && e.record.IsDirectory() && e.record.m_location == 0))
            continue;
        e.sector = ntfs ? e.record.m_recordNumber : reader.GetEntrySector();
        e.slot = ntfs ? 0 : reader.GetEntrySlot();
        if (engine.GetVolume()->m_fsCode == FS_UDF)
            e.sector = e.record.m_inode;
        e.id = IsIsoVolume(*engine.GetVolume()) ? IsoIdText(*engine.GetVolume(), location, e.record) : "";
        if (IsUnixVolume(*engine.GetVolume())) {
            e.id = UnixIdText(e.record);
            e.link = ReadUnixLinkTarget(*engine.GetVolume(), e.record, e.target);
        }
        if (engine.GetEntrySourceMode() == ENTRY_SOURCE_BACKUP)
            e.id = BackupIdText(e.record);
        out.push_back(e);
    }
    engine.EndEnumeration();
    return true;
}

// The record's name in UTF-8; the 0xE5 mark of a deleted 8.3 name shows as '_'.
std::string DisplayName(const CFileRecord& r)
{
    std::string name = r.GetName() ? r.GetName() : "";
    if (!name.empty() && (BYTE)name[0] == 0xE5 && (BYTE)r.m_shortName[0] == 0xE5 &&
        strcasecmp(name.c_str(), r.m_shortName) == 0)
        name[0] = '_';
    // ASCII is the same in UTF-8.
    if (std::all_of(name.begin(), name.end(), [](char c) { return (BYTE)c < 0x80; }))
        return name;
    return AnsiToUtf8(name);
}

bool IsNtfs(const CDiskVolume& v)
{
    return v.m_fsCode == FS_NTFS;
}

DWORD RootLocation(const CDiskVolume& v)
{
    if (IsNtfs(v))
        return NTFS_ROOT_RECORD;
    return v.m_fsCode == FS_FAT32 || v.m_fsCode == FS_UDF || IsUnixVolume(v) ? v.m_rootLocation : 0;
}

// The key a folder record is opened by.
DWORD FolderKey(const CDiskVolume& v, const CFileRecord& r)
{
    return IsNtfs(v) ? (DWORD)r.m_recordNumber : (DWORD)r.m_location;
}

std::string IdText(const CDiskVolume& v, const Entry& e)
{
    if (!e.id.empty())
        return e.id;
    char id[48];
    if (IsNtfs(v))
        snprintf(id, sizeof id, "mft:%" PRIu64, (uint64_t)e.sector);
    else if (v.m_fsCode == FS_UDF)
        snprintf(id, sizeof id, "udf:%" PRIu64, (uint64_t)e.sector);
    else
        snprintf(id, sizeof id, "%" PRIu64 ":%u", (uint64_t)e.sector, e.slot);
    return id;
}

// The engine's entry path of the record's folder as a '/'-separated prefix
// ("" for the root, "?/..." for a climb that stopped before the root).
std::string EnginePrefix(CRecoveryEngine& engine, const CFileRecord& r)
{
    CString path;
    engine.GetEntryPath(r, path);
    std::string ansi = path.GetString();
    // The deletion mark of deleted FAT folders shows as '_', as in names.
    if (!IsNtfs(*engine.GetVolume()))
        for (const auto& part : MarkedPathComponents(ansi.c_str()))
            ansi[part.first] = '_';
    std::string text = AnsiToUtf8(ansi);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (!text.empty() && text[0] == '/')
        text.erase(0, 1);
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

// A symbolic link (link not null) is typed 'l', its target after the path.
void PrintLine(std::string& out, const std::string& id, const CFileRecord& r, bool deleted, const std::string& path,
               const std::string* link = nullptr)
{
    char head[96];
    snprintf(head, sizeof head, "%s\t%c\t%d\t%" PRIu64 "\t", id.c_str(), link ? 'l' : r.IsDirectory() ? 'd' : 'r',
             deleted ? 1 : 0, (uint64_t)r.m_size);
    out += head;
    out += path;
    if (link)
        out += "\t" + *link;
    out += '\n';
    if (out.size() > (1 << 20)) {
        fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
}

// Walks down from the root to the folder named by a '/'-separated path.
bool FindFolder(CRecoveryEngine& engine, const std::string& folder, DWORD& location, std::string& prefix)
{
    location = RootLocation(*engine.GetVolume());
    prefix.clear();
    std::stringstream parts(folder);
    std::string part;
    std::vector<Entry> entries;
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        if (!ReadFolder(engine, location, entries))
            return false;
        const Entry* found = nullptr;
        for (const Entry& e : entries) {
            if (!e.record.IsDirectory() || DisplayName(e.record) != part)
                continue;
            // A live folder wins over a deleted one of the same name.
            if (!found || (engine.IsEntryDeleted(&found->record) && !engine.IsEntryDeleted(&e.record)))
                found = &e;
        }
        if (!found)
            return false;
        location = FolderKey(*engine.GetVolume(), found->record);
        prefix += part + "/";
    }
    return true;
}

// MFT records read per batch by the deleted-record walk.
const DWORD MFT_BATCH = 256;

// True when the raw (not yet fixed-up) record is an MFT record in use. The
// update sequence does not touch the signature or the flags, so this is what
// the record's full load would say; a listing of deleted records passes such
// records over without loading them.
bool IsRecordInUse(const BYTE* raw)
{
    return GetLe32(raw) == NTFS_RECORD_SIGNATURE && (GetLe16(raw + 0x16) & 1);
}

// NTFS deleted records: the MFT records from 16 on that are not in use,
// under the listed folder (below it too with recursive). The MFT is read in
// batches; every record not plainly in use is then filled the usual way.
void ListDeletedMftRecords(CRecoveryEngine& engine, DWORD folder, const std::string& prefix, bool recursive,
                           std::string& out)
{
    CDiskVolume* v = engine.GetVolume();
    ULONGLONG count = v->GetMftRecordCount();
    DWORD rb = v->m_ntfsRecordBytes;
    INtfsFile* mft = v->GetMftInode();
    std::vector<BYTE> batch((size_t)rb * MFT_BATCH);
    CNtfsInode inode;
    CFileRecord r;
    Entry e;
    for (ULONGLONG first = NTFS_FIRST_USER_RECORD; first < count; first += MFT_BATCH) {
        DWORD n = (DWORD)std::min<ULONGLONG>(MFT_BATCH, count - first);
        // Records the batch read did not fully reach are filled one by one.
        DWORD got = mft && rb ? mft->ReadAttribute(NTFS_ATTR_DATA, nullptr, first * rb, batch.data(), n * rb) : 0;
        DWORD whole = got / (rb ? rb : 1);
        for (DWORD i = 0; i < n; ++i) {
            ULONGLONG k = first + i;
            if (i < whole && IsRecordInUse(batch.data() + (size_t)i * rb))
                continue;
            if (!FillRecordFromMft(inode, v, k, r) || r.m_kind == 0 || r.m_status != RECORD_STATUS_DELETED)
                continue;
            if (!recursive && r.m_parentRecordNumber != folder)
                continue;
            std::string path = EnginePrefix(engine, r);
            if (path.compare(0, prefix.size(), prefix) != 0)
                continue;
            e.sector = k;
            PrintLine(out, IdText(*v, e), r, true, path + DisplayName(r));
        }
    }
}

int RunLs(CRecoveryEngine& engine, bool recursive, bool deletedOnly, bool enginePaths, const std::string& folder)
{
    DWORD start;
    std::string prefix;
    if (!FindFolder(engine, folder, start, prefix)) {
        fprintf(stderr, "fsprobe: %s: no such folder\n", folder.c_str());
        return 1;
    }
    struct Pending {
        DWORD location;
        std::string prefix;
        int depth;
    };
    // NTFS folder listings hold live entries only: a listing of deleted
    // records needs none of them.
    std::vector<Pending> stack;
    if (!deletedOnly || !IsNtfs(*engine.GetVolume()))
        stack.push_back({start, prefix, 0});
    else if (!engine.FindFirstEntry(start)) {
        fprintf(stderr, "fsprobe: cannot read the folder\n");
        return 1;
    } else
        engine.EndEnumeration();
    std::unordered_set<DWORD> visited{start};
    std::string out;
    std::vector<Entry> entries;
    bool first = true;
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        stack.pop_back();
        if (!ReadFolder(engine, p.location, entries) && first) {
            fprintf(stderr, "fsprobe: cannot read the folder\n");
            return 1;
        }
        first = false;
        // Subfolders in reverse, so the walk visits them in folder order.
        std::vector<Pending> children;
        for (const Entry& e : entries) {
            const CFileRecord& r = e.record;
            std::string path = p.prefix + DisplayName(r);
            bool deleted = engine.IsEntryDeleted(&r);
            if (!deletedOnly || deleted)
                PrintLine(out, IdText(*engine.GetVolume(), e), r, deleted,
                          enginePaths ? EnginePrefix(engine, r) + DisplayName(r) : path, e.link ? &e.target : nullptr);
            DWORD key = FolderKey(*engine.GetVolume(), r);
            if (recursive && r.IsDirectory() && p.depth + 1 < MAX_DEPTH && visited.insert(key).second)
                children.push_back({key, path + "/", p.depth + 1});
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    if (IsNtfs(*engine.GetVolume()) && engine.GetEntrySourceMode() == ENTRY_SOURCE_FILE_SYSTEM)
        ListDeletedMftRecords(engine, start, prefix, recursive, out);
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
}

bool FindRecordById(CRecoveryEngine& engine, const char* id, CFileRecord& out)
{
    CDiskVolume* v = engine.GetVolume();
    char* end = nullptr;
    errno = 0;
    if (engine.GetEntrySourceMode() == ENTRY_SOURCE_BACKUP)
        return FindBackupRecordById(engine, id, out);
    if (strncmp(id, "log:", 4) == 0)
        return FindLogRecordById(engine, id, out);
    if (IsNtfs(*v)) {
        if (strncmp(id, "mft:", 4) != 0)
            return false;
        unsigned long long n = strtoull(id + 4, &end, 10);
        if (errno || end == id + 4 || *end != 0)
            return false;
        CNtfsInode inode;
        return FillRecordFromMft(inode, v, n, out) && out.m_kind != 0;
    }
    if (v->m_fsCode == FS_UDF) {
        if (strncmp(id, "udf:", 4) != 0)
            return false;
        unsigned long long n = strtoull(id + 4, &end, 10);
        if (errno || end == id + 4 || *end != 0 || n == 0 || n > v->GetLastSector())
            return false;
        return FillRecordFromUdfEntry(*v, n, false, out) == 1;
    }
    if (IsIsoVolume(*v))
        return FindIsoRecordById(*v, id, out);
    if (IsUnixVolume(*v))
        return FindUnixRecordById(*v, id, out);
    unsigned long long sector = strtoull(id, &end, 10);
    if (errno || end == id || *end != ':')
        return false;
    const char* slotText = end + 1;
    unsigned long slot = strtoul(slotText, &end, 10);
    if (end == slotText || *end != 0 || v->m_sectorSize < FAT_ENTRY_SIZE || slot >= v->m_sectorSize / FAT_ENTRY_SIZE)
        return false;
    if (sector > v->GetLastSector())
        return false;
    std::vector<BYTE> buffer(v->m_sectorSize);
    if (v->ReadSectors(buffer.data(), sector, 1) != 1)
        return false;
    return engine.ParseFatEntryRun(buffer.data() + slot * FAT_ENTRY_SIZE, 1, out) == 1;
}

// A FAT id names the 8.3 entry alone, a UDF id the file entry, which holds
// no name; the record with its name comes from the folder listing that
// shows the same id.
bool FindListedRecordById(CRecoveryEngine& engine, const char* id, CFileRecord& out)
{
    CDiskVolume* v = engine.GetVolume();
    if (!v || IsNtfs(*v) || IsIsoVolume(*v) || IsUnixVolume(*v) || engine.GetEntrySourceMode() != 0 ||
        strncmp(id, "log:", 4) == 0)
        return FindRecordById(engine, id, out);
    std::vector<DWORD> pending{RootLocation(*v)};
    std::unordered_set<DWORD> seen{RootLocation(*v)};
    // Folders visited at most: a medium can claim any number.
    const size_t MAX_FOLDERS = 100000;
    for (size_t i = 0; i < pending.size() && i < MAX_FOLDERS; ++i) {
        std::vector<Entry> entries;
        if (!ReadFolder(engine, pending[i], entries))
            continue;
        for (const Entry& e : entries) {
            if (IdText(*v, e) == id) {
                out = e.record;
                return true;
            }
            DWORD key = FolderKey(*v, e.record);
            if (e.record.IsDirectory() && seen.insert(key).second)
                pending.push_back(key);
        }
    }
    return FindRecordById(engine, id, out);
}

int RunCommand(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    bool recursive = false, deletedOnly = false, enginePaths = false;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (command == "ls" && a == "-r")
            recursive = true;
        else if (command == "ls" && a == "-d")
            deletedOnly = true;
        else if (command == "ls" && a == "-e")
            enginePaths = true;
        else if (command == "ls" && (a == "-rd" || a == "-dr"))
            recursive = deletedOnly = true;
        else if (command == "examine" && a == "-f")
            SetExamineAddsFiles();
        else if (command == "scan" && a == "-w")
            SetScanWalkFirst();
        else if (command == "carve" && a == "-f" && i + 1 < argc)
            g_carveFormats = argv[++i];
        else if (a == "--backup" && i + 1 < argc && command != "backup")
            g_backupFile = argv[++i];
        else
            args.push_back(a);
    }
    std::string scanKind;
    std::vector<std::string> scanRange;
    if (command == "scan" && (args.size() == 2 || args.size() == 4)) {
        scanKind = args[0];
        args.erase(args.begin());
        if (args.size() == 3) {
            scanRange.assign(args.begin() + 1, args.end());
            args.resize(1);
        }
    }
    if (args.empty())
        return Usage();
    ApplyPlatformChoice();
    RegisterPictureMeasures();
    RegisterMailStoreTests();
    RegisterArchiveProbes();
    RegisterHistoryServices();
    if (command == "identify")
        return RunIdentify(args);
    RegisterUnixVolumes();
    if (command == "findparts")
        return args.size() == 1 ? RunFindParts(args[0]) : Usage();
    if (command == "lostpart")
        return RunLostPart(args);
    if (command == "labels")
        return RunLabels(args);
    if (command == "parts")
        return args.size() == 1 ? RunParts(args[0]) : Usage();
    if (command == "inflate")
        return args.size() <= 2 ? RunInflate(args[0].c_str(), args.size() == 2 ? args[1].c_str() : nullptr) : Usage();
    g_givenSource = args[0];
    if (!IsRemoteSource(args[0]) && !ResolvePartitionSource(args[0]))
        return 1;
    CRecoveryEngine engine;
    CImageDrive drive;
    if (command == "info" && args.size() == 1)
        return OpenProbeSource(engine, drive, args[0]) ? RunInfo(engine) : 1;
    if (command == "ls" && args.size() <= 2)
        return OpenProbeSource(engine, drive, args[0])
                   ? RunLs(engine, recursive, deletedOnly, enginePaths, args.size() == 2 ? args[1] : "")
                   : 1;
    if (command == "cat" && args.size() == 2)
        return OpenProbeSource(engine, drive, args[0]) ? RunCat(engine, args[1].c_str()) : 1;
    if (command == "find" && args.size() == 3)
        return OpenProbeSource(engine, drive, args[0]) ? RunFind(engine, args[1].c_str(), args[2].c_str()) : 1;
    if (command == "free" && args.size() == 1)
        return OpenProbeSource(engine, drive, args[0]) ? RunFree(engine) : 1;
    if (command == "inode" && args.size() == 2)
        return OpenProbeSource(engine, drive, args[0]) ? RunInode(*engine.GetVolume(), args[1].c_str()) : 1;
    if (command == "backup" && args.size() == 2) {
        CCorvessaDoc document;
        return OpenProbeSource(document.m_engine, drive, args[0]) ? RunBackup(document, drive.Present(args[1], true)) : 1;
    }
    if (command == "log" && args.size() <= 2) {
        CCorvessaDoc document;
        return OpenProbeSource(document.m_engine, drive, args[0]) ? RunLog(document, args.size() == 2 ? args[1] : "")
                                                                  : 1;
    }
    if (command == "carve" && args.size() <= 2) {
        CCorvessaDoc document;
        g_rawImage = true;
        if (!OpenProbeSource(document.m_engine, drive, args[0]))
            return 1;
        return RunCarve(document, g_carveFormats.empty() ? "" : drive.Present(g_carveFormats, true), args.size() == 2 ? args[1] : "");
    }
    if (command == "scan" && !scanKind.empty()) {
        CCorvessaDoc document;
        const bool cluster = scanKind == "clusters" || scanKind == "signatures" || scanKind == "mailstores" ||
                             scanKind == "examine";
        if (!cluster && !scanRange.empty())
            return Usage();
        // The signature scan reads an image as it stands, one sector a cluster.
        if (scanKind == "signatures")
            g_rawImage = true;
        if (!OpenProbeSource(document.m_engine, drive, args[0]))
            return 1;
        return cluster ? RunClusterScan(document, scanKind, scanRange) : RunScan(document, scanKind);
    }
    if (command == "examine" && args.size() <= 2) {
        CCorvessaDoc document;
        return OpenProbeSource(document.m_engine, drive, args[0]) ? RunExamine(document, args.size() == 2 ? args[1] : "") : 1;
    }
    if (command == "save" && (args.size() == 3 || args.size() == 4)) {
        if (args[2].size() >= 2 && isalpha((unsigned char)args[2][0]) && args[2][1] == ':') {
            fprintf(stderr, "fsprobe: %s: save writes OUT to a host path, not to a drive path\n", args[2].c_str());
            return 2;
        }
        CCorvessaDoc document;
        return OpenProbeSource(document.m_engine, drive, args[0]) ? RunSave(document, args[1], drive.Present(args[2], true), args.size() == 4 ? args[3] : "") : 1;
    }
    if (command == "history" && args.size() == 2) {
        CCorvessaDoc document;
        return OpenProbeSource(document.m_engine, drive, args[0]) ? RunHistory(document, args[1].c_str()) : 1;
    }
    if (command == "msnlog" && args.size() == 2) {
        CCorvessaDoc document;
        return OpenProbeSource(document.m_engine, drive, args[0]) ? RunMsnLog(document, args[1].c_str()) : 1;
    }
    if (command == "recover" && args.size() >= 3) {
        CCorvessaDoc document;
        if (!OpenProbeSource(document.m_engine, drive, args[0]))
            return 1;
        return RunRecover(document, args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    return Usage();
}

int main(int argc, char** argv)
{
    int status = RunCommand(argc, argv);
    // A run that lost its link to the agent did not see the whole source.
    return status == 0 && RemoteLinkFailed() ? 1 : status;
}
