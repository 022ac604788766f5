#include "doctext/ExcelHtmlPage.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/ExportText.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const kDefaultPalette[65] = {
    "000000", "FFFFFF", "FFFFFF", "FFFFFF", "FFFFFF", "FFFFFF", "FFFFFF", "FFFFFF", "FFFFFF", "FFFFFF", "red",
    "lime",   "blue",   "FFFF00", "FF00FF", "aqua",   "800000", "green",  "navy",   "808000", "800080", "teal",
    "C0C0C0", "gray",   "9999FF", "993366", "FFFFCC", "CCFFFF", "660066", "FF8080", "0066CC", "CCCCFF", "000080",
    "FF00FF", "FFFF00", "00FFFF", "800080", "800000", "008080", "0000FF", "00CCFF", "CCFFFF", "CCFFCC", "FFFF99",
    "99CCFF", "FF99CC", "CC99FF", "FFCC99", "3366FF", "33CCCC", "99CC00", "FFCC00", "FF9900", "FF6600", "666699",
    "969696", "003366", "339966", "003300", "333300", "993300", "993366", "333399", "333333", "FFFFFF",
};

const char* const kOverflowNames[8] = {"Worksheets", "Rows", "Columns", "Strings",
                                       "Fonts", "Color Palettes", "Extended Formats", "Formats"};

const WORD AUTOMATIC_COLOUR = 0x7FFF;

bool SameText(const CXlsString& a, const std::string& b) { return a.bytes == b; }

// The link schemes written as links; anything else stays text.
bool IsSafeLink(const std::string& link)
{
    static const char* const schemes[] = {"http:", "https:", "ftp:", "mailto:"};
    for (const char* s : schemes) {
        size_t n = strlen(s);
        if (link.size() >= n && strncasecmp(link.c_str(), s, n) == 0)
            return true;
    }
    return false;
}

// Horizontal alignment of an XF as a text; isNumber and isLogical choose
// the general alignment.
const char* AlignmentName(WORD alignment, bool isNumber, bool isLogical)
{
    switch (alignment & 7) {
    case 0:
        return isNumber ? "right" : isLogical ? "center" : "left";
    case 2:
    case 6:
        return "center";
    case 3:
        return "right";
    default:
        return "left";
    }
}

bool IsLogicalOrError(const CXlsCell& cell) { return cell.type == 5 || cell.type == XLS_TYPE_FORMULA_BOOLERR; }

// The preview's value formatting, with the page's own text conversion.
class CHtmlCellText : public CExcelPreviewText {
public:
    CHtmlCellText(const CExcelWorkbookModel& model, std::string (*convert)(const void*, const CXlsString&),
                  const void* owner)
        : CExcelPreviewText(model), m_convert(convert), m_owner(owner)
    {
    }
    void WriteCellText(const CXlsString& text) override { AppendPreviewText(m_convert(m_owner, text)); }

private:
    std::string (*m_convert)(const void*, const CXlsString&);
    const void* m_owner;
};

} // namespace

CExcelHtmlPage::CExcelHtmlPage(CExcelWorkbookModel& model) : m_model(model) {}

void CExcelHtmlPage::PutFormat(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        m_page.append(buffer, (size_t)n < sizeof buffer ? (size_t)n : sizeof buffer - 1);
}

void CExcelHtmlPage::PutEscaped(const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '<':
            m_page += "&lt;";
            break;
        case '>':
            m_page += "&gt;";
            break;
        case '&':
            m_page += "&amp;";
            break;
        case '"':
            m_page += "&quot;";
            break;
        case '\'':
            m_page += "&#39;";
            break;
        default:
            m_page += c;
        }
    }
}

void CExcelHtmlPage::PutWorkbookText(const std::string& bytes)
{
    CXlsString text;
    text.kind = XLS_TEXT_8BIT;
    text.bytes = bytes;
    PutEscaped(CellText(text));
}

void CExcelHtmlPage::WriteLineEndUnlessCompact()
{
    if (!m_settings.compact)
        m_page += "\n";
}

