// Writes a sector image: the header with its zeroed index, then one record per
// block, in range order. The slot of each block is filled as its record is
// appended; the writer keeps no index in memory and finds slots by reading the
// range table back from the file.
#pragma once

#include "core/BinImageFile.h"
#include "core/BinImageFormat.h"
#include "core/BlockCoder.h"

#include <vector>

enum class BinWriteFailure {
    None,
    BadSettings,  // sector size, block size or ranges unusable
    BadVersion,   // a version other than 1 or 2
    NoHeader,     // a block before the header
    NoSlot,       // no range has a block that starts at the sector with that count
    WriteFailed,  // a write did not transfer all its bytes
    ReadFailed,   // the range table could not be read back
};

class CBinImageWriter {
public:
    // The ranges are kept in the given order; sectors are 64-bit throughout.
    CBinImageWriter(CBinImageFile& file, DWORD sectorSize, DWORD sectorsPerBlock,
                    std::vector<CBinRange> ranges);

    // Writes the header of version 1 or 2 and the zeroed index from offset 0;
    // the records start at the next multiple of the sector size. 1/0.
    BOOL WriteBinHeader(int version);

    // Slot of the block that starts at firstSector and has sectorCount sectors,
    // found in the range table read back from the file at rangeCountOffset.
    // The block must start on a block boundary of its range and hold all of the
    // block's sectors. Where ranges overlap, the first fitting slot above
    // afterSlot wins (else the first fitting one), so overlapping ranges
    // written in order each get their own slots. -1 when none fits or the
    // table cannot be read. rangeCount gets N as read.
    LONGLONG FindBinBlockIndex(ULONGLONG rangeCountOffset, ULONGLONG firstSector,
                               DWORD sectorCount, DWORD& rangeCount, LONGLONG afterSlot = -1);

    // Appends the record of one block (sectorCount x sector size bytes of
    // data), coded with the block code of the header's version or stored plain
    // when it cannot be coded, then fills its slot. bytesDone = sectorCount x
    // sector size on success, 0 on failure. 1/0.
    BOOL WriteBinBlock(const BYTE* data, ULONGLONG& bytesDone, ULONGLONG firstSector,
                       DWORD sectorCount);
    // The same with the block already coded by the caller with the block code
    // of the header's version (null: the block is stored plain), so that
    // blocks can be coded on other threads.
    BOOL WriteCodedBinBlock(const BYTE* data, const std::vector<BYTE>* coded, ULONGLONG& bytesDone,
                            ULONGLONG firstSector, DWORD sectorCount);

    ULONGLONG GetRangeCountOffset() const { return m_rangeCountOffset; }
    ULONGLONG GetFirstRecordOffset() const { return m_firstRecordOffset; }
    // End of the records written so far.
    ULONGLONG GetPosition() const { return m_position; }
    BinWriteFailure GetFailure() const { return m_failure; }
    // Blocks stored coded and plain so far.
    ULONGLONG GetCodedBlocks() const { return m_codedBlocks; }
    ULONGLONG GetPlainBlocks() const { return m_plainBlocks; }

private:
    BOOL Fail(BinWriteFailure failure);
    bool SettingsUsable() const;

    CBinImageFile& m_file;
    DWORD m_sectorSize;
    DWORD m_sectorsPerBlock;
    std::vector<CBinRange> m_ranges;
    int m_version = 0;
    ULONGLONG m_rangeCountOffset = 0;
    ULONGLONG m_firstRecordOffset = 0;
    ULONGLONG m_position = 0;
    LONGLONG m_lastSlot = -1;
    ULONGLONG m_codedBlocks = 0;
    ULONGLONG m_plainBlocks = 0;
    CBinBlockCoder m_coder;
    std::vector<BYTE> m_coded;
    std::vector<BYTE> m_record;
    BinWriteFailure m_failure = BinWriteFailure::None;
};
