#include "wizard/RecoverMenuPage.h"

#include "resources/resource.h"

namespace {

constexpr int RowY(int row)
{
    return 130 + 96 * row;
}

// The lost-drive button (1017) has no bitmaps and stays hidden: lost drives
// are reached from the main menu. Its row shows the Office files (1004).
const MenuButton kRecoverMenuButtons[] = {
    {1013, IDB_REC_DELFILES_U, IDB_REC_DELFILES_D, IDB_REC_DELFILES_F, 60, RowY(0), 1013, IDR_RTF_RECYCLE_BIN},
    {1014, IDB_REC_RECNTDELFILES_U, IDB_REC_RECNTDELFILES_D, IDB_REC_RECNTDELFILES_F, 60, RowY(1), 1014,
     IDR_RTF_RECENTLY_DELETED},
    {1016, IDB_REC_LOSTDATA_U, IDB_REC_LOSTDATA_D, IDB_REC_LOSTDATA_F, 60, RowY(2), 1016, IDR_RTF_LOST_DATA},
    {1017, 0, 0, 0, 60, RowY(3), 1017, IDR_RTF_DRIVE_NOT_RECOGNISED},
    {1004, IDB_REC_OFFFILEREPAIR_U, IDB_REC_OFFFILEREPAIR_D, IDB_REC_OFFFILEREPAIR_F, 60, RowY(3), 1004,
     IDR_RTF_OFFICE_FILES},
};

} // namespace

CRecoverMenuPage::CRecoverMenuPage(CWnd* parent)
    : CMenuPageBase(IDD_PAGE_RECOVER_MENU, parent, kRecoverMenuButtons, std::size(kRecoverMenuButtons),
                    IDR_RTF_POINT_AT_BUTTON, TRUE)
{
}
