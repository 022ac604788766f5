// The scans of the stores that keep whole message texts one after another:
// Netscape and Eudora mailboxes, Outlook Express 4 mailboxes and files of
// dot-terminated messages.
#include "mail/stores/MailRecoverBase.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "engine/EntryReader.h"
#include "engine/EntryStream.h"
#include "mail/stores/EudoraMailboxReader.h"
#include "mail/stores/MailSignatures.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "mail/stores/TextStoreFields.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace {
// Texts are parsed with int lengths; a Netscape message takes twice its
// length.
constexpr DWORD kLargestMessage = 0x3FFFFFF0;
const BYTE kDotSeparator[] = {'\r', '\n', '.', '\r', '\n'};

void Pump(CCancelPump* pump)
{
    if (pump)
        pump->PumpAndCheckCancel();
}

// A message text and its buffer, freed on every way out.
class CTextBuffer {
public:
    ~CTextBuffer() { free(m_text); }
    char* Allocate(size_t n)
    {
        free(m_text);
        m_text = AllocationShouldFail(n) ? nullptr : static_cast<char*>(calloc(n, 1));
        return m_text;
    }
    char* Get() const { return m_text; }

private:
    char* m_text = nullptr;
};

// A message ends with the entry, whatever the reader may read behind it.
DWORD ClipToEntry(CEntryReader* reader, ULONGLONG at, DWORD length)
{
    const ULONGLONG size = reader->GetSize();
    const ULONGLONG left = at < size ? size - at : 0;
    return length > left ? (DWORD)left : length;
}

template <class T>
T* NewOrNull()
{
    if (AllocationShouldFail(sizeof(T)))
        return nullptr;
    return new (std::nothrow) T();
}

// The next message's text at the reader's position, of length bytes
// clipped to the entry, read into text with room for room(n) bytes; the
// reader is left at the message's start when nothing is read. 1 with n and
// at set, 0 for a length of 0, -1 for a message too large, no memory or a
// failed read.
template <class Room>
int ReadMessageText(CEntryReader* reader, DWORD length, ULONGLONG at, CTextBuffer& text, Room room, DWORD& n)
{
    n = ClipToEntry(reader, at, length);
    reader->Seek(at);
    if (n == 0)
        return 0;
    if (n > kLargestMessage || !text.Allocate(room((size_t)n)))
        return -1;
    return reader->Read(text.Get(), n) == 0 ? -1 : 1;
}

// One step of a scan, -1 when a cancel or memory running out while parsing
// ends it.
template <class Step>
int Guarded(Step step)
{
    try {
        return step();
    } catch (CException* e) {
        e->Delete();
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
} // namespace

// ---- Netscape ----

int CMailRecoverBase::OpenNetscapeScan(CEntryReader* reader)
{
    if (!reader)
        return 0;
    totalSize = SizeOf(reader);
    delete netscapeReader;
    netscapeReader = NewOrNull<CNetscapeMailboxReader>();
    if (!netscapeReader)
        return 0;
    reader->Seek(0);
    liveCount = 0;
    return 1;
}

int CMailRecoverBase::ReadNextNetscapeMessage(CEntryReader* reader, CCancelPump* pump)
{
    if (!reader || !netscapeReader)
        return -1;
    CTextBuffer text;
    return Guarded([&] {
        Pump(pump);
        const ULONGLONG at = reader->GetPosition();
        if (at >= reader->GetSize())
            return -1;
        DWORD n = 0;
        const int got = ReadMessageText(reader, netscapeReader->NextMessageLength(reader), at, text,
                                        [](size_t m) { return m * 2 + 1; }, n);
        if (got != 1)
            return got;
        current.ClearUsed();
        if (!ParseCurrent(text.Get(), (int)n + 1))
            return 1;
        if (liveCount >= kNetscapeMessageLimit)
            return -1;
        if (IsMozillaStatusDeleted(text.Get(), (int)n))
            current.flags = kMailFlagDeleted;
        current.size = n;
        current.offset = (DWORD)at;
        if (!AddMessage(nullptr, nullptr))
            return -1;
        if (current.flags == kMailFlagDeleted)
            ++deletedCount;
        else
            ++liveCount;
        OnScanProgress(liveCount, at, totalSize);
        return 1;
    });
}

void CMailRecoverBase::CloseNetscapeScan(CEntryReader*)
{
    delete netscapeReader;
    netscapeReader = nullptr;
    OnScanProgress(liveCount, totalSize, totalSize);
}

// ---- Eudora ----

int CMailRecoverBase::OpenEudoraScan(CEntryReader* reader)
{
    if (!reader)
        return 0;
    totalSize = SizeOf(reader);
    liveCount = 0;
    reader->Seek(0);
    delete eudoraReader;
    eudoraReader = NewOrNull<CEudoraMailboxReader>();
    return eudoraReader ? 1 : 0;
}

int CMailRecoverBase::ReadNextEudoraMessage(CEntryReader* reader, CCancelPump* pump)
{
    if (!reader || !eudoraReader)
        return -1;
    const std::string_view separator(EudoraSeparatorText());
    CTextBuffer text;
    return Guarded([&] {
        for (;;) {
            Pump(pump);
            const ULONGLONG at = reader->GetPosition();
            if (at >= reader->GetSize())
                return 0;
            DWORD n = 0;
            const int got = ReadMessageText(reader, eudoraReader->NextMessageLength(reader, pump), at, text,
                                            [](size_t m) { return m + 1; }, n);
            if (got != 1)
                return got;
            const std::string_view read(text.Get(), n);
            if (read.substr(0, separator.size()) != separator) {
                // On to the next separator in what was read.
                size_t next = read.find(separator, 1);
                reader->Seek(at + (next == std::string_view::npos ? 1 : next));
                continue;
            }
            current.ClearUsed();
            if (ParseCurrent(text.Get(), (int)n)) {
                current.size = n;
                current.offset = (DWORD)at;
                if (!AddMessage(nullptr, nullptr))
                    return -1;
                ++liveCount;
                OnScanProgress(liveCount, at, totalSize);
            }
            return 1;
        }
    });
}

void CMailRecoverBase::CloseEudoraScan(CEntryReader*)
{
    delete eudoraReader;
    eudoraReader = nullptr;
    OnScanProgress(liveCount, totalSize, totalSize);
}

// ---- Outlook Express 4 ----

int CMailRecoverBase::OpenOe4Scan(CEntryReader* reader)
{
    if (!reader)
        return 0;
    totalSize = SizeOf(reader);
    liveCount = 0;
    reader->Seek(0);
    return reader->Read(oe4FileHeader, sizeof oe4FileHeader) == sizeof oe4FileHeader ? 1 : 0;
}

int CMailRecoverBase::ReadNextOe4Message(CEntryReader* reader, CCancelPump* pump)
{
    if (!reader)
        return -1;
    const DWORD announced = Oe4AnnouncedCount();
    return Guarded([&] {
        for (;;) {
            Pump(pump);
            const ULONGLONG at = reader->GetPosition();
            if (liveCount >= announced)
                return 0;
            OnScanPosition(at);
            Oe4Header header = ReadOe4Header(reader);
            if (header == Oe4Header::End)
                return 0;
            if (header == Oe4Header::Skip) {
                reader->Seek(at + 1);
                continue;
            }
            int read = ReadOe4Text(reader, at, false);
            if (read < 0)
                return -1;
            if (read == 1)
                OnScanProgress(liveCount, at, totalSize);
            return 1;
        }
    });
}

void CMailRecoverBase::CloseOe4Scan(CEntryReader*)
{
    OnScanProgress(liveCount, totalSize, totalSize);
}

// ---- dot-terminated messages ----

int CMailRecoverBase::OpenDotScan(CEntryReader* reader)
{
    if (!reader)
        return 0;
    delete dotStream;
    dotStream = NewOrNull<CEntryStream>();
    if (!dotStream)
        return 0;
    dotStream->OverReader(reader);
    // The reader is open already; the stream only needs its buffers.
    if (!dotStream->ByteStream::Open()) {
        delete dotStream;
        dotStream = nullptr;
        return 0;
    }
    dotPosition = 0;
    const ULONGLONG length = dotStream->GetSourceLength();
    totalSize = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)length;
    return 1;
}

