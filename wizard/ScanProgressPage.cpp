/*
 * Runs the scan that the document's mode asks for and then makes the matching result list current.
 * OnInitDialog picks up the document, engine and volume and arms a timer; RunScan chooses the walk
 * by mode and, for deleted files, by file system. The FAT and NTFS scans receive the page itself,
 * while the lost-data walk reaches it through a small adapter of step calls. Both routes share
 * m_lastTick, which paces the animation.
 */
#include "wizard/ScanProgressPage.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/LostDataScan.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"

#include <string>

namespace {
const UINT kAnimationFrames[] = {762, 763, 764, 765, 766, 767, 768, 769};
// COLORREF keeps red in the lowest byte, so the hex form reads blue, green, red.
const COLORREF kMessageBackground = RGB(0xBC, 0xD6, 0xEF); // 0xEFD6BC
const COLORREF kBarColor = RGB(0x28, 0xD2, 0x2B);          // 0x2BD228
const UINT IDS_NO_DELETION_LOG = 63652;

// "C:" of a drive's root "C:\"; any other source path as it stands.
std::string DriveOfSource(const char* path)
{
    std::string text = path ? path : "";
    // Just the bare root is shortened: "C:\" becomes "C:", while "C:\A" has four characters and
    // stays whole.
    if (text.size() == 3 && text[1] == ':' && text[2] == '\\')
        text.resize(2);
    return text;
}
}

CScanProgressPage::CScanProgressPage(CWnd* parent) : CScanPageBase(IDD_PAGE_SCAN_PROGRESS, parent) {}

BOOL CScanProgressPage::OnInitDialog()
{
    // Set ahead of the base call, so that code run from there already finds the document.
    m_document = GetDocument();
    CScanPageBase::OnInitDialog();
    if (m_message.SubclassDlgItem(IDC_SCAN_MESSAGE, this)) {
        m_message.SetBkColor(kMessageBackground);
        SetUpMessage(m_message, 120, 170, 670, 32);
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
    // The zero delay leaves the start to the message loop, after this method has returned.
    // SetTimer gives 0 on failure, which makes the result FALSE.
    return SetTimer(SCAN_START_TIMER, 0) != 0;
}

void CScanProgressPage::StepScanAnimation()
{
    LONGLONG now = CurrentSecond();
    // Tests for a different second, not a later one, so a clock set back still moves the
    // animation.
    if (now == m_lastTick)
        return;
    m_animation.NextFrame();
    m_lastTick = now;
}

bool CScanProgressPage::Step()
{
    StepScanAnimation();
    return CScanPageBase::Step();
}

void CScanProgressPage::Progress(int percent)
{
    if (m_progress.GetSafeHwnd())
        m_progress.SetPos(percent);
}

namespace {
// The page's animation, bar, pump and cancel flag as the walk's steps.
class CPageLostDataSteps : public ILostDataSteps {
public:
    // Keeps a reference, so the page must outlive this object; ScanLostData holds it on the stack
    // for one call.
    explicit CPageLostDataSteps(CScanProgressPage& page) : m_page(page) {}
    LONGLONG CurrentSecond() override { return m_page.LostDataSecond(); }
    void ShowSecond(int percent, bool changed) override { m_page.LostDataShowSecond(percent, changed); }
    bool Pump() override { return m_page.LostDataPump(); }

private:
    CScanProgressPage& m_page;
};
}

LONGLONG CScanProgressPage::LostDataSecond()
{
    return CurrentSecond();
}

void CScanProgressPage::LostDataShowSecond(int percent, bool changed)
{
    m_animation.NextFrame();
    // Recorded so that StepScanAnimation adds no second frame within the same second.
    m_lastTick = CurrentSecond();
    if (changed)
        Progress(percent);
}

bool CScanProgressPage::LostDataPump()
{
    // Calls the base step directly, because this class's Step would also advance the animation
    // that ShowSecond already drives.
    return CScanPageBase::Step();
}

void CScanProgressPage::ScanLostData()
{
    if (!m_document)
        return;
    // The :: below is needed: the bare name would find this member instead of the free function.
    CPageLostDataSteps steps(*this);
    ::ScanLostData(*m_document, &steps);
}

void CScanProgressPage::RunScan()
{
    m_path.clear();
    m_lastTick = CurrentSecond();
    CCorvessaDoc* doc = m_document;
    if (!doc)
        return;
    DWORD mode = doc->m_mode;
    // Without a volume the code is FS_NONE, so neither deleted-file scan runs, yet the list is
    // still made current.
    WORD fsCode = m_volume ? m_volume->m_fsCode : (WORD)FS_NONE;
    if (mode == SCAN_MODE_DELETED_FILES) {
        if (fsCode == FS_FAT || fsCode == FS_FAT32) {
            CFatFolderWalk walk(*doc, *this, FatWalkKind::DeletedFiles);
            walk.SetPath(m_path.c_str());
            walk.Walk(doc->m_rootEntries);
            // Sorting waits for the whole walk and comes before the list is made current.
            SortFatWalkLists(*doc);
        } else if (fsCode == FS_NTFS) {
            m_ntfsResult = ScanNtfsDeletedRecords(*doc, *this);
        }
        doc->SetCurrentList(&doc->m_deletedFiles, 0);
    } else if (mode == SCAN_MODE_RECENTLY_DELETED) {
        // Only an imported deletion log fills this list; Linux keeps none.
        if (doc->m_deletionLogEntries.GetCount() == 0)
            PromptNothingFound(IDS_NO_DELETION_LOG, DriveOfSource(doc->m_engine.GetSourcePathText()).c_str());
        doc->SetCurrentList(&doc->m_deletionLogEntries, 0);
    } else if (mode == SCAN_MODE_LOST_DATA) {
        ScanLostData();
        doc->SetCurrentList(&doc->m_fileTypeFolders, 0);
    } else if (IsMailClientMode(mode)) {
        // Replaces the result of an earlier NTFS scan; the mode selects the candidate list to
        // show.
        m_ntfsResult = SearchNtfsMailStores(*doc, *this);
        doc->SetCurrentList(GetMailCandidateList(*doc, mode), 0);
    }
}
