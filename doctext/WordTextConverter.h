// Word documents to plain text for the text preview: 76-column lines with
// paragraph spacing, notes and text boxes after the main text.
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

    // 1 when the file is a Word document of a known kind.
    int Open(CRecoveredFile* file);
    // Empties text, converts and fills it; 1 on success. Once after Open.
    int Convert(CString& text);

    int GetVersion() const { return m_version; }
    const CWordDocument* Document() const { return m_document.get(); }

private:
    int RunConversion();
    void ProcessChar(int c, int list);
    int NextCharacter(int list);
    void Store(unsigned code);
    void StoreText(const char* text);
    void FlushLine(bool onlyVisible, int alignment = 0);
    bool HasVisibleText() const;
    void BreakLongLine();
    void PutSeparatorLine();

    CRecoveredFile* m_file = nullptr;
    int m_version = -1;
    std::unique_ptr<CWordDocument> m_document;
    CString m_result;

    // Conversion state.
    CWordTextSink m_sink;
    std::string m_line;
    int m_lineColumns = 0;
    int m_lineWidth = 76;
    bool m_skippingField = false;
    int m_fieldDepth = 0;
    unsigned m_footnoteCounter = 0;
    unsigned m_endnoteCounter = 0;
    LONGLONG m_lastFileOffset = -1;
};
