// Blocks by id: reading through the index, the block encoding, sub-node
// lists, and the data of internal blocks into memory, a file or Base64.
#pragma once

#include "mail/stores/PstFile.h"
#include "mail/stores/PstIndex.h"

#include <cstdio>

struct PstAttachment;

struct PstSubnode {
    LONGLONG nodeId;
    PstIndexEntry* dataEntry;
    PstSubnode* next;
};

// Where sub-node data goes: into *buffer (memory), or into cFile raw or as
// Base64 (mode 1), with the bytes held back between Base64 blocks.
struct PstDataSink {
    BYTE** buffer = nullptr;
    FILE* cFile = nullptr;
    int mode = 0;
    BYTE carry[2] = {};
    int carryLength = 0;
    size_t capacity = 0;
};

// Set by the property-block reader while it reads its block.
void PstSetPropertyBlockMode(bool on);
bool PstInPropertyBlockMode();

size_t PstReadBlock(PstFile* file, ULONGLONG offset, size_t n, BYTE** buffer);
size_t PstReadIndexedBlock(PstFile* file, ULONGLONG id, int occurrence, BYTE** buffer);
size_t PstReadBlockById(PstFile* file, ULONGLONG id, BYTE** buffer);
int PstDecodeBlock(BYTE* buffer, size_t n, int method);

PstSubnode* PstBuildSubnodeList(PstFile* file, const PstIndexEntry* blockEntry, PstSubnode* list, CCancelPump* pump);
PstIndexEntry* PstFindSubnode(const PstSubnode* list, LONGLONG id);
void PstFreeSubnodeList(PstSubnode* list);
size_t PstReadSubnode(PstFile* file, LONGLONG id, const PstSubnode* list, BYTE** buffer);

size_t PstGetBlockData(PstFile* file, const PstIndexEntry* entry, PstDataSink* sink);
size_t PstConcatenateBlocks(PstFile* file, ULONGLONG id, PstDataSink* sink, size_t sizeSoFar);

// RFC 2045 text with CR LF after every 76 characters, 0-terminated; the
// result stays valid until the next call. Null for null data or no memory.
const char* PstBase64Encode(const BYTE* data, size_t n);
size_t PstBase64Length();

int PstAttachmentToMemory(PstFile* file, PstAttachment* attachment, BYTE** buffer);
int PstAttachmentToFile(PstFile* file, PstAttachment* attachment, FILE* cFile);
int PstAttachmentToFileBase64(PstFile* file, PstAttachment* attachment, FILE* cFile);

// Diagnostic lines of the store reader (the debug sink).
void PstDebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
