/*
 * Reads one recovered file through an entry reader and recognises its format from its first bytes.
 * Open resets the cached head, hands the document's volume to the reader and opens the record. The
 * first format test then loads the head through LoadHead, and later tests reuse it until the next
 * Open. The free functions further down do the same kind of recognition on a buffer the caller
 * supplies, and some of the format tests are thin wrappers around them.
 */
#include "engine/RecoveredFile.h"

#include "core/TextSniff.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/CodePage.h"

#include <cstring>
#include <vector>

namespace {
// Characters of the UTF-16 buffer of the UTF-8 tests and conversion.
const int UTF8_WIDE_CHARS = 1024;
// Bytes of one record of the record chain besides its data.
const DWORD CHAIN_RECORD_EXTRA = 20;
}

CRecoveredFile::CRecoveredFile() = default;

// Only the pointers are kept, so document and record must outlive this object or be replaced
// through SetEntry.
CRecoveredFile::CRecoveredFile(CCorvessaDoc* document, const CFileRecord* record)
    : m_document(document), m_record(record)
{
}

CRecoveredFile::~CRecoveredFile()
{
    Close();
}

// Null switches back to the built-in reader. Attach before Open, because Read and Close go to
// whichever reader is attached at the time of the call.
void CRecoveredFile::AttachReader(CEntryReader* reader)
{
    m_reader = reader ? reader : &m_ownReader;
}

void CRecoveredFile::SetEntry(CCorvessaDoc* document, const CFileRecord* record)
{
    m_document = document;
    m_record = record;
}

void CRecoveredFile::ResetClusterList()
{
    m_clusterCount = 0;
    m_clusters = nullptr;
}

void CRecoveredFile::SetClusterList(DWORD count, const DWORD* clusters)
{
    m_clusterCount = clusters ? count : 0;
    m_clusters = clusters;
}

BOOL CRecoveredFile::Open()
{
    ResetClusterList();
    // Without this reset, format tests after a second Open would still answer from the previous
    // file's bytes.
    m_headLoaded = FALSE;
    m_headLength = 0;
    if (m_document)
        m_reader->SetVolume(m_document->m_volume);
    if (!m_record) {
        m_open = FALSE;
        return FALSE;
    }
    if (m_clusterCount && m_clusters)
        m_open = m_reader->OpenClusterList(m_record, m_clusterCount, m_clusters, TRUE);
    else
        m_open = m_reader->Open(m_record, m_document ? m_document->m_engine.m_freeTestFatCopy : 0, TRUE);
    return m_open;
}

void CRecoveredFile::Close()
{
    // The check makes a repeated Close harmless, including the one from the destructor.
    if (m_open)
        m_reader->Close();
    m_open = FALSE;
}

ULONGLONG CRecoveredFile::Read(void* buffer, size_t count)
{
    return m_open ? m_reader->Read(buffer, count) : 0;
}

bool CRecoveredFile::ReadByte(BYTE& out)
{
    return Read(&out, 1) == 1;
}

// Assembles the value low byte first, whatever the host's byte order: 34 12 gives 0x1234. On a
// short read out is left unchanged, though the position may have moved.
bool CRecoveredFile::ReadWord(WORD& out)
{
    BYTE b[2];
    if (Read(b, 2) != 2)
        return false;
    out = (WORD)(b[0] | (b[1] << 8));
    return true;
}

bool CRecoveredFile::ReadDword(DWORD& out)
{
    BYTE b[4];
    if (Read(b, 4) != 4)
        return false;
    out = (DWORD)b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24);
    return true;
}

bool CRecoveredFile::ReadQword(ULONGLONG& out)
{
    BYTE b[8];
    if (Read(b, 8) != 8)
        return false;
    out = 0;
    // Starts at the highest byte, so that b[0] ends up lowest after the shifts.
    for (int i = 7; i >= 0; --i)
        out = (out << 8) | b[i];
    return true;
}

ULONGLONG CRecoveredFile::Seek(LONGLONG offset, int origin)
{
    if (origin != 0 && origin != 1)
        return 0;
    return m_reader->SeekFrom(offset, origin);
}

// Loading moves the read position to just after the head, so a caller that wants the content from
// the start must seek back after the first format test. A read that yields nothing is not cached
// and is tried again on the next call.
bool CRecoveredFile::LoadHead()
{
    if (m_headLoaded)
        return true;
    if (!m_open)
        return false;
    // A short file leaves zeros behind its data. IsZeroPaddedHeader depends on that, as it passes
    // the buffer on without a length.
    memset(m_head, 0, sizeof m_head);
    m_reader->Seek(0);
    ULONGLONG got = m_reader->Read(m_head, sizeof m_head);
    m_headLength = (int)got;
    if (m_headLength <= 0)
        return false;
    m_headLoaded = TRUE;
    return true;
}

