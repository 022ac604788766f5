#include "wizard/FatScanPage.h"

#include "core/DiskVolume.h"
#include "core/UnixVolumeServices.h"
#include "engine/CorvessaDoc.h"
#include "resources/resource.h"

namespace {
const COLORREF kMessageBackground = RGB(0xBC, 0xD6, 0xEF); // 0xEFD6BC
}

CFatScanPage::CFatScanPage(CWnd* parent) : CScanPageBase(IDD_PAGE_FAT_SCAN, parent) {}

BOOL CFatScanPage::OnInitDialog()
{
    m_document = GetDocument();
    CScanPageBase::OnInitDialog();
    if (m_message.SubclassDlgItem(IDC_SCAN_MESSAGE, this)) {
        m_message.SetBkColor(kMessageBackground);
        SetUpMessage(m_message, 60, 190, 670, 32);
    }
    // The folder line keeps the template's font and colours.
    if (m_folder.SubclassDlgItem(IDC_SCAN_FOLDER, this))
        m_folder.SetWindowPos(nullptr, 60, 250, 670, 22, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_document) {
        m_engine = &m_document->m_engine;
        m_volume = m_document->m_volume;
    }
    return SetTimer(SCAN_START_TIMER, 0) != 0;
}

void CFatScanPage::FolderEntered(const std::string& path)
{
    m_path = path;
    if (m_folder.GetSafeHwnd())
        m_folder.SetWindowText(path.c_str());
}

void CFatScanPage::RunScan()
{
    CCorvessaDoc* doc = m_document;
    if (!doc)
        return;
    CString source;
    m_engine->GetSourceDisplayName(source);
    m_path = (const char*)source;
    m_lastTick = CurrentSecond();
    DWORD mode = doc->m_mode;
    WORD fsCode = m_volume ? m_volume->m_fsCode : (WORD)FS_NONE;
    if (IsMailClientMode(mode)) {
        CFatFolderWalk walk(*doc, *this, FatWalkKind::MailStores);
        walk.SetPath(m_path.c_str());
        walk.Walk(doc->m_rootEntries);
        SortFatWalkLists(*doc);
        doc->SetCurrentList(GetMailCandidateList(*doc, mode), 0);
        return;
    }
    // UNIX volumes are walked through the engine's enumeration too.
    if (fsCode == FS_FAT || fsCode == FS_FAT32 || IsUnixFsCode(fsCode)) {
        CFatFolderWalk walk(*doc, *this, FatWalkKind::DeletedFiles);
        walk.SetPath(m_path.c_str());
        walk.Walk(doc->m_rootEntries);
    }
    SortFatWalkLists(*doc);
    doc->SetCurrentList(&doc->m_deletedFiles, 0);
}
