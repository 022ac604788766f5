// The Informix root information: the dbspaces, chunks and database entries
// read from the reserved pages and the database tblspace of a root chunk,
// and the extent list of the tblspace tblspace, through which partition
// pages are found. One instance for the whole run. The chunk-file detector
// and loader that fill it are in InformixRootChunk.cpp.
#pragma once

#include "database/informix/InformixExtractor.h"
#include "platform/win32/Win32Types.h"

#include <memory>
#include <string>
#include <vector>

class CCorvessaDoc;
class CDiskVolume;

const int INFORMIX_MAX_SPACES = 2048;
// Every reserved and root-chunk page is read at this size.
const int INFORMIX_PAGE_SIZE = 4096;
const int INFORMIX_DATABASE_ROW = 172;
const int INFORMIX_CHUNK_PATH = 256;

struct InformixDbspace {
    DWORD values[6] = {};
    char name[130] = {};
    char secondName[34] = {};
};

struct InformixChunk {
    WORD words[2] = {};
    DWORD values[3] = {};
    WORD tailWords[4] = {};
    char path[INFORMIX_CHUNK_PATH + 1] = {};
};

struct InformixDatabaseEntry {
    DWORD partnum = 0; // the database's systables partition
    DWORD value1 = 0;
    char owner[33] = {};
    char name[129] = {};
    DWORD value2 = 0;
};

enum InformixDbspaceLayout : int { INFORMIX_LAYOUT_A, INFORMIX_LAYOUT_B, INFORMIX_LAYOUT_C, INFORMIX_LAYOUT_D };

class CInformixRootInfo {
public:
    CInformixRootInfo();
    // Frees every record and list; word size, byte order and first tblspace
    // page keep their values.
    void Clear();

    // Records n from 1 to 2,048; a row of rowSize bytes (what the page holds
    // from the row on). False for another n or a row too short.
    bool StoreDbspace(int n, const BYTE* row, int rowSize, int layout);
    const InformixDbspace* GetDbspace(int n) const;
    int CountDbspaces() const;
    void RewindDbspaces() { m_nextDbspace = -1; }
    const InformixDbspace* NextDbspace();
    // The number of the dbspace of that name; 0 when none.
    int FindDbspaceByName(const char* name) const;

    bool StoreChunk(int n, const BYTE* row, int rowSize);
    InformixChunk* GetChunk(int n) const;
    bool RemoveChunk(int n);
    int CountChunks() const;
    void RewindChunks() { m_nextChunk = -1; }
    // The next chunk record and its number.
    InformixChunk* NextChunk(int* number = nullptr);

    int wordSize = 32;
    int byteOrder = 1;
    int firstTblspacePage = 13;
    int systablesPartition = 0;
    int syscolumnsPartition = 0;
    std::vector<InformixDatabaseEntry> databases;
    std::vector<InformixExtent> tblspaceExtents; // entries and the terminator
    int tblspaceExtentCount = 0;
    DWORD tblspacePageLimit = 0;
    // Chunk paths from the medium that were dropped, as they were read.
    std::vector<std::string> droppedChunkPaths;

private:
    std::vector<std::unique_ptr<InformixDbspace>> m_dbspaces;
    std::vector<std::unique_ptr<InformixChunk>> m_chunks;
    int m_nextDbspace = -1;
    int m_nextChunk = -1;
};

CInformixRootInfo& GetInformixRootInfo();

// A volume of the document on a flat file (a chunk file), released at the
// end of the scope; Get() is null when the file did not open.
class CInformixSourceVolume {
public:
    CInformixSourceVolume(CCorvessaDoc& document, const char* path);
    ~CInformixSourceVolume();
    CInformixSourceVolume(const CInformixSourceVolume&) = delete;
    CInformixSourceVolume& operator=(const CInformixSourceVolume&) = delete;
    CDiskVolume* Get() const { return m_volume; }

private:
    CCorvessaDoc& m_document;
    CDiskVolume* m_volume = nullptr;
};

// ---- the reserved pages and the chunk-file loader (InformixRootChunk.cpp) ----
void ResetReservedPageRanges();
// The recorded range of a reserved-page kind (0 to 3); false when none.
bool GetReservedPageRange(int kind, DWORD* start, DWORD* count, DWORD* stamp);
// 0 when a dbspace or chunk number above 2,048 stopped the page.
int ParseInformixReservedPage(CCorvessaDoc& document, const BYTE* page);
// A page of INFORMIX_PAGE_SIZE bytes of the volume's source; empty when not
// every sector came back.
std::vector<BYTE> ReadInformixPage(CDiskVolume* volume, int pageNumber);
int GetTblspacePageNumber(int partnum);
int ProbeInformixPage(const BYTE* page, int pageSize, int byteOrder, DWORD* pageAddress);
int DetectInformixPageFormat(const BYTE* page, int* pageSize, int* byteOrder, DWORD* pageAddress);
// mode 1 for a root chunk (page number 0 first), 2 for another chunk.
int DetectInformixChunk(const char* path, int* pageSize, int* byteOrder, int* skew, int* mode, DWORD* pageAddress);
int ReadInformixRootChunk(CCorvessaDoc& document, const char* path, int firstReservedPage);
int ReadInformixTblspaceOnly(CCorvessaDoc& document, const char* path);
int ReadInformixRootInfo(CCorvessaDoc& document, const char* path, int firstReservedPage, int mode);
int LoadInformixChunkFile(CCorvessaDoc& document, const char* path, int firstReservedPage);
// Rebases the chunk paths read from the reserved pages onto the folder of
// path; paths that would leave that folder are dropped.
void RebaseInformixChunkPaths(const char* path);
// The byte order the Informix readers take from the document (0 is little-endian).
int GetInformixDocumentByteOrder(const CCorvessaDoc& document);
