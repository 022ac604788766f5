/*
 * Supplies the table for the wizard's first page and the actions that are more than a command to
 * the frame. The base class places the buttons and sends the commands; entries whose command is 0,
 * here 1005 and 1009, come back through OnMenuButton.
 */
#include "wizard/MainMenuPage.h"

#include "core/SiblingProgram.h"
#include "resources/resource.h"
#include "wizard/AdvancedLaunchDlg.h"

namespace {

// Top of a row counted from 0, with 96 pixels from one row to the next: row 2 gives 130 + 96 * 2 =
// 322.
constexpr int RowY(int row)
{
    return 130 + 96 * row;
}

// Button 1004 shows the lost drive and sends that task's command.
const MenuButton kMainMenuButtons[] = {
    {1002, IDB_REC_DELLSTFILES_U, IDB_REC_DELLSTFILES_D, IDB_REC_DELLSTFILES_F, 60, RowY(0), 1002, IDR_RTF_FILE_RECOVERY},
    {1004, IDB_REC_LOSTDRIVE_U, IDB_REC_LOSTDRIVE_D, IDB_REC_LOSTDRIVE_F, 60, RowY(1), 1017,
     IDR_RTF_DRIVE_NOT_RECOGNISED},
    {1003, IDB_REC_DELEMAIL_U, IDB_REC_DELEMAIL_D, IDB_REC_DELEMAIL_F, 60, RowY(2), 1003, IDR_RTF_MAIL_RECOVERY},
    {1005, IDB_REC_ADVDATARECVRY_U, IDB_REC_ADVDATARECVRY_D, IDB_REC_ADVDATARECVRY_F, 60, RowY(3), 0,
     IDR_RTF_ADVANCED},
    {1006, IDB_REC_ABOUT_U, IDB_REC_ABOUT_D, IDB_REC_ABOUT_F, 480, 13, 1006, IDR_RTF_ABOUT},
    {1009, IDB_EXIT_U, IDB_EXIT_D, IDB_EXIT_F, 590, 495, 0, IDR_RTF_EXIT},
};

} // namespace

// The base class keeps a pointer to the table, which works because the table is static. FALSE
// means no Back button.
CMainMenuPage::CMainMenuPage(CWnd* parent)
    : CMenuPageBase(IDD_PAGE_MAIN_MENU, parent, kMainMenuButtons, std::size(kMainMenuButtons),
                    IDR_RTF_POINT_AT_BUTTON, FALSE)
{
}

BOOL CMainMenuPage::OnInitDialog()
{
    CMenuPageBase::OnInitDialog();
    const struct {
        int id, x, y;
    } pictures[] = {{1916, 195, 533}, {1918, 195, 548}};
    for (const auto& p : pictures) {
        MoveControl(this, p.id, p.x, p.y);
        if (HWND picture = ::GetDlgItem(m_hWnd, p.id))
            ::ShowWindow(picture, SW_HIDE);
    }
    return TRUE;
}

void CMainMenuPage::OnMenuButton(int id)
{
    if (id == 1009)
        SendEndWizard(this);
    else if (id == 1005)
        RunAdvancedProgram();
}

// The wizard ends only when the other program has really started; after Cancel or a failed start
// the main menu stays.
void CMainMenuPage::RunAdvancedProgram()
{
    CAdvancedLaunchDlg confirm(this);
    if (confirm.DoModal() != IDOK)
        return;
    // Started only from the program's own folder, never through a shell.
    if (RunSiblingProgram(kAdvancedProgram, kAdvancedParameters))
        SendEndWizard(this);
}
