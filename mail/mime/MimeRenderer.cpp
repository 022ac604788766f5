/*
 * Turns a raw mail message into one rendered body buffer and a table of attachment slots that
 * point back into the message text. The constructor runs the whole parse: the first Content-Type
 * picks a plain, HTML, multipart, alternative, forwarded or attachment path. Text parts go through
 * RenderBody, which filters header lines, undoes the transfer encoding, converts Japanese text to
 * Shift_JIS and can reduce HTML to text. Attachments are only located, not decoded. m_contentKind
 * and m_boundary are shared between the steps and must describe the current part before RenderBody
 * runs.
 */
#include "mail/mime/MimeRenderer.h"

#include "core/BlockBuffer.h"
#include "core/SiblingProgram.h"
#include "mail/mime/MimeDecoder.h"
#include "platform/afx/AfxException.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// With a match at offset b, the header ends at b, the empty line itself starts at b + 2 and the
// body at b + 4. The code uses all three offsets, so b + 2 is deliberate where it appears. Only CR
// LF pairs match.
constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kDispositionAttachment = "Content-Disposition: attachment;";

// Folds ASCII letters only, independent of the locale; bytes from 0x80 up pass unchanged.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
}

std::string LowerCopy(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

// Offsets are int with -1 for "not found", so callers can test the sign. A start outside the text
// and an empty pattern also give -1; a start equal to the text's size is allowed.
int Find(std::string_view text, std::string_view pattern, int start = 0)
{
    if (start < 0 || (size_t)start > text.size() || pattern.empty())
        return -1;
    size_t at = text.find(pattern, (size_t)start);
    return at == std::string_view::npos ? -1 : (int)at;
}

bool Contains(std::string_view text, std::string_view pattern)
{
    return text.find(pattern) != std::string_view::npos;
}

std::string_view View(const CString& s)
{
    return std::string_view(s.GetString(), (size_t)s.GetLength());
}

// The end of the line at offset (its CR or LF, or the text's end).
int LineEnd(std::string_view text, int offset)
{
    size_t at = text.find_first_of("\r\n", (size_t)offset);
    return at == std::string_view::npos ? (int)text.size() : (int)at;
}

// The offset after the line end at end (CR LF, LF or CR), or end itself.
int AfterLineEnd(std::string_view text, int end)
{
    // At the end of the text there is no line end to skip, so the offset never passes text.size().
    if ((size_t)end >= text.size())
        return end;
    if (text[(size_t)end] == '\r' && (size_t)end + 1 < text.size() && text[(size_t)end + 1] == '\n')
        return end + 2;
    return end + 1;
}

// The next delimiter line of the boundary at or after start: "--" and the
// boundary at the beginning of a line. The offset of its "--", or -1.
int FindDelimiter(std::string_view text, std::string_view boundary, int start)
{
    std::string delimiter = "--";
    delimiter += boundary;
    // A hit in the middle of a line is not a delimiter, so the search resumes one character
    // further on. Only the beginning of the boundary is compared, so the closing "--boundary--" is
    // found as well.
    for (int at = Find(text, delimiter, start); at >= 0; at = Find(text, delimiter, at + 1)) {
        if (at == 0 || text[(size_t)at - 1] == '\n' || text[(size_t)at - 1] == '\r')
            return at;
    }
    return -1;
}

// The rest of the line after offset, without its line end.
std::string_view RestOfLine(std::string_view text, int offset)
{
    if (offset < 0 || (size_t)offset > text.size())
        return {};
    return text.substr((size_t)offset, (size_t)(LineEnd(text, offset) - offset));
}

CString Without(std::string_view text, const char* chars)
{
    std::string out;
    out.reserve(text.size());
    // strchr also finds the terminator of chars when c is NUL, so the second test is what keeps
    // NUL characters in the copy.
    for (char c : text)
        if (!strchr(chars, c) || !c)
            out += c;
    return CString(std::move(out));
}

// Encoded words decoded; the text as it stands when that fails.
CString DecodeWords(const CString& text, int capacity)
{
    // capacity counts the terminating NUL, which is why the fallback keeps at most capacity - 1
    // characters.
    std::vector<char> out((size_t)capacity, 0);
    CMimeDecoder decoder;
    if (!decoder.DecodeEncodedWords(text.GetString(), out.data(), capacity))
        return text.GetLength() < capacity ? text : text.Left(capacity - 1);
    return CString(out.data());
}

// The "Content-Disposition: attachment;" that ends a body; any four
// consecutive characters within the first 29 may differ.
bool IsDispositionLine(std::string_view line)
{
    if (line.size() != kDispositionAttachment.size())
        return false;
    int first = -1, last = -1;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == kDispositionAttachment[i])
            continue;
        if (first < 0)
            first = (int)i;
        last = (int)i;
    }
    // With differences at 8 and 11 the span is 3 and the line is accepted; at 8 and 12 it is 4 and
    // the line is refused. The last three characters must match exactly in every case.
    return first < 0 || (last < 29 && last - first < 4);
}

