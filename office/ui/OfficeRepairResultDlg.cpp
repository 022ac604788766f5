/*
 * Shows the results of a repair run in a three-column list and saves them as a text report. Both
 * views walk the same array with GetRepairEntryAt until it gives null, and both turn the code into
 * a level with RepairDamageLevel. They differ in line breaks: the list flattens them to spaces,
 * while RepairReportLines indents the continuation. The array is only read here and must outlive
 * the dialog, since OnSaveReport goes through it again.
 */
#include "office/ui/OfficeRepairResultDlg.h"

#include "core/RawArray.h"
#include "office/RepairEntry.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/Files.h"
#include "platform/win32/StringTable.h"
#include "ui/DialogColors.h"
#include "wizard/saving/SaveHelpers.h"

#include <string>
#include <utility>
#include <vector>

namespace {

enum : UINT {
    IDS_NAME = 51225,
    IDS_STATUS = 51234,
    IDS_DAMAGE_RATE = 61391,
};

const int kOkIcon = 240;
const int kSaveIcon = 736;
// Column headings are cut at this many characters.
const size_t kHeadingLimit = 50;

std::string Heading(UINT id)
{
    std::string text = LoadStringText(id);
    if (text.size() > kHeadingLimit)
        text.resize(kHeadingLimit);
    return text;
}

std::string Text(const CString* s)
{
    // An entry may lack a string; it then shows as empty text.
    return s ? std::string((const char*)*s) : std::string();
}

// Builds a new string, so a replacement that itself contains the searched character, as the
// report's line break does, is not replaced again.
std::string Replace(const std::string& text, char from, const std::string& to)
{
    std::string out;
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

} // namespace

// The codes are not in order of severity: 5, the code for nothing usable, is the worst level,
// while 9 is as mild as 1. Codes 11 and 12, where the file could not be assessed, give "-".
const char* RepairDamageLevel(int code)
{
    switch (code) {
    case 0:
        return "L0";
    case 1:
    case 2:
    case 9:
        return "L1";
    case 6:
    case 7:
        return "L2";
    case 3:
    case 4:
    case 8:
        return "L3";
    case 5:
        return "L4";
    default:
        return "-";
    }
}

std::vector<std::string> RepairReportLines(CRawArray* results)
{
    const std::string rate = LoadStringText(IDS_DAMAGE_RATE);
    const std::string status = LoadStringText(IDS_STATUS);
    // Continuation lines stand under the text after " : ".
    const std::string continuation = "\r\n\t " + std::string(status.size() + 3, ' ');
    std::vector<std::string> lines;
    // Adds three strings per entry, the last ending in an empty line that sets the entries apart.
    for (int i = 0; CRepairEntry* entry = GetRepairEntryAt(results, i); ++i) {
        lines.push_back(Text(entry->fileName) + "\r\n");
        lines.push_back("\t " + rate + " : " + RepairDamageLevel(entry->code) + "\r\n");
        lines.push_back("\t " + status + " : " + Replace(Text(entry->text), '\n', continuation) + "\r\n\r\n");
    }
    return lines;
}

std::string MakeRepairReport(CRawArray* results)
{
    std::string report;
    for (const std::string& line : RepairReportLines(results))
        report += line;
    return report;
}

BEGIN_MESSAGE_MAP(COfficeRepairResultDlg, CDialog)
    ON_BN_CLICKED(IDC_SAVE_REPORT, OnSaveReport)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

COfficeRepairResultDlg::COfficeRepairResultDlg(CRawArray* results, CWnd* parent)
    : CDialog(IDD, parent), m_results(results)
{
}

void COfficeRepairResultDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESULT_LIST, m_list);
    DDX_Control(dx, IDOK, m_okButton);
    DDX_Control(dx, IDC_SAVE_REPORT, m_saveButton);
}

BOOL COfficeRepairResultDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The columns must exist before FillResultList sets texts in columns 1 and 2.
    m_list.InsertColumn(0, Heading(IDS_NAME).c_str(), LVCFMT_LEFT, 250);
    m_list.InsertColumn(1, Heading(IDS_DAMAGE_RATE).c_str(), LVCFMT_CENTER, 40);
    m_list.InsertColumn(2, Heading(IDS_STATUS).c_str(), LVCFMT_LEFT, 350);
    FillResultList();
    for (auto [button, icon] : {std::pair<CImageButton*, int>{&m_okButton, kOkIcon}, {&m_saveButton, kSaveIcon}}) {
        // The buttons take over the dialog's own font.
        button->SendMessage(WM_SETFONT, SendMessage(WM_GETFONT), FALSE);
        button->SetBkColor(kDialogGrey, TRUE);
        button->SetFlat(FALSE, FALSE);
        button->SetIconIds(icon, icon, 16, 16);
        button->EnableWindow(TRUE);
    }
    return TRUE;
}

int COfficeRepairResultDlg::FillResultList()
{
    if (!m_results)
        return 0;
    // The index serves as both entry number and row, so the column texts land in the row just
    // inserted.
    for (int i = 0; CRepairEntry* entry = GetRepairEntryAt(m_results, i); ++i) {
        m_list.InsertItem(i, Text(entry->fileName).c_str());
        m_list.SetItemText(i, 1, RepairDamageLevel(entry->code));
        // A list cell has a single line, so line breaks become spaces.
        m_list.SetItemText(i, 2, Replace(Text(entry->text), '\n', " ").c_str());
    }
    return 1;
}

HBRUSH COfficeRepairResultDlg::OnCtlColor(CDC* dc, CWnd*, UINT kind)
{
    // Buttons are included here, so their background matches the grey of the dialog.
    if (kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
        if (dc)
            dc->SetBkColor(kDialogGrey);
        return (HBRUSH)DialogGreyBrush();
    }
    return (HBRUSH)Default();
}

void COfficeRepairResultDlg::OnSaveReport()
{
    // FALSE makes it a save dialog. The overwrite prompt matters because CREATE_ALWAYS below
    // empties an existing file.
    CFileDialog dialog(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Report Files(*.txt)|*.txt|All Files (*.*)|*.*||", this);
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    HANDLE file = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ReportSaveError(path, SAVE_ERROR_CANNOT_CREATE);
        return;
    }
    // One write per line of the report; a short one stops it.
    for (const std::string& line : RepairReportLines(m_results)) {
        DWORD wrote = 0;
        // A full disk can show as a short count without an error, so both are tested. Lines
        // written before the failure stay in the file.
        if (!WriteFile(file, line.data(), (DWORD)line.size(), &wrote, nullptr) || wrote != (DWORD)line.size()) {
            ReportSaveError(path, SAVE_ERROR_CANNOT_CREATE);
            break;
        }
    }
    CloseHandle(file);
}