std::string CExcelHtmlPage::CellText(const CXlsString& text)
{
    std::u16string wide;
    if (text.kind == XLS_TEXT_UTF16) {
        for (size_t i = 0; i + 1 < text.bytes.size(); i += 2)
            wide += (char16_t)((BYTE)text.bytes[i] | ((BYTE)text.bytes[i + 1] << 8));
    } else if (m_model.Version() == 0x0600) {
        // Eight-bit texts of BIFF8 are UTF-16 with the high bytes left out.
        for (char c : text.bytes)
            wide += (char16_t)(BYTE)c;
    } else if (m_utf8) {
        UINT page = m_model.CodePage() ? m_model.CodePage() : 1252;
        wide = AnsiToWide(text.bytes, IsValidCodePage(page) ? page : 1252);
    } else {
        // The page is in the workbook's own code page.
        return text.bytes;
    }
    if (m_utf8)
        return WideToAnsiString(wide, CP_UTF8);
    if (!IsValidCodePage(m_pageCodePage))
        return text.bytes;
    return WideToAnsiString(wide, m_pageCodePage);
}

int CExcelHtmlPage::FormatLevel(const CXlsCell& cell) const
{
    const CXlsFormat* xf = m_model.Format(cell.xf);
    if (!xf)
        return 0;
    return Font(xf->font) ? 2 : 1;
}

const CXlsFont* CExcelHtmlPage::Font(WORD index) const
{
    return index < m_fonts.size() && index != 4 ? &m_fonts[index] : nullptr;
}

std::string CExcelHtmlPage::CellValue(const CXlsCell& cell, int level)
{
    auto convert = [](const void* owner, const CXlsString& text) {
        return const_cast<CExcelHtmlPage*>(static_cast<const CExcelHtmlPage*>(owner))->CellText(text);
    };
    CHtmlCellText writer(m_model, convert, this);
    if (level > 0)
        writer.FormatCellValue(cell.text, m_model.Format(cell.xf)->numberFormat, IsNumberCell(cell),
                               IsFormulaCell(cell));
    else
        writer.WriteCellText(cell.text);
    m_inaccurateValues += writer.InaccurateValues();
    m_unsupportedFormats += writer.UnsupportedValues();
    return writer.TakeText();
}

std::string CExcelHtmlPage::ColourText(WORD number) const
{
    const std::vector<std::string>& palette = m_model.Palette();
    if (!palette.empty() && number >= 8) {
        if ((size_t)number - 8 < palette.size())
            return palette[number - 8];
        return std::string();
    }
    return number <= 64 ? kDefaultPalette[number] : std::string();
}

void CExcelHtmlPage::AddFont(WORD height, WORD flags, WORD colour, WORD weight, WORD escapement, BYTE underline,
                             BYTE after, const BYTE* name, DWORD length)
{
    // Font index 4 is never used: the fifth font gets index 5.
    if (m_fonts.size() == 4)
        m_fonts.emplace_back();
    if (m_fonts.size() == m_fonts.capacity()) {
        try {
            m_fonts.reserve(m_fonts.size() + 32);
        } catch (const std::bad_alloc&) {
            m_fontOverflow = true;
            return;
        }
    }
    CXlsFont f;
    f.sizeClass = height < 160 ? 1 : height < 200 ? 2 : height < 240 ? 3 : height < 360 ? 4 : height < 480 ? 5
                  : height < 720                 ? 6
                                                 : 7;
    f.flags = flags;
    f.colour = colour;
    f.weight = weight;
    f.escapement = escapement;
    f.underline = underline;
    f.afterUnderline = after;
    if (name && length)
        f.name.bytes.assign((const char*)name, length);
    m_fonts.push_back(std::move(f));
}

void CExcelHtmlPage::CountFontName(const CXlsString& name)
{
    for (FontCount& slot : m_fontNames) {
        if (slot.count > 0 && SameText(name, slot.name)) {
            ++slot.count;
            return;
        }
        if (slot.count == 0) {
            slot.name = name.bytes;
            slot.count = 1;
            return;
        }
    }
}

int CExcelHtmlPage::MostUsedFontName() const
{
    int best = -1;
    for (int i = 0; i < 32; ++i) {
        if (m_fontNames[i].count > 0 && (best < 0 || m_fontNames[i].count > m_fontNames[best].count))
            best = i;
    }
    return best;
}

