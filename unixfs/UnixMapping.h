// Checks shared by the block maps: runs stay inside the volume, and one map
// reads at most as many indirect blocks as the volume has blocks.
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>

class CDiskVolume;
class CRunList;

// The clusters first .. first + count - 1 lie inside the volume.
bool IsClusterInVolume(const CDiskVolume& volume, ULONGLONG first, ULONGLONG count);
// Appends a run; the part past the volume's last cluster becomes a hole.
void AddCheckedRun(const CDiskVolume& volume, CRunList& runs, ULONGLONG start, ULONGLONG length);

// While one lives on this thread, TakeIndirectRead counts the indirect blocks
// read and refuses once the volume's cluster count is reached.
class IndirectReadBudget {
public:
    explicit IndirectReadBudget(const CDiskVolume& volume);
    ~IndirectReadBudget();
    IndirectReadBudget(const IndirectReadBudget&) = delete;
    IndirectReadBudget& operator=(const IndirectReadBudget&) = delete;

private:
    bool m_outer;
};
bool TakeIndirectRead();

// Inode blocks kept while one folder is listed or the inode table is walked:
// the entries of a folder mostly have their inodes in the same few blocks.
// Active on this thread while a Use lives; emptied by Clear (every folder
// open).
class InodeBlockWindow {
public:
    void Clear() { m_count = 0; }
    class Use {
    public:
        explicit Use(InodeBlockWindow& window);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        InodeBlockWindow* m_previous;
    };

private:
    friend const BYTE* ReadInodeSectors(CDiskVolume& volume, ULONGLONG sector, int count, std::vector<BYTE>& local,
                                        int span);
    friend bool IsInodeWindowHolding(const CDiskVolume& volume, ULONGLONG sector, int count);
    friend int FillInodeWindow(CDiskVolume& volume, ULONGLONG sector, int count, int least);
    const BYTE* Find(const CDiskVolume& volume, ULONGLONG sector, int count) const;

    const CDiskVolume* m_volume = nullptr;
    ULONGLONG m_sector = 0;
    int m_count = 0; // sectors held from m_sector on
    std::vector<BYTE> m_data;
};
// count sectors at sector, from the active window when it holds them (else
// read, into the window when one is active, or into local); null when the
// read fell short. With an active window, span sectors from sector on (span
// more than count) are taken into it in one piece when the sector cache
// holds every one of them, so that the following inodes need no read.
const BYTE* ReadInodeSectors(CDiskVolume& volume, ULONGLONG sector, int count, std::vector<BYTE>& local,
                             int span = 0);
// The active window holds the count sectors at sector.
bool IsInodeWindowHolding(const CDiskVolume& volume, ULONGLONG sector, int count);
// Prefetches up to count sectors at sector (CDiskVolume::PrefetchSectorsInto)
// straight into the active window, which holds them when at least least
// were read. The prefetch's result; kNoInodeWindow without an active window.
const int kNoInodeWindow = -2;
int FillInodeWindow(CDiskVolume& volume, ULONGLONG sector, int count, int least);
