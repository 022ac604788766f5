/*
 * Works out which kind of mail store a reader holds and collects its messages, in one go through
 * ScanStore or one at a time. Both ways switch on storeType, which DetectStoreType sets. The step
 * calls go OpenStore, ReadNextLiveMessage while it gives 1, then CloseStore; PST stores and DBX
 * stores read by their tree go on with OpenFolders, ReadNextDeletedMessage and FinishStore. The
 * OE4 walk is written out here: ReadOe4Header checks a header into a shared buffer, and
 * ReadOe4Text uses that buffer to read, parse and store the text behind it.
 */
#include "mail/stores/MailRecoverBase.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/EntryStream.h"
#include "mail/stores/DbxNotices.h"
#include "mail/stores/EudoraMailboxReader.h"
#include "mail/stores/MailMessageParser.h"
#include "mail/stores/NetscapeMailboxReader.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Builds the value byte by byte, so neither alignment nor the host's byte order matters: 10 02 00
// 00 gives 0x210, or 528.
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}
} // namespace

CMailRecoverBase::CMailRecoverBase()
{
    current.Clear();
    previous.Clear();
}

CMailRecoverBase::~CMailRecoverBase()
{
    // A scan that was opened and never closed still frees its objects.
    delete netscapeReader;
    delete eudoraReader;
    delete dotStream;
    // Passes no reader: this object only borrows the one it scans, and that may be gone by now.
    CloseDbxTreeWalk(nullptr);
    FreeCurrentItem();
}

// Gives 1 for a recognised type, which does not mean that ScanStore can read it: a type without a
// case there gives 0. The input is remembered for one type only.
int CMailRecoverBase::DetectStoreType(CEntryReader* reader, int input)
{
    storeType = DetectMailStoreType(reader, input);
    if (storeType == MAIL_STORE_AL_MAIL_FOLDER)
        inputType = input;
    return storeType != MAIL_STORE_UNKNOWN ? 1 : 0;
}

// Keeps the three pointers without owning them, so they must outlive the scan. The window and the
// cancel flag may be null.
int CMailRecoverBase::SetScanContext(CEntryReader* reader, CWnd* window, int32_t* cancel)
{
    stream = reader;
    pumpWindow = window;
    cancelFlag = cancel;
    liveCount = 0;
    deletedCount = 0;
    return 1;
}

// Gives null without a document, and also when the document's model is of another class.
CMailResultModel* CMailRecoverBase::Model()
{
    CCorvessaDoc* document = GetDocument();
    return document ? dynamic_cast<CMailResultModel*>(&document->GetMailModel()) : nullptr;
}

int CMailRecoverBase::ParseCurrent(const char* text, int length)
{
    CCorvessaDoc* document = GetDocument();
    return ParseMessageIntoRecord(storeType, text, length, &current, document ? document->m_mailRendererOption : 1);
}

// Caps the size instead of cutting it: a 5 GB file gives 0xFFFFFFFF, where a plain cast would give
// 1 GB.
DWORD CMailRecoverBase::SizeOf(CEntryReader* reader)
{
    const ULONGLONG size = reader->GetSize();
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)size;
}

// The memory is zeroed, so asking for one byte more than the text leaves it terminated. The caller
// releases it with free.
char* CMailRecoverBase::AllocText(size_t n)
{
    if (AllocationShouldFail(n))
        return nullptr;
    return static_cast<char*>(calloc(n, 1));
}

// The return value only says whether the type has a scanner. How a DBX or PST scan went is left in
// storeRead.
int CMailRecoverBase::ScanStore(CCancelPump* pump)
{
    storeRead = 1;
    switch (storeType) {
    case MAIL_STORE_OE4:
        ScanOe4Mailbox();
        return 1;
    case MAIL_STORE_NETSCAPE:
        ScanNetscape(pump);
        return 1;
    case MAIL_STORE_EUDORA:
        ScanEudora(pump);
        return 1;
    case MAIL_STORE_DOT_TERMINATED:
        ScanDotTerminated(pump);
        return 1;
    case MAIL_STORE_DBX:
        storeRead = ScanDbxStore(pump);
        return 1;
    case MAIL_STORE_PST:
        storeRead = ScanPstStore(pump);
        return 1;
    default:
        storeRead = 0;
        return 0;
    }
}

