// The Excel text converter as the Previewer uses it: a stateless object
// built for each Excel text preview.
#pragma once

#include "platform/afx/AfxString.h"

class CRecoveredFile;

class CExcelTextAdapter {
public:
    CExcelTextAdapter() = default;
    ~CExcelTextAdapter() = default;
    // The workbook's text from the registered converter; false when it has
    // none or no converter is registered.
    bool ExcelToText(CRecoveredFile* file, CString& text);
};
