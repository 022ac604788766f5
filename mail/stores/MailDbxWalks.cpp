// The Outlook Express 5/6 walks of the mail store reader: the message tree
// for the live messages, the deleted-item chain for the deleted ones, and
// the drivers of the whole-store scan.
#include "mail/stores/MailRecoverBase.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "mail/stores/DbxFileHeader.h"
#include "mail/stores/DbxFolderTree.h"
#include "mail/stores/DbxIndexRecord.h"
#include "mail/stores/DbxMessageObject.h"
#include "mail/stores/DbxNotices.h"
#include "mail/mime/MimeRenderer.h"
#include "mail/stores/MessageTextBuffer.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr DWORD kDeletedProgressTotal = 8192;
constexpr LONG kDeletedScanLimit = 0x200000;

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

bool ReadDwordAt(CEntryReader* reader, ULONGLONG at, DWORD& out)
{
    BYTE bytes[4];
    if (reader->ReadAt(bytes, at, 4) != 4)
        return false;
    out = Le32(bytes);
    return true;
}

// The summary's message size, held to what the store holds from the
// message's position on.
DWORD StoredSize(CEntryReader* reader, const CDbxSummary& summary)
{
    const ULONGLONG store = reader ? reader->GetSize() : 0;
    const ULONGLONG room = summary.offset < store ? store - summary.offset : 0;
    return (DWORD)std::min<ULONGLONG>(summary.size, room);
}

bool HasHighBytes(const char* text)
{
    for (const char* p = text; *p; ++p)
        if ((BYTE)*p >= 0x80)
            return true;
    return false;
}

bool IsValidIn(UINT codePage, const char* text)
{
    const int n = (int)strlen(text);
    return n == 0 || MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, n, nullptr, 0) > 0;
}

// Japanese text: valid code page 932 whose double-byte characters are JIS
// ones (not the user-defined or the IBM extension areas, where a Western
// letter followed by an ASCII one lands).
bool LooksJapanese(const char* text)
{
    if (!IsValidIn(932, text))
        return false;
    for (const BYTE* p = (const BYTE*)text; *p; ++p) {
        if (!IsDBCSLeadByteEx(932, *p))
            continue;
        if (*p >= 0xED)
            return false;
        if (p[1])
            ++p;
    }
    return true;
}

// The code page a charset name stands for among those an index is written
// in; 0 for any other.
UINT CodePageOfCharset(std::string name)
{
    for (char& c : name)
        c = (char)tolower((unsigned char)c);
    static const struct {
        const char* name;
        UINT codePage;
    } kCharsets[] = {{"us-ascii", 1252},    {"iso-8859-1", 1252}, {"iso-8859-15", 1252}, {"windows-1252", 1252},
                     {"iso-8859-2", 1250},  {"windows-1250", 1250}, {"shift_jis", 932}, {"x-sjis", 932},
                     {"iso-2022-jp", 932},  {"euc-jp", 932},      {"utf-8", CP_UTF8}};
    for (const auto& c : kCharsets)
        if (name == c.name)
            return c.codePage;
    return 0;
}

// The first charset the message's header block names ("charset=" or an
// encoded word), or empty.
std::string HeaderCharset(const char* text, size_t length)
{
    std::string head(text, length);
    const size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos)
        head.resize(end);
    std::string lower = head;
    for (char& c : lower)
        c = (char)tolower((unsigned char)c);
    size_t at = lower.find("=?");
    const size_t charset = lower.find("charset=");
    std::string name;
    if (at != std::string::npos && (charset == std::string::npos || at < charset)) {
        const size_t close = lower.find('?', at + 2);
        if (close != std::string::npos)
            name = lower.substr(at + 2, close - at - 2);
    } else if (charset != std::string::npos) {
        size_t start = charset + 8;
        if (start < lower.size() && lower[start] == '"')
            ++start;
        size_t stop = start;
        while (stop < lower.size() && (isalnum((unsigned char)lower[stop]) || lower[stop] == '-' || lower[stop] == '_'))
            ++stop;
        name = lower.substr(start, stop - start);
    }
    return name;
}

} // namespace

