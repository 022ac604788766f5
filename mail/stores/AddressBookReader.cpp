#include "mail/stores/AddressBookReader.h"

#include "core/CheckedAlloc.h"
#include "core/CodePageText.h"
#include "engine/EntryReader.h"
#include "mail/stores/MailSignatures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// A table entry's record is read at most this far: 128 strings of 1,024
// bytes and their ends.
constexpr size_t kRecordSpanLimit = 0x21000;
// A negative distance to the next entry is measured over this many bytes.
constexpr size_t kWabNegativeSpan = 1024;
constexpr size_t kNa2NegativeSpan = 512;
constexpr size_t kWabStringLimit = 1024;
constexpr size_t kWabStringCount = 128;
// The text layout is read up to this size.
constexpr ULONGLONG kTextBookLimit = 64ull << 20;
// Text lines end within this many characters.
constexpr size_t kTextLineLimit = 1025;
// The data length of a book the recogniser keeps: its table ends before.
constexpr ULONGLONG kWabTableEndLimit = 5242880;

bool ReadLe32(CEntryReader* reader, ULONGLONG at, DWORD& out)
{
    BYTE b[4];
    if (reader->ReadAt(b, at, 4) != 4)
        return false;
    out = (DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
    return true;
}

bool ReadBe32(CEntryReader* reader, ULONGLONG at, DWORD& out)
{
    BYTE b[4];
    if (reader->ReadAt(b, at, 4) != 4)
        return false;
    out = (DWORD)b[3] | (DWORD)b[2] << 8 | (DWORD)b[1] << 16 | (DWORD)b[0] << 24;
    return true;
}

// The bytes of a record at a table entry: the span, cut at the record bound
// and at the end of the file.
std::vector<BYTE> ReadSpan(CEntryReader* reader, DWORD at, size_t span)
{
    std::vector<BYTE> bytes;
    const ULONGLONG size = reader->GetSize();
    if (at >= size)
        return bytes;
    span = (size_t)std::min<ULONGLONG>({(ULONGLONG)span, (ULONGLONG)kRecordSpanLimit, size - at});
    bytes.resize(span);
    bytes.resize(reader->ReadAt(bytes.data(), at, span));
    return bytes;
}

size_t FindFrom6(const BYTE* bytes, size_t count, const BYTE* mark, size_t markLength)
{
    for (size_t i = 6; i + markLength <= count; ++i)
        if (memcmp(bytes + i, mark, markLength) == 0)
            return i;
    return count;
}

// Copies text into a field, cut to leave its terminating zero.
void Put(char* field, size_t fieldSize, const std::string& text)
{
    const size_t n = std::min(text.size(), fieldSize - 1);
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string WithoutSpaces(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

bool IsPhoneText(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == ' ';
    });
}

bool IsPlainNameText(const std::string& text)
{
    static const char kMarks[] = "./ ,<>@_-";
    return std::all_of(text.begin(), text.end(), [](char c) {
        const unsigned char u = (unsigned char)c;
        return (u < 0x80 && std::isalpha(u)) || (c && strchr(kMarks, c));
    });
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return out;
}

} // namespace

void AddressRecord::Clear()
{
    memset(this, 0, sizeof *this);
}

CAddressBookReader::CAddressBookReader()
{
    m_record.Clear();
}

CAddressBookReader::~CAddressBookReader() = default;

int CAddressBookReader::DetectKind(CEntryReader* reader, const char* fileName)
{
    BYTE head[64] = {};
    if (reader)
        reader->ReadAt(head, 0, 62);
    const int kind = DetectAddressBookKind(head);
    if (kind)
        return kind;
    return fileName && Lower(fileName).find("address") != std::string::npos ? ADDRESS_BOOK_TEXT : ADDRESS_BOOK_NONE;
}

void CAddressBookReader::ReadAddresses(CEntryReader* reader, int kind)
{
    m_stopped = false;
    switch (kind) {
    case ADDRESS_BOOK_WAB:
        ReadWabAddresses(reader);
        break;
    case ADDRESS_BOOK_NA2:
        ReadNa2Addresses(reader);
        break;
    case ADDRESS_BOOK_TEXT:
        ReadTextAddresses(reader);
        break;
    default:
        break;
    }
}

int CAddressBookReader::AddRecord()
{
    if (m_records.size() >= kRecordLimit || AllocationShouldFail(sizeof m_record)) {
        OnRecordsRefused();
        m_stopped = true;
        return 0;
    }
    try {
        m_records.push_back(m_record);
    } catch (const std::bad_alloc&) {
        OnRecordsRefused();
        m_stopped = true;
        return 0;
    }
    return 1;
}