int CMailRecoverBase::ReadNextDotMessage(CEntryReader*, CCancelPump* pump)
{
    if (!dotStream)
        return -1;
    CTextBuffer text;
    return Guarded([&] {
        Pump(pump);
        const LONGLONG found = dotStream->Find(kDotSeparator, sizeof kDotSeparator, dotPosition);
        if (found < 0)
            return 0;
        const ULONGLONG n = (ULONGLONG)found - dotPosition;
        if (n > kLargestMessage || !text.Allocate((size_t)n + 10))
            return -1;
        if (n > 0) {
            try {
                dotStream->FillWindow(dotPosition, 0, TRUE);
            } catch (int) {
                return -1;
            }
            dotStream->Read(text.Get(), n);
        }
        current.ClearUsed();
        current.size = (DWORD)n;
        current.offset = (DWORD)dotPosition;
        ParseCurrent(text.Get(), (int)n);
        // The messages end at the first one without a sender.
        if (current.from[0] == 0)
            return 0;
        if (current.attachmentCount == 0)
            FindBeckyAttachments(text.Get(), (int)n, &current);
        if (!AddMessage(nullptr, nullptr))
            return -1;
        ++liveCount;
        dotPosition = (ULONGLONG)found + sizeof kDotSeparator;
        return 1;
    });
}

void CMailRecoverBase::CloseDotScan(CEntryReader*)
{
    delete dotStream;
    dotStream = nullptr;
}

// ---- whole scans ----

namespace {
// Open, every message until a read ends the scan, close: 1 when the last
// read ended it without a fault, 0 when the open failed or a read did.
int RunScan(CMailRecoverBase& scan, CEntryReader* stream, CCancelPump* pump,
            int (CMailRecoverBase::*open)(CEntryReader*),
            int (CMailRecoverBase::*next)(CEntryReader*, CCancelPump*),
            void (CMailRecoverBase::*close)(CEntryReader*))
{
    if (!(scan.*open)(stream))
        return 0;
    int result;
    do
        result = (scan.*next)(stream, pump);
    while (result > 0);
    (scan.*close)(stream);
    return result == 0 ? 1 : 0;
}
} // namespace

int CMailRecoverBase::ScanNetscape(CCancelPump* pump)
{
    return RunScan(*this, stream, pump, &CMailRecoverBase::OpenNetscapeScan,
                   &CMailRecoverBase::ReadNextNetscapeMessage, &CMailRecoverBase::CloseNetscapeScan);
}

int CMailRecoverBase::ScanEudora(CCancelPump* pump)
{
    return RunScan(*this, stream, pump, &CMailRecoverBase::OpenEudoraScan, &CMailRecoverBase::ReadNextEudoraMessage,
                   &CMailRecoverBase::CloseEudoraScan);
}

int CMailRecoverBase::ScanDotTerminated(CCancelPump* pump)
{
    return RunScan(*this, stream, pump, &CMailRecoverBase::OpenDotScan, &CMailRecoverBase::ReadNextDotMessage,
                   &CMailRecoverBase::CloseDotScan);
}
