// Word documents to plain text for the text preview: 76-column lines with
// paragraph spacing, list numbers, tabs, table rows, notes and text boxes.
#pragma once

#include "doctext/RecoveredFileSize.h"
#include "doctext/WordDocument.h"
#include "doctext/WordTextSink.h"
#include "platform/afx/AfxString.h"

#include <memory>
#include <string>

class CWordTextConverter {
public:
    CWordTextConverter() = default;
    virtual ~CWordTextConverter() = default;
    CWordTextConverter(const CWordTextConverter&) = delete;
    CWordTextConverter& operator=(const CWordTextConverter&) = delete;

    // The options of the conversion (the program keeps GetWordOptions');
    // set before Open.
    void SetOptions(const WordOptions& options) { m_options = options; }
    const WordOptions& Options() const { return m_options; }

    // 1 when the file is a Word document of a known kind.
    int Open(CRecoveredFile* file);
    // Empties text, converts and fills it; 1 on success. Once after Open.
    int Convert(CString& text);

    int GetVersion() const { return m_version; }
    const CWordDocument* Document() const { return m_document.get(); }

private:
    int RunConversion();
    void SelectFont(const FontInfo& font);
    void ProcessChar(int c, int list);
    int NextCharacter(int list);
    void Store(unsigned code);
    void StoreText(const std::string& text);
    void StoreBytes(const std::string& text);
    void NewOutputLine();
    bool HasVisibleText() const;
    long LineWidthUsed() const;
    void PutSeparatorLine();
    void PutHeadingNumber(const ParagraphInfo& p);
    void PutListPrefix(unsigned number);

    CRecoveredFile* m_file = nullptr;
    WordOptions m_options = GetWordOptions();
    int m_version = -1;
    std::unique_ptr<CWordDocument> m_document;
    CString m_result;

    // Conversion state.
    CWordTextSink m_sink;
    OutputLine m_line;
    long m_lineWidth = 76 * 6400;
    long m_tabWidth = 36000;
    const SectionInfo* m_section = nullptr;
    SectionInfo m_defaultSection;
    size_t m_rowIndex = 0;
    bool m_rowStarts = false, m_rowEnds = false, m_rowEndByPiece = false, m_inRow = false, m_wasInRow = false;
    WORD m_lastPieceProperty = 0;
    int m_lastPieceRow = 0;
    bool m_paragraphReached = false, m_stylePending = false;
    const ParagraphInfo* m_reachedParagraph = nullptr;
    ParagraphInfo m_styleParagraph;
    FontInfo m_styleFont;
    FontInfo m_font;
    int m_fontIndex = 0;
    int m_currentStyle = 0;
    bool m_startOfParagraph = true, m_firstLine = true, m_noNumber = true, m_numbered = false;
    long m_beforeSpace = 0, m_afterSpace = 0, m_leftIndent = 0, m_firstIndent = 0, m_rightIndent = 0;
    int m_alignment = 0, m_numberFormat = 255;
    char m_listText[4] = {};
    bool m_listItem = false;
    int m_listCounter = 0;
    ParagraphInfo m_paragraph;
    unsigned m_headingCounters[9] = {};
    bool m_skippingField = false;
    unsigned m_footnoteCounter = 0, m_endnoteCounter = 0;
};
