// CSectorSaveDlg (template 228): a list of sector ranges of the current
// volume and a destination file, saved by the sector save's progress
// dialog as a sector image or as a hex text dump.
#pragma once

#include "core/SectorSave.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "ui/StaticBitmapButton.h"

#include <vector>

class CCorvessaDoc;

#ifndef IDD_SECTOR_SAVE
#define IDD_SECTOR_SAVE 228
#endif
#define IDC_SECTOR_SAVE_PATH 1016
#define IDC_SECTOR_SAVE_FIRST 1125
#define IDC_SECTOR_SAVE_BROWSE 1172
#define IDC_SECTOR_SAVE_FORMAT 1173
#define IDC_SECTOR_SAVE_LAST 1174
#define IDC_SECTOR_SAVE_RANGES 1175
#define IDC_SECTOR_SAVE_INSERT 1176
#define IDC_SECTOR_SAVE_REPLACE 1177
#define IDC_SECTOR_SAVE_ADD 1090
#define IDC_SECTOR_SAVE_DELETE 1091

class CSectorSaveDlg : public CDialog {
public:
    explicit CSectorSaveDlg(CWnd* parent = nullptr);

    CListBox m_rangeList;
    CStaticBitmapButton m_browse;
    CComboBox m_formatBox;
    CComboBox m_insertBox;
    CString m_path;
    // The numbers as typed; 64-bit so that nothing is cut before the checks.
    ULONGLONG m_first = 0;
    ULONGLONG m_last = 0;
    CCorvessaDoc* m_document = nullptr;
    int m_format = SECTOR_SAVE_IMAGE;
    // 0 before the focused line, 1 after it, 2 at the end.
    int m_insertMode = 2;
    std::vector<SectorSaveRange> m_ranges;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The command handlers (tests call them as the buttons do).
    void OnAdd();
    void OnReplace();
    void OnDelete();
    void OnBrowse();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnRangeSelected();
    afx_msg void OnFormatChanged();
    afx_msg void OnInsertChanged();
    DECLARE_MESSAGE_MAP()

private:
    // Reads 1125 and 1174: false for an empty text (silently) or one that
    // is not all digits (51736).
    bool ReadNumbers();
    void ShowNumbers();
    // 51786 when a number does not fit the saved ranges.
    bool FitsRangeType() const;
    // The checks of Add; the message of the first that holds, else 0.
    UINT AddRefusal() const;
    void RebuildList(int caret);
};
