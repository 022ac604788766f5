#include "wizard/DbScanPage.h"

#include "database/DbObjectPages.h"
#include "database/ui/DbDocumentServices.h"
#include "database/ui/DbEngineChoice.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "wizard/PageFurniture.h"
#include "wizard/WizardApp.h"

namespace {

const UINT kAnimationFrames[] = {762, 763, 764, 765, 766, 767, 768, 769};
const COLORREF kMessageBackground = RGB(188, 214, 239);
const COLORREF kBarColor = RGB(40, 210, 43);
const UINT_PTR kAnimationTimer = 9;
const UINT kAnimationInterval = 250;
const UINT IDS_DB_SCANNING_ENGINE = 51439;

int& PendingEngine()
{
    static int engine = 0;
    return engine;
}

// A scan appends the objects' records after the ones of the earlier scans;
// the records of the objects that were there before come again in the
// appended part, so the earlier ones go.
void DropRepeatedRecords(CFileRecordList& records, int before, int objects)
{
    if (before <= 0 || records.GetCount() != before + objects)
        return;
    CFileRecordList kept;
    for (int i = before; i < records.GetCount(); ++i)
        kept.Add(*records.GetAt(i));
    records.RemoveAll();
    for (int i = 0; i < kept.GetCount(); ++i)
        records.Add(*kept.GetAt(i));
}

} // namespace

BEGIN_MESSAGE_MAP(CDbScanPage, CScanPageBase)
    ON_WM_TIMER()
    ON_COMMAND(IDC_SCAN_START, OnStart)
END_MESSAGE_MAP()

CDbScanPage::CDbScanPage(CWnd* parent) : CScanPageBase(IDD, parent) {}

void CDbScanPage::RequestScan(int engineType)
{
    PendingEngine() = engineType;
}

int CDbScanPage::PendingScan()
{
    return PendingEngine();
}

BOOL CDbScanPage::OnInitDialog()
{
    m_document = GetDocument();
    CScanPageBase::OnInitDialog();
    if (m_message.SubclassDlgItem(IDC_SCAN_MESSAGE, this)) {
        m_message.SetBkColor(kMessageBackground);
        if (HFONT font = (HFONT)GetApplicationFont().GetSafeHandle())
            m_message.SendMessage(WM_SETFONT, (WPARAM)font, FALSE);
        m_message.SetWindowPos(nullptr, 120, 170, 670, 32, SWP_NOZORDER | SWP_NOACTIVATE);
        m_message.SetWindowText("Scan Access File");
    }
    if (m_progress.SubclassDlgItem(IDC_SCAN_PROGRESS, this)) {
        m_progress.SetWindowPos(nullptr, 60, 250, 670, 22, SWP_NOZORDER | SWP_NOACTIVATE);
        m_progress.SetBarColor(kBarColor);
        m_progress.SetBkColor(RGB(255, 255, 255));
        m_progress.SetPos(0);
        m_progress.SetRange(0, 100);
    }
    if (m_animation.SubclassDlgItem(IDC_SCAN_ANIMATION, this)) {
        m_animation.SetWindowPos(nullptr, 50, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_animation.LoadFrames((int)(sizeof kAnimationFrames / sizeof kAnimationFrames[0]), kAnimationFrames);
    }
    if (m_document) {
        m_engine = &m_document->m_engine;
        m_volume = m_document->m_volume;
    }
    return SetTimer(SCAN_START_TIMER, 0) != 0;
}

void CDbScanPage::SetMessageText(UINT stringId)
{
    if (m_message.GetSafeHwnd())
        m_message.SetWindowText(LoadStringText(stringId).c_str());
}

void CDbScanPage::OnTimer(UINT_PTR id)
{
    if (id == kAnimationTimer) {
        m_animation.NextFrame();
        return;
    }
    CScanPageBase::OnTimer(id);
}

void CDbScanPage::OnStart()
{
    if (m_started)
        return;
    m_started = true;
    KillTimer(SCAN_START_TIMER);
    // Sends 1028 to the frame last, which replaces this page.
    OnStartCommand();
}

void CDbScanPage::RunScan()
{
    const int engine = PendingEngine();
    PendingEngine() = 0;
    if (!engine || !m_document)
        return;
    CCorvessaDoc& doc = *m_document;
    doc.m_dbEngine = (DWORD)engine;
    if (m_message.GetSafeHwnd()) {
        CString text;
        text.Format(LoadStringText(IDS_DB_SCANNING_ENGINE).c_str(), DbEngineName(engine));
        m_message.SetWindowText(text);
    }
    const int normalBefore = doc.m_dbNormalObjects.GetCount();
    const int deletedBefore = doc.m_dbDeletedObjects.GetCount();
    SetTimer(kAnimationTimer, kAnimationInterval);
    doc.RunDbClusterScanFlow();
    KillTimer(kAnimationTimer);
    RecordDbObjectEngines(engine);
    DropRepeatedRecords(doc.m_dbNormalObjects, normalBefore, GetDbNormalObjects().GetCount());
    DropRepeatedRecords(doc.m_dbDeletedObjects, deletedBefore, GetDbDeletedObjects().GetCount());
    m_volume = doc.m_volume;
    if (m_progress.GetSafeHwnd())
        m_progress.SetPos(100);
}
