/*
 * Passes a fixed table of four buttons to the base menu page, which is given everything at
 * construction; the class adds no handling of its own.
 */
#include "wizard/OfficeKindPage.h"

#include "resources/resource.h"

namespace {

// The ids double as task modes: 1024 selects Excel repair, while the repair dialog answers 2014
// with code 11. A new row continues the 67 step: 341 + 67 = 408.
const MenuButton kOfficeKindButtons[] = {
    {1023, IDB_MSWORD_U, IDB_MSWORD_D, IDB_MSWORD_F, 60, 140, 1023, 0},
    {1024, IDB_MSEXCEL_U, IDB_MSEXCEL_D, IDB_MSEXCEL_F, 60, 207, 1024, 0},
    {1025, IDB_MSPOWERPOINT_U, IDB_MSPOWERPOINT_D, IDB_MSPOWERPOINT_F, 60, 274, 1025, 0},
    {2014, IDB_MSACCESS_U, IDB_MSACCESS_D, IDB_MSACCESS_F, 60, 341, 2014, 0},
};

} // namespace

// The count comes from the array itself, so added rows need no change here.
COfficeKindPage::COfficeKindPage(CWnd* parent)
    : CMenuPageBase(IDD_PAGE_OFFICE_KIND, parent, kOfficeKindButtons, std::size(kOfficeKindButtons),
                    IDR_RTF_OFFICE_KIND, TRUE)
{
}
