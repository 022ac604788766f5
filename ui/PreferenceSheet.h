// The preference sheet and its pages. The pages only hold and check values:
// whoever opens the sheet copies the preferences into the page members
// before and back after it runs.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/PropertySheet.h"
#include "platform/win32/Win32Types.h"

#define IDS_SIZE_OUT_OF_RANGE 51718
#define IDC_PS_OPTION_ALL 1056
#define IDC_PS_OPTION_SECOND 1057
#define IDC_PS_OPTION_THIRD 1058
#define IDC_PS_FOUND_SIZE 1018
#define IDC_PS_CHECK_CONTENT 1062
#define IDC_PS_DELETED_MARK 1063
#define IDC_PS_DELETED_MARK_DBCS 1064
#define IDC_PS_FAT16_ON 1248
#define IDC_PS_FAT16_OFF 1249
#define IDC_PS_FAT32_ON 1250
#define IDC_PS_FAT32_OFF 1251

// Which columns a result list shows.
class CPSColumn : public CPropertyPage {
public:
    CPSColumn();
    static const int kCheckIds[9];
    int m_columns[9] = {};

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

// How found and deleted files are listed and named.
class CPSFileList : public CPropertyPage {
public:
    CPSFileList();

    int m_option = 0;  // 1, 2 or 0
    int m_error = 0;
    ULONGLONG m_sizeMb = 1;
    int m_checkContent = 0;
    CString m_deletedMark;     // at most 1 character
    CString m_deletedMarkDbcs; // at most 2 characters
    int m_check1395 = 0;
    int m_check1397 = 0;
    int m_check1404 = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The size check of OK: message 51718, 1 MB and the error flag when refused.
    bool AcceptSize();
};

class CPSEmail : public CPropertyPage {
public:
    CPSEmail();
    int m_check1405 = 0;
    int m_check1456 = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

class CPSFat : public CPropertyPage {
public:
    CPSFat();
    WORD m_fat16Flag = 0;
    DWORD m_fat32Flag = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The sheet shows the column, file-list and e-mail pages; the FAT page is
// kept but not shown. There is no Apply button.
class CPreferenceSheet : public CPropertySheet {
public:
    CPreferenceSheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    CPreferenceSheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);

    CPSColumn m_columnPage;
    CPSFileList m_fileListPage;
    CPSFat m_fatPage;
    CPSEmail m_emailPage;

private:
    void AddPages();
};

// The size field's text as megabytes when it is all digits and the byte
// count lies in 1 .. 2 TiB.
bool ParseFoundSizeMb(const char* text, ULONGLONG* megabytes);
