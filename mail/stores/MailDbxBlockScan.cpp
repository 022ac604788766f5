// The raw block scan of the Outlook Express 5/6 walks: message blocks found
// by their 16-byte headers, wherever the tree and the chain no longer lead.
#include "mail/stores/MailRecoverBase.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "mail/stores/DbxMessageObject.h"
#include "mail/stores/MessageTextBuffer.h"
#include "platform/afx/AfxException.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr DWORD kRawStart = 60116;
// Bytes read at once by the block search.
constexpr DWORD kWindow = 10000;
constexpr DWORD kUsedBlock = 0x200;
constexpr DWORD kFreeBlock = CDbxMessageObject::kFreeBlockSize;

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

// As used below, the fields are the block's own stored position, its size (which also tells freed
// from used), its data length and the stored position of the next block, 0 for none.
void ReadHeader(const BYTE* bytes, DWORD header[4])
{
    for (int i = 0; i < 4; ++i)
        header[i] = Le32(bytes + 4 * i);
}

// The stored position may differ from the real one, but only by a multiple of 512. Cutting the
// position to 32 bits does not change its remainder. With freedOnly just one pair of size and
// length passes, otherwise four pairs do.
bool IsBlockHeader(const BYTE* bytes, DWORD position, bool freedOnly)
{
    const DWORD self = Le32(bytes), size = Le32(bytes + 4), length = Le32(bytes + 8);
    if (self % 512 != position % 512)
        return false;
    if (freedOnly)
        return size == kFreeBlock && length == 0x210;
    return (size == kUsedBlock || size == kFreeBlock) && (length == 0x200 || length == 0x210);
}

// A chain never holds more blocks than the file has block headers, and never
// visits a block twice.
class ChainGuard {
public:
    explicit ChainGuard(CEntryReader* reader) : m_limit(reader->GetSize() / 16 + 1) {}
    bool Visit(ULONGLONG position)
    {
        if (m_visits >= m_limit)
            return false;
        // Short chains, the usual ones, are checked without the set.
        if (m_visits < kShort) {
            for (size_t i = 0; i < m_visits; ++i)
                if (m_first[i] == position)
                    return false;
            m_first[m_visits++] = position;
            return true;
        }
        // The ninth visit moves the eight remembered positions into the set, so later checks still
        // cover the start of the chain.
        if (m_seen.empty())
            m_seen.insert(m_first, m_first + kShort);
        if (!m_seen.insert(position).second)
            return false;
        ++m_visits;
        return true;
    }

private:
    static constexpr size_t kShort = 8;
    ULONGLONG m_limit;
    size_t m_visits = 0;
    ULONGLONG m_first[kShort] = {};
    std::unordered_set<ULONGLONG> m_seen;
};

// text[0..n) equals word (lower case) with its letters in any case.
bool EqualsFolded(const char* text, const char* word, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        const char c = text[k], w = word[k];
        // Only letters are folded. Setting bit 0x20 for ':' (0x3A) as well would make the byte
        // 0x1A match it.
        if (w >= 'a' && w <= 'z' ? (c | 0x20) != w : c != w)
            return false;
    }
    return true;
}

// Whether text holds word (lower case, starting with a letter) in any case.
bool Contains(const char* text, size_t length, const char* word)
{
    const size_t n = strlen(word);
    if (n == 0 || length < n)
        return n == 0;
    // The first letter is searched in both cases, one cursor each.
    const char* const last = text + (length - n);
    const char lower = word[0], upper = (char)(word[0] - 32);
    const char* a = static_cast<const char*>(memchr(text, lower, length - n + 1));
    const char* b = static_cast<const char*>(memchr(text, upper, length - n + 1));
    while (a || b) {
        // The earlier of the two hits is tried first, and only its cursor moves on. The other
        // stays valid because it lies further ahead.
        const char* at = !b || (a && a < b) ? a : b;
        if (EqualsFolded(at + 1, word + 1, n - 1))
            return true;
        const char* next = at + 1;
        const char*& cursor = at == a ? a : b;
        // last is the final place where the whole word still fits, so a hit there ends this cursor
        // instead of searching beyond the text.
        cursor = next <= last ? static_cast<const char*>(memchr(next, *at, (size_t)(last - next) + 1)) : nullptr;
    }
    return false;
}

} // namespace

