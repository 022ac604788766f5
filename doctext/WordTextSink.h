// Text output and line layout of the Word text conversion: finished lines
// go into one output text (ANSI code page), each line starting with "\n".
#pragma once

#include <string>

class CWordTextSink {
public:
    void NewLine();
    // Prints one line of UTF-8 text with the indentation in columns.
    void PrintLine(const std::string& utf8, int indentColumns);
    // Centre (1) or right (2) alignment within the line width in columns.
    void PrintAlignedLine(const std::string& utf8, int lineColumns, int alignment);
    const std::string& Text() const { return m_text; }
    int LineCount() const { return m_lines; }

private:
    std::string m_text;
    int m_lines = 0;
};

// The last break position of a UTF-8 text (a space, or a hyphen that follows
// no space), from length - 1 down to 1; -1 when none.
int FindBreakPosition(const std::string& text);