// Lines with their own line ends, as the mail text utilities take them: a
// CR anywhere after the offset ends the line, else a LF does. The next CR
// is remembered so that a walk stays linear.
class LineWalk {
public:
    LineWalk(std::string_view text, int offset) : m_text(text), m_pos(offset) {}
    // false at the end; line gets the line with its end, bare without it.
    bool Next(std::string_view& line, std::string_view& bare)
    {
        if (m_pos < 0 || (size_t)m_pos >= m_text.size())
            return false;
        // Three states are handled here: a remembered CR that now lies behind the position is
        // searched again, a first call searches once, and a known "no CR left" is not searched
        // again. Without the last case, LF-only text would be scanned to its end for each line.
        if (m_cr != std::string_view::npos && m_cr < (size_t)m_pos) {
            m_cr = m_text.find('\r', (size_t)m_pos);
        } else if (!m_crKnown) {
            m_cr = m_text.find('\r', (size_t)m_pos);
            m_crKnown = true;
        }
        size_t end;
        if (m_cr != std::string_view::npos) {
            // A LF before the next CR stays inside the line, so bare can itself contain LF
            // characters.
            end = m_cr;
        } else {
            end = m_text.find('\n', (size_t)m_pos);
            if (end == std::string_view::npos)
                end = m_text.size();
        }
        int after = AfterLineEnd(m_text, (int)end);
        bare = m_text.substr((size_t)m_pos, end - (size_t)m_pos);
        line = m_text.substr((size_t)m_pos, (size_t)after - (size_t)m_pos);
        m_pos = after;
        return true;
    }
    int Position() const { return m_pos; }

private:
    std::string_view m_text;
    int m_pos;
    // npos means either "not searched yet" or "none left"; m_crKnown tells the two apart.
    size_t m_cr = std::string_view::npos;
    bool m_crKnown = false;
};

// Both strings are compared with folded text, so they must be lower case.
struct Element {
    const char* start;
    const char* end;
};

// The order matters in two ways. The first four entries are attributes, which SanitizeHtml
// recognises by index and whose closing ">" it keeps, so a new attribute must go among them and
// the index test must follow. "<!--" must also stand before "<!", or a comment would end at its
// first ">" instead of at "-->".
const Element kElements[] = {
    {"href=", ">"},          {"datasrc=", ">"},          {"datafld=", ">"},        {"href =", ">"},
    {"<!--", "-->"},         {"<script", "</script>"},   {"<!", ">"},              {"<img", ">"},
    {"<xml", "</xml>"},      {"<noscript", "</noscript>"}, {"<object", "</object>"}, {"<textarea", "</textarea>"},
    {"<link", ">"},          {"<form", "</form>"},       {"<select", "</select>"}, {"<iframe", ">"},
    {"<input", ">"},         {"<button", ">"},           {"<frameset", "</frameset>"}, {"<style", "</style>"},
};

const char* const kBlankedAttributes[] = {"background", "onunload=", "onclick=", "onload=",
                                          "onmouseover", "onmouseout", "src=", "onmousedown="};

struct Entity {
    const char* text;
    const char* replacement;
};

// Matching is case-sensitive and happens in one pass, so a replacement is not scanned again:
// "&amp;lt;" becomes "&lt;" and not "<".
const Entity kEntities[] = {
    {"&nbsp;", " "},  {"&#160;", " "}, {"&copy;", "(C)"}, {"&#169;", "(C)"}, {"&reg;", "(R)"},
    {"&#174;", "(R)"}, {"&trade;", "TM"}, {"&#8482;", "TM"}, {"&quot;", "\""}, {"&#34;", "\""},
    {"&amp;", "&"},   {"&#38;", "&"},  {"&lt;", "<"},     {"&#60;", "<"},    {"&gt;", ">"},
    {"&#62;", ">"},
};

// at must not exceed text.size(), because the unsigned subtraction would wrap.
bool StartsAt(std::string_view text, size_t at, std::string_view pattern)
{
    return text.size() - at >= pattern.size() && text.compare(at, pattern.size(), pattern) == 0;
}

// IsNoiseLine looks for these anywhere in a lower-cased line, not just at its beginning, so
// entries must be lower case and a short one matches many lines.
const char* const kNoise[] = {"----=_nextpart_", "charset", "content-", "x-", "css:", "font-",
                              "this is a multi-part", "a:", "organization:", "from - "};

} // namespace

CMimeRenderer::CMimeRenderer(const CString& message, int textLength, int htmlToText, int storeType,
                             int allAttachments, int attachmentsOnly)
    : CMimeRenderer(View(message), textLength, htmlToText, storeType, allAttachments, attachmentsOnly)
{
}

