/*
 * Edits the document's type and date filter in a dialog and decides which file records pass it.
 * OnInitDialog copies the stored settings into the controls, the radio button handlers switch
 * modes through SetTypeMode and SetDateMode, and OnOK checks the input before it writes the
 * settings back. The names gathered there, from the kind tables and the parsed pattern text, go to
 * m_filterNames beside the raw text, which the dialog shows when it is opened again.
 * PassesTypeFilter and PassesDateFilter work from the document alone and need no dialog.
 */
#include "ui/TypeFilterDlg.h"

#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/Time.h"
#include "ui/DialogColors.h"

#include <cstring>
#include <utility>

namespace {

const UINT IDS_BAD_PATTERN = 51242;
const UINT IDS_NO_TYPE = 51243;
const UINT IDS_BAD_DATE = 51584;
const UINT IDS_DATE_ORDER = 51631;

const int kOkIcon = 240;
const int kCancelIcon = 241;

enum : int {
    IDC_ALL_TYPES = 1042,
    IDC_LISTED_TYPES = 1043,
    // First of six consecutive IDs: the box of kind k is IDC_KIND_FIRST + k, so graphic (k = 1) is
    // 1045 and database (k = 5) is 1049.
    IDC_KIND_FIRST = 1044,
    IDC_EXTENSIONS = 1051,
    IDC_SINGLE_DATE = 1139,
    IDC_PERIOD_START = 1190,
    IDC_PERIOD_END = 1191,
    IDC_ALL_DATES = 1896,
    IDC_ONE_DATE = 1897,
    IDC_PERIOD = 1900,
};

// The closing nullptr is required in each of these tables, because AppendNameTable gets no length
// and stops there.
const char* const kDocumentTable[] = {
    ".hwp", ".asv", ".h30", ".hwt", ".drt", ".hpt", ".doc", ".asd", ".wbk", ".dot", ".wiz", ".xls", ".xlk",
    ".xlm", ".ppt", ".pwz", ".pot", ".nxl", ".css", ".cvs", ".cue", ".pdf", ".gul", ".htm", ".html", ".rtf",
    ".txt", ".pub", ".vsd", ".vss", ".wri", ".awp", ".pbl", ".ps", ".php", ".jsp", ".asp", ".xlm", ".c",
    ".cpp", ".cc", ".cxx", ".java", ".class", ".cgi", ".chm", ".cob", ".dpr", ".hlp", ".hhp", ".wpd", ".vbp",
    ".vbs", ".jaw", ".jbw", ".jfw", ".jsw", ".jtd", ".jtw", ".juw", ".jxw", ".oa2", ".oa3", ".oas", ".biff",
    nullptr};
const char* const kGraphicTable[] = {
    ".bmp", ".rle", ".pdd", ".jpg", ".jpeg", ".jpe", ".gif", ".png", ".psd", ".pdd", ".psp", ".tif", ".tiff",
    ".lbm", ".cdr", ".wmf", ".img", ".emf", ".mix", ".sdr", ".dwg", ".flm", ".plt", ".cad", ".dgn", ".fcd",
    ".hgl", ".igs", ".model", ".mpp", ".pkg", ".plt", ".raw", ".tga", ".vda", ".icb", ".vst", ".ai", ".dcr",
    ".kdc", ".mrw", ".orf", ".pcx", ".raf", ".x3f", ".ai", ".crw", ".dxf", ".eps", ".nef", ".pct", nullptr};
const char* const kMultimediaTable[] = {".asf", ".avi", ".mov", ".mp3", ".mp2", ".mp1", ".mpeg",
                                        ".mpg", ".mp4", ".rm",  ".ra",  ".ram", ".wav", ".swf",
                                        ".asx", ".mid", ".sf2", ".wma", ".wmv", nullptr};
const char* const kArchiveTable[] = {".alz", ".rar", ".zip", ".arj", ".ace", ".tzz", ".lcd", ".vcd", ".fcd",
                                     ".iso", ".bin", ".ccd", ".lzh", ".cab", ".tar", ".tgz", ".gz",  ".gzip",
                                     ".arc", ".f",   ".pak", ".gsp", ".jar", ".z",   ".taz", nullptr};
const char* const kMailTable[] = {".dbx", ".idx", ".mbx",      ".eml",     ".exp",           ".msg",
                                  ".pab", ".pst", ".ost",      ".wab",     ".snm",           ".na2",
                                  ".messages", ".maillog", ".alm", ".MBX(netscape)", ".MBX(eudora)", nullptr};
const char* const kDatabaseTable[] = {".mdb", ".btr", ".dbf", ".dbk", ".gdb", ".bgdb", ".hp",  ".mdf", ".ldf",
                                      ".mi",  ".rbf", ".sd2", ".mny", ".qbw", ".wrk",  ".gdbm", ".dcu", nullptr};

// The index is the kind number: entry k belongs to check box IDC_KIND_FIRST + k and to
// m_filterWords[1 + k]. Reordering the tables alone would give stored flags another meaning.
const char* const* const kKindTables[FILTER_KIND_COUNT] = {kDocumentTable, kGraphicTable, kMultimediaTable,
                                                           kArchiveTable,  kMailTable,    kDatabaseTable};

CCorvessaDoc* DocumentOr(CCorvessaDoc* document)
{
    return document ? document : GetDocument();
}

// One part of the pattern text: checked, cut to its extension and appended.
bool AppendPart(CString part, std::vector<CString>& list)
{
    // Only leading blanks are removed. A trailing one stays and fails the validity test, so "*.txt
    // " is refused while "  *.txt" is taken.
    part.TrimLeft();
    if (!IsValidExtensionPattern(part))
        return false;
    // The first dot counts, so "*.tar.gz" gives ".tar.gz" and "*x.DOC" gives ".DOC"; what stands
    // between the star and the dot is dropped.
    int dot = part.Find('.');
    if (dot < 0)
        return false;
    CString extension = part.Mid(dot);
    list.push_back(extension);
    // A lone dot, as from "*.", is refused although it has just been appended, so the list is
    // meaningful only after true.
    return extension.GetLength() > 1;
}

// Splits the time without a shift to local time, so record dates and filter dates are compared in
// the same terms.
bool CalendarDate(const FILETIME& time, SYSTEMTIME& date)
{
    return FileTimeToSystemTime(&time, &date) != FALSE;
}

// Year, month, day as one comparable number.
long DateKey(const SYSTEMTIME& t)
{
    // The weights keep the fields apart: 31 December 2020 gives 20201231, which is below 20210101
    // for the next day.
    return (long)t.wYear * 10000 + (long)t.wMonth * 100 + (long)t.wDay;
}

} // namespace

