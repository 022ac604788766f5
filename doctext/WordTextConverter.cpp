// The Word text converter: drives the reader character by character and
// lays the text out in lines.
#include "doctext/WordTextConverter.h"

#include "doctext/WordChars.h"
#include "doctext/WordMeasure.h"

#include <cstdio>
#include <cstring>

int CWordTextConverter::Open(CRecoveredFile* file)
{
    if (!file)
        return 0;
    m_file = file;
    ULONGLONG size = GetRecoveredFileSize(file);
    m_document = std::make_unique<CWordDocument>(file, (LONGLONG)std::min<ULONGLONG>(size, 0x7FFFFFFF), m_options);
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
        if (m_version >= 6 && property) {
            // Pieces are long runs of one property: interpret each once.
            if (property != m_lastPieceProperty) {
                m_lastPieceProperty = property;
                m_lastPieceRow = m_document->InterpretPieceProperty(property);
            }
            if (m_lastPieceRow == 3)
                m_rowEndByPiece = true;
        }
        const std::vector<RowInfo>& rows = m_document->Rows();
        if (m_rowIndex < rows.size()) {
            if (fileOffset == rows[m_rowIndex].startOffset)
                m_rowStarts = true;
            if (fileOffset == rows[m_rowIndex].endOffset)
                m_rowEnds = true;
        }
        if (const ParagraphInfo* p = m_document->ParagraphAt(fileOffset)) {
            m_paragraphReached = true;
            m_reachedParagraph = p;
        }
        if (c == 19) {
            m_skippingField = true;
            continue;
        }
        if (c == 20 || c == 21) {
            m_skippingField = false;
            continue;
        }
        if (m_skippingField)
            continue;
        int t = TranslateChar(c, m_version, m_options.outputKind, m_options.encoding, m_document->OldMac(),
                              c == 2 ? m_document->NoteKind(fileOffset) : 2);
        if (t == 0)
            continue;
        if (t == WORD_CHAR_PARAGRAPH) {
            m_document->GetStyleParagraph(m_currentStyle, m_styleParagraph);
            ClampParagraphInfo(m_styleParagraph, m_options);
            m_document->GetStyleFont(m_currentStyle, m_styleFont);
            AdjustFontInfo(m_styleFont);
            m_stylePending = true;
        }
        return t;
    }
}

void CWordTextConverter::NewOutputLine()
{
    m_line.assign(1, OutputString());
    m_line[0].size = m_font.size;
    m_line[0].style = m_font.style;
    m_line[0].font = (BYTE)m_fontIndex;
}

void CWordTextConverter::SelectFont(const FontInfo& font)
{
    m_fontIndex = SelectFontIndex(m_options, font.font, font.style, font.size);
}

void CWordTextConverter::Store(unsigned code)
{
    if (m_line.empty())
        NewOutputLine();
    OutputString& s = m_line.back();
    const size_t before = s.text.size();
    if (m_options.encoding == WORD_ENCODING_UTF8) {
        if (code > 0xFFFF)
            return;
        AppendUtf8(s.text, code);
    } else {
        // The 8-bit outputs hold one byte a character.
        if (code > 0xFF)
            return;
        s.text += (char)code;
    }
    s.width += MeasureText(s.text.data() + before, s.text.size() - before, s.font, s.size);
}

void CWordTextConverter::StoreText(const std::string& text)
{
    for (unsigned char c : text)
        Store(c);
}

void CWordTextConverter::StoreBytes(const std::string& text)
{
    if (m_line.empty())
        NewOutputLine();
    m_line.back().text += text;
    m_line.back().width += MeasureText(text, m_line.back());
}

bool CWordTextConverter::HasVisibleText() const
{
    for (const OutputString& s : m_line)
        for (char c : s.text)
            if (c != ' ' && c != '\t' && c != '\n')
                return true;
    return false;
}

long CWordTextConverter::LineWidthUsed() const
{
    long w = 0;
    for (const OutputString& s : m_line)
        w += s.width;
    return w;
}

void CWordTextConverter::PutSeparatorLine()
{
    NewOutputLine();
    long w = MeasureText("-", m_line[0]);
    int count = w > 0 ? (int)((w / 2 + 144000) / w) : 0;
    StoreText(std::string((size_t)count, '-'));
    m_sink.PrintLine(m_line);
    NewOutputLine();
}

