#include "wizard/LostFileResultPage.h"

#include "core/DiskVolume.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/ShellInfo.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "wizard/PageFurniture.h"
#include "wizard/RecordDisplay.h"
#include "wizard/WizardFrameDlg.h"

#include <cstdio>
#include <cstring>

namespace {

enum : int {
    IDC_TREE = 1053,
    IDC_LIST = 1034,
    IDC_RECOVER = 1035,
    IDC_DONE = 1037,
    IDC_MESSAGE = 1038,
    IDC_PREVIEW = 1065,
};

const UINT IDS_HINT = 51229;
const COLORREF kMessageBackground = 0xEFD6BC;
const int kShownColumns = 5;


// The frame's source text as the tree's root.
CString FrameSourceText()
{
    return CWizardFrameDlg::GetSourceText();
}

} // namespace

BEGIN_MESSAGE_MAP(CLostFileResultPage, CResultListPage)
    ON_WM_DESTROY()
    ON_NOTIFY(NM_DBLCLK, IDC_LIST, OnDoubleClick)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST, OnItemChanged)
    ON_MESSAGE(WM_RESULT_TREE_LIST_CHANGED, OnTreeListChanged)
    ON_BN_CLICKED(IDC_PREVIEW, OnPreview)
    ON_BN_CLICKED(IDC_DONE, OnDone)
END_MESSAGE_MAP()

CLostFileResultPage::CLostFileResultPage(CWnd* parent) : CResultListPage(IDD, parent) {}

CLostFileResultPage::~CLostFileResultPage() = default;

void CLostFileResultPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_TREE, m_tree);
    DDX_Control(dx, IDC_LIST, m_list);
    DDX_Control(dx, IDC_MESSAGE, m_message);
}

BOOL CLostFileResultPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), false))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

BOOL CLostFileResultPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    m_document = GetDocument();

    PlaceHelpAndLogo(this, m_help, m_logo);
    m_message.SetBkColor(kMessageBackground);
    PlaceInstructionBand(m_message);
    m_message.SetWindowText(LoadStringText(IDS_HINT).c_str());
    m_tree.SetWindowPos(nullptr, 46, 150, 220, 322, SWP_NOZORDER);
    m_list.SetWindowPos(nullptr, 296, 150, 455, 322, SWP_NOZORDER);
    PlaceSkinButton(this, m_preview, {IDC_PREVIEW, IDB_PREVIEW_U, IDB_PREVIEW_D, IDB_PREVIEW_F, 250, 495, IDB_PREVIEW_X});
    PlaceSkinButton(this, m_recover, {IDC_RECOVER, IDB_RECOVER_U, IDB_RECOVER_D, IDB_RECOVER_F, 420, 495, IDB_RECOVER_X});
    PlaceSkinButton(this, m_done, {IDC_DONE, IDB_DONE_U, IDB_DONE_D, IDB_DONE_F, 590, 495});

    PrepareListImages();

    SetResultTreeSourceText(FrameSourceText);
    m_tree.CreateImageList();
    m_tree.FillRoot();

    InsertListColumns(kShownColumns);
    RefreshList();
    DisableItemButtons();
    AddFrameRect(46, 150, 220, 322);
    AddFrameRect(296, 150, 455, 322);

    if (m_previewer.Create(CPreviewerDlg::IDD, this))
        m_previewerCreated = 1;
    m_previewer.m_open = 0;
    m_list.InitCheckImages();
    return TRUE;
}

CFileRecordList* CLostFileResultPage::ShownList() const
{
    return m_document ? m_document->m_currentList : nullptr;
}

void CLostFileResultPage::RefreshList()
{
    SortAndShowList();
}

int CLostFileResultPage::GetTypeFilterMode() const
{
    return m_document ? (int)m_document->m_filterWords[0] : 0;
}

void CLostFileResultPage::GetColumnText(const CFileRecord* record, int field, char* text, int textSize)
{
    if (!text || textSize <= 0)
        return;
    text[0] = 0;
    if (!record || !m_document)
        return;
    GetResultCellText(*m_document, record, field, text, textSize);
}

void CLostFileResultPage::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    CFileRecord* record = GetRecordAt(m_list.GetNextItem(-1, LVNI_FOCUSED));
    if (!record || !record->IsDirectory() || !m_document || !m_document->IsSourceSet())
        return;
    if (record->m_kind != RECORD_KIND_FOUND_TYPE && !m_document->m_engine.OpenEntryFolder(*record))
        return;
    // The tree may replace the current list (and this record with it): it gets a copy.
    CFileRecord folder = *record;
    m_tree.SendMessage(WM_RESULT_TREE_OPEN_FOLDER, 0, (LPARAM)&folder);
}

void CLostFileResultPage::DisableItemButtons()
{
    SetWindowEnabledAndRedraw(&m_recover, FALSE);
    SetWindowEnabledAndRedraw(&m_preview, FALSE);
}

LRESULT CLostFileResultPage::OnTreeListChanged(WPARAM, LPARAM)
{
    RefreshList();
    DisableItemButtons();
    return 0;
}

void CLostFileResultPage::OnItemChanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    NMLISTVIEW* change = (NMLISTVIEW*)header;
    int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    CFileRecord* record = selected >= 0 ? GetRecordAt(selected) : nullptr;
    if (!record) {
        DisableItemButtons();
    } else {
        SetWindowEnabledAndRedraw(&m_recover, TRUE);
        if (record->IsDirectory()) {
            SetWindowEnabledAndRedraw(&m_preview, FALSE);
        } else {
            SetWindowEnabledAndRedraw(&m_preview, TRUE);
            if (m_previewerCreated && m_previewer.m_open)
                OpenPreviewer(m_previewer, record, m_document);
        }
    }
    m_list.OnItemStateChanged(change);
}

void CLostFileResultPage::OnPreview()
{
    CFileRecord* record = GetRecordAt(m_list.GetNextItem(-1, LVNI_SELECTED));
    if (!record || !m_previewerCreated)
        return;
    OpenPreviewer(m_previewer, record, m_document);
}

void CLostFileResultPage::OnDone()
{
    SendPageCommand(this, IDC_DONE);
}

void CLostFileResultPage::OnDestroy()
{
    CWizardPage::OnDestroy();
    ReleaseListAndPreviewer();
}
