// Text output and line layout of the Word text conversion.
#include "doctext/WordTextSink.h"

#include "doctext/WordChars.h"
#include "mail/mime/MimeDecoder.h"

#include <cstdlib>

void CWordTextSink::NewLine()
{
    ++m_lines;
    m_text += '\n';
}

void CWordTextSink::PrintLine(const std::string& utf8, int indentColumns)
{
    NewLine();
    if (utf8.empty())
        return;
    if (indentColumns > 0)
        m_text.append((size_t)indentColumns, ' ');
    char* out = nullptr;
    int outLength = 0;
    if (ConvertUtf8ToAnsi(utf8.data(), (int)utf8.size(), &out, &outLength, 0) && out)
        m_text.append(out, (size_t)outLength);
    free(out);
}

void CWordTextSink::PrintAlignedLine(const std::string& utf8, int lineColumns, int alignment)
{
    std::string text = utf8;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    int used = Utf8Columns(text.data(), text.size());
    int indent = 0;
    if (lineColumns >= 45 && lineColumns <= 145 && used > 0) {
        int free = lineColumns - used;
        if (alignment == 1 && free / 2 > 0)
            indent = free / 2;
        else if (alignment == 2 && free > 0)
            indent = free;
    }
    PrintLine(text, indent);
}

int FindBreakPosition(const std::string& text)
{
    for (int i = (int)text.size() - 1; i >= 1; --i) {
        if (text[(size_t)i] == ' ')
            return i;
        if (text[(size_t)i] == '-' && text[(size_t)i - 1] != ' ')
            return i;
    }
    return -1;
}
