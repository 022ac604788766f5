// CLostFolderRangeDlg: the sector range the lost-partition search examines
// (template 151). Two sliders give the first and the last sector as
// percentages of the volume, two edits the exact numbers; each follows the
// other. OK only with start <= first <= last <= end of the volume.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "resources/resource.h"

class CDiskVolume;
class CRecoveryEngine;

#define IDC_RANGE_SOURCE 1020
#define IDC_RANGE_FIRST_SLIDER 1025
#define IDC_RANGE_LAST_SLIDER 1026
#define IDC_RANGE_FIRST_EDIT 1027
#define IDC_RANGE_LAST_EDIT 1028
#define IDC_RANGE_FIRST_CAPTION 1029
#define IDC_RANGE_LAST_CAPTION 1030
#define IDC_RANGE_UNUSED 1425
#define IDS_RANGE_REFUSED 51250
#define IDS_RANGE_FIRST_CAPTION 51257
#define IDS_RANGE_LAST_CAPTION 51258

class CLostFolderRangeDlg : public CDialog {
public:
    CLostFolderRangeDlg();

    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    CSliderCtrl m_firstSlider;
    CSliderCtrl m_lastSlider;
    CString m_sourceText;
    ULONGLONG m_lastSector = 0;
    ULONGLONG m_firstSector = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnLastEditChanged();
    afx_msg void OnFirstEditChanged();
    afx_msg void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    afx_msg void OnNothing() {}
    void OnFirstSliderMoved();
    void OnLastSliderMoved();

private:
    ULONGLONG Start() const;
    ULONGLONG End() const;
    ULONGLONG Total() const;
    // The edit's text when it is a non-empty run of digits.
    bool DigitsIn(UINT id, CString& text) const;
    // Writes the members to the controls without the edits' own handlers
    // answering the change.
    void WriteControls();
    // The slider position of a sector.
    int PercentOf(ULONGLONG sector) const;
    // The OK test of one edit: a number within the volume.
    bool CheckEdit(UINT id, CSliderCtrl& slider);
    bool m_writing = false;
    DECLARE_MESSAGE_MAP()
};
