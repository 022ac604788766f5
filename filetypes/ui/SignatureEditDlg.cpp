/*
 * Runs a modal editor that builds the signatures of one format from typed hex or text. The hex
 * field holds the pattern; the text field shows the same bytes read in m_encoding, and
 * SyncTextAndHex carries a change from one to the other. Add and Replace collect the controls
 * through BuildSignature and write to both m_format and the list, so row i and signature i must
 * stay the same entry; LoadRow goes the opposite way. Signature edits reach m_format at once,
 * while name, text flag and size wait for OnOK. m_format and m_mode must be set before DoModal,
 * since OnInitDialog reads them.
 */
#include "filetypes/ui/SignatureEditDlg.h"

#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/PatternConversion.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "ui/DataExchange64.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The dialog size beyond which controls move and grow.
const int kBaseWidth = 711;
const int kBaseHeight = 395;

// These keep their width and top and shift right by the extra width. The count must match m_moved
// and the loop in OnInitDialog.
const int kMovedIds[14] = {IDOK,
                           IDCANCEL,
                           IDC_SIG_OFFSET_LABEL,
                           IDC_SIG_OFFSET,
                           IDC_SIG_IGNORE_CASE,
                           IDC_SIG_ENCODING_LABEL,
                           IDC_SIG_ANSI,
                           IDC_SIG_UTF16,
                           IDC_SIG_CONNECTIVE_LABEL,
                           IDC_SIG_AND,
                           IDC_SIG_OR,
                           IDC_SIG_ADD,
                           IDC_SIG_REPLACE,
                           IDC_SIG_DELETE};
// These keep their left edge and take up the extra width; the list alone also grows in height. The
// count must match m_widened and its loop.
const int kWidenedIds[4] = {IDC_SIG_FRAME, IDC_SIG_TEXT, IDC_SIG_HEX, IDC_SIG_LIST};

// Width and alignment of one list column; the heading comes from the string table, at
// IDS_SIG_COLUMN_FIRST plus the column's index.
struct Column {
    int width;
    int format;
};
// The order is tied to the column numbers in ShowRow: connective, offset, encoding, ignore-case,
// hex pattern.
const Column kColumns[5] = {
    {55, LVCFMT_LEFT}, {60, LVCFMT_CENTER}, {80, LVCFMT_CENTER}, {60, LVCFMT_LEFT}, {414, LVCFMT_LEFT},
};

// The text kind of the pattern converters for an encoding.
int TextKind(int encoding)
{
    // An encoding that is neither UTF-16 nor Johab falls to the ANSI kind.
    return encoding == CUSTOM_ENCODING_UTF16 ? 1219 : encoding == CUSTOM_ENCODING_JOHAB ? 1220 : 1218;
}

// Gives the child's place in the dialog's client coordinates, which is what SetWindowPos expects
// for a child window. A missing control gives an all-zero rectangle.
RECT ChildRect(CWnd* dialog, int id)
{
    RECT r{};
    HWND child = ::GetDlgItem(dialog->m_hWnd, id);
    if (!child)
        return r;
    ::GetWindowRect(child, &r);
    POINT a{r.left, r.top};
    POINT b{r.right, r.bottom};
    ::ScreenToClient(dialog->m_hWnd, &a);
    ::ScreenToClient(dialog->m_hWnd, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

void Message(UINT id, UINT style)
{
    AfxMessageBox(id, style);
}

} // namespace

int CheckFindSizeText(const char* text, ULONGLONG* value)
{
    if (!text || !*text)
        return 0;
    ULONGLONG v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        // The limit is tested after every digit, so v stays far below the 64-bit range however
        // long the text is. "2199023255553" fails only on its last digit.
        v = v * 10 + ULONGLONG(*p - '0');
        if (v > SIGNATURE_SIZE_CHECK_MAX)
            return 0;
    }
    // Catches "0" and "000"; leading zeros before another digit pass.
    if (v < 1)
        return 0;
    // Written on success only; a null pointer asks for the verdict alone.
    if (value)
        *value = v;
    return 1;
}

