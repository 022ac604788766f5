// Reading half of the compound-file library: decoding, the entry tree,
// handles, walks, streams through temporary files, and the printed forms.
#include "office/Ole2Fs.h"

#include "core/MediumName.h"

#include "engine/CorvessaDoc.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/StdioFiles.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

const char* const OLE2FS_NAME = "ole2fs";

namespace {

const DWORD SECTOR = 512;
const DWORD MINI_SECTOR = 64;
const DWORD END_OF_CHAIN = 0xFFFFFFFE;
const DWORD FAT_SECTOR = 0xFFFFFFFD;
const DWORD FREE_SECTOR = 0xFFFFFFFF;
const BYTE SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

FILE* g_out = nullptr;
FILE* g_err = nullptr;

FILE* Out() { return g_out ? g_out : stdout; }
FILE* Err() { return g_err ? g_err : stderr; }

void SetError(int* error, int code)
{
    if (error)
        *error = code;
}

bool ReadAt(FILE* f, ULONGLONG offset, void* buffer, size_t count)
{
    return win_fseek(f, (LONGLONG)offset, SEEK_SET) == 0 && win_fread(buffer, 1, count, f) == count;
}

// A new exclusive temporary file in the private folder, open for reading
// and writing.
bool MakeTemporary(char* name, FILE** file)
{
    if (!MakeRandomTempName(nullptr, name, OLE2FS_TEMP_NAME, nullptr))
        return false;
    *file = win_fopen(name, "w+b");
    if (!*file) {
        win_remove(name);
        name[0] = 0;
        return false;
    }
    return true;
}

void DropTemporary(FILE** file, char* name)
{
    if (*file)
        win_fclose(*file);
    *file = nullptr;
    if (name[0])
        win_remove(name);
    name[0] = 0;
}

// A sector chain through the FAT from start; 0 on success, else 5. Every
// sector lies in the file and is met once, so a chain is never longer than
// the file holds.
int FollowChain(const BYTE* fat, DWORD fatBytes, DWORD start, ULONGLONG sectorsInFile, std::vector<DWORD>& chain)
{
    chain.clear();
    DWORD entries = fatBytes / 4;
    std::vector<bool> seen(entries, false);
    DWORD link = start;
    while (link != END_OF_CHAIN) {
        if (link == FAT_SECTOR || link == FREE_SECTOR || link >= entries || link >= sectorsInFile || seen[link])
            return 5;
        seen[link] = true;
        chain.push_back(link);
        link = ReadLe32Raw(fat + 4 * (size_t)link);
    }
    return 0;
}

// Copies size bytes of a chain of units (512-byte sectors behind the header,
// or 64-byte mini sectors from 0) into to. Runs of consecutive units are
// read at once. 0, else 4 (a link outside the table, a link back into the
// chain, a failed seek), 5 (a failed read) or 6 (a failed write). A
// chain that ends early leaves the copy short.
int CopyChain(FILE* from, FILE* to, const BYTE* table, DWORD tableBytes, DWORD start, DWORD size, DWORD unit,
              ULONGLONG base)
{
    const DWORD entries = tableBytes / 4;
    const DWORD maxRun = (1u << 20) / unit;
    std::vector<BYTE> buffer;
    std::vector<bool> seen(entries, false);
    DWORD left = size;
    DWORD link = start;
    while (left > 0 && link != END_OF_CHAIN) {
        if (!table || !from || link >= entries || seen[link])
            return 4;
        seen[link] = true;
        // The run of units that follow one another in the file.
        DWORD first = link, run = 1;
        DWORD next = ReadLe32Raw(table + 4 * (size_t)link);
        while ((ULONGLONG)run * unit < left && run < maxRun && next == first + run && next < entries) {
            if (seen[next])
                return 4;
            seen[next] = true;
            ++run;
            next = ReadLe32Raw(table + 4 * (size_t)(first + run - 1));
        }
        DWORD n = (ULONGLONG)run * unit < left ? run * unit : left;
        if (buffer.size() < n)
            buffer.resize(n);
        if (win_fseek(from, (LONGLONG)(base + (ULONGLONG)first * unit), SEEK_SET) != 0)
            return 4;
        if (win_fread(buffer.data(), 1, n, from) != n)
            return 5;
        if (win_fwrite(buffer.data(), 1, n, to) != n)
            return 6;
        left -= n;
        link = next;
    }
    return 0;
}

bool IsPrintable(char c) { return (unsigned char)c >= 0x20 && (unsigned char)c < 0x7F; }

Ole2FsEntry* EntryAt(Ole2Fs* fs, int index)
{
    return index >= 0 && (DWORD)index < fs->entryCount ? &fs->entries[index] : nullptr;
}

Ole2FsDir* NewDir(Ole2Fs* fs, int index)
{
    Ole2FsDir* dir = (Ole2FsDir*)calloc(1, sizeof(Ole2FsDir));
    if (!dir)
        return nullptr;
    dir->index = index;
    dir->current = fs->entries[index].child;
    dir->self = dir;
    dir->fs = fs;
    return dir;
}

Ole2FsEntry* CurrentEntry(Ole2FsDir* dir) { return dir ? EntryAt(dir->fs, dir->current) : nullptr; }
Ole2FsEntry* OwnEntry(Ole2FsDir* dir) { return dir ? EntryAt(dir->fs, dir->index) : nullptr; }

} // namespace