void CExcelHtmlPage::ChooseDefaultFont(const CXlsSheet& sheet)
{
    for (FontCount& slot : m_fontNames)
        slot = FontCount();
    int sizes[8] = {0};
    for (const auto& [row, cells] : sheet.rows) {
        for (const auto& [column, cell] : cells) {
            if (!cell.hasText || cell.text.bytes == "&nbsp;")
                continue;
            const CXlsFormat* xf = m_model.Format(cell.xf);
            const CXlsFont* font = xf ? Font(xf->font) : nullptr;
            if (!font)
                continue;
            CountFontName(font->name);
            if (font->sizeClass >= 1 && font->sizeClass <= 7)
                ++sizes[font->sizeClass];
        }
    }
    int best = MostUsedFontName();
    m_defaultFontName = best >= 0 ? m_fontNames[best].name : "Arial";
    int most = 1;
    for (int c = 1; c <= 7; ++c) {
        if (sizes[c] > sizes[most])
            most = c;
    }
    m_defaultSizeClass = sizes[most] == sizes[3] ? 3 : most;
}

void CExcelHtmlPage::ChooseRowAlignment(const CXlsSheet& sheet, DWORD row)
{
    int left = 0, centre = 0, right = 0;
    auto cells = sheet.rows.find(row);
    if (cells != sheet.rows.end()) {
        for (const auto& [column, cell] : cells->second) {
            if (cell.xf == 0) {
                ++left;
                continue;
            }
            const CXlsFormat* xf = m_model.Format(cell.xf);
            if (!xf || !cell.hasText || cell.text.bytes == "&nbsp;")
                continue;
            const char* a = AlignmentName(xf->alignment, IsNumberCell(cell), IsLogicalOrError(cell));
            if (!strcmp(a, "right"))
                ++right;
            else if (!strcmp(a, "center"))
                ++centre;
            else
                ++left;
        }
    }
    if (left + centre + right == 0)
        m_rowAlignment = "";
    else if (centre >= left && centre >= right)
        m_rowAlignment = "center";
    else if (right >= left && right >= centre)
        m_rowAlignment = "right";
    else
        m_rowAlignment = "left";
}

void CExcelHtmlPage::TrimEmptyEdges(CXlsSheet& sheet)
{
    if (!m_settings.aggressiveTrim || sheet.merged)
        return;
    auto hasText = [&](DWORD row, int firstColumn, int lastColumn) {
        auto cells = sheet.rows.find(row);
        if (cells == sheet.rows.end())
            return false;
        for (const auto& [column, cell] : cells->second) {
            if ((int)column >= firstColumn && (int)column <= lastColumn && cell.hasText &&
                !CExcelPreviewText::IsBlankText(&cell.text))
                return true;
        }
        return false;
    };
    int first = -1, last = -1;
    for (int r = (int)sheet.firstRow; r <= sheet.lastRow; ++r) {
        if (hasText((DWORD)r, sheet.firstColumn, sheet.lastColumn)) {
            if (first < 0)
                first = r;
            last = r;
        }
    }
    if (first < 0) {
        sheet.firstRow = (DWORD)sheet.lastRow;
        return;
    }
    sheet.firstRow = (DWORD)first;
    sheet.lastRow = last;
    int firstColumn = -1, lastColumn = -1;
    for (int r = first; r <= last; ++r) {
        auto cells = sheet.rows.find((DWORD)r);
        if (cells == sheet.rows.end())
            continue;
        for (const auto& [column, cell] : cells->second) {
            if ((int)column < sheet.firstColumn || (int)column > sheet.lastColumn || !cell.hasText ||
                CExcelPreviewText::IsBlankText(&cell.text))
                continue;
            if (firstColumn < 0 || (int)column < firstColumn)
                firstColumn = column;
            if ((int)column > lastColumn)
                lastColumn = column;
        }
    }
    if (firstColumn >= 0) {
        sheet.firstColumn = (WORD)firstColumn;
        sheet.lastColumn = (short)lastColumn;
    }
}

void CExcelHtmlPage::ClearStyleState(CXlsStyleState& state) { state = CXlsStyleState(); }

