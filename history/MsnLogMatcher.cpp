#include "history/MsnLogMatcher.h"

#include "core/TextSniff.h"
#include "engine/RecoveredFile.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

const char* const kDeclaration[] = {"<?xml", "version", "="};
const char* const kHeader[] = {"<?xml", "version", "=", "\"1.0\"", "?>", "<?xml-stylesheet", " ", "type", "=",
                               "'text/xsl'", " ", "href", "=", "'MessageLog.xsl'", "?>"};
const char* const kLog[] = {"<Log", " ", "FirstSessionID", "=", "%s", " ", "LastSessionID", "=", "%s", ">"};
const char* const kMessage[] = {"<Message|<InvitationResponse|<Invitation|<Join|<Leave", " ", "Date", "=", "%s", " ",
                                "Time", "=", "%s", " ", "DateTime", "=", "%s", " ", "SessionID", "=", "%s", ">"};

template <size_t N> int Count(const char* const (&)[N]) { return (int)N; }

bool IsBlank(char c) { return IsBlankChar((BYTE)c); }

// Drops trailing characters up to 32 and leading white space, and every
// "<User FriendlyName=" before a quote and every quote before "/>".
std::string CleanCapture(std::string text)
{
    while (!text.empty() && (unsigned char)text.back() <= 32)
        text.pop_back();
    size_t lead = 0;
    while (lead < text.size() && IsBlank(text[lead]))
        ++lead;
    text.erase(0, lead);
    for (const char* cut : {"<User FriendlyName=\"", "\"/>"}) {
        const std::string pattern = cut;
        for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at))
            text.erase(at, pattern.size());
    }
    return text;
}
}

bool CMsnLogMatcher::Begins(const char* p, const std::string& text) const
{
    return Fits(p, text.size()) && strncmp(p, text.c_str(), text.size()) == 0;
}

const char* CMsnLogMatcher::SkipBlanks(const char* p) const
{
    while (Inside(p) && !AtEnd(p) && IsBlank(*p))
        ++p;
    return Inside(p) ? p : nullptr;
}

const char* CMsnLogMatcher::Find(const char* p, const std::string& text) const
{
    for (; Inside(p) && !AtEnd(p); ++p) {
        if (!Fits(p, text.size()))
            return nullptr;
        if (strncmp(p, text.c_str(), text.size()) == 0)
            return p;
    }
    return nullptr;
}

const char* CMsnLogMatcher::MatchList(const char* const* tokens, int count, const char* p, std::string* closeTag)
{
    if (!p || !Inside(p) || AtEnd(p))
        return nullptr;
    for (int i = 0; i < count; ++i) {
        const std::string token = tokens[i];
        const bool blank = token == " ";
        if (blank && (AtEnd(p) || !IsBlank(*p)))
            return nullptr;
        p = SkipBlanks(p);
        if (!p)
            return nullptr;
        if (blank)
            continue;
        if (token == "%s") {
            if (AtEnd(p) || *p != '"' || m_slot >= kSlots)
                return nullptr;
            const char* close = Find(p + 1, "\"");
            if (!close)
                return nullptr;
            m_slots[m_slot++].assign(p + 1, (size_t)(close - p - 1));
            p = close + 1;
            continue;
        }
        std::string matched;
        for (size_t at = 0; at <= token.size();) {
            size_t bar = token.find('|', at);
            std::string alternative = token.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            // The rest of the token from this alternative on must fit.
            if (!Fits(p, token.size() - at))
                return nullptr;
            if (strncmp(p, alternative.c_str(), alternative.size()) == 0) {
                matched = alternative;
                break;
            }
            if (bar == std::string::npos)
                return nullptr;
            at = bar + 1;
        }
        p += matched.size();
        if (i == 0 && closeTag) {
            *closeTag = "</" + matched.substr(1) + ">";
            m_output += "\r\n";
        }
    }
    return p;
}

const char* CMsnLogMatcher::MatchElement(const char* const* tokens, int count, const char* p, Mode mode)
{
    std::string closeTag;
    p = MatchList(tokens, count, p, &closeTag);
    while (p) {
        p = SkipBlanks(p);
        if (!p || AtEnd(p) || !Fits(p, closeTag.size()))
            return nullptr;
        if (Begins(p, closeTag))
            return p + closeTag.size();
        p = mode == Mode::Log ? LogContent(p) : MessageContent(p, closeTag);
    }
    return nullptr;
}

const char* CMsnLogMatcher::LogContent(const char* p)
{
    m_slot = 0;
    const char* after = MatchElement(kMessage, Count(kMessage), p, Mode::Message);
    if (!after)
        return nullptr;
    std::string line;
    for (int slot : {0, 1, 10, 11})
        line += m_slots[slot] + "\t";
    line += "|\t" + m_slots[12];
    m_output += ReplaceLogEntities(Utf8ToAnsi(line));
    return after;
}

const char* CMsnLogMatcher::Capture(const char* p, const char* closeName, int slot)
{
    const char* open = Find(p, ">");
    if (!open)
        return nullptr;
    const char* close = Find(open + 1, closeName);
    if (!close)
        return nullptr;
    m_slots[slot] = CleanCapture(std::string(open + 1, (size_t)(close - open - 1)));
    return close + strlen(closeName);
}

