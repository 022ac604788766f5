/*
 * Runs one database page scan for an engine chosen beforehand, and keeps the earlier results if
 * the new scan finds nothing. RequestScan leaves the engine number in a process-wide slot; RunScan
 * takes it out and empties the slot, or does nothing when it holds 0. During the scan the old
 * objects and their records are parked in a CKeptObjects, so the scan fills empty lists. The
 * page's animation runs from its own timer, and other timers go on to the base class.
 */
#include "wizard/DbScanPage.h"

#include "database/DbObjectPages.h"
#include "database/ui/DbDocumentServices.h"
#include "database/ui/DbEngineChoice.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/PageFurniture.h"
#include "wizard/WizardApp.h"

namespace {

const UINT kAnimationFrames[] = {762, 763, 764, 765, 766, 767, 768, 769};
const COLORREF kMessageBackground = RGB(188, 214, 239);
const COLORREF kBarColor = RGB(40, 210, 43);
const UINT_PTR kAnimationTimer = 9;
const UINT kAnimationInterval = 250;
const UINT IDS_DB_SCANNING_ENGINE = 51439;
const UINT IDS_DB_NO_OBJECT = 63656;

// Held outside any page object, so a request made before this page exists is still there when it
// is shown.
int& PendingEngine()
{
    static int engine = 0;
    return engine;
}

// The objects of earlier scans, set aside while a scan of the same engine
// runs: a scan finds every page of its range again, so its objects replace
// them; a scan that finds nothing (or is cancelled) gives them back.
class CKeptObjects {
public:
    explicit CKeptObjects(CCorvessaDoc& doc) : m_doc(doc)
    {
        m_normal.Swap(GetDbNormalObjects());
        m_deleted.Swap(GetDbDeletedObjects());
        Move(doc.m_dbNormalObjects, m_normalRecords);
        Move(doc.m_dbDeletedObjects, m_deletedRecords);
    }
    void RestoreUnlessReplaced()
    {
        // Both lists count together: if the scan found one deleted object and no normal ones, the
        // earlier normal objects are dropped as well.
        if (GetDbNormalObjects().GetCount() + GetDbDeletedObjects().GetCount() > 0)
            return;
        m_normal.Swap(GetDbNormalObjects());
        m_deleted.Swap(GetDbDeletedObjects());
        Move(m_normalRecords, m_doc.m_dbNormalObjects);
        Move(m_deletedRecords, m_doc.m_dbDeletedObjects);
    }

private:
    static void Move(CFileRecordList& from, CFileRecordList& to)
    {
        // The target loses its old content first, so the two arguments must be different lists;
        // with the same list the records would be gone before the copy.
        to.RemoveAll();
        for (int i = 0; i < from.GetCount(); ++i)
            to.Add(*from.GetAt(i));
        from.RemoveAll();
    }

    CCorvessaDoc& m_doc;
    CDbObjectPagesArray m_normal;
    CDbObjectPagesArray m_deleted;
    CFileRecordList m_normalRecords;
    CFileRecordList m_deletedRecords;
};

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
    // Windows raises an interval of 0 to its minimum, so the timer fires once messages are being
    // handled again, not inside this method.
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
    // The timer keeps firing until killed and the scan handles messages, so the flag is set and
    // the timer stopped before the long work begins.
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
    // Cleared before the early return, so a request is used up by one run even when there is no
    // document.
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
    CKeptObjects kept(doc);
    SetTimer(kAnimationTimer, kAnimationInterval);
    const bool scanned = doc.RunDbClusterScanFlow();
    KillTimer(kAnimationTimer);
    // Asked before the earlier objects come back, because afterwards the counts would include them
    // and hide an empty scan. A cancelled scan shows no prompt.
    if (scanned && GetDbNormalObjects().GetCount() + GetDbDeletedObjects().GetCount() == 0)
        PromptNothingFound(IDS_DB_NO_OBJECT, doc.m_currentRecord.GetName());
    kept.RestoreUnlessReplaced();
    RecordDbObjectEngines(engine);
    // Refreshes the copy taken in OnInitDialog, since the document's volume may have changed
    // during the scan.
    m_volume = doc.m_volume;
    if (m_progress.GetSafeHwnd())
        m_progress.SetPos(100);
}
