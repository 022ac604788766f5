// The volume's sector cache: a fixed number of one-sector slots replaced
// round-robin, with a lookup cursor that makes sequential reads hit at the
// first probe. An index of the slots by sector answers a lookup without
// probing slot after slot; it finds the slot the probe from the cursor
// would find (the first holder at or after the cursor, cyclically).
#pragma once

#include "core/PageAlignedBuffer.h"
#include "platform/win32/Win32Types.h"

#include <vector>

class CSectorCache {
public:
    static const ULONGLONG EMPTY = ~0ULL;
    static const int DEFAULT_SLOTS = 2048;
    static const DWORD REBASE_STEP = 0x400000;

    struct Slot {
        DWORD stamp;
        ULONGLONG sector;
    };

    CSectorCache() = default;
    CSectorCache(const CSectorCache&) = delete;
    CSectorCache& operator=(const CSectorCache&) = delete;

    // Replaces slot table and data with slotCount slots of sectorSize bytes, emptied.
    void Alloc(int slotCount, WORD sectorSize);
    // Both cursors and the clock 0, every slot empty.
    void Invalidate();
    // Reallocates when the data was made for another (non-zero) sector size,
    // keeping the data area's byte size for sectors of 512 bytes or more.
    void ResizeForSectorSize(WORD sectorSize);

    int FindSector(ULONGLONG sector);
    bool FindRun(ULONGLONG sector, int count, int& first, int& length);
    bool IsSlotReusable(int slot, int count) const;
    int FindVictimSlot(int count);
    bool FindVictimRun(ULONGLONG sector, int count, int& first, int& length);
    // Stores as many of count sectors as victim runs allow; sectors stored.
    int StoreRuns(const BYTE* buffer, ULONGLONG sector, int count);
    void Store(const BYTE* buffer, int first, ULONGLONG sector, int count);
    void CopyOut(BYTE* buffer, int first, int count);
    void StampSlots(int first, int count);
    void RebaseStamps();
    int NextLookupSlot();
    int NextVictimSlot();
    // Leading sectors of the range that no slot holds.
    int CountUncached(ULONGLONG sector, int count) const;
    // Empties every slot holding a sector of the range.
    void InvalidateRange(ULONGLONG sector, int count);

    int GetSlotCount() const { return m_slotCount; }
    WORD GetSectorSize() const { return m_sectorSize; }
    const Slot& GetSlot(int i) const { return m_slots[(size_t)i]; }
    int GetLookupCursor() const { return m_lookupCursor; }
    int GetVictimCursor() const { return m_victimCursor; }
    DWORD GetClock() const { return m_clock; }
    void SetClock(DWORD clock) { m_clock = clock; }
    // Some slot holds the sector.
    bool IsHeld(ULONGLONG sector) const;

    // Statistics for measurements: sectors served from slots and looked up in vain.
    ULONGLONG m_hitSectors = 0;
    ULONGLONG m_missLookups = 0;

private:
    void SetSlotSector(int slot, ULONGLONG sector);
    // The first slot of the bucket's chain of the sector's holders and
    // others; -1 when the chain is empty.
    int FirstInBucket(ULONGLONG sector) const;
    size_t BucketOf(ULONGLONG sector) const;
    void Link(int slot);
    void Unlink(int slot);
    void ClearIndex();

    int m_slotCount = 0;
    WORD m_sectorSize = 0;
    std::vector<Slot> m_slots;
    CPageAlignedBuffer m_data; // on a page: copies in and out run at full speed
    int m_lookupCursor = 0;
    int m_victimCursor = 0;
    DWORD m_clock = 0;

    // Slots holding a sector, chained per bucket (sector mod bucket count):
    // a sequential window of held sectors spreads over distinct buckets.
    std::vector<int> m_heads;
    std::vector<int> m_next;
    std::vector<int> m_prev;
    size_t m_bucketMask = 0;
};
