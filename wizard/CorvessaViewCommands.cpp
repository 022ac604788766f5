// Commands of the recovered-file list view: recovery and ZIP repair into a
// chosen folder, the selection commands, rename, the tool windows and their
// focus following, the export split, finding a found file's next start, and
// printing a picture.
#include "wizard/CorvessaView.h"

#include "engine/StreamIO.h"
#include "archives/ZipRepair.h"
#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "core/SafeName.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "engine/ExportSplit.h"
#include "engine/RecoveredFile.h"
#include "mail/recovery/EmailRecoverDlg.h"
#include "mail/stores/ui/AddressBookDlg.h"
#include "platform/afx/ui/FrameWnd.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/SystemInfo.h"
#include "platform/winui/Dib.h"
#include "ui/DestinationDialogs.h"
#include "wizard/RecoverDlg.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

const UINT IDS_NO_NEXT_START = 51364;
const UINT IDS_SELECT_TWO_FOR_COMPARE = 51513;
const UINT IDS_NORMAL_FILE_NO_START = 51708;
const UINT IDS_PRINT_LOW_MEMORY = 51803;
const UINT IDS_PRINT_NOT_DECODED = 51804;
const UINT IDS_PRINT_SHRINK_TO_PAGE = 51816;
const LONG kNormalFileStateText = 51267;
const DWORD kNextStartStep = 65536;
// Pictures wider than this may be shrunk to the page.
const int kShrinkWidth = 700;
// The largest picture file read for printing.
const ULONGLONG kMaxPrintFile = 50ull << 20;
const int kMaxDestination = 256;

bool IsDotFolder(const CFileRecord* record)
{
    return record && record->IsDirectory() && record->GetName() &&
           (strcmp(record->GetName(), ".") == 0 || strcmp(record->GetName(), "..") == 0);
}

void ShowMessageWithName(UINT id, const char* name, UINT style)
{
    char text[1024];
    snprintf(text, sizeof text, LoadStringText(id).c_str(), name ? name : "");
    PromptMessage(id, text, style);
}

// The record's bytes through its own recovered file.
class CRecordSplitSource : public IExportSplitSource {
public:
    explicit CRecordSplitSource(CRecoveredFile& file) : m_file(file) {}
    size_t ReadAt(void* buffer, ULONGLONG offset, size_t count) override
    {
        if (m_file.Seek((LONGLONG)offset, 0) != offset)
            return 0;
        return (size_t)m_file.Read(buffer, count);
    }

private:
    CRecoveredFile& m_file;
};

// The whole BMP record decoded into top-down 0xAARRGGBB rows; the stand-in
// for the preview window's picture decoding, which knows BMP only.
bool DecodeRecordPicture(CCorvessaDoc* doc, const CFileRecord* record, std::vector<uint32_t>& pixels, int& width,
                         int& height)
{
    if (!doc || !record || record->IsDirectory() || record->m_size == 0 || record->m_size > kMaxPrintFile)
        return false;
    CRecoveredFile file(doc, record);
    if (!file.Open())
        return false;
    std::vector<BYTE> data((size_t)record->m_size);
    const size_t got = (size_t)file.Read(data.data(), data.size());
    winui::DibInfo info;
    if (!winui::DecodeBmpFile(data.data(), got, info, pixels, nullptr))
        return false;
    width = info.width;
    height = info.height;
    return width > 0 && height > 0;
}

} // namespace

bool IsOfficeExtension(const char* extension)
{
    if (!extension)
        return false;
    for (const char* known : {".doc", ".xls", ".ppt", ".biff"})
        if (strcasecmp(extension, known) == 0)
            return true;
    return false;
}

int CutExtension(const char* name, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    const char* text = name ? name : "";
    const char* dot = strrchr(text, '.');
    const bool cut = dot && dot != text;
    const size_t length = cut ? (size_t)(dot - text) : strlen(text);
    const size_t kept = length < outSize - 1 ? length : outSize - 1;
    memcpy(out, text, kept);
    out[kept] = 0;
    return cut ? 1 : 0;
}

bool CCorvessaView::HasListAndVolume() const
{
    CCorvessaDoc* doc = GetDoc();
    return doc && doc->m_currentList && doc->m_volume;
}

BOOL CCorvessaView::HasResultList() const
{
    CCorvessaDoc* doc = GetDoc();
    return doc && doc->m_currentList ? TRUE : FALSE;
}

int CCorvessaView::GetSelectedRows(int* rows, int capacity)
{
    const CListCtrl& list = GetListCtrl();
    int count = 0;
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED)) {
        if (rows && count < capacity)
            rows[count] = i;
        ++count;
    }
    return count;
}

