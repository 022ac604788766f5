/*
 * Turns a template number into one of the scan or search dialogs, ties it to the request's
 * document and runs it modally. RunModal tries the folder pair, the search pair and then
 * MakeRecordScan, and passes any other number on with RunNext. InstallWalkScanDialogs puts the one
 * factory object into the chain, so it has to run before a request can arrive here.
 */
#include "scans/WalkScanDialogs.h"

#include "engine/CorvessaDoc.h"
#include "resources/resource.h"
#include "scans/FolderWalkDlg.h"
#include "scans/FileSearchDlg.h"
#include "scans/LostRecordScanDlg.h"

#include <memory>

namespace {

std::unique_ptr<CRecordScanDlg> MakeRecordScan(UINT templateId)
{
    switch (templateId) {
    case IDD_LOST_RECORD_SCAN:
        return std::make_unique<CLostRecordScanDlg>();
    case IDD_LOST_NTFS_SCAN:
        return std::make_unique<CLostNtfsScanDlg>();
    case IDD_INDEX_DAT_SCAN:
        return std::make_unique<CIndexDatScanDlg>();
    default:
        return nullptr;
    }
}

} // namespace

int CWalkScanDialogs::RunModal(UINT templateId, DialogRequest& request)
{
    auto* doc = static_cast<CCorvessaDoc*>(request.document);
    if (templateId == IDD_FOLDER_SCAN || templateId == IDD_FOLDER_WALK) {
        // A template known here but lacking a document counts as cancelled; it is not offered to
        // the next factory.
        if (!doc)
            return IDCANCEL;
        CFolderScanDlg scan;
        CFolderWalkDlg walk;
        CFolderScanDlg& dialog = templateId == IDD_FOLDER_SCAN ? scan : walk;
        dialog.m_doc = doc;
        dialog.m_engine = &doc->m_engine;
        return dialog.DoModal() == IDOK ? IDOK : IDCANCEL;
    }
    if (templateId == IDD_INDEX_DAT_SEARCH || templateId == IDD_MAILBOX_SEARCH) {
        if (!doc)
            return IDCANCEL;
        CIndexDatSearchDlg indexDat;
        CMailboxSearchDlg mail;
        // The two searches are siblings, so one arm is cast to their base to give the conditional
        // a common type.
        CFileSearchDlg& dialog = templateId == IDD_INDEX_DAT_SEARCH ? static_cast<CFileSearchDlg&>(indexDat) : mail;
        dialog.m_doc = doc;
        dialog.m_engine = &doc->m_engine;
        return dialog.DoModal() == IDOK ? IDOK : IDCANCEL;
    }
    // Built before the document is tested, so that an unknown template reaches RunNext even
    // without a document.
    if (std::unique_ptr<CRecordScanDlg> dialog = MakeRecordScan(templateId)) {
        if (!doc)
            return IDCANCEL;
        dialog->m_doc = doc;
        return dialog->DoModal() == IDOK ? IDOK : IDCANCEL;
    }
    return RunNext(templateId, request);
}

void InstallWalkScanDialogs()
{
    static CWalkScanDialogs dialogs;
    dialogs.Install();
}