void CExcelHtmlPage::WriteFontTag(CXlsStyleState& state, WORD index)
{
    const CXlsFont* font = Font(index);
    if (!font)
        return;
    bool open = false;
    auto attribute = [&](const std::string& text) {
        Put(open ? " " + text : "<FONT " + text);
        open = true;
    };
    if (font->name.bytes != m_defaultFontName) {
        Put("<FONT FACE=\"");
        PutEscaped(CellText(font->name));
        Put("\"");
        open = true;
    }
    if (font->colour != AUTOMATIC_COLOUR && m_model.ColourOutput()) {
        std::string colour = ColourText(font->colour);
        if (colour.empty())
            colour = "000000";
        if (colour != "000000")
            attribute("COLOR=\"" + colour + "\"");
    }
    if (font->escapement == 1 || font->escapement == 2)
        attribute("SIZE=2");
    else if (font->sizeClass != m_defaultSizeClass)
        attribute("SIZE=" + std::to_string(font->sizeClass));
    if (open) {
        Put(">");
        state.fontTag = true;
    }
}

void CExcelHtmlPage::OpenStyleTags(CXlsStyleState& state, WORD index, bool underline)
{
    const CXlsFont* font = Font(index);
    if (!font)
        return;
    if ((font->underline & 0x23) && underline) {
        Put("<U>");
        state.underlineOrLink = 1;
    }
    if (font->weight > 699) {
        Put("<B>");
        state.bold = true;
    }
    if (font->flags & 0x02) {
        Put("<I>");
        state.italic = true;
    }
    if (font->flags & 0x08) {
        Put("<S>");
        state.strikeout = true;
    }
    if (font->escapement == 1) {
        Put("<SUP>");
        state.superscript = true;
    } else if (font->escapement == 2) {
        Put("<SUB>");
        state.subscript = true;
    }
}

void CExcelHtmlPage::CloseStyleTags(CXlsStyleState& state)
{
    if (state.subscript)
        Put("</SUB>");
    else if (state.superscript)
        Put("</SUP>");
    state.subscript = state.superscript = false;
    if (state.strikeout)
        Put("</S>");
    if (state.italic)
        Put("</I>");
    if (state.bold)
        Put("</B>");
    state.strikeout = state.italic = state.bold = false;
    if (state.underlineOrLink == 1)
        Put("</U>");
    else if (state.underlineOrLink == 2)
        Put("</A>");
    state.underlineOrLink = 0;
}

void CExcelHtmlPage::WriteHtmlCell(const CXlsCell* cell, int)
{
    if (!cell) {
        Put("<TD>&nbsp;");
        return;
    }
    if (cell->covered)
        return;
    auto value = [&](int level) {
        std::string text = cell->hasText ? CellValue(*cell, level) : std::string();
        if (text.find_first_not_of(' ') == std::string::npos)
            Put("&nbsp;");
        else
            PutEscaped(text);
    };
    if (cell->xf == 0) {
        Put("<TD>");
        value(0);
        return;
    }
    bool blank = !cell->hasText || (cell->text.kind != XLS_TEXT_UTF16 && CExcelPreviewText::IsBlankText(&cell->text));
    Put("<TD");
    if (cell->columnSpan)
        PutFormat(" COLSPAN=\"%d\"", cell->columnSpan);
    if (cell->rowSpan)
        PutFormat(" ROWSPAN=\"%d\"", cell->rowSpan);
    int level = FormatLevel(*cell);
    const CXlsFormat* xf = m_model.Format(cell->xf);
    const CXlsFont* font = xf ? Font(xf->font) : nullptr;
    if (level > 0 && !blank) {
        const char* a = AlignmentName(xf->alignment, IsNumberCell(*cell), IsLogicalOrError(*cell));
        if (strcmp(a, m_rowAlignment) != 0)
            PutFormat(" ALIGN=\"%s\"", a);
        int vertical = (xf->alignment >> 4) & 7;
        if (vertical == 0)
            Put(" VALIGN=\"top\"");
        else if (vertical == 1)
            Put(" VALIGN=\"center\"");
        else if (font && font->escapement == 1)
            Put(" VALIGN=\"top\"");
    }
    if (level > 0 && m_model.ColourOutput()) {
        std::string pattern = ColourText(xf->patternColour & 0x7F);
        if (!pattern.empty() && pattern != m_settings.backgroundColour)
            PutFormat(" BGCOLOR=\"%s\"", pattern.c_str());
        if (m_model.Palette().empty()) {
            WORD a = xf->borderColours & 0x7F, b = (xf->borderColours >> 7) & 0x7F;
            WORD c = xf->borderColours2 & 0x7F, d = (xf->borderColours2 >> 7) & 0x7F;
            if ((a & b & c & d) == a && a <= 64) {
                std::string colour = ColourText(a);
                if (colour != "000000" && colour != "FFFFFF")
                    PutFormat(" BORDERCOLOR=\"%s\"", colour.c_str());
            }
        }
    }
    Put(">");
    CXlsStyleState state;
    if (level == 2 && !blank) {
        WriteFontTag(state, xf->font);
        if (font->underline & 0x23) {
            std::string link;
            if (cell->hyperlink) {
                link = CellText(*cell->hyperlink);
                if (cell->hyperlink->kind != 0 && link.find('@') != std::string::npos &&
                    link.find(':') == std::string::npos)
                    link = "mailto:" + link;
            }
            if (cell->hyperlink && IsSafeLink(link)) {
                Put("<A href=\"");
                PutEscaped(link);
                Put("\">");
                state.underlineOrLink = 2;
            } else {
                Put("<U>");
                state.underlineOrLink = 1;
            }
        }
        OpenStyleTags(state, xf->font, false);
    }
    value(level);
    CloseStyleTags(state);
    if (state.fontTag)
        Put("</FONT>");
    if (!m_settings.compact)
        Put("</TD>\n");
}

