// What the two cluster range dialogs share: the volume's range offered as
// two sliders in percent and two decimal edits that follow each other, the
// start and end captions with their megabytes, and the bounds (clusters on
// FAT, NTFS and the UNIX volumes, sectors on the others).
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

class CCorvessaDoc;
class CDiskVolume;
class CRecoveryEngine;

#define IDC_CLUSTER_RANGE_SOURCE 1020
#define IDC_CLUSTER_RANGE_START_SLIDER 1025
#define IDC_CLUSTER_RANGE_END_SLIDER 1026
#define IDC_CLUSTER_RANGE_START_EDIT 1027
#define IDC_CLUSTER_RANGE_END_EDIT 1028
#define IDC_CLUSTER_RANGE_START_CAPTION 1029
#define IDC_CLUSTER_RANGE_END_CAPTION 1030
#define IDC_CLUSTER_RANGE_MAIL 1603
#define IDC_CLUSTER_RANGE_PICTURES 1604
#define IDC_CLUSTER_RANGE_OFFICE 1605
#define IDC_CLUSTER_RANGE_CHOOSE_TYPES 1606
#define IDC_CLUSTER_RANGE_IMAGE_NOTE 1608

#define IDS_CLUSTER_RANGE_REFUSED 51250
#define IDS_CLUSTER_RANGE_START_CAPTION 51257
#define IDS_CLUSTER_RANGE_END_CAPTION 51258
#define IDS_CLUSTER_RANGE_START_LOW 51342
#define IDS_CLUSTER_RANGE_END_HIGH 51343
#define IDS_CLUSTER_RANGE_IMAGE_NOTE 51712
#define IDS_CLUSTER_RANGE_REVERSED 51714

class CClusterRangeDlgBase : public CDialog {
public:
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    CCorvessaDoc* m_doc = nullptr;
    // The bounds; 64-bit so the sectors of a large disk fit.
    ULONGLONG m_minValue = 0;
    ULONGLONG m_maxValue = 0;
    CSliderCtrl m_startSlider;
    CSliderCtrl m_endSlider;
    CString m_sourceName;
    ULONGLONG m_endValue = 0;
    ULONGLONG m_startValue = 0;

    // The range of the volume: its clusters by file-system code, else its sectors.
    static void GetBounds(const CDiskVolume& volume, ULONGLONG& minValue, ULONGLONG& maxValue);

protected:
    explicit CClusterRangeDlgBase(UINT templateId, CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    afx_msg void OnEndEditChanged();
    afx_msg void OnStartEditChanged();

    // The edit holds a non-empty run of the digits 0 to 9.
    bool IsValidEdit(UINT id) const;
    // Writes the members into the controls; the edits' change handlers
    // leave that alone.
    void WriteControls();
    void MoveStartSlider();
    void MoveEndSlider();
    // A slider position as a value of the range.
    ULONGLONG ValueAt(int p) const;
    // Places a typed value: its slider, and the value held to the bounds.
    void PlaceTypedValue(ULONGLONG& value, CSliderCtrl& slider);
    void OnEditChanged(bool start);
    void ShowRefusal(UINT stringId);

    bool m_writing = false;
    DECLARE_MESSAGE_MAP()
};

// The document's option that keeps mail stores and address books out of
// the recognition (0: they are looked for); box 1603 of both dialogs.
DWORD& ExcludeMailTypes(CCorvessaDoc& doc);
