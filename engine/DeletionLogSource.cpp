#include "engine/DeletionLogSource.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/ExtentMap.h"
#include "engine/FileRecord.h"
#include "engine/FolderSource.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "platform/win32/Time.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
const DWORD LOG_PATH_MIN = 13;
const DWORD LOG_PATH_LIMIT = 1024;
const DWORD LOG_RECORD_BUFFER = 2048;

// The logged path in the ANSI code page; false when it cannot be had.
bool PathText(const BYTE* bytes, DWORD length, DWORD n, std::string& out)
{
    if (n >= LOG_PATH_LIMIT || 4 + 2ull * n > length)
        return false;
    std::vector<WCHAR> wide(n);
    for (DWORD i = 0; i < n; ++i)
        wide[i] = GetLe16(bytes + 4 + 2 * i);
    char buffer[2 * LOG_PATH_LIMIT + 2];
    int got = n ? WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)n, buffer, (int)sizeof buffer - 1, nullptr, nullptr)
                : 0;
    if (got < 0)
        return false;
    out.assign(buffer, (size_t)got);
    return out.size() < LOG_PATH_LIMIT;
}

void MakeShortName(const std::string& name, char* shortName)
{
    memset(shortName, 0, 13);
    if (name.size() <= 12) {
        memcpy(shortName, name.data(), name.size());
        return;
    }
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        memcpy(shortName, name.data(), 8);
    } else if (dot <= 7) {
        memcpy(shortName, name.data(), 12); // the dot and what follows, 12 bytes in all
    } else {
        std::string s = name.substr(0, 8) + "." + name.substr(dot + 1, 3);
        memcpy(shortName, s.data(), s.size());
    }
}

FILETIME FileTimeAt(const BYTE* p)
{
    FILETIME t;
    t.dwLowDateTime = GetLe32(p);
    t.dwHighDateTime = GetLe32(p + 4);
    return t;
}
}

BOOL ParseDeletionLogRecord(CDiskVolume& volume, DWORD length, const BYTE* bytes, CFileRecord& out, ULONGLONG offset)
{
    out.m_kind = RECORD_KIND_LOG;
    if (length < 4)
        return FALSE;
    DWORD n = GetLe16(bytes + 2);
    // The path and the fixed fields after it must lie within the record.
    if (n < LOG_PATH_MIN || n >= LOG_PATH_LIMIT || 40ull + 2 * n > length || length > LOG_RECORD_BUFFER)
        return FALSE;
    CString source = volume.m_engine ? volume.m_engine->GetSourcePath() : CString();
    WORD letter = GetLe16(bytes + 4 + 2 * 4);
    if (source.IsEmpty() || letter > 0x7F || toupper(letter) != toupper((unsigned char)source.GetString()[0]))
        return FALSE;
    const BYTE* fixed = bytes + 4 + 2 * n;
    FILETIME t1 = FileTimeAt(fixed), t2 = FileTimeAt(fixed + 8);
    WORD year, month, day;
    CDiskVolume::GetLogDay(t2, year, month, day);
    if (year != volume.m_logYear || month != volume.m_logMonth || day != volume.m_logDate)
        return FALSE;
    std::string path;
    if (!PathText(bytes, length, n, path))
        return FALSE;
    size_t slash = path.rfind('\\');
    if (slash == std::string::npos)
        return FALSE;
    std::string name = path.substr(slash + 1);
    if (name.size() >= LOG_PATH_LIMIT)
        return FALSE;
    MakeShortName(name, out.m_shortName);
    out.m_created = out.m_modified = t1;
    out.m_accessed = t2;
    out.m_size = GetLe64(fixed + 16);
    out.m_location = out.m_dataStart = GetLe64(fixed + 28);
    out.m_inode = (DWORD)offset;
    out.m_status = RECORD_STATUS_LOG;
    if (name.find_first_not_of(' ') == std::string::npos)
        name = "noname.dat";
    out.SetName(name.c_str());
    return TRUE;
}

BOOL FindNextDeletionLogEntry(CDiskVolume& volume, CFileRecord& out)
{
    std::vector<BYTE> record;
    DWORD length = 0;
    ULONGLONG offset = 0;
    while (volume.ReadNextDeletionLogRecord(record, length, offset)) {
        if (ParseDeletionLogRecord(volume, length, record.data(), out, offset))
            return TRUE;
    }
    return FALSE;
}

BOOL FindFirstDeletionLogEntryRecord(CDiskVolume& volume, CFileRecord& record)
{
    return volume.OpenDeletionLogDay((DWORD)record.m_location, (DWORD)(record.m_location >> 32)) &&
           FindNextDeletionLogEntry(volume, record);
}