// Gathers the beginning of the block chain at the reader's position and looks for mail header
// names in it. It leaves the header of the last block read in blockHeader, so a caller that needs
// the first one must read it again.
int CMailRecoverBase::IsDbxMessageStart(CEntryReader* reader)
{
    char work[4096];
    size_t collected = 0;
    ChainGuard guard(reader);
    ULONGLONG position = reader->GetPosition();
    // A round starts with at most 2047 bytes and adds at most 512, so work is never filled beyond
    // 2559 of its 4096 bytes.
    while (collected < 2048 && guard.Visit(position)) {
        BYTE bytes[16];
        if (reader->ReadAt(bytes, position, sizeof bytes) != sizeof bytes)
            return 0;
        ReadHeader(bytes, blockHeader);
        LONG length = (LONG)blockHeader[2];
        // A freed block's length field counts 16 bytes more than its data. A field below 16 turns
        // negative here and is rejected.
        if (blockHeader[1] == kFreeBlock)
            length -= 16;
        if (length > 512 || length < 0)
            return 0;
        collected += reader->ReadAt(work + collected, position + 16, (size_t)length);
        // A block without data, or the last one, ends the chain.
        if (length == 0 || blockHeader[3] == 0)
            break;
        // The sum is taken modulo 2^32, so a negative bias works too: stored position 1536 with
        // bias -512 leads to 1024.
        position = (DWORD)(blockHeader[3] + dbxOffsetBias);
    }
    if (Contains(work, collected, "from:"))
        return 1;
    // Here blockHeader is that of the last block read, so its kind decides whether a subject or
    // date is enough.
    if (blockHeader[1] == kFreeBlock && (Contains(work, collected, "subject:") || Contains(work, collected, "date:")))
        return 1;
    return 0;
}

// Adds up the data lengths along the chain at the reader's position: blocks of 512, 512 and 100
// bytes give 1124. A single freed block marks the message as deleted. A repeated block ends the
// chain and keeps the sum, while a failed header read or a wrong stored position gives 0.
// dbxOffsetBias must already be set for this chain.
DWORD CMailRecoverBase::MeasureDbxMessage(CEntryReader* reader, CCancelPump* pump)
{
    current.flags = 0;
    ULONGLONG total = 0;
    ChainGuard guard(reader);
    ULONGLONG position = reader->GetPosition();
    for (;;) {
        if (pump)
            pump->PumpAndCheckCancel();
        if (!guard.Visit(position))
            break;
        BYTE bytes[16];
        if (reader->ReadAt(bytes, position, sizeof bytes) != sizeof bytes)
            return 0;
        ReadHeader(bytes, blockHeader);
        if ((DWORD)(blockHeader[0] + dbxOffsetBias) != (DWORD)position)
            return 0;
        DWORD length = blockHeader[2];
        if (blockHeader[1] == kFreeBlock) {
            length = length >= 16 ? length - 16 : 0;
            current.flags = kMailFlagDeleted;
        }
        total += length;
        if (length == 0 || blockHeader[3] == 0)
            break;
        position = (DWORD)(blockHeader[3] + dbxOffsetBias);
    }
    if (total > 0xFFFFFFFFull || total > reader->GetSize())
        return 0;
    current.size = (DWORD)total;
    return (DWORD)total;
}

// Must run before the first DbxBlockScanStep, which relies on totalSize, on the reader's position
// and on firstBlock. While firstBlock is 1, previous and savedHeader are not consulted.
int CMailRecoverBase::OpenDbxBlockScan(CEntryReader* reader)
{
    if (!reader)
        return 0;
    totalSize = SizeOf(reader);
    reader->Seek(kRawStart);
    if (totalSize == 0)
        return 0;
    liveCount = deletedCount = 0;
    firstBlock = 1;
    OnStatusText(IDS_MAIL_FINDING_MESSAGES, 0);
    return 1;
}

