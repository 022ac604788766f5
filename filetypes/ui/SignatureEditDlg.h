// The signature editor: one user-defined format's name, text flag, find size
// and signatures, a signature typed as hex bytes or as text in the chosen
// encoding, the two fields kept in step.
#pragma once

#include "filetypes/CustomFileFormat.h"
#include "filetypes/ui/PatternFields.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ListCtrl.h"
#include "ui/NotifyEdit.h"

#include <memory>

class CCorvessaDoc;

#define IDC_SIG_NAME 1375
#define IDC_SIG_HEX 1377
#define IDC_SIG_OFFSET 1378
#define IDC_SIG_ANSI 1379
#define IDC_SIG_UTF16 1380
#define IDC_SIG_AND 1382
#define IDC_SIG_OR 1383
#define IDC_SIG_ADD 1384
#define IDC_SIG_REPLACE 1385
#define IDC_SIG_DELETE 1386
#define IDC_SIG_IGNORE_CASE 1387
#define IDC_SIG_TEXT 1389
#define IDC_SIG_TEXT_FORMAT 1403
#define IDC_SIG_SIZE 1450
#define IDC_SIG_OFFSET_LABEL 1460
#define IDC_SIG_ENCODING_LABEL 1461
#define IDC_SIG_CONNECTIVE_LABEL 1462
#define IDC_SIG_FRAME 1463
#define IDC_SIG_LIST 1474

#define IDS_SIG_IGNORE_CASE 51323
#define IDS_SIG_ENCODING_ANSI 51328 // and 51329, 51330 for encodings 2 and 3
#define IDS_SIG_NAME_TOO_LONG 51472
#define IDS_SIG_COLUMN_FIRST 51485 // to 51489
#define IDS_SIG_AND 51490
#define IDS_SIG_OR 51491
#define IDS_SIG_PATTERN_TOO_LONG 51492
#define IDS_SIG_BAD_OFFSET 51493
#define IDS_SIG_CANNOT_CONVERT 51494
#define IDS_SIG_NO_SIGNATURE 51495
#define IDS_SIG_NO_NAME 51496
#define IDS_SIG_NAME_EXISTS 51497
#define IDS_SIG_NOT_TEXT 51504
#define IDS_SIG_BAD_SIZE 51718

// Largest find size the size check lets through (512 x 2^32).
const ULONGLONG SIGNATURE_SIZE_CHECK_MAX = 2199023255552ull;
// Largest find size the data exchange takes (2^40).
const ULONGLONG SIGNATURE_SIZE_MAX = 1099511627776ull;

// Decimal digits only, 1 to SIGNATURE_SIZE_CHECK_MAX; 1 with the value.
int CheckFindSizeText(const char* text, ULONGLONG* value);

class CSignatureEditDlg : public CDialog, public CSignatureEditOwner {
public:
    enum { kAdd = 1, kEdit = 2 };

    explicit CSignatureEditDlg(CWnd* parent = nullptr);

    BOOL SyncTextAndHex(BOOL textToPattern) override;

    CCorvessaDoc* m_document = nullptr;
    CCustomFileFormat* m_format = nullptr;
    int m_mode = kAdd;
    std::unique_ptr<IPatternHexField> m_hexField;
    CListCtrl m_list;
    CNotifyEdit m_textField;
    int m_ignoreCase = 0;
    CString m_offsetText;
    ULONGLONG m_size = 1048576;
    CString m_nameText;
    int m_encoding = 1;
    bool m_writingText = false;
    int m_rowCount = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnReplace();
    afx_msg void OnDelete();
    afx_msg void OnAnsi();
    afx_msg void OnUtf16();
    afx_msg void OnAnd();
    afx_msg void OnOr();
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    // The hex field's bytes (at most CUSTOM_PATTERN_BYTES); their count.
    int GetPatternBytes(BYTE* bytes) const;
    void SetPatternBytes(const BYTE* bytes, int count);
    bool SizeCheck();
    void ResetInput();
    // The checks and the signature shared by Add and Replace; false after a message.
    bool BuildSignature(CCustomSignature& signature, bool firstOfFormat);
    void ShowRow(int index, const CCustomSignature& signature, bool insert);
    void LoadRow(int row);
    void ChangeEncoding(int encoding);

    struct Placement {
        int id;
        int left;
        int width;
    };
    bool m_placed = false;
    Placement m_moved[14] = {};
    Placement m_widened[4] = {};
    int m_listTop = 0;
    int m_listHeight = 0;
};