// Two list notifications end in LoadRow: a click also reloads a row that is already selected, for
// which no selection change is reported.
BEGIN_MESSAGE_MAP(CSignatureEditDlg, CDialog)
    ON_BN_CLICKED(IDC_SIG_ADD, OnAdd)
    ON_BN_CLICKED(IDC_SIG_REPLACE, OnReplace)
    ON_BN_CLICKED(IDC_SIG_DELETE, OnDelete)
    ON_BN_CLICKED(IDC_SIG_ANSI, OnAnsi)
    ON_BN_CLICKED(IDC_SIG_UTF16, OnUtf16)
    ON_BN_CLICKED(IDC_SIG_AND, OnAnd)
    ON_BN_CLICKED(IDC_SIG_OR, OnOr)
    ON_NOTIFY(NM_CLICK, IDC_SIG_LIST, OnListClick)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_SIG_LIST, OnListItemChanged)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CSignatureEditDlg::CSignatureEditDlg(CWnd* parent) : CDialog(IDD_SIGNATURE_EDIT, parent) {}

// UpdateData(TRUE) copies fields to members and stops at the first check that fails;
// UpdateData(FALSE) copies all these members back to their fields, name and size included.
void CSignatureEditDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SIG_LIST, m_list);
    DDX_Control(dx, IDC_SIG_TEXT, m_textField);
    DDX_Check(dx, IDC_SIG_IGNORE_CASE, m_ignoreCase);
    DDX_Text(dx, IDC_SIG_OFFSET, m_offsetText);
    // Three characters are enough for the largest offset, 511; BuildSignature checks the value
    // itself.
    DDV_MaxChars(dx, m_offsetText, 3);
    DDX_TextInt64(dx, IDC_SIG_SIZE, m_size);
    // Tighter than SizeCheck: 1099511627777 passes there and is refused here.
    DDV_MinMaxInt64(dx, m_size, 1, SIGNATURE_SIZE_MAX);
    DDX_Text(dx, IDC_SIG_NAME, m_nameText);
}

BOOL CSignatureEditDlg::OnInitDialog()
{
    if (IPatternFields* fields = GetPatternFields()) {
        // If subclassing fails the pointer is dropped, and later code takes its no-field branch:
        // GetPatternBytes gives 0 and SetPatternBytes does nothing.
        m_hexField = fields->CreateHexField();
        if (m_hexField && !m_hexField->SubclassDlgItem(IDC_SIG_HEX, this))
            m_hexField.reset();
    }
    // The first data exchange happens in here and binds m_list and m_textField, so they can't be
    // used earlier. It also writes the members' defaults to the fields, which is why the format's
    // own name and size are set after it.
    CDialog::OnInitDialog();

    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    if (m_hexField) {
        m_hexField->SetData(nullptr, 0);
        m_hexField->SetDisplayOptions(0);
        // Both fields get this dialog as owner, so that a change in either one comes back as a
        // call of SyncTextAndHex.
        m_hexField->SetNotify(this, CNotifyEdit::kSignatureEditor);
    }
    m_textField.SetOwner(this, CNotifyEdit::kSignatureEditor);
    m_textField.LimitText(256);
    // Typing stops at 15 characters; a longer text set or pasted is refused at OK.
    ::SendDlgItemMessage(m_hWnd, IDC_SIG_NAME, EM_LIMITTEXT, CUSTOM_NAME_BYTES - 1, 0);
    for (int i = 0; i < 5; ++i)
        m_list.InsertColumn(i, LoadStringText(IDS_SIG_COLUMN_FIRST + i).c_str(), kColumns[i].format, kColumns[i].width);

    if (m_mode == kEdit && m_format) {
        // The extra zero byte ends the string even if m_name fills all its bytes.
        char name[CUSTOM_NAME_BYTES + 1] = {};
        std::memcpy(name, m_format->m_name, CUSTOM_NAME_BYTES);
        SetDlgItemText(IDC_SIG_NAME, name);
        CheckDlgButton(IDC_SIG_TEXT_FORMAT, m_format->m_textFlag ? BST_CHECKED : BST_UNCHECKED);
        for (int i = 0; i < m_format->GetSignatureCount(); ++i)
            if (const CCustomSignature* s = m_format->GetSignaturePtr(i))
                ShowRow(i, *s, true);
        // The whole size: a low half shown signed would turn sizes of 2 GiB
        // and more negative, which the size check then refuses.
        char size[32];
        std::snprintf(size, sizeof size, "%llu", (unsigned long long)m_format->m_size);
        SetDlgItemText(IDC_SIG_SIZE, size);
    } else {
        CheckDlgButton(IDC_SIG_ANSI, BST_CHECKED);
        CheckDlgButton(IDC_SIG_OR, BST_CHECKED);
        SetDlgItemText(IDC_SIG_SIZE, "1048576");
        ResetInput();
    }

    // Placements are recorded once, before any resize by the user. Until m_placed is set OnSize
    // moves nothing, so a WM_SIZE sent during creation can't use empty placements.
    if (!m_placed) {
        for (int i = 0; i < 14; ++i) {
            const RECT r = ChildRect(this, kMovedIds[i]);
            m_moved[i] = {kMovedIds[i], r.left, r.right - r.left};
        }
        for (int i = 0; i < 4; ++i) {
            const RECT r = ChildRect(this, kWidenedIds[i]);
            m_widened[i] = {kWidenedIds[i], r.left, r.right - r.left};
        }
        const RECT list = ChildRect(this, IDC_SIG_LIST);
        m_listTop = list.top;
        m_listHeight = list.bottom - list.top;
        m_placed = true;
    }

    if (CWnd* replace = GetDlgItem(IDC_SIG_REPLACE))
        replace->EnableWindow(FALSE);
    // Brings the members in line with the fields just filled.
    UpdateData(TRUE);
    return TRUE;
}