UINT CMailRecoverBase::DbxIndexCodePage(CEntryReader* reader, const CDbxSummary& summary, DWORD deleted,
                                        CCancelPump* pump)
{
    const char* fields[] = {summary.from, summary.to, summary.subject};
    bool high = false, utf8 = true, japanese = true;
    for (const char* f : fields) {
        high = high || HasHighBytes(f);
        utf8 = utf8 && IsValidIn(CP_UTF8, f);
        japanese = japanese && LooksJapanese(f);
    }
    if (!high)
        return 932;
    if (utf8)
        return CP_UTF8;
    // The index holds the texts of the system that wrote the file: the
    // message's own header tells which.
    CDbxMessageObject message(reader, (DWORD)dbxRawPosition, deleted, 0, 1, pump);
    if (message.GetText()) {
        const size_t length = strnlen(message.GetText(), message.GetNinthDword());
        const UINT named = CodePageOfCharset(HeaderCharset(message.GetText(), length));
        if (named == 932 || named == 1250 || named == 1252)
            return named;
    }
    return japanese ? 932 : 1252;
}

void CMailRecoverBase::FillDbxCurrent(CEntryReader* reader, const CDbxSummary& summary, bool fullParse,
                                      DWORD deleted, CCancelPump* pump, CMessageTextBuffer* textBuffer)
{
    current.Clear();
    current.size = StoredSize(reader, summary);
    current.offset = summary.offset;
    if (fullParse) {
        CDbxMessageObject message(reader, (DWORD)dbxRawPosition, deleted, 0, 1, pump);
        if (textBuffer)
            textBuffer->Set(message.GetText(), message.GetNinthDword());
        if (message.GetText())
            ParseCurrent(message.GetText(), (int)message.GetNinthDword());
        current.size = StoredSize(reader, summary);
        current.offset = summary.offset;
        return;
    }
    current.attachmentCount = 0;
    std::memcpy(current.date, summary.date, sizeof current.date);
    current.date[sizeof current.date - 1] = '\0';
    const UINT codePage = DbxIndexCodePage(reader, summary, deleted, pump);
    auto decode = [&](const char* stored, char* out) {
        if (codePage == 932) {
            headerDecoder.DecodeEncodedWords(stored, out, kMailTextSize);
            return;
        }
        std::string text = WideToAnsiString(AnsiToWide(stored, codePage), 932);
        // Cut between characters to what the record holds.
        size_t keep = 0;
        for (size_t i = 0; i < text.size();) {
            const size_t step = IsDBCSLeadByteEx(932, (BYTE)text[i]) && i + 1 < text.size() ? 2 : 1;
            if (i + step > (size_t)kMailTextSize - 1)
                break;
            i += step;
            keep = i;
        }
        text.resize(keep);
        headerDecoder.DecodeEncodedWords(text.c_str(), out, kMailTextSize);
    };
    decode(summary.from, current.from);
    decode(summary.to, current.to);
    decode(summary.subject, current.subject);
}

int CMailRecoverBase::OpenDbxTreeWalk(CEntryReader* reader)
{
    CloseDbxTreeWalk(reader);
    messagesRead = 0;
    liveCount = 0;
    if (!reader)
        return 0;
    CDbxFileHeader header(reader);
    dbxTreeRoot = header.GetValue(CDbxFileHeader::kTreeRootWord);
    dbxItemCount = header.GetValue(CDbxFileHeader::kMessageCountWord);
    if (!dbxTreeRoot || !dbxItemCount)
        return 0;
    dbxTree = new (std::nothrow) CDbxFolderTree(reader, dbxTreeRoot, dbxItemCount);
    if (!dbxTree)
        return 0;
    // Never more items than the tree could hold.
    if (dbxItemCount > dbxTree->GetCount())
        dbxItemCount = dbxTree->GetCount();
    OnStatusText(IDS_MAIL_FINDING_LIVE, 0);
    return 1;
}

