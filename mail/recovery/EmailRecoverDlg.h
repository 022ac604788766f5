// The stand-alone e-mail recovery dialog that the recovered-file list opens
// on a mail file: the e-mail screen under a menu bar, a toolbar and a
// status bar with a progress bar. It scans the store as soon as it shows,
// adding the rows found every few seconds, then offers the screen's
// commands.
#pragma once

#include "mail/recovery/EmailRecoverUI.h"
#include "platform/afx/ui/CmdUI.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/StatusBar.h"
#include "ui/HotToolBar.h"
#include "ui/TextProgressCtrl.h"

#include <functional>

class CFileRecord;
class CListCtrl;

class CEmailRecoverDlg : public CDialog, public CEmailRecoverUI {
public:
    static constexpr UINT_PTR kStartTimer = 5;
    static constexpr UINT kStartDelay = 100;
    static constexpr UINT_PTR kRowsTimer = 6;
    static constexpr UINT kRowsInterval = 3000;
    static constexpr UINT IDC_START = 2050;
    static constexpr UINT ID_STOP = 2053;
    static constexpr UINT ID_TOOLBAR = 0xE800;
    static constexpr UINT IDS_CAPTION = 61425;
    static constexpr UINT IDS_NOTHING_FOUND = 51542;
    static constexpr UINT IDS_IDLE = 57345;
    static constexpr int kMinimumClient = 400;
    static constexpr int kMinimumPane = 50;
    static constexpr int kMinimumMovePane = 45;
    static constexpr int kStatusHeight = 25;
    static constexpr int kProgressWidth = 300;

    explicit CEmailRecoverDlg(CWnd* parent = nullptr);
    ~CEmailRecoverDlg() override;

    // What the list view gives it: itself, its list control and how to get
    // the file record of a row.
    CWnd* m_view = nullptr;
    CListCtrl* m_sourceList = nullptr;
    std::function<CFileRecord*(int row)> m_recordOfRow;
    CString m_recordName;

    // The screen's slots.
    CCorvessaDoc* GetDocument() override;
    void* GetMailFile() override { return m_record; }
    void OnScanProgress(DWORD, ULONGLONG position, ULONGLONG total) override;
    void OnScanPosition(ULONGLONG position) override;
    void OnProgress(ULONGLONG done, ULONGLONG total) override;
    void OnStatusText(UINT id, int mode) override;
    CWnd* GetOwnerWindow() override { return this; }
    void SetProgress(ULONGLONG position, ULONGLONG total) override;

    // The message commands switch together (view, recover, exit, attachments).
    void EnableCommand(UINT id, BOOL on);
    void EnableMessageCommands(BOOL on);
    // The status hint of a command (0 for none).
    static UINT HintOf(UINT id);

    CStatusBarCtrl m_statusBar;
    CTextProgressCtrl m_progress;
    CHotToolBar m_toolbar;
    CImageList m_normalImages;
    CImageList m_disabledImages;
    CFileRecord* m_record = nullptr;
    CString m_resultsPath;
    ULONGLONG m_mailFileSize = 0;
    double m_lastPosition = 0;
    int m_layoutReady = 0;
    CRect m_savedRect;
    int m_busy = 0;
    CCancelPump* m_activePump = nullptr;
    CCancelPump* m_activePump2 = nullptr;
    int m_reportEmpty = 1;
    int32_t m_cancelFlag = 0;
    int m_stoppedByStop = 0;
    // Row batches added by the rows timer, for the tests.
    int m_rowBatches = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system);
    afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    afx_msg void OnStart();
    afx_msg void OnStop();
    afx_msg void OnExit() { OnCancel(); }
    afx_msg void OnRecover() { RecoverSelectedMessages(); }
    afx_msg void OnView() { ViewSelectedMessage(); }
    afx_msg void OnSaveAttachments() { SaveAttachmentsOfSelection(); }
    afx_msg void OnStepRows() { SaveAttachmentRows(); }
    afx_msg void OnStepTemp() { SaveAttachmentToTemp(); }
    afx_msg void OnStepAll() { SaveAllAttachmentsOfRows(); }
    afx_msg void OnOpenAttachment() { OpenAttachmentExternally(); }
    afx_msg void OnSaveSelectedItems() { SaveSelectedAttachments(); }
    afx_msg void OnSaveResults() { SaveResultsFile(); }
    afx_msg void OnLoadResults() { LoadResultsFile(); }
    afx_msg void OnRefreshCommands();
    afx_msg void OnUpdateResults(CCmdUI* ui);
    afx_msg void OnUpdateView(CCmdUI* ui);
    afx_msg void OnUpdateRecover(CCmdUI* ui);
    afx_msg void OnUpdateAttachments(CCmdUI* ui);
    afx_msg void OnUpdateOutlookViewer(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateToolBar();
    void ShowToolbarHint(CCmdUI* ui);
    void AppendNewRows();
    // Moves the five screen controls, the bars and the progress bar by the
    // size change; false (window moved back) when refused.
    bool Relayout(int dx, int dy, int minimumPane, bool checkClient, int clientWidth, int clientHeight);
    void PlaceStatusBar();
    void SetStatusPart0(UINT stringId);
};