void CAddressBookReader::ShowRecord(const AddressRecord&) {}

void CAddressBookReader::OnRecordsRefused() {}

size_t CAddressBookReader::MeasureWabRecord(const BYTE* bytes, size_t count)
{
    static const BYTE kMarkA[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    static const BYTE kMarkB[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    return std::min(FindFrom6(bytes, count, kMarkA, 8), FindFrom6(bytes, count, kMarkB, 8));
}

size_t CAddressBookReader::MeasureNa2Record(const BYTE* bytes, size_t count)
{
    static const BYTE kMark[4] = {0xC0, 0x02, 0x00, 0x00};
    return FindFrom6(bytes, count, kMark, 4);
}

void CAddressBookReader::ReadWabAddresses(CEntryReader* reader)
{
    if (!reader)
        return;
    // Every entry moves the walk on, so it ends at the end of the file.
    ULONGLONG pos = kWabTableStart;
    while (!m_stopped) {
        DWORD a = 0, b = 0;
        if (!ReadLe32(reader, pos, a) || !ReadLe32(reader, pos + 8, b))
            return;
        const ULONGLONG p = pos + 8;
        if (b == a) {
            pos += 12;
            continue;
        }
        const size_t span = b < a ? kWabNegativeSpan : (size_t)std::min<DWORD>(b - a, kRecordSpanLimit);
        const std::vector<BYTE> bytes = ReadSpan(reader, a, span);
        const size_t length = MeasureWabRecord(bytes.data(), bytes.size());
        // The last entry is never parsed.
        if (b == 0)
            return;
        if (length == 0) {
            pos += 12;
            continue;
        }
        m_record.Clear();
        if (ParseWabRecord(bytes.data(), length) && AddRecord())
            ShowRecord(m_record);
        pos = p;
    }
}

int CAddressBookReader::ParseWabRecord(const BYTE* bytes, size_t length)
{
    std::vector<std::string> strings;
    std::string current;
    for (size_t i = 0; i < length && strings.size() < kWabStringCount;) {
        if (i + 2 < length && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0) {
            strings.push_back(current);
            current.clear();
            i += 3;
            continue;
        }
        if (bytes[i] == ' ' && i + 2 < length && bytes[i + 1] == 0 && bytes[i + 2] != 0) {
            i += 2;
            continue;
        }
        if (current.size() < kWabStringLimit)
            current += bytes[i] ? (char)bytes[i] : ' ';
        ++i;
    }
    // A string not closed by three zero bytes is dropped.
    int result = 0;
    for (size_t q = 0; q < strings.size(); ++q) {
        const std::string& s = strings[q];
        if ((q == 8 || q == 10) && IsPhoneText(s)) {
            if (q == 8)
                Put(m_record.phoneA, sizeof m_record.phoneA, WithoutSpaces(s));
            else
                Put(m_record.phoneB, sizeof m_record.phoneB, WithoutSpaces(s));
        }
        const size_t at = s.find('@');
        if (at == std::string::npos || at == 0 || s.find('.') == std::string::npos)
            continue;
        const std::string email = WithoutSpaces(s);
        Put(m_record.email, sizeof m_record.email, email);
        result = 1;
        if (q + 4 >= strings.size()) {
            Put(m_record.name, sizeof m_record.name, email);
            continue;
        }
        const std::string& name = strings[q + 4];
        if (IsPlainNameText(name)) {
            Put(m_record.name, sizeof m_record.name, WithoutSpaces(name));
        } else {
            // UTF-16 text: up to its first pair of spaces (the first one
            // kept), the spaces back to the zero bytes they were.
            const size_t pair = name.find("  ");
            std::string units = pair == std::string::npos ? name : name.substr(0, pair + 1);
            std::replace(units.begin(), units.end(), ' ', '\0');
            Put(m_record.name, sizeof m_record.name,
                BytesToCodePageText(m_codePage, (const BYTE*)units.data(), (int)units.size()));
        }
        q += 4;
    }
    return result;
}

void CAddressBookReader::ReadNa2Addresses(CEntryReader* reader)
{
    if (!reader)
        return;
    ULONGLONG pos = kNa2TableStart;
    while (!m_stopped) {
        DWORD x = 0, y = 0;
        if (!ReadBe32(reader, pos, x) || x == 0 || !ReadBe32(reader, pos + 8, y))
            return;
        const ULONGLONG p = pos + 8;
        if (y == x) {
            pos += 12;
            continue;
        }
        const size_t span = y < x ? kNa2NegativeSpan : (size_t)std::min<DWORD>(y - x, kRecordSpanLimit);
        const std::vector<BYTE> bytes = ReadSpan(reader, x, span);
        const size_t length = MeasureNa2Record(bytes.data(), bytes.size());
        if (length > 0) {
            m_record.Clear();
            if (ParseNa2Record(bytes.data(), length) && AddRecord())
                ShowRecord(m_record);
        }
        pos = p;
    }
}

int CAddressBookReader::ParseNa2Record(const BYTE* bytes, size_t length)
{
    const std::string text((const char*)bytes, length);
    const size_t mail = text.find("mail=");
    if (mail == std::string::npos)
        return 0;
    const size_t cn = text.find("cn=");
    if (cn != std::string::npos) {
        const size_t start = cn + 3;
        const size_t end = text.find(',', start);
        Put(m_record.name, sizeof m_record.name, text.substr(start, end == std::string::npos ? end : end - start));
    }
    const size_t start = mail + 5;
    const size_t end = text.find('\0', start);
    Put(m_record.email, sizeof m_record.email, text.substr(start, end == std::string::npos ? end : end - start));
    return 1;
}

int CAddressBookReader::ParseTextLine(const char* line, size_t length)
{
    const std::string text(line, length);
    const std::string lower = Lower(text);
    if (lower.find("group") != std::string::npos || lower.find("separator") != std::string::npos)
        return 0;
    m_record.Clear();
    const size_t colon = text.find(": ");
    if (colon == std::string::npos) {
        // No separator: the address is the line from its second character.
        Put(m_record.email, sizeof m_record.email, length > 1 ? text.substr(1) : std::string());
        return 1;
    }
    Put(m_record.name, sizeof m_record.name, text.substr(0, colon));
    Put(m_record.email, sizeof m_record.email, text.substr(colon + 2));
    return 1;
}

void CAddressBookReader::ReadTextAddresses(CEntryReader* reader)
{
    if (!reader)
        return;
    const ULONGLONG size = std::min<ULONGLONG>(reader->GetSize(), kTextBookLimit);
    if (size == 0 || AllocationShouldFail((size_t)size))
        return;
    std::string text;
    try {
        text.resize((size_t)size);
    } catch (const std::bad_alloc&) {
        return;
    }
    text.resize(reader->ReadAt(text.data(), 0, (size_t)size));
    size_t pos = 0;
    while (!m_stopped && pos < text.size()) {
        const size_t window = std::min(kTextLineLimit, text.size() - pos);
        size_t length = 0;
        bool ended = false;
        for (size_t i = 0; i < window; ++i) {
            const char c = text[pos + i];
            if (c == '\r' || c == '\n') {
                // In front of a CR, or of the character that precedes an LF.
                length = c == '\r' ? i : (i ? i - 1 : 0);
                ended = true;
                break;
            }
        }
        if (!ended || length == 0)
            return;
        const char* line = text.data() + pos;
        pos += length + 2;
        // The last line of the file is stored too.
        if (ParseTextLine(line, length) && AddRecord())
            ShowRecord(m_record);
    }
}

DWORD GetWabDataLength(CEntryReader* reader, int* complete)
{
    if (complete)
        *complete = 0;
    if (!reader)
        return 0;
    ULONGLONG pos = CAddressBookReader::kWabTableStart;
    while (pos <= kWabTableEndLimit) {
        DWORD a = 0, b = 0;
        if (!ReadLe32(reader, pos, a) || !ReadLe32(reader, pos + 8, b))
            return 0;
        if (b == 0) {
            if (complete)
                *complete = 1;
            return a;
        }
        pos = (LONG)(b - a) > 0 ? pos + 8 : pos + 12;
    }
    return 0;
}

std::string AddressBookCsvText(const std::vector<AddressRecord>& records)
{
    auto field = [](const char* value, size_t size) {
        const std::string text(value, strnlen(value, size));
        if (text.find_first_of(",\"\r\n") == std::string::npos)
            return text;
        std::string quoted = "\"";
        for (char c : text) {
            if (c == '"')
                quoted += '"';
            quoted += c;
        }
        return quoted + "\"";
    };
    std::string out;
    for (const AddressRecord& r : records)
        out += field(r.name, sizeof r.name) + "," + field(r.email, sizeof r.email) + "," +
               field(r.phoneB, sizeof r.phoneB) + "," + field(r.phoneA, sizeof r.phoneA) + "\n";
    return out;
}
