// The message viewer: one found message in a modeless window with two tabs,
// the message information and the original message. It shows what the
// e-mail screen puts into it and tells its owner window with two messages
// when the user steps to another message or the window is shown or hidden.
#pragma once

#include "mail/mime/MimeRenderer.h"
#include "mail/recovery/EmailViewGeneral.h"
#include "mail/recovery/EmailViewOriginal.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"
#include "ui/ColorControls.h"
#include "ui/ImageButton.h"

class CCorvessaDoc;
class IPstAttachmentList;

enum : UINT {
    // To the owner: wParam 0 previous message, 1 next.
    WM_MAIL_VIEWER_STEP = WM_USER + 125,
    // To the owner: wParam 1 shown, 0 hidden or closed.
    WM_MAIL_VIEWER_SHOWN = WM_USER + 126,
    IDC_VIEW_PREVIOUS = 3,
    IDC_VIEW_NEXT = 1057,
    IDC_VIEW_EXIT = 1009,
    IDC_VIEW_TABS = 1188,
    IDI_VIEW_EXIT = 241,
};

// Which button gets the focus once a message is shown: 0 the exit button,
// 1 Previous, 2 Next.
extern int g_mailViewerNavigation;

class CMessageViewDlg : public CDialog {
public:
    static constexpr int kPageCount = 2;
    static constexpr int kCaptionLimit = 50;

    CMessageViewDlg();
    ~CMessageViewDlg() override;

    // The shown message's data into the general page (and its original text
    // into the original page).
    void FillGeneralPage();
    // Takes the list (freeing the one held) and shares it with the general page.
    void SetPstAttachments(IPstAttachmentList* list);
    void ClearPstAttachments();
    // Outlook store: whether an attachment list is held; otherwise whether a
    // slot below the count has data.
    BOOL HasAttachments() const;
    // The page of a tab, or null.
    CPropertyPage* PageOf(int tab) const;
    // Shows the current tab's page below the tabs and hides the other.
    void PlaceCurrentPage();

    CImageButton m_previousButton;
    CImageButton m_nextButton;
    CImageButton m_exitButton;
    CColorTabCtrl m_tabs;
    CWnd* m_owner = nullptr;
    CCorvessaDoc* m_document = nullptr;
    CString m_from;
    CString m_to;
    CString m_cc;
    CString m_date;
    CString m_subject;
    DWORD m_size = 0;
    CString m_bodyText;
    CString m_originalText;
    int m_attachmentCount = 0;
    int m_open = 0;
    IPstAttachmentList* m_pstAttachments = nullptr;
    MimeAttachmentSlot m_attachments[kMimeAttachmentSlots] = {};
    CEmailViewGeneral m_general;
    CEmailViewOriginal m_original;
    CPropertyPage* m_pages[kPageCount];

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnTabChanging(NMHDR* notification, LRESULT* result);
    afx_msg void OnTabChanged(NMHDR* notification, LRESULT* result);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnPrevious();
    afx_msg void OnNext();
    afx_msg void OnExit();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

private:
    void TellOwner(UINT message, WPARAM wParam);
    void StyleButton(CImageButton& button);
};
