/*
 * Shows a recovered item in one of four views that share one place in a dialog: a picture window,
 * an HTML view, a rich edit view and an archive tree. ShowItemPreview lets the picture window
 * render the item, sorts it by the kind found there, and sniffs the head bytes of what is left for
 * archives, HTML, RTF and plain text. It then fills the information text, shows one view and hides
 * the others. Archive, document text and HTML loading go through registered services that may be
 * absent. The HTML and rich edit views are made in OnInitDialog and belong to the dialog.
 */
#include "preview/ui/PreviewerDlg.h"

#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryStream.h"
#include "engine/FileRecord.h"
#include "engine/RecoveredFile.h"
#include "engine/StreamIO.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/RichEditCtrl.h"
#include "platform/afx/ui/View.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/SystemInfo.h"
#include "platform/winui/ShellInfo.h"
#include "preview/ExcelTextAdapter.h"
#include "preview/PreviewArchiveServices.h"
#include "preview/PreviewDocumentServices.h"
#include "preview/PreviewFolderImage.h"
#include "preview/ui/PreviewerViews.h"
#include "preview/ui/StripActiveHtml.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

// The archive readers are reached through their virtual operations only;
// creating and deleting them goes through the registered services.
#include "archives/ArchiveEntry.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveTreeNode.h"

namespace {

// The strings are used as formats with different arguments: the archive text takes kind, name and
// size, the HTML, text, RTF and ZIP repair texts only name and size. An id can therefore not be
// swapped for another without checking its call.
enum : UINT {
    IDS_PREVIEW_HTML = 51608,
    IDS_PREVIEW_TEXT = 51609,
    IDS_PREVIEW_UNSUPPORTED = 51610,
    IDS_PREVIEW_PICTURE = 51611,
    IDS_PREVIEW_OFFICE = 51612,
    IDS_PREVIEW_HWP = 51613,
    IDS_PREVIEW_RTF = 51614,
    IDS_PREVIEW_ZIP_REPAIR = 51629,
    IDS_PREVIEW_ARCHIVE = 51840,
};

// Indexed by the preview kind, so a new kind needs its name at its own index; PreviewKindName
// returns an empty text for an index outside the table.
const char* const kKindNames[] = {
    "",    "JPEG", "PCX", "GIF", "BMP", "TGA", "TIF", "FLC", "AVI", "PSD", "Office", "DOC",
    "PPT", "XLS",  "HWP", "HTM", "PNG", "CRW", "NEF", "ORF", "RAF", "MRW",    "MPEG", "Office",
};

CString LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// The text handed out by the RTF stream callback.
struct RichTextCursor {
    // rest moves forward and length shrinks by the same amount with each piece, so the two
    // describe the bytes still to come.
    const char* rest;
    size_t length;
};

// The control calls this until a call hands out 0 bytes, which ends the stream. With 10000 bytes
// left and a buffer of 4096 the pieces are 4096, 4096, 1808 and then 0. Returning 0 reports no
// error.
DWORD CALLBACK RichTextStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* read)
{
    auto* cursor = (RichTextCursor*)cookie;
    // A negative cb would become a huge size_t, so it counts as 0.
    size_t piece = cb > 0 ? (size_t)cb : 0;
    if (cursor->length < piece)
        piece = cursor->length;
    memcpy(buffer, cursor->rest, piece);
    cursor->rest += piece;
    cursor->length -= piece;
    *read = (LONG)piece;
    return 0;
}

// The page text the HTML view shows lives until the program ends.
CString& HtmlPageText()
{
    static CString* text = new CString;
    return *text;
}

void ShowChild(CWnd* wnd, int show)
{
    if (wnd && wnd->m_hWnd)
        wnd->ShowWindow(show);
}

bool IsShownWnd(const CWnd* wnd)
{
    // IsWindowVisible looks at the parents too, so while the dialog is hidden this is false for
    // all of its views.
    return wnd && wnd->m_hWnd && wnd->IsWindowVisible();
}

} // namespace

// The rectangle is passed as two points, its upper left and lower right corners, and the null
// source window means screen coordinates.
void CPreviewerDlg::ToClient(CRect& rect) const
{
    ::MapWindowPoints(nullptr, m_hWnd, (POINT*)&rect, 2);
}

// No length is passed, so head must reach far enough for the tar header check as well as for the
// longest signature of 7 bytes.
int SniffArchiveKind(const BYTE* head)
{
    if (!head)
        return PREVIEW_ARCHIVE_NONE;
    // Lengths are stored because the ALZ and RAR signatures contain a null byte, at which a string
    // comparison would stop.
    static const struct {
        const char* bytes;
        size_t length;
        int kind;
    } rows[] = {
        {"ALZ\x01\x0A\x00", 6, PREVIEW_ARCHIVE_ALZ}, {"PK\x03\x04", 4, PREVIEW_ARCHIVE_ZIP},
        {"Rar!\x1A\x07\x00", 7, PREVIEW_ARCHIVE_RAR}, {"RE~^", 4, PREVIEW_ARCHIVE_RAR},
        {"\x1F\x8B", 2, PREVIEW_ARCHIVE_GZIP},
    };
    for (const auto& row : rows)
        if (memcmp(head, row.bytes, row.length) == 0)
            return row.kind;
    // A tar file starts with its first member's name instead of a signature, so it is tested by
    // its header once no row has matched.
    IPreviewArchiveServices* services = GetPreviewArchiveServices();
    if (services && services->IsValidTarHeader(head))
        return PREVIEW_ARCHIVE_TAR;
    return PREVIEW_ARCHIVE_NONE;
}

