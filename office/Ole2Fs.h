// A small self-contained compound-file library of free functions: it mounts
// a compound file by its Windows path into an entry tree, opens directory
// handles and streams (each stream is copied into a private temporary file
// and read from there), prints the tree and error texts, dumps memory, and
// writes a new compound file from an entry tree. It reads and writes through
// the layer's buffered files; every operation that can fail takes an optional
// pointer to an error code and sets it on failure.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdio>

// Entry types.
enum : BYTE {
    OLE2FS_EMPTY = 0,
    OLE2FS_STORAGE = 1,
    OLE2FS_STREAM = 2,
    OLE2FS_ROOT = 5,
};

// Streams below this size live in the mini stream.
const DWORD OLE2FS_MINI_CUTOFF = 4096;
const size_t OLE2FS_TEMP_NAME = 260;

struct Ole2FsEntry {
    char name[32];                   // low byte of each UTF-16 character
    char shownName[64];              // name in code page 932 (DecodeMediumName), as listed and located
    char tempName[OLE2FS_TEMP_NAME]; // file an extracted stream was written to (the writer's source)
    BYTE type;
    BYTE pad;
    DWORD size;
    int next;     // right sibling, -1 none
    int child;    // first child, -1 none
    DWORD level;  // tree depth, set by Ole2FsLinkTree
    DWORD times[4]; // creation low, modification low, creation high, modification high
    DWORD start;
    int previous; // left sibling
    DWORD index;
};

struct Ole2Fs {
    Ole2FsEntry* entries;
    DWORD entryCount;
    int root;
    BYTE* fat;
    DWORD fatBytes;
    BYTE* miniFat; // null when the file has no MiniFAT
    DWORD miniFatBytes;
    FILE* miniFile;
    char miniName[OLE2FS_TEMP_NAME];
    FILE* input;
};

struct Ole2FsDir {
    int index;
    int current; // -1 at the end
    Ole2FsDir* self;
    Ole2Fs* fs;
};

struct Ole2FsFile {
    int index;
    FILE* temp;
    char tempName[OLE2FS_TEMP_NAME];
    DWORD size;
    Ole2Fs* fs;
    DWORD position;
};

// The name that begins every error text.
extern const char* const OLE2FS_NAME;

// Mounting.
Ole2Fs* Ole2FsMount(const char* path, int* error);
int Ole2FsUnmount(Ole2Fs* fs, int* error);
int Ole2FsDecode(const char* path, Ole2FsEntry** entries, DWORD* entryCount, int* root, BYTE** fat,
                 DWORD* fatBytes, BYTE** miniFat, DWORD* miniFatBytes, FILE** miniFile, char* miniName,
                 FILE** input, DWORD maxLevel);
int Ole2FsLinkTree(Ole2FsEntry* entries, DWORD entryCount, int index, DWORD level);
void Ole2FsFreeDecodeBuffers(BYTE** header, DWORD** miniChain, DWORD** dirChain, BYTE** directory);

// Directory handles.
Ole2FsDir* Ole2FsOpenRootDir(Ole2Fs* fs, int* error);
Ole2FsDir* Ole2FsOpenSubDir(Ole2FsDir* dir, int* error);
void Ole2FsCloseDir(Ole2FsDir* dir);
Ole2FsEntry* Ole2FsFirstEntry(Ole2FsDir* dir);
Ole2FsEntry* Ole2FsNextEntry(Ole2FsDir* dir);
int Ole2FsEntryIsDir(Ole2FsDir* dir);
int Ole2FsEntryIsFile(Ole2FsDir* dir);
const char* Ole2FsEntryName(Ole2FsDir* dir);
DWORD Ole2FsEntrySize(Ole2FsDir* dir);
DWORD Ole2FsEntryCreationLow(Ole2FsDir* dir);
DWORD Ole2FsEntryCreationHigh(Ole2FsDir* dir);
DWORD Ole2FsEntryModificationLow(Ole2FsDir* dir);
DWORD Ole2FsEntryModificationHigh(Ole2FsDir* dir);
const char* Ole2FsDirName(Ole2FsDir* dir);
DWORD Ole2FsDirSize(Ole2FsDir* dir);
DWORD Ole2FsDirCreationLow(Ole2FsDir* dir);
DWORD Ole2FsDirCreationHigh(Ole2FsDir* dir);
DWORD Ole2FsDirModificationLow(Ole2FsDir* dir);
DWORD Ole2FsDirModificationHigh(Ole2FsDir* dir);