CFileRecord* CCorvessaView::GetFocusedRecord() const
{
    const int row = GetListCtrl().GetNextItem(-1, LVNI_FOCUSED);
    return row >= 0 ? GetListItem(row) : nullptr;
}

bool CCorvessaView::ChooseDestination()
{
    CCorvessaDoc* doc = GetDoc();
    CRecoverDestDlg dialog(doc, this);
    dialog.m_folder = m_lastDestination;
    if (dialog.DoModal() != IDOK)
        return false;
    m_lastDestination = dialog.m_folder.Left(kMaxDestination - 1);
    if (!EndsWithBackslash(m_lastDestination))
        m_lastDestination += "\\";
    return !doc->RefuseSameDriveDestination(m_lastDestination);
}

// ---- recovery and ZIP repair ----

void CCorvessaView::OnRecoverAll()
{
    OnRecoverSelected();
}

void CCorvessaView::OnRecoverSelected()
{
    if (!HasListAndVolume() || GetListCtrl().GetSelectedCount() == 0)
        return;
    if (!ChooseDestination())
        return;
    CCorvessaDoc* doc = GetDoc();
    RunRecoverFilesDialog(this, doc, doc->m_currentList, &GetListCtrl(), m_lastDestination);
}

void CCorvessaView::OnRepairZip()
{
    if (!HasListAndVolume())
        return;
    CFileRecord* record = GetFocusedRecord();
    if (!record || record->IsDirectory() || !ChooseDestination())
        return;
    CCorvessaDoc* doc = GetDoc();
    CRecoveredFile file(doc, record);
    if (!file.Open())
        return;
    CZipRepair repair;
    repair.ScanEntries(&file);
    if (!repair.GetFirstEntry())
        return;
    // The rebuilt archive takes the record's name, made safe, in the folder.
    const CString path = JoinSafePath(m_lastDestination, {MakeSafeFileName(doc->GetDisplayName(record))});
    if (!path.IsEmpty())
        repair.WriteRepairedArchive(path);
}

// ---- selection and rename ----

void CCorvessaView::OnSelectAll()
{
    CListCtrl& list = GetListCtrl();
    if (!HasListAndVolume() || !GetSourceKind() || list.GetItemCount() == 0)
        return;
    const int count = list.GetItemCount();
    for (int i = 0; i < count; ++i)
        list.SetItemState(i, IsDotFolder(GetListItem(i)) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(count - 1, LVIS_FOCUSED, LVIS_FOCUSED);
}

void CCorvessaView::OnSelectDeleted()
{
    CListCtrl& list = GetListCtrl();
    CCorvessaDoc* doc = GetDoc();
    if (!HasListAndVolume() || !GetSourceKind() || !doc->IsSourceSet())
        return;
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, doc->IsEntryDeleted(GetListItem(i)) ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void CCorvessaView::OnInvertSelection()
{
    CListCtrl& list = GetListCtrl();
    if (!HasListAndVolume() || !GetSourceKind())
        return;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        if (IsDotFolder(GetListItem(i)))
            continue;
        const UINT state = list.GetItemState(i, LVIS_SELECTED);
        list.SetItemState(i, state & LVIS_SELECTED ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    }
}

void CCorvessaView::OnRename()
{
    if (!HasListAndVolume() || !GetSourceKind())
        return;
    const int row = GetListCtrl().GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0)
        return;
    SkipNextEnter();
    GetListCtrl().EditLabel(row);
}

// ---- tool windows ----

void CCorvessaView::OnClusterView()
{
    if (!HasListAndVolume())
        return;
    m_clusterHex.m_document = GetDoc();
    m_clusterHex.m_ownerView = this;
    m_clusterHex.ShowTool(this);
}

void CCorvessaView::ShowFileHex(const CFileRecord* record)
{
    CCorvessaDoc* doc = GetDoc();
    m_fileHex.m_document = doc;
    m_fileHex.m_view = this;
    if (!doc || !record || record->IsDirectory()) {
        m_fileHex.m_record = nullptr;
        m_fileHex.m_nameText.Empty();
        m_fileHex.m_locationText.Empty();
    } else {
        m_fileHex.m_record = record;
        m_fileHex.m_nameText = doc->GetDisplayName(record);
        char location[32];
        snprintf(location, sizeof location, "%llu", (unsigned long long)record->m_location);
        m_fileHex.m_locationText = location;
    }
    if (!m_fileHex.IsCreated())
        return;
    m_fileHex.UpdateData(FALSE);
    m_fileHex.m_pane.SetMarkRanges(nullptr, 0);
    m_fileHex.SetSource();
}

void CCorvessaView::OpenFileHex()
{
    if (!m_fileHex.IsCreated()) {
        if (!m_fileHex.CreateModeless(this))
            return;
        m_fileHex.UpdateData(FALSE);
        m_fileHex.SetSource();
    }
    m_fileHex.ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_fileHex.m_hWnd);
}