void CExcelHtmlPage::WriteHtmlHead()
{
    if (m_settings.noWrapper)
        return;
    Put("<HTML><HEAD>");
    WriteLineEndUnlessCompact();
    Put("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=");
    BYTE kind = m_model.LargestKind();
    WORD page = m_model.CodePage();
    if (kind <= 1 && page != 0 && page != 1252)
        PutFormat("windows-%d\">", page);
    else
        Put(kind == 0 ? "iso-8859-1\">" : kind == 1 ? "windows-1252\">" : "utf-8\">");
    WriteLineEndUnlessCompact();
    Put("<TITLE>");
    PutWorkbookText(m_model.Title());
    Put("</TITLE>");
    WriteLineEndUnlessCompact();
    Put("</HEAD>");
    WriteLineEndUnlessCompact();
    WriteLineEndUnlessCompact();
    Put("<BODY TEXT=\"#");
    PutEscaped(m_settings.textColour);
    Put("\" BGCOLOR=\"#");
    PutEscaped(m_settings.backgroundColour);
    Put("\"");
    if (!m_settings.backgroundPicture.empty()) {
        Put("BACKGROUND=\"");
        PutEscaped(m_settings.backgroundPicture);
        Put("\"");
    }
    Put("><br>");
    WriteLineEndUnlessCompact();
}

