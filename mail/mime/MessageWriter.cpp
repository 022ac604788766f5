#include "mail/mime/MessageWriter.h"

#include "core/BlockBuffer.h"
#include "mail/mime/Base64Codec.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MbcsLead.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Raw bytes per encoded word: 56 base64 characters plus "=?Shift_JIS?B?" and
// "?=" stay within the 75 characters a word may have.
constexpr size_t kEncodedWordBytes = 42;
// Characters that may stand bare in a display name besides letters and digits.
const char kPhraseSpecials[] = "!#$%&'*+-/=?^_`{|}~ ";
// Characters an address never holds.
const char kAddressExcluded[] = "()<>[]:;,\\\"";

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool HasHighBytes(const char* text)
{
    for (const char* p = text; p && *p; ++p)
        if ((BYTE)*p >= 0x80)
            return true;
    return false;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trimmed(const char* text)
{
    std::string s = text ? text : "";
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// Without one pair of quotes or angle brackets around it.
std::string Unwrapped(std::string s)
{
    while (s.size() >= 2 && ((s.front() == '\'' && s.back() == '\'') || (s.front() == '"' && s.back() == '"') ||
                             (s.front() == '<' && s.back() == '>')))
        s = Trimmed(s.substr(1, s.size() - 2).c_str());
    return s;
}

std::string PlainBase64(const BYTE* data, size_t n)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        DWORD v = (DWORD)data[i] << 16;
        if (i + 1 < n)
            v |= (DWORD)data[i + 1] << 8;
        if (i + 2 < n)
            v |= data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < n ? alphabet[v & 63] : '=';
    }
    return out;
}

// Tokens of RFC 2045 stay bare; anything else is quoted.
bool IsTokenText(const char* text)
{
    if (!text || !*text)
        return false;
    for (const BYTE* p = (const BYTE*)text; *p; ++p)
        if (*p <= 32 || *p >= 127 || strchr("()<>@,;:\\\"/[]?=", *p))
            return false;
    return true;
}

// A parameter value: a name with bytes of 0x80 or more as encoded words,
// quoted when it is no token.
CString ParameterValue(const char* name)
{
    CString value = EncodeHeaderValue(name);
    if (IsTokenText(value))
        return value;
    CString quoted = "\"";
    for (const char* p = value; *p; ++p) {
        if (*p == '"' || *p == '\\')
            quoted += '\\';
        quoted += *p;
    }
    quoted += '"';
    return quoted;
}

bool EndsWithCrLf(const CString& text)
{
    int n = text.GetLength();
    return n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n';
}

CString TrimPartText(const char* text)
{
    if (!text)
        return CString();
    size_t begin = 0;
    size_t end = strlen(text);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return CString(text + begin, (int)(end - begin));
}

} // namespace

bool HasRunLocalCodes(const char* text)
{
    for (const BYTE* p = (const BYTE*)text; p && *p; ++p) {
        if (!IsDBCSLeadByteEx(932, *p) || !p[1])
            continue;
        if (*p >= 0xF0 && *p <= 0xF9)
            return true;
        ++p;
    }
    return false;
}

