// A file's cluster list checked whole before it is written into the FAT as
// a chain: every value a cluster of the volume, none twice, the list no
// longer than the volume has clusters.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CDiskVolume;

enum FatChainCheck : int {
    FAT_CHAIN_LIST_OK = 0,
    FAT_CHAIN_LIST_EMPTY,
    FAT_CHAIN_LIST_TOO_LONG,
    FAT_CHAIN_LIST_NOT_A_CLUSTER, // *at: the position of the first such value
    FAT_CHAIN_LIST_TWICE,         // *at: the later position of the first repeated cluster
    FAT_CHAIN_LIST_NO_FAT,        // no FAT copy in memory
};

FatChainCheck CheckChainList(const CDiskVolume& volume, const DWORD* list, size_t count, size_t* at);
// The check, then CDiskVolume::WriteClusterChain into every in-memory copy;
// nothing changes unless the check passes.
FatChainCheck WriteChainList(CDiskVolume& volume, const DWORD* list, size_t count, size_t* at);