void CWordTextConverter::PutHeadingNumber(const ParagraphInfo& p)
{
    int level = p.style;
    if (level < 1 || level > 9)
        return;
    ++m_headingCounters[level - 1];
    for (int i = level; i < 9; ++i)
        m_headingCounters[i] = 0;
    for (int i = 0; i < level - 1; ++i)
        if (m_headingCounters[i] == 0)
            m_headingCounters[i] = 1;
    if (ListLevelClass(p.listLevelCode) != 1)
        return;
    const SectionInfo& s = m_section ? *m_section : m_defaultSection;
    int first = (s.showPrecedingMask & (1 << (level - 1))) ? 1 : level;
    std::string text;
    for (int i = first; i <= level; ++i) {
        unsigned n = m_headingCounters[i - 1];
        int f = s.numberFormats[i - 1];
        if (f == 1 || f == 2)
            text += FormatRoman(n, f == 1);
        else if (f == 3 || f == 4)
            text += FormatLetters(n, f == 3);
        else
            text += std::to_string(n);
        text += i < level ? "." : " ";
    }
    StoreText(text);
}

void CWordTextConverter::PutListPrefix(unsigned number)
{
    long left = m_leftIndent;
    if (m_noNumber) {
        if (m_firstLine)
            left += m_firstIndent;
        m_sink.SetIndentation(left < 0 ? 0 : left);
        return;
    }
    if (left <= 0) {
        m_sink.SetIndentation(0);
        return;
    }
    std::string prefix = BuildListNumber(m_numberFormat, number, m_listText);
    long w = MeasureText(prefix, m_line.empty() ? OutputString() : m_line.back());
    m_sink.SetIndentation(std::max(0L, left - w));
    StoreBytes(prefix);
}

