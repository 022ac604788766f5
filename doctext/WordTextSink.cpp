// Text output and line layout of the Word text conversion.
#include "doctext/WordTextSink.h"

#include "doctext/WordChars.h"
#include "doctext/WordMeasure.h"
#include "mail/mime/MimeDecoder.h"

#include <cstdio>
#include <cstdlib>

namespace {
const long kColumn = 6400;
}

long MeasureText(const std::string& text, const OutputString& attributes)
{
    return MeasureText(text.data(), text.size(), attributes.font, attributes.size);
}

void CWordTextSink::NewLine()
{
    ++m_lines;
    m_text += '\n';
}

void CWordTextSink::LineBreak(int size)
{
    if (size >= 8 && size <= 240)
        NewLine();
}

void CWordTextSink::BeforeParagraph(long beforeSpace)
{
    if (beforeSpace > 5999)
        NewLine();
}

void CWordTextSink::EndParagraph(int size, long afterSpace)
{
    if (size < 8 || size > 240 || afterSpace < 0)
        return;
    if (m_indent > 0)
        NewLine();
    if (afterSpace > 5999)
        NewLine();
}

void CWordTextSink::EndPage(long afterSpace)
{
    if (afterSpace < 0)
        return;
    if (m_indent > 0)
        NewLine();
    if (afterSpace > 5999)
        NewLine();
}

void CWordTextSink::SetIndentation(long mp)
{
    long units = (mp * 16 + 12) / 25;
    m_indent = units > 0 ? units : 0;
}

void CWordTextSink::Append(const std::string& utf8)
{
    // Characters the ANSI code page cannot hold travel as its run-local codes;
    // only a character with no code left becomes "?".
    std::string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = (unsigned char)utf8[i];
        size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        n = std::min(n, utf8.size() - i);
        if (n == 1) {
            text += (char)lead;
        } else {
            char buffer[8];
            char* out = buffer;
            int outLength = 0;
            if (ConvertUtf8ToAnsi(utf8.data() + i, (int)n, &out, &outLength, (int)sizeof buffer) && outLength > 0)
                text.append(buffer, (size_t)outLength);
            else
                text += '?';
        }
        i += n;
    }
    m_text += text;
}

void CWordTextSink::PrintLine(OutputLine& line)
{
    int height = 8;
    for (const OutputString& s : line)
        height = std::max<int>(height, s.size);
    LineBreak(height);
    for (const OutputString& s : line) {
        if (s.text.empty() || s.text.find('\0') != std::string::npos)
            continue;
        if (m_lastIndented != m_lines) {
            m_lastIndented = m_lines;
            long spaces = (m_indent + 2048) / 4096;
            if (spaces > 0)
                m_text.append((size_t)spaces, ' ');
        }
        Append(s.text);
    }
    m_indent = 0;
}

long TrimLine(OutputLine& line)
{
    if (!line.empty()) {
        std::string& t = line.back().text;
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n'))
            t.pop_back();
        line.back().width = MeasureText(t, line.back());
    }
    long sum = 0;
    for (const OutputString& s : line)
        sum += s.width;
    return sum < 0 ? 0 : sum;
}

void CWordTextSink::PrintAlignedLine(OutputLine& line, long lineWidth, int alignment)
{
    if (lineWidth < 288000)
        return;
    long used = TrimLine(line);
    if (lineWidth <= 928000 && used > 0) {
        long free = lineWidth - used;
        if (alignment == 1 && free / 2 > 0)
            SetIndentation(free / 2);
        else if (alignment == 2 && free > 0)
            SetIndentation(free);
    }
    PrintLine(line);
}