int SniffStreamArchiveKind(CStreamIO* stream)
{
    // The zero fill gives a member shorter than the head defined bytes after its end.
    BYTE head[RECOVERED_HEAD_SIZE] = {};
    if (!stream)
        return PREVIEW_ARCHIVE_NONE;
    DWORD got = 0;
    // A stream may hand out less than asked for, so reading goes on until the head is full. A read
    // of 0 bytes, or a count larger than the space left, ends the loop without being added.
    while (got < sizeof head) {
        DWORD n = stream->Read(head + got, (DWORD)sizeof head - got);
        if (n == 0 || n > sizeof head - got)
            break;
        got += n;
    }
    // Listing the member must start at its first byte again.
    stream->Seek(0, 0);
    return SniffArchiveKind(head);
}

const char* ArchiveKindName(int kind)
{
    switch (kind) {
    case PREVIEW_ARCHIVE_ALZ:
        return "ALZIP";
    case PREVIEW_ARCHIVE_TAR:
        return "TAR";
    case PREVIEW_ARCHIVE_GZIP:
        return "GZIP";
    case PREVIEW_ARCHIVE_RAR:
        return "RAR";
    case PREVIEW_ARCHIVE_ZIP:
        return "ZIP";
    default:
        return "Unknown";
    }
}

const char* PreviewKindName(int kind)
{
    if (kind < 0 || kind >= (int)(sizeof kKindNames / sizeof kKindNames[0]))
        return "";
    return kKindNames[kind];
}

// Turns 0 to 23 into the hour of a 12-hour clock: 13 gives 12 % 12 + 1 = 1, and 12 gives 11 + 1 =
// 12. For 0 the remainder is -1, so the result is 0.
int SummaryClockHour(int hour)
{
    return (hour - 1) % 12 + 1;
}

BEGIN_MESSAGE_MAP(CPreviewerDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CPreviewerDlg::CPreviewerDlg(CWnd* parent) : CDialog(IDD, parent)
{
}

// Each step leaves its members null, so OnDestroy, which DestroyWindow triggers at the end, can
// run the same steps again and finds nothing to do.
CPreviewerDlg::~CPreviewerDlg()
{
    DestroyViews();
    DeleteArchiveTree();
    ReleaseTreeImageList();
    if (m_hWnd)
        DestroyWindow();
}

void CPreviewerDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
    DDX_Control(dx, IDC_PREVIEW, m_preview);
    DDX_Control(dx, IDC_TREE, m_tree);
    DDX_Control(dx, IDC_INFO, m_infoEdit);
}

BOOL CPreviewerDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the control members. Both views take their
    // rectangle from m_preview, so they can be built only after it.
    CDialog::OnInitDialog();
    // Views of an earlier window of this dialog went with that window.
    DestroyViews();
    BuildHtmlView();
    BuildRichEditView();
    ShowChild(m_richView, SW_HIDE);
    ShowChild(&m_tree, SW_HIDE);
    ShowChild(m_htmlView, SW_HIDE);
    ShowChild(&m_preview, SW_HIDE);
    if (m_richView)
        m_richView->SendMessage(EM_SETREADONLY, TRUE, 0);
    InitTreeImageList();
    return TRUE;
}

// Gives null while m_preview has no window. Callers store the null, and the code that shows, sizes
// or fills a view skips a missing one.
CWnd* CPreviewerDlg::CreateViewInPlace(const CRuntimeClass* viewClass, CDocument* document)
{
    if (!m_preview.m_hWnd)
        return nullptr;
    CRect rect;
    m_preview.GetWindowRect(&rect);
    ToClient(rect);
    return ::CreateViewInPlace(this, rect, viewClass, document);
}

// The view class is found by name at run time. If no view results, ShowItemPreview passes over its
// HTML branch and tries the next one that fits.
void CPreviewerDlg::BuildHtmlView()
{
    m_htmlView = CreateViewInPlace(CRuntimeClass::FromName("CExHtmlView"), nullptr);
}