const char* CMsnLogMatcher::MessageContent(const char* p, const std::string& closeTag)
{
    for (;;) {
        p = SkipBlanks(p);
        if (!p || AtEnd(p) || !Fits(p, closeTag.size()))
            return nullptr;
        if (Begins(p, closeTag))
            return p;
        if (*p != '<' || !Fits(p, 5))
            return nullptr;
        if (Begins(p, "<From")) {
            p = Capture(p, "</From>", 10);
        } else if (Begins(p, "<To")) {
            p = Capture(p, "</To>", 11);
        } else if (Begins(p, "<Text")) {
            p = Capture(p, "</Text>", 12);
        } else {
            std::string name;
            const char* q = p + 1;
            while (Inside(q) && !AtEnd(q) && ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') ||
                                              (*q >= '0' && *q <= '9'))) {
                name += *q++;
                if (name.size() > 253)
                    return nullptr;
            }
            if (name.empty())
                return nullptr;
            // An element that closes itself ends at its "/>".
            const char* open = Find(q, ">");
            if (open && open[-1] == '/') {
                p = open + 1;
                continue;
            }
            const char* close = Find(p, "</" + name + ">");
            if (!close)
                return nullptr;
            p = close + name.size() + 3;
        }
        if (!p)
            return nullptr;
    }
}

const char* CMsnLogMatcher::MatchXmlDeclarationN(const char* data, int n)
{
    if (!data || n <= 0)
        return nullptr;
    m_end = data + n - 1;
    const char* p = MatchList(kDeclaration, Count(kDeclaration), data, nullptr);
    m_end = nullptr;
    return p;
}

const char* CMsnLogMatcher::MatchXmlDeclaration(const char* data)
{
    m_end = nullptr;
    return data ? MatchList(kDeclaration, Count(kDeclaration), data, nullptr) : nullptr;
}

const char* CMsnLogMatcher::MatchXmlHeader(const char* data)
{
    m_end = nullptr;
    return data ? MatchList(kHeader, Count(kHeader), data, nullptr) : nullptr;
}

const char* CMsnLogMatcher::MatchXmlHeaderN(const char* data, int n)
{
    if (!data || n <= 0)
        return nullptr;
    m_end = data + n - 1;
    const char* p = MatchList(kHeader, Count(kHeader), data, nullptr);
    m_end = nullptr;
    return p;
}

const char* CMsnLogMatcher::ConvertMessengerLog(const char* data, int n)
{
    if (!data || n <= 0)
        return nullptr;
    m_end = data + n - 1;
    m_slot = 0;
    const char* p = MatchElement(kLog, Count(kLog), data, Mode::Log);
    m_end = nullptr;
    return p;
}

const char* MatchXmlDeclarationN(const char* data, int n)
{
    // The recognisers ask at every sector: what does not open with "<"
    // after its blanks is no declaration, and needs no matcher.
    int i = 0;
    while (data && i < n && IsBlank(data[i]))
        ++i;
    if (!data || i >= n || data[i] != '<')
        return nullptr;
    CMsnLogMatcher matcher;
    return matcher.MatchXmlDeclarationN(data, n);
}

int ConvertMessengerLogText(const char* data, size_t size, std::string& text)
{
    text.clear();
    if (!data || size == 0 || size > (size_t)INT_MAX)
        return 0;
    CMsnLogMatcher matcher;
    const int n = (int)size;
    const char* body = matcher.MatchXmlHeaderN(data, n);
    if (!body)
        return 0;
    const char* end = matcher.ConvertMessengerLog(body, n - (int)(body - data));
    text = matcher.Output();
    return end ? 1 : 0;
}

int ReadMessengerLog(CCorvessaDoc& document, const CFileRecord& record, std::string& text)
{
    text.clear();
    CRecoveredFile file(&document, &record);
    if (!file.Open())
        return 0;
    const ULONGLONG size = std::min<ULONGLONG>(record.m_size, kMaxMessengerLogBytes);
    std::string bytes((size_t)size, '\0');
    file.Seek(0, 0);
    const ULONGLONG got = size ? file.Read(bytes.data(), (size_t)size) : 0;
    file.Close();
    if (got != size)
        return 0;
    return ConvertMessengerLogText(bytes.data(), bytes.size(), text);
}

std::string ReplaceLogEntities(const std::string& text)
{
    struct Entity {
        const char* name;
        const char* text;
    };
    static const Entity kEntities[] = {
        {"&nbsp;", " "},  {"&#160;", " "},  {"&copy;", "(C)"}, {"&#169;", "(C)"},  {"&reg;", "(R)"},
        {"&#174;", "(R)"}, {"&trade;", "TM"}, {"&#8482;", "TM"}, {"&quot;", "\""},   {"&#34;", "\""},
        {"&amp;", "&"},   {"&#38;", "&"},   {"&lt;", "<"},     {"&#60;", "<"},     {"&gt;", ">"},
        {"&#62;", ">"},
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const Entity& e : kEntities) {
                size_t n = strlen(e.name);
                if (text.compare(i, n, e.name) == 0) {
                    out += e.text;
                    i += n;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}
