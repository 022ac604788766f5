// Messenger conversation logs (XML): the declaration test the file-type
// recognition uses, and the conversion of a log into one text line per
// message, invitation, invitation response, join or leave element.
#pragma once

#include <string>

class CMsnLogMatcher {
public:
    // Positions after the matched text, or null. The N forms read at most n
    // bytes; the others read up to the terminating zero.
    const char* MatchXmlDeclarationN(const char* data, int n);
    const char* MatchXmlDeclaration(const char* data);
    const char* MatchXmlHeader(const char* data);
    const char* MatchXmlHeaderN(const char* data, int n);
    // Appends the lines of the log's elements to the output: the position
    // after the Log element's close tag, or null when the input does not
    // follow the structure (the lines so far stay).
    const char* ConvertMessengerLog(const char* data, int n);

    std::string& Output() { return m_output; }
    const std::string& Slot(int i) const { return m_slots[i]; }

    static const int kSlots = 20;

private:
    enum class Mode { Log, Message };

    bool Inside(const char* p) const { return !m_end || p <= m_end; }
    bool AtEnd(const char* p) const { return m_end ? p > m_end : *p == '\0'; }
    bool Fits(const char* p, size_t n) const { return !m_end || (p <= m_end && (size_t)(m_end - p) + 1 >= n); }
    bool Begins(const char* p, const std::string& text) const;
    const char* SkipBlanks(const char* p) const;
    const char* Find(const char* p, const std::string& text) const;
    const char* MatchList(const char* const* tokens, int count, const char* p, std::string* closeTag);
    const char* MatchElement(const char* const* tokens, int count, const char* p, Mode mode);
    const char* LogContent(const char* p);
    const char* MessageContent(const char* p, const std::string& closeTag);
    const char* Capture(const char* p, const char* closeName, int slot);

    std::string m_slots[kSlots];
    int m_slot = 0;
    std::string m_output;
    const char* m_end = nullptr; // the last byte, or null: up to the zero
};

// The declaration test on the first bytes of a file (any thread: a matcher
// of its own per call).
const char* MatchXmlDeclarationN(const char* data, int n);

// A whole log file (declaration, style sheet, Log element) as text lines:
// 1 when it followed the structure to the end, 0 when not (text keeps the
// lines converted before the fault).
int ConvertMessengerLogText(const char* data, size_t size, std::string& text);

// Most bytes of a log read from the scanned volume.
constexpr unsigned long long kMaxMessengerLogBytes = 64ull << 20;

class CCorvessaDoc;
class CFileRecord;
// The log of a record read from the scanned volume (the first
// kMaxMessengerLogBytes): as ConvertMessengerLogText; 0 also when the
// record cannot be opened or read.
int ReadMessengerLog(CCorvessaDoc& document, const CFileRecord& record, std::string& text);

// The entities of a log's texts replaced in one pass: &nbsp; &copy; &reg;
// &trade; &quot; &amp; &lt; &gt; and their numeric forms.
std::string ReplaceLogEntities(const std::string& text);