void CPreviewerDlg::BuildRichEditView()
{
    CRect rect;
    m_preview.GetWindowRect(&rect);
    ToClient(rect);
    const CRuntimeClass* docClass = CRuntimeClass::FromName("CRichEditDocEx");
    const CRuntimeClass* viewClass = CRuntimeClass::FromName("CRichEditViewEx");
    if (!viewClass)
        return;
    CObject* doc = docClass ? docClass->CreateObject() : nullptr;
    m_richDocument = dynamic_cast<CDocument*>(doc);
    // An object that is not a document makes the cast give null and is deleted through its CObject
    // pointer; deleting null does nothing.
    if (!m_richDocument)
        delete doc;
    else
        m_richDocument->OnNewDocument();
    m_richView = CreateViewInPlace(viewClass, m_richDocument);
    if (m_richView)
        m_richView->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
}

void CPreviewerDlg::InitTreeImageList()
{
    // The handle of this list tells ReleaseTreeImageList that the set-up has run and not been
    // undone, so it is created even if the system list cannot be had.
    m_spareImageList.Create(16, 16, ILC_MASK, 8, 2);
    SHFILEINFO info{};
    // The list is the same whatever the drive holds.
    auto system = (HIMAGELIST)SHGetFileInfo("c:\\", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                            SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    if (system) {
        // The system image list belongs to the shell and is only lent to m_treeImageList. The
        // wrapper's own handle is kept aside and put back on release, or the wrapper would destroy
        // the shell's list together with itself.
        m_systemImageList = system;
        m_savedImageList = m_treeImageList.m_hImageList;
        m_treeImageList.m_hImageList = system;
        CImageList* previous = m_tree.SetImageList(&m_treeImageList, TVSIL_NORMAL);
        // The handle is kept, not the pointer, since SetImageList may return a temporary object.
        m_previousTreeList = previous ? previous->m_hImageList : nullptr;
    }
    char windows[2096] = {};
    if (GetWindowsDirectory(windows, sizeof windows) == 0) {
        FolderImageIndex = -1;
        return;
    }
    SHFILEINFO folder{};
    // A query that writes nothing leaves -1, the same value as when the Windows folder is unknown,
    // and not the valid image index 0.
    folder.iIcon = -1;
    SHGetFileInfo(windows, 0, &folder, sizeof folder, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    FolderImageIndex = folder.iIcon;
}

void CPreviewerDlg::ReleaseTreeImageList()
{
    // A null handle means that the set-up never ran or was already undone, which makes a second
    // call do nothing.
    if (!m_spareImageList.m_hImageList)
        return;
    if (m_systemImageList) {
        m_treeImageList.m_hImageList = m_savedImageList;
        m_systemImageList = nullptr;
    }
    if (m_tree.m_hWnd)
        m_tree.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)m_previousTreeList);
    m_previousTreeList = nullptr;
    m_spareImageList.DeleteImageList();
}

// Tree items keep pointers to these nodes as their item data, so the root has to become null here:
// OpenNestedArchive gives up on a null root before it reads the data of an item.
void CPreviewerDlg::DeleteArchiveTree()
{
    if (!m_archiveRoot)
        return;
    if (IPreviewArchiveServices* services = GetPreviewArchiveServices())
        services->DeleteNodeTree(m_archiveRoot);
    m_archiveRoot = nullptr;
}

// The dialog owns the view objects and deletes them here after their windows, so a view must not
// delete itself when its window goes.
void CPreviewerDlg::DestroyViews()
{
    if (m_htmlView) {
        if (m_htmlView->m_hWnd)
            m_htmlView->DestroyWindow();
        delete m_htmlView;
        m_htmlView = nullptr;
    }
    if (m_richView) {
        if (m_richView->m_hWnd)
            m_richView->DestroyWindow();
        delete m_richView;
        m_richView = nullptr;
    }
    // The document goes after the view that was created on it.
    delete m_richDocument;
    m_richDocument = nullptr;
}

void CPreviewerDlg::OnPaint()
{
    // Constructing the paint DC validates the update region; without it WM_PAINT would keep
    // coming.
    CPaintDC dc(this);
}

void CPreviewerDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // Only the window goes here. The view object stays until DestroyViews, run by the destructor
    // or by the next OnInitDialog.
    if (m_richView && m_richView->m_hWnd)
        m_richView->DestroyWindow();
    ReleaseTreeImageList();
    DeleteArchiveTree();
    m_open = 0;
}

void CPreviewerDlg::OnClose()
{
    m_open = 0;
    CDialog::OnClose();
}

void CPreviewerDlg::OnCancel()
{
    // The close box hides the window; it lives as long as its page.
    m_open = 0;
    // The base OnCancel is not called, because it would end the dialog.
    ShowWindow(SW_HIDE);
}

