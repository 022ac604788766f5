// Checks shared by the block maps: runs stay inside the volume, and one map
// reads at most as many indirect blocks as the volume has blocks.
#pragma once

#include "platform/win32/Win32Types.h"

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
