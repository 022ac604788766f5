// CFindDataDlg (template 454): a run of bytes to find, typed as text or as
// hexadecimal bytes (the bytes of the text and one terminating zero), with
// an offset, three options and a combination box kept for the caller.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/HexViewCtrl.h"
#include "ui/NotifyEdit.h"

#define IDD_FIND_DATA 454

class CFindDataDlg : public CDialog, public CFindDataOwner {
public:
    enum {
        kHex = 1377,
        kText = 1389,
        kOffset = 1378,
        kOption1382 = 1382,
        kOption1383 = 1383,
        kOption1387 = 1387,
        kCombo = 1375,
    };

    explicit CFindDataDlg(CWnd* parent = nullptr);

    // A new heap copy of the control's bytes (the previous one freed); null
    // when it cannot be made. Freed by FreeFindData, not by the destructor.
    BYTE* GetFindData();
    void FreeFindData();
    int GetDataSize() const;
    // -1 for an empty offset text, else its decimal value.
    int GetOffset() const;
    int GetOption1382() const { return m_option1382; }
    int GetOption1383() const { return m_option1383; }
    int GetOption1387() const { return m_option1387; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL SyncTextAndHex(BOOL textToBytes) override;

    BYTE* m_findData = nullptr;
    CHexViewCtrl m_hex;
    CNotifyEdit m_text;
    int m_writingText = 0;
    int m_option1387 = 0;
    CString m_offsetText;
    int m_option1382 = 0;
    int m_option1383 = 0;
    CString m_comboText;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