void CCorvessaView::OnFileHexView()
{
    if (!HasListAndVolume() || !GetSourceKind())
        return;
    ShowFileHex(GetFocusedRecord());
    OpenFileHex();
}

void CCorvessaView::OnPreview()
{
    if (!HasListAndVolume())
        return;
    CFileRecord* record = GetFocusedRecord();
    if (!m_previewerCreated) {
        if (!m_previewer.Create(CPreviewerDlg::IDD, this))
            return;
        m_previewerCreated = 1;
    }
    OpenPreviewer(m_previewer, record, GetDoc());
    ::SetActiveWindow(m_previewer.m_hWnd);
}

void CCorvessaView::CompareSelected()
{
    if (!HasListAndVolume())
        return;
    int rows[2] = {-1, -1};
    if (GetSelectedRows(rows, 2) != 2) {
        PromptMessageId(IDS_SELECT_TWO_FOR_COMPARE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_compare.m_document = GetDoc();
    m_compare.m_view = this;
    m_compare.m_recordA = GetListItem(rows[0]);
    m_compare.m_recordB = GetListItem(rows[1]);
    if (!m_compare.IsCreated() && !m_compare.CreateModeless(this))
        return;
    m_compare.LoadSources();
    m_compare.ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_compare.m_hWnd);
}

void CCorvessaView::ClearToolWindows()
{
    if (m_fileHex.IsCreated())
        ShowFileHex(nullptr);
    if (m_previewerCreated)
        ClearPreviewer(m_previewer);
    if (m_history.m_hWnd && ::IsWindowVisible(m_history.m_hWnd)) {
        m_history.ClearFileList();
        m_history.Refresh();
    }
    if (m_compare.IsCreated()) {
        m_compare.m_recordA = m_compare.m_recordB = nullptr;
        m_compare.LoadSources();
    }
    RefreshFileFatWindow(nullptr);
}

void CCorvessaView::DropStaleToolRecords()
{
    CCorvessaDoc* doc = GetDoc();
    const CFileRecordList* list = doc ? doc->m_currentList : nullptr;
    auto listed = [list](const CFileRecord* record) {
        if (!record || !list)
            return false;
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetAt(i) == record)
                return true;
        return false;
    };
    if (m_fileHex.IsCreated() && m_fileHex.m_record && !listed(m_fileHex.m_record))
        ShowFileHex(nullptr);
    if (m_compare.IsCreated() && ((m_compare.m_recordA && !listed(m_compare.m_recordA)) ||
                                  (m_compare.m_recordB && !listed(m_compare.m_recordB)))) {
        m_compare.m_recordA = m_compare.m_recordB = nullptr;
        m_compare.LoadSources();
    }
    if (m_fileFat.m_hWnd && m_fileFat.m_map.m_record && !listed(m_fileFat.m_map.m_record))
        RefreshFileFatWindow(nullptr);
}

void CCorvessaView::FollowFocus()
{
    CFileRecord* record = GetFocusedRecord();
    if (!record) {
        ClearToolWindows();
        return;
    }
    if (record->IsDirectory()) {
        if (m_fileHex.IsCreated())
            ShowFileHex(nullptr);
        return;
    }
    if (m_fileHex.IsCreated())
        ShowFileHex(record);
    RefreshFileFatWindow(record);
    if (m_previewerCreated && m_previewer.m_open)
        OpenPreviewer(m_previewer, record, GetDoc());
}

