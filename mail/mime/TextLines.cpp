#include "mail/mime/TextLines.h"

#include "mail/mime/MimeDecoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

CString ExtractLine(const char* text, int offset, int* next)
{
    if (!text || offset < 0)
        return CString();
    // The offset must lie within the text.
    if (strnlen(text, (size_t)offset) < (size_t)offset)
        return CString();
    const char* rest = text + offset;
    if (!*rest)
        return CString();
    int length;
    int advance;
    if (const char* cr = strchr(rest, '\r')) {
        length = (int)(cr - rest);
        advance = length + (cr[1] == '\n' ? 2 : 1);
    } else if (const char* lf = strchr(rest, '\n')) {
        length = (int)(lf - rest);
        advance = length + 1;
    } else {
        length = (int)strlen(rest);
        advance = length;
    }
    if (next)
        *next = offset + advance;
    return CString(rest, length);
}

CString ExtractLineWithout(const CString& text, int offset, int* next, char ch)
{
    CString line = ExtractLine(text.GetString(), offset, next);
    if (ch)
        line.Remove(ch);
    return line;
}

CString ExtractLineWithEnd(const CString& text, int offset, int* next)
{
    int after = offset;
    CString line = ExtractLine(text.GetString(), offset, &after);
    if (next)
        *next = after;
    int end = offset + line.GetLength();
    if (end < 0 || end >= text.GetLength())
        return line;
    const char* s = text.GetString();
    if (s[end] == '\r' && end + 1 < text.GetLength() && s[end + 1] == '\n')
        line += "\r\n";
    else if (s[end] == '\n' || s[end] == '\r')
        line += s[end];
    return line;
}

CString ExtractLineEnsureEnd(const CString& text, int offset, int* next)
{
    CString line = ExtractLineWithEnd(text, offset, next);
    int n = line.GetLength();
    if (n > 0 && line[n - 1] != '\n' && line[n - 1] != '\r')
        line += "\r\n";
    return line;
}

CString ExtractLineAt(const char* text, int offset)
{
    return ExtractLine(text, offset, nullptr);
}

CString GetLine(const CString& text, int offset)
{
    return ExtractLineWithout(text, offset, nullptr, 0);
}

CString PopAddressItem(CString& list)
{
    if (list.IsEmpty())
        return CString();
    list.TrimLeft();
    int at = list.Find(',');
    if (at < 0)
        at = list.Find(';');
    CString item;
    if (at >= 0) {
        item = list.Left(at);
        list = list.Mid(at + 1);
    } else {
        item = list;
        list.Empty();
    }
    if (!item.IsEmpty() && item[0] == '"') {
        int close = item.Find('"', 1);
        if (close >= 0)
            item = item.Mid(1, close - 1);
    }
    item.Trim();
    return item;
}

CString GetHeaderAddressList(const CString& header, const char* keyword, int maxLength)
{
    CString text = maxLength >= 0 && header.GetLength() > maxLength ? header.Left(maxLength) : header;
    int at = text.Find(keyword);
    if (at < 0)
        return CString();
    int offset = at + (int)strlen(keyword);
    CString value;
    CMimeDecoder decoder;
    for (;;) {
        int next = offset;
        CString line = ExtractLineWithout(text, offset, &next, 0);
        size_t size = 3 * (size_t)line.GetLength() + 1;
        char* buffer = (char*)calloc(size, 1);
        if (!buffer)
            break;
        decoder.DecodeEncodedWords(line.GetString(), buffer, (int)size);
        size_t n = strlen(buffer);
        while (n > 0 && (BYTE)buffer[n - 1] <= 0x20)
            --n;
        CString decoded(buffer, (int)n);
        free(buffer);
        if (decoded.IsEmpty())
            break;
        value += decoded;
        if (decoded[decoded.GetLength() - 1] != ',')
            break;
        if (next == offset)
            break;
        offset = next;
    }
    CString result;
    bool first = true;
    do {
        CString item = PopAddressItem(value);
        if (!first)
            result += "; ";
        result += item;
        first = false;
    } while (!value.IsEmpty());
    return result;
}

CString RtfEscapeBytes(const BYTE* bytes, int length)
{
    std::string out;
    if (!bytes || length <= 0)
        return CString();
    char hex[16];
    for (int i = 0; i < length; ++i) {
        BYTE b = bytes[i];
        if (b >= 0x80 && i + 1 < length) {
            snprintf(hex, sizeof hex, "\\'%2x\\'%2x", b, bytes[i + 1]);
            out += hex;
            ++i;
        } else if (b >= 0x80) {
            snprintf(hex, sizeof hex, "\\'%2x", b);
            out += hex;
        } else if (b == '\\' || b == '{' || b == '}') {
            out += '\\';
            out += (char)b;
        } else {
            out += (char)b;
        }
    }
    return CString(out.data(), (int)out.size());
}

CString RtfEscapeString(const CString& text)
{
    return RtfEscapeBytes((const BYTE*)text.GetString(), text.GetLength());
}

std::string WithCrLfLineEnds(std::string_view text)
{
    std::string out;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        if (at > 0 && text[at - 1] == '\r')
            continue;
        if (out.empty())
            out.reserve(text.size() + text.size() / 32 + 2);
        out.append(text.data() + start, at - start);
        out += "\r\n";
        start = at + 1;
    }
    if (start == 0)
        return std::string(text);
    out.append(text.data() + start, text.size() - start);
    return out;
}

bool HasLoneLineFeed(std::string_view text)
{
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r')
            return true;
    return false;
}

void MakeCrLfLineEnds(std::string& text)
{
    if (HasLoneLineFeed(text))
        text = WithCrLfLineEnds(text);
}
