#include "wizard/MailClientPage.h"

#include "resources/resource.h"

namespace {

constexpr int RowY(int row)
{
    return 128 + 67 * row;
}

const MenuButton kMailClientButtons[] = {
    {1020, IDB_OUTEXP5_6_U, IDB_OUTEXP5_6_D, IDB_OUTEXP5_6_F, 60, RowY(0), 1020, 0},
    {1064, IDB_OUTLOOK_U, IDB_OUTLOOK_D, IDB_OUTLOOK_F, 60, RowY(1), 1064, 0},
    {1021, IDB_NETSCAPE_U, IDB_NETSCAPE_D, IDB_NETSCAPE_F, 60, RowY(2), 1021, 0},
    {1022, IDB_EUDORA_U, IDB_EUDORA_D, IDB_EUDORA_F, 60, RowY(3), 1022, 0},
    {1019, IDB_OUTEXP4_U, IDB_OUTEXP4_D, IDB_OUTEXP4_F, 60, RowY(4), 1019, 0},
};

} // namespace

CMailClientPage::CMailClientPage(CWnd* parent)
    : CMenuPageBase(IDD_PAGE_MAIL_CLIENT, parent, kMailClientButtons, std::size(kMailClientButtons),
                    IDR_RTF_MAIL_CLIENT, TRUE)
{
}
