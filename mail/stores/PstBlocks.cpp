#include "mail/stores/PstBlocks.h"

#include "core/CheckedAlloc.h"
#include "mail/stores/PstAttachment.h"
#include "mail/stores/PstDecode.h"
#include "platform/win32/DebugOutput.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

thread_local bool g_propertyBlockMode = false;
thread_local char* g_base64 = nullptr;
thread_local size_t g_base64Length = 0;

WORD Word(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

bool IsInternal(ULONGLONG id)
{
    return (id & 2) != 0;
}

// Data beyond this is not of this file: every data block is distinct.
ULONGLONG DataBound(PstFile* file)
{
    ULONGLONG size = PstGetFileSize(file);
    return size < 0x10000 ? 0x10000 : size;
}

void WriteBase64(const BYTE* data, size_t n, FILE* out)
{
    if (!n)
        return;
    if (const char* text = PstBase64Encode(data, n))
        fwrite(text, 1, PstBase64Length(), out);
}

// One data block to the sink; data is freed unless memory takes it.
void Deliver(PstDataSink* sink, BYTE*& data, size_t n, size_t total)
{
    if (sink->buffer && !sink->cFile) {
        if (!*sink->buffer) {
            *sink->buffer = data;
            sink->capacity = n + 1;
            data = nullptr;
            return;
        }
        if (total + n + 1 > sink->capacity) {
            size_t grown = sink->capacity + 0x8000;
            if (grown < total + n + 1)
                grown = total + n + 1;
            *sink->buffer = (BYTE*)PstGrowBuffer(*sink->buffer, total, grown);
            sink->capacity = grown;
        }
        memcpy(*sink->buffer + total, data, n);
        (*sink->buffer)[total + n] = 0;
    } else if (sink->cFile && sink->mode == 1) {
        std::string joined((const char*)sink->carry, (size_t)sink->carryLength);
        joined.append((const char*)data, n);
        const size_t keep = joined.size() % 3;
        WriteBase64((const BYTE*)joined.data(), joined.size() - keep, sink->cFile);
        memcpy(sink->carry, joined.data() + joined.size() - keep, keep);
        sink->carryLength = (int)keep;
    } else if (sink->cFile) {
        fwrite(data, 1, n, sink->cFile);
    }
    MemFree(data);
    data = nullptr;
}

// false when the block cannot be read or is no sub-node list.
bool AppendSubnodes(PstFile* file, const PstIndexEntry* blockEntry, PstSubnode*& head, PstSubnode*& tail,
                    std::unordered_set<ULONGLONG>& seen, int depth, size_t& count, CCancelPump* pump)
{
    if (depth > kPstMaxTreeDepth || !seen.insert(blockEntry->blockId & ~1ull).second)
        return true;
    PstPump(pump);
    BYTE* block = nullptr;
    PstResourceHolder holder;
    size_t got = PstReadBlock(file, blockEntry->offset, blockEntry->size, &block);
    holder.SetBuffer(block);
    if (got < blockEntry->size || got < 4) {
        PstDebugLine("block read error occured. offset = %#llx, size = %#x\n", (unsigned long long)blockEntry->offset,
                     (unsigned)blockEntry->size);
        return false;
    }
    if (Word(block) != 2) {
        PstDebugLine("Unknown constant [%#x] at start of id2 values [offset %#llx].\n", Word(block),
                     (unsigned long long)blockEntry->offset);
        return false;
    }
    const size_t width = PstIsUnicode(file) ? 24 : 12;
    const int idWidth = PstIdWidth(file);
    const size_t first = PstIsUnicode(file) ? 8 : 4;
    const int entries = Word(block + 2);
    // Never more elements than the file has room for blocks.
    const size_t most = (size_t)(PstGetFileSize(file) / 64) + 64;
    for (int i = 0; i < entries; ++i) {
        const size_t at = first + (size_t)i * width;
        if (at + width > got)
            return false;
        DWORD low;
        memcpy(&low, block + at, 4);
        ULONGLONG dataId = PstReadId(file, block + at + idWidth);
        ULONGLONG subId = PstReadId(file, block + at + 2 * idWidth);
        PstIndexEntry* data = PstFindIndexEntry(file, dataId, -1);
        if (!data)
            continue;
        if (++count > most)
            return true;
        PstSubnode* s = (PstSubnode*)CheckedMalloc(sizeof(PstSubnode));
        s->nodeId = (LONGLONG)(int32_t)low;
        s->dataEntry = data;
        s->next = nullptr;
        (tail ? tail->next : head) = s;
        tail = s;
        if (subId)
            if (PstIndexEntry* sub = PstFindIndexEntry(file, subId, -1))
                AppendSubnodes(file, sub, head, tail, seen, depth + 1, count, pump);
    }
    return true;
}

} // namespace

void PstDebugLine(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugStringA(text);
}

void PstSetPropertyBlockMode(bool on)
{
    g_propertyBlockMode = on;
}