bool IsValidExtensionPattern(const char* text)
{
    if (!text || text[0] != '*')
        return false;
    // _mbschr compares whole characters, so a byte 0x5C that is the second half of a double-byte
    // character is not taken for a backslash.
    for (const char* c = " \\/:;?\"<>|"; *c; ++c)
        if (_mbschr(text, (BYTE)*c))
            return false;
    // Starts behind the leading star. A bare "*" ends the loop at once and passes here; AppendPart
    // then refuses it for want of a dot.
    for (const char* p = _mbsinc(text); *p; p = _mbsinc(p))
        if (*p == '*' || *p == '?')
            return false;
    return true;
}

bool ParseExtensionList(const char* text, std::vector<CString>& list)
{
    // Empty text is accepted with nothing appended, which lets OnOK take a choice made by check
    // boxes alone.
    if (!text || !text[0])
        return true;
    CString rest(text);
    bool appended = false;
    // At most one part per character: the text shrinks on every round.
    for (int guard = rest.GetLength() + 1; guard > 0; --guard) {
        int semicolon = rest.Find(';');
        if (semicolon < 0)
            break;
        // Empty parts are skipped, so ";;*.txt" gives just ".txt". A part holding only a blank is
        // not empty and gets refused by AppendPart.
        if (semicolon == 0) {
            rest = rest.Mid(1);
            continue;
        }
        if (!AppendPart(rest.Left(semicolon), list))
            return false;
        appended = true;
        rest = rest.Mid(semicolon + 1);
    }
    rest.TrimLeft();
    if (!rest.IsEmpty()) {
        if (!AppendPart(rest, list))
            return false;
        appended = true;
    }
    // Text made of semicolons alone, such as ";", gets here with nothing appended and is refused.
    return appended;
}

void AppendNameTable(const char* const* table, std::vector<CString>& list)
{
    for (; table && *table; ++table)
        list.emplace_back(*table);
}

const char* const* GetFilterKindTable(int kind)
{
    return kind >= 0 && kind < FILTER_KIND_COUNT ? kKindTables[kind] : nullptr;
}

bool CheckDateValue(const SYSTEMTIME& date)
{
    // Month and day 0 are no dates either.
    if (date.wYear >= 1900 && date.wYear <= 2050 && date.wMonth >= 1 && date.wMonth <= 12 && date.wDay >= 1 &&
        date.wDay <= 31)
        return true;
    PromptMessageId(IDS_BAD_DATE, MB_OK);
    return false;
}