BOOL GetDeletionLogEntryPath(CDiskVolume& volume, const CFileRecord& record, CString& text)
{
    text.Empty();
    if (!volume.m_logDrive)
        return FALSE;
    char name[16];
    snprintf(name, sizeof name, "%c:\\Quillog.dat", volume.m_logDrive);
    HANDLE file = CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    std::vector<BYTE> bytes(LOG_RECORD_BUFFER, 0);
    DWORD got = 0;
    bool ok = CDiskVolume::SeekLogPosition(file, record.m_inode) && ReadFile(file, bytes.data(), 2, &got, nullptr) &&
              got == 2;
    WORD l = GetLe16(bytes.data());
    // The scan took the bytes at m_inode for a record: a length of 0xFD is one.
    ok = ok && l != 0xFDFD && l >= 4 && l < LOG_RECORD_BUFFER &&
         ReadFile(file, bytes.data() + 2, l - 2u, &got, nullptr);
    CloseHandle(file);
    if (!ok)
        return FALSE;
    std::string path;
    DWORD n = GetLe16(bytes.data() + 2);
    if (!PathText(bytes.data(), 2 + got, n, path))
        return FALSE;
    size_t p = path.rfind('\\');
    if (p == std::string::npos || path.size() - p - 1 >= LOG_PATH_LIMIT)
        return FALSE;
    if (p <= 5 || path.size() < 6)
        text = "\\";
    else
        text = CString(path.substr(6, p - 5).c_str());
    return TRUE;
}

BYTE* ReadDeletionLogExtentMap(CDiskVolume& volume, const CFileRecord& record, int fatCopy)
{
    DWORD clusterBytes = volume.m_clusterSize;
    if (clusterBytes == 0 || record.m_size == 0)
        return nullptr;
    ULONGLONG need = (record.m_size + clusterBytes - 1) / clusterBytes;
    bool fat = volume.m_fsCode == FS_FAT || volume.m_fsCode == FS_FAT32;
    bool ntfs = volume.m_fsCode == FS_NTFS && volume.HasNtfsBitmap();
    if ((!fat && !ntfs) || (fat && !volume.HasAllocationTables()))
        return nullptr;
    int copy = fatCopy < 0 ? 0 : fatCopy;
    DWORD first = (DWORD)record.m_location;
    if (record.m_location > 0xFFFFFFFFull || first < volume.GetFirstClusterNumber() ||
        first > volume.GetLastClusterNumber() || need > volume.m_clusterCount)
        return nullptr;
    auto isFree = [&](DWORD c) { return fat ? volume.IsFatEntryFree(copy, c) != 0 : volume.IsClusterFree(c) != 0; };
    auto nextFree = [&](DWORD c) -> DWORD {
        DWORD n = fat ? volume.FindNextFreeFatCluster(copy, c) : volume.FindNextFreeCluster(c);
        return n > c ? n : 0; // the walk does not wrap round the volume
    };
    // A first cluster in use again holds another file's data now.
    if (!isFree(first))
        return nullptr;
    std::vector<ExtentEntry> runs;
    DWORD c = first;
    for (ULONGLONG i = 0; i < need; ++i) {
        if (i > 0) {
            c = nextFree(c);
            if (c == 0)
                break;
        }
        if (!runs.empty() && runs.back().start + runs.back().length == c) {
            ++runs.back().length;
        } else {
            ExtentEntry e;
            e.start = c;
            e.length = 1;
            runs.push_back(e);
        }
    }
    BYTE* map = AllocExtentMap((DWORD)runs.size(), EXTENT_MAP_CLUSTERS);
    if (!map)
        return nullptr;
    for (DWORD i = 0; i < runs.size(); ++i)
        SetExtentEntry(map, i, runs[i]);
    return map;
}

BOOL FileTimeToLocalDosDateTime(const FILETIME& time, WORD& date, WORD& dosTime)
{
    FILETIME local;
    return FileTimeToLocalFileTime(&time, &local) && FileTimeToDosDateTime(&local, &date, &dosTime);
}

namespace {
class CDeletionLogFolderSource : public CFolderSource {
public:
    explicit CDeletionLogFolderSource(CRecoveryEngine& engine) : m_engine(engine) {}
    ULONGLONG FolderKey(const CDiskVolume&, const CFileRecord& folder) const override { return folder.m_location; }
    int Open(ULONGLONG key) override
    {
        CDiskVolume* volume = m_engine.GetVolume();
        if (!volume)
            return 0;
        // A day folder's key is its deletion time; without one the day
        // listed last is listed again.
        if (key != 0)
            return volume->OpenDeletionLogDay((DWORD)key, (DWORD)(key >> 32));
        return volume->FindFirstDeletionLogEntry(key);
    }
    int Next(CFileRecord& out) override
    {
        CDiskVolume* volume = m_engine.GetVolume();
        return volume && FindNextDeletionLogEntry(*volume, out);
    }

private:
    CRecoveryEngine& m_engine;
};
}

std::unique_ptr<CFolderSource> MakeDeletionLogFolderSource(CRecoveryEngine& engine)
{
    return std::make_unique<CDeletionLogFolderSource>(engine);
}
