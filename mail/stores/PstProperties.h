// Property blocks: a heap-on-node with a property context (one record) or a
// table context (rows of columns), turned into rows of copied values.
#pragma once

#include "mail/stores/PstBlocks.h"

struct PstProperty {
    DWORD id;
    BYTE* value;
    // The value type; for a value in a sub-node that was not read, that
    // sub-node's id.
    DWORD type;
    DWORD size;
};

struct PstPropertyRow {
    int valueCount;
    int rowCount;
    PstProperty* values;
    PstPropertyRow* next;
};

// The block's last row first; null when the block cannot be read.
PstPropertyRow* PstParseBlock(PstFile* file, ULONGLONG blockId, const PstSubnode* subnodes, CCancelPump* pump);
struct PstHeapRange {
    DWORD start;
    DWORD end;
};
int PstHeapItemRange(const BYTE* block, DWORD pageMapOffset, DWORD heapId, PstHeapRange* range, size_t blockSize);
void PstFreePropertyRows(PstPropertyRow* list);