bool CheckDateOrder(const SYSTEMTIME& start, const SYSTEMTIME& end)
{
    if (DateKey(start) <= DateKey(end))
        return true;
    PromptMessageId(IDS_DATE_ORDER, MB_OK);
    return false;
}

// Searches backwards for the last dot whose extension, dot included, is shorter than 100
// characters. Index 0 is not examined, so ".profile" counts as having no dot and comes back whole,
// like "README". If dots were found but every tail was too long, the result stays empty.
void GetExtensionOfName(const char* name, CString& out)
{
    out = "";
    if (!name)
        return;
    size_t length = strlen(name);
    if (length >= 1024)
        return;
    bool anyDot = false;
    // The test runs before the decrement, so i goes from length - 1 down to 1, and an empty name
    // never enters the loop.
    for (size_t i = length; i-- > 1;) {
        if (name[i] != '.')
            continue;
        anyDot = true;
        if (length - i < 100) {
            out = name + i;
            return;
        }
    }
    if (!anyDot)
        out = name;
}

bool IsFilterActive(const CCorvessaDoc& document)
{
    return document.m_filterWords[0] != 0 || document.m_filterDateMode != 0;
}

bool PassesTypeFilter(const CCorvessaDoc& document, const CFileRecord& record)
{
    if (document.m_filterWords[0] == 0)
        return true;
    CString extension;
    GetFileRecordExtension(&record, extension);
    // A record without an extension fails before the lookup, so an empty entry in the name list
    // cannot let it in.
    return !extension.IsEmpty() && document.IsNameInList(extension) != 0;
}

// Compares calendar days only: a file changed at 23:00 on 10 March 2024 matches a filter date of
// 08:00 that day, both being 20240310. A time that cannot be converted makes the record fail.
bool PassesDateFilter(const CCorvessaDoc& document, const CFileRecord& record)
{
    DWORD mode = document.m_filterDateMode;
    if (mode == 0)
        return true;
    SYSTEMTIME date{}, first{}, second{};
    if (!CalendarDate(record.m_modified, date) || !CalendarDate(document.m_filterDates[0], first))
        return false;
    if (mode == 1)
        return DateKey(date) == DateKey(first);
    // Read for a period only, so a one-date filter does not depend on the second date.
    if (!CalendarDate(document.m_filterDates[1], second))
        return false;
    return DateKey(date) >= DateKey(first) && DateKey(date) <= DateKey(second);
}

BEGIN_MESSAGE_MAP(CTypeFilterDlg, CDialog)
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_ALL_TYPES, OnAllTypes)
    ON_BN_CLICKED(IDC_LISTED_TYPES, OnListedTypes)
    ON_BN_CLICKED(IDC_ALL_DATES, OnAllDates)
    ON_BN_CLICKED(IDC_ONE_DATE, OnOneDate)
    ON_BN_CLICKED(IDC_PERIOD, OnPeriod)
END_MESSAGE_MAP()

CTypeFilterDlg::CTypeFilterDlg(CWnd* parent, CCorvessaDoc* document)
    : CDialog(IDD, parent), m_document(DocumentOr(document))
{
}

void CTypeFilterDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PERIOD_END, m_periodEnd);
    DDX_Control(dx, IDC_PERIOD_START, m_periodStart);
    DDX_Control(dx, IDC_SINGLE_DATE, m_singleDate);
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, IDOK, m_okButton);
    DDX_Control(dx, IDC_EXTENSIONS, m_extensionEdit);
    for (int k = FILTER_KIND_COUNT - 1; k >= 0; --k)
        DDX_Control(dx, IDC_KIND_FIRST + k, m_kindBoxes[k]);
}

BOOL CTypeFilterDlg::OnInitDialog()
{
    // Has to come first: it runs DoDataExchange, which attaches the control members used below.
    CDialog::OnInitDialog();
    for (auto [button, icon] : {std::pair<CImageButton*, int>{&m_okButton, kOkIcon}, {&m_cancelButton, kCancelIcon}}) {
        button->SetBkColor(kDialogGrey, TRUE);
        button->SetFlat(FALSE, FALSE);
        button->SetIconIds(icon, 0, 16, 16);
    }
    if (!m_document)
        return TRUE;
    CCorvessaDoc& doc = *m_document;
    for (int k = 0; k < FILTER_KIND_COUNT; ++k)
        m_kindBoxes[k].SetCheck(doc.m_filterWords[1 + k] ? BST_CHECKED : BST_UNCHECKED);
    m_extensionEdit.SetWindowText(doc.m_filterExtension);
    SetTypeMode((int)doc.m_filterWords[0]);
    // Sets m_dateMode, which decides below which pickers receive the stored dates, so it must run
    // before them.
    SetDateMode((int)doc.m_filterDateMode);
    SYSTEMTIME first{}, second{};
    bool haveFirst = CalendarDate(doc.m_filterDates[0], first);
    bool haveSecond = CalendarDate(doc.m_filterDates[1], second);
    if (m_dateMode == 1 && haveFirst)
        m_singleDate.SetTime(&first);
    if (m_dateMode == 2) {
        if (haveFirst)
            m_periodStart.SetTime(&first);
        if (haveSecond)
            m_periodEnd.SetTime(&second);
    }
    return TRUE;
}