bool CRecoveredFile::HeadBeginsWith(const void* bytes, int count)
{
    // The length check comes before memcmp, so a file shorter than the signature never matches on
    // the zero fill.
    return LoadHead() && m_headLength >= count && memcmp(m_head, bytes, (size_t)count) == 0;
}

bool CRecoveredFile::IsHwp()
{
    return HeadBeginsWith("HWP Document File", 17);
}

bool CRecoveredFile::IsRtf()
{
    return HeadBeginsWith("{\\rtf", 5);
}

bool CRecoveredFile::IsHtml()
{
    return LoadHead() && LooksLikeHtml(m_head, (size_t)m_headLength);
}

bool CRecoveredFile::IsPlainText()
{
    return LoadHead() && IsAllTextChars(m_head, m_headLength);
}

bool CRecoveredFile::IsUnicodeText()
{
    return LoadHead() && IsTextUnicode(m_head, m_headLength, nullptr);
}

bool CRecoveredFile::IsUtf8()
{
    return LoadHead() && IsUtf8Text(m_head, m_headLength);
}

bool CRecoveredFile::IsRar()
{
    // Lengths are given explicitly because the first signature ends in a zero byte, which strlen
    // would leave out.
    return HeadBeginsWith("Rar!\x1A\x07\x00", 7) || HeadBeginsWith("RE~^", 4);
}

bool CRecoveredFile::IsAlz()
{
    return HeadBeginsWith("ALZ\x01\x0A\x00", 6);
}

bool CRecoveredFile::IsZip()
{
    return HeadBeginsWith("PK\x03\x04", 4);
}

bool CRecoveredFile::IsRecordChainLog()
{
    // This limit lets the first record be far longer than the head, which holds only the beginning
    // of the file.
    return LoadHead() && IsRecordChain(m_head, m_headLength, 0x7FFFFFFF);
}

bool CRecoveredFile::IsZeroPaddedHeader()
{
    // The head buffer is zero past the bytes read.
    return LoadHead() && IsPaddedHeaderBlock(m_head);
}

int CRecoveredFile::GetIndexDatVersion()
{
    if (!LoadHead())
        return 0;
    return ::GetIndexDatVersion(m_head, (size_t)m_headLength);
}

// Free functions -------------------------------------------------------------

bool HasMailHeader(const BYTE* bytes, size_t length)
{
    // A name with a new first letter also needs that letter in the strchr string below, or it is
    // never compared. The zero byte is tested separately there because strchr finds the terminator
    // too.
    static const char* const kNames[] = {"Received:",      "Return-Path:",   "Subject:",    "From:",
                                         "Date:",          "X-Apparently-To:", "X-SMTP-Result:", "X-MsgFlags:",
                                         "X-Account-Key:", ">From",          "Content-Type:"};
    if (!bytes || length == 0)
        return false;
    // Most sectors start with none of the names' first letters.
    if (!strchr("RSFDXC>", bytes[0]) || bytes[0] == 0)
        return false;
    for (const char* name : kNames) {
        size_t n = strlen(name);
        if (n <= length && memcmp(bytes, name, n) == 0)
            return true;
    }
    return false;
}

bool HasMailHeader(const char* text)
{
    return text && HasMailHeader((const BYTE*)text, strlen(text));
}

// Accepts a line of at most 19 digits followed by the start of a mail message. For "1234\nSubject:
// x" the digits end at 4, the break moves to 5 and the rest matches a header name. The digits may
// also be absent, leaving just the line break.
bool IsEmlxMessageStart(const BYTE* bytes, size_t length)
{
    if (!bytes)
        return false;
    size_t digits = 0;
    while (digits < length && bytes[digits] >= '0' && bytes[digits] <= '9') {
        if (++digits >= 20)
            return false;
    }
    // CR LF has to be tried before a lone CR; otherwise the LF would stay in front of the header
    // and no name would match.
    size_t at = digits;
    if (at < length && bytes[at] == '\n')
        at += 1;
    else if (at + 1 < length && bytes[at] == '\r' && bytes[at + 1] == '\n')
        at += 2;
    else if (at < length && bytes[at] == '\r')
        at += 1;
    else
        return false;
    static const char kApple[] = "Mime-Version: 1.0 (Apple Message framework";
    const size_t appleLength = sizeof kApple - 1;
    // Each branch above keeps at within length, so this subtraction cannot wrap.
    if (length - at >= appleLength && memcmp(bytes + at, kApple, appleLength) == 0)
        return true;
    return HasMailHeader(bytes + at, length - at);
}