void CCorvessaView::HideToolWindows()
{
    if (m_fileHex.IsCreated()) {
        m_fileHex.CloseSearch();
        m_fileHex.ShowWindow(SW_HIDE);
    }
    if (m_compare.IsCreated()) {
        m_compare.CloseSearch();
        m_compare.ShowWindow(SW_HIDE);
    }
    if (m_clusterHex.IsCreated()) {
        m_clusterHex.CloseSearchDlg();
        m_clusterHex.ShowWindow(SW_HIDE);
        // Its pane forgets the old source's sectors (unwritten edits are offered first).
        m_clusterHex.m_pane.AskToWriteBack();
        m_clusterHex.m_pane.ResetView();
    }
    if (m_clusterCompare.IsCreated()) {
        m_clusterCompare.ResetPanes();
        m_clusterCompare.ShowWindow(SW_HIDE);
    }
    if (m_previewerCreated) {
        m_previewer.m_open = 0;
        m_previewer.ShowWindow(SW_HIDE);
    }
    if (m_history.m_hWnd)
        m_history.ShowWindow(SW_HIDE);
    if (m_diskFat.m_hWnd) {
        m_diskFat.ShowWindow(SW_HIDE);
        m_diskFatMapOpen = 0;
    }
    if (m_fileFat.m_hWnd) {
        m_fileFat.ShowWindow(SW_HIDE);
        m_fileFatMapOpen = 0;
    }
    if (m_messengerLog.m_hWnd)
        m_messengerLog.ShowWindow(SW_HIDE);
}

void CCorvessaView::GoToClusterInClusterView(DWORD cluster)
{
    if (m_clusterHex.IsCreated())
        m_clusterHex.GoToCluster(cluster);
}

void CCorvessaView::ShowRecordInFileHex(const CFileRecord* record, ULONGLONG position, ULONGLONG length)
{
    ShowFileHex(record);
    OpenFileHex();
    if (m_fileHex.m_record && length > 0)
        m_fileHex.m_pane.SetSelection(position, position + length - 1, 0);
}

void CCorvessaView::RefreshClusterView()
{
    if (m_clusterHex.IsCreated()) {
        // The selection is cleared; sectors written meanwhile are read again.
        m_clusterHex.m_pane.RestoreCaret();
        m_clusterHex.m_pane.ReloadAndRedraw();
    }
}

void CCorvessaView::OnClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    FollowFocus();
}

// ---- export split ----

void CCorvessaView::OnSplitExport()
{
    if (!HasListAndVolume())
        return;
    CFileRecord* record = GetFocusedRecord();
    if (!record || record->IsDirectory() || !ChooseDestination())
        return;
    CCorvessaDoc* doc = GetDoc();
    CRecoveredFile file(doc, record);
    if (!file.Open())
        return;
    CRecordSplitSource source(file);
    CExportSplitter splitter([doc](const char* path) { return doc->IsDeleteProtectedDestination(path) != 0; });
    splitter.Split(source, m_lastDestination);
}

// ---- find next start ----

BOOL CCorvessaView::FindNextTypeStart(CFileRecord* record)
{
    CCorvessaDoc* doc = GetDoc();
    if (!doc || !record || !doc->m_volume)
        return FALSE;
    const char* name = doc->GetDisplayName(record);
    if (doc->GetStateTextId(record) == kNormalFileStateText) {
        PromptMessageId(IDS_NORMAL_FILE_NO_START, MB_OK | MB_ICONINFORMATION);
        return TRUE;
    }
    CString extension;
    GetFileRecordExtension(record, extension);
    if (strcasecmp(extension, ".html") == 0)
        extension = ".htm";
    else if (strcasecmp(extension, ".jpeg") == 0)
        extension = ".jpg";
    else if (strcasecmp(extension, ".tiff") == 0)
        extension = ".tif";
    IFileTypeRegistry& types = doc->GetFileTypes();
    bool known = false;
    for (int i = 0; !extension.IsEmpty() && i < types.GetTypeCount() && !known; ++i)
        known = strcasecmp(types.GetTypeName(*doc, i), extension) == 0;
    CDiskVolume* volume = doc->m_volume;
    if (known) {
        // One sector read into a zeroed buffer the recognisers may look past.
        std::vector<BYTE> sector(65536, 0);
        for (ULONGLONG cluster = record->m_location + kNextStartStep;
             cluster < volume->m_clusterCount && cluster <= 0xFFFFFFFFull; cluster += kNextStartStep) {
            std::fill(sector.begin(), sector.end(), 0);
            if (volume->m_sectorSize > sector.size() ||
                volume->ReadSectors(sector.data(), volume->ClusterToSector((DWORD)cluster), 1) != 1)
                break;
            ULONGLONG size = 0;
            char detected[1024] = {0};
            const int type = types.DetectFileType(*doc, nullptr, volume->ClusterToSector((DWORD)cluster), sector.data(),
                                                  size, 0, detected, sizeof detected);
            if (type >= 0 && strcasecmp(types.GetTypeName(*doc, type), extension) == 0) {
                record->m_location = cluster;
                return TRUE;
            }
        }
    }
    ShowMessageWithName(IDS_NO_NEXT_START, name, MB_OK | MB_ICONINFORMATION);
    return FALSE;
}

