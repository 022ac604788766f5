// The history viewer's option dialogs: hidden kinds and exclude patterns,
// shown columns, include patterns. Each edits copies; LoadFrom fills the
// members from the options, StoreInto writes them back (after OK only).
#pragma once

#include "history/HistoryViewOptions.h"
#include "platform/afx/ui/Dialog.h"
#include "resources/resource.h"


#define IDC_HIDE_GIF 1519
#define IDC_HIDE_JPG 1520
#define IDC_HIDE_CLASS 1521
#define IDC_HIDE_CSS 1522
#define IDC_HIDE_CAB 1523
#define IDC_HIDE_JS 1524
#define IDC_HIDE_HTC 1525
#define IDC_HIDE_SWF 1526
#define IDC_HIDE_HOST 1527
#define IDC_HIDE_FILE 1528
#define IDC_HIDE_HCP 1529
#define IDC_HIDE_HTTPS 1530
#define IDC_HIDE_ABOUT 1531
#define IDC_HIDE_JAVASCRIPT 1532
#define IDC_HIDE_COOKIE 1533
#define IDC_EXCLUDE_PATTERNS 1534
#define IDC_HIDE_SET_ALL 1535
#define IDC_HIDE_CLEAR_ALL 1536
#define IDC_INCLUDE_PATTERNS 1537

#define IDC_SHOW_LAST_MODIFIED 1538
#define IDC_SHOW_EXTENSION 1539
#define IDC_SHOW_USER 1540
#define IDC_SHOW_PREFIX 1541
#define IDC_SHOW_LAST_ACCESSED 1542
#define IDC_SHOW_SCHEME 1543
#define IDC_SHOW_LOCAL_FILE 1545
#define IDC_SHOW_HOST 1527
#define IDC_SHOW_FOLDER 1039

const int HISTORY_HIDE_FLAGS = 15;

class COptionChecksDlg : public CDialog {
public:
    explicit COptionChecksDlg(CWnd* parent = nullptr);
    void LoadFrom(const HistoryViewOptions& options);
    void StoreInto(HistoryViewOptions& options) const;

    // In control order 1519 to 1533.
    int m_hide[HISTORY_HIDE_FLAGS] = {};
    CString m_excludePatterns;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSetAll();
    afx_msg void OnClearAll();
    DECLARE_MESSAGE_MAP()

private:
    void SetAll(int value);
};

class CHistoryViewOptionsDlg : public CDialog {
public:
    explicit CHistoryViewOptionsDlg(CWnd* parent = nullptr);
    void LoadFrom(const HistoryViewOptions& options);
    void StoreInto(HistoryViewOptions& options) const;

    int m_showLastAccessed = 0;
    int m_showLocalFile = 0;
    int m_showFolder = 0;
    int m_showPrefix = 0;
    int m_showExtension = 0;
    int m_showHost = 0;
    int m_showLastModified = 0;
    int m_showUser = 0;
    int m_showScheme = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

class CUrlPatternDlg : public CDialog {
public:
    explicit CUrlPatternDlg(CWnd* parent = nullptr);
    void LoadFrom(const HistoryViewOptions& options) { m_includePatterns = options.m_includePatterns; }
    void StoreInto(HistoryViewOptions& options) const { options.m_includePatterns = m_includePatterns; }

    CString m_includePatterns;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

// Runs a dialog on copies of the options and writes them back on OK; true
// then. The callers update the list afterwards.
bool EditHiddenKinds(CWnd* parent, HistoryViewOptions& options);
bool EditIncludePatterns(CWnd* parent, HistoryViewOptions& options);
bool EditShownColumns(CWnd* parent, HistoryViewOptions& options);