// Walking and locating. A callback that returns non-zero stops the walk.
typedef int (*Ole2FsDirCallback)(Ole2FsDir* dir, void* user);
int Ole2FsWalk(Ole2Fs* fs, void* user, Ole2FsDirCallback rootCallback, Ole2FsDirCallback entryCallback,
               Ole2FsDirCallback beforeDescend, Ole2FsDirCallback afterDescend, Ole2FsDirCallback descend,
               int* error);
int Ole2FsWalkDir(Ole2FsDir* dir, void* user, Ole2FsDirCallback entryCallback, Ole2FsDirCallback beforeDescend,
                  Ole2FsDirCallback afterDescend, Ole2FsDirCallback descend, int* error);
typedef int (*Ole2FsLocateAction)(Ole2FsDir* dir, void* user);
int Ole2FsLocate(Ole2Fs* fs, const char* path, void* user, Ole2FsLocateAction action, int* error);
int Ole2FsLocateMatch(const char* component, size_t length, const char* name);
int Ole2FsLocateDescend(Ole2FsDir* dir, const char* path, void* user, Ole2FsLocateAction action, int* error);
int Ole2FsOpenFileCallback(Ole2FsDir* dir, void* user);

// Streams.
Ole2FsFile* Ole2FsOpenFile(Ole2Fs* fs, const char* path, int* error);
Ole2FsFile* Ole2FsOpenEntryFile(Ole2Fs* fs, Ole2FsEntry* entry, int* error);
int Ole2FsCloseFile(Ole2FsFile* file, int* error);
size_t Ole2FsRead(Ole2FsFile* file, void* buffer, size_t count, int* error);
DWORD Ole2FsTell(Ole2FsFile* file);
int Ole2FsSeek(Ole2FsFile* file, DWORD offset, int mode, int* error);
void Ole2FsRewind(Ole2FsFile* file);
DWORD Ole2FsSize(Ole2FsFile* file);
int Ole2FsEof(Ole2FsFile* file);
int Ole2FsExtractStream(FILE** temp, char* tempName, DWORD size, DWORD start, const BYTE* fat, DWORD fatBytes,
                        const BYTE* miniFat, DWORD miniFatBytes, FILE* miniFile, FILE* input);

// Printing.
int Ole2FsPrintTree(Ole2Fs* fs, int* error);
int Ole2FsPrintRootLine(Ole2FsDir* dir, void* user);
int Ole2FsPrintEntryLine(Ole2FsDir* dir, void* user);
int Ole2FsTreeLevelDown(Ole2FsDir* dir, void* user);
int Ole2FsTreeLevelUp(Ole2FsDir* dir, void* user);
void Ole2FsPrintError(const char* prefix, int code);
void DumpMemoryVerbose(const void* start, const void* base, DWORD length, const char* title);

// Field readers and copies.
WORD ReadLe16Raw(const BYTE* p);
DWORD ReadLe32Raw(const BYTE* p);
double ReadDoubleRaw(const BYTE* p);
void CopyLe16(BYTE* to, const BYTE* from);
void CopyLe32(BYTE* to, const BYTE* from);

// Writing: 0 on success, else 1 write failure, 2 output exists and overwrite
// is 0, 3 output not created, 10 out of memory, 11 a source not opened or
// read, 12 a bad tree or a source whose length differs from its entry.
int Ole2FsEncode(const char* outputPath, int overwrite, Ole2FsEntry* entries, DWORD entryCount, int root);

// Where the printing goes; the standard streams unless a test sets others.
void Ole2FsSetOutputForTest(FILE* out, FILE* err);
