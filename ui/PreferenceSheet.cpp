/*
 * Moves preference values between page members and dialog controls, and refuses a bad size before
 * the sheet can close. Check boxes and texts travel through DoDataExchange, whereas the radio
 * buttons are set in OnInitDialog and recorded by OnCommand at each click. On the file-list page
 * OnApply runs AcceptSize first, which parses the typed text before the data exchange reads it.
 * Both sheet constructors end in AddPages, which fixes the page order.
 */
#include "ui/PreferenceSheet.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/DataExchange64.h"

// Entry i belongs to m_columns[i], so the order must match the callers' column order. 1018 is also
// IDC_PS_FOUND_SIZE, but that control sits in another page's dialog.
const int CPSColumn::kCheckIds[9] = {1140, 1049, 1039, 1053, 1051, 1050, 1046, 1054, 1018};

CPSColumn::CPSColumn() : CPropertyPage(IDD_PS_COLUMN) {}

void CPSColumn::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    for (int i = 0; i < 9; ++i)
        DDX_Check(dx, kCheckIds[i], m_columns[i]);
}

// The output is written only on success. "2097152" is exactly 2 TiB and passes, while "2097153"
// gets through the loop and fails the byte check.
bool ParseFoundSizeMb(const char* text, ULONGLONG* megabytes)
{
    if (!text || !*text)
        return false;
    ULONGLONG value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + ULONGLONG(*p - '0');
        if (value > (512ull << 32)) // beyond any accepted size, and no overflow
            return false;
    }
    // The loop lets through at most 2^41, and 2^41 times 2^20 is 2^61, so this product fits in 64
    // bits.
    const ULONGLONG bytes = value * 1024 * 1024;
    if (bytes == 0 || bytes > (512ull << 32))
        return false;
    *megabytes = value;
    return true;
}

CPSFileList::CPSFileList() : CPropertyPage(IDD_PS_FILE_LIST) {}

void CPSFileList::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_TextInt64(dx, IDC_PS_FOUND_SIZE, m_sizeMb);
    DDX_Check(dx, IDC_PS_CHECK_CONTENT, m_checkContent);
    DDX_Text(dx, IDC_PS_DELETED_MARK, m_deletedMark);
    // Each length check directly follows the exchange of its own field, since a failed check
    // refers to the control exchanged last.
    DDV_MaxChars(dx, m_deletedMark, 1);
    DDX_Text(dx, IDC_PS_DELETED_MARK_DBCS, m_deletedMarkDbcs);
    DDV_MaxChars(dx, m_deletedMarkDbcs, 2);
    DDX_Check(dx, 1395, m_check1395);
    DDX_Check(dx, 1397, m_check1397);
    DDX_Check(dx, 1404, m_check1404);
}

BOOL CPSFileList::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    const CCorvessaDoc* doc = GetDocument();
    if (doc && doc->m_contentKind == 3)
        if (CWnd* check = GetDlgItem(IDC_PS_CHECK_CONTENT))
            check->EnableWindow(FALSE);
    // Any option other than 1 or 2 selects the third radio.
    const int radio = m_option == 1 ? IDC_PS_OPTION_ALL : m_option == 2 ? IDC_PS_OPTION_SECOND : IDC_PS_OPTION_THIRD;
    CheckRadioButton(IDC_PS_OPTION_ALL, IDC_PS_OPTION_THIRD, radio);
    return TRUE;
}

BOOL CPSFileList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        // The member changes at the click, not at OK, so a cancelled sheet still leaves the new
        // choice in m_option.
        switch (LOWORD(wParam)) {
        case IDC_PS_OPTION_ALL:
            m_option = 1;
            break;
        case IDC_PS_OPTION_SECOND:
            m_option = 2;
            break;
        case IDC_PS_OPTION_THIRD:
            m_option = 0;
            break;
        default:
            break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CPSFileList::OnApply()
{
    // A refused size keeps the sheet open on this page.
    if (!AcceptSize())
        return FALSE;
    return CPropertyPage::OnApply();
}

bool CPSFileList::AcceptSize()
{
    char text[129] = {};
    if (CWnd* edit = GetDlgItem(IDC_PS_FOUND_SIZE))
        ::GetWindowText(edit->m_hWnd, text, sizeof text);
    ULONGLONG megabytes = 0;
    // On refusal the member falls back to 1, but the edit field keeps the typed text because
    // nothing is written back to the control.
    if (!ParseFoundSizeMb(text, &megabytes)) {
        PromptMessageId(IDS_SIZE_OUT_OF_RANGE, MB_OK | MB_ICONEXCLAMATION);
        m_sizeMb = 1;
        m_error = 1;
        return false;
    }
    return UpdateData(TRUE) != FALSE;
}

CPSEmail::CPSEmail() : CPropertyPage(IDD_PS_EMAIL) {}

void CPSEmail::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, 1405, m_check1405);
    DDX_Check(dx, 1456, m_check1456);
}

CPSFat::CPSFat() : CPropertyPage(IDD_PS_FAT) {}

BOOL CPSFat::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    CheckRadioButton(IDC_PS_FAT16_ON, IDC_PS_FAT16_OFF, m_fat16Flag ? IDC_PS_FAT16_ON : IDC_PS_FAT16_OFF);
    // The two flags are read differently: any nonzero FAT16 flag means on, but only exactly 1 does
    // for FAT32. A FAT32 flag of 2 therefore shows as off.
    CheckRadioButton(IDC_PS_FAT32_ON, IDC_PS_FAT32_OFF, m_fat32Flag == 1 ? IDC_PS_FAT32_ON : IDC_PS_FAT32_OFF);
    return TRUE;
}

BOOL CPSFat::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_PS_FAT16_ON:
            m_fat16Flag = 1;
            break;
        case IDC_PS_FAT16_OFF:
            m_fat16Flag = 0;
            break;
        case IDC_PS_FAT32_ON:
            m_fat32Flag = 1;
            break;
        case IDC_PS_FAT32_OFF:
            m_fat32Flag = 0;
            break;
        default:
            break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

CPreferenceSheet::CPreferenceSheet(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheet(LoadStringText(captionId).c_str(), parent, selectPage)
{
    AddPages();
}

CPreferenceSheet::CPreferenceSheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage)
{
    AddPages();
}

void CPreferenceSheet::AddPages()
{
    // Must be set before the sheet's window is created. The order of the calls below gives the
    // pages the indexes 0, 1 and 2 that selectPage refers to.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    AddPage(&m_columnPage);
    AddPage(&m_fileListPage);
    AddPage(&m_emailPage);
}
