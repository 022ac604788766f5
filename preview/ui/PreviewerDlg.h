// CPreviewerDlg: the modeless Previewer. An information text at the top and
// one of four views over the preview area below it: the picture in the
// preview window, plain or rich text in the rich-edit view, an HTML page in
// the HTML view, or the member tree of an archive.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/TreeCtrl.h"
#include "preview/ui/PreviewWnd.h"

#include <vector>

class CArchiveReader;
class CArchiveTreeNode;
class CCorvessaDoc;
class CDocument;
class CFileRecord;
class CRecoveredFile;
class CStreamIO;
struct CRuntimeClass;

// Archive kinds of the Previewer's signature test.
enum : int {
    PREVIEW_ARCHIVE_NONE = 0,
    PREVIEW_ARCHIVE_TAR = 11,
    PREVIEW_ARCHIVE_ZIP = 15,
    PREVIEW_ARCHIVE_GZIP = 57,
    PREVIEW_ARCHIVE_ALZ = 70,
    PREVIEW_ARCHIVE_RAR = 72,
};

// The archive kind of a 512-byte head; 0 for none.
int SniffArchiveKind(const BYTE* head);
// The kind of a member's first 512 bytes read from stream.
int SniffStreamArchiveKind(CStreamIO* stream);
// "ALZIP", "TAR", "GZIP", "RAR", "ZIP" or "Unknown".
const char* ArchiveKindName(int kind);
// The kind's name in the information texts ("" for kind 0 and unknown kinds).
const char* PreviewKindName(int kind);
// The hour of the Office summary text on a 12-hour clock (0 stays 0).
int SummaryClockHour(int hour);

class CPreviewerDlg : public CDialog {
public:
    static constexpr UINT IDD = 298;
    enum : int {
        IDC_INFO = 1011,
        IDC_PREVIEW = 1925,
        IDC_PROGRESS = 1923,
        IDC_TREE = 1924,
    };
    // Bytes of an RTF or HTML item read at most.
    static constexpr ULONGLONG kMaxWholeRead = 64ull << 20;
    static constexpr DWORD kTextChunk = 65536;
    static constexpr long kTextViewLimit = 1048576;

    explicit CPreviewerDlg(CWnd* parent = nullptr);
    ~CPreviewerDlg() override;
    CPreviewerDlg(const CPreviewerDlg&) = delete;
    CPreviewerDlg& operator=(const CPreviewerDlg&) = delete;

    // Previews the item whose record and document the caller has put into
    // m_preview; nothing while the dialog is hidden.
    void ShowItemPreview();
    // The item given by an explicit cluster list (the caller's).
    void PreviewClusterList(int count, DWORD* clusters);
    // The same with a copy of the list that the window keeps.
    void SetClusterList(int count, const DWORD* clusters);

    // View switching: one of the four views shown, the others hidden.
    void ShowOnlyTree();
    void ShowOnlyRichEdit();
    void ShowOnlyHtml();
    void ShowOnlyPicture();

    long GetRichTextLength() const;
    void SetRichSelection(long start, long end);
    void ReplaceSelectedRichText(const char* text, BOOL canUndo);
    void SetRichText(const char* text, BOOL asRtf);

    // 1 when the archive's tree was built.
    int ShowArchiveTree(CRecoveredFile* file, int kind);
    void OpenNestedArchive();
    CArchiveReader* AttachNestedArchive(int kind, HTREEITEM item, CStreamIO* member);
    int ShowZipRepairTree(CRecoveredFile* file);
    void ClearTree();

    // The active-content stripping with this dialog's progress bar.
    void StripActiveHtml(CString& text);

    // The information text shown; the name of the view shown ("tree",
    // "rich-edit", "html", "picture" or "none").
    CString GetInfoText() const;
    const char* ShownViewName() const;

    CCorvessaDoc* m_document = nullptr;
    DWORD m_spare = 0;
    CFileRecord* m_record = nullptr;
    CDocument* m_richDocument = nullptr;
    CWnd* m_richView = nullptr;
    CWnd* m_htmlView = nullptr;
    HIMAGELIST m_systemImageList = nullptr;
    HIMAGELIST m_savedImageList = nullptr;
    CImageList m_treeImageList;
    HIMAGELIST m_previousTreeList = nullptr;
    CImageList m_spareImageList;
    CArchiveTreeNode* m_archiveRoot = nullptr;
    int m_open = 0;
    // The list SetClusterList gave, read by the preview.
    std::vector<DWORD> m_clusterList;
    CProgressCtrl m_progress;
    CPreviewWnd m_preview;
    CTreeCtrl m_tree;
    CEdit m_infoEdit;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}

    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int width, int height);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void ToClient(CRect& rect) const;
    CWnd* CreateViewInPlace(const CRuntimeClass* viewClass, CDocument* document);
    void BuildHtmlView();
    void BuildRichEditView();
    void InitTreeImageList();
    void ReleaseTreeImageList();
    void DeleteArchiveTree();
    void DestroyViews();

    void ShowTreeWindow(int show);
    void ShowRichEditWindow(int show);
    void ShowHtmlWindow(int show);
    void ShowPreviewWindow(int show);

    CString FileInfoText(UINT id, CRecoveredFile* file, const char* kindName);
    CString OfficeSummaryText();
    void ShowTextFile(CRecoveredFile* file, BOOL asRtf);
    int ShowHtmlFile(CRecoveredFile* file);
    void LoadHtmlIntoView(const char* text);
    int ShowWordText(CRecoveredFile* file);
    void ShowPowerPointText(CRecoveredFile* file);
    void ShowExcelText(CRecoveredFile* file);
};