int CMailRecoverBase::ReadNextDbxTreeMessage(CEntryReader* reader, CCancelPump* pump,
                                             CMessageTextBuffer* textBuffer)
{
    if (!dbxTree || messagesRead >= dbxItemCount)
        return 0;
    try {
        if (pump)
            pump->PumpAndCheckCancel();
        dbxTreeRoot = dbxTree->GetValue(messagesRead);
        CDbxIndexRecord record(reader, dbxTreeRoot, 0, pump);
        const CDbxSummary& summary = record.Summary();
        dbxRawPosition = record.GetValue(4);
        if (liveCount > 0 && summary.offset == previous.offset)
            return 1;
        const size_t senderLength = strnlen(summary.from, sizeof summary.from);
        if (senderLength == 0 || senderLength >= 101)
            return 1;
        // An index entry naming a place past the store's end names no message.
        if (summary.offset >= reader->GetSize())
            return 1;
        FillDbxCurrent(reader, summary, summary.size == 0 || summary.attachmentCount != 0, 0, pump, textBuffer);
        previous = current;
        if (!AddMessage(nullptr, nullptr))
            return -1;
        ++liveCount;
        OnProgress(messagesRead, dbxItemCount);
        OnMessageCounts(liveCount, deletedCount);
        return 1;
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

void CMailRecoverBase::CloseDbxTreeWalk(CEntryReader*)
{
    delete dbxTree;
    dbxTree = nullptr;
}

int CMailRecoverBase::OpenDbxDeletedWalk(CEntryReader* reader, int resetCount)
{
    if (resetCount)
        deletedCount = 0;
    DWORD first = 0;
    if (!reader || !ReadDwordAt(reader, 772, first) || first == 0)
        return 0;
    chainMode = -1;
    chainPos = first;
    rawStart = 60116;
    dbxChainSeen.clear();
    OnStatusText(IDS_MAIL_FINDING_DELETED, 0);
    return 1;
}

int CMailRecoverBase::ReadNextDbxDeletedMessage(CEntryReader* reader, CEntryStream* entryStream, LONG limit,
                                                CCancelPump* pump,
                                                CMessageTextBuffer* textBuffer)
{
    // After the chain, the block scan for freed blocks.
    if (chainMode != -1) {
        if (chainMode == -2) {
            totalSize = SizeOf(reader);
            reader->Seek(rawStart);
            if (totalSize == 0)
                return -1;
            firstBlock = 1;
            OnStatusText(IDS_MAIL_FINDING_MESSAGES, 0);
        }
        chainMode = 0;
        return DbxBlockScanStep(reader, entryStream, limit, pump, textBuffer);
    }
    if (chainPos == 0) {
        chainMode = -2;
        return 1;
    }
    try {
        if (pump)
            pump->PumpAndCheckCancel();
        DWORD info = 0, self = 0, next = 0;
        const DWORD at = chainPos;
        if (!ReadDwordAt(reader, (ULONGLONG)at + 84, info) || !ReadDwordAt(reader, at, self) ||
            !ReadDwordAt(reader, (ULONGLONG)at + 16, next) || self != at || !dbxChainSeen.insert(at).second) {
            chainMode = -2;
            return 1;
        }
        // The last item (next 0, or itself) is still read; the chain then ends.
        if (next == 0 || next == at)
            chainMode = -2;
        else
            chainPos = next;

        CDbxIndexRecord record(reader, info, 1, pump);
        const CDbxSummary& summary = record.Summary();
        if (HasMessageAt(summary.offset))
            return 1;
        dbxRawPosition = record.GetValue(4);
        if (deletedCount > 0 && summary.offset == previous.offset)
            return 1;
        BYTE head[16];
        if (reader->ReadAt(head, summary.offset, sizeof head) != sizeof head) {
            chainMode = -2;
            return 1;
        }
        if (Le32(head + 4) != CDbxMessageObject::kFreeBlockSize)
            return 1;
        const bool fullParse = summary.size == 0 || summary.from[0] == '\0' || summary.attachmentCount != 0;
        FillDbxCurrent(reader, summary, fullParse, 1, pump, textBuffer);
        current.flags = kMailFlagDeleted;
        previous = current;
        if (!AddMessage(nullptr, nullptr))
            return -1;
        ++deletedCount;
        OnProgress(deletedCount, kDeletedProgressTotal);
        OnMessageCounts(liveCount, deletedCount);
        return 1;
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

void CMailRecoverBase::EndDbxDeletedWalk(CEntryReader*)
{
    OnScanProgress(liveCount, kDeletedProgressTotal, kDeletedProgressTotal);
}

int CMailRecoverBase::ScanDbxTree(CCancelPump* pump)
{
    if (!OpenDbxTreeWalk(stream)) {
        CloseDbxTreeWalk(stream);
        return 0;
    }
    int result;
    do {
        result = ReadNextDbxTreeMessage(stream, pump, nullptr);
        ++messagesRead;
    } while (result > 0);
    CloseDbxTreeWalk(stream);
    return result == 0 ? 1 : 0;
}

int CMailRecoverBase::ScanDbxDeleted(CCancelPump* pump)
{
    if (!OpenDbxDeletedWalk(stream, 1)) {
        // No deleted chain: the store was still read to its end; a header
        // that cannot be read was not.
        DWORD first = 0;
        return stream && ReadDwordAt(stream, 772, first) ? 1 : 0;
    }
    int result;
    do
        result = ReadNextDbxDeletedMessage(stream, nullptr, kDeletedScanLimit, pump, nullptr);
    while (result > 0);
    EndDbxDeletedWalk(stream);
    return result == 0 ? 1 : 0;
}

int CMailRecoverBase::ScanDbxStore(CCancelPump* pump)
{
    ResetDbxNotices();
    if (!stream)
        return 0;
    if (RawDbxScan())
        return ScanDbxRaw(pump);
    // A walk that ran out of memory or was cancelled ends the scan.
    if (OpenDbxTreeWalk(stream)) {
        int result;
        do {
            result = ReadNextDbxTreeMessage(stream, pump, nullptr);
            ++messagesRead;
        } while (result > 0);
        CloseDbxTreeWalk(stream);
        if (result < 0)
            return 0;
    }
    CloseDbxTreeWalk(stream);
    return ScanDbxDeleted(pump);
}

int CMailRecoverBase::ReadNextDbxStepMessage(CEntryReader* reader, CString* textOut, int live, CCancelPump* pump)
{
    if (!reader)
        return -1;
    const bool raw = RawDbxScan();
    if (raw && !live)
        return -1;
    CMessageTextBuffer textBuffer;
    current.Clear();
    int result;
    // Steps that store nothing leave the record empty; the walk goes on.
    do {
        if (raw) {
            result = DbxBlockScanStep(reader, nullptr, -1, pump, &textBuffer);
        } else {
            result = live ? ReadNextDbxTreeMessage(reader, pump, &textBuffer)
                          : ReadNextDbxDeletedMessage(reader, nullptr, kDeletedScanLimit, pump, &textBuffer);
            ++messagesRead;
        }
        if (result <= 0)
            return -1;
    } while (current.size == 0);
    const ULONGLONG position = reader->GetPosition();
    RenderDbxMessage(reader, textOut, nullptr, current.size, &current, 1, pump, &textBuffer);
    reader->Seek(position);
    return result;
}

int CMailRecoverBase::RenderDbxMessage(CEntryReader* reader, CString* rawText, CString* bodyOut, DWORD size,
                                       CMailMessageRecord* record, int wholeText, CCancelPump* pump,
                                       CMessageTextBuffer* textBuffer)
{
    if (!record)
        return 0;
    try {
        CString text;
        if (textBuffer && textBuffer->HasText()) {
            text = CString(textBuffer->GetText(), (int)textBuffer->GetLength());
        } else if (reader) {
            CDbxMessageObject message(reader, record->offset, record->flags & kMailFlagDeleted, size, wholeText,
                                      pump);
            if (message.GetText())
                text = CString(message.GetText(), (int)message.GetNinthDword());
        }
        CCorvessaDoc* document = GetDocument();
        CMimeRenderer renderer(text, text.GetLength(), document ? document->m_mailRendererOption : 1,
                               MAIL_STORE_DBX, wholeText, 0);
        if (bodyOut)
            *bodyOut = renderer.GetBody();
        record->TakeAttachments(renderer);
        if (rawText)
            *rawText = text;
        return 1;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}