void Ole2FsSetOutputForTest(FILE* out, FILE* err)
{
    g_out = out;
    g_err = err;
}

WORD ReadLe16Raw(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }

DWORD ReadLe32Raw(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24); }

double ReadDoubleRaw(const BYTE* p)
{
    ULONGLONG bits = (ULONGLONG)ReadLe32Raw(p) | ((ULONGLONG)ReadLe32Raw(p + 4) << 32);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

void CopyLe16(BYTE* to, const BYTE* from) { memcpy(to, from, 2); }
void CopyLe32(BYTE* to, const BYTE* from) { memcpy(to, from, 4); }

void Ole2FsFreeDecodeBuffers(BYTE** header, DWORD** miniChain, DWORD** dirChain, BYTE** directory)
{
    BYTE** bytes[] = {header, directory};
    for (BYTE** b : bytes) {
        if (b && *b) {
            free(*b);
            *b = nullptr;
        }
    }
    DWORD** chains[] = {miniChain, dirChain};
    for (DWORD** c : chains) {
        if (c && *c) {
            free(*c);
            *c = nullptr;
        }
    }
}

int Ole2FsLinkTree(Ole2FsEntry* entries, DWORD entryCount, int index, DWORD level)
{
    auto valid = [&](int i) { return i >= 0 && (DWORD)i < entryCount && entries[i].type != OLE2FS_EMPTY; };
    if (!valid(index))
        return 0;
    std::vector<bool> seen(entryCount, false);
    // Levels to link, each a sibling tree's first entry with its depth.
    std::vector<std::pair<int, DWORD>> pending;
    seen[index] = true;
    entries[index].level = level;
    if (entries[index].next != -1 || entries[index].previous != -1)
        return 0;
    if (entries[index].child != -1)
        pending.push_back({entries[index].child, level + 1});
    while (!pending.empty()) {
        auto [first, depth] = pending.back();
        pending.pop_back();
        // The sibling tree becomes one list along the next links: each left
        // subtree is unhooked and attached behind the list's last entry.
        std::deque<int> heads{first};
        int last = -1;
        while (!heads.empty()) {
            int i = heads.front();
            heads.pop_front();
            if (last != -1)
                entries[last].next = i;
            while (i != -1) {
                if (!valid(i) || seen[i])
                    return 0;
                seen[i] = true;
                Ole2FsEntry& e = entries[i];
                e.level = depth;
                if (e.previous != -1) {
                    heads.push_back(e.previous);
                    e.previous = -1;
                }
                if (e.child != -1)
                    pending.push_back({e.child, depth + 1});
                last = i;
                i = e.next;
            }
        }
    }
    return 1;
}

int Ole2FsDecode(const char* path, Ole2FsEntry** entriesOut, DWORD* entryCountOut, int* rootOut, BYTE** fatOut,
                 DWORD* fatBytesOut, BYTE** miniFatOut, DWORD* miniFatBytesOut, FILE** miniFileOut,
                 char* miniNameOut, FILE** inputOut, DWORD maxLevel)
{
    FILE* input = win_fopen(path, "rb");
    if (!input)
        return 4;
    BYTE* header = nullptr;
    DWORD* miniChainBuf = nullptr;
    DWORD* dirChainBuf = nullptr;
    BYTE* directory = nullptr;
    BYTE* fat = nullptr;
    BYTE* miniFat = nullptr;
    Ole2FsEntry* entries = nullptr;
    FILE* miniFile = nullptr;
    char miniName[OLE2FS_TEMP_NAME] = "";
    auto fail = [&](int code) {
        Ole2FsFreeDecodeBuffers(&header, &miniChainBuf, &dirChainBuf, &directory);
        free(fat);
        free(miniFat);
        free(entries);
        DropTemporary(&miniFile, miniName);
        win_fclose(input);
        return code;
    };

    int first = fgetc(input);
    if (first == EOF)
        return fail(5);
    if (first != 0xD0)
        return fail(9);
    header = (BYTE*)malloc(SECTOR);
    if (!header)
        return fail(10);
    if (!ReadAt(input, 0, header, SECTOR))
        return fail(5);
    if (memcmp(header, SIGNATURE, 8) != 0)
        return fail(9);
    // The layout below is that of 512-byte sectors with 64-byte mini sectors.
    if (ReadLe16Raw(header + 30) != 9 || ReadLe16Raw(header + 32) != 6)
        return fail(9);
    if (win_fseek(input, 0, SEEK_END) != 0)
        return fail(5);
    LONGLONG fileSize = win_ftell(input);
    if (fileSize < (LONGLONG)SECTOR)
        return fail(5);
    ULONGLONG sectorsInFile = (ULONGLONG)(fileSize - SECTOR + SECTOR - 1) / SECTOR;

    DWORD nFat = ReadLe32Raw(header + 0x2C);
    DWORD nDif = ReadLe32Raw(header + 0x48);
    // The tables cannot be larger than the file, nor the FAT longer than
    // the header and the DIFAT sectors can name.
    if ((ULONGLONG)nFat + nDif > sectorsInFile || nFat == 0 || (ULONGLONG)nFat > 109 + 127ull * nDif)
        return fail(5);
    DWORD fatBytes = nFat * SECTOR;
    fat = (BYTE*)malloc((size_t)(nFat + nDif) * SECTOR);
    if (!fat)
        return fail(10);
    DWORD fatRead = 0;
    auto readFatSector = [&](DWORD sector) {
        if (fatRead >= nFat)
            return true;
        if (!ReadAt(input, ((ULONGLONG)sector + 1) * SECTOR, fat + (size_t)fatRead * SECTOR, SECTOR))
            return false;
        ++fatRead;
        return true;
    };
    for (DWORD i = 0; i < nFat && i < 109; ++i) {
        if (!readFatSector(ReadLe32Raw(header + 0x4C + 4 * i)))
            return fail(5);
    }
    DWORD difSector = ReadLe32Raw(header + 0x44);
    BYTE dif[SECTOR];
    for (DWORD d = 0; d < nDif; ++d) {
        if (!ReadAt(input, ((ULONGLONG)difSector + 1) * SECTOR, dif, SECTOR))
            return fail(5);
        for (DWORD j = 0; j < 127; ++j) {
            DWORD s = ReadLe32Raw(dif + 4 * j);
            if (s == END_OF_CHAIN || s == FAT_SECTOR || s == FREE_SECTOR)
                break;
            if (!readFatSector(s))
                return fail(5);
        }
        difSector = ReadLe32Raw(dif + 4 * 127);
    }
    if (fatRead < nFat)
        return fail(5);

    std::vector<DWORD> chain;
    // MiniFAT.
    DWORD miniFatBytes = 0;
    DWORD miniStart = ReadLe32Raw(header + 0x3C);
    if (FollowChain(fat, fatBytes, miniStart, sectorsInFile, chain) != 0)
        return fail(5);
    if (!chain.empty()) {
        miniFatBytes = (DWORD)chain.size() * SECTOR;
        miniFat = (BYTE*)malloc(miniFatBytes);
        if (!miniFat)
            return fail(10);
        for (size_t i = 0; i < chain.size(); ++i) {
            if (!ReadAt(input, ((ULONGLONG)chain[i] + 1) * SECTOR, miniFat + i * SECTOR, SECTOR))
                return fail(5);
        }
    }
    // Directory.
    if (FollowChain(fat, fatBytes, ReadLe32Raw(header + 0x30), sectorsInFile, chain) != 0 || chain.empty())
        return fail(5);
    directory = (BYTE*)malloc(chain.size() * SECTOR);
    if (!directory)
        return fail(10);
    for (size_t i = 0; i < chain.size(); ++i) {
        if (!ReadAt(input, ((ULONGLONG)chain[i] + 1) * SECTOR, directory + i * SECTOR, SECTOR))
            return fail(5);
    }
    DWORD entryCount = (DWORD)chain.size() * 4;
    entries = (Ole2FsEntry*)calloc(entryCount, sizeof(Ole2FsEntry));
    if (!entries)
        return fail(10);
    int root = -1;
    for (DWORD i = 0; i < entryCount; ++i) {
        const BYTE* r = directory + (size_t)i * 128;
        Ole2FsEntry& e = entries[i];
        e.index = i;
        e.next = e.child = e.previous = -1;
        WORD nameLength = ReadLe16Raw(r + 64);
        if (nameLength == 0)
            continue;
        if (nameLength > 64)
            nameLength = 64;
        DWORD chars = nameLength / 2;
        for (DWORD c = 0; c < chars && c < sizeof e.name - 1; ++c)
            e.name[c] = (char)r[2 * c];
        // Latin-1 letters narrow to bytes that are Windows-1252 text.
        std::string shown = DecodeMediumName(std::string_view(e.name, strnlen(e.name, sizeof e.name)), true);
        if (shown.size() >= sizeof e.shownName)
            shown = e.name;
        memcpy(e.shownName, shown.c_str(), shown.size() + 1);
        e.type = r[66];
        e.previous = (int)ReadLe32Raw(r + 68);
        e.next = (int)ReadLe32Raw(r + 72);
        e.child = (int)ReadLe32Raw(r + 76);
        e.times[0] = ReadLe32Raw(r + 100);
        e.times[1] = ReadLe32Raw(r + 108);
        e.times[2] = ReadLe32Raw(r + 104);
        e.times[3] = ReadLe32Raw(r + 112);
        e.start = ReadLe32Raw(r + 116);
        e.size = ReadLe32Raw(r + 120);
        if (e.type == OLE2FS_ROOT && root < 0)
            root = (int)i;
    }
    if (root < 0 || !Ole2FsLinkTree(entries, entryCount, root, 0))
        return fail(9);

    // The mini stream is copied out once, when the first entry is the root.
    const Ole2FsEntry& e0 = entries[0];
    if (e0.type == OLE2FS_ROOT && miniFat && (maxLevel == 0 || e0.level <= maxLevel)) {
        if (!MakeTemporary(miniName, &miniFile))
            return fail(7);
        if (CopyChain(input, miniFile, fat, fatBytes, e0.start, e0.size, SECTOR, SECTOR) != 0)
            return fail(5);
        if (win_fseek(miniFile, 0, SEEK_SET) != 0)
            return fail(5);
    }

    Ole2FsFreeDecodeBuffers(&header, &miniChainBuf, &dirChainBuf, &directory);
    *entriesOut = entries;
    *entryCountOut = entryCount;
    *rootOut = root;
    *fatOut = fat;
    *fatBytesOut = fatBytes;
    *miniFatOut = miniFat;
    *miniFatBytesOut = miniFatBytes;
    *miniFileOut = miniFile;
    strcpy(miniNameOut, miniName);
    *inputOut = input;
    return 0;
}

Ole2Fs* Ole2FsMount(const char* path, int* error)
{
    Ole2Fs* fs = (Ole2Fs*)calloc(1, sizeof(Ole2Fs));
    if (!fs) {
        SetError(error, 1);
        return nullptr;
    }
    int code = Ole2FsDecode(path, &fs->entries, &fs->entryCount, &fs->root, &fs->fat, &fs->fatBytes, &fs->miniFat,
                            &fs->miniFatBytes, &fs->miniFile, fs->miniName, &fs->input, 0);
    if (code != 0) {
        free(fs);
        switch (code) {
        case 4:
        case 7:
            SetError(error, 2);
            break;
        case 5:
            SetError(error, 11);
            break;
        case 9:
            SetError(error, 10);
            break;
        case 10:
            SetError(error, 1);
            break;
        default:
            SetError(error, 21);
        }
        return nullptr;
    }
    return fs;
}

int Ole2FsUnmount(Ole2Fs* fs, int* error)
{
    if (!fs)
        return 0;
    int failed = 0;
    free(fs->entries);
    free(fs->fat);
    if (fs->input && win_fclose(fs->input) != 0) {
        SetError(error, 3);
        failed = 1;
    }
    if (fs->miniFat) {
        free(fs->miniFat);
        if (fs->miniFile && win_fclose(fs->miniFile) != 0) {
            SetError(error, 3);
            failed = 1;
        }
        if (fs->miniName[0] && win_remove(fs->miniName) != 0) {
            SetError(error, 6);
            failed = 1;
        }
    }
    free(fs);
    return failed;
}

Ole2FsDir* Ole2FsOpenRootDir(Ole2Fs* fs, int* error)
{
    if (!fs || !EntryAt(fs, fs->root)) {
        SetError(error, 13);
        return nullptr;
    }
    Ole2FsDir* dir = NewDir(fs, fs->root);
    if (!dir)
        SetError(error, 1);
    return dir;
}

Ole2FsDir* Ole2FsOpenSubDir(Ole2FsDir* dir, int* error)
{
    Ole2FsEntry* e = CurrentEntry(dir);
    if (!e || e->type != OLE2FS_STORAGE) {
        SetError(error, 12);
        return nullptr;
    }
    Ole2FsDir* sub = NewDir(dir->fs, dir->current);
    if (!sub)
        SetError(error, 1);
    return sub;
}

void Ole2FsCloseDir(Ole2FsDir* dir) { free(dir); }

Ole2FsEntry* Ole2FsFirstEntry(Ole2FsDir* dir)
{
    if (!dir)
        return nullptr;
    dir->current = OwnEntry(dir)->child;
    return CurrentEntry(dir);
}

Ole2FsEntry* Ole2FsNextEntry(Ole2FsDir* dir)
{
    Ole2FsEntry* e = CurrentEntry(dir);
    if (!e)
        return nullptr;
    dir->current = e->next;
    return CurrentEntry(dir);
}

int Ole2FsEntryIsDir(Ole2FsDir* dir)
{
    Ole2FsEntry* e = CurrentEntry(dir);
    return e && e->type == OLE2FS_STORAGE;
}

int Ole2FsEntryIsFile(Ole2FsDir* dir)
{
    Ole2FsEntry* e = CurrentEntry(dir);
    return e && e->type == OLE2FS_STREAM;
}

const char* Ole2FsEntryName(Ole2FsDir* dir)
{
    Ole2FsEntry* e = CurrentEntry(dir);
    return e ? e->shownName : nullptr;
}

DWORD Ole2FsEntrySize(Ole2FsDir* dir)
{
    Ole2FsEntry* e = CurrentEntry(dir);
    return e ? e->size : 0;
}

DWORD Ole2FsEntryCreationLow(Ole2FsDir* dir) { return CurrentEntry(dir) ? CurrentEntry(dir)->times[0] : 0; }
DWORD Ole2FsEntryModificationLow(Ole2FsDir* dir) { return CurrentEntry(dir) ? CurrentEntry(dir)->times[1] : 0; }
DWORD Ole2FsEntryCreationHigh(Ole2FsDir* dir) { return CurrentEntry(dir) ? CurrentEntry(dir)->times[2] : 0; }
DWORD Ole2FsEntryModificationHigh(Ole2FsDir* dir) { return CurrentEntry(dir) ? CurrentEntry(dir)->times[3] : 0; }

const char* Ole2FsDirName(Ole2FsDir* dir) { return OwnEntry(dir) ? OwnEntry(dir)->shownName : nullptr; }
DWORD Ole2FsDirSize(Ole2FsDir* dir) { return OwnEntry(dir) ? OwnEntry(dir)->size : 0; }
DWORD Ole2FsDirCreationLow(Ole2FsDir* dir) { return OwnEntry(dir) ? OwnEntry(dir)->times[0] : 0; }
DWORD Ole2FsDirModificationLow(Ole2FsDir* dir) { return OwnEntry(dir) ? OwnEntry(dir)->times[1] : 0; }
DWORD Ole2FsDirCreationHigh(Ole2FsDir* dir) { return OwnEntry(dir) ? OwnEntry(dir)->times[2] : 0; }
DWORD Ole2FsDirModificationHigh(Ole2FsDir* dir) { return OwnEntry(dir) ? OwnEntry(dir)->times[3] : 0; }

int Ole2FsWalkDir(Ole2FsDir* top, void* user, Ole2FsDirCallback entryCallback, Ole2FsDirCallback beforeDescend,
                  Ole2FsDirCallback afterDescend, Ole2FsDirCallback descend, int* error)
{
    // Depth first with a stack of handles: a deep tree costs no recursion.
    std::vector<Ole2FsDir*> stack{top};
    std::vector<bool> started{false};
    int result = 0;
    while (!stack.empty() && result == 0) {
        Ole2FsDir* dir = stack.back();
        if (!started.back()) {
            started.back() = true;
            Ole2FsFirstEntry(dir);
        } else {
            // Back from a descent into the current entry.
            if (afterDescend && afterDescend(dir, user)) {
                result = 1;
                break;
            }
            Ole2FsNextEntry(dir);
        }
        bool descended = false;
        while (CurrentEntry(dir)) {
            if (entryCallback && entryCallback(dir, user)) {
                result = 1;
                break;
            }
            if (Ole2FsEntryIsDir(dir)) {
                Ole2FsDir* sub = Ole2FsOpenSubDir(dir, error);
                if (!sub) {
                    result = 1;
                    break;
                }
                if (beforeDescend && beforeDescend(dir, user)) {
                    Ole2FsCloseDir(sub);
                    result = 1;
                    break;
                }
                if (!descend || !descend(dir, user)) {
                    stack.push_back(sub);
                    started.push_back(false);
                    descended = true;
                    break;
                }
                Ole2FsCloseDir(sub);
                if (afterDescend && afterDescend(dir, user)) {
                    result = 1;
                    break;
                }
            }
            Ole2FsNextEntry(dir);
        }
        if (result || descended)
            continue;
        if (dir != top)
            Ole2FsCloseDir(dir);
        stack.pop_back();
        started.pop_back();
    }
    for (size_t i = 1; i < stack.size(); ++i)
        Ole2FsCloseDir(stack[i]);
    return result;
}

int Ole2FsWalk(Ole2Fs* fs, void* user, Ole2FsDirCallback rootCallback, Ole2FsDirCallback entryCallback,
               Ole2FsDirCallback beforeDescend, Ole2FsDirCallback afterDescend, Ole2FsDirCallback descend,
               int* error)
{
    Ole2FsDir* root = Ole2FsOpenRootDir(fs, error);
    if (!root)
        return 1;
    int result = 0;
    if (rootCallback && rootCallback(root, user))
        result = 1;
    if (result == 0)
        result = Ole2FsWalkDir(root, user, entryCallback, beforeDescend, afterDescend, descend, error);
    Ole2FsCloseDir(root);
    return result;
}

int Ole2FsLocateMatch(const char* component, size_t length, const char* name)
{
    return strlen(name) == length && memcmp(component, name, length) == 0;
}

int Ole2FsLocateDescend(Ole2FsDir* dir, const char* path, void* user, Ole2FsLocateAction action, int* error)
{
    // path is the rest after a '/'.
    const char* component = path;
    for (;;) {
        const char* slash = strchr(component, '/');
        size_t length = slash ? (size_t)(slash - component) : strlen(component);
        bool more = slash && slash[1] != 0;
        Ole2FsEntry* e = Ole2FsFirstEntry(dir);
        for (; e; e = Ole2FsNextEntry(dir)) {
            if (Ole2FsLocateMatch(component, length, e->shownName))
                break;
        }
        if (!e) {
            SetError(error, 14);
            return 1;
        }
        if (!more)
            return action(dir, user) ? 1 : 0;
        if (e->type != OLE2FS_STORAGE) {
            SetError(error, 16);
            return 1;
        }
        // Descend: the handle now stands for the storage.
        dir->index = dir->current;
        component = slash + 1;
    }
}

int Ole2FsLocate(Ole2Fs* fs, const char* path, void* user, Ole2FsLocateAction action, int* error)
{
    if (!path || path[0] != '/') {
        SetError(error, 17);
        return 1;
    }
    Ole2FsDir* dir = Ole2FsOpenRootDir(fs, error);
    if (!dir)
        return 1;
    int result;
    if (path[1] == 0) {
        // The root itself: a handle whose current entry is the root.
        dir->current = dir->index;
        result = action(dir, user) ? 1 : 0;
    } else {
        result = Ole2FsLocateDescend(dir, path + 1, user, action, error);
    }
    Ole2FsCloseDir(dir);
    return result;
}

namespace {
struct OpenFileRequest {
    int index = -1;
};
} // namespace

int Ole2FsOpenFileCallback(Ole2FsDir* dir, void* user)
{
    static_cast<OpenFileRequest*>(user)->index = dir->current;
    return 0;
}

int Ole2FsExtractStream(FILE** tempOut, char* tempName, DWORD size, DWORD start, const BYTE* fat, DWORD fatBytes,
                        const BYTE* miniFat, DWORD miniFatBytes, FILE* miniFile, FILE* input)
{
    FILE* temp = nullptr;
    if (!MakeRandomTempName(nullptr, tempName, OLE2FS_TEMP_NAME, nullptr)) {
        tempName[0] = 0;
        return 2;
    }
    temp = win_fopen(tempName, "w+b");
    if (!temp) {
        win_remove(tempName);
        tempName[0] = 0;
        return 3;
    }
    bool mini = size < OLE2FS_MINI_CUTOFF;
    int code = mini ? CopyChain(miniFile, temp, miniFat, miniFatBytes, start, size, MINI_SECTOR, 0)
                    : CopyChain(input, temp, fat, fatBytes, start, size, SECTOR, SECTOR);
    if (code == 0 && win_fseek(temp, 0, SEEK_SET) != 0)
        code = 4;
    if (code != 0) {
        DropTemporary(&temp, tempName);
        return code;
    }
    *tempOut = temp;
    return 0;
}

Ole2FsFile* Ole2FsOpenEntryFile(Ole2Fs* fs, Ole2FsEntry* entry, int* error)
{
    if (!fs || !entry || entry->type != OLE2FS_STREAM) {
        SetError(error, 13);
        return nullptr;
    }
    Ole2FsFile* file = (Ole2FsFile*)calloc(1, sizeof(Ole2FsFile));
    if (!file) {
        SetError(error, 1);
        return nullptr;
    }
    int code = Ole2FsExtractStream(&file->temp, file->tempName, entry->size, entry->start, fs->fat, fs->fatBytes,
                                   fs->miniFat, fs->miniFatBytes, fs->miniFile, fs->input);
    if (code != 0) {
        free(file);
        static const int mapped[] = {21, 1, 7, 2, 11, 4, 5};
        SetError(error, code >= 1 && code <= 6 ? mapped[code] : 21);
        return nullptr;
    }
    file->index = (int)entry->index;
    file->size = entry->size;
    file->fs = fs;
    file->position = 0;
    return file;
}

Ole2FsFile* Ole2FsOpenFile(Ole2Fs* fs, const char* path, int* error)
{
    OpenFileRequest request;
    if (Ole2FsLocate(fs, path, &request, Ole2FsOpenFileCallback, error) != 0)
        return nullptr;
    Ole2FsEntry* e = EntryAt(fs, request.index);
    if (!e || e->type != OLE2FS_STREAM) {
        SetError(error, 18);
        return nullptr;
    }
    return Ole2FsOpenEntryFile(fs, e, error);
}

int Ole2FsCloseFile(Ole2FsFile* file, int* error)
{
    if (!file)
        return 0;
    int failed = 0;
    if (file->temp && win_fclose(file->temp) != 0) {
        SetError(error, 3);
        failed = 1;
    }
    if (file->tempName[0] && win_remove(file->tempName) != 0) {
        SetError(error, 6);
        failed = 1;
    }
    free(file);
    return failed;
}

size_t Ole2FsRead(Ole2FsFile* file, void* buffer, size_t count, int* error)
{
    if (!file || file->position >= file->size)
        return 0;
    size_t left = file->size - file->position;
    if (count > left)
        count = left;
    if (win_fseek(file->temp, file->position, SEEK_SET) != 0) {
        SetError(error, 4);
        return 0;
    }
    size_t n = win_fread(buffer, 1, count, file->temp);
    file->position += (DWORD)n;
    // A stream whose chain ended early is shorter than its size: the bytes
    // that were read are given with the end code.
    if (n < count)
        SetError(error, ferror(file->temp) ? 4 : 15);
    return n;
}

DWORD Ole2FsTell(Ole2FsFile* file) { return file ? file->position : 0; }

int Ole2FsSeek(Ole2FsFile* file, DWORD offset, int mode, int* error)
{
    if (!file) {
        SetError(error, 19);
        return 1;
    }
    if ((int)offset < 0) {
        SetError(error, 19);
        return 1;
    }
    DWORD to;
    switch (mode) {
    case 0:
        if (offset > file->size) {
            SetError(error, 19);
            return 1;
        }
        to = offset;
        break;
    case 1:
        if (offset > file->size - file->position) {
            SetError(error, 19);
            return 1;
        }
        to = file->position + offset;
        break;
    case 2:
        if (offset > file->position) {
            SetError(error, 19);
            return 1;
        }
        to = file->position - offset;
        break;
    case 3:
        if (offset > file->size) {
            SetError(error, 19);
            return 1;
        }
        to = file->size - offset;
        break;
    default:
        SetError(error, 20);
        return 1;
    }
    file->position = to;
    return 0;
}

void Ole2FsRewind(Ole2FsFile* file)
{
    if (file)
        file->position = 0;
}

DWORD Ole2FsSize(Ole2FsFile* file) { return file ? file->size : 0; }

int Ole2FsEof(Ole2FsFile* file) { return !file || file->position >= file->size; }

namespace {

struct TreePrint {
    DWORD level = 0;
};

void PrintFields(const char* kind, DWORD size, DWORD cLow, DWORD cHigh, DWORD mLow, DWORD mHigh, const char* name)
{
    fprintf(Out(), "%s %7u %08lx-%08lx %08lx-%08lx", kind, size, (unsigned long)cHigh, (unsigned long)cLow,
            (unsigned long)mHigh, (unsigned long)mLow);
    // The host reads the listing in UTF-8.
    if (name[0] && !IsPrintable(name[0]))
        fprintf(Out(), " '\\x%02x%s'\n", (unsigned char)name[0], AnsiToUtf8(name + 1).c_str());
    else
        fprintf(Out(), " '%s'\n", AnsiToUtf8(name).c_str());
}

} // namespace

int Ole2FsPrintRootLine(Ole2FsDir* dir, void*)
{
    PrintFields("DIR ", Ole2FsDirSize(dir), Ole2FsDirCreationLow(dir), Ole2FsDirCreationHigh(dir),
                Ole2FsDirModificationLow(dir), Ole2FsDirModificationHigh(dir), Ole2FsDirName(dir));
    return 0;
}

int Ole2FsPrintEntryLine(Ole2FsDir* dir, void* user)
{
    TreePrint* state = static_cast<TreePrint*>(user);
    for (DWORD i = 0; i < state->level; ++i)
        fputs("|  ", Out());
    fputs("\\-- ", Out());
    const char* kind = Ole2FsEntryIsDir(dir) ? "DIR " : Ole2FsEntryIsFile(dir) ? "FILE" : "????";
    PrintFields(kind, Ole2FsEntrySize(dir), Ole2FsEntryCreationLow(dir), Ole2FsEntryCreationHigh(dir),
                Ole2FsEntryModificationLow(dir), Ole2FsEntryModificationHigh(dir), Ole2FsEntryName(dir));
    return 0;
}

int Ole2FsTreeLevelDown(Ole2FsDir*, void* user)
{
    ++static_cast<TreePrint*>(user)->level;
    return 0;
}

int Ole2FsTreeLevelUp(Ole2FsDir*, void* user)
{
    --static_cast<TreePrint*>(user)->level;
    return 0;
}

int Ole2FsPrintTree(Ole2Fs* fs, int* error)
{
    TreePrint state;
    return Ole2FsWalk(fs, &state, Ole2FsPrintRootLine, Ole2FsPrintEntryLine, Ole2FsTreeLevelDown, Ole2FsTreeLevelUp,
                      nullptr, error);
}

void Ole2FsPrintError(const char* prefix, int code)
{
    static const char* const texts[] = {
        nullptr,
        nullptr,
        "Cannot open the file",
        nullptr,
        "Short read length returned...the file is probably corrupted",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "The file is not a OLE2 file",
        "The file has a short OLE2 header or it is not really an OLE2 file.",
        "The OLE2 entry is not a substorage object",
        "The substorage object is not valid",
        "OLE2 object not found",
        "End of stream object has been reached",
        "The OLE2 object searched for is not a substorage object",
        "Illegal OLE object name",
        "The OLE2 object is not a stream",
        "The seek offset is an illegal value",
        "The Seek Flag is not valid",
    };
    int saved = errno;
    FILE* err = Err();
    if (prefix)
        fprintf(err, "%s: ", prefix);
    if (code == 1 || code == 3 || (code >= 5 && code <= 9))
        fprintf(err, "%s - %s\n", OLE2FS_NAME, strerror(saved));
    else if (code >= 2 && code <= 20 && texts[code])
        fprintf(err, "%s - %s\n", OLE2FS_NAME, texts[code]);
    else if (code == 21)
        fprintf(err, "%s - An unknown error ocurred in the %s libary (might be a bug)\n", OLE2FS_NAME, OLE2FS_NAME);
    else
        fprintf(err, "%s - An unknown error %d ocurred in the %s libabry (might be a bug)\n", OLE2FS_NAME, code,
                OLE2FS_NAME);
}

void DumpMemoryVerbose(const void* start, const void* base, DWORD length, const char* title)
{
    FILE* out = Out();
    if (!start) {
        fputs("VERBOSE: can't dump because m is NULL\n", out);
        return;
    }
    if (!base) {
        fputs("VERBOSE: can't dump because start is NULL\n", out);
        return;
    }
    const BYTE* p = static_cast<const BYTE*>(start);
    unsigned offset = (unsigned)(p - static_cast<const BYTE*>(base));
    if (title)
        fprintf(out, "VERBOSE: %s (from 0x%08x length 0x%08x (%d)):\n", title, offset, (unsigned)length, (int)length);
    for (DWORD line = 0; line < length; line += 16) {
        fprintf(out, "%08x  ", offset + line);
        DWORD n = length - line < 16 ? length - line : 16;
        char text[18];
        int t = 0;
        for (DWORD i = 0; i < 16; ++i) {
            if (i < n) {
                BYTE b = p[line + i];
                if (i == 15)
                    fprintf(out, "%02x  ", b);
                else
                    fprintf(out, i == 7 ? "%02x-" : "%02x ", b);
                text[t++] = IsPrintable((char)b) ? (char)b : '.';
                if (i == 7)
                    text[t++] = '-';
            } else {
                fputs(i == 15 ? "    " : "   ", out);
            }
        }
        text[t] = 0;
        fprintf(out, "%s\n", text);
    }
}
