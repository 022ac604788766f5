/*
 * Creates the cluster scan dialog that matches a template id, fills it from the request and runs
 * it modally. Ids it does not know go on to the next factory in the chain.
 */
#include "scans/ClusterScanDialogs.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "resources/resource.h"
#include "scans/ClusterFileScanDlg.h"
#include "scans/ClusterScanDlg.h"
#include "scans/MailStoreScanDlg.h"

#include <memory>

namespace {
std::unique_ptr<CClusterProgressDlg> MakeClusterScan(UINT templateId)
{
    switch (templateId) {
    case IDD_CLUSTER_SCAN:
        return std::make_unique<CClusterScanDlg>();
    case IDD_MAIL_STORE_SCAN:
        return std::make_unique<CMailStoreScanDlg>();
    case IDD_CLUSTER_EXAMINE:
        return std::make_unique<CClusterFileScanDlg>();
    default:
        return nullptr;
    }
}
} // namespace

int CClusterScanDialogs::RunModal(UINT templateId, DialogRequest& request)
{
    std::unique_ptr<CClusterProgressDlg> dialog = MakeClusterScan(templateId);
    if (!dialog)
        return RunNext(templateId, request);
    auto* doc = static_cast<CCorvessaDoc*>(request.document);
    if (!doc)
        return IDCANCEL;
    dialog->m_doc = doc;
    // The document's engine and volume stand in for those the request leaves null. The casts are
    // unchecked, so the caller must pass exactly these types.
    dialog->m_engine = request.engine ? static_cast<CRecoveryEngine*>(request.engine) : &doc->m_engine;
    dialog->m_volume = request.volume ? static_cast<CDiskVolume*>(request.volume) : doc->m_engine.GetVolume();
    dialog->m_firstCluster = request.first;
    dialog->m_lastCluster = request.last;
    return dialog->DoModal() == IDOK ? IDOK : IDCANCEL;
}

void InstallClusterScanDialogs()
{
    // Static, so the factory outlives this call and later dialog requests can still reach it.
    static CClusterScanDialogs dialogs;
    dialogs.Install();
}
