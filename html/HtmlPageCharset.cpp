#include "html/HtmlPageCharset.h"

#include "mail/mime/MimeDecoder.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The declaration is looked for in the page's first bytes only, as
// browsers do; a head longer than this is read by the byte tests.
constexpr size_t kDeclarationWindow = 8192;

bool HasUtf8Mark(std::string_view page)
{
    return page.size() >= 3 && (unsigned char)page[0] == 0xEF && (unsigned char)page[1] == 0xBB &&
           (unsigned char)page[2] == 0xBF;
}

std::string Lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = (char)tolower((unsigned char)c);
    return out;
}

// Valid UTF-8 with at least one character beyond ASCII.
bool IsUtf8Text(std::string_view page)
{
    const auto* s = reinterpret_cast<const unsigned char*>(page.data());
    const size_t n = page.size();
    bool wide = false;
    for (size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t need;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1;
        else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else
            return false;
        if (i + need >= n)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k <= need; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        wide = true;
        i += need + 1;
    }
    return wide;
}

// Every 8-bit byte belongs to a well-formed character of the code.
bool IsEucJpText(std::string_view page)
{
    const auto* s = reinterpret_cast<const unsigned char*>(page.data());
    const size_t n = page.size();
    auto high = [&](size_t i) { return i < n && s[i] >= 0xA1 && s[i] <= 0xFE; };
    for (size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80)
            ++i;
        else if (b == 0x8E && i + 1 < n && s[i + 1] >= 0xA1 && s[i + 1] <= 0xDF)
            i += 2;
        else if (b == 0x8F && high(i + 1) && high(i + 2))
            i += 3;
        else if (high(i) && high(i + 1))
            i += 2;
        else
            return false;
    }
    return true;
}

bool IsShiftJisText(std::string_view page)
{
    const auto* s = reinterpret_cast<const unsigned char*>(page.data());
    const size_t n = page.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
            ++i;
            continue;
        }
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (!lead || i + 1 >= n || s[i + 1] < 0x40 || s[i + 1] == 0x7F || s[i + 1] > 0xFC)
            return false;
        i += 2;
    }
    return true;
}

bool HasJisEscape(std::string_view page)
{
    for (size_t at = page.find('\x1B'); at != std::string_view::npos; at = page.find('\x1B', at + 1)) {
        if (at + 2 < page.size() && (page[at + 1] == '$' || (page[at + 1] == '(' && page[at + 2] == 'I')))
            return true;
    }
    return false;
}

// The value after "charset" or "encoding" at from: optional blanks, '=',
// optional blanks and a quote, then the label's characters.
std::string LabelAfter(std::string_view tag, size_t from)
{
    size_t at = from;
    while (at < tag.size() && isspace((unsigned char)tag[at]))
        ++at;
    if (at >= tag.size() || tag[at] != '=')
        return std::string();
    ++at;
    while (at < tag.size() && (isspace((unsigned char)tag[at]) || tag[at] == '"' || tag[at] == '\''))
        ++at;
    size_t end = at;
    while (end < tag.size() && (isalnum((unsigned char)tag[end]) || strchr("-_.:", tag[end])))
        ++end;
    return std::string(tag.substr(at, end - at));
}

std::string ToCodePage932(std::string_view page, HtmlPageCharset charset)
{
    const std::string text(page);
    CMimeDecoder decoder;
    CString converted;
    switch (charset) {
    case HtmlPageCharset::Utf8: return Utf8ToAnsi(text);
    case HtmlPageCharset::Western: return WideToAnsiString(AnsiToWide(text, 1252));
    case HtmlPageCharset::EucJp: decoder.EucJpToSjisString(text.c_str(), converted); break;
    case HtmlPageCharset::Iso2022Jp: decoder.JisToSjisString(text.c_str(), converted); break;
    default: return text;
    }
    return std::string(converted.GetString(), (size_t)converted.GetLength());
}

} // namespace