bool IsEmlxMessageStart(const char* text)
{
    return text && IsEmlxMessageStart((const BYTE*)text, strlen(text));
}

bool IsUtf8Text(const BYTE* bytes, int length)
{
    if (!bytes || length <= 2)
        return false;
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return true;
    int kept = length;
    // Cuts back to the last space or control character, so a multi-byte character split by the end
    // of the buffer does not spoil the result. A buffer without such a byte is rejected.
    while (kept > 0 && bytes[kept - 1] > 0x20)
        --kept;
    if (kept == 0)
        return false;
    WCHAR wide[UTF8_WIDE_CHARS];
    int chars = MultiByteToWideChar(CP_UTF8, 0, (const char*)bytes, kept, wide, UTF8_WIDE_CHARS);
    // As many characters as bytes means no multi-byte sequence was found, so plain ASCII is not
    // reported as UTF-8. Text that overflows the wide buffer fails the conversion and is rejected
    // too.
    if (chars <= 0 || chars == kept)
        return false;
    // Converting back must give the original byte count. For C3 A9 20 61, three bytes are kept,
    // they become two characters, and those need three bytes again, so the text passes.
    int again = WideCharToMultiByte(CP_UTF8, 0, wide, chars, nullptr, 0, nullptr, nullptr);
    return again == kept;
}

CString Utf8ToAnsi(const BYTE* bytes, int length)
{
    CString text;
    if (!bytes || length <= 0)
        return text;
    // One wide character per input byte is enough, since UTF-8 never decodes to more UTF-16 units
    // than it has bytes.
    std::vector<WCHAR> wide((size_t)(length > UTF8_WIDE_CHARS ? length : UTF8_WIDE_CHARS));
    int chars = MultiByteToWideChar(CP_UTF8, 0, (const char*)bytes, length, wide.data(), (int)wide.size());
    if (chars <= 0)
        return text;
    int bytesOut = WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, nullptr, 0, nullptr, nullptr);
    if (bytesOut <= 0)
        return text;
    std::vector<char> narrow((size_t)bytesOut + 1);
    if (WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, narrow.data(), bytesOut, nullptr, nullptr) != bytesOut)
        return text;
    narrow[(size_t)bytesOut] = 0;
    // Assigned as a C string, so the text ends at the first zero byte of the input.
    text = narrow.data();
    return text;
}

namespace {
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// Needs 12 readable bytes, which the caller guarantees. The nonzero first field keeps zero-filled
// data from passing as a chain.
bool ChainHeaderPasses(const BYTE* h)
{
    DWORD kind = Le32(h + 4);
    return Le32(h) != 0 && (kind == 0 || kind == 6) && Le32(h + 8) == 0;
}
}

// Walks records made of a 16-byte header, n data bytes and four zero bytes. In 100 bytes, a first
// record with n = 30 fills 50; a second with n = 40 would need 60 of the remaining 50, so the walk
// stops and the answer is still true. The limit applies to the first record only.
bool IsRecordChain(const BYTE* bytes, int length, DWORD limit)
{
    if (!bytes || length <= 16)
        return false;
    if (!ChainHeaderPasses(bytes) || Le32(bytes + 12) > limit)
        return false;
    ULONGLONG at = 0;
    const ULONGLONG end = (ULONGLONG)length;
    while (end - at >= 16) {
        ULONGLONG n = Le32(bytes + at + 12);
        // Comparing against the bytes left, with n held in 64 bits, keeps a huge length from
        // overflowing the sum.
        if (end - at < n + CHAIN_RECORD_EXTRA)
            break;
        if (!ChainHeaderPasses(bytes + at) || Le32(bytes + at + 16 + n) != 0)
            return false;
        at += n + CHAIN_RECORD_EXTRA;
    }
    return true;
}

CString DecodeRecordChainText(BYTE*, int)
{
    // Stand-in: the nibble substitution tables of the log are not known.
    return CString();
}

const char* GetTextKindName(int index)
{
    switch (index) {
    case 0:
        return "Html";
    case 1:
        return "Text";
    case 2:
        return "Binary";
    default:
        return "";
    }
}

// The match is exact, including case. The loop bound has to follow the number of names in
// GetTextKindName; anything else, null included, gives -1.
int ParseTextKindName(const char* text)
{
    if (!text)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (strcmp(text, GetTextKindName(i)) == 0)
            return i;
    return -1;
}
