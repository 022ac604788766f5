// Reads a sector image back as a row of sectors. The ranges of the image are
// concatenated: image sector 0 is the first sector of range 0, and the
// sectors of range r follow those of range r - 1, so every range is reachable
// and the total is the sum of the range lengths. Blocks start at each range's
// own first sector. Everything taken from the file is checked; a damaged
// header fails the load, a damaged block fails the reads that need it.
#pragma once

#include "core/BinImageFile.h"
#include "core/BinImageFormat.h"

#include <vector>

enum class BinReadFailure {
    None,
    NotImage,        // the magic matches neither version
    ShortHeader,     // the header, range table or index lies beyond the file
    BadBlockSize,    // B of 0, or a block larger than the reader takes
    NoRanges,        // N of 0 or above the limit
    BadRange,        // a range ends before it starts
    TooManySectors,  // the sum of the range lengths does not fit 64 bits
    NotLoaded,       // the header could not be loaded
    OutsideImage,    // the request reaches past the last image sector
    NotBlockStart,   // a block read that does not start a block or is not B long
    EmptySlot,       // the block was never written
    BadSlot,         // the slot points into the header or past the file's end
    ShortRecord,     // the record or its data lies beyond the file
    WrongSectors,    // the record holds other sectors than its slot's
    BadLength,       // stored or decoded length is not that of the block
    BadCodedFlag,    // the coded flag is neither 0 nor 1
    UnknownVersion,  // a coded block in an image whose version byte is not 1 or 2
    DecodeFailed,    // the coded data does not decode
};

class CBinImageReader {
public:
    explicit CBinImageReader(CBinImageFile& file, DWORD sectorSize = 512);

    // The sector size the image's sectors are read with (not stored in the
    // file). Forgets the block kept from the last read.
    void SetSectorSize(DWORD sectorSize);
    DWORD GetSectorSize() const { return m_sectorSize; }

    // Recognises the image by its magic and loads its header. Returns the total
    // sectors, 0 when the file is no sector image or its header is damaged
    // (IsBinImage tells the two apart).
    ULONGLONG ReadBinHeader();
    // Loads B and the ranges (again); 1/0. After a failure the image stays
    // unreadable until the next load.
    BOOL LoadBinRanges();

    // Reads n image sectors from image sector x into buffer (n x sector size
    // bytes). 1 with bytes = n x sector size; 0 with the buffer zero-filled and
    // bytes 0 when a block cannot be read or the request leaves the image.
    BOOL ReadBinSectors(BYTE* buffer, ULONGLONG x, DWORD n, ULONGLONG& bytes);
    // Reads length bytes of the image taken as one row of bytes (its sectors
    // back to back) from byte offset on, so the image serves reads in any
    // sector size. 1/0 as ReadBinSectors.
    BOOL ReadBinBytes(BYTE* buffer, ULONGLONG offset, size_t length);
    // Reads the one block that starts at image sector x; k must be B and the
    // buffer holds B x sector size bytes. The last block of a range can be
    // shorter: sectors (when given) gets its sector count, and the rest of the
    // buffer is zeroed. 1/0.
    BOOL ReadBinBlock(BYTE* buffer, ULONGLONG x, DWORD k, DWORD* sectors = nullptr);

    // Index slot of the block holding image sector x, -1 outside the image.
    LONGLONG FindBinBlockSlot(ULONGLONG x) const;
    // Record offset stored in a slot; 0 when the slot is empty, out of range or
    // unreadable.
    ULONGLONG ReadBinSlotOffset(LONGLONG slot);
    // Source sector behind image sector x and its range; false outside.
    bool ImageToSource(ULONGLONG x, ULONGLONG& source, DWORD* range = nullptr) const;

    // Sector size found from the first written block (its data length over its
    // sector count); 0 when no block tells.
    DWORD GuessSectorSize();

    bool IsBinImage() const { return m_isBinImage; }
    // Version byte of the header (selects the block code).
    BYTE GetVersion() const { return m_version; }
    DWORD GetSectorsPerBlock() const { return m_sectorsPerBlock; }
    // Ranges loaded: 0 not loaded, -1 loading failed.
    LONGLONG GetRangeCount() const { return m_rangeCount; }
    const std::vector<CBinRange>& GetRanges() const { return m_ranges; }
    ULONGLONG GetTotalSectors() const { return m_totalSectors; }
    BinReadFailure GetFailure() const { return m_failure; }

private:
    bool Fail(BinReadFailure failure);
    bool FindRange(ULONGLONG x, size_t& range) const;
    bool ReadRecord(ULONGLONG x, size_t range, BYTE* buffer, DWORD& sectors);

    CBinImageFile& m_file;
    DWORD m_sectorSize;
    bool m_isBinImage = false;
    BYTE m_version = 0;
    DWORD m_sectorsPerBlock = 0;
    LONGLONG m_rangeCount = 0;
    std::vector<CBinRange> m_ranges;
    std::vector<ULONGLONG> m_rangeStart;  // image sector of each range's first sector
    std::vector<ULONGLONG> m_rangeSlot;   // slot of each range's first block
    ULONGLONG m_totalSectors = 0;
    ULONGLONG m_indexEnd = 0;
    // The block of the last read, kept for reads of its other sectors.
    std::vector<BYTE> m_block;
    ULONGLONG m_blockStart = 0;
    DWORD m_blockSectors = 0;
    bool m_blockValid = false;
    std::vector<BYTE> m_work;
    std::vector<BYTE> m_span;
    BinReadFailure m_failure = BinReadFailure::None;
};
