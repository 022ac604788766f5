/*
 * Opens a personal-folder store from an entry reader or a C file and gives the other reading steps
 * their common ground: positioned reads, header values, status output and buffer handling.
 * OpenPstFile checks the signature and format first, because the format decides the width and
 * offset of the header values read after it, and then loads the page-map bitmap. When both sources
 * are set, the reads take the reader. ClosePstFile releases the bitmap and the node tree, but not
 * the reader or the C file.
 */
#include "mail/stores/PstFile.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "core/ProgressTarget.h"
#include "engine/EntryReader.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"
#include "mail/stores/PstProperties.h"
#include "mail/stores/PstBlocks.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/StringTable.h"

#include <cstring>

CProgressTarget* MailScanStatusLine = nullptr;
CProgressTarget* MailScanProgressBar = nullptr;

namespace {

ULONGLONG ReadLittle(const BYTE* p, int width)
{
    // Starts at the highest byte, so the bytes 00 44 00 00 with width 4 give 0x4400.
    ULONGLONG v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Leaves out unchanged when the 4 or 8 bytes cannot be read in full. file->format must be set
// before the call, since both width and offset follow from it.
bool ReadHeaderValue(PstFile* file, PstHeaderValue value, ULONGLONG& out)
{
    BYTE bytes[8] = {};
    int width = PstIdWidth(file);
    if (!PstReadExact(file, bytes, (ULONGLONG)PstHeaderOffset(file->format, value), (size_t)width))
        return false;
    out = ReadLittle(bytes, width);
    return true;
}

} // namespace

PstFile::~PstFile()
{
    ClosePstFile(this);
}

// Drops the pointers without freeing what they point to. The constructor needs it so that the
// destructor finds null pointers and not random ones.
void PstFile::Reset()
{
    nodeTreeHead = nodeTreeTail = nullptr;
    blockTreeRoot = blockTreeRootId = nodeTreeRoot = nodeTreeRootId = 0;
    headerFileEnd = sortedTotal = treeEntryCount = 0;
    blockLeafDepth = nodeLeafDepth = encoding = blockLeafSeen = nodeLeafSeen = format = 0;
    reader = nullptr;
    file = nullptr;
    pageMap = nullptr;
    pageMapChunks = freePageCursor = deletedRead = deletedFound = 0;
    index = nullptr;
    blockEntriesVisited = nodeEntriesVisited = 0;
    itemsBelowTop = itemsVisited = liveStored = deletedStored = 0;
    isOpen = preferScanned = 0;
    cancelFlag = nullptr;
    scanRunning = 0;
    nodesById.clear();
    visitedPages.clear();
}

bool PstIsKnownFormat(int format)
{
    return format == 14 || format == 23;
}

bool PstIsAnsi(const PstFile* file)
{
    return file->format == 14;
}

bool PstIsUnicode(const PstFile* file)
{
    return file->format == 23;
}

int PstIdWidth(const PstFile* file)
{
    return PstIsUnicode(file) ? 8 : 4;
}

ULONGLONG PstMaxId(const PstFile* file)
{
    return PstIsUnicode(file) ? 0x7FFFFFFFFFFFFFFFull : 0x7FFFFFFFull;
}

// Both tables follow the order of PstHeaderValue, which is the index into them, so a new value
// needs its place in all three. A format other than 23 gets the first table.
int PstHeaderOffset(int format, PstHeaderValue value)
{
    static const int ansi[] = {0x1CD, 0xB8, 0xBC, 0xA8, 0xC0, 0xC4};
    static const int unicode[] = {0x201, 0xD8, 0xE0, 0xB8, 0xE8, 0xF0};
    return format == 23 ? unicode[value] : ansi[value];
}

int PstPageMapChunks(ULONGLONG size)
{
    if (size <= kPstPageMapStart)
        return 0;
    // Rounds up, so a started interval counts: a size of 0x4401 gives 1, 0x1F4400 still gives 1
    // and 0x1F4401 gives 2. The cap keeps chunks times 512 within an int.
    ULONGLONG chunks = (size - kPstPageMapStart + kPstPageMapInterval - 1) / kPstPageMapInterval;
    return chunks > 0x7FFFFFFF / 512 ? 0x7FFFFFFF / 512 : (int)chunks;
}

int OpenPstFile(PstFile* file, CEntryReader* reader, FILE* cFile, CCancelPump* pump, int32_t* cancelFlag)
{
    // Has to come before Reset, which would otherwise lose the old bitmap and node tree. It also
    // empties deletedNodes, which Reset leaves alone.
    ClosePstFile(file);
    // This clears index too, so the caller has to set it after opening.
    file->Reset();
    file->reader = reader;
    file->file = cFile;
    file->cancelFlag = cancelFlag;
    BYTE magic[4];
    BYTE format = 0;
    if (!PstReadExact(file, magic, 0, 4) || memcmp(magic, "!BDN", 4) != 0 || !PstReadExact(file, &format, 10, 1) ||
        !PstIsKnownFormat(format))
        return 0;
    file->format = format;
    if (!PstReadExact(file, &file->encoding, (ULONGLONG)PstHeaderOffset(format, PST_HEADER_ENCODING), 1) ||
        !ReadHeaderValue(file, PST_HEADER_NODE_ROOT_ID, file->nodeTreeRootId) ||
        !ReadHeaderValue(file, PST_HEADER_NODE_ROOT, file->nodeTreeRoot) ||
        !ReadHeaderValue(file, PST_HEADER_FILE_END, file->headerFileEnd))
        return 0;
    // 255 means that the leaf level is not known yet. The block tree walk gives up below
    // kPstMaxTreeDepth, so no depth it reaches can match by accident.
    file->blockLeafDepth = file->nodeLeafDepth = 255;
    if (!ReadHeaderValue(file, PST_HEADER_BLOCK_ROOT_ID, file->blockTreeRootId) ||
        !ReadHeaderValue(file, PST_HEADER_BLOCK_ROOT, file->blockTreeRoot))
        return 0;
    file->pageMapChunks = PstPageMapChunks(PstGetFileSize(file));
    const size_t bitmapBytes = (size_t)file->pageMapChunks * kPstPageSize;
    try {
        file->pageMap = (BYTE*)CheckedMalloc(bitmapBytes);
    } catch (CMemoryException* e) {
        e->Delete();
        file->pageMap = nullptr;
        return 0;
    }
    // Intervals that cannot be read count as pages in use.
    memset(file->pageMap, 0xFF, bitmapBytes);
    PstShowStatus(IDS_PST_FREE_AREA);
    PstSetProgressRange(0, file->pageMapChunks);
    const ULONGLONG bitmapStart = PstIsUnicode(file) ? 0x4600 : 0x4604;
    try {
        for (int i = 0; i < file->pageMapChunks; ++i) {
            PstPump(pump);
            // A set flag ends the opening as a failure: isOpen is still 0 and no partial bitmap is
            // kept.
            if (cancelFlag && *cancelFlag == 1) {
                MemFree(file->pageMap);
                file->pageMap = nullptr;
                return 0;
            }
            PstSetProgressPos(i);
            // The source advances by 0x1F0000 and the target by 496 bytes: with one bit for each
            // 512-byte page, 496 * 8 * 512 is exactly one interval.
            if (!PstReadExact(file, file->pageMap + (size_t)i * kPstPageMapBytes,
                              bitmapStart + (ULONGLONG)i * kPstPageMapInterval, kPstPageMapBytes)) {
                // A short read may have overwritten part of this piece, so it is filled again; the
                // later pieces still hold 0xFF from the start.
                memset(file->pageMap + (size_t)i * kPstPageMapBytes, 0xFF, kPstPageMapBytes);
                break;
            }
        }
    } catch (CFinishException* e) {
        // A cancellation from the pump ends here as a plain failure result. The exception is
        // thrown by pointer, so it has to be deleted.
        e->Delete();
        MemFree(file->pageMap);
        file->pageMap = nullptr;
        return 0;
    }
    PstSetProgressPos(0);
    file->freePageCursor = 0;
    file->blockLeafSeen = file->nodeLeafSeen = 0;
    file->isOpen = 1;
    return 1;
}

// Pointers are nulled once freed, so closing again, as the destructor does, finds nothing left to
// release.
int ClosePstFile(PstFile* file)
{
    PstFreeNodeTree(file->nodeTreeHead);
    file->nodeTreeHead = file->nodeTreeTail = nullptr;
    file->nodesById.clear();
    file->visitedPages.clear();
    MemFree(file->pageMap);
    file->pageMap = nullptr;
    file->deletedNodes.RemoveAll();
    return 0;
}

bool PstReadExact(PstFile* file, void* buffer, ULONGLONG offset, size_t n)
{
    if (file->reader)
        return file->reader->ReadAt(buffer, offset, n) == n;
    if (file->file)
        return fseeko(file->file, (off_t)offset, SEEK_SET) == 0 && fread(buffer, 1, n, file->file) == n;
    return false;
}

size_t PstReadAt(PstFile* file, void* buffer, ULONGLONG offset, size_t n)
{
    if (file->reader)
        return file->reader->ReadAt(buffer, offset, n);
    if (file->file)
        return fseeko(file->file, (off_t)offset, SEEK_SET) == 0 ? fread(buffer, 1, n, file->file) : 0;
    return 0;
}

size_t PstRead(PstFile* file, void* buffer, size_t n)
{
    if (file->reader)
        return (size_t)file->reader->Read(buffer, n);
    if (file->file)
        return fread(buffer, 1, n, file->file);
    return 0;
}

ULONGLONG PstGetFileSize(PstFile* file)
{
    if (file->reader)
        return file->reader->GetSize();
    if (file->file) {
        off_t here = ftello(file->file);
        if (fseeko(file->file, 0, SEEK_END) != 0)
            return 0;
        off_t end = ftello(file->file);
        fseeko(file->file, here, SEEK_SET);
        return end < 0 ? 0 : (ULONGLONG)end;
    }
    return 0;
}

ULONGLONG PstTell(PstFile* file)
{
    if (file->reader)
        return file->reader->GetPosition();
    if (file->file) {
        off_t here = ftello(file->file);
        return here < 0 ? 0 : (ULONGLONG)here;
    }
    return 0;
}

ULONGLONG PstSeek(PstFile* file, ULONGLONG offset)
{
    if (file->reader)
        return file->reader->Seek(offset);
    // For a C file the result is the status of fseeko, 0 on success, and not the new position.
    if (file->file)
        return (ULONGLONG)fseeko(file->file, (off_t)offset, SEEK_SET);
    return 0;
}

size_t PstReadCounted(FILE* cFile, ULONGLONG offset, BYTE** buffer)
{
    *buffer = nullptr;
    off_t here = ftello(cFile);
    BYTE length[2];
    size_t got = 0;
    // The second seek returns to the length itself, so the count includes its own two bytes: a
    // stored 06 00 gives 6 bytes that begin with 06 00.
    if (fseeko(cFile, (off_t)offset, SEEK_SET) == 0 && fread(length, 1, 2, cFile) == 2 &&
        fseeko(cFile, (off_t)offset, SEEK_SET) == 0) {
        // The buffer is one byte longer than the data, so even a length of 0 gives the caller a
        // buffer to free.
        size_t n = (size_t)length[0] | (size_t)length[1] << 8;
        *buffer = (BYTE*)CheckedMalloc(n + 1);
        got = fread(*buffer, 1, n, cFile);
    }
    fseeko(cFile, here, SEEK_SET);
    return got;
}

int PstSeekRead(FILE* cFile, ULONGLONG offset, void* buffer, size_t n)
{
    if (fseeko(cFile, (off_t)offset, SEEK_SET) != 0)
        return 1;
    return fread(buffer, 1, n, cFile) == n ? 0 : 2;
}

int PstReadHere(FILE* cFile, void* buffer, size_t n)
{
    return fread(buffer, 1, n, cFile) == n ? 0 : 1;
}

void PstShowStatus(UINT id)
{
    if (MailScanStatusLine)
        MailScanStatusLine->SetText(id ? LoadStringText(id).c_str() : "", TRUE);
}

void PstShowStatusText(const char* text)
{
    if (MailScanStatusLine)
        MailScanStatusLine->SetText(text ? text : "", TRUE);
}

void PstSetProgressRange(int low, int high)
{
    if (MailScanProgressBar)
        MailScanProgressBar->SetRange(low, high);
}

void PstSetProgressPos(int pos)
{
    if (MailScanProgressBar)
        MailScanProgressBar->SetPos(pos);
}

void* PstReplaceBuffer(void* old, size_t n)
{
    // The new buffer first: when memory runs out, old is still the caller's.
    void* fresh = CheckedMalloc(n);
    MemFree(old);
    return fresh;
}

void* PstGrowBuffer(void* old, size_t used, size_t n)
{
    // Allocated before old is touched, so old survives a failure. The copy is limited to the new
    // size: with used 10 and n 4, only 4 bytes are kept.
    void* grown = CheckedMalloc(n);
    if (old) {
        memset(grown, 0, n);
        memcpy(grown, old, used < n ? used : n);
        MemFree(old);
    }
    return grown;
}

void PstPump(CCancelPump* pump)
{
    if (pump)
        pump->PumpAndCheckCancel();
}

// Slots are nulled after freeing, so an explicit call followed by the destructor frees nothing
// twice. A buffer that is handed on has to be taken out with SetBuffer(nullptr) first.
void PstResourceHolder::Release()
{
    MemFree(m_buffer);
    m_buffer = nullptr;
    if (m_item)
        FreePstItem(m_item);
    m_item = nullptr;
    PstFreePropertyRows(m_rows);
    m_rows = nullptr;
    PstFreeSubnodeList(m_subnodes);
    m_subnodes = nullptr;
}
