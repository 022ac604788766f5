// COffsetRangeDlg (template 263): a byte offset below a limit, typed in
// decimal or, with the check box set, in hexadecimal.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"

#define IDD_OFFSET_RANGE 263
#define IDC_OFFSET_TEXT 1158
#define IDC_OFFSET_HEX 1282

class COffsetRangeDlg : public CDialog {
public:
    explicit COffsetRangeDlg(CWnd* parent = nullptr);

    CString m_text;
    int m_hex = 0;
    // Exclusive upper limit; all bits set (the default) takes every value.
    ULONGLONG m_limit = ~0ULL;
    ULONGLONG m_offset = 0;
    UINT m_captionId = 0;

    BOOL OnInitDialog() override;
    // A text of the radix's digits below the limit ends the dialog; message
    // 63650 for other characters, 51325 at or above the limit.
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