void CPreviewerDlg::OnSize(UINT type, int width, int height)
{
    CDialog::OnSize(type, width, height);
    // WM_SIZE can arrive before the controls have been attached, when there is nothing to lay out
    // yet.
    if (!IsWindowVisible() || !m_preview.m_hWnd || !m_progress.m_hWnd)
        return;
    // This is the margin kept below the progress bar: the information text's own distance from the
    // top edge, or 15 while that text is not shown.
    int top = 15;
    if (IsShownWnd(&m_infoEdit)) {
        CRect edit;
        m_infoEdit.GetWindowRect(&edit);
        ToClient(edit);
        top = edit.top;
        m_infoEdit.SetWindowPos(nullptr, 0, 0, width - 2 * edit.left, edit.Height(),
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_infoEdit.Invalidate(FALSE);
    }
    CRect bar;
    m_progress.GetWindowRect(&bar);
    const int barHeight = bar.Height();
    CRect area;
    m_preview.GetWindowRect(&area);
    ToClient(area);
    const int left = area.left, y = area.top;
    const int areaWidth = width - 2 * left;
    // The preview keeps its upper left corner and fills the space down to the bar. With height
    // 500, margin 15, bar 20 and y 60 that is 405. In a window too low for it the result is 0, not
    // a negative height.
    const int areaHeight = y > height - top - barHeight ? 0 : height - top - barHeight - y;
    int barTop = 0, barShown = 0;
    if (height > top + barHeight) {
        barTop = height - top - barHeight;
        barShown = barHeight;
    } else {
        barShown = height > top ? height - top : 0;
    }
    const UINT resize = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    m_preview.SetWindowPos(nullptr, 0, 0, areaWidth, areaHeight, resize);
    if (m_tree.m_hWnd)
        m_tree.SetWindowPos(nullptr, 0, 0, areaWidth, areaHeight, resize);
    // Hidden views are sized as well, so one that is shown later already fills the area.
    for (CWnd* view : {m_htmlView, m_richView})
        if (view && view->m_hWnd)
            view->MoveWindow(left, y, areaWidth, areaHeight, TRUE);
    m_progress.MoveWindow(left, barTop, areaWidth, barShown, TRUE);
    for (CWnd* view : {(CWnd*)&m_preview, m_richView, m_htmlView})
        if (IsShownWnd(view))
            view->Invalidate(FALSE);
}

void CPreviewerDlg::ShowTreeWindow(int show)
{
    ShowChild(&m_tree, show);
}

void CPreviewerDlg::ShowRichEditWindow(int show)
{
    ShowChild(m_richView, show);
}

void CPreviewerDlg::ShowHtmlWindow(int show)
{
    ShowChild(m_htmlView, show);
}

void CPreviewerDlg::ShowPreviewWindow(int show)
{
    ShowChild(&m_preview, show);
}

// The four views cover the same area, so each ShowOnly method sets the state of all four and does
// not rely on which one was shown before.
void CPreviewerDlg::ShowOnlyTree()
{
    ShowRichEditWindow(SW_HIDE);
    ShowHtmlWindow(SW_HIDE);
    ShowPreviewWindow(SW_HIDE);
    ShowTreeWindow(SW_SHOW);
}

void CPreviewerDlg::ShowOnlyRichEdit()
{
    ShowRichEditWindow(SW_SHOW);
    ShowHtmlWindow(SW_HIDE);
    ShowPreviewWindow(SW_HIDE);
    ShowTreeWindow(SW_HIDE);
}

void CPreviewerDlg::ShowOnlyHtml()
{
    ShowRichEditWindow(SW_HIDE);
    ShowHtmlWindow(SW_SHOW);
    ShowPreviewWindow(SW_HIDE);
    ShowTreeWindow(SW_HIDE);
}

void CPreviewerDlg::ShowOnlyPicture()
{
    ShowRichEditWindow(SW_HIDE);
    ShowHtmlWindow(SW_HIDE);
    ShowPreviewWindow(SW_SHOW);
    ShowTreeWindow(SW_HIDE);
}

long CPreviewerDlg::GetRichTextLength() const
{
    if (!m_richView || !m_richView->m_hWnd)
        return 0;
    // The window text's length in characters, a line end counted as CR LF.
    GETTEXTLENGTHEX length{GTL_USECRLF | GTL_NUMCHARS, 1200};
    return (long)m_richView->SendMessage(EM_GETTEXTLENGTHEX, (WPARAM)&length, 0);
}

// The range 0 to -1 selects the whole text; two equal positions only place the caret, which
// ShowTextFile uses to append.
void CPreviewerDlg::SetRichSelection(long start, long end)
{
    if (!m_richView || !m_richView->m_hWnd)
        return;
    CHARRANGE range{(LONG)start, (LONG)end};
    m_richView->SendMessage(EM_EXSETSEL, 0, (LPARAM)&range);
}

// A null or empty text deletes the selection.
void CPreviewerDlg::ReplaceSelectedRichText(const char* text, BOOL canUndo)
{
    if (m_richView && m_richView->m_hWnd)
        m_richView->SendMessage(EM_REPLACESEL, canUndo, (LPARAM)(text ? text : ""));
}

void CPreviewerDlg::SetRichText(const char* text, BOOL asRtf)
{
    if (!m_richView || !m_richView->m_hWnd)
        return;
    if (!asRtf) {
        m_richView->SetWindowText(text ? text : "");
        return;
    }
    // The control calls the callback while SendMessage runs, so the cursor and the text need to
    // last only until it returns. SF_RTF without the selection flag replaces the whole content.
    RichTextCursor cursor{text ? text : "", text ? strlen(text) : 0};
    EDITSTREAM stream{(DWORD_PTR)&cursor, 0, RichTextStreamCallback};
    m_richView->SendMessage(EM_STREAMIN, SF_RTF, (LPARAM)&stream);
}

// Stores the pointer and copies nothing, so the array must outlive the preview window's use of it.
// SetClusterList keeps a copy in the dialog for that purpose.
void CPreviewerDlg::PreviewClusterList(int count, DWORD* clusters)
{
    m_preview.m_extentCount = count;
    m_preview.m_extents = clusters;
    ShowItemPreview();
}

void CPreviewerDlg::SetClusterList(int count, const DWORD* clusters)
{
    if (clusters && count > 0)
        m_clusterList.assign(clusters, clusters + count);
    else
        m_clusterList.clear();
    // The pointer is taken after the assignment, which may have moved the storage. An empty list
    // is passed on as null with count 0 and still refreshes the preview.
    PreviewClusterList((int)m_clusterList.size(), m_clusterList.empty() ? nullptr : m_clusterList.data());
}

CString CPreviewerDlg::GetInfoText() const
{
    CString text;
    if (m_infoEdit.m_hWnd)
        m_infoEdit.GetWindowText(text);
    return text;
}

const char* CPreviewerDlg::ShownViewName() const
{
    if (IsShownWnd(&m_tree))
        return "tree";
    if (IsShownWnd(m_richView))
        return "rich-edit";
    if (IsShownWnd(m_htmlView))
        return "html";
    if (IsShownWnd(&m_preview))
        return "picture";
    return "none";
}

// The string behind id must fit kindName: with a kind name it gets three strings, without one only
// two. A mismatch would make Format read arguments that were not passed.
CString CPreviewerDlg::FileInfoText(UINT id, CRecoveredFile* file, const char* kindName)
{
    const CFileRecord* record = file ? file->GetRecord() : nullptr;
    const char* name = nullptr;
    // The document's display name comes first; the record's own name serves when there is no
    // document.
    if (m_document && record)
        name = m_document->GetDisplayName(record);
    else if (record)
        name = record->GetName();
    // The 64-bit size is turned into decimal text, so both formats take strings only.
    CString size = Uint64ToText(record ? record->m_size : 0, 10);
    CString text;
    if (kindName)
        text.Format(LoadText(id), kindName, name ? name : "", (const char*)size);
    else
        text.Format(LoadText(id), name ? name : "", (const char*)size);
    return text;
}

CString CPreviewerDlg::OfficeSummaryText()
{
    const SYSTEMTIME& c = m_preview.m_created;
    const SYSTEMTIME& s = m_preview.m_saved;
    // A summary that names no program: the document's kind.
    const CString application =
        m_preview.m_application.IsEmpty() ? CString(PreviewKindName(m_preview.m_officeKind)) : m_preview.m_application;
    CString text;
    // The order is program, title, author, then the created and the saved time, each as year,
    // month, day, hour, minute, second and half of the day. An hour of 14 is passed as 2 with pm.
    text.Format(LoadText(IDS_PREVIEW_OFFICE), (const char*)application, (const char*)m_preview.m_title,
                (const char*)m_preview.m_author, c.wYear, c.wMonth, c.wDay, SummaryClockHour(c.wHour), c.wMinute,
                c.wSecond, c.wHour < 12 ? "am" : "pm", s.wYear, s.wMonth, s.wDay, SummaryClockHour(s.wHour),
                s.wMinute, s.wSecond, s.wHour < 12 ? "am" : "pm");
    return text;
}

// Works in three stages: render and classify, clear the old text, then fill and show one view. The
// first matching branch wins, so their order is a ranking.
void CPreviewerDlg::ShowItemPreview()
{
    // Nothing is rendered while the dialog is hidden, so the preview has to be asked for again
    // once it is shown.
    if (!m_hWnd || !IsWindowVisible())
        return;
    ClearTree();
    m_preview.m_hwpBlockLength = 0;
    m_preview.m_hwpBlockOffset = 0;
    m_preview.RenderForPreviewer();
    m_preview.Invalidate(FALSE);
    // Selects the old information text so that ReplaceSel near the end replaces it as a whole.
    m_infoEdit.SetSel(0, -1, TRUE);

    // The picture window is where the item comes from; the loaders below read the dialog's copies,
    // such as m_document in ShowTextFile.
    m_document = m_preview.m_document;
    m_record = m_preview.m_record;
    m_spare = m_preview.m_spare;
    CRecoveredFile file(m_document, m_record);

    const int kind = m_preview.m_kind;
    bool word = false, powerPoint = false, excel = false;
    bool plainText = false, html = false, rtf = false;
    int archiveKind = PREVIEW_ARCHIVE_NONE;
    CString info;
    // These kinds report m_width and m_height, while PNG, MPEG and the camera raw kinds below
    // report m_imageWidth and m_imageHeight.
    if ((kind >= PREVIEW_JPEG && kind <= PREVIEW_TIFF) || kind == PREVIEW_PSD) {
        info.Format(LoadText(IDS_PREVIEW_PICTURE), PreviewKindName(kind), m_preview.m_width, m_preview.m_height);
    } else if (kind == PREVIEW_PNG || kind == PREVIEW_MPEG) {
        info.Format(LoadText(IDS_PREVIEW_PICTURE), PreviewKindName(kind), m_preview.m_imageWidth,
                    m_preview.m_imageHeight);
    } else if (kind >= PREVIEW_RAW_FIRST && kind <= PREVIEW_RAW_LAST) {
        CString camera;
        camera.Format("%s  (%s %s)", PreviewKindName(kind), (const char*)m_preview.m_make,
                      (const char*)m_preview.m_model);
        info.Format(LoadText(IDS_PREVIEW_PICTURE), (const char*)camera, m_preview.m_imageWidth,
                    m_preview.m_imageHeight);
    } else if (kind == PREVIEW_OFFICE) {
        const int office = m_preview.m_officeKind;
        word = office == PREVIEW_WORD;
        powerPoint = office == PREVIEW_POWERPOINT;
        excel = office == PREVIEW_EXCEL;
        if (office >= PREVIEW_OFFICE && office <= PREVIEW_EXCEL)
            info = m_preview.m_hasSummary ? OfficeSummaryText() : LoadText(IDS_PREVIEW_UNSUPPORTED);
    } else if (kind == PREVIEW_HWP) {
        // Without a summary info stays empty, and the information text is cleared at the end.
        if (m_preview.m_hasSummary)
            info.Format(LoadText(IDS_PREVIEW_HWP), (const char*)m_preview.m_title, (const char*)m_preview.m_subject,
                        (const char*)m_preview.m_author, (const char*)m_preview.m_date);
    } else {
        info = LoadText(IDS_PREVIEW_UNSUPPORTED);
        if (m_record && m_record->m_size > 0 && file.Open()) {
            if (file.LoadHead()) {
                archiveKind = SniffArchiveKind(file.GetHead());
                // An archive signature ends the search, so a ZIP file named like a web page is
                // still listed as an archive. Otherwise several flags can be set at once, and the
                // order of the branches below decides.
                if (archiveKind == PREVIEW_ARCHIVE_NONE) {
                    plainText = file.IsPlainText();
                    CString name = m_record->GetName() ? m_record->GetName() : "";
                    name.MakeLower();
                    const int n = name.GetLength();
                    // The length tests keep the pointer from landing before the start of the name:
                    // "a.htm" has 5 characters and is compared from index 1.
                    html = (n >= 4 && strcmp((const char*)name + n - 4, ".htm") == 0) ||
                           (n >= 5 && strcmp((const char*)name + n - 5, ".html") == 0) || file.IsHtml();
                    rtf = file.IsRtf();
                }
            }
            file.Close();
        }
    }

    // The old text is removed for every kind, so a loader that returns early leaves an empty view
    // and not the text of the item before.
    SetRichSelection(0, -1);
    ReplaceSelectedRichText("", FALSE);
    if (m_record)
        file.Open();

    // A sniffed kind replaces the unsupported text set above, while the Office branches keep the
    // summary. A branch whose view is missing is skipped in favour of the next.
    if (m_tree.m_hWnd && archiveKind != PREVIEW_ARCHIVE_NONE) {
        info = FileInfoText(IDS_PREVIEW_ARCHIVE, &file, ArchiveKindName(archiveKind));
        ShowOnlyTree();
        ShowArchiveTree(&file, archiveKind);
    } else if (m_htmlView && html) {
        info = FileInfoText(IDS_PREVIEW_HTML, &file, nullptr);
        ShowOnlyHtml();
        ShowHtmlFile(&file);
    } else if (m_richView && rtf) {
        info = FileInfoText(IDS_PREVIEW_RTF, &file, nullptr);
        ShowOnlyRichEdit();
        ShowTextFile(&file, TRUE);
    } else if (m_richView && plainText) {
        info = FileInfoText(IDS_PREVIEW_TEXT, &file, nullptr);
        ShowOnlyRichEdit();
        ShowTextFile(&file, FALSE);
    } else if (word) {
        ShowWordText(&file);
        ShowOnlyRichEdit();
    } else if (powerPoint) {
        // With a thumbnail the picture window is shown and the slides' text is not extracted at
        // all.
        if (m_preview.m_hasThumbnail) {
            ShowOnlyPicture();
        } else {
            ShowPowerPointText(&file);
            ShowOnlyRichEdit();
        }
    } else if (excel) {
        ShowExcelText(&file);
        ShowOnlyRichEdit();
    } else {
        // An HWP body block is not shown: the picture view with the
        // document's information text.
        ShowOnlyPicture();
    }

    m_infoEdit.ReplaceSel(info);
    m_infoEdit.SetSel(0, 0);
    file.Close();
}

// Reads through a stream of its own over the record; file only tells which record is meant.
void CPreviewerDlg::ShowTextFile(CRecoveredFile* file, BOOL asRtf)
{
    const CFileRecord* record = file ? file->GetRecord() : nullptr;
    if (!record)
        return;
    CEntryStream stream;
    stream.OverRecord(m_document, record, TRUE);
    if (!stream.Open())
        return;
    const ULONGLONG size = record->m_size;
    // RTF goes to the control in one load, so it is read in one piece up to kMaxWholeRead. Plain
    // text needs a buffer of one chunk, which the loop below fills again and again.
    ULONGLONG count = std::min<ULONGLONG>(size, kMaxWholeRead);
    if (!asRtf)
        count = std::min<ULONGLONG>(count, kTextChunk);
    std::vector<char> buffer;
    try {
        buffer.resize((size_t)count + 10);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (asRtf) {
        ULONGLONG got = stream.Read(buffer.data(), count);
        // The index is held to count, so the closing null stays inside the buffer, which is 10
        // bytes longer than count.
        buffer[(size_t)std::min(got, count)] = 0;
        SetRichText(buffer.data(), TRUE);
    } else {
        m_progress.SetPos(0);
        ULONGLONG total = 0;
        long before = GetRichTextLength();
        for (;;) {
            ULONGLONG got = stream.Read(buffer.data(), count);
            if (got > count)
                got = count;
            buffer[(size_t)got] = 0;
            if (got == 0)
                break;
            total += got;
            // An empty selection at the old end makes the replacement below append the piece.
            SetRichSelection(before, before);
            ReplaceSelectedRichText(buffer.data(), FALSE);
            const long after = GetRichTextLength();
            // A length that has not grown means that the view took nothing, for instance because
            // the piece starts with a null byte; stopping then keeps the loop from running on
            // without effect.
            if (after <= before || after >= kTextViewLimit)
                break;
            before = after;
            // Multiplying before dividing keeps the percentage in whole numbers: 32768 of 131072
            // bytes gives 25.
            if (size)
                m_progress.SetPos((int)(total * 100 / size));
        }
        m_progress.SetPos(0);
    }
    SetRichSelection(0, 0);
}

int CPreviewerDlg::ShowHtmlFile(CRecoveredFile* file)
{
    const CFileRecord* record = file ? file->GetRecord() : nullptr;
    if (!record)
        return 0;
    const ULONGLONG size = std::min<ULONGLONG>(record->m_size, kMaxWholeRead);
    std::vector<char> buffer;
    try {
        // The buffer is zero filled and 10 bytes longer than the page, so the text is null
        // terminated after any read.
        buffer.assign((size_t)size + 10, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_progress.SetPos(0);
    file->Seek(0, 0);
    // size is already capped at kMaxWholeRead, so a longer page passes this test and is shown up
    // to the cap; a read shorter than size loads nothing.
    if (file->Read(buffer.data(), (size_t)size) != size)
        return 0;
    m_progress.SetPos(10);
    LoadHtmlIntoView(buffer.data());
    m_progress.SetPos(0);
    return 1;
}

void CPreviewerDlg::LoadHtmlIntoView(const char* text)
{
    CString& page = HtmlPageText();
    // The assignment takes a C string, so the page ends at its first null byte.
    page = text;
    // No base address: relative links of a recovered page lead nowhere.
    if (IPreviewHtmlView* loader = GetPreviewHtmlView())
        loader->LoadHtmlText(m_htmlView, page, "");
}

int CPreviewerDlg::ShowWordText(CRecoveredFile* file)
{
    IPreviewDocumentServices* services = GetPreviewDocumentServices();
    CString text;
    // With no service or a failed conversion the view stays as ShowItemPreview cleared it.
    if (!services || !services->WordToText(file, text))
        return 0;
    SetRichText(text, FALSE);
    return 1;
}

void CPreviewerDlg::ShowPowerPointText(CRecoveredFile* file)
{
    IPreviewDocumentServices* services = GetPreviewDocumentServices();
    CString text;
    if (services)
        services->PowerPointToText(file, text);
    // The text is set whatever the service reported, so what it gathered before a failure is shown
    // too; without a service the view becomes empty.
    SetRichText(text, FALSE);
}

void CPreviewerDlg::ShowExcelText(CRecoveredFile* file)
{
    CExcelTextAdapter adapter;
    CString text;
    adapter.ExcelToText(file, text);
    SetRichText(text, FALSE);
}

void CPreviewerDlg::StripActiveHtml(CString& text)
{
    ::StripActiveHtml(text, m_progress.m_hWnd ? &m_progress : nullptr);
}

void CPreviewerDlg::ClearTree()
{
    if (m_tree.m_hWnd)
        m_tree.DeleteAllItems();
}

int CPreviewerDlg::ShowArchiveTree(CRecoveredFile* file, int kind)
{
    IPreviewArchiveServices* services = GetPreviewArchiveServices();
    DeleteArchiveTree();
    if (!services || !file)
        return 0;
    m_archiveRoot = services->CreateTreeNode();
    if (!m_archiveRoot)
        return 0;
    // The root borrows the file for the listing and the insertion only, and gives it up below
    // before the caller's object ends.
    m_archiveRoot->m_item = file;
    m_archiveRoot->m_reader = services->CreateArchiveReader(kind);
    if (!m_archiveRoot->m_reader) {
        DeleteArchiveTree();
        return 0;
    }
    ClearTree();
    auto* stream = new (std::nothrow) CStreamIO();
    if (!stream)
        return 0;
    stream->OverHolderItem(file);
    m_archiveRoot->m_reader->SetOwnsStream(1);
    // The tree shows no sizes; a member opened later learns its own.
    m_archiveRoot->m_reader->SetSizesLearntOnRead(true);
    if (!m_archiveRoot->m_reader->ListStreamIntoNodeTree(stream, m_archiveRoot)) {
        stream->Delete(1);
        return 0;
    }
    services->InsertIntoTree(m_archiveRoot, &m_tree, TVI_ROOT);
    // The recovered file ends with this preview; the root keeps only the
    // record's name, which the tree items already hold.
    m_archiveRoot->m_item = nullptr;
    HTREEITEM root = m_tree.GetRootItem();
    if (root) {
        // The item data leads from a tree item back to its node, and OpenNestedArchive casts it to
        // CArchiveTreeNode.
        m_tree.SetItemData(root, (DWORD_PTR)m_archiveRoot);
        m_tree.Expand(root, TVE_EXPAND);
    }
    return 1;
}

// Opens the selected leaf as an archive inside the archive. Items with children and nodes that
// already have a reader are left alone, so no member is opened twice.
void CPreviewerDlg::OpenNestedArchive()
{
    HTREEITEM item = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr;
    if (!item || m_tree.ItemHasChildren(item) || !m_archiveRoot)
        return;
    auto* node = (CArchiveTreeNode*)m_tree.GetItemData(item);
    if (!node || node->m_reader)
        return;
    // The member is read by the nearest archive above it, past any folder nodes in between. For
    // a.tar in a folder of inner.zip, itself opened from outer.zip, that is the reader of
    // inner.zip.
    CArchiveTreeNode* holder = node->m_parent;
    while (holder && !holder->m_reader)
        holder = holder->m_parent;
    if (!holder || !node->m_entry)
        return;
    CStreamIO* member = holder->m_reader->OpenEntryStream(node->m_entry);
    if (!member)
        return;
    const int kind = SniffStreamArchiveKind(member);
    CArchiveReader* reader = AttachNestedArchive(kind, item, member);
    // One side must end the member stream: the nested reader once it is attached, or this method
    // when there is none.
    if (reader)
        reader->SetOwnsStream(1);
    else
        member->Delete(1);
    if (HTREEITEM root = m_tree.GetRootItem())
        m_tree.Expand(root, TVE_EXPAND);
}

CArchiveReader* CPreviewerDlg::AttachNestedArchive(int kind, HTREEITEM item, CStreamIO* member)
{
    IPreviewArchiveServices* services = GetPreviewArchiveServices();
    CArchiveReader* reader = services ? services->CreateArchiveReader(kind) : nullptr;
    if (!reader)
        return nullptr;
    auto* node = item ? (CArchiveTreeNode*)m_tree.GetItemData(item) : nullptr;
    if (!node) {
        delete reader;
        return nullptr;
    }
    // A set reader marks the node as opened and makes it the holder for the members listed below
    // it.
    node->m_reader = reader;
    if (node->m_entry)
        node->m_entry->m_displayKind = 1;
    reader->SetSizesLearntOnRead(true);
    // The listing's result is not looked at, so the node counts as an opened archive even if no
    // member was found.
    reader->ListStreamIntoNodeTree(member, node);
    services->InsertIntoTree(node, &m_tree, item);
    m_tree.SetItemImage(item, FolderImageIndex, FolderImageIndex);
    m_tree.Expand(item, TVE_EXPAND);
    return reader;
}

int CPreviewerDlg::ShowZipRepairTree(CRecoveredFile* file)
{
    IPreviewArchiveServices* services = GetPreviewArchiveServices();
    if (!services || !file || !m_tree.m_hWnd)
        return 0;
    ClearTree();
    // The view and the information text change only after the listing has succeeded; on failure
    // the tree is empty and the view shown before stays.
    if (!services->ListZipRepairEntries(file, &m_tree, TVI_ROOT))
        return 0;
    m_infoEdit.SetSel(0, -1, TRUE);
    m_infoEdit.ReplaceSel(FileInfoText(IDS_PREVIEW_ZIP_REPAIR, file, nullptr));
    m_infoEdit.SetSel(0, 0);
    ShowOnlyTree();
    return 1;
}
