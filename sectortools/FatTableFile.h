// The two table files of the FAT maps: "Fat Files(*.fat)", the whole
// allocation table of one volume, and "TEMP Files(*.fft)", one file's
// cluster list. Both are little-endian, carry the volume's cluster count and
// belong to that volume only:
//   .fat: "FAT_TABLE" 01..06 (15 bytes), u64 cluster count, count × u32 entries
//   .fft: "FFT_TABLE" 01..06 (15 bytes), u64 cluster count, u32 n, n × u32 clusters
// The header is checked whole (magic, count, exact length) before anything
// is allocated, entries move in chunks with a progress step that may cancel,
// and a load hands out its table only when every entry was read.
#pragma once

#include "platform/win32/Win32Types.h"

#include <functional>
#include <vector>

const size_t FAT_TABLE_MAGIC_BYTES = 15;
const size_t FAT_TABLE_HEADER_BYTES = 23;
const size_t FFT_TABLE_HEADER_BYTES = 27;
// The most clusters a FAT can number (28-bit entries).
const ULONGLONG FAT_TABLE_MAX_CLUSTERS = 0x0FFFFFF5ull;

enum FatTableResult : int {
    FAT_TABLE_OK = 0,
    FAT_TABLE_BAD_MAGIC,    // not a table file of this kind
    FAT_TABLE_OTHER_VOLUME, // another cluster count
    FAT_TABLE_BAD_LENGTH,   // the file is not as long as its header says
    FAT_TABLE_TOO_LONG,     // an .fft list longer than the volume's clusters
    FAT_TABLE_SHORT_READ,   // the file ended or failed before the last entry
    FAT_TABLE_WRITE_FAILED,
    FAT_TABLE_CANCELLED,
    FAT_TABLE_NO_MEMORY,
};

// Reads up to count bytes, answers the bytes read (0 at the end or on failure).
using FatTableRead = std::function<size_t(BYTE* buffer, size_t count)>;
// Writes count bytes, true when all were written.
using FatTableWrite = std::function<bool(const BYTE* buffer, size_t count)>;
// After each chunk: bytes done of total; false stops the transfer.
using FatTableProgress = std::function<bool(ULONGLONG done, ULONGLONG total)>;

struct FatTableTransfer {
    DWORD chunkBytes = 512; // the volume's sector size
    FatTableProgress progress;
};

// The exact size of each file for a count (or list length).
ULONGLONG FatTableFileSize(ULONGLONG clusters);
ULONGLONG FftTableFileSize(ULONGLONG entries);

// .fat: entries[k] is the entry of cluster first + k; entries.size() must
// equal clusters. A cancel leaves what was written so far.
FatTableResult WriteFatTable(const FatTableWrite& write, ULONGLONG clusters, const std::vector<DWORD>& entries,
                             const FatTableTransfer& transfer);
// .fft: the list of a file on a volume of clusters clusters.
FatTableResult WriteFftTable(const FatTableWrite& write, ULONGLONG clusters, const std::vector<DWORD>& list,
                             const FatTableTransfer& transfer);

// Loads from a file of fileBytes bytes for a volume of clusters clusters;
// out is replaced only on FAT_TABLE_OK.
FatTableResult ReadFatTable(const FatTableRead& read, ULONGLONG fileBytes, ULONGLONG clusters,
                            const FatTableTransfer& transfer, std::vector<DWORD>& out);
FatTableResult ReadFftTable(const FatTableRead& read, ULONGLONG fileBytes, ULONGLONG clusters,
                            const FatTableTransfer& transfer, std::vector<DWORD>& out);

// A reader over bytes in memory (tests and fuzz targets).
FatTableRead MemoryTableReader(const BYTE* data, size_t size);