bool PstInPropertyBlockMode()
{
    return g_propertyBlockMode;
}

size_t PstReadBlock(PstFile* file, ULONGLONG offset, size_t n, BYTE** buffer)
{
    *buffer = (BYTE*)PstReplaceBuffer(*buffer, n + 1);
    size_t got = PstReadAt(file, *buffer, offset, n);
    (*buffer)[got] = 0;
    return got;
}

size_t PstReadIndexedBlock(PstFile* file, ULONGLONG id, int occurrence, BYTE** buffer)
{
    PstIndexEntry* e = PstFindIndexEntry(file, id, occurrence);
    if (!e || e->size == 0)
        return 0;
    const size_t n = e->size;
    const ULONGLONG offset = e->offset;
    *buffer = (BYTE*)PstReplaceBuffer(*buffer, n + 1);
    size_t got = PstReadAt(file, *buffer, offset, n);
    (*buffer)[got] = 0;
    return got;
}

size_t PstReadBlockById(PstFile* file, ULONGLONG id, BYTE** buffer)
{
    size_t got = 0;
    if (!g_propertyBlockMode) {
        got = PstReadIndexedBlock(file, id, -1, buffer);
    } else {
        for (int occurrence = -1;; ++occurrence) {
            got = PstReadIndexedBlock(file, id, occurrence, buffer);
            if (!got)
                return 0;
            const WORD signature = got >= 4 ? Word(*buffer + 2) : 0;
            if (signature == 0xBCEC || signature == 0x7CEC) {
                file->encoding = 0;
                break;
            }
            if (signature == 0x93FF || signature == 0x1CFF) {
                file->encoding = 1;
                break;
            }
        }
    }
    if (got && file->encoding != 0)
        PstDecodeBlock(*buffer, got, file->encoding);
    return got;
}

int PstDecodeBlock(BYTE* buffer, size_t n, int method)
{
    if (!buffer)
        return -1;
    if (method != 1) {
        PstDebugLine("Unknown encryption: %i. Cannot decrypt\n", method);
        return -1;
    }
    PstDecodeBuffer(buffer, buffer, (int)n);
    return 0;
}

PstSubnode* PstBuildSubnodeList(PstFile* file, const PstIndexEntry* blockEntry, PstSubnode* list, CCancelPump* pump)
{
    if (!blockEntry)
        return nullptr;
    PstSubnode* head = list;
    PstSubnode* tail = list;
    while (tail && tail->next)
        tail = tail->next;
    PstSubnode* const oldTail = tail;
    // What this call appended goes again when it fails or is cancelled.
    auto dropNew = [&]() {
        if (oldTail) {
            PstFreeSubnodeList(oldTail->next);
            oldTail->next = nullptr;
        } else {
            PstFreeSubnodeList(head);
        }
    };
    std::unordered_set<ULONGLONG> seen;
    size_t count = 0;
    bool ok = false;
    try {
        ok = AppendSubnodes(file, blockEntry, head, tail, seen, 0, count, pump);
    } catch (...) {
        dropNew();
        throw;
    }
    if (!ok) {
        dropNew();
        return nullptr;
    }
    return head;
}

PstIndexEntry* PstFindSubnode(const PstSubnode* list, LONGLONG id)
{
    for (; list; list = list->next)
        if (list->nodeId == id)
            return list->dataEntry;
    return nullptr;
}

void PstFreeSubnodeList(PstSubnode* list)
{
    while (list) {
        PstSubnode* next = list->next;
        MemFree(list);
        list = next;
    }
}

size_t PstReadSubnode(PstFile* file, LONGLONG id, const PstSubnode* list, BYTE** buffer)
{
    PstIndexEntry* e = PstFindSubnode(list, id);
    if (!e)
        return 0;
    MemFree(*buffer);
    *buffer = nullptr;
    PstDataSink sink;
    sink.buffer = buffer;
    return PstGetBlockData(file, e, &sink);
}

size_t PstGetBlockData(PstFile* file, const PstIndexEntry* entry, PstDataSink* sink)
{
    if (IsInternal(entry->blockId))
        return PstConcatenateBlocks(file, entry->blockId, sink, 0);
    BYTE* data = nullptr;
    PstResourceHolder holder;
    size_t n = PstReadBlockById(file, entry->blockId, &data);
    holder.SetBuffer(data);
    if (!n)
        return 0;
    if (sink->buffer && !sink->cFile) {
        MemFree(*sink->buffer);
        *sink->buffer = data;
        sink->capacity = n + 1;
        holder.SetBuffer(nullptr);
        data[n] = 0;
        return n;
    }
    Deliver(sink, data, n, 0);
    holder.SetBuffer(data);
    return n;
}