void CWordTextSink::PrintJustifiedLine(OutputLine& line, long lineWidth, long rightIndent, int alignment)
{
    if (alignment != 3) {
        PrintAlignedLine(line, lineWidth, alignment);
        return;
    }
    long used = TrimLine(line);
    if (lineWidth <= 928000 && used > 0) {
        long indentMp = (m_indent * 25 + 8) / 16;
        long space = MeasureText(" ", line[0]);
        long spaces = space > 0 ? (lineWidth + rightIndent - used - indentMp) / space : 0;
        if (spaces > 0) {
            long gaps = 0;
            for (const OutputString& s : line)
                for (size_t i = 1; i <= s.text.size(); ++i) {
                    char c = i < s.text.size() ? s.text[i] : '\0';
                    if (c != ' ' && c != '\t' && (s.text[i - 1] == ' ' || s.text[i - 1] == '\t'))
                        ++gaps;
                }
            for (OutputString& s : line) {
                std::string out;
                for (size_t i = 0; i < s.text.size(); ++i) {
                    out += s.text[i];
                    char next = i + 1 < s.text.size() ? s.text[i + 1] : '\0';
                    if (s.text[i] == ' ' && next != ' ' && gaps > 0) {
                        long add = spaces / gaps;
                        out.append((size_t)add, ' ');
                        spaces -= add;
                        --gaps;
                    }
                }
                s.text = out;
                s.width = MeasureText(s.text, s);
            }
        }
    }
    PrintLine(line);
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

bool SplitLineAtBreak(OutputLine& line, OutputLine& rest)
{
    for (size_t k = line.size(); k-- > 0;) {
        int at = FindBreakPosition(line[k].text);
        if (at < 0)
            continue;
        OutputString tail = line[k];
        tail.text = line[k].text.substr((size_t)at + 1);
        tail.width = MeasureText(tail.text, tail);
        rest.clear();
        rest.push_back(tail);
        rest.insert(rest.end(), line.begin() + (long)k + 1, line.end());
        line.resize(k + 1);
        std::string& head = line[k].text;
        bool hyphen = head[(size_t)at] == '-';
        head.resize(hyphen ? (size_t)at + 1 : (size_t)at);
        while (!head.empty() && (head.back() == ' ' || head.back() == '\t'))
            head.pop_back();
        line[k].width = MeasureText(head, line[k]);
        return true;
    }
    return false;
}

std::string BuildListNumber(int format, unsigned number, const char* listText)
{
    std::string n;
    if (format == 1 || format == 2)
        n = FormatRoman(number, format == 1);
    else if (format == 3 || format == 4)
        n = FormatLetters(number, format == 3);
    else if (format == 5)
        n = FormatOrdinal(number);
    else if (format != 23 && format != 255)
        n = std::to_string(number);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%s%.3s ", n.c_str(), listText ? listText : "");
    return buffer;
}

void CWordTextSink::PrintTableRow(OutputLine& line, const RowInfo& row)
{
    if (line.size() != 1)
        return;
    // Cells are laid out in columns: not in a proportional font.
    if (MeasureText("W", line[0]) != MeasureText("i", line[0]))
        return;
    std::string text = line[0].text;
    if (!text.empty() && (text.back() == 7 || text.back() == '\n'))
        text.pop_back();
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == 7)
        text.pop_back();
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        size_t at = text.find('\x07', start);
        cells.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos || cells.size() >= 31)
            break;
        start = at + 1;
    }
    OutputLine out(1);
    out[0].size = line[0].size;
    out[0].font = line[0].font;
    if (cells.size() != row.cellCount) {
        // A row that does not match its definition: its cells on one line.
        std::string joined;
        for (size_t i = 0; i < cells.size(); ++i) {
            std::string c = cells[i];
            for (char& ch : c)
                if (ch == '\n')
                    ch = ' ';
            joined += (i ? "|" : "") + c;
        }
        out[0].text = joined;
        out[0].width = MeasureText(joined, out[0]);
        PrintLine(out);
        return;
    }
    std::vector<int> widths(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        long w = (long)row.cellWidths[i] * 50 / kColumn;
        if (w <= 0)
            w = 1;
        else if (w > 1)
            --w;
        widths[i] = (int)w;
    }
    std::vector<size_t> pos(cells.size(), 0);
    for (;;) {
        bool any = false;
        for (size_t i = 0; i < cells.size(); ++i)
            if (pos[i] < cells[i].size())
                any = true;
        if (!any)
            break;
        std::string lineText = "|";
        for (size_t i = 0; i < cells.size(); ++i) {
            const std::string& c = cells[i];
            size_t& p = pos[i];
            // The longest piece that fits and does not pass a line feed.
            size_t end = p;
            int cols = 0;
            while (end < c.size() && c[end] != '\n') {
                size_t n = 1;
                unsigned char lead = (unsigned char)c[end];
                if (lead >= 0xC0)
                    n = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                int w = Utf8Columns(c.data() + end, std::min(n, c.size() - end));
                if (cols + w > widths[i])
                    break;
                cols += w;
                end += n;
            }
            std::string piece = c.substr(p, end - p);
            size_t next = end;
            bool atEnd = next >= c.size() || c[next] == ' ' || c[next] == '\n';
            if (cols >= widths[i] && !atEnd) {
                size_t sp = piece.rfind(' ');
                if (sp != std::string::npos && sp > 0) {
                    piece.resize(sp);
                    next = p + sp;
                }
            }
            if (piece.empty() && next < c.size() && c[next] != ' ' && c[next] != '\n') {
                // Nothing fits: skip one character so that each line makes progress.
                unsigned char lead = (unsigned char)c[next];
                next += lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            }
            while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n'))
                piece.pop_back();
            p = next;
            if (p < c.size() && c[p] == '\n')
                ++p;
            while (p < c.size() && c[p] == ' ')
                ++p;
            int used = Utf8Columns(piece.data(), piece.size());
            lineText += piece;
            if (used < widths[i])
                lineText.append((size_t)(widths[i] - used), ' ');
            lineText += '|';
        }
        out[0].text = lineText;
        out[0].width = MeasureText(lineText, out[0]);
        PrintLine(out);
    }
}