void CTypeFilterDlg::SetTypeMode(int mode)
{
    m_typeMode = mode;
    CheckDlgButton(IDC_ALL_TYPES, mode ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(IDC_LISTED_TYPES, mode ? BST_CHECKED : BST_UNCHECKED);
    for (CButton& box : m_kindBoxes)
        box.EnableWindow(mode != 0);
    m_extensionEdit.EnableWindow(mode != 0);
}

// A mode outside 0 to 2 is ignored and the previous state stays. Otherwise one radio button is
// checked and only the pickers of that mode are enabled.
void CTypeFilterDlg::SetDateMode(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    m_dateMode = mode;
    CheckDlgButton(IDC_ALL_DATES, mode == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ONE_DATE, mode == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_PERIOD, mode == 2 ? BST_CHECKED : BST_UNCHECKED);
    m_singleDate.EnableWindow(mode == 1);
    m_periodStart.EnableWindow(mode == 2);
    m_periodEnd.EnableWindow(mode == 2);
}

HBRUSH CTypeFilterDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    (void)window;
    if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
        // Label text is drawn on this colour, so it has to match the returned brush.
        if (dc)
            dc->SetBkColor(kDialogGrey);
        return (HBRUSH)DialogGreyBrush();
    }
    return (HBRUSH)Default();
}

// Validates first and stores last: each refusal returns before the document is touched and leaves
// the dialog open.
void CTypeFilterDlg::OnOK()
{
    if (!m_document)
        return;
    CString text;
    m_extensionEdit.GetWindowText(text);
    // Cut before parsing, so the names are derived from exactly the text that gets stored.
    if (text.GetLength() > 255)
        text = text.Left(255);
    int checks[FILTER_KIND_COUNT];
    bool anyChecked = false;
    for (int k = 0; k < FILTER_KIND_COUNT; ++k) {
        checks[k] = m_kindBoxes[k].GetCheck() == BST_CHECKED ? 1 : 0;
        anyChecked = anyChecked || checks[k];
    }
    if (m_typeMode == 1 && !anyChecked && text.IsEmpty()) {
        PromptMessageId(IDS_NO_TYPE, MB_OK);
        return;
    }
    // A local list, because a failed parse may leave some parts behind.
    std::vector<CString> names;
    // With all types selected the text is not parsed, so even a malformed one is stored as typed.
    if (m_typeMode == 1) {
        for (int k = 0; k < FILTER_KIND_COUNT; ++k)
            if (checks[k])
                AppendNameTable(kKindTables[k], names);
        if (!ParseExtensionList(text, names)) {
            PromptMessageId(IDS_BAD_PATTERN, MB_OK);
            return;
        }
    }
    SYSTEMTIME first{}, second{};
    if (m_dateMode == 1) {
        m_singleDate.GetTime(&first);
        if (!CheckDateValue(first))
            return;
    } else if (m_dateMode == 2) {
        m_periodStart.GetTime(&first);
        m_periodEnd.GetTime(&second);
        // The order is compared only once both dates are in range, and the first failure ends the
        // chain, so the user sees a single message.
        if (!CheckDateValue(first) || !CheckDateValue(second) || !CheckDateOrder(first, second))
            return;
    }
    CCorvessaDoc& doc = *m_document;
    doc.m_filterWords[0] = (DWORD)m_typeMode;
    for (int k = 0; k < FILTER_KIND_COUNT; ++k)
        doc.m_filterWords[1 + k] = (DWORD)checks[k];
    doc.m_filterExtension = text;
    if (m_typeMode == 1)
        doc.m_filterNames = std::move(names);
    else
        doc.m_filterNames.clear();
    doc.m_filterDateMode = (DWORD)m_dateMode;
    // Dates that the chosen mode does not use keep their stored values.
    if (m_dateMode == 1) {
        SystemTimeToFileTime(&first, &doc.m_filterDates[0]);
    } else if (m_dateMode == 2) {
        SystemTimeToFileTime(&first, &doc.m_filterDates[0]);
        SystemTimeToFileTime(&second, &doc.m_filterDates[1]);
    }
    EndDialog(IDOK);
}
