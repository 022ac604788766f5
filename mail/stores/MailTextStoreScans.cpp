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
    try {
        Pump(pump);
        const ULONGLONG at = reader->GetPosition();
        if (at >= reader->GetSize())
            return -1;
        const DWORD n = ClipToEntry(reader, at, netscapeReader->NextMessageLength(reader));
        reader->Seek(at);
        if (n == 0)
            return 0;
        if (n > kLargestMessage || !text.Allocate((size_t)n * 2 + 1))
            return -1;
        if (reader->Read(text.Get(), n) == 0)
            return -1;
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
    } catch (CException* e) {
        // A cancel, or memory running out while parsing.
        e->Delete();
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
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
    try {
        for (;;) {
            Pump(pump);
            const ULONGLONG at = reader->GetPosition();
            if (at >= reader->GetSize())
                return 0;
            const DWORD n = ClipToEntry(reader, at, eudoraReader->NextMessageLength(reader, pump));
            reader->Seek(at);
            if (n == 0)
                return 0;
            if (n > kLargestMessage || !text.Allocate((size_t)n + 1))
                return -1;
            if (reader->Read(text.Get(), n) == 0)
                return -1;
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
    } catch (CException* e) {
        // A cancel, or memory running out while parsing.
        e->Delete();
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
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
    try {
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
    } catch (CException* e) {
        // A cancel, or memory running out while parsing.
        e->Delete();
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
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
    try {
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
    } catch (CException* e) {
        // A cancel, or memory running out while parsing.
        e->Delete();
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void CMailRecoverBase::CloseDotScan(CEntryReader*)
{
    delete dotStream;
    dotStream = nullptr;
}

// ---- whole scans ----

namespace {
template <class Read>
int RunReads(Read read)
{
    int result;
    do
        result = read();
    while (result > 0);
    return result == 0 ? 1 : 0;
}
} // namespace

int CMailRecoverBase::ScanNetscape(CCancelPump* pump)
{
    if (!OpenNetscapeScan(stream))
        return 0;
    int result = RunReads([&] { return ReadNextNetscapeMessage(stream, pump); });
    CloseNetscapeScan(stream);
    return result;
}

int CMailRecoverBase::ScanEudora(CCancelPump* pump)
{
    if (!OpenEudoraScan(stream))
        return 0;
    int result = RunReads([&] { return ReadNextEudoraMessage(stream, pump); });
    CloseEudoraScan(stream);
    return result;
}

int CMailRecoverBase::ScanDotTerminated(CCancelPump* pump)
{
    if (!OpenDotScan(stream))
        return 0;
    int result = RunReads([&] { return ReadNextDotMessage(stream, pump); });
    CloseDotScan(stream);
    return result;
}
