#include "mail/stores/MailMessageParser.h"

#include "mail/mime/MimeDecoder.h"
#include "mail/mime/MimeRenderer.h"
#include "mail/mime/TextLines.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {
const char* const kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                 "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The month number 1-12 of the first three characters, 0 for none.
int MonthOf(const std::string& text, size_t at)
{
    if (at + 3 > text.size())
        return 0;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i)
            same = tolower((unsigned char)text[at + i]) == kMonths[m][i];
        if (same)
            return m + 1;
    }
    return 0;
}

std::string TwoDigits(int value)
{
    char buffer[4] = {(char)('0' + value / 10), (char)('0' + value % 10), 0, 0};
    return buffer;
}

bool AllDigits(const std::string& text, size_t count)
{
    if (text.size() < count)
        return false;
    return std::all_of(text.begin(), text.begin() + (ptrdiff_t)count, IsDigit);
}

void WriteDate(char* out, const std::string& year, const std::string& month, const std::string& day,
               const std::string& time)
{
    std::string text = year.substr(0, 4) + "-" + month + "-" + day.substr(0, 2) + " " + time.substr(0, 8);
    size_t n = std::min(text.size(), (size_t)kMailDateSize - 1);
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool StartsWithNoCase(const std::string& line, const char* keyword)
{
    size_t n = strlen(keyword);
    if (line.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (toupper((unsigned char)line[i]) != keyword[i])
            return false;
    return true;
}

std::string TrimLeft(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

// Encoded words decoded; the text as it stands when a word is malformed.
bool DecodeWords(const std::string& text, std::string& out)
{
    size_t capacity = text.size() * 2 + 1;
    std::vector<char> buffer;
    try {
        buffer.assign(capacity, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    CMimeDecoder decoder;
    if (decoder.DecodeEncodedWords(text.c_str(), buffer.data(), (int)capacity))
        out.assign(buffer.data(), strnlen(buffer.data(), capacity));
    else
        out = text;
    return true;
}

// The display name, or the bare address, of a From or To value.
std::string AddressText(std::string value)
{
    for (size_t i = 0; i < 2 && i < value.size(); ++i)
        if (value[i] == '"')
            value[i] = ' ';
    size_t angle = value.find('<');
    if (angle != std::string::npos && angle <= 2)
        value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '<' || c == '>'; }),
                    value.end());
    else if (angle != std::string::npos)
        value.resize(angle);
    return TrimLeft(value);
}

void CopyText(char* out, const std::string& text)
{
    size_t n = std::min(text.size(), (size_t)kMailTextSize - 1);
    n = strnlen(text.c_str(), n);
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The line at *pos of text[0, length): a line ends at CR or LF, CR LF is
// one end; *pos moves past it.
std::string NextLine(const char* text, int length, int* pos)
{
    int start = *pos;
    int end = start;
    while (end < length && text[end] != '\r' && text[end] != '\n' && text[end] != '\0')
        ++end;
    int next = end;
    if (next < length && text[next] == '\0')
        next = length;
    else if (next < length && text[next] == '\r')
        next += next + 1 < length && text[next + 1] == '\n' ? 2 : 1;
    else if (next < length)
        ++next;
    *pos = next;
    return std::string(text + start, (size_t)(end - start));
}

// Offset of pattern in text[0, length), or -1.
int FindBytes(const char* text, int length, const char* pattern)
{
    std::string_view hay(text, (size_t)length);
    size_t at = hay.find(pattern);
    return at == std::string_view::npos ? -1 : (int)at;
}
} // namespace

std::string Unquote(std::string text)
{
    if (!text.empty() && text[0] == '"')
        text[0] = ' ';
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    if (text.size() >= 2 && text[text.size() - 2] == '"')
        text.resize(text.size() - 2);
    return text;
}

int ParseRfcDate(const char* input, char* out)
{
    if (!input || !out)
        return 0;
    const std::string text(input);
    size_t pos = 0;
    while (pos < text.size() && !IsDigit(text[pos]))
        ++pos;
    std::string day;
    while (pos < text.size() && IsDigit(text[pos]))
        day += text[pos++];
    if (day.size() == 1)
        day = "0" + day;
    ++pos;
    int month = MonthOf(text, pos);
    std::string monthText = TwoDigits(month ? month : 1);
    pos += 4;
    std::string digits;
    while (digits.size() < 4 && pos < text.size() && IsDigit(text[pos]))
        digits += text[pos++];
    std::string year = digits;
    if (digits.size() < 4)
        year = (digits.empty() || digits[0] < '1' ? "20" : "19") + digits;
    ++pos;
    if (!AllDigits(year, 4) || !AllDigits(day, 2))
        return 0;
    WriteDate(out, year, monthText, day, pos < text.size() ? text.substr(pos, 8) : std::string());
    return 1;
}

int ParseAscDate(const char* input, char* out)
{
    if (!input || !out)
        return 0;
    const std::string original(input);
    std::string text = original;
    size_t cst = original.find("CST");
    if (cst != std::string::npos)
        text = original.substr(0, cst) + original.substr(std::min(original.size(), cst + 4));
    size_t gmt = original.find("GMT");
    if (gmt != std::string::npos)
        text = original.substr(0, gmt) + original.substr(std::min(original.size(), gmt + 4));

    std::vector<std::string> tokens;
    std::string token;
    for (char c : text) {
        if (isalnum((unsigned char)c) || c == ':' || (unsigned char)c >= 0x80) {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(token);
            token.clear();
        }
        if (tokens.size() == 5)
            break;
    }
    if (!token.empty() && tokens.size() < 5)
        tokens.push_back(token);
    tokens.resize(5);

    int month = MonthOf(tokens[1], 0);
    if (!month) {
        ParseRfcDate(text.c_str(), out);
        return 1;
    }
    const std::string& dayToken = tokens[2];
    std::string day = dayToken.size() >= 2 && IsDigit(dayToken[1]) ? dayToken.substr(0, 2)
                                                                    : "0" + dayToken.substr(0, 1);
    std::string year = tokens[4].substr(0, 4);
    if (!AllDigits(year, 4) || !AllDigits(day, 2))
        return 0;
    WriteDate(out, year, TwoDigits(month), day, tokens[3]);
    return 1;
}

void ParseMailDate(const char* text, char* out)
{
    if (!text || !out)
        return;
    if (strnlen(text, 5) >= 5 && text[4] == ',')
        ParseRfcDate(text, out);
    else
        ParseAscDate(text, out);
}

int ParseMessageIntoRecord(int storeType, const char* text, int length, CMailMessageRecord* record,
                           int rendererOption)
{
    if (!text || !record || length < 7)
        return 0;
    std::string from, to, subject, date;
    int pos = 0;
    while (pos < length) {
        std::string line = TrimLeft(NextLine(text, length, &pos));
        if (line.empty())
            break;
        if (StartsWithNoCase(line, "FROM:"))
            from = TrimLeft(line.substr(5));
        else if (StartsWithNoCase(line, "TO:"))
            to = TrimLeft(line.substr(3));
        else if (StartsWithNoCase(line, "SUBJECT:"))
            subject = TrimLeft(line.substr(8));
        else if (StartsWithNoCase(line, "DATE:"))
            date = line.substr(5);
    }

    if (from.empty() || from[0] == '>')
        return 0;
    std::string decoded;
    if (!DecodeWords(AddressText(from), decoded) || (!decoded.empty() && decoded[0] == '/'))
        return 0;
    CopyText(record->from, Unquote(decoded));

    if (!to.empty()) {
        if (to[0] == '>')
            return 0;
        if (!DecodeWords(AddressText(to), decoded))
            return 0;
        if (decoded.empty() || decoded[0] != '/')
            CopyText(record->to, Unquote(decoded));
    }

    if (!subject.empty()) {
        if (subject[0] == '>')
            return 0;
        if (!DecodeWords(subject, decoded))
            return 0;
        CopyText(record->subject, decoded);
    }

    // The Date field where the message has one; a Eudora message without
    // one is dated by its separator line.
    if (!date.empty())
        ParseMailDate(date.c_str(), record->date);
    if (storeType == MIME_STORE_EUDORA && !record->date[0]) {
        static const char kSeparator[] = "From ???@??? ";
        int at = FindBytes(text, length, kSeparator);
        if (at >= 0) {
            int linePos = at;
            std::string line = NextLine(text, length, &linePos);
            ParseMailDate(line.substr(sizeof kSeparator - 1).c_str(), record->date);
        }
    }

    // The keywords are looked for in any case up to the first zero byte.
    const std::string_view head(text, strnlen(text, (size_t)length));
    auto has = [&](const char* keyword) { return CMimeRenderer::FindNoCase(head, keyword, 0) >= 0; };
    if (has("-disposition: attachment;") || has("content-type: image/") || has("content-type: message/") ||
        has("content-type: application/")) {
        // The renderer reads the text where it lies unless lines end in LF alone.
        std::string_view message(text, (size_t)length);
        std::string converted;
        if (HasLoneLineFeed(message)) {
            converted = WithCrLfLineEnds(message);
            message = converted;
        }
        CMimeRenderer renderer(message, (int)message.size(), rendererOption, storeType, 1, 1);
        record->TakeAttachments(renderer);
    }
    return 1;
}
