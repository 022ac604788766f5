#include "mail/stores/PstProperties.h"

#include "core/CheckedAlloc.h"
#include "core/SiblingProgram.h"
#include "platform/win32/CodePage.h"

#include <cstring>
#include <vector>

namespace {

WORD Word(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Dword(const BYTE* p)
{
    DWORD v;
    memcpy(&v, p, 4);
    return v;
}

bool IsFixedType(DWORD type)
{
    return type == 0x0002 || type == 0x0003 || type == 0x000B;
}

bool IsVariableType(DWORD type)
{
    switch (type) {
    case 0x0005: case 0x000D: case 0x0014: case 0x001E: case 0x001F: case 0x0040: case 0x0048: case 0x0102:
    case 0x1003: case 0x1014: case 0x101E: case 0x1102:
        return true;
    default:
        return false;
    }
}

BYTE* CopyBytes(const BYTE* from, size_t n)
{
    BYTE* out = (BYTE*)CheckedMalloc(n + 1);
    if (n)
        memcpy(out, from, n);
    out[n] = 0;
    return out;
}

// UTF-16LE to the user's code page, 0-terminated; size becomes its length.
void ConvertWideValue(PstProperty& p)
{
    const int units = (int)(p.size / 2);
    std::vector<WCHAR> wide((size_t)units + 1);
    for (int i = 0; i < units; ++i)
        wide[(size_t)i] = (WCHAR)Word(p.value + 2 * i);
    const UINT codePage = CodePageFromUserLcid();
    int n = units ? WideCharToMultiByte(codePage, 0, wide.data(), units, nullptr, 0, nullptr, nullptr) : 0;
    if (n < 0)
        n = 0;
    BYTE* text = (BYTE*)CheckedMalloc((size_t)n + 1);
    if (n)
        n = WideCharToMultiByte(codePage, 0, wide.data(), units, (char*)text, n, nullptr, nullptr);
    text[n < 0 ? 0 : n] = 0;
    MemFree(p.value);
    p.value = text;
    p.size = (DWORD)(n < 0 ? 0 : n);
}

enum Resolved { KEPT, DROPPED, FAILED };

// The value of one record or column into p.
Resolved Resolve(PstFile* file, const BYTE* block, size_t n, DWORD pageMapOffset, const PstSubnode* subnodes,
                 DWORD id, DWORD type, DWORD value, PstProperty& p)
{
    p.id = id;
    p.type = type;
    if (IsFixedType(type)) {
        p.value = CopyBytes((const BYTE*)&value, 4);
        p.size = 4;
        return KEPT;
    }
    if (!IsVariableType(type)) {
        p.type = 0;
        return KEPT;
    }
    auto fromSubnode = [&](DWORD subnodeId) {
        BYTE* data = nullptr;
        size_t got;
        try {
            got = PstReadSubnode(file, (LONGLONG)(int32_t)subnodeId, subnodes, &data);
        } catch (...) {
            MemFree(data);
            throw;
        }
        if (!got) {
            MemFree(data);
            MemFree(p.value);
            p.value = nullptr;
            p.size = 0;
            p.type = subnodeId;
            return false;
        }
        MemFree(p.value);
        p.value = data;
        p.size = (DWORD)got;
        return true;
    };
    if ((value & 0xF) == 0xF) {
        if (!fromSubnode(value))
            return KEPT;
    } else if (value == 0) {
        return DROPPED;
    } else {
        PstHeapRange r;
        if (n < (size_t)(value / 16) + pageMapOffset ||
            PstHeapItemRange(block, pageMapOffset, value, &r, n) != 0)
            return DROPPED;
        if (r.end < r.start || r.end > n)
            return FAILED;
        p.value = CopyBytes(block + r.start, r.end - r.start);
        p.size = r.end - r.start;
        if (type == 0x000D) {
            if (p.size < 4)
                return KEPT;
            if (!fromSubnode(Dword(p.value)))
                return KEPT;
        }
    }
    if (type == 0x001F && p.value)
        ConvertWideValue(p);
    return KEPT;
}

void FreeValues(PstProperty* values, int count)
{
    for (int i = 0; i < count; ++i)
        MemFree(values[i].value);
}

// A cleared row at the front of list; nothing stays allocated when memory
// runs out.
PstPropertyRow* NewRow(int slots, PstPropertyRow*& list)
{
    const size_t bytes = (size_t)(slots ? slots : 1) * sizeof(PstProperty);
    PstProperty* values = (PstProperty*)CheckedMalloc(bytes);
    memset(values, 0, bytes);
    PstPropertyRow* row;
    try {
        row = (PstPropertyRow*)CheckedMalloc(sizeof(PstPropertyRow));
    } catch (...) {
        MemFree(values);
        throw;
    }
    row->valueCount = 0;
    row->rowCount = 0;
    row->values = values;
    row->next = list;
    list = row;
    return row;
}

} // namespace

int PstHeapItemRange(const BYTE* block, DWORD pageMapOffset, DWORD heapId, PstHeapRange* range, size_t blockSize)
{
    if (!block || !range || heapId == 0)
        return -1;
    const size_t k = heapId >> 4;
    if ((size_t)pageMapOffset + k + 6 > blockSize)
        return -1;
    range->start = Word(block + pageMapOffset + k + 2);
    range->end = Word(block + pageMapOffset + k + 4);
    return 0;
}

void PstFreePropertyRows(PstPropertyRow* list)
{
    while (list) {
        PstPropertyRow* next = list->next;
        if (list->values)
            FreeValues(list->values, list->valueCount);
        MemFree(list->values);
        MemFree(list);
        list = next;
    }
}

PstPropertyRow* PstParseBlock(PstFile* file, ULONGLONG blockId, const PstSubnode* subnodes, CCancelPump* pump)
{
    BYTE* block = nullptr;
    PstResourceHolder holder;
    PstSetPropertyBlockMode(true);
    size_t n;
    try {
        n = PstReadBlockById(file, blockId, &block);
    } catch (...) {
        PstSetPropertyBlockMode(false);
        MemFree(block);
        throw;
    }
    PstSetPropertyBlockMode(false);
    holder.SetBuffer(block);
    if (!n || n < 8) {
        PstDebugLine("Error reading block id %#x\n", (unsigned)blockId);
        return nullptr;
    }
    const DWORD pageMap = Word(block);
    const WORD signature = Word(block + 2);
    const DWORD userRoot = Word(block + 4);
    PstHeapRange root;
    int rows = 1, slots = 0;
    size_t records = 0, rowSize = 0, columns = 0;
    bool table = false;
    if (signature == 0xBCEC) {
        if (PstHeapItemRange(block, pageMap, userRoot, &root, n) != 0 || root.end > n || root.start + 8 > root.end)
            return nullptr;
        if (Word(block + root.start) != 0x02B5) {
            PstDebugLine("Unknown second block constant - %#X for id %#x\n", Word(block + root.start),
                         (unsigned)blockId);
            return nullptr;
        }
        PstHeapRange tree;
        if (PstHeapItemRange(block, pageMap, Dword(block + root.start + 4), &tree, n) != 0 || tree.end < tree.start)
            return nullptr;
        records = tree.start;
        slots = (int)((tree.end - tree.start) / 8);
    } else if (signature == 0x7CEC) {
        table = true;
        if (PstHeapItemRange(block, pageMap, userRoot, &root, n) != 0 || root.end > n || root.start + 22 > root.end)
            return nullptr;
        const BYTE* info = block + root.start;
        if (info[0] != 0x7C) {
            PstDebugLine("Error. There isn't a 7C where I want to see 7C!\n");
            return nullptr;
        }
        rowSize = Word(info + 8);
        columns = info[1];
        slots = (int)columns;
        PstHeapRange rowIndex;
        if (PstHeapItemRange(block, pageMap, Word(info + 10), &rowIndex, n) != 0 || rowIndex.end > n ||
            rowIndex.start + 8 > rowIndex.end)
            return nullptr;
        const BYTE* bth = block + rowIndex.start;
        if (Word(bth) != 0x04B5) {
            PstDebugLine("Unknown second block constant - %#X for id %#x\n", Word(bth), (unsigned)blockId);
            return nullptr;
        }
        const DWORD bthRoot = Dword(bth + 4);
        if (bthRoot == 0) {
            PstDebugLine("reference to second index block is zero. ERROR\n");
            return nullptr;
        }
        PstHeapRange ids;
        if (PstHeapItemRange(block, pageMap, bthRoot, &ids, n) != 0 || ids.end < ids.start)
            return nullptr;
        // Row ids are the key and the data of the index records.
        const size_t record = (size_t)bth[1] + bth[2] ? (size_t)bth[1] + bth[2] : 6;
        rows = (int)((ids.end - ids.start) / record);
        PstHeapRange data;
        if (PstHeapItemRange(block, pageMap, Word(info + 14), &data, n) != 0 || data.start > n)
            return nullptr;
        records = data.start;
        if (rowSize == 0 && rows > 1)
            return nullptr;
        if (rows > 0 && rowSize && (size_t)rows > n / rowSize + 1)
            return nullptr;
        // Column descriptors follow the table header.
        if ((size_t)root.start + 22 + columns * 8 > n)
            return nullptr;
    } else {
        PstDebugLine("ERROR: Unknown block constant - %#X for id %#x\n", signature, (unsigned)blockId);
        return nullptr;
    }
    PstPropertyRow* list = nullptr;
    holder.SetRows(nullptr);
    try {
        size_t rowStart = records;
        for (int r = 0; r < rows; ++r) {
            PstPropertyRow* row = NewRow(slots, list);
            holder.SetRows(list);
            row->rowCount = rows;
            for (int s = 0; s < slots; ++s) {
                PstPump(pump);
                DWORD id, type, value;
                if (!table) {
                    const size_t at = records + (size_t)s * 8;
                    if (at + 8 > n) {
                        holder.Release();
                        return nullptr;
                    }
                    id = Word(block + at);
                    type = Word(block + at + 2);
                    value = Dword(block + at + 4);
                } else {
                    const BYTE* desc = block + root.start + 22 + (size_t)s * 8;
                    const DWORD tag = Dword(desc);
                    id = tag >> 16;
                    type = tag & 0xFFFF;
                    const size_t at = rowStart + Word(desc + 4);
                    if (at + 4 > n) {
                        holder.Release();
                        return nullptr;
                    }
                    value = Dword(block + at);
                }
                // The slot is the row's from here, so an exception frees its value.
                PstProperty& p = row->values[row->valueCount++];
                memset(&p, 0, sizeof p);
                Resolved result = Resolve(file, block, n, pageMap, subnodes, id, type, value, p);
                if (result == FAILED) {
                    holder.Release();
                    return nullptr;
                }
                if (result == DROPPED) {
                    MemFree(p.value);
                    memset(&p, 0, sizeof p);
                    --row->valueCount;
                }
            }
            rowStart += rowSize;
        }
    } catch (...) {
        // The holder frees the rows built so far.
        throw;
    }
    holder.SetRows(nullptr);
    return list;
}
