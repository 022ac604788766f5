// The two questions asked when a saved file or folder already exists:
// overwrite it, skip it, keep both under a new name, or stop.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "ui/ImageButton.h"

// Answers of both dialogs are the ids of their buttons: IDYES (6,
// overwrite), IDNO (7, skip), IDC_OVERWRITE_SAVE_AS (1078, keep both under a
// new name) and IDCANCEL (2, stop).

// Controls of the two templates.
#define IDC_OVERWRITE_QUESTION 1016
#define IDC_OVERWRITE_EXISTING_INFO 1071
#define IDC_OVERWRITE_QUESTION_ICON 1073
#define IDC_OVERWRITE_NEW_INFO 1072
#define IDC_OVERWRITE_EXISTING_ICON 1074
#define IDC_OVERWRITE_NEW_ICON 1076
#define IDC_OVERWRITE_DONT_ASK 1077
#define IDC_OVERWRITE_SAVE_AS 1078
#define IDC_FOLDER_OVERWRITE_QUESTION 1081

// Background of both dialogs and their texts.
constexpr COLORREF kOverwriteDialogColor = 0xE6E6E6;

// What both questions share: the four answer buttons, the "do not ask
// again" box, the question text, the grey background. The answer is read
// after the modal run.
class COverwriteQuestionDlg : public CDialog {
public:
    COverwriteQuestionDlg(UINT templateId, CWnd* parent);

    CImageButton m_yesButton;
    CImageButton m_noButton;
    CImageButton m_cancelButton;
    CImageButton m_saveAsButton;
    CString m_questionText;
    int m_doNotAsk = 0; // 1077
    int m_answer = IDCANCEL;

protected:
    // The question icon and the buttons; the answer starts as IDCANCEL.
    void PrepareQuestion(UINT iconId);
    afx_msg void OnYes();
    afx_msg void OnNo();
    afx_msg void OnSaveAs();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    DECLARE_MESSAGE_MAP()
};

// Template 175. The caller sets the file name (it chooses the icon), the
// question (1016) and the two info texts, runs it and reads m_answer and m_doNotAsk.
class COverwriteFileDlg : public COverwriteQuestionDlg {
public:
    explicit COverwriteFileDlg(CWnd* parent = nullptr);
    ~COverwriteFileDlg() override;

    CString m_fileName;
    CStatic m_existingIcon;
    CStatic m_newIcon;
    CString m_newFileText;      // 1072
    CString m_existingFileText; // 1071

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

private:
    HICON m_icon = nullptr;
};

// Template 163. The caller sets the question (1081).
class COverwriteFolderDlg : public COverwriteQuestionDlg {
public:
    explicit COverwriteFolderDlg(CWnd* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
};