// textLength is clamped to the message size and to INT_MAX, so that Text() stays inside the
// message and offsets fit in an int. The object is constructed even when memory runs out: without
// a buffer nothing is parsed, and after a later failure it keeps the body and slots gathered so
// far.
CMimeRenderer::CMimeRenderer(std::string_view message, int textLength, int htmlToText, int storeType,
                             int allAttachments, int attachmentsOnly)
    : m_textLength(std::clamp(textLength, 0, (int)std::min<size_t>(message.size(), INT_MAX))), m_bodyLength(0), m_bodyRendered(0),
      m_contentKind(MIME_CONTENT_NONE), m_bodyEncoding(0), m_attachmentCount(0), m_storeType(storeType),
      m_attachments{}, m_htmlToText(htmlToText), m_message(message), m_body(nullptr),
      m_allAttachments(allAttachments), m_attachmentsOnly(attachmentsOnly)
{
    try {
        // The buffer holds twice the text length plus a terminator, which AppendBody relies on as
        // its limit. calloc makes it a valid empty string before anything is rendered.
        m_body = (char*)calloc(2 * (size_t)m_textLength + 1, 1);
        if (!m_body)
            return;
        ParseMessage();
    } catch (CMemoryException* e) {
        // MFC throws this exception by pointer, and Delete releases it.
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
}

CMimeRenderer::~CMimeRenderer()
{
    // Matches the calloc in the constructor; a null m_body is fine for free.
    free(m_body);
}

std::string_view CMimeRenderer::Text() const
{
    return m_message.substr(0, (size_t)m_textLength);
}

// Only the text is folded, so the pattern must be passed in lower case. An empty pattern, a
// negative start and a pattern longer than the text give -1.
int CMimeRenderer::FindNoCase(std::string_view text, const char* pattern, int start)
{
    size_t n = strlen(pattern);
    if (start < 0 || text.size() < n || n == 0)
        return -1;
    auto matchesAt = [&](size_t i) {
        size_t k = 0;
        while (k < n && Lower(text[i + k]) == pattern[k])
            ++k;
        return k == n;
    };
    // A character that folding leaves alone anchors the search: only where
    // it stands can the pattern begin its length before.
    size_t anchor = 0;
    // For "content-type:" the anchor is the "-" at index 7, and for "boundary=" the "=" at index
    // 8. memchr can then skip quickly to the few places where a match is possible.
    while (anchor < n && ((pattern[anchor] >= 'a' && pattern[anchor] <= 'z') ||
                          (pattern[anchor] >= 'A' && pattern[anchor] <= 'Z')))
        ++anchor;
    // A pattern of letters only has no anchor, so every offset is tried, with the first letter as
    // a cheap filter.
    if (anchor == n) {
        for (size_t i = (size_t)start; i + n <= text.size(); ++i)
            if (Lower(text[i]) == pattern[0] && matchesAt(i))
                return (int)i;
        return -1;
    }
    const char* data = text.data();
    for (size_t at = (size_t)start + anchor; at + (n - anchor) <= text.size(); ++at) {
        // The count stops at the last place where the rest of the pattern still fits. With 20
        // characters of text, a 13-character pattern, its anchor at 7 and at = 7, that is 20 - 6 +
        // 1 - 7 = 8 places, offsets 7 to 14, so matchesAt cannot read past the end.
        const void* hit = memchr(data + at, pattern[anchor], text.size() - (n - anchor) + 1 - at);
        if (!hit)
            return -1;
        at = (size_t)((const char*)hit - data);
        if (matchesAt(at - anchor))
            return (int)(at - anchor);
    }
    return -1;
}

// The value includes the LF or ";" that ends it, and callers add its length to step past that
// character. The search begins one character after offset, so the first character cannot end the
// value. At most 1023 characters are returned.
CString CMimeRenderer::GetHeaderValue(std::string_view text, int offset)
{
    if (offset < 0 || (size_t)offset >= text.size())
        return CString();
    size_t end = text.size();
    size_t stop = text.find_first_of("\n;", (size_t)offset + 1);
    if (stop != std::string_view::npos)
        end = stop + 1;
    end = std::min(end, (size_t)offset + 1023);
    return CString(text.substr((size_t)offset, end - (size_t)offset));
}

// Sets m_contentKind as a side effect, also when no header is found, and returns the offset just
// behind the value or -1. For "Content-Type: text/plain; charset=x" the value " text/plain;" has
// 12 characters, so the result is 0 + 13 + 12 = 25. Parameters such as boundary= are left for the
// caller to find from there.
int CMimeRenderer::ClassifyContentType(std::string_view text, int start)
{
    int at = FindNoCase(text, "content-type:", start);
    if (at < 0) {
        m_contentKind = MIME_CONTENT_NONE;
        return -1;
    }
    CString value = GetHeaderValue(text, at + 13);
    std::string lower = LowerCopy(View(value));
    // The first match wins, so the specific types are tested before the loose words "message",
    // "image" and "application", which match anywhere in the value. An unlisted type counts as
    // MIME_CONTENT_NONE, though the offset returned is still valid.
    if (Contains(lower, "text/plain"))
        m_contentKind = MIME_CONTENT_TEXT;
    else if (Contains(lower, "text/html"))
        m_contentKind = MIME_CONTENT_HTML;
    else if (Contains(lower, "multipart/mixed") || Contains(lower, "multipart/related") ||
             Contains(lower, "multipart/report"))
        m_contentKind = MIME_CONTENT_MULTIPART;
    else if (Contains(lower, "multipart/alternative"))
        m_contentKind = MIME_CONTENT_ALTERNATIVE;
    else if (Contains(lower, "message"))
        m_contentKind = MIME_CONTENT_MESSAGE;
    else if (Contains(lower, "image"))
        m_contentKind = MIME_CONTENT_IMAGE;
    else if (Contains(lower, "application"))
        m_contentKind = MIME_CONTENT_APPLICATION;
    else
        m_contentKind = MIME_CONTENT_NONE;
    return at + 13 + value.GetLength();
}

int CMimeRenderer::BodyLength(std::string_view text, int start, std::string_view marker)
{
    if (start < 0 || (size_t)start >= text.size())
        return 0;
    int at = Find(text, marker, start);
    return (at < 0 ? (int)text.size() : at) - start;
}

// Clips the range to the message text. An empty result covers a bad start as well as a zero or
// negative length, so callers can subtract offsets first and test IsEmpty afterwards.
CString CMimeRenderer::CopyBody(int start, int length) const
{
    std::string_view text = Text();
    if (start < 0 || length <= 0 || (size_t)start >= text.size())
        return CString();
    return CString(text.substr((size_t)start, std::min((size_t)length, text.size() - (size_t)start)));
}

// The result has exactly length characters; whatever lies past the end of the text is filled with
// spaces.
CString CMimeRenderer::CopyTextRange(std::string_view text, int start, int length)
{
    if (length <= 0 || start < 0)
        return CString();
    std::string out((size_t)length, ' ');
    for (size_t i = 0; i < (size_t)length && (size_t)start + i < text.size(); ++i)
        out[i] = text[(size_t)start + i];
    return CString(std::move(out));
}

CString CMimeRenderer::GetHeaderPart(std::string_view text)
{
    int at = Find(text, kBlankLine);
    return at < 0 ? CString() : CString(text.substr(0, (size_t)at));
}

void CMimeRenderer::TrimQuotes(CString& text)
{
    if (text.IsEmpty())
        return;
    // The opening quote becomes a space instead of being removed, so "a" in quotes turns into "
    // a".
    if (text[0] == '"')
        text.SetAt(0, ' ');
    int n = text.GetLength();
    if (n > 0 && text[n - 1] == '"')
        text.Delete(--n);
    // n has already been lowered if a closing quote was deleted, so this looks at the last
    // character but one of what remains and drops a quote there.
    if (n > 1 && text[n - 2] == '"')
        text.Delete(n - 2);
}

bool CMimeRenderer::IsNoiseLine(const CString& line)
{
    std::string lower = LowerCopy(View(line));
    // Three characters with a LF among them are typically a single character followed by CR LF.
    if (lower.size() == 3 && Contains(lower, "\n"))
        return true;
    for (const char* noise : kNoise)
        if (Contains(lower, noise))
            return true;
    return false;
}

// Returns 1 for base64, 2 for quoted-printable and 0 for anything else, the codes RenderBody
// tests. walkStart is set to the line after the header, or to 0 when there is none. The header
// name is matched case-sensitively, its value is not.
int CMimeRenderer::GetBodyTransferEncoding(std::string_view part, int* walkStart)
{
    *walkStart = 0;
    // The header may also open the part (a body that begins after the
    // Content-Type line).
    int at = part.substr(0, 26) == std::string_view("Content-Transfer-Encoding:") ? -1
                                                                                 : Find(part, "\nContent-Transfer-Encoding:");
    if (at < 0 && part.substr(0, 26) != std::string_view("Content-Transfer-Encoding:"))
        return 0;
    // at is either the LF before the header or -1 when the header opens the part, so at + 1 is the
    // header's first character in both cases.
    int end = LineEnd(part, at + 1);
    std::string line = LowerCopy(part.substr((size_t)at + 1, (size_t)(end - at - 1)));
    *walkStart = AfterLineEnd(part, end);
    if (Contains(line, " base64"))
        return 1;
    if (Contains(line, " quoted-printable"))
        return 2;
    return 0;
}

void CMimeRenderer::AppendBody(const char* text, size_t length)
{
    if (!m_body)
        return;
    // m_bodyLength never exceeds twice the text length, so room cannot wrap. Text beyond the limit
    // is cut off silently, and the last byte stays free for the terminator.
    size_t room = 2 * (size_t)m_textLength - (size_t)m_bodyLength;
    length = std::min(length, room);
    memcpy(m_body + m_bodyLength, text, length);
    m_bodyLength += (int32_t)length;
    m_body[m_bodyLength] = 0;
}

// Appends one part to the body and returns the offset where the line walk stopped, or 0 when
// nothing was collected or memory ran out. m_contentKind decides whether the HTML steps run and
// m_boundary which lines count as delimiters, so both must be set before the call.
int CMimeRenderer::RenderBody(const CString& part)
{
    m_bodyRendered = 1;
    std::string_view text = View(part);
    // The conversions below work on NUL-terminated strings, so the part is cut at its first NUL.
    text = text.substr(0, strnlen(text.data(), text.size()));
    int walk = 0;
    m_bodyEncoding = (int8_t)GetBodyTransferEncoding(text, &walk);
    // A part that holds its blank line starts there; before it, the walk is
    // inside a header block.
    int blank = Find(text, kBlankLine);
    // Without a blank line the walk begins among header lines and filters noise until an empty
    // line. With one, it begins at the empty line itself, which is therefore collected.
    bool inHeader = blank < 0;
    if (blank >= 0)
        walk = blank + 2;

    CBlockBuffer collected;
    LineWalk lines(text, walk);
    std::string_view line, bare;
    while (lines.Next(line, bare)) {
        if (line.empty())
            continue;
        bool lastWithoutEnd = line.size() == bare.size();
        // The disposition line only ends the body when it is the very last line and has no line
        // end of its own.
        if (lastWithoutEnd && IsDispositionLine(line))
            break;
        bool delimiter = !m_boundary.empty() && bare.size() >= 2 + m_boundary.size() && bare.substr(0, 2) == std::string_view("--") &&
                         bare.compare(2, m_boundary.size(), m_boundary) == 0;
        if (delimiter) {
            // A delimiter is dropped and opens a new header block, so the noise filter applies
            // again until the next empty line.
            inHeader = true;
            continue;
        }
        if (inHeader) {
            if (bare.empty()) {
                // The empty line ends the header block and is still collected below. Header lines
                // that match no noise pattern are collected too.
                inHeader = false;
            } else if (IsNoiseLine(CString(line))) {
                continue;
            }
        }
        // When the buffer cannot grow, the lines gathered so far are still rendered.
        if (!collected.AppendBytes(line.data(), (LONG)line.size()))
            break;
    }
    int stopped = lines.Position();
    size_t n = (size_t)collected.GetLength();
    if (n == 0)
        return 0;
    char* source = collected.Flatten();
    if (!source)
        return 0;
    std::vector<char> decoded, converted;
    try {
        // Both buffers are zero-filled and hold 2 * n + 1 bytes, so the plain copies below leave a
        // terminated string without writing one.
        decoded.assign(2 * n + 1, 0);
        converted.assign(2 * n + 1, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    CMimeDecoder decoder;
    int count = 0;
    if (m_bodyEncoding == 1) {
        decoder.DecodeBase64(source, (int)n, (int)n, (BYTE*)decoded.data(), &count);
    } else if (m_bodyEncoding == 2) {
        decoder.DecodeQuotedPrintable(source, (int)n, decoded.data(), (int)n + 1, &count);
    } else {
        memcpy(decoded.data(), source, n);
    }
    // Detection must follow the transfer decoding, because base64 or quoted-printable text hides
    // the real bytes.
    switch (decoder.DetectJapaneseEncoding(decoded.data())) {
    case JAPANESE_JIS:
        decoder.JisToSjisBuffer(decoded.data(), converted.data());
        break;
    case JAPANESE_UTF8:
        decoder.Utf8ToSjisBuffer(decoded.data(), converted.data());
        break;
    case JAPANESE_EUC:
        // EUC text is converted only when CodePageFromUserLcid gives 932; otherwise it falls
        // through and is copied unchanged.
        if (CodePageFromUserLcid() == 932) {
            decoder.EucJpToSjisBuffer(decoded.data(), converted.data());
            break;
        }
        [[fallthrough]];
    default:
        memcpy(converted.data(), decoded.data(), strlen(decoded.data()));
        break;
    }
    CString body(converted.data());
    if (m_contentKind == MIME_CONTENT_HTML && m_htmlToText == 1) {
        // The order matters. SanitizeHtml and StripScripts remove elements together with their
        // content, while HtmlToText removes only the tags; run first, it would leave script and
        // style text in the body.
        SanitizeHtml(body);
        StripScripts(body);
        HtmlToText(body);
    }
    // HtmlToText keeps "<br>" as a marker, and this removes it. The replacement also runs for
    // parts that skipped the HTML steps.
    body.Replace("<br>", "");
    AppendBody(body.GetString(), (size_t)body.GetLength());
    return stopped;
}

// start is the offset behind the Content-Type value, or 0 without that header; the body copies and
// the boundary search begin there. The result is 1 when the chosen path produced something and 0
// otherwise.
int CMimeRenderer::ParseMessage()
{
    std::string_view text = Text();
    int start = ClassifyContentType(text, 0);
    if (start < 0)
        start = 0;
    // Eudora keeps attachments apart ("Attachment Converted" lines), but a
    // message it kept as received has its MIME parts.
    if (m_storeType == MIME_STORE_EUDORA && m_contentKind != MIME_CONTENT_MULTIPART) {
        // Forcing the HTML kind makes RenderBody apply its HTML steps to the stored text, whatever
        // type the header names.
        m_contentKind = MIME_CONTENT_HTML;
        CString body = CopyBody(start, (int)text.size() - start);
        if (body.IsEmpty())
            return 0;
        AddConvertedAttachment(body);
        if (!m_attachmentsOnly)
            RenderBody(body);
        return 1;
    }
    auto plainBody = [&]() {
        int disposition = Find(text, kDispositionAttachment);
        if (m_storeType == MIME_STORE_ALMAIL && disposition >= 0)
            AddAttachmentFromPart(text, 0);
        // The body ends where an attachment disposition begins. If that lies before start the
        // length is negative, CopyBody returns an empty string and the result is 0.
        int length = (disposition >= 0 ? disposition : (int)text.size()) - start;
        CString body = CopyBody(start, length);
        if (body.IsEmpty())
            return 0;
        if (!m_attachmentsOnly)
            RenderBody(body);
        return 1;
    };
    switch (m_contentKind) {
    case MIME_CONTENT_NONE: {
        // Only a uuencode header line ("begin", a blank, the mode) starts
        // the attachment; a body line that begins with the word stays text.
        int begin = Find(text, "\r\nbegin ");
        // The pattern is 8 characters long, so begin + 8 is the first character of the mode, which
        // must be an octal digit.
        while (begin >= 0 && !((size_t)begin + 8 < text.size() && text[(size_t)begin + 8] >= '0' &&
                               text[(size_t)begin + 8] <= '7'))
            begin = Find(text, "\r\nbegin ", begin + 1);
        if (begin < 0)
            return plainBody();
        int blank = Find(text, kBlankLine);
        // The text before the attachment runs from the blank line to the "begin" line, so the
        // blank line has to come first.
        if (blank < 0 || begin - blank <= 0)
            return 0;
        if (!m_attachmentsOnly)
            RenderBody(CopyBody(blank, begin - blank));
        return AddUuencodedAttachment(begin);
    }
    case MIME_CONTENT_TEXT:
        return plainBody();
    case MIME_CONTENT_HTML: {
        CString body = CopyBody(start, (int)text.size() - start);
        if (body.IsEmpty())
            return 0;
        if (!m_attachmentsOnly)
            RenderBody(body);
        return 1;
    }
    case MIME_CONTENT_MULTIPART:
        return ParseMultipart(start);
    case MIME_CONTENT_ALTERNATIVE:
        return ParseAlternative(CopyBody(start, (int)text.size() - start));
    case MIME_CONTENT_MESSAGE:
        return AddForwardedMessage(0);
    case MIME_CONTENT_IMAGE:
    case MIME_CONTENT_APPLICATION:
        return AddAttachmentFromPart(text, 0);
    default:
        return 0;
    }
}

// Walks the parts between delimiter lines of the message text: attachments get slots, text and
// HTML are rendered, and an alternative part goes to ParseAlternative. The result is 0 when no
// boundary is found or an attachment cannot be added.
int CMimeRenderer::ParseMultipart(int start)
{
    std::string_view text = Text();
    int at = FindNoCase(text, "boundary=", start);
    if (at < 0)
        return 0;
    at += 9;
    std::string boundary(View(Without(RestOfLine(text, at), ";\"")));
    if (boundary.empty())
        return 0;
    // RenderBody and AddAttachmentFromPart read m_boundary, so it is set for the duration of the
    // walk and the outer value is put back at the end. Every exit from the loop is therefore a
    // break, not a return.
    std::string outer = std::move(m_boundary);
    m_boundary = boundary;
    int pos = at;
    int blank = Find(text, kBlankLine, at);
    // Starting behind the header keeps the boundary parameter itself out of the delimiter search.
    if (blank >= 0)
        pos = blank + 2;
    int result = 1;
    while (pos < (int)text.size()) {
        int found = FindDelimiter(text, boundary, pos);
        if (found < 0) {
            // With no delimiter in the text at all, the whole message is rendered, unless a body
            // was rendered earlier.
            if (!m_bodyRendered && !m_attachmentsOnly)
                RenderBody(CString(text));
            break;
        }
        int partStart = found + 2 + (int)boundary.size();
        int next = FindDelimiter(text, boundary, partStart);
        int partLength = (next < 0 ? (int)text.size() : next) - partStart;
        if (partLength <= 0)
            break;
        std::string_view partText = text.substr((size_t)partStart, (size_t)partLength);
        // The closing delimiter leaves a remainder such as "--" and a line end, which has no
        // Content-Type, so the walk ends here.
        if (ClassifyContentType(partText, 0) < 0)
            break;
        // The part is copied only where its text is rendered.
        auto has = [&](const char* pattern) { return FindNoCase(partText, pattern, 0) >= 0; };
        // These tests come before the content kind, so a text part marked as an attachment gets a
        // slot and is not rendered into the body.
        if (has("-disposition: attachment;") || has("content-type: image/") || has("content-type: message/") ||
            has("content-type: application/")) {
            // partStart turns offsets within the part into offsets within the message, which is
            // what the slots store.
            if (!AddAttachmentFromPart(partText, partStart)) {
                result = 0;
                break;
            }
        } else if (m_contentKind == MIME_CONTENT_TEXT || m_contentKind == MIME_CONTENT_HTML) {
            if (!Contains(partText, kDispositionAttachment) && !m_attachmentsOnly)
                RenderBody(CString(partText));
        } else if (m_contentKind == MIME_CONTENT_ALTERNATIVE) {
            ParseAlternative(CString(partText));
            m_boundary = boundary;
        } else if (m_contentKind == MIME_CONTENT_MESSAGE) {
            AddForwardedMessage(0);
        }
        // This is the offset of the delimiter that ended the part, so the next round finds it
        // again as the opening one. partLength is above zero here, so the walk always advances.
        pos = partStart + partLength;
    }
    m_boundary = std::move(outer);
    return result;
}

// Renders each plain or HTML part of an alternative block, one after the other, without choosing
// between them. It works on its own copy, whose offsets do not relate to the message, and so adds
// no attachment slots.
int CMimeRenderer::ParseAlternative(const CString& source)
{
    std::string_view text = View(source);
    int at = Find(text, "boundary=");
    if (at < 0)
        return 0;
    at += 9;
    std::string boundary(View(Without(RestOfLine(text, at), "\";")));
    if (boundary.empty())
        return 0;
    // The boundary of the enclosing multipart is kept here and restored before returning, because
    // the caller's walk goes on after this block.
    std::string outer = std::move(m_boundary);
    m_boundary = boundary;
    int pos = at;
    int blank = Find(text, kBlankLine, at);
    if (blank >= 0)
        pos = blank + 2;
    for (;;) {
        int found = FindDelimiter(text, boundary, pos);
        if (found < 0)
            break;
        int partStart = found + 2 + (int)boundary.size();
        int next = FindDelimiter(text, boundary, partStart);
        int partLength = (next < 0 ? (int)text.size() : next) - partStart;
        if (partLength <= 0)
            break;
        // Also sets m_contentKind for this part, which the test below and RenderBody depend on.
        if (ClassifyContentType(text.substr((size_t)partStart, (size_t)partLength), 0) < 0)
            break;
        CString part = CopyTextRange(text, partStart, partLength);
        if (part.IsEmpty())
            break;
        if ((m_contentKind == MIME_CONTENT_TEXT || m_contentKind == MIME_CONTENT_HTML) && !m_attachmentsOnly)
            RenderBody(part);
        pos = partStart + partLength;
    }
    m_boundary = std::move(outer);
    return 1;
}

// Returns false once the table is full. Names longer than the slot are cut and always terminated.
bool CMimeRenderer::AddSlot(const CString& name, DWORD start, DWORD length, DWORD encoding)
{
    if (m_attachmentCount >= kMimeAttachmentSlots)
        return false;
    MimeAttachmentSlot& slot = m_attachments[m_attachmentCount];
    size_t n = std::min((size_t)name.GetLength(), sizeof slot.name - 1);
    memcpy(slot.name, name.GetString(), n);
    slot.name[n] = 0;
    // A slot never reaches past the message text.
    DWORD size = (DWORD)m_textLength;
    // start is clamped first, so size - slot.start cannot wrap. With 100 characters of text, a
    // start of 90 and a length of 50 give a slot of 90 and 10.
    slot.start = std::min(start, size);
    slot.length = std::min(length, size - slot.start);
    slot.encoding = encoding;
    ++m_attachmentCount;
    return true;
}

// Finds an attachment's name, encoding and data range in part; offset is where part begins in the
// message. Unless m_allAttachments is set, only the first attachment is accepted, and the 0
// returned for the next one makes ParseMultipart stop.
int CMimeRenderer::AddAttachmentFromPart(std::string_view part, int offset)
{
    if (m_attachmentCount >= kMimeAttachmentSlots || (m_attachmentCount > 0 && !m_allAttachments))
        return 0;
    CString encodingText;
    int at = Find(part, "Content-Transfer-Encoding:");
    // The 26 skips the header name. Without that header, the Content-Type line is given to
    // GetTransferEncodingKind instead.
    if (at >= 0) {
        encodingText = CString(RestOfLine(part, at + 26));
    } else {
        at = Find(part, "Content-Type:");
        if (at < 0)
            return 0;
        encodingText = CString(RestOfLine(part, at));
    }
    CMimeDecoder decoder;
    int encoding = decoder.GetTransferEncodingKind(encodingText);

    static const char* const kNameKeys[] = {"filename=", "name=", "Subject: "};
    int key = -1;
    // The keys are tried in order of preference, not of position, so a "filename=" wins over a
    // "name=" that stands earlier in the part.
    for (int k = 0; k < 3 && key < 0; ++k) {
        at = Find(part, kNameKeys[k]);
        if (at >= 0)
            key = k;
    }
    if (key < 0)
        return 0;
    int valueStart = at + (int)strlen(kNameKeys[key]);
    // The opening quote, when there is one.
    if ((size_t)valueStart < part.size() && part[(size_t)valueStart] == '"')
        ++valueStart;
    int nameEnd = LineEnd(part, valueStart);
    CString name = Without(part.substr((size_t)valueStart, (size_t)(nameEnd - valueStart)), "\"");
    name = DecodeWords(name, kMimeAttachmentNameSize);
    // A name taken from the subject gets the extension ".dat", except for a message/partial part.
    if (key == 2 && !Contains(part, "message/partial;"))
        name += ".dat";

    int next = AfterLineEnd(part, nameEnd);
    int dataStart;
    // An empty line directly after the name line means the data follows it. Otherwise more header
    // lines come first, and the data begins 4 characters after the next blank line.
    if ((size_t)next < part.size() && (part[(size_t)next] == '\r' || part[(size_t)next] == '\n')) {
        dataStart = AfterLineEnd(part, next);
    } else {
        int blank = Find(part, kBlankLine, at);
        if (blank < 0)
            return 0;
        dataStart = blank + 4;
    }
    // The line end before a delimiter line belongs to the delimiter.
    int dataEnd = (int)part.size();
    if (!m_boundary.empty()) {
        if (dataEnd - dataStart >= 2 && part.substr((size_t)dataEnd - 2) == std::string_view("\r\n"))
            dataEnd -= 2;
        else if (dataEnd > dataStart && (part[(size_t)dataEnd - 1] == '\n' || part[(size_t)dataEnd - 1] == '\r'))
            dataEnd -= 1;
    }
    // Removing the line end or an empty part must not give a negative length, which the cast to
    // DWORD would turn into a huge one.
    if (dataEnd < dataStart)
        dataEnd = dataStart;
    return AddSlot(name, (DWORD)(dataStart + offset), (DWORD)(dataEnd - dataStart), (DWORD)encoding) ? 1 : 0;
}

// The slot covers the whole uuencoded block, from "begin" up to and including "end", or to the end
// of the text when "end" is missing. offset may point at the line end before "begin", because the
// word is searched again.
int CMimeRenderer::AddUuencodedAttachment(int offset)
{
    std::string_view text = Text();
    int at = Find(text, "begin ", offset);
    if (at < 0)
        return 0;
    int nameEnd = LineEnd(text, at + 6);
    std::string_view value = text.substr((size_t)at + 6, (size_t)(nameEnd - at - 6));
    // The mode digits are not part of the name.
    size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '7')
        ++digits;
    // For "644 a.txt" there are 3 digits and a blank, so 4 characters go and "a.txt" remains.
    // Digits without a blank after them are part of the name and stay.
    if (digits > 0 && digits < value.size() && value[digits] == ' ')
        value.remove_prefix(digits + 1);
    CString name = DecodeWords(Without(value, "\""), kMimeAttachmentNameSize);
    int end = Find(text, "\r\nend", nameEnd);
    // The 5 is the length of the CR LF and "end".
    int length = (end < 0 ? (int)text.size() : end + 5) - at;
    return AddSlot(name, (DWORD)at, (DWORD)length, MIME_ENCODING_UUENCODE) ? 1 : 0;
}

int CMimeRenderer::AddConvertedAttachment(const CString& body)
{
    std::string_view text = View(body);
    int at = Find(text, "Attachment Converted:");
    if (at < 0)
        return 0;
    CString name(RestOfLine(text, at + 21));
    name.Trim();
    // The message holds only the attachment's name, not its data, so start and length are 0.
    return AddSlot(DecodeWords(name, kMimeAttachmentNameSize), 0, 0, MIME_ENCODING_NONE) ? 1 : 0;
}

// Adds the forwarded text as an attachment named after its subject. The header needs a "Subject:"
// line, else the result is 0; without a Content-Transfer-Encoding it returns 1 but adds no slot.
int CMimeRenderer::AddForwardedMessage(int offset)
{
    std::string_view text = Text();
    if (offset < 0 || (size_t)offset > text.size())
        return 0;
    std::string_view rest = text.substr((size_t)offset);
    CString header = GetHeaderPart(rest);
    std::string_view head = View(header);
    int at = Find(head, "Subject:");
    if (at < 0)
        return 0;
    CString subject(RestOfLine(head, at + 8));
    subject.Trim();
    subject = DecodeWords(subject, kMimeAttachmentNameSize);
    TrimQuotes(subject);
    int cte = Find(head, "Content-Transfer-Encoding:");
    if (cte < 0)
        return 1;
    CMimeDecoder decoder;
    int encoding = decoder.GetTransferEncodingKind(CString(RestOfLine(head, cte + 26)));
    // GetHeaderPart stops before the blank line, so the slot starts at that blank line and runs to
    // the end of the text.
    DWORD start = (DWORD)(offset + header.GetLength());
    return AddSlot(subject + ".dat", start, (DWORD)m_textLength - start, (DWORD)encoding) ? 1 : 0;
}

// Removes the listed elements, blanks the listed attributes with spaces and cuts trailing blank
// lines. Matching is done on a folded copy of equal length, so one offset serves both strings.
void CMimeRenderer::SanitizeHtml(CString& textString)
{
    std::string_view text = View(textString);
    // Trailing blank lines shrink to one line end.
    while (text.size() >= 4 && text.substr(text.size() - 4) == kBlankLine)
        text.remove_suffix(2);
    std::string lower(text);
    for (size_t i = 0; i < lower.size(); ++i) {
        BYTE c = (BYTE)lower[i];
        // A byte after one from 0x80 up may be the second half of a double-byte character, as in
        // Shift_JIS, where it can look like an ASCII letter; it is left unfolded so that it is not
        // taken for part of a tag.
        if (c < 0x80 && (i == 0 || (BYTE)text[i - 1] < 0x80))
            lower[i] = Lower((char)c);
    }
    std::string_view folded = lower;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool removed = false;
        for (size_t e = 0; e < std::size(kElements); ++e) {
            if (!StartsAt(folded, i, kElements[e].start))
                continue;
            size_t end = folded.find(kElements[e].end, i);
            // An element that is never closed takes the rest of the text with it.
            if (end == std::string_view::npos) {
                i = text.size();
            } else {
                // For the attribute entries the ">" is left for the copy below: <a href="x">T</a>
                // becomes <a >T</a>. The other entries lose their end marker as well.
                i = e < 4 ? end : end + strlen(kElements[e].end);
            }
            removed = true;
            break;
        }
        if (removed)
            continue;
        bool blanked = false;
        for (const char* attribute : kBlankedAttributes) {
            if (!StartsAt(folded, i, attribute))
                continue;
            size_t n = strlen(attribute);
            out.append(n, ' ');
            i += n;
            blanked = true;
            break;
        }
        if (blanked)
            continue;
        if (StartsAt(folded, i, "<applet")) {
            out += '<';
            out.append(6, ' ');
            i += 7;
            continue;
        }
        out += text[i++];
    }
    // text is a view into textString, so the string is replaced only after the last read.
    textString = CString(std::move(out));
}

void CMimeRenderer::StripScripts(CString& textString)
{
    std::string_view text = View(textString);
    std::string lower = LowerCopy(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    // The next "</script>" is searched again only once it lies behind the
    // offset, so that unclosed blocks keep the pass linear.
    size_t close = 0;
    bool closeKnown = false;
    while (i < text.size()) {
        // When no "</script>" follows, only the 7 characters of "<script" are dropped and the text
        // after them is kept.
        if (lower.compare(i, 7, "<script") == 0) {
            i += 7;
            if (!closeKnown || (close != std::string::npos && close < i)) {
                close = lower.find("</script>", i);
                closeKnown = true;
            }
            if (close != std::string::npos)
                i = close + 9;
            if (i >= text.size())
                break;
        }
        out += text[i++];
    }
    textString = CString(std::move(out));
}

// Drops tags, replaces entities and narrows the blanks around them, in a single pass. "<br>" in
// lower case is passed through for RenderBody to handle.
void CMimeRenderer::HtmlToText(CString& textString)
{
    std::string_view text = View(textString);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    while (i < text.size()) {
        if (text[i] == '<') {
            if (StartsAt(text, i, "<br>")) {
                out += "<br>";
                i += 4;
                continue;
            }
            size_t close = text.find('>', i);
            // A "<" without a later ">" ends the output; the text from there on is dropped.
            if (close == std::string_view::npos)
                break;
            i = close + 1;
            const size_t before = i;
            skipBlanks();
            if (i >= text.size())
                break;
            // Another tag or an entity follows, so the loop starts over to handle it, and the
            // blanks between are dropped.
            if (text[i] == '<' || text[i] == '&')
                continue;
            // Blanks between a tag and a word inside a line are one space
            // ("<b>a</b> b" is "a b").
            if (i > before && !out.empty() && out.back() != ' ' && out.back() != '\n' && out.back() != '>')
                out += ' ';
        }
        bool entity = false;
        for (const Entity& e : kEntities) {
            if (!StartsAt(text, i, e.text))
                continue;
            out += e.replacement;
            i += strlen(e.text);
            entity = true;
            break;
        }
        if (entity) {
            size_t before = i;
            skipBlanks();
            // A run of blanks after an entity becomes one space, so "&copy;   2" gives "(C) 2".
            if (i > before)
                out += ' ';
            if (i >= text.size())
                break;
            if (text[i] == '<' || text[i] == '&')
                continue;
        }
        // Reached for ordinary text and for the first character after a tag or entity; i is below
        // text.size() here because the branches above leave the loop at the end.
        out += text[i++];
    }
    textString = CString(std::move(out));
}
