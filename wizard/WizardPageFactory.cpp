/*
 * Turns a dialog template id into a newly allocated page object, and lists the ids for which that
 * works. The id table and the switch state the same set separately, so a page added to one has to
 * be added to the other. Nothing is cached here: asking twice for one id allocates two objects,
 * and no pointer to them is kept in this code.
 */
#include "wizard/WizardPageFactory.h"

#include "mail/recovery/MailResultPage.h"
#include "mail/recovery/MailScanPage.h"
#include "resources/resource.h"
#include "wizard/DriveSelectPage.h"
#include "wizard/FileResultPage.h"
#include "wizard/LostDataSourcePage.h"
#include "wizard/LostDriveListPage.h"
#include "wizard/LostFileResultPage.h"
#include "wizard/MainMenuPage.h"
#include "wizard/RecoverMenuPage.h"
#include "wizard/MailClientPage.h"
#include "wizard/MailFolderSelectPage.h"
#include "wizard/MailStoreListPage.h"
#include "wizard/OfficeFileListPage.h"
#include "wizard/OfficeKindPage.h"
#include "wizard/PartitionListPage.h"
#include "wizard/PartitionScanPage.h"
#include "wizard/SupportPage.h"
#include "wizard/ScanProgressPage.h"
#include "wizard/FatScanPage.h"
#include "wizard/DbRepairPage.h"
#include "wizard/DbScanPage.h"

namespace {

// The compiler does not compare this table with the switch in NewWizardPage. An id present only
// here would be listed but yield null; one present only in the switch would be built but never
// listed.
const UINT kPageIds[] = {
    IDD_PAGE_MAIN_MENU,    IDD_PAGE_RECOVER_MENU, IDD_PAGE_MAIL_CLIENT,   IDD_PAGE_OFFICE_KIND,
    IDD_PAGE_DRIVE_SELECT, IDD_PAGE_SCAN_PROGRESS, IDD_PAGE_FILE_RESULT,  IDD_PAGE_FAT_SCAN,
    IDD_PAGE_OFFICE_FILES, IDD_PAGE_MAIL_FOLDER,  IDD_PAGE_MAIL_STORES,   IDD_PAGE_MAIL_SCAN,
    IDD_PAGE_MAIL_RESULT,  IDD_PAGE_MAIL_RESULT_ALT, IDD_PAGE_LOST_SOURCE, IDD_PAGE_LOST_RESULT,
    IDD_PAGE_LOST_DRIVES,  IDD_PAGE_PARTITIONS,   IDD_PAGE_SUPPORT,       IDD_PAGE_PARTITION_SCAN,
    IDD_PAGE_DB_SCAN,      IDD_PAGE_DB_REPAIR,
};

} // namespace

CWizardPage* NewWizardPage(UINT pageId)
{
    switch (pageId) {
    case IDD_PAGE_MAIN_MENU: return new CMainMenuPage(nullptr);
    case IDD_PAGE_RECOVER_MENU: return new CRecoverMenuPage(nullptr);
    case IDD_PAGE_MAIL_CLIENT: return new CMailClientPage(nullptr);
    case IDD_PAGE_OFFICE_KIND: return new COfficeKindPage(nullptr);
    case IDD_PAGE_DRIVE_SELECT: return new CDriveSelectPage(nullptr);
    case IDD_PAGE_SCAN_PROGRESS: return new CScanProgressPage(nullptr);
    case IDD_PAGE_FILE_RESULT: return new CFileResultPage(nullptr);
    case IDD_PAGE_FAT_SCAN: return new CFatScanPage(nullptr);
    case IDD_PAGE_OFFICE_FILES: return new COfficeFileListPage(nullptr);
    case IDD_PAGE_MAIL_FOLDER: return new CMailFolderSelectPage(nullptr);
    case IDD_PAGE_MAIL_STORES: return new CMailStoreListPage(nullptr);
    case IDD_PAGE_MAIL_SCAN: return new CMailScanPage(nullptr);
    // Two templates share one class, so the constructor is told which id was asked for; the other
    // classes take only the parent.
    case IDD_PAGE_MAIL_RESULT:
    case IDD_PAGE_MAIL_RESULT_ALT: return new CMailResultPage(pageId, nullptr);
    case IDD_PAGE_LOST_SOURCE: return new CLostDataSourcePage(nullptr);
    case IDD_PAGE_LOST_RESULT: return new CLostFileResultPage(nullptr);
    case IDD_PAGE_LOST_DRIVES: return new CLostDriveListPage(nullptr);
    case IDD_PAGE_PARTITIONS: return new CPartitionListPage(nullptr);
    case IDD_PAGE_SUPPORT: return new CSupportPage(nullptr);
    case IDD_PAGE_PARTITION_SCAN: return new CPartitionScanPage(nullptr);
    case IDD_PAGE_DB_SCAN: return new CDbScanPage(nullptr);
    case IDD_PAGE_DB_REPAIR: return new CDbRepairPage(nullptr);
    // There is no fallback page, so a caller must test the result before using it.
    default: return nullptr;
    }
}

std::span<const UINT> WizardPageIds()
{
    // The span views the static table without copying it, so it stays valid for as long as the
    // program runs.
    return kPageIds;
}