int CSignatureEditDlg::GetPatternBytes(BYTE* bytes) const
{
    if (!m_hexField)
        return 0;
    // GetData's result is one above the byte count: three bytes come back as 4. The clamp turns
    // the -1 left by a result of 0 into 0.
    const int n = m_hexField->GetData(bytes, CUSTOM_PATTERN_BYTES) - 1;
    return std::max(0, std::min(n, CUSTOM_PATTERN_BYTES));
}

void CSignatureEditDlg::SetPatternBytes(const BYTE* bytes, int count)
{
    if (m_hexField)
        m_hexField->SetData(bytes, count);
}

// TRUE rebuilds the bytes from the text, FALSE the text from the bytes. LoadRow and ChangeEncoding
// call it with FALSE after they set new bytes.
BOOL CSignatureEditDlg::SyncTextAndHex(BOOL textToPattern)
{
    IPatternFields* fields = GetPatternFields();
    if (textToPattern) {
        // The dialog itself is writing the text. Converting that back would overwrite the pattern,
        // and bytes with no exact text form would be changed.
        if (m_writingText)
            return TRUE;
        CString text;
        GetDlgItemText(IDC_SIG_TEXT, text);
        BYTE bytes[CUSTOM_PATTERN_BYTES];
        // Without converters n is 0, which empties the pattern.
        const int n = fields ? fields->TextToPatternBytes(TextKind(m_encoding), text, bytes, CUSTOM_PATTERN_BYTES) : 0;
        SetPatternBytes(bytes, n);
        return TRUE;
    }
    BYTE bytes[CUSTOM_PATTERN_BYTES];
    const int n = GetPatternBytes(bytes);
    CString text;
    if (fields)
        fields->PatternBytesToText(TextKind(m_encoding), n, bytes, text);
    // The flag needs to cover just this call, because an edit control reports its change before
    // SetDlgItemText returns.
    m_writingText = true;
    SetDlgItemText(IDC_SIG_TEXT, text);
    m_writingText = false;
    return TRUE;
}