// On Skip the reader already stands behind the bytes it tried, so the caller has to seek back
// itself. On Found it stands at the text, and the header stays in oe4MessageHeader for
// ReadOe4Text.
CMailRecoverBase::Oe4Header CMailRecoverBase::ReadOe4Header(CEntryReader* reader)
{
    const ULONGLONG at = reader->GetPosition();
    // The walk ends at the file's end, whatever lies behind it.
    const ULONGLONG size = reader->GetSize();
    // Testing the position first keeps size - at from wrapping round, and the later length check
    // relies on this too.
    if (at >= size || size - at < sizeof oe4MessageHeader)
        return Oe4Header::End;
    if (reader->Read(oe4MessageHeader, sizeof oe4MessageHeader) != sizeof oe4MessageHeader)
        return Oe4Header::End;
    const DWORD length = Le32(oe4MessageHeader + 12);
    if (Le32(oe4MessageHeader) != kOe4Marker || length == 0 || length > kOe4LengthLimit)
        return Oe4Header::Skip;
    // A text that runs past the file cannot be read whole.
    if (length > size - at - sizeof oe4MessageHeader)
        return Oe4Header::End;
    return Oe4Header::Found;
}

// Gives 1 for a stored message, 0 for a text that does not parse, -1 when memory or reading fails
// and -2 when the message cannot be stored. It must directly follow a Found header.
int CMailRecoverBase::ReadOe4Text(CEntryReader* reader, ULONGLONG headerAt, bool countsFirst)
{
    const DWORD length = Le32(oe4MessageHeader + 12);
    char* text = AllocText((size_t)length + 1);
    if (!text)
        return -1;
    current.ClearUsed();
    current.offset = (DWORD)(headerAt + sizeof oe4MessageHeader);
    if (reader->Read(text, length) != length) {
        free(text);
        return -1;
    }
    int result = 0;
    if (ParseCurrent(text, (int)length)) {
        current.size = length;
        // Reports the counts before this message is added, so the first report shows a live count
        // of 0.
        if (countsFirst)
            OnMessageCounts(liveCount, deletedCount);
        if (!AddMessage(nullptr, nullptr)) {
            free(text);
            return -2;
        }
        ++liveCount;
        result = 1;
    }
    free(text);
    return result;
}

DWORD CMailRecoverBase::Oe4AnnouncedCount() const
{
    return Le32(oe4FileHeader + 8);
}

