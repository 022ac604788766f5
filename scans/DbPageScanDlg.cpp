#include "scans/DbPageScanDlg.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "database/DbPageGeometry.h"
#include "database/scan/DbPageScan.h"
#include "engine/CorvessaDoc.h"

namespace {

class CPumpingHost : public IDbPageScanHost {
public:
    void SetText(int, const char*) override {}
    void SetProgress(int) override {}
    void Pump() override { PumpOneMessage(nullptr); }
    bool IsCancelRequested() override { return false; }
    void ShowMessage(int message) override
    {
        if (message == DB_SCAN_MESSAGE_MEMORY)
            PromptMessageId(DB_SCAN_MESSAGE_MEMORY, MB_OK | MB_ICONSTOP);
    }
};

} // namespace

int CDbPageScanDlg::RunModal(UINT templateId, DialogRequest& request)
{
    if (templateId != kTemplate)
        return RunNext(templateId, request);
    auto* document = static_cast<CCorvessaDoc*>(request.document);
    auto* volume = static_cast<CDiskVolume*>(request.volume);
    if (!document || !volume)
        return IDCANCEL;
    int engine = (int)document->m_dbEngine;
    if (engine < DB_ENGINE_ORACLE || engine > DB_ENGINE_INFORMIX)
        return IDCANCEL;
    // Only the Oracle, SQL Server, DB2, Sybase and Informix scans are built; the other engines find nothing yet.
    if (engine != DB_ENGINE_ORACLE && engine != DB_ENGINE_SQLSERVER && engine != DB_ENGINE_DB2 &&
        engine != DB_ENGINE_INFORMIX && engine != DB_ENGINE_SYBASE)
        return IDOK;
    if (request.first > 0xFFFFFFFFull || request.last > 0xFFFFFFFFull)
        return IDCANCEL;
    CPumpingHost host;
    return RunDbPageScan(*document, *volume, (DWORD)request.first, (DWORD)request.last, host);
}

void InstallDbPageScanDialog()
{
    static CDbPageScanDlg dialog;
    dialog.Install();
}