void CExcelHtmlPage::WriteHtmlBody(int lastRow, int lastColumn)
{
    if (m_settings.centre) {
        Put("<CENTER>");
        WriteLineEndUnlessCompact();
    }
    for (int s = 0; s < m_model.SheetSlots(); ++s) {
        CXlsSheet* sheet = const_cast<CXlsSheet*>(m_model.Sheet(s));
        if (!sheet)
            continue;
        ChooseDefaultFont(*sheet);
        if (sheet->lastRow == -1 || sheet->lastColumn == -1 || sheet->rows.empty())
            continue;
        // The extraction range, as the text table applies it.
        if (lastRow >= 0 && sheet->lastRow > lastRow)
            sheet->lastRow = lastRow;
        if (lastColumn >= 0 && sheet->lastColumn > lastColumn)
            sheet->lastColumn = (short)lastColumn;
        TrimEmptyEdges(*sheet);
        if (m_model.SheetNamesRead() > 0) {
            if (!sheet->name.bytes.empty()) {
                Put("<H1><CENTER>");
                PutEscaped(CellText(sheet->name));
                Put("</CENTER></H1><br>");
            } else {
                Put("<H1><CENTER>(Unknown Page)</CENTER></H1><br>");
            }
            WriteLineEndUnlessCompact();
        }
        Put("<FONT FACE=\"");
        PutWorkbookText(m_defaultFontName);
        if (m_defaultSizeClass != 3)
            PutFormat("\" SIZE=\"%d", m_defaultSizeClass);
        Put("\">");
        WriteLineEndUnlessCompact();
        Put("<TABLE BORDER=\"1\" CELLSPACING=\"2\">");
        WriteLineEndUnlessCompact();
        for (int row = (int)sheet->firstRow; row <= sheet->lastRow; ++row) {
            ChooseRowAlignment(*sheet, (DWORD)row);
            Put("<TR");
            if (!*m_rowAlignment) {
                Put(">");
            } else {
                if (strcmp(m_rowAlignment, "left") != 0)
                    PutFormat(" ALIGN=\"%s\"", m_rowAlignment);
                Put(m_settings.compact ? " VALIGN=\"bottom\">" : " VALIGN=\"bottom\">\n");
            }
            for (int column = sheet->firstColumn; column <= sheet->lastColumn;) {
                const CXlsCell* cell = sheet->Find((DWORD)row, (WORD)column);
                WriteHtmlCell(cell, 0);
                column += cell && cell->columnSpan > 0 ? cell->columnSpan : 1;
            }
            if (!m_settings.compact)
                Put("</TR>\n");
        }
        Put("</table></FONT><HR>");
        WriteLineEndUnlessCompact();
    }
    if (m_settings.centre) {
        Put("</CENTER>");
        WriteLineEndUnlessCompact();
    }
    if (!m_model.Author().empty()) {
        Put("<FONT SIZE=-1><I>Spreadsheet's Author:&nbsp;");
        PutWorkbookText(m_model.Author());
        Put("</I></FONT><br>");
        WriteLineEndUnlessCompact();
    }
    Put("<FONT SIZE=-1><I>Last Updated ");
    if (!m_model.LastUpdated().empty()) {
        PutWorkbookText(m_model.LastUpdated());
        Put("&nbsp; ");
    }
    Put(m_model.Version() == 0x0500   ? "with Excel 5.0 or 95"
        : m_model.Version() == 0x0600 ? "with Excel 97"
                                      : "with Excel ????");
    Put("</I></FONT><br>");
    WriteLineEndUnlessCompact();
    auto note = [&](const char* text) {
        Put(text);
        WriteLineEndUnlessCompact();
    };
    if (m_unsupportedFormats)
        note("<br>* This cell's format is not supported.<br>");
    if (m_inaccurateValues && m_model.FormulaMark())
        note("<br>** This cell's data may not be accurate.<br>");
    if (m_model.CellsToCome())
        note("<br>*** This cell's data type will be supported in the future.<br>");
    if (m_model.UnsupportedCells())
        note("<br>**** This cell's type is unsupported.<br>");
    bool flags[8];
    m_model.OverflowFlags(flags);
    flags[4] = flags[4] || m_fontOverflow;
    bool any = false;
    for (bool f : flags)
        any = any || f;
    if (any) {
        PutFormat("<FONT COLOR=\"%s\">", kDefaultPalette[10]);
        for (int i = 0; i < 8; ++i) {
            if (!flags[i])
                continue;
            PutFormat("The Maximum Number of %s was exceeded, you might want to increase it.<br>", kOverflowNames[i]);
            WriteLineEndUnlessCompact();
        }
        Put("</FONT>");
    }
    Put("&nbsp;<br>");
    WriteLineEndUnlessCompact();
}

void CExcelHtmlPage::WriteHtmlFoot()
{
    if (m_settings.noWrapper)
        return;
    Put("</BODY></HTML>");
    WriteLineEndUnlessCompact();
}

std::string CExcelHtmlPage::Write(int lastRow, int lastColumn)
{
    m_page.clear();
    m_unsupportedFormats = m_inaccurateValues = 0;
    BYTE kind = m_model.LargestKind();
    WORD page = m_model.CodePage();
    m_utf8 = kind == 2;
    m_pageCodePage = kind <= 1 && page != 0 && page != 1252 ? page : 1252;
    WriteHtmlHead();
    WriteHtmlBody(lastRow, lastColumn);
    WriteHtmlFoot();
    // Characters the ANSI code page lacks came out as its run-local codes:
    // the page goes out in UTF-8 and says so.
    if (!m_utf8 && ResolveCodePage(m_pageCodePage) == GetACP() && HasRunLocalCodes(m_page)) {
        const std::string charset = "charset=windows-" + std::to_string(m_pageCodePage) + "\">";
        size_t at = m_page.find(charset);
        if (at != std::string::npos)
            m_page.replace(at, charset.size(), "charset=utf-8\">");
        m_page = AnsiToUtf8(m_page);
    }
    return std::move(m_page);
}