// Reads the raw text and runs before UpdateData, so malformed input gets this message and not one
// from the data exchange.
bool CSignatureEditDlg::SizeCheck()
{
    CString text;
    GetDlgItemText(IDC_SIG_SIZE, text);
    if (CheckFindSizeText(text, nullptr))
        return true;
    Message(IDS_SIG_BAD_SIZE, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// Clears what belongs to one signature; name, size and text flag belong to the format and stay.
// m_encoding is set along with the radios, as it decides how the next typed text is converted.
void CSignatureEditDlg::ResetInput()
{
    m_writingText = true;
    SetDlgItemText(IDC_SIG_TEXT, "");
    m_writingText = false;
    SetPatternBytes(nullptr, 0);
    SetDlgItemText(IDC_SIG_OFFSET, "");
    m_offsetText.Empty();
    CheckDlgButton(IDC_SIG_IGNORE_CASE, BST_UNCHECKED);
    m_ignoreCase = 0;
    CheckDlgButton(IDC_SIG_ANSI, BST_CHECKED);
    CheckDlgButton(IDC_SIG_UTF16, BST_UNCHECKED);
    CheckDlgButton(IDC_SIG_AND, BST_UNCHECKED);
    CheckDlgButton(IDC_SIG_OR, BST_CHECKED);
    m_encoding = CUSTOM_ENCODING_ANSI;
    if (CWnd* replace = GetDlgItem(IDC_SIG_REPLACE))
        replace->EnableWindow(FALSE);
}

bool CSignatureEditDlg::BuildSignature(CCustomSignature& signature, bool firstOfFormat)
{
    BYTE bytes[CUSTOM_PATTERN_BYTES];
    const int n = GetPatternBytes(bytes);
    // An empty pattern is refused without a message.
    if (n == 0)
        return false;
    // 510 bytes is the longest pattern accepted.
    if (n >= 511) {
        Message(IDS_SIG_PATTERN_TOO_LONG, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The exchange also refreshes m_offsetText and m_ignoreCase, which are read below.
    if (!SizeCheck() || !UpdateData(TRUE))
        return false;

    // -1 stands for no fixed offset and is kept when the field is empty; "0" is a real offset.
    LONG offset = -1;
    const char* text = m_offsetText;
    if (*text) {
        // Digits only: a leading space or sign, or anything after the
        // number, is not an offset.
        bool digits = true;
        // DDV_MaxChars has already held the text to three characters, so this can't go above 999.
        long value = 0;
        for (const char* p = text; *p; ++p) {
            if (*p < '0' || *p > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (*p - '0');
        }
        if (!digits || value > 511) {
            // Focus moves before the message, so the user is back in the field when it closes.
            if (CWnd* edit = GetDlgItem(IDC_SIG_OFFSET))
                GotoDlgCtrl(edit);
            Message(IDS_SIG_BAD_OFFSET, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        offset = value;
    }

    // The caller's signature is first touched here, after all the checks, and starts blank so that
    // no old pattern bytes remain behind the n copied.
    signature = CCustomSignature{};
    std::memcpy(signature.m_pattern, bytes, size_t(n));
    signature.m_length = n;
    // The first signature has nothing before it to join, so the radios are ignored.
    if (firstOfFormat)
        signature.m_connective = CUSTOM_FIRST;
    else if (IsDlgButtonChecked(IDC_SIG_AND) == BST_CHECKED)
        signature.m_connective = CUSTOM_AND;
    else if (IsDlgButtonChecked(IDC_SIG_OR) == BST_CHECKED)
        signature.m_connective = CUSTOM_OR;
    else
        signature.m_connective = CUSTOM_FIRST;
    signature.m_offset = offset;
    signature.m_encoding = IsDlgButtonChecked(IDC_SIG_UTF16) == BST_CHECKED &&
                                   IsDlgButtonChecked(IDC_SIG_ANSI) != BST_CHECKED
                               ? CUSTOM_ENCODING_UTF16
                               : CUSTOM_ENCODING_ANSI;
    signature.m_ignoreCase = m_ignoreCase ? 1 : 0;
    return true;
}

void CSignatureEditDlg::ShowRow(int index, const CCustomSignature& s, bool insert)
{
    // Row 0 shows a blank whatever connective is stored.
    std::string connective = " ";
    if (index > 0 && s.m_connective == CUSTOM_AND)
        connective = LoadStringText(IDS_SIG_AND);
    else if (index > 0 && s.m_connective == CUSTOM_OR)
        connective = LoadStringText(IDS_SIG_OR);
    if (insert) {
        m_list.InsertItem(index, connective.c_str());
        ++m_rowCount;
    } else {
        m_list.SetItemText(index, 0, connective.c_str());
    }
    char offset[16] = "";
    if (s.m_offset != -1)
        std::snprintf(offset, sizeof offset, "%ld", (long)s.m_offset);
    m_list.SetItemText(index, 1, offset);
    // Keeps the string id within the three encoding names: encoding 2 gives 51328 + 2 - 1 = 51329.
    const int encoding = std::clamp((int)s.m_encoding, 1, 3);
    m_list.SetItemText(index, 2, LoadStringText(IDS_SIG_ENCODING_ANSI + encoding - 1).c_str());
    m_list.SetItemText(index, 3, s.m_ignoreCase ? LoadStringText(IDS_SIG_IGNORE_CASE).c_str() : "");
    const int length = std::clamp((int)s.m_length, 0, CUSTOM_PATTERN_BYTES);
    // Two digits and a space per byte plus the terminator: three bytes need 10 characters.
    std::string hex(size_t(length) * 3 + 1, '\0');
    if (IPatternFields* fields = GetPatternFields())
        fields->BytesToHexText(length, s.m_pattern, hex.data());
    m_list.SetItemText(index, 4, hex.c_str());
}

void CSignatureEditDlg::OnAdd()
{
    if (!m_format)
        return;
    CCustomSignature signature;
    if (!BuildSignature(signature, m_format->GetSignatureCount() == 0))
        return;
    // Shown before it is added, because the old count is the new row's index.
    ShowRow(m_format->GetSignatureCount(), signature, true);
    m_format->AddSignature(signature);
    ResetInput();
}

void CSignatureEditDlg::OnReplace()
{
    if (!m_format)
        return;
    // Replace works on the focused row; with none, GetNextItem gives -1.
    const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0 || row >= m_format->GetSignatureCount())
        return;
    CCustomSignature signature;
    if (!BuildSignature(signature, false))
        return;
    m_format->SetSignature(row, signature);
    ShowRow(row, signature, false);
    ResetInput();
}

void CSignatureEditDlg::OnDelete()
{
    if (!m_format)
        return;
    std::vector<int> rows;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    // Goes from the last row to the first, since each deletion moves the later rows up. With rows
    // 0 and 2 selected, removing 2 first leaves 0 valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        m_list.DeleteItem(*it);
        --m_rowCount;
        if (*it < m_format->GetSignatureCount())
            m_format->RemoveSignature(*it);
    }
    ResetInput();
}

void CSignatureEditDlg::LoadRow(int row)
{
    if (!m_format || row < 0 || row >= m_format->GetSignatureCount())
        return;
    // UpdateData(FALSE) at the end rewrites the name and size fields too, so what the user typed
    // there must reach the members first. If it is invalid, the row is not loaded.
    if (!SizeCheck() || !UpdateData(TRUE))
        return;
    CCustomSignature s;
    if (!m_format->GetSignature(row, s) || s.m_length == 0)
        return;
    // CheckDlgButton leaves a button's neighbours alone, so both pairs are cleared before one of
    // each is set.
    CheckDlgButton(IDC_SIG_ANSI, BST_UNCHECKED);
    CheckDlgButton(IDC_SIG_UTF16, BST_UNCHECKED);
    CheckDlgButton(IDC_SIG_AND, BST_UNCHECKED);
    CheckDlgButton(IDC_SIG_OR, BST_UNCHECKED);
    SetPatternBytes(s.m_pattern, std::clamp((int)s.m_length, 0, CUSTOM_PATTERN_BYTES));
    // CUSTOM_FIRST has no radio and shows as OR.
    CheckDlgButton(s.m_connective == CUSTOM_AND ? IDC_SIG_AND : IDC_SIG_OR, BST_CHECKED);
    if (s.m_offset == -1)
        m_offsetText.Empty();
    else
        m_offsetText.Format("%lu", (unsigned long)s.m_offset);
    if (s.m_encoding == CUSTOM_ENCODING_ANSI)
        CheckDlgButton(IDC_SIG_ANSI, BST_CHECKED);
    else if (s.m_encoding == CUSTOM_ENCODING_UTF16)
        CheckDlgButton(IDC_SIG_UTF16, BST_CHECKED);
    m_ignoreCase = s.m_ignoreCase ? 1 : 0;
    m_encoding = s.m_encoding;
    if (CWnd* replace = GetDlgItem(IDC_SIG_REPLACE))
        replace->EnableWindow(TRUE);
    // Must follow the change of m_encoding, which decides how the bytes are read as text.
    SyncTextAndHex(FALSE);
    UpdateData(FALSE);
}

void CSignatureEditDlg::OnListClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    LoadRow(m_list.GetNextItem(-1, LVNI_FOCUSED));
}

void CSignatureEditDlg::OnListItemChanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Reacts only to a row going from unselected to selected, not to focus changes or deselection.
    if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
        !(change->uOldState & LVIS_SELECTED))
        LoadRow(change->iItem);
}

// Converts the bytes, then derives the text from them. The clicked radio has already changed, so a
// refused conversion has to restore both from m_encoding.
void CSignatureEditDlg::ChangeEncoding(int encoding)
{
    BYTE bytes[CUSTOM_PATTERN_BYTES];
    const int n = GetPatternBytes(bytes);
    BYTE converted[CUSTOM_PATTERN_BYTES];
    int count = 0;
    if (ConvertPatternText(m_encoding, encoding, bytes, n, converted, &count)) {
        SetPatternBytes(converted, count);
        m_encoding = encoding;
        SyncTextAndHex(FALSE);
        return;
    }
    if (encoding == m_encoding)
        return;
    Message(IDS_SIG_CANNOT_CONVERT, MB_OK | MB_ICONEXCLAMATION);
    CheckDlgButton(IDC_SIG_ANSI, m_encoding == CUSTOM_ENCODING_ANSI ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SIG_UTF16, m_encoding == CUSTOM_ENCODING_UTF16 ? BST_CHECKED : BST_UNCHECKED);
}

void CSignatureEditDlg::OnAnsi()
{
    ChangeEncoding(CUSTOM_ENCODING_ANSI);
}

void CSignatureEditDlg::OnUtf16()
{
    ChangeEncoding(CUSTOM_ENCODING_UTF16);
}

void CSignatureEditDlg::OnAnd()
{
    CheckDlgButton(IDC_SIG_AND, BST_CHECKED);
    CheckDlgButton(IDC_SIG_OR, BST_UNCHECKED);
}

void CSignatureEditDlg::OnOr()
{
    CheckDlgButton(IDC_SIG_OR, BST_CHECKED);
    CheckDlgButton(IDC_SIG_AND, BST_UNCHECKED);
}

// Each check runs before the first write to m_format, so a refusal leaves its name, flag and size
// untouched and the dialog open.
void CSignatureEditDlg::OnOK()
{
    if (!m_format || !SizeCheck())
        return;
    if (m_format->GetSignatureCount() < 1) {
        Message(IDS_SIG_NO_SIGNATURE, MB_OK | MB_ICONERROR);
        return;
    }
    CString name;
    GetDlgItemText(IDC_SIG_NAME, name);
    const int length = name.GetLength();
    if (length == 0) {
        Message(IDS_SIG_NO_NAME, MB_OK | MB_ICONERROR);
        return;
    }
    if (length >= CUSTOM_NAME_BYTES) {
        Message(IDS_SIG_NAME_TOO_LONG, MB_OK | MB_ICONERROR);
        return;
    }
    // Without a document or a list of this type, the name clash test is skipped.
    auto* formats = m_document ? dynamic_cast<CCustomFormatList*>(&m_document->GetCustomFormats()) : nullptr;
    if (formats) {
        // A new format takes no name of the list; an edited one may keep its
        // own name but not take another format's.
        char own[CUSTOM_NAME_BYTES + 1] = {};
        std::memcpy(own, m_format->m_name, CUSTOM_NAME_BYTES);
        const bool clash = formats->IndexOfName(name) >= 0 && (m_mode != kEdit || std::strcmp(own, name) != 0);
        if (clash) {
            Message(IDS_SIG_NAME_EXISTS, MB_OK | MB_ICONERROR);
            return;
        }
    }
    const bool textFormat = IsDlgButtonChecked(IDC_SIG_TEXT_FORMAT) == BST_CHECKED;
    if (textFormat && !AreAllPatternsText(*m_format)) {
        Message(IDS_SIG_NOT_TEXT, MB_OK | MB_ICONERROR);
        return;
    }
    // Last check, and the one that fills m_size for the store below.
    if (!UpdateData(TRUE))
        return;
    m_format->m_textFlag = textFormat ? 1 : 0;
    // Zeroed first, so a shorter new name leaves no tail of the old one and is terminated.
    std::memset(m_format->m_name, 0, sizeof m_format->m_name);
    std::memcpy(m_format->m_name, (const char*)name, size_t(length));
    m_format->m_size = m_size;
    EndDialog(IDOK);
}

void CSignatureEditDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (!m_placed)
        return;
    // Below the base size the controls stay at their first places.
    const int dx = std::max(0, cx - kBaseWidth);
    // A client area of 811 x 455 gives dx 100 and dy 60.
    const int dy = std::max(0, cy - kBaseHeight);
    for (const Placement& p : m_moved) {
        HWND child = ::GetDlgItem(m_hWnd, p.id);
        if (!child)
            continue;
        // Left and width come from the recorded placement, so repeated resizes don't add up; only
        // top and height are read from the current window.
        const RECT r = ChildRect(this, p.id);
        ::SetWindowPos(child, nullptr, p.left + dx, r.top, p.width, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const Placement& p : m_widened) {
        HWND child = ::GetDlgItem(m_hWnd, p.id);
        if (!child)
            continue;
        const RECT r = ChildRect(this, p.id);
        const int height = p.id == IDC_SIG_LIST ? m_listHeight + dy : r.bottom - r.top;
        ::SetWindowPos(child, nullptr, p.left, r.top, p.width + dx, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Invalidate(TRUE);
}
