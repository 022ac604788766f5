#include "wizard/saving/OverwriteDialogs.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/winui/ImageList.h"
#include "platform/winui/ShellInfo.h"
#include "platform/winui/WinResources.h"
#include "resources/resource.h"

#define IDI_QUESTION_ICON_FILE IDI_ASK_FILE_OVERWRITE
#define IDI_QUESTION_ICON_FOLDER IDI_ASK_FOLDER_OVERWRITE

namespace {

// The background brush of both dialogs, made on first use and kept for the run.
HBRUSH DialogBrush()
{
    static HBRUSH brush = CreateSolidBrush(kOverwriteDialogColor);
    return brush;
}

HBRUSH PaintBackground(CDC* dc, UINT kind, HBRUSH brush)
{
    if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC)
        return nullptr;
    if (dc)
        dc->SetBkColor(kOverwriteDialogColor);
    return brush;
}

void SkinButton(CImageButton& button, CWnd* dialog, UINT id)
{
    if (!::GetDlgItem(dialog->m_hWnd, (int)id))
        return;
    button.SubclassDlgItem(id, dialog);
    button.SetBkColor(kOverwriteDialogColor, FALSE);
    button.SetFlat(FALSE, FALSE);
}

// The question icon of the template (the static is named so that the
// picture can be put in).
void ShowQuestionIcon(CWnd* dialog, UINT iconId)
{
    HWND icon = ::GetDlgItem(dialog->m_hWnd, IDC_OVERWRITE_QUESTION_ICON);
    if (!icon)
        return;
    HICON picture = (HICON)LoadImage(nullptr, MAKEINTRESOURCE(iconId), IMAGE_ICON, 32, 32, LR_SHARED);
    if (picture)
        ::SendMessage(icon, STM_SETICON, (WPARAM)picture, 0);
}

// The small shell icon of a file type, by the name alone; null when none.
HICON FileTypeIcon(const char* name)
{
    SHFILEINFO info = {};
    auto list = (HIMAGELIST)SHGetFileInfo("c:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (!list)
        list = (HIMAGELIST)SHGetFileInfo("c:\\", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                          SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    if (!list || !name || !name[0])
        return nullptr;
    SHFILEINFO fileInfo = {};
    if (!SHGetFileInfo(name, FILE_ATTRIBUTE_NORMAL, &fileInfo, sizeof fileInfo,
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
        return nullptr;
    return ImageList_GetIcon(list, fileInfo.iIcon, ILD_NORMAL);
}

} // namespace

// ---- COverwriteFileDlg ----

// ---- COverwriteQuestionDlg ----

BEGIN_MESSAGE_MAP(COverwriteQuestionDlg, CDialog)
    ON_BN_CLICKED(IDYES, OnYes)
    ON_BN_CLICKED(IDNO, OnNo)
    ON_BN_CLICKED(IDC_OVERWRITE_SAVE_AS, OnSaveAs)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

COverwriteQuestionDlg::COverwriteQuestionDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

void COverwriteQuestionDlg::PrepareQuestion(UINT iconId)
{
    ShowQuestionIcon(this, iconId);
    m_answer = IDCANCEL;
    SkinButton(m_yesButton, this, IDYES);
    SkinButton(m_noButton, this, IDNO);
    SkinButton(m_saveAsButton, this, IDC_OVERWRITE_SAVE_AS);
    SkinButton(m_cancelButton, this, IDCANCEL);
}

void COverwriteQuestionDlg::OnYes()
{
    m_answer = IDYES;
    OnOK();
}

void COverwriteQuestionDlg::OnNo()
{
    m_answer = IDNO;
    OnOK();
}

void COverwriteQuestionDlg::OnSaveAs()
{
    m_answer = IDC_OVERWRITE_SAVE_AS;
    OnOK();
}

HBRUSH COverwriteQuestionDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    if (HBRUSH brush = PaintBackground(dc, kind, DialogBrush()))
        return brush;
    return CDialog::OnCtlColor(dc, window, kind);
}

// ---- COverwriteFileDlg ----

COverwriteFileDlg::COverwriteFileDlg(CWnd* parent) : COverwriteQuestionDlg(IDD_FILE_OVERWRITE, parent) {}

COverwriteFileDlg::~COverwriteFileDlg()
{
    if (m_icon)
        DestroyIcon(m_icon);
}

void COverwriteFileDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_OVERWRITE_QUESTION, m_questionText);
    DDX_Text(dx, IDC_OVERWRITE_NEW_INFO, m_newFileText);
    DDX_Text(dx, IDC_OVERWRITE_EXISTING_INFO, m_existingFileText);
    DDX_Check(dx, IDC_OVERWRITE_DONT_ASK, m_doNotAsk);
}

BOOL COverwriteFileDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_icon)
        DestroyIcon(m_icon);
    // Kept until the dialog object goes: the statics show it, they do not copy it.
    m_icon = FileTypeIcon(m_fileName);
    if (m_icon) {
        if (m_existingIcon.SubclassDlgItem(IDC_OVERWRITE_EXISTING_ICON, this))
            m_existingIcon.SetIcon(m_icon);
        if (m_newIcon.SubclassDlgItem(IDC_OVERWRITE_NEW_ICON, this))
            m_newIcon.SetIcon(m_icon);
    }
    PrepareQuestion(IDI_QUESTION_ICON_FILE);
    return TRUE;
}

// ---- COverwriteFolderDlg ----

COverwriteFolderDlg::COverwriteFolderDlg(CWnd* parent) : COverwriteQuestionDlg(IDD_FOLDER_OVERWRITE, parent) {}

void COverwriteFolderDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_FOLDER_OVERWRITE_QUESTION, m_questionText);
    DDX_Check(dx, IDC_OVERWRITE_DONT_ASK, m_doNotAsk);
}

BOOL COverwriteFolderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    PrepareQuestion(IDI_QUESTION_ICON_FOLDER);
    return TRUE;
}