CString FormatRfc822Date(int year, int month, int day, int hour, int minute, int second)
{
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    local.tm_wday = -1;
    time_t value = mktime(&local);
    // mktime leaves tm_wday alone when the time cannot be had.
    if (local.tm_wday < 0)
        return CString();
    struct tm universal = {};
    if (!localtime_r(&value, &local) || !gmtime_r(&value, &universal))
        return CString();
    int dayDifference = local.tm_mday - universal.tm_mday;
    if (dayDifference > 1)
        dayDifference = -1;
    else if (dayDifference < -1)
        dayDifference = 1;
    int offset = dayDifference * 1440 + (local.tm_hour - universal.tm_hour) * 60 + (local.tm_min - universal.tm_min);
    int magnitude = offset < 0 ? -offset : offset;
    CString text;
    text.Format("%s, %d %s %d %02d:%02d:%02d %c%02d%02d", kDayNames[local.tm_wday], local.tm_mday,
                kMonthNames[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

CString EncodeHeaderValue(const char* text)
{
    std::string plain;
    for (const char* p = text; p && *p; ++p)
        if (*p != '\r' && *p != '\n')
            plain += *p;
    if (!HasHighBytes(plain.c_str()))
        return CString(plain);
    const bool utf8 = HasRunLocalCodes(plain.c_str());
    if (utf8)
        plain = AnsiToUtf8(plain);
    const std::string opening = utf8 ? "=?UTF-8?B?" : "=?Shift_JIS?B?";
    // The bytes of the character at i: a double-byte pair, or a UTF-8 lead
    // byte and its continuation bytes.
    auto characterBytes = [&](size_t i) {
        if (!utf8)
            return IsDBCSLeadByteEx(932, (BYTE)plain[i]) && i + 1 < plain.size() ? (size_t)2 : (size_t)1;
        size_t n = 1;
        while (i + n < plain.size() && ((BYTE)plain[i + n] & 0xC0) == 0x80)
            ++n;
        return n;
    };
    std::string out;
    size_t i = 0;
    while (i < plain.size()) {
        size_t start = i;
        while (i < plain.size()) {
            size_t step = characterBytes(i);
            if (i + step - start > kEncodedWordBytes && i > start)
                break;
            i += step;
        }
        if (!out.empty())
            out += ' ';
        out += opening + PlainBase64((const BYTE*)plain.data() + start, i - start) + "?=";
    }
    return CString(out);
}

CString CleanMailAddress(const char* address)
{
    std::string s = Unwrapped(Trimmed(address));
    const size_t at = s.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == s.size())
        return CString();
    for (char c : s)
        if ((BYTE)c <= 0x20 || (BYTE)c >= 0x7F || strchr(kAddressExcluded, c))
            return CString();
    return CString(s);
}

CString FormatDisplayName(const char* name)
{
    std::string s;
    for (const char* p = name; p && *p; ++p)
        if (*p != '\r' && *p != '\n')
            s += *p;
    s = Trimmed(s.c_str());
    if (s.size() >= 2 && ((s.front() == '\'' && s.back() == '\'') || (s.front() == '"' && s.back() == '"')))
        s = Trimmed(s.substr(1, s.size() - 2).c_str());
    if (s.empty())
        return CString();
    if (HasHighBytes(s.c_str()))
        return EncodeHeaderValue(s.c_str());
    bool bare = true;
    for (char c : s)
        if (!isalnum((unsigned char)c) && !strchr(kPhraseSpecials, c))
            bare = false;
    // "=?" would be read as the start of an encoded word.
    if (bare && s.find("=?") == std::string::npos)
        return CString(s);
    std::string quoted = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return CString(quoted + "\"");
}

CString FormatMailbox(const char* name, const char* address)
{
    CString addressText = CleanMailAddress(address);
    CString nameText = FormatDisplayName(name);
    if (addressText.IsEmpty()) {
        // A name that is itself an address stands for it.
        addressText = CleanMailAddress(name);
        if (!addressText.IsEmpty())
            nameText.Empty();
    }
    if (!addressText.IsEmpty())
        return nameText.IsEmpty() ? addressText : nameText + " <" + addressText + ">";
    if (nameText.IsEmpty())
        nameText = FormatDisplayName(address);
    // No address: the name as a group without members ("name :;").
    return nameText.IsEmpty() ? CString() : nameText + " :;";
}

CString StripFolderPart(const char* name)
{
    if (!name)
        return CString();
    const char* start = name;
    for (const char* p = name; *p; ++p) {
        if (IsDBCSLeadByteEx(932, (BYTE)*p) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/' || (*p == ':' && p == name + 1))
            start = p + 1;
    }
    return CString(start);
}

// ---- plain writer ----

CMailMessageWriter::CMailMessageWriter() : m_mailer("QM Mail") {}

void CMailMessageWriter::AddRecipient(const char* address, const char* displayName)
{
    m_recipients.push_back({address ? address : "", displayName ? displayName : ""});
}

int CMailMessageWriter::GetRecipient(int index, CString& address, CString& displayName) const
{
    if (index < 0 || index >= (int)m_recipients.size())
        return 0;
    address = m_recipients[(size_t)index].address;
    displayName = m_recipients[(size_t)index].displayName;
    return 1;
}

int CMailMessageWriter::AddRecipients(const char* text)
{
    std::string copy = text ? text : "";
    size_t pieceStart = 0;
    for (size_t i = 0; i <= copy.size(); ++i) {
        if (i < copy.size() && copy[i] != ';')
            continue;
        std::string piece = copy.substr(pieceStart, i - pieceStart);
        pieceStart = i + 1;
        size_t open = piece.find('<');
        if (open == std::string::npos) {
            AddRecipient(piece.c_str(), "");
            continue;
        }
        size_t close = piece.find('>');
        if (close == std::string::npos || close < open)
            return 0;
        AddRecipient(piece.substr(open + 1, close - open - 1).c_str(), piece.substr(0, open).c_str());
    }
    return 1;
}

CString CMailMessageWriter::FormatDate(const SYSTEMTIME& time) const
{
    return FormatRfc822Date(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
}

void CMailMessageWriter::Prepare()
{
    StartHeader();
    PrepareHeader();
    EndHeader();
    PrepareBody();
}

void CMailMessageWriter::StartHeader()
{
    m_header.Empty();
}

void CMailMessageWriter::AddHeaderLine(const char* text)
{
    m_header.AppendFormat("%s\r\n", text);
}

void CMailMessageWriter::EndHeader()
{
    m_header += "\r\n";
}

void CMailMessageWriter::PrepareHeader()
{
    AddHeaderLine("From: " + FormatMailbox(m_from, m_fromAddress));
    CString to = "To: ";
    bool first = true;
    for (const CMailRecipient& r : m_recipients) {
        const CString mailbox = FormatMailbox(r.displayName, r.address);
        if (mailbox.IsEmpty())
            continue;
        if (!first)
            to += ", ";
        to += mailbox;
        first = false;
    }
    AddHeaderLine(to);
    if (m_receivedFlag)
        AddHeaderLine("Received: ; " + FormatDate(m_receivedTime));
    if (m_dateFlag)
        AddHeaderLine("Date: " + FormatDate(m_dateTime));
    AddHeaderLine("Subject: " + EncodeHeaderValue(m_subject));
    AddHeaderLine("X-Mailer: " + m_mailer);
}

void CMailMessageWriter::PrepareBody()
{
    if (!EndsWithCrLf(m_body))
        m_body += "\r\n";
}

// ---- MIME writer ----

CMimeMessageWriter::CMimeMessageWriter()
    : m_preamble("This is a multi-part message in MIME format."), m_boundary("QM_MAIL_PaRt_BoUnDaRy_05151998"),
      m_contentType("multipart/mixed")
{
    static std::once_flag registered;
    std::call_once(registered, [this] {
        CMimePartRegistry::Instance().Register(new CTextPlainPart(m_lineWidth));
        CMimePartRegistry::Instance().Register(new COctetStreamPart());
        CMimePartRegistry::Instance().Register(new CTextHtmlPart(m_lineWidth));
    });
}

CMimeMessageWriter::~CMimeMessageWriter() = default;

int CMimeMessageWriter::AddPart(const char* text, const BYTE* data, DWORD size, int kind, const char* parameter,
                                int transferCode, int flag)
{
    CMimePartRecord record;
    record.transferCode = transferCode;
    record.kind = kind;
    record.parameter = parameter ? parameter : "";
    record.flag = flag;
    record.text = TrimPartText(text);
    record.data = data;
    record.size = size;
    if (kind == MAIL_PART_TEXT) {
        m_parts.push_front(std::move(record));
    } else if (kind == MAIL_PART_HTML) {
        auto at = m_parts.begin();
        while (at != m_parts.end() && at->kind == MAIL_PART_TEXT)
            ++at;
        m_parts.insert(at, std::move(record));
    } else {
        m_parts.push_back(std::move(record));
    }
    return 1;
}

void CMimeMessageWriter::PrepareHeader()
{
    CMailMessageWriter::PrepareHeader();
    AddHeaderLine("MIME-Version: 1.0");
    CString line;
    line.Format("Content-Type: %s; boundary=%s", m_contentType.GetString(), m_boundary.GetString());
    AddHeaderLine(line);
}

void CMimeMessageWriter::PrepareBody()
{
    // A multipart body needs a part: a message without text or attachments
    // gets an empty text part.
    if (!m_body.IsEmpty() || m_parts.empty())
        AddPart(m_body, nullptr, 0, MAIL_PART_TEXT, "", 0, 0);
    m_body = m_preamble;
    m_body += "\r\n\r\n";
    AppendParts();
    AppendClosingBoundary();
    CMailMessageWriter::PrepareBody();
}

void CMimeMessageWriter::AppendParts()
{
    for (const CMimePartRecord& record : m_parts) {
        CMimePart* handler = CMimePartRegistry::Instance().Find(record.kind);
        if (!handler)
            continue;
        AppendBoundary();
        handler->AppendPart(record.text, record.data, record.size, record.parameter, record.transferCode,
                            record.flag, m_body);
    }
}

void CMimeMessageWriter::AppendBoundary()
{
    if (!EndsWithCrLf(m_body))
        m_body += "\r\n";
    m_body.AppendFormat("--%s\r\n", m_boundary.GetString());
}

void CMimeMessageWriter::AppendClosingBoundary()
{
    if (!EndsWithCrLf(m_body))
        m_body += "\r\n";
    m_body.AppendFormat("--%s--\r\n", m_boundary.GetString());
}

// ---- part handlers ----

CString CTextPlainPart::BuildHeader(const char* text, const char* parameter, int, int) const
{
    CString header;
    if (HasHighBytes(text)) {
        header.Format("Content-Type: %s%s; charset=%s\r\n", GetContentType().GetString(), parameter ? parameter : "",
                      CharsetOf(text));
        header += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    } else {
        header.Format("Content-Type: %s%s\r\n", GetContentType().GetString(), parameter ? parameter : "");
        header += "Content-Transfer-Encoding: 7Bit\r\n\r\n";
    }
    return header;
}

const char* CTextPlainPart::CharsetOf(const char* text) const
{
    return HasRunLocalCodes(text) ? "UTF-8" : "Shift_JIS";
}

const char* CTextHtmlPart::CharsetOf(const char* text) const
{
    const std::string bytes = text ? text : "";
    const bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), nullptr, 0) > 0;
    return utf8 ? "UTF-8" : CTextPlainPart::CharsetOf(text);
}

int CTextPlainPart::AppendPart(const char* text, const BYTE*, DWORD, const char* parameter, int transferCode,
                               int flag, CString& body)
{
    body += BuildHeader(text, parameter, transferCode, flag);
    // Characters code page 932 lacks: the whole text in UTF-8.
    if (HasRunLocalCodes(text))
        body += WrapText(CString(AnsiToUtf8(text ? text : "")));
    else
        body += WrapText(text);
    return 1;
}

CString CTextPlainPart::WrapText(const char* text) const
{
    if (!text)
        return CString();
    std::string s = text;
    size_t position = 0;
    int column = 0;
    size_t lastBlank = 0;
    while (position < s.size()) {
        if (s[position] == ' ')
            lastBlank = position;
        if (s[position] == '\r' && position + 1 < s.size() && s[position + 1] == '\n')
            column = 0;
        if (column > m_lineWidth) {
            size_t firstEnd = lastBlank;
            while (firstEnd > 0 && IsWhite(s[firstEnd - 1]))
                --firstEnd;
            size_t secondStart = lastBlank;
            while (secondStart < s.size() && IsWhite(s[secondStart]))
                ++secondStart;
            s.replace(firstEnd, secondStart - firstEnd, "\r\n");
            column = 0;
        } else {
            ++column;
        }
        ++position;
    }
    return CString(std::move(s));
}

CString COctetStreamPart::BuildHeader(const char* text, const char*, int, int flag) const
{
    CString name = ParameterValue(StripFolderPart(text));
    CString parameter;
    if (flag)
        parameter = "; file=" + name;
    CString header;
    header.Format("Content-Type: %s%s\r\n", GetContentType().GetString(), parameter.GetString());
    header += "Content-Transfer-Encoding: base64\r\n";
    header.AppendFormat("Content-Disposition: attachment; filename=%s\r\n", name.GetString());
    header += "\r\n";
    return header;
}

void COctetStreamPart::EncodeBody(const char* name, const BYTE* data, DWORD size, int, CString& out)
{
    CBase64Codec codec;
    codec.Encode(name, data, (int)size, 76, out);
}

int COctetStreamPart::AppendPart(const char* text, const BYTE* data, DWORD size, const char*, int transferCode,
                                 int flag, CString& body)
{
    if (!text || !data)
        return 0;
    (void)flag;
    body += BuildHeader(text, "", transferCode, 1);
    EncodeBody(text, data, size, 4, body);
    return 1;
}

// ---- registry ----

CMimePartRegistry& CMimePartRegistry::Instance()
{
    static CMimePartRegistry registry;
    return registry;
}

void CMimePartRegistry::Register(CMimePart* part)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_parts.emplace_back(part);
}

CMimePart* CMimePartRegistry::Find(int kind)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& part : m_parts)
        if (part->IsKind(kind))
            return part.get();
    return nullptr;
}

int CMimePartRegistry::GetCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return (int)m_parts.size();
}