void CCorvessaView::OnFindNextStart()
{
    if (!HasListAndVolume() || !GetSourceKind())
        return;
    const int row = GetListCtrl().GetNextItem(-1, LVNI_FOCUSED);
    CFileRecord* record = row >= 0 ? GetListItem(row) : nullptr;
    if (!record || record->IsDirectory() || !FindNextTypeStart(record))
        return;
    // The location column: its text set anew in the old-controls mode.
    for (int position = 0; m_oldControls && position < GetShownColumnCount(); ++position)
        if (GetShownColumn(position) == RECORD_COLUMN_POSITION) {
            char text[64];
            GetColumnText(record, RECORD_COLUMN_POSITION, text, sizeof text);
            GetListCtrl().SetItemText(row, position, text);
        }
    GetListCtrl().RedrawItems(row, row);
    FollowFocus();
}

// ---- mail and database dialogs ----

void CCorvessaView::OnMailRecovery()
{
    CFileRecord* record = GetFocusedRecord();
    if (!record)
        return;
    if (record->m_kind == RECORD_KIND_STORE_ADDRESS_BOOK) {
        CAddressBookDlg dialog(this, GetDoc(), &GetListCtrl());
        dialog.DoModal();
        return;
    }
    CEmailRecoverDlg dialog(this);
    dialog.m_view = this;
    dialog.m_sourceList = &GetListCtrl();
    dialog.m_recordOfRow = [this](int row) { return GetListItem(row); };
    if (CCorvessaDoc* doc = GetDoc())
        dialog.m_recordName = doc->GetDisplayName(record);
    dialog.DoModal();
}

void CCorvessaView::OnEmptyCommand() {}

// ---- printing ----

BOOL CCorvessaView::OnPreparePrinting(CPrintInfo* info)
{
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof memory;
    ::GlobalMemoryStatus(&memory);
    if (memory.dwTotalPhys && memory.dwAvailPhys <= memory.dwTotalPhys / 10) {
        PromptMessageId(IDS_PRINT_LOW_MEMORY, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    m_printRecord = GetFocusedRecord();
    if (!m_printRecord)
        return FALSE;
    m_printPixels.clear();
    if (!DecodeRecordPicture(GetDoc(), m_printRecord, m_printPixels, m_printWidth, m_printHeight)) {
        m_printWidth = m_printHeight = 0;
        PromptMessageId(IDS_PRINT_NOT_DECODED, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    info->SetMaxPage(1);
    return CListView::OnPreparePrinting(info);
}

void CCorvessaView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CCorvessaView::OnPrint(CDC* dc, CPrintInfo*)
{
    if (!dc || m_printPixels.empty() || m_printWidth <= 0 || m_printHeight <= 0)
        return;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = m_printWidth;
    bmi.bmiHeader.biHeight = -m_printHeight; // top-down rows
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    const int pageWidth = dc->GetDeviceCaps(HORZRES);
    const int dpiX = dc->GetDeviceCaps(LOGPIXELSX);
    const int dpiY = dc->GetDeviceCaps(LOGPIXELSY);
    // The page width, the height in the picture's proportions in physical units.
    const long long pageHeight =
        dpiX > 0 ? (long long)m_printHeight * pageWidth * dpiY / ((long long)m_printWidth * dpiX) : m_printHeight;
    int width = m_printWidth;
    int height = m_printHeight;
    if (pageWidth == m_printWidth && pageHeight == m_printHeight) {
        // the picture fills the page as it is
    } else if (m_printWidth > kShrinkWidth &&
               PromptMessage(IDS_PRINT_SHRINK_TO_PAGE, LoadStringText(IDS_PRINT_SHRINK_TO_PAGE),
                             MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        width = pageWidth;
        height = (int)pageHeight;
    } else {
        // The size it has on the screen, in the printer's dots.
        CClientDC screen(this);
        const int screenX = screen.GetDeviceCaps(LOGPIXELSX);
        const int screenY = screen.GetDeviceCaps(LOGPIXELSY);
        if (screenX > 0 && screenY > 0) {
            width = (int)((long long)m_printWidth * dpiX / screenX);
            height = (int)((long long)m_printHeight * dpiY / screenY);
        }
    }
    ::StretchDIBits(dc->m_hDC, 0, 0, width, height, 0, 0, m_printWidth, m_printHeight, m_printPixels.data(), &bmi,
                    DIB_RGB_COLORS, SRCCOPY);
    const int row = GetListCtrl().GetNextItem(-1, LVNI_FOCUSED);
    if (row >= 0)
        GetListCtrl().RedrawItems(row, row);
}
