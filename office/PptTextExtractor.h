// CPptTextExtractor: the plain text of a PowerPoint document: its text
// atoms in stream order, one line each, and an empty line at each slide.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <string>

class CRecoveredFile;

class CPptTextExtractor {
public:
    explicit CPptTextExtractor(CRecoveredFile* file);
    ~CPptTextExtractor();

    // The text; empty when there is none.
    BOOL ExtractPowerPointText(CString& text);
    // Adds one record's text: UTF-16 atoms (4000, 4026) in the ANSI code
    // page, at most 1,024 bytes, 8-bit atoms (4008) up to their first zero.
    void AddRecordText(WORD type, const BYTE* data, DWORD length);
    const std::string& GetText() const { return m_text; }

private:
    CRecoveredFile* m_file;
    int m_records = 0;
    int m_slides = 0;
    std::string m_text;
};