// Handles one block found by the search and returns 1 to go on, 0 at the end and -1 on failure. A
// limit above 0 restricts the search to freed blocks starting within that many bytes from
// kRawStart. The reader's position carries the scan to the next call.
int CMailRecoverBase::DbxBlockScanStep(CEntryReader* reader, CEntryStream*, LONG limit, CCancelPump* pump,
                                       CMessageTextBuffer* textBuffer)
{
    try {
        const bool freedOnly = limit > 0;
        ULONGLONG p = reader->GetPosition();
        DWORD h[4] = {};
        std::vector<BYTE> window(kWindow);
        // Search: one read and one pump per window.
        for (bool found = false; !found;) {
            if (freedOnly && p >= (ULONGLONG)kRawStart + (ULONGLONG)limit)
                return 0;
            if (p + 16 > totalSize)
                return 0;
            OnScanPosition(p);
            if (pump)
                pump->PumpAndCheckCancel();
            const size_t got = reader->ReadAt(window.data(), p, kWindow);
            if (got < 16)
                return 0;
            size_t i = 0;
            for (; i + 16 <= got; ++i) {
                if (freedOnly && p + i >= (ULONGLONG)kRawStart + (ULONGLONG)limit)
                    return 0;
                if (IsBlockHeader(window.data() + i, (DWORD)(p + i), freedOnly)) {
                    found = true;
                    break;
                }
            }
            if (found) {
                p += i;
                ReadHeader(window.data() + i, h);
            } else {
                // The next window starts at the first offset not yet tried, so a header across the
                // edge is found: 10000 bytes cover offsets 0 to 9984, and the search resumes at
                // 9985. As got is at least 16, p moves on.
                p += got - 15;
            }
        }
        // A block found at 61440 that stores 60928 gives a bias of 512, which is then added to the
        // stored positions of its chain.
        dbxOffsetBias = (LONG)((DWORD)p - h[0]);
        dbxRawPosition = p;
        if (h[1] == kFreeBlock)
            h[2] -= 16;

        reader->Seek(p);
        if (IsDbxMessageStart(reader)) {
            BYTE bytes[16];
            if (reader->ReadAt(bytes, p, sizeof bytes) != sizeof bytes)
                return -1;
            // IsDbxMessageStart has overwritten blockHeader while following the chain, so the
            // first block is read again.
            ReadHeader(bytes, blockHeader);
            const DWORD self = h[0];
            const bool starts = (blockHeader[1] == kUsedBlock || blockHeader[1] == kFreeBlock) &&
                                (DWORD)(blockHeader[3] + dbxOffsetBias) != self &&
                                (firstBlock || (DWORD)(savedHeader[3] + dbxOffsetBias) != self) &&
                                blockHeader[2] < totalSize;
            if (starts) {
                current.Clear();
                current.offset = (DWORD)(self + dbxOffsetBias);
                reader->Seek(p);
                const DWORD length = MeasureDbxMessage(reader, pump);
                if (length) {
                    // MeasureDbxMessage put the deleted flag into current, which is cleared again
                    // below, so it is kept aside.
                    const DWORD flags = current.flags;
                    CDbxMessageObject message(reader, (DWORD)p, 0, length, 1, pump);
                    if (textBuffer)
                        textBuffer->Set(message.GetText(), message.GetNinthDword());
                    current.Clear();
                    current.offset = (DWORD)(self + dbxOffsetBias);
                    current.flags = flags;
                    if (message.GetText())
                        ParseCurrent(message.GetText(), (int)message.GetNinthDword());
                    current.size = message.GetNinthDword();
                    // An entry needs a sender and at least a subject or a date, and must not
                    // repeat the previous entry's date and offset.
                    const bool skip = current.from[0] == '\0' ||
                                      (current.subject[0] == '\0' && current.date[0] == '\0') ||
                                      (!firstBlock && strcmp(previous.date, current.date) == 0 &&
                                       previous.offset == current.offset);
                    if (!skip) {
                        // If this block names the previously kept one as its next, that entry was
                        // only the rest of this message and gets replaced. The test must come
                        // before savedHeader is overwritten.
                        const bool replacePrevious = !firstBlock && savedHeader[0] == h[3];
                        previous = current;
                        std::memcpy(savedHeader, h, sizeof savedHeader);
                        firstBlock = 0;
                        if (!HasMessageAt(current.offset)) {
                            if (replacePrevious) {
                                if (!UpdateLastMessage())
                                    return -1;
                            } else {
                                if (!AddMessage(nullptr, nullptr))
                                    return -1;
                                // Only an added message is counted; a replaced one was counted
                                // when it was added.
                                if (current.flags & kMailFlagDeleted)
                                    ++deletedCount;
                                else
                                    ++liveCount;
                            }
                            OnProgress(p + h[2], (ULONGLONG)(LONGLONG)limit);
                            OnMessageCounts(liveCount, deletedCount);
                        }
                    }
                }
            }
        }
        // Blocks that were turned down are stepped over as well. The step leaves out the 16 header
        // bytes, so the search resumes before the block's end and still meets a header that
        // follows directly.
        p += h[2];
        reader->Seek(p);
        return 1;
    } catch (CException* e) {
        // An exception gives the same -1 as a failed list update, so the caller cannot tell them
        // apart.
        e->Delete();
        return -1;
    }
}

void CMailRecoverBase::CloseDbxBlockScan(CEntryReader*)
{
    OnScanPosition(totalSize);
}

// Scans the whole data for used and freed blocks, then runs the deleted walk as long as chainMode
// stays -1. If that walk does not open, result is still 0 from the scan and the method reports
// success, even when no message was found.
int CMailRecoverBase::ScanDbxRaw(CCancelPump* pump)
{
    if (!OpenDbxBlockScan(stream))
        return 0;
    int result;
    do
        result = DbxBlockScanStep(stream, nullptr, -1, pump, nullptr);
    while (result > 0);
    CloseDbxBlockScan(stream);
    if (result < 0)
        return 0;
    if (OpenDbxDeletedWalk(stream, 0)) {
        do
            result = ReadNextDbxDeletedMessage(stream, nullptr, -1, pump, nullptr);
        while (result > 0 && chainMode == -1);
        EndDbxDeletedWalk(stream);
    }
    return result < 0 ? 0 : 1;
}