// Gives 1 when the announced number is reached or a message cannot be stored, and 0 on cancel, at
// the end of the data or on failure. Messages stored up to then remain.
int CMailRecoverBase::ScanOe4Mailbox()
{
    CEntryReader* reader = stream;
    if (!reader)
        return 0;
    liveCount = 0;
    totalSize = SizeOf(reader);
    reader->Seek(0);
    if (reader->Read(oe4FileHeader, sizeof oe4FileHeader) != sizeof oe4FileHeader)
        return 0;
    const DWORD announced = Oe4AnnouncedCount();
    try {
        for (;;) {
        // Handles a window message before the flag is tested, so a cancel that comes in with it
        // takes effect at once.
        PumpOneMessage(pumpWindow);
        if (cancelFlag && *cancelFlag == 1)
            return 0;
        // The header's count is the most there are.
        if (liveCount >= announced)
            break;
        const ULONGLONG at = reader->GetPosition();
        OnScanPosition(at);
        Oe4Header header = ReadOe4Header(reader);
        if (header == Oe4Header::End)
            return 0;
        if (header == Oe4Header::Skip) {
            // Searches for the next header one byte further on: a miss at 1000 is tried again at
            // 1001, not behind the header just read.
            reader->Seek(at + 1);
            continue;
        }
        int read = ReadOe4Text(reader, at, true);
        if (read == -1)
            return 0;
        if (read == -2)
            break;
        }
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and have to be released with Delete.
        e->Delete();
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    OnScanProgress(liveCount, totalSize, totalSize);
    return 1;
}

int CMailRecoverBase::OpenStore(CEntryReader* reader, void*)
{
    dbxOffsetBias = 0;
    if (!DetectStoreType(reader, reader ? (int)reader->GetEntryStatus() : 0))
        return 0;
    switch (storeType) {
    case MAIL_STORE_EUDORA:
        return OpenEudoraScan(reader);
    case MAIL_STORE_NETSCAPE:
        return OpenNetscapeScan(reader);
    case MAIL_STORE_OE4:
        return OpenOe4Scan(reader);
    case MAIL_STORE_DOT_TERMINATED:
        return OpenDotScan(reader);
    case MAIL_STORE_PST:
        return OpenPstLivePass(reader, nullptr);
    case MAIL_STORE_DBX:
        ResetDbxNotices();
        return RawDbxScan() ? OpenDbxBlockScan(reader) : OpenDbxTreeWalk(reader);
    default:
        return 0;
    }
}

// The live argument matters only for PST and DBX stores, and only DBX gets textOut; the others
// have a single pass.
int CMailRecoverBase::ReadNextMessage(CEntryReader* reader, CString* textOut, int live, CCancelPump* pump)
{
    switch (storeType) {
    case MAIL_STORE_DBX:
        return ReadNextDbxStepMessage(reader, textOut, live, pump);
    case MAIL_STORE_PST:
        return live ? ReadNextPstLiveMessage(reader, pump) : ReadNextPstDeletedMessage(reader, pump);
    case MAIL_STORE_EUDORA:
        return ReadNextEudoraMessage(reader, pump);
    case MAIL_STORE_NETSCAPE:
        return ReadNextNetscapeMessage(reader, pump);
    case MAIL_STORE_OE4:
        return ReadNextOe4Message(reader, pump);
    case MAIL_STORE_DOT_TERMINATED:
        return ReadNextDotMessage(reader, pump);
    default:
        return -1;
    }
}

int CMailRecoverBase::ReadNextLiveMessage(CEntryReader* reader, CString* textOut, CCancelPump* pump)
{
    return ReadNextMessage(reader, textOut, 1, pump);
}

int CMailRecoverBase::ReadNextDeletedMessage(CEntryReader* reader, CString* textOut, CCancelPump* pump)
{
    return ReadNextMessage(reader, textOut, 0, pump);
}

// The answer is 0 for PST and 1 otherwise. For DBX the raw-scan option must still be what it was
// in OpenStore, or the wrong scan is closed.
int CMailRecoverBase::CloseStore(CEntryReader* reader)
{
    switch (storeType) {
    case MAIL_STORE_EUDORA:
        CloseEudoraScan(reader);
        break;
    case MAIL_STORE_NETSCAPE:
        CloseNetscapeScan(reader);
        break;
    case MAIL_STORE_OE4:
        CloseOe4Scan(reader);
        break;
    case MAIL_STORE_DOT_TERMINATED:
        CloseDotScan(reader);
        break;
    case MAIL_STORE_PST:
        ClosePstLivePass(reader);
        return 0;
    case MAIL_STORE_DBX:
        if (RawDbxScan())
            CloseDbxBlockScan(reader);
        else
            CloseDbxTreeWalk(reader);
        break;
    default:
        break;
    }
    return 1;
}

// Detects the type anew, so storeType may change here; 0 means there is no deleted pass to read.
int CMailRecoverBase::OpenFolders(CEntryReader* reader)
{
    DetectStoreType(reader, reader ? (int)reader->GetEntryStatus() : 0);
    // Only DBX (by its tree) and PST stores have a deleted-message pass.
    if (storeType == MAIL_STORE_PST)
        return OpenPstDeletedPass(reader);
    if (storeType == MAIL_STORE_DBX && !RawDbxScan())
        return OpenDbxDeletedWalk(reader, 1);
    return 0;
}

void CMailRecoverBase::FinishStore(CEntryReader* reader)
{
    if (storeType == MAIL_STORE_PST)
        ClosePstDeletedPass(reader);
    else if (storeType == MAIL_STORE_DBX && !RawDbxScan())
        EndDbxDeletedWalk(reader);
}

bool CMailRecoverBase::RawDbxScan()
{
    CCorvessaDoc* document = GetDocument();
    return document && document->m_rawDbxScan == 1;
}

int CMailRecoverBase::ExtractMessage(CEntryReader*, void*, int, int, void*)
{
    return -1;
}

int CMailRecoverBase::ExtractLiveMessage(CEntryReader* reader, void* output, int number, void* extra)
{
    return ExtractMessage(reader, output, number, 1, extra);
}

int CMailRecoverBase::ExtractDeletedMessage(CEntryReader* reader, int number, void* extra)
{
    return ExtractMessage(reader, nullptr, number, 0, extra);
}
