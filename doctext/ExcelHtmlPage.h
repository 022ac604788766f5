// A whole HTML page of a workbook model: a head with the character set and
// title, one heading and one bordered table per worksheet with alignment,
// spans, colours and font styles, and a footer with the author, the Excel
// version and notes on values that could not be shown exactly. Every text
// is escaped; a hyperlink is a link only with the http, https, ftp or mailto
// scheme.
#pragma once

#include "doctext/ExcelPreviewText.h"
#include "doctext/ExcelWorkbookModel.h"

#include <string>
#include <vector>

struct CXlsFont {
    WORD sizeClass = 3;
    WORD flags = 0;       // bit 1 italic, bit 3 strikeout
    WORD colour = 0x7FFF; // automatic
    WORD weight = 400;
    WORD escapement = 0;  // 1 superscript, 2 subscript
    BYTE underline = 0;
    BYTE afterUnderline = 0;
    CXlsString name;
};

// Tags open in one cell.
struct CXlsStyleState {
    bool fontTag = false;
    bool bold = false;
    bool italic = false;
    bool strikeout = false;
    int underlineOrLink = 0; // 1 underline, 2 link
    bool subscript = false;
    bool superscript = false;
};

struct CXlsHtmlSettings {
    bool centre = false;
    bool aggressiveTrim = false;
    bool compact = false;
    bool noWrapper = false;
    std::string textColour = "000000";
    std::string backgroundColour = "FFFFFF";
    std::string backgroundPicture;
};

class CExcelHtmlPage {
public:
    explicit CExcelHtmlPage(CExcelWorkbookModel& model);

    CXlsHtmlSettings& Settings() { return m_settings; }
    // The page; a limit that is not negative stops each sheet there.
    std::string Write(int lastRow = -1, int lastColumn = -1);

    void WriteHtmlHead();
    void WriteHtmlBody(int lastRow, int lastColumn);
    void WriteHtmlFoot();
    void WriteHtmlCell(const CXlsCell* cell, int xml);
    void TrimEmptyEdges(CXlsSheet& sheet);
    void ChooseDefaultFont(const CXlsSheet& sheet);
    void CountFontName(const CXlsString& name);
    int MostUsedFontName() const;
    void ChooseRowAlignment(const CXlsSheet& sheet, DWORD row);
    void WriteFontTag(CXlsStyleState& state, WORD font);
    void OpenStyleTags(CXlsStyleState& state, WORD font, bool underline);
    void CloseStyleTags(CXlsStyleState& state);
    static void ClearStyleState(CXlsStyleState& state);
    void AddFont(WORD height, WORD flags, WORD colour, WORD weight, WORD escapement, BYTE underline, BYTE after,
                 const BYTE* name, DWORD length);
    void AddBlankCell(DWORD row, DWORD column, WORD xf) { m_model.AddBlankCell(row, column, xf); }
    void WriteLineEndUnlessCompact();

    // The colour text of a colour number; empty for none.
    std::string ColourText(WORD number) const;
    const char* RowAlignment() const { return m_rowAlignment; }
    const std::string& DefaultFontName() const { return m_defaultFontName; }
    int DefaultSizeClass() const { return m_defaultSizeClass; }
    bool FontOverflow() const { return m_fontOverflow; }

private:
    // The cell's text in the page's character set, unescaped.
    std::string CellText(const CXlsString& text);
    // The value as the preview formats it, in the page's character set.
    std::string CellValue(const CXlsCell& cell, int level);
    int FormatLevel(const CXlsCell& cell) const;
    const CXlsFont* Font(WORD index) const;
    void Put(const std::string& text) { m_page += text; }
    void PutEscaped(const std::string& text);
    // An 8-bit text of the workbook (title, author, font name), escaped.
    void PutWorkbookText(const std::string& bytes);
    void PutFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CExcelWorkbookModel& m_model;
    CXlsHtmlSettings m_settings;
    std::string m_page;
    std::vector<CXlsFont> m_fonts; // index 4 is never used
    bool m_fontOverflow = false;
    bool m_utf8 = false;
    UINT m_pageCodePage = 1252;
    struct FontCount {
        std::string name;
        int count = 0;
    };
    FontCount m_fontNames[32];
    std::string m_defaultFontName = "Arial";
    int m_defaultSizeClass = 3;
    const char* m_rowAlignment = "";
    int m_unsupportedFormats = 0;
    int m_inaccurateValues = 0;
};
