#include "history/HistoryOptionDialogs.h"

#include "platform/afx/ui/DataExchange.h"

namespace {

// The hide flags in control order.
int HistoryViewOptions::*const kHideFlags[HISTORY_HIDE_FLAGS] = {
    &HistoryViewOptions::m_hideGif,   &HistoryViewOptions::m_hideJpg,        &HistoryViewOptions::m_hideClass,
    &HistoryViewOptions::m_hideCss,   &HistoryViewOptions::m_hideCab,        &HistoryViewOptions::m_hideJs,
    &HistoryViewOptions::m_hideHtc,   &HistoryViewOptions::m_hideSwf,        &HistoryViewOptions::m_hideHost,
    &HistoryViewOptions::m_hideFile,  &HistoryViewOptions::m_hideHcp,        &HistoryViewOptions::m_hideHttps,
    &HistoryViewOptions::m_hideAbout, &HistoryViewOptions::m_hideJavascript, &HistoryViewOptions::m_hideCookie,
};

template <class Dialog>
bool EditOnCopies(CWnd* parent, HistoryViewOptions& options)
{
    Dialog dialog(parent);
    dialog.LoadFrom(options);
    if (dialog.DoModal() != IDOK)
        return false;
    dialog.StoreInto(options);
    return true;
}

} // namespace

BEGIN_MESSAGE_MAP(COptionChecksDlg, CDialog)
    ON_BN_CLICKED(IDC_HIDE_SET_ALL, OnSetAll)
    ON_BN_CLICKED(IDC_HIDE_CLEAR_ALL, OnClearAll)
END_MESSAGE_MAP()

COptionChecksDlg::COptionChecksDlg(CWnd* parent) : CDialog(IDD_HISTORY_FILTER, parent) {}

void COptionChecksDlg::LoadFrom(const HistoryViewOptions& options)
{
    for (int i = 0; i < HISTORY_HIDE_FLAGS; ++i)
        m_hide[i] = options.*kHideFlags[i];
    m_excludePatterns = options.m_excludePatterns;
}

void COptionChecksDlg::StoreInto(HistoryViewOptions& options) const
{
    for (int i = 0; i < HISTORY_HIDE_FLAGS; ++i)
        options.*kHideFlags[i] = m_hide[i];
    options.m_excludePatterns = m_excludePatterns;
}

void COptionChecksDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    for (int i = 0; i < HISTORY_HIDE_FLAGS; ++i)
        DDX_Check(dx, IDC_HIDE_GIF + i, m_hide[i]);
    DDX_Text(dx, IDC_EXCLUDE_PATTERNS, m_excludePatterns);
}

void COptionChecksDlg::SetAll(int value)
{
    // The patterns as typed so far stay.
    UpdateData(TRUE);
    for (int& flag : m_hide)
        flag = value;
    UpdateData(FALSE);
}

void COptionChecksDlg::OnSetAll()
{
    SetAll(1);
}

void COptionChecksDlg::OnClearAll()
{
    SetAll(0);
}

CHistoryViewOptionsDlg::CHistoryViewOptionsDlg(CWnd* parent) : CDialog(IDD_HISTORY_COLUMNS, parent) {}

void CHistoryViewOptionsDlg::LoadFrom(const HistoryViewOptions& o)
{
    m_showLastAccessed = o.m_showLastAccessed;
    m_showLocalFile = o.m_showLocalFile;
    m_showFolder = o.m_showFolder;
    m_showPrefix = o.m_showPrefix;
    m_showExtension = o.m_showExtension;
    m_showHost = o.m_showHost;
    m_showLastModified = o.m_showLastModified;
    m_showUser = o.m_showUser;
    m_showScheme = o.m_showScheme;
}

void CHistoryViewOptionsDlg::StoreInto(HistoryViewOptions& o) const
{
    o.m_showLastAccessed = m_showLastAccessed;
    o.m_showLocalFile = m_showLocalFile;
    o.m_showFolder = m_showFolder;
    o.m_showPrefix = m_showPrefix;
    o.m_showExtension = m_showExtension;
    o.m_showHost = m_showHost;
    o.m_showLastModified = m_showLastModified;
    o.m_showUser = m_showUser;
    o.m_showScheme = m_showScheme;
}

void CHistoryViewOptionsDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_SHOW_LAST_ACCESSED, m_showLastAccessed);
    DDX_Check(dx, IDC_SHOW_LOCAL_FILE, m_showLocalFile);
    DDX_Check(dx, IDC_SHOW_FOLDER, m_showFolder);
    DDX_Check(dx, IDC_SHOW_PREFIX, m_showPrefix);
    DDX_Check(dx, IDC_SHOW_EXTENSION, m_showExtension);
    DDX_Check(dx, IDC_SHOW_HOST, m_showHost);
    DDX_Check(dx, IDC_SHOW_LAST_MODIFIED, m_showLastModified);
    DDX_Check(dx, IDC_SHOW_USER, m_showUser);
    DDX_Check(dx, IDC_SHOW_SCHEME, m_showScheme);
}

CUrlPatternDlg::CUrlPatternDlg(CWnd* parent) : CDialog(IDD_HISTORY_INCLUDE, parent) {}

void CUrlPatternDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_INCLUDE_PATTERNS, m_includePatterns);
}

bool EditHiddenKinds(CWnd* parent, HistoryViewOptions& options)
{
    return EditOnCopies<COptionChecksDlg>(parent, options);
}

bool EditIncludePatterns(CWnd* parent, HistoryViewOptions& options)
{
    return EditOnCopies<CUrlPatternDlg>(parent, options);
}

bool EditShownColumns(CWnd* parent, HistoryViewOptions& options)
{
    return EditOnCopies<CHistoryViewOptionsDlg>(parent, options);
}
