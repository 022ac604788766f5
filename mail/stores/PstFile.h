// One open personal-folder store: the header values, the page-map bitmap,
// the source it is read from, and the helpers every reading step shares
// (status and progress lines, checked buffers, the resource holder).
#pragma once

#include "platform/win32/Win32Types.h"
#include "mail/stores/MailResultModel.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

class CEntryReader;
class CCancelPump;
class CProgressTarget;
struct PstNode;
struct PstItem;
struct PstPropertyRow;
struct PstSubnode;

// The status line and progress bar of the mail scan page while it scans;
// null otherwise, and then reporting does nothing.
extern CProgressTarget* MailScanStatusLine;
extern CProgressTarget* MailScanProgressBar;

constexpr ULONGLONG kPstPageMapStart = 0x4400;
constexpr ULONGLONG kPstPageMapInterval = 0x1F0000;
constexpr int kPstPageMapBytes = 496;
constexpr int kPstPageSize = 512;
// The deepest B-tree level a walk goes down to.
constexpr int kPstMaxTreeDepth = 16;

// A node B-tree leaf entry in the widest layout: 32 bytes.
struct PstNodeEntry {
    ULONGLONG nodeId;
    ULONGLONG dataBlockId;
    ULONGLONG subnodeBlockId;
    DWORD parentId;
    DWORD reserved;
};
static_assert(sizeof(PstNodeEntry) == 32);

class PstNodeEntryArray : public CBlockArray {
public:
    PstNodeEntryArray() : CBlockArray((int)sizeof(PstNodeEntry)) {}
    int Add(const PstNodeEntry& entry) { return AddElement(&entry); }
    PstNodeEntry* GetAt(int i) const { return static_cast<PstNodeEntry*>(GetElement(i)); }
};

struct PstFile {
    PstFile() { Reset(); }
    ~PstFile();
    PstFile(const PstFile&) = delete;
    PstFile& operator=(const PstFile&) = delete;
    // Pointers null, numbers and flags 0; deletedNodes is left as it is.
    void Reset();

    PstNode* nodeTreeHead;
    PstNode* nodeTreeTail;
    ULONGLONG blockTreeRoot;
    ULONGLONG blockTreeRootId;
    ULONGLONG nodeTreeRoot;
    ULONGLONG nodeTreeRootId;
    ULONGLONG headerFileEnd;
    ULONGLONG sortedTotal;
    ULONGLONG treeEntryCount;
    BYTE blockLeafDepth;
    BYTE nodeLeafDepth;
    BYTE encoding;
    BYTE blockLeafSeen;
    BYTE nodeLeafSeen;
    BYTE format;
    CEntryReader* reader;
    FILE* file;
    BYTE* pageMap;
    int pageMapChunks;
    int freePageCursor;
    int deletedRead;
    int deletedFound;
    PstNodeEntryArray deletedNodes;
    CMailEntryArray* index;
    int blockEntriesVisited;
    int nodeEntriesVisited;
    int itemsBelowTop;
    int itemsVisited;
    int liveStored;
    int deletedStored;
    int isOpen;
    int preferScanned;
    int32_t* cancelFlag;
    // Set by the e-mail screen while its scan of this file runs.
    int scanRunning;

    // Nodes by id (every node made by the node B-tree walk and not freed),
    // so that finding one is no walk over the whole tree.
    std::unordered_map<ULONGLONG, std::vector<PstNode*>> nodesById;
    // Pages of the B-tree walks taken so far, so that a page linked twice is
    // walked once.
    std::vector<ULONGLONG> visitedPages;
};

int OpenPstFile(PstFile* file, CEntryReader* reader, FILE* cFile, CCancelPump* pump, int32_t* cancelFlag);
int ClosePstFile(PstFile* file);

bool PstIsKnownFormat(int format);
bool PstIsAnsi(const PstFile* file);
bool PstIsUnicode(const PstFile* file);
int PstIdWidth(const PstFile* file);
ULONGLONG PstMaxId(const PstFile* file);
enum PstHeaderValue { PST_HEADER_ENCODING, PST_HEADER_NODE_ROOT_ID, PST_HEADER_NODE_ROOT, PST_HEADER_FILE_END,
                      PST_HEADER_BLOCK_ROOT_ID, PST_HEADER_BLOCK_ROOT };
// The offset of a header value in the layout of format (14 or 23).
int PstHeaderOffset(int format, PstHeaderValue value);
// The number of page-map intervals of a source of that size.
int PstPageMapChunks(ULONGLONG size);

bool PstReadExact(PstFile* file, void* buffer, ULONGLONG offset, size_t n);
size_t PstReadAt(PstFile* file, void* buffer, ULONGLONG offset, size_t n);
size_t PstRead(PstFile* file, void* buffer, size_t n);
ULONGLONG PstGetFileSize(PstFile* file);
ULONGLONG PstTell(PstFile* file);
ULONGLONG PstSeek(PstFile* file, ULONGLONG offset);

// The C-file helpers: a 16-bit length then that many bytes (position kept;
// the count read), seek and read with a status (0 done, 1 seek failed, 2
// short), read with a status (0 done, 1 short).
size_t PstReadCounted(FILE* cFile, ULONGLONG offset, BYTE** buffer);
int PstSeekRead(FILE* cFile, ULONGLONG offset, void* buffer, size_t n);
int PstReadHere(FILE* cFile, void* buffer, size_t n);

void PstShowStatus(UINT id);
void PstShowStatusText(const char* text);
void PstSetProgressRange(int low, int high);
void PstSetProgressPos(int pos);

// A new checked buffer of n bytes; old (when set) is freed once it exists.
void* PstReplaceBuffer(void* old, size_t n);
// A new zero-filled buffer of n bytes holding the first used bytes of old
// (which is freed).
void* PstGrowBuffer(void* old, size_t used, size_t n);

// Lets the pump pass messages on; a cancellation throws CFinishException*.
void PstPump(CCancelPump* pump);

// What a reading step holds while it works: released together (and on
// an exception) unless the slot was emptied first.
class PstResourceHolder {
public:
    PstResourceHolder() = default;
    ~PstResourceHolder() { Release(); }
    PstResourceHolder(const PstResourceHolder&) = delete;
    PstResourceHolder& operator=(const PstResourceHolder&) = delete;
    void SetBuffer(void* buffer) { m_buffer = buffer; }
    void SetItem(PstItem* item) { m_item = item; }
    void SetRows(PstPropertyRow* rows) { m_rows = rows; }
    void SetSubnodes(PstSubnode* subnodes) { m_subnodes = subnodes; }
    void Release();

private:
    void* m_buffer = nullptr;
    PstItem* m_item = nullptr;
    PstPropertyRow* m_rows = nullptr;
    PstSubnode* m_subnodes = nullptr;
};

// Status texts of the store reading.
constexpr UINT IDS_PST_FREE_AREA = 61429;
constexpr UINT IDS_PST_FRAGMENTS = 61430;
constexpr UINT IDS_PST_TABLES = 61431;
constexpr UINT IDS_PST_DELETED_INDEX = 61432;
constexpr UINT IDS_PST_DELETED_NODES = 61433;