bool HtmlCharsetFromLabel(std::string_view label, HtmlPageCharset& charset)
{
    static const struct {
        const char* label;
        HtmlPageCharset charset;
    } kLabels[] = {
        {"utf-8", HtmlPageCharset::Utf8},          {"utf8", HtmlPageCharset::Utf8},
        {"unicode-1-1-utf-8", HtmlPageCharset::Utf8}, {"shift_jis", HtmlPageCharset::ShiftJis},
        {"shift-jis", HtmlPageCharset::ShiftJis},  {"sjis", HtmlPageCharset::ShiftJis},
        {"x-sjis", HtmlPageCharset::ShiftJis},     {"windows-31j", HtmlPageCharset::ShiftJis},
        {"cp932", HtmlPageCharset::ShiftJis},      {"ms932", HtmlPageCharset::ShiftJis},
        {"ms_kanji", HtmlPageCharset::ShiftJis},   {"csshiftjis", HtmlPageCharset::ShiftJis},
        {"euc-jp", HtmlPageCharset::EucJp},        {"x-euc-jp", HtmlPageCharset::EucJp},
        {"eucjp", HtmlPageCharset::EucJp},         {"cseucpkdfmtjapanese", HtmlPageCharset::EucJp},
        {"iso-2022-jp", HtmlPageCharset::Iso2022Jp}, {"csiso2022jp", HtmlPageCharset::Iso2022Jp},
        {"iso-8859-1", HtmlPageCharset::Western},  {"iso8859-1", HtmlPageCharset::Western},
        {"latin1", HtmlPageCharset::Western},      {"l1", HtmlPageCharset::Western},
        {"windows-1252", HtmlPageCharset::Western}, {"cp1252", HtmlPageCharset::Western},
        {"us-ascii", HtmlPageCharset::Western},    {"ascii", HtmlPageCharset::Western},
        {"iso-8859-15", HtmlPageCharset::Western},
    };
    const std::string lowered = Lowered(label);
    for (const auto& row : kLabels) {
        if (lowered == row.label) {
            charset = row.charset;
            return true;
        }
    }
    return false;
}

std::string DeclaredHtmlCharset(std::string_view page)
{
    const std::string head = Lowered(page.substr(0, std::min(page.size(), kDeclarationWindow)));
    if (head.compare(0, 5, "<?xml") == 0) {
        const size_t end = head.find("?>");
        const size_t at = head.find("encoding");
        if (at != std::string::npos && at < end) {
            std::string label = LabelAfter(std::string_view(page).substr(0, end), at + 8);
            if (!label.empty())
                return label;
        }
    }
    for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const size_t end = std::min(head.find('>', at), head.size());
        for (size_t c = head.find("charset", at); c != std::string::npos && c < end;
             c = head.find("charset", c + 7)) {
            std::string label = LabelAfter(std::string_view(page).substr(0, end), c + 7);
            if (!label.empty())
                return label;
        }
    }
    return std::string();
}

HtmlPageCharset FindHtmlPageCharset(std::string_view page)
{
    if (HasUtf8Mark(page))
        return HtmlPageCharset::Utf8;
    const bool utf8 = IsUtf8Text(page);
    HtmlPageCharset declared;
    if (HtmlCharsetFromLabel(DeclaredHtmlCharset(page), declared)) {
        // A page saved in another code without its declaration changed
        // still reads: a UTF-8 label on bytes that are not UTF-8 is not
        // taken.
        if (declared != HtmlPageCharset::Utf8 || utf8)
            return declared;
    }
    if (HasJisEscape(page))
        return HtmlPageCharset::Iso2022Jp;
    if (utf8)
        return HtmlPageCharset::Utf8;
    if (std::none_of(page.begin(), page.end(), [](char c) { return (unsigned char)c >= 0x80; }))
        return HtmlPageCharset::Ascii;
    // What the bytes are valid in decides; the first clue only when both are.
    const bool euc = IsEucJpText(page), sjis = IsShiftJisText(page);
    if (euc != sjis)
        return euc ? HtmlPageCharset::EucJp : HtmlPageCharset::ShiftJis;
    const std::string text(page);
    switch (CMimeDecoder().DetectJapaneseEncoding(text.c_str())) {
    case JAPANESE_EUC: return HtmlPageCharset::EucJp;
    default: return HtmlPageCharset::ShiftJis;
    }
}

std::string DecodeHtmlPage(std::string_view page)
{
    const HtmlPageCharset charset = FindHtmlPageCharset(page);
    if (HasUtf8Mark(page))
        page.remove_prefix(3);
    return ToCodePage932(page, charset);
}
