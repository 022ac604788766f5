// The Word text converter: drives the reader character by character and
// lays the text out in lines.
#include "doctext/WordTextConverter.h"

#include "doctext/WordChars.h"

namespace {
// One column of plain text and the default tab width, in milli-points.
const int kColumn = 6400;
const int kDefaultTab = 36000;
}

int CWordTextConverter::Open(CRecoveredFile* file)
{
    if (!file)
        return 0;
    m_file = file;
    LONGLONG size = (LONGLONG)(int32_t)(DWORD)GetRecoveredFileSize(file);
    if (GetRecoveredFileSize(file) > 0x7FFFFFFFull)
        size = 0x7FFFFFFF;
    m_document = std::make_unique<CWordDocument>(file, size);
    m_version = m_document->Open();
    if (m_version < 0) {
        m_document.reset();
        return 0;
    }
    return 1;
}

int CWordTextConverter::Convert(CString& text)
{
    text.Empty();
    m_result.Empty();
    int result = RunConversion();
    m_result = m_sink.Text().c_str();
    text = m_result;
    m_document.reset();
    return result;
}

int CWordTextConverter::NextCharacter(int list)
{
    for (;;) {
        LONGLONG fileOffset, streamOffset;
        WORD property;
        int c = m_document->ReadListChar(list, &fileOffset, &streamOffset, &property);
        if (c < 0)
            return -1;
        m_lastFileOffset = fileOffset;
        if (c == 19) {
            ++m_fieldDepth;
            m_skippingField = true;
            continue;
        }
        if (c == 20 || c == 21) {
            if (c == 21 && m_fieldDepth > 0)
                --m_fieldDepth;
            m_skippingField = c == 20 ? false : m_fieldDepth > 0 && m_skippingField;
            continue;
        }
        if (m_skippingField)
            continue;
        int t = TranslateChar(c, m_version, m_document->OldMac(), c == 2 ? m_document->NoteKind(fileOffset) : 2);
        if (t != 0)
            return t;
    }
}

void CWordTextConverter::Store(unsigned code)
{
    AppendUtf8(m_line, code);
    int w = ColumnWidth(code);
    if (w > 0)
        m_lineColumns += w;
}

void CWordTextConverter::StoreText(const char* text)
{
    for (const char* p = text; *p; ++p)
        Store((unsigned char)*p);
}

bool CWordTextConverter::HasVisibleText() const
{
    for (char c : m_line)
        if (c != ' ' && c != '\t')
            return true;
    return false;
}

void CWordTextConverter::FlushLine(bool onlyVisible, int alignment)
{
    if (!onlyVisible || HasVisibleText()) {
        std::string text = m_line;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (alignment == 1 || alignment == 2)
            m_sink.PrintAlignedLine(text, m_lineWidth, alignment);
        else
            m_sink.PrintLine(text, 0);
    }
    m_line.clear();
    m_lineColumns = 0;
}

void CWordTextConverter::BreakLongLine()
{
    while (m_lineColumns > m_lineWidth) {
        // Break at the last space or hyphen that leaves a first part within the line.
        std::string head;
        int at = -1;
        for (int i = (int)m_line.size() - 1; i >= 1; --i) {
            char c = m_line[(size_t)i];
            if (c != ' ' && !(c == '-' && m_line[(size_t)i - 1] != ' '))
                continue;
            size_t cut = c == '-' ? (size_t)i + 1 : (size_t)i;
            if (Utf8Columns(m_line.data(), cut) <= m_lineWidth) {
                at = i;
                break;
            }
        }
        if (at < 0)
            return;
        size_t cut = m_line[(size_t)at] == '-' ? (size_t)at + 1 : (size_t)at;
        head = m_line.substr(0, cut);
        std::string rest = m_line.substr(cut);
        size_t skip = rest.find_first_not_of(' ');
        rest = skip == std::string::npos ? std::string() : rest.substr(skip);
        while (!head.empty() && head.back() == ' ')
            head.pop_back();
        m_sink.PrintLine(head, 0);
        m_line = rest;
        m_lineColumns = Utf8Columns(m_line.data(), m_line.size());
    }
}

void CWordTextConverter::PutSeparatorLine()
{
    // A two-inch rule: (w / 2 + 144000) / w hyphens of width w.
    int count = (kColumn / 2 + 144000) / kColumn;
    m_line.assign((size_t)count, '-');
    m_lineColumns = count;
    FlushLine(false);
}

void CWordTextConverter::ProcessChar(int c, int list)
{
    if (c == WORD_CHAR_NOTE && list == 1)
        c = WORD_CHAR_FOOTNOTE;
    else if (c == WORD_CHAR_NOTE && list == 2)
        c = WORD_CHAR_ENDNOTE;
    switch (c) {
    case WORD_CHAR_NOTE:
        StoreText("[?]");
        break;
    case WORD_CHAR_ENDNOTE:
        ++m_endnoteCounter;
        StoreText(("[" + FormatRoman(m_endnoteCounter, false) + "]").c_str());
        break;
    case WORD_CHAR_FOOTNOTE: {
        ++m_footnoteCounter;
        char buffer[16];
        snprintf(buffer, sizeof buffer, "[%u]", m_footnoteCounter);
        StoreText(buffer);
        break;
    }
    case WORD_CHAR_PAGE_BREAK:
    case WORD_CHAR_COLUMN_BREAK:
        FlushLine(true);
        break;
    case WORD_CHAR_PARAGRAPH:
        FlushLine(false);
        break;
    case WORD_CHAR_PICTURE:
        StoreText("[pic]");
        break;
    case WORD_CHAR_CELL:
        StoreText(" |");
        break;
    case WORD_CHAR_LINE_BREAK:
        FlushLine(true);
        break;
    case WORD_CHAR_TAB: {
        int w = m_lineColumns * kColumn;
        int stop = w / kDefaultTab;
        do {
            Store(' ');
            w += kColumn;
        } while (w / kDefaultTab == stop && w < m_lineWidth * kColumn);
        break;
    }
    default:
        Store((unsigned)c);
        break;
    }
    BreakLongLine();
}

int CWordTextConverter::RunConversion()
{
    if (!m_file || !m_document)
        return 0;
    for (int list = 0; list < 5; ++list) {
        if (list == 1) {
            if (m_footnoteCounter > 0)
                PutSeparatorLine();
            m_footnoteCounter = 0;
        } else if (list == 2) {
            if (m_endnoteCounter > 0)
                PutSeparatorLine();
            m_endnoteCounter = 0;
        } else if (list == 3 && m_document->ListHasText(WORD_PART_TEXTBOXES)) {
            PutSeparatorLine();
        } else if (list == 4 && m_document->ListHasText(WORD_PART_HEADER_TEXTBOXES)) {
            PutSeparatorLine();
        }
        m_skippingField = false;
        m_fieldDepth = 0;
        int c;
        while ((c = NextCharacter(list)) >= 0)
            ProcessChar(c, list);
        FlushLine(true);
    }
    return 1;
}