void CWordTextConverter::ProcessChar(int c, int list)
{
    if (c == WORD_CHAR_NOTE && list == 1)
        c = WORD_CHAR_FOOTNOTE;
    else if (c == WORD_CHAR_NOTE && list == 2)
        c = WORD_CHAR_ENDNOTE;

    // Row start.
    if (m_rowStarts) {
        m_rowStarts = false;
        if (HasVisibleText())
            m_sink.PrintLine(m_line);
        NewOutputLine();
        if (!m_wasInRow) {
            int size = (m_font.size * 5 + 3) / 6;
            m_line[0].size = (WORD)std::max(16, std::min(size, 20));
            m_line[0].style = 0;
        }
        m_inRow = true;
    }
    // Just after a table.
    if (m_wasInRow && !m_inRow && c != 11 && c != 12 && c != 13 && c != 14) {
        m_sink.PrintLine(m_line);
        NewOutputLine();
        m_sink.EndParagraph(m_font.size, (long)m_font.size * 600);
    }
    if (c == 12 || c == 14) {
        if (m_inRow) {
            Store('\n');
        } else {
            if (HasVisibleText())
                m_sink.PrintLine(m_line);
            NewOutputLine();
            if (c == 12)
                m_sink.EndPage(m_afterSpace);
            else
                m_sink.EndParagraph(m_line.empty() ? 20 : m_line[0].size, m_afterSpace);
        }
    }
    // Font change: from the paragraph style (no character runs are read).
    if (m_stylePending && c != 13) {
        m_font = m_styleFont;
        SelectFont(m_font);
        if (!m_inRow && !m_line.empty() && m_line.back().text.empty()) {
            m_line.back().size = m_font.size;
            m_line.back().style = m_font.style;
            m_line.back().font = (BYTE)m_fontIndex;
        }
    }
    // Paragraph change.
    if ((m_paragraphReached || m_stylePending) && c != 13) {
        m_firstLine = true;
        const ParagraphInfo& p = m_paragraphReached && m_reachedParagraph ? *m_reachedParagraph : m_styleParagraph;
        m_paragraph = p;
        if (!m_inRow)
            PutHeadingNumber(p);
        m_currentStyle = p.style;
        m_beforeSpace = p.beforeSpace * 50L;
        m_afterSpace = p.afterSpace * 50L;
        m_leftIndent = p.leftIndent * 50L;
        m_firstIndent = p.firstLineIndent * 50L;
        m_rightIndent = p.rightIndent * 50L;
        bool heading = p.style >= 1 && p.style <= 9;
        bool item = !heading && (m_version == 8 ? p.listOverride != 0 : p.listLevelCode != 0);
        m_noNumber = !item || p.bulletKind;
        m_numberFormat = p.numberFormat;
        memcpy(m_listText, p.listText, sizeof m_listText);
        m_listText[3] = 0;
        m_alignment = p.alignment;
        if (item && !m_listItem)
            ++m_listCounter;
        m_listItem = item;
        m_paragraphReached = false;
        m_stylePending = false;
    }
    if (m_startOfParagraph && c != 13) {
        m_sink.BeforeParagraph(m_beforeSpace);
        m_startOfParagraph = false;
    }
    if (!m_inRow && LineWidthUsed() == 0 && c != 13) {
        unsigned number = 0;
        if (!m_noNumber)
            number = m_document->NextListNumber(m_listCounter, m_paragraph);
        PutListPrefix(number);
        m_firstLine = false;
        m_noNumber = true;
    }

    switch (c) {
    case WORD_CHAR_NOTE:
        StoreText("[?]");
        break;
    case WORD_CHAR_ENDNOTE:
        ++m_endnoteCounter;
        StoreText("[" + FormatRoman(m_endnoteCounter, false) + "]");
        break;
    case WORD_CHAR_FOOTNOTE:
        ++m_footnoteCounter;
        StoreText("[" + std::to_string(m_footnoteCounter) + "]");
        break;
    case 12:
    case 14: {
        const std::vector<SectionInfo>& sections = m_document->Sections();
        if (m_section && m_section + 1 < sections.data() + sections.size())
            ++m_section;
        break;
    }
    case 13:
        if (m_inRow) {
            Store('\n');
        } else {
            m_sink.PrintJustifiedLine(m_line, m_lineWidth, m_rightIndent, m_alignment);
            NewOutputLine();
            m_sink.EndParagraph(m_font.size, m_afterSpace);
            m_startOfParagraph = true;
        }
        break;
    case 1:
        StoreText("[pic]");
        break;
    case 7:
        if (m_inRow)
            Store(7);
        else
            StoreText(" |");
        break;
    case 11:
        if (m_inRow) {
            Store('\n');
        } else {
            if (HasVisibleText())
                m_sink.PrintAlignedLine(m_line, m_lineWidth, m_alignment);
            NewOutputLine();
            m_sink.LineBreak(m_font.size);
        }
        break;
    case 9: {
        if (m_inRow) {
            Store(' ');
            break;
        }
        long w = LineWidthUsed() + (m_sink.Indentation() * 25 + 8) / 16;
        long stop = w / m_tabWidth;
        do {
            Store(' ');
            w += std::max(1L, MeasureText(" ", m_line.back()));
        } while (w / m_tabWidth == stop && w < m_lineWidth + m_rightIndent);
        break;
    }
    default:
        if ((m_font.style & 0x40) || (m_font.style & 0x80))
            break;
        Store((unsigned)((m_font.style & 0x08) ? ToUpperLatin1(c) : c));
        break;
    }

    if (m_wasInRow && !m_inRow)
        m_wasInRow = false;
    if (m_inRow) {
        if (m_rowEnds || m_rowEndByPiece) {
            if (m_rowEnds) {
                m_sink.PrintTableRow(m_line, m_document->Rows()[m_rowIndex]);
                ++m_rowIndex;
            }
            NewOutputLine();
            m_inRow = false;
            m_wasInRow = true;
            m_rowEnds = m_rowEndByPiece = false;
        }
        return;
    }
    long indent = (m_sink.Indentation() * 25 + 8) / 16;
    while (LineWidthUsed() + indent >= m_lineWidth + m_rightIndent) {
        OutputLine rest;
        if (!SplitLineAtBreak(m_line, rest))
            break;
        m_sink.PrintJustifiedLine(m_line, m_lineWidth, m_rightIndent, m_alignment);
        m_line = rest;
        if (!m_line.empty() && !m_line[0].text.empty())
            m_sink.SetIndentation(m_leftIndent);
        indent = (m_sink.Indentation() * 25 + 8) / 16;
    }
}

int CWordTextConverter::RunConversion()
{
    if (!m_file || !m_document)
        return 0;
    const std::vector<SectionInfo>& sections = m_document->Sections();
    m_section = sections.empty() ? &m_defaultSection : &sections[0];
    m_tabWidth = std::max(50, m_document->DefaultTabWidth());
    m_font = FontInfo();
    SelectFont(m_font);
    NewOutputLine();
    m_document->GetStyleParagraph(0, m_styleParagraph);
    ClampParagraphInfo(m_styleParagraph, m_options);
    m_document->GetStyleFont(0, m_styleFont);
    AdjustFontInfo(m_styleFont);
    m_stylePending = true;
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
        int c;
        while ((c = NextCharacter(list)) >= 0)
            ProcessChar(c, list);
        if (HasVisibleText())
            m_sink.PrintLine(m_line);
        NewOutputLine();
    }
    m_sink.NewLine();
    ResetMeasure();
    return 1;
}
