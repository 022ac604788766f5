// Text output and line layout of the Word text conversion: finished lines
// go into one output text (ANSI code page), each line starting with "\n",
// with indentation, paragraph spacing, alignment and table rows.
#pragma once

#include "doctext/WordProperties.h"

#include <string>
#include <vector>

// One run of output text (UTF-8) with its width in milli-points.
struct OutputString {
    std::string text;
    long width = 0;
    WORD size = 20;
    WORD style = 0;
    BYTE font = 0; // index of the measure's font
};

using OutputLine = std::vector<OutputString>;

// Milli-points of a text in the font and size of an output string (the
// measure of the conversion's options: 6400 a column in plain text).
long MeasureText(const std::string& text, const OutputString& attributes);

class CWordTextSink {
public:
    void NewLine();
    void LineBreak(int size);
    void BeforeParagraph(long beforeSpace);
    void EndParagraph(int size, long afterSpace);
    void EndPage(long afterSpace);
    void SetIndentation(long milliPoints);
    long Indentation() const { return m_indent; }
    void PrintLine(OutputLine& line);
    void PrintAlignedLine(OutputLine& line, long lineWidth, int alignment);
    void PrintJustifiedLine(OutputLine& line, long lineWidth, long rightIndent, int alignment);
    void PrintTableRow(OutputLine& line, const RowInfo& row);
    const std::string& Text() const { return m_text; }

private:
    void Append(const std::string& utf8);

    std::string m_text;
    long m_indent = 0; // output units: milli-points x 16 / 25
    int m_lines = 0;
    int m_lastIndented = -1;
};

// Used width of a line after trailing white space is removed.
long TrimLine(OutputLine& line);
// The last break position (a space, or a hyphen after no space) from
// length - 1 down to 1; -1 when none.
int FindBreakPosition(const std::string& text);
// Splits an over-long line at its last break: the part after the break is
// returned as the new line; false when there is none.
bool SplitLineAtBreak(OutputLine& line, OutputLine& rest);
std::string BuildListNumber(int format, unsigned number, const char* listText);
