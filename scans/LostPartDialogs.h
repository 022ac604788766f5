// The questions of the lost-partition search, one per kind of candidate:
// CLostPartTypeDlg (template 223), a FAT layout from two folder clusters,
// FAT12/FAT16 or FAT32; CClusterSizeDlg (173), an NTFS layout from an MFT
// record, whose start and cluster size the user can correct; and
// CFoundPartitionDlg (160), a recognised boot sector. IDOK accepts.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "resources/resource.h"

class CDiskVolume;

#define IDC_LOSTPART_DATA_START 1125
#define IDC_LOSTPART_CLUSTER_SIZE 1048
#define IDC_LOSTPART_FAT16 1136
#define IDC_LOSTPART_FAT32 1138
#define IDC_FOUND_FS_NAME 1059
#define IDC_FOUND_START 1065
#define IDC_FOUND_LABEL 1047
#define IDC_FOUND_SIZE 1066

class CLostPartTypeDlg : public CDialog {
public:
    CLostPartTypeDlg();

    CString m_dataStartText;
    CString m_clusterSizeText;
    DWORD m_sectorsPerCluster = 0;
    ULONGLONG m_dataStart = 0;
    WORD m_fatKind = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnFat16() { m_fatKind = 1; }
    afx_msg void OnFat32() { m_fatKind = 2; }
    DECLARE_MESSAGE_MAP()
};

class CClusterSizeDlg : public CDialog {
public:
    CClusterSizeDlg();

    DWORD m_sectorsPerCluster = 0;
    ULONGLONG m_partitionStart = 0;
    CDiskVolume* m_volume = nullptr;
    CComboBox m_clusterSizeBox;
    ULONGLONG m_startEdit = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()
};

class CFoundPartitionDlg : public CDialog {
public:
    CFoundPartitionDlg();

    CString m_fsName;
    CString m_start;
    CString m_label;
    CString m_size;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    DECLARE_MESSAGE_MAP()
};
