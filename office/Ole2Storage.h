// COle2Storage: read access to the streams of a compound document reached
// through a recovered file: the header and directory are loaded once, FAT
// and MiniFAT sectors when a chain needs them. It hands COle2ChainStream the
// file offsets of a stream's sectors. OleKindOf names the document kind.
#pragma once

#include "engine/Ole2ChainStream.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

class CEntryReader;
class CRecoveredFile;

struct COle2StorageEntry {
    char name[32];
    int nameLength;
    BYTE type;
    DWORD size;
    DWORD right;
    DWORD child;
    FILETIME created;
    FILETIME modified;
    DWORD startSector;
    DWORD left;
    int index;
};

class COle2Storage : public IOle2ChainSource {
public:
    explicit COle2Storage(CRecoveredFile* file);
    // Reads through an open entry reader (borrowed).
    explicit COle2Storage(CEntryReader* reader);
    ~COle2Storage() override;
    COle2Storage(const COle2Storage&) = delete;
    COle2Storage& operator=(const COle2Storage&) = delete;

    void Release();
    void Clear();

    // The stream (type 2) named name, in any case; null when loading fails,
    // none exists or the storage is busy.
    const COle2StorageEntry* FindStream(const char* name);
    const COle2StorageEntry* FindStorage(const char* name);

    DWORD* GetStreamChain(ULONGLONG size, DWORD startSector, int& count) override;

    BOOL OpenIteration();
    const COle2StorageEntry* NextEntry();
    void CloseIteration();
    static BOOL IsStreamEntry(const COle2StorageEntry* e) { return e && e->type == 2; }
    static BOOL IsStorageEntry(const COle2StorageEntry* e) { return e && e->type == 1; }
    int GetEntryCount() const { return m_entryCount; }
    const BYTE* GetDirectory() const { return m_directory.empty() ? nullptr : m_directory.data(); }

    BOOL LoadHeader();
    BOOL LoadDirectory();
    static BOOL HasOle2Magic(const BYTE* bytes);
    // The extension that fits the document's kind: extension itself when the
    // kind's recogniser lists it (in any case), else the recogniser's own;
    // empty for other kinds.
    void ExtensionForKind(std::string& extensionOut, const char* extension);

private:
    bool ReadAt(ULONGLONG offset, BYTE* out, size_t n);
    BOOL LoadMiniFat();
    BOOL EnsureFatSector(LONGLONG offset);
    BOOL EnsureMiniFatSector(LONGLONG offset);
    BOOL LoadMiniStreamChain();
    DWORD FatLink(DWORD sector, bool& ok);
    // Sector numbers of the chain through the FAT; a repeat ends it, a free
    // or FAT mark (or with bounded, a link past the FAT) fails.
    BOOL FollowTable(DWORD start, bool bounded, std::vector<DWORD>& chain);
    DWORD* SectorChain(ULONGLONG size, DWORD start, int& count);
    DWORD* MiniSectorChain(ULONGLONG size, DWORD start, int& count);
    const COle2StorageEntry* FindEntryByName(const char* name);
    void FillEntry(int index, COle2StorageEntry& out) const;

    BOOL m_headerLoaded = FALSE;
    BOOL m_directoryLoaded = FALSE;
    CRecoveredFile* m_file = nullptr;
    CEntryReader* m_reader = nullptr;
    ULONGLONG m_fileSize = 0;
    std::vector<ULONGLONG> m_fatOffsets;
    std::vector<BYTE> m_fat;
    BOOL m_miniFatLoaded = FALSE;
    std::vector<ULONGLONG> m_miniFatOffsets;
    std::vector<BYTE> m_miniFat;
    DWORD m_nFat = 0;
    DWORD m_difatRead = 0;
    DWORD m_firstDirectorySector = 0;
    DWORD m_firstMiniFatSector = 0;
    std::vector<BYTE> m_directory;
    int m_entryCount = 0;
    int m_cursor = -1;
    BOOL m_miniStreamLoaded = FALSE;
    std::vector<DWORD> m_miniStream;
    BOOL m_busy = FALSE;
    COle2StorageEntry m_next{};
    COle2StorageEntry m_found{};
};

// -1 no readable header, 0 no directory or no known stream, else the kind.
int OleKindOf(COle2Storage& storage);
