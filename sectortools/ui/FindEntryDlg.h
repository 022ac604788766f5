// CFindEntryDlg (template 461): one search pattern edited as text and as
// hexadecimal bytes in step, with its kind, case folding and an optional
// offset inside the sector; the result in the layout of a search entry
// without its negation.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/DumpViewWnd.h"
#include "ui/NotifyEdit.h"

#include <cstdint>

#define IDD_FIND_ENTRY 461

struct CSearchPattern {
    int32_t length = 0;
    BYTE bytes[260] = {};
    int32_t offset = -1; // -1: any position
    int32_t ignoreCase = 0;
    int32_t kind = 1218;
};

class CFindEntryDlg : public CDialog, public CEditChangeSink {
public:
    enum {
        kText = 1161,
        kHex = 1170,
        kAnsi = 1218,
        kUtf16 = 1219,
        kJohab = 1220,
        kIgnoreCase = 1162,
        kUseOffset = 1615,
        kOffset = 1166,
    };

    explicit CFindEntryDlg(CWnd* parent = nullptr);

    // The pattern to start with (kept by the caller until the dialog ends).
    void SetEntry(const CSearchPattern* entry) { m_input = entry; }
    const CSearchPattern& GetResult() const { return m_result; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnEditChange(BOOL textToHex) override { return OnPatternChanged(textToHex); }
    BOOL OnPatternChanged(int flag);
    void LoadEntry(const CSearchPattern& entry);

    CNotifyEdit m_text;
    CDumpViewWnd m_hex;
    int m_ignoreCase = 0;
    CString m_offsetText;
    int m_useOffset = 0;
    CWnd* m_offsetEdit = nullptr;
    int m_kind = kAnsi;
    CSearchPattern m_result;
    const CSearchPattern* m_input = nullptr;
    int m_writingText = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnKindAnsi() { ChangeKind(kAnsi); }
    afx_msg void OnKindUtf16() { ChangeKind(kUtf16); }
    afx_msg void OnKindJohab() { ChangeKind(kJohab); }
    afx_msg void OnUseOffset();
    DECLARE_MESSAGE_MAP()

private:
    void ChangeKind(int kind);
};
