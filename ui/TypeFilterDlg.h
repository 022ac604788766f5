// The file type and date filter of the result lists: a modal dialog that
// edits the document's filter settings, the extension parser behind it, and
// the tests a record must pass to stay in a filtered list.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/Win32Types.h"
#include "ui/ImageButton.h"

#include <vector>

class CCorvessaDoc;
class CFileRecord;

// Where the settings live in the document: m_filterWords[0] is the type mode
// (0 all types, 1 listed only), m_filterWords[1..6] the six kind flags
// (document, graphic, multimedia, archive, mail, database); m_filterDateMode
// (0 all, 1 one date, 2 a period); m_filterDates[0] and [1] the first and
// second date as calendar times stored without any zone conversion.
enum : int {
    FILTER_KIND_COUNT = 6,
};

class CTypeFilterDlg : public CDialog {
public:
    static constexpr UINT IDD = 242;

    // The document defaults to the one of the run.
    explicit CTypeFilterDlg(CWnd* parent = nullptr, CCorvessaDoc* document = nullptr);

    void SetTypeMode(int mode);
    void SetDateMode(int mode);

    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_typeMode = 0;
    int m_dateMode = 0;
    CDateTimeCtrl m_singleDate;  // 1139
    CDateTimeCtrl m_periodStart; // 1190
    CDateTimeCtrl m_periodEnd;   // 1191
    CEdit m_extensionEdit;       // 1051
    CButton m_kindBoxes[FILTER_KIND_COUNT]; // 1044 .. 1049
    CImageButton m_okButton;
    CImageButton m_cancelButton;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg void OnAllTypes() { SetTypeMode(0); }
    afx_msg void OnListedTypes() { SetTypeMode(1); }
    afx_msg void OnAllDates() { SetDateMode(0); }
    afx_msg void OnOneDate() { SetDateMode(1); }
    afx_msg void OnPeriod() { SetDateMode(2); }
    DECLARE_MESSAGE_MAP()

private:
    CCorvessaDoc* m_document;
};

// No blank \ / : ; ? " < > | (multibyte-aware), a leading '*' and no '*' or
// '?' after it.
bool IsValidExtensionPattern(const char* text);
// Appends the extensions of a ';'-separated pattern text ("*.DOC;*.BAK");
// true when at least one was appended and every part is acceptable.
bool ParseExtensionList(const char* text, std::vector<CString>& list);
// Appends every text of a null-terminated table.
void AppendNameTable(const char* const* table, std::vector<CString>& list);
// The extension table of a kind (0 document .. 5 database), null-terminated;
// null for another kind.
const char* const* GetFilterKindTable(int kind);
// 1900..2050, month 1..12, day 1..31; otherwise message 51584 and false.
bool CheckDateValue(const SYSTEMTIME& date);
// The start's date may not lie after the end's (times of day are ignored);
// otherwise message 51631 and false.
bool CheckDateOrder(const SYSTEMTIME& start, const SYSTEMTIME& end);
// The extension of a name as the filter sees it (see the source).
void GetExtensionOfName(const char* name, CString& out);

// The filter tests of the result pages over the document's settings.
bool PassesTypeFilter(const CCorvessaDoc& document, const CFileRecord& record);
bool PassesDateFilter(const CCorvessaDoc& document, const CFileRecord& record);
// Both modes 0: every record passes and the page shows the list itself.
bool IsFilterActive(const CCorvessaDoc& document);
