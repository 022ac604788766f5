/*
 * Offers the FAT copies in memory as list rows and stores the one double-clicked in the engine,
 * with -1 standing for no copy. Row and copy numbers differ by one: FillFatCopyRows puts copy k -
 * 1 on row k, and ChosenFatCopyRow subtracts the one again. The dialog sets the engine's choice to
 * -1 as it opens, so the choice it finds is lost even when it is then closed without a double
 * click.
 */
#include "sectortools/ui/FatCopyListDlg.h"

#include "core/DiskVolume.h"
#include "engine/FileRecord.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WinResources.h"
#include "resources/resource.h"

#include <algorithm>
#include <cstdio>

namespace {
// The no-copy row (the text the recover dialog's FAT choice shows too).
const UINT IDS_FAT_COPY_NONE = 51842;
// Row image of a copy the file's chain does not fit: none of the two icons.
const int kNoFitImage = 2;
}

void FillFatCopyRows(CListCtrl& list, CImageList& large, CImageList& small, int copies,
                     const std::function<int(int)>& imageOfCopy)
{
    large.Create(32, 32, ILC_COLOR32 | ILC_MASK, 2, 1);
    small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 1);
    // The order here fixes the image numbers: 0 for the no-copy row, 1 for a copy that fits.
    for (UINT icon : {(UINT)IDI_NO_FAT, (UINT)IDI_FAT_COPY_FITS}) {
        large.Add((HICON)LoadImage(nullptr, MAKEINTRESOURCE(icon), IMAGE_ICON, 32, 32, LR_SHARED));
        small.Add((HICON)LoadImage(nullptr, MAKEINTRESOURCE(icon), IMAGE_ICON, 16, 16, LR_SHARED));
    }
    list.SetImageList(&large, LVSIL_NORMAL);
    list.SetImageList(&small, LVSIL_SMALL);
    RECT r;
    ::GetWindowRect(list.m_hWnd, &r);
    list.InsertColumn(0, "FAT", LVCFMT_LEFT, r.right - r.left);
    list.InsertItem(0, LoadStringText(IDS_FAT_COPY_NONE).c_str(), 0);
    for (int k = 1; k <= copies; ++k) {
        char text[16];
        snprintf(text, sizeof text, "FAT%d", k);
        list.InsertItem(k, text, imageOfCopy(k - 1));
    }
}

bool ChosenFatCopyRow(CListCtrl& list, int& copy)
{
    // Starting at -1 makes the search include row 0. Without a selected row the function returns
    // false and leaves copy untouched.
    const int row = list.m_hWnd ? list.GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0)
        return false;
    copy = row - 1;
    return true;
}

int FatCopiesOf(CRecoveryEngine* engine)
{
    CDiskVolume* volume = engine ? engine->GetVolume() : nullptr;
    if (!volume || !volume->HasAllocationTables())
        return 0;
    // The smaller number wins, so a copy in use but not loaded gets no row.
    return std::min(volume->GetFatCopiesInUse(), volume->GetLoadedFatCopies());
}

BEGIN_MESSAGE_MAP(CFatCopyListDlg, CDialog)
ON_NOTIFY(NM_DBLCLK, IDC_FAT_COPY_ROWS, OnDoubleClick)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFatCopyListDlg::CFatCopyListDlg(CWnd* parent) : CDialog(IDD_FAT_COPY_LIST, parent) {}

CFatCopyListDlg::~CFatCopyListDlg()
{
    if (m_list.m_hWnd)
        m_list.DestroyWindow();
    delete m_largeImages;
    delete m_smallImages;
}

void CFatCopyListDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FAT_COPY_ROWS, m_list);
}

BOOL CFatCopyListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_engine)
        m_engine->m_freeTestFatCopy = -1;
    const int copies = FatCopiesOf(m_engine);
    // This also covers a null engine or volume, for which FatCopiesOf gives 0; the code below can
    // use both unchecked.
    if (copies <= 0) {
        EndDialog(IDOK);
        return FALSE;
    }
    CDiskVolume* volume = m_engine->GetVolume();
    m_largeImages = new CImageList;
    m_smallImages = new CImageList;
    FillFatCopyRows(m_list, *m_largeImages, *m_smallImages, copies, [this, volume](int copy) {
        if (!m_record)
            return kNoFitImage;
        // Either test is enough for a fit. A chain cut after its first cluster fails both, since
        // that cluster is neither free nor the start of a complete chain.
        return volume->IsChainComplete(*m_record, copy) || volume->IsFirstClusterFree(*m_record, copy) ? 1
                                                                                                       : kNoFitImage;
    });
    return TRUE;
}

void CFatCopyListDlg::OnDoubleClick(NMHDR*, LRESULT* result)
{
    int copy = -1;
    // The copy comes from the selection, not from the notification, so a double click with no row
    // selected leaves the dialog open.
    if (m_engine && ChosenFatCopyRow(m_list, copy)) {
        m_engine->m_freeTestFatCopy = copy;
        EndDialog(IDOK);
    }
    if (result)
        *result = 0;
}

void CFatCopyListDlg::OnDestroy()
{
    CDialog::OnDestroy();
    delete m_largeImages;
    delete m_smallImages;
    // Cleared so that the destructor does not delete the image lists a second time.
    m_largeImages = nullptr;
    m_smallImages = nullptr;
}
