// Writes a QTextDocument as RTF: paragraphs, tabs and line breaks, and per
// run its font, size, bold, italic, underline and colour. Characters beyond
// ASCII are written as \uN with "?" for readers without Unicode; font names
// in code page 932. The layer's RTF reader reads it back to the same runs.
#pragma once

#include <string>

class QTextDocument;
class QTextCursor;

namespace winui {

std::string WriteRtf(const QTextDocument& document);
// Only the cursor's selection.
std::string WriteRtf(const QTextCursor& selection);

} // namespace winui