namespace {

size_t Concatenate(PstFile* file, ULONGLONG id, PstDataSink* sink, size_t sizeSoFar, int depth)
{
    if (depth > 2)
        return 0;
    BYTE* block = nullptr;
    PstResourceHolder holder;
    size_t n = PstReadIndexedBlock(file, id, -1, &block);
    holder.SetBuffer(block);
    if (!n)
        return 0;
    if (block[0] != 1) {
        if (file->encoding != 0)
            PstDecodeBlock(block, n, file->encoding);
        if (sink->buffer && !sink->cFile && !*sink->buffer) {
            holder.SetBuffer(nullptr);
            *sink->buffer = block;
            sink->capacity = n + 1;
        } else {
            Deliver(sink, block, n, sizeSoFar);
            holder.SetBuffer(block);
        }
        return sizeSoFar + n;
    }
    if (n < 8)
        return 0;
    const int level = block[1];
    const int count = Word(block + 2);
    const int width = PstIdWidth(file);
    size_t total = sizeSoFar;
    const ULONGLONG bound = DataBound(file);
    for (int i = 0; i < count; ++i) {
        const size_t at = 8 + (size_t)i * (size_t)width;
        if (at + (size_t)width > n)
            break;
        ULONGLONG child = PstReadId(file, block + at);
        if (level == 1) {
            BYTE* data = nullptr;
            size_t got = PstReadBlockById(file, child, &data);
            if (!got || total + got > bound) {
                MemFree(data);
                return 0;
            }
            try {
                Deliver(sink, data, got, total);
            } catch (...) {
                MemFree(data);
                throw;
            }
            total += got;
        } else {
            total = Concatenate(file, child, sink, total, depth + 1);
            if (!total)
                return 0;
        }
    }
    return total;
}

} // namespace

size_t PstConcatenateBlocks(PstFile* file, ULONGLONG id, PstDataSink* sink, size_t sizeSoFar)
{
    return Concatenate(file, id, sink, sizeSoFar, 0);
}

const char* PstBase64Encode(const BYTE* data, size_t n)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    MemFree(g_base64);
    g_base64 = nullptr;
    g_base64Length = 0;
    if (!data)
        return nullptr;
    const size_t chars = (n + 2) / 3 * 4;
    const size_t bytes = chars + chars / 76 * 2 + 1;
    if (AllocationShouldFail(bytes))
        return nullptr;
    char* out = static_cast<char*>(malloc(bytes));
    if (!out)
        return nullptr;
    size_t o = 0, line = 0;
    for (size_t i = 0; i < n; i += 3) {
        const DWORD v = (DWORD)data[i] << 16 | (i + 1 < n ? (DWORD)data[i + 1] << 8 : 0) | (i + 2 < n ? data[i + 2] : 0);
        out[o++] = alphabet[v >> 18 & 63];
        out[o++] = alphabet[v >> 12 & 63];
        out[o++] = i + 1 < n ? alphabet[v >> 6 & 63] : '=';
        out[o++] = i + 2 < n ? alphabet[v & 63] : '=';
        if ((line += 4) == 76) {
            out[o++] = '\r';
            out[o++] = '\n';
            line = 0;
        }
    }
    out[o] = 0;
    g_base64 = out;
    g_base64Length = o;
    return out;
}

size_t PstBase64Length()
{
    return g_base64Length;
}

int PstAttachmentToMemory(PstFile* file, PstAttachment* attachment, BYTE** buffer)
{
    if (attachment->dataBlockId == (DWORD)-1)
        return (int)attachment->size;
    PstIndexEntry* e = PstFindIndexEntry(file, attachment->dataBlockId, -1);
    PstDataSink sink;
    sink.buffer = buffer;
    attachment->size = e ? (DWORD)PstGetBlockData(file, e, &sink) : 0;
    return (int)attachment->size;
}

namespace {

int AttachmentToFile(PstFile* file, PstAttachment* attachment, FILE* cFile, int mode)
{
    if (attachment->dataBlockId == (DWORD)-1) {
        const DWORD n = attachment->size < attachment->dataLength ? attachment->size : attachment->dataLength;
        if (mode == 1)
            WriteBase64(attachment->data, n, cFile);
        else if (attachment->data)
            fwrite(attachment->data, 1, n, cFile);
        return 1;
    }
    PstIndexEntry* e = PstFindIndexEntry(file, attachment->dataBlockId, -1);
    PstDataSink sink;
    sink.cFile = cFile;
    sink.mode = mode;
    attachment->size = e ? (DWORD)PstGetBlockData(file, e, &sink) : 0;
    if (mode == 1)
        WriteBase64(sink.carry, (size_t)sink.carryLength, cFile);
    return 1;
}

} // namespace

int PstAttachmentToFile(PstFile* file, PstAttachment* attachment, FILE* cFile)
{
    return AttachmentToFile(file, attachment, cFile, 0);
}

int PstAttachmentToFileBase64(PstFile* file, PstAttachment* attachment, FILE* cFile)
{
    return AttachmentToFile(file, attachment, cFile, 1);
}
