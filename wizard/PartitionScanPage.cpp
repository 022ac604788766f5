#include "wizard/PartitionScanPage.h"

#include "core/DiskVolume.h"
#include "core/DriveIdTable.h"
#include "core/PartitionList.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "unixfs/PartitionSearch.h"
#include "wizard/WizardApp.h"

#include <cstdlib>
#include <cstring>

namespace {
const UINT kAnimationFrames[] = {762, 763, 764, 765, 766, 767, 768, 769};
const COLORREF kMessageBackground = RGB(0xBC, 0xD6, 0xEF); // 0xEFD6BC
const COLORREF kBarColor = RGB(0x28, 0xD2, 0x2B);          // 0x2BD228
const UINT IDS_SEARCHING_DRIVE = 61374;
const size_t kPhysicalPrefixLength = 17; // "\\.\PHYSICALDRIVE"

class CPageSearchSteps : public IPartitionSearchSteps {
public:
    explicit CPageSearchSteps(CPartitionScanPage& page) : m_page(page) {}
    bool AfterCylinder(int percent) override { return m_page.AfterCylinder(percent); }

private:
    CPartitionScanPage& m_page;
};
} // namespace

CPartitionScanPage::CPartitionScanPage(CWnd* parent) : CScanPageBase(IDD_PAGE_PARTITION_SCAN, parent) {}

BOOL CPartitionScanPage::OnInitDialog()
{
    m_document = GetDocument();
    CScanPageBase::OnInitDialog();
    if (m_document) {
        m_engine = &m_document->m_engine;
        m_volume = m_engine->GetVolume();
    }
    if (m_message.SubclassDlgItem(IDC_SCAN_MESSAGE, this)) {
        m_message.SetBkColor(kMessageBackground);
        if (HFONT font = (HFONT)GetApplicationFont().GetSafeHandle())
            m_message.SendMessage(WM_SETFONT, (WPARAM)font, FALSE);
        m_message.SetWindowPos(nullptr, 120, 170, 670, 32, SWP_NOZORDER | SWP_NOACTIVATE);
        // The drive's identity entry: model and firmware revision.
        const char* path = m_engine ? m_engine->GetSourcePathText() : "";
        int number = strlen(path) > kPhysicalPrefixLength ? (atoi(path + kPhysicalPrefixLength) & 0xFF) : 0;
        const DriveIdEntry* entry = nullptr;
        if (CDriveIdTable* table = GetDriveIdTable())
            entry = table->GetEntry(number);
        CString drive;
        if (entry)
            drive.Format("%.*s %.*s", (int)strnlen(entry->m_model, sizeof entry->m_model), entry->m_model,
                         (int)strnlen(entry->m_firmware, sizeof entry->m_firmware), entry->m_firmware);
        else
            drive = " ";
        CString text;
        text.Format(LoadStringText(IDS_SEARCHING_DRIVE).c_str(), (const char*)drive);
        m_message.SetWindowText(text);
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
    return SetTimer(SCAN_START_TIMER, 0) != 0;
}

void CPartitionScanPage::StepAnimation()
{
    LONGLONG now = CurrentSecond();
    if (now == m_lastTick)
        return;
    m_animation.NextFrame();
    m_lastTick = now;
}

bool CPartitionScanPage::AfterCylinder(int percent)
{
    if (m_progress.GetSafeHwnd())
        m_progress.SetPos(percent);
    UpdateData(FALSE);
    StepAnimation();
    return Step();
}

void CPartitionScanPage::SearchDrive()
{
    if (!m_document || !m_engine || !m_volume)
        return;
    m_partitions = &m_document->m_partitions;
    m_partitions->Free();
    // The whole drive is addressed.
    m_volume->m_partitionFixed = 0;
    m_volume->m_wholeDrive = 0;
    m_volume->m_baseSector = 0;
    m_document->m_volume = m_volume;
    if (m_volume->OpenSource(m_engine->GetSourcePathText(), (DWORD)m_engine->GetSourceKind()) != 1)
        return;
    m_scanResult = ScanDrive();
    m_volume->Close();
    if (m_partitions->GetCount() == 0)
        m_volume->m_partitionFixed = 0;
}

LabelScanResult CPartitionScanPage::ScanDrive()
{
    if (!m_volume || !m_partitions)
        return LABEL_SCAN_READ_FAILED;
    CPageSearchSteps steps(*this);
    LabelScanResult result = LABEL_SCAN_FINISHED;
    SearchDrivePartitions(*m_volume, *m_partitions, &steps, &result);
    return result;
}

void CPartitionScanPage::RunScan()
{
    m_lastTick = CurrentSecond();
    SearchDrive();
}
