#include "sectortools/ui/SectorSearchDlg.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Time.h"
#include "platform/winui/WinResources.h"
#include "sectortools/PatternText.h"
#include "sectortools/ui/PatternInputs.h"
#include "sectortools/ui/SectorEditWnd.h"
#include "sectortools/ui/SectorWindowReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr ULONGLONG kNone = ~0ULL;
constexpr UINT kNegatedIcon = 246;
// Header strings of the five columns (the offset column's is shared with
// the signature editor's list).
const UINT kColumnTitles[] = {51319, 51320, 51486, 51322, 51327};
const int kColumnWidths[] = {150, 150, 80, 80, 80};

CString Decimal(ULONGLONG value)
{
    return CString(std::to_string(value));
}

// The display text of an entry's bytes as kind shows them, into text
// (kPatternBufferBytes + 2 bytes, zeroed).
void EntryText(const CSearchEntry& entry, int kind, char* text)
{
    BYTE copy[kPatternMaxBytes + 1] = {};
    std::memcpy(copy, entry.bytes, (size_t)entry.length);
    PatternBytesToText(kind, entry.length, copy, text);
}

} // namespace

BEGIN_MESSAGE_MAP(CSectorSearchDlg, CDialog)
    ON_BN_CLICKED(CSectorSearchDlg::kAdd, OnAdd)
    ON_BN_CLICKED(CSectorSearchDlg::kReplace, OnReplace)
    ON_BN_CLICKED(CSectorSearchDlg::kDelete, OnDelete)
    ON_BN_CLICKED(CSectorSearchDlg::kAnsi, OnKindAnsi)
    ON_BN_CLICKED(CSectorSearchDlg::kUtf16, OnKindUtf16)
    ON_BN_CLICKED(CSectorSearchDlg::kJohab, OnKindJohab)
    ON_BN_CLICKED(CSectorSearchDlg::kBackward, OnBackward)
    ON_BN_CLICKED(CSectorSearchDlg::kForward, OnForward)
    ON_BN_CLICKED(CSectorSearchDlg::kFind, OnFind)
    ON_BN_CLICKED(CSectorSearchDlg::kStop, OnStop)
    ON_NOTIFY(LVN_ITEMCHANGED, CSectorSearchDlg::kList, OnEntryChanged)
    ON_NOTIFY(NM_CLICK, CSectorSearchDlg::kList, OnEntryClicked)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSectorSearchDlg::CSectorSearchDlg(CWnd* parent) : CDialog(IDD_SECTOR_SEARCH, parent), m_parent(parent) {}

CSectorSearchDlg::~CSectorSearchDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSectorSearchDlg::CreateModeless()
{
    return CDialog::Create(IDD_SECTOR_SEARCH, m_parent);
}

void CSectorSearchDlg::DestroyTool(CSectorSearchDlg* dialog)
{
    if (!dialog)
        return;
    if (dialog->m_cancelCell) {
        // Its search is on the stack: it deletes the dialog when it returns.
        dialog->m_deleteWhenSearchEnds = true;
        if (dialog->m_hWnd)
            dialog->DestroyWindow();
        else
            *dialog->m_cancelCell = 1;
        return;
    }
    delete dialog;
}

void CSectorSearchDlg::OpenForHost(CSectorSearchDlg*& slot, CWnd* parent, ISectorPaneHost* host,
                                   CCorvessaDoc* document, const CFileRecord* record, int hostKind)
{
    if (slot) {
        if (slot->m_hWnd) {
            slot->ShowWindow(SW_SHOW);
            ::SetActiveWindow(slot->m_hWnd);
        }
        return;
    }
    slot = new CSectorSearchDlg(parent);
    slot->m_host = host;
    slot->m_hostKind = hostKind;
    slot->m_record = record;
    slot->m_document = document;
    if (!slot->CreateModeless())
        CloseForHost(slot);
}

void CSectorSearchDlg::CloseForHost(CSectorSearchDlg*& slot)
{
    CSectorSearchDlg* search = slot;
    slot = nullptr;
    DestroyTool(search);
}

void CSectorSearchDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, kText, m_text);
    DDX_Control(dx, kHex, m_hex);
    DDX_Control(dx, kList, m_list);
    DDX_Control(dx, kProgress, m_progress);
    DDX_Check(dx, kNegate, m_negate);
    DDX_Check(dx, kIgnoreCase, m_ignoreCase);
    DDX_Text(dx, kOffset, m_offsetText);
    DDX_Text(dx, kPosition, m_position);
}

BOOL CSectorSearchDlg::OnInitDialog()
{
    if (!m_hex.CreateBuffer(4, kPatternMaxBytes))
        return FALSE;
    CDialog::OnInitDialog();
    m_hex.m_notify = this;
    m_hex.SetData(nullptr, 0);
    m_hex.SetDisplayOptions(1, 1, 0, 0, 0, 8, 35);

    m_text.LimitText(kPatternMaxText);
    if (CWnd* offset = GetDlgItem(kOffset))
        ::SendMessage(offset->m_hWnd, EM_LIMITTEXT, 3, 0);
    StartPatternText(m_text, this, CNotifyEdit::kSectorSearch);

    m_images.Create(16, 16, ILC_MASK, 2, 1);
    m_images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(kNegatedIcon)));
    m_oldImages = m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 5; ++i) {
        CString title;
        title.LoadString(kColumnTitles[i]);
        m_list.InsertColumn(i, title, i == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT, kColumnWidths[i], i);
    }

    EnableSearchControls(0);
    m_direction = kForward;
    CheckRadioButton(kBackward, kForward, kForward);
    m_kind = kAnsi;
    CheckRadioButton(kAnsi, kJohab, kAnsi);
    return FALSE;
}

void CSectorSearchDlg::ResetProgress()
{
    if (m_progress.m_hWnd)
        m_progress.SetPos(0);
}

// ---- text and bytes in step ----

BOOL CSectorSearchDlg::OnPatternChanged(int flag)
{
    if (m_hWnd)
        SyncPatternInputs(m_text, m_hex, m_kind, m_writingText, flag, kPatternMaxText + 1);
    return TRUE;
}

void CSectorSearchDlg::ChangeKind(int kind)
{
    const int from = m_kind;
    m_kind = kind;
    CheckRadioButton(kAnsi, kJohab, kind);
    if (ConvertPatternInputs(m_hex, from, kind))
        OnPatternChanged(0);
    UpdateData(TRUE);
}

int CSectorSearchDlg::SetInputs(const char* text, const BYTE* bytes, int length, int ignoreCase, const char* offsetText)
{
    UpdateData(TRUE);
    m_text.SetWindowText(text ? text : "");
    m_hex.SetData(bytes, length);
    m_ignoreCase = ignoreCase;
    m_offsetText = offsetText ? offsetText : "";
    UpdateData(FALSE);
    return 1;
}

// ---- the list of entries ----

bool CSectorSearchDlg::BuildEntry(CSearchEntry& entry)
{
    BYTE bytes[kPatternMaxBytes] = {};
    const int n = m_hex.GetData(bytes, kPatternMaxBytes);
    UpdateData(TRUE);
    int offset = -1;
    if (!m_offsetText.IsEmpty() && !ParseSectorOffset(m_offsetText, offset)) {
        AfxMessageBox(51493);
        return false;
    }
    entry = CSearchEntry{};
    entry.negate = m_negate ? 1 : 0;
    entry.length = std::min(n, kPatternMaxBytes);
    std::memcpy(entry.bytes, bytes, (size_t)entry.length);
    entry.offset = offset;
    entry.ignoreCase = m_ignoreCase ? 1 : 0;
    entry.kind = m_kind;
    return true;
}

void CSectorSearchDlg::ClearInputs()
{
    m_hex.SetData(nullptr, 0);
    m_text.SetWindowText("");
    SetDlgItemText(kOffset, "");
    CheckDlgButton(kNegate, 0);
    CheckDlgButton(kIgnoreCase, 0);
    m_negate = m_ignoreCase = 0;
    m_offsetText.Empty();
    m_kind = kAnsi;
    CheckRadioButton(kAnsi, kJohab, kAnsi);
}

void CSectorSearchDlg::OnAdd()
{
    if (m_hex.GetDataSize() == 0) {
        AfxMessageBox(51495);
        return;
    }
    CSearchEntry entry;
    if (!BuildEntry(entry))
        return;
    m_entries.m_entries.push_back(entry);
    AddEntryRow(entry);
    ClearInputs();
}

void CSectorSearchDlg::OnReplace()
{
    const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    if (m_hex.GetDataSize() == 0 || m_list.GetItemCount() == 0 || row < 0 ||
        row >= (int)m_entries.m_entries.size())
        return;
    CSearchEntry entry;
    if (!BuildEntry(entry))
        return;
    m_entries.m_entries[(size_t)row] = entry;
    SetEntryRow(row, entry);
    ClearInputs();
}

void CSectorSearchDlg::OnDelete()
{
    std::vector<int> rows;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    if (rows.empty())
        return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        m_list.DeleteItem(*it);
        if (*it < (int)m_entries.m_entries.size())
            m_entries.m_entries.erase(m_entries.m_entries.begin() + *it);
    }
    ClearInputs();
}

void CSectorSearchDlg::AddEntryRow(const CSearchEntry& entry)
{
    char text[kPatternBufferBytes + 2] = {};
    EntryText(entry, m_kind, text);
    const int row = m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_STATE, m_rowCounter++, text, LVIS_FOCUSED,
                                      LVIS_FOCUSED, entry.negate - 1, 0);
    if (row < 0)
        return;
    SetEntryColumns(row, entry);
}

void CSectorSearchDlg::SetEntryColumns(int row, const CSearchEntry& entry)
{
    char hex[kPatternMaxBytes * 3 + 1];
    BytesToHexText(entry.length, entry.bytes, hex);
    m_list.SetItemText(row, 1, hex);
    m_list.SetItemText(row, 2, entry.offset == -1 ? CString() : Decimal((ULONGLONG)entry.offset));
    CString mark;
    if (entry.ignoreCase)
        mark.LoadString(51323);
    m_list.SetItemText(row, 3, mark);
    CString kind;
    PatternKindName(m_kind, kind);
    m_list.SetItemText(row, 4, kind);
}

void CSectorSearchDlg::SetEntryRow(int row, const CSearchEntry& entry)
{
    char text[kPatternBufferBytes + 2] = {};
    EntryText(entry, m_kind, text);
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.pszText = text;
    item.iImage = entry.negate - 1;
    m_list.SetItem(&item);
    SetEntryColumns(row, entry);
}

void CSectorSearchDlg::RebuildRows()
{
    m_list.DeleteAllItems();
    m_rowCounter = 0;
    for (const CSearchEntry& entry : m_entries.m_entries)
        AddEntryRow(entry);
}

void CSectorSearchDlg::LoadEntryIntoInputs(int index)
{
    if (index < 0 || index >= (int)m_entries.m_entries.size())
        return;
    const CSearchEntry entry = m_entries.m_entries[(size_t)index];
    UpdateData(TRUE);
    m_negate = entry.negate;
    m_ignoreCase = entry.ignoreCase;
    m_kind = entry.kind;
    m_offsetText = entry.offset == -1 ? CString() : Decimal((ULONGLONG)entry.offset);
    CheckRadioButton(kAnsi, kJohab, m_kind);
    UpdateData(FALSE);
    char text[kPatternBufferBytes + 2] = {};
    EntryText(entry, entry.kind, text);
    m_text.SetWindowText(text);
    m_hex.SetData(entry.bytes, entry.length);
}

void CSectorSearchDlg::OnEntryChanged(NMHDR* header, LRESULT* result)
{
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if (change && (change->uChanged & LVIF_STATE) && (change->uNewState & (LVIS_SELECTED | LVIS_FOCUSED)) &&
        !m_running)
        LoadEntryIntoInputs(change->iItem);
    *result = 0;
}

void CSectorSearchDlg::OnEntryClicked(NMHDR*, LRESULT* result)
{
    if (!m_running)
        LoadEntryIntoInputs(m_list.GetNextItem(-1, LVNI_FOCUSED));
    *result = 0;
}

// ---- controls while searching ----

void CSectorSearchDlg::EnableSearchControls(int running)
{
    static const int kIdle[] = {kNegate, kText,     kHex,     kIgnoreCase, kAnsi,   kUtf16, kJohab,
                                kAdd,    kReplace, kBackward, kForward,   kOffset, kDelete, kList};
    auto enable = [this](int id, BOOL on) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    enable(kFind, !running);
    for (int id : kIdle)
        enable(id, !running);
    enable(kUnused1, FALSE);
    enable(kUnused2, FALSE);
    enable(kStop, running);
    if (CWnd* focus = GetDlgItem(running ? kStop : kFind))
        focus->SetFocus();
    m_running = running;
}

// ---- the search ----

int CSectorSearchDlg::SectorSize() const
{
    const CDiskVolume* volume = m_document ? m_document->m_engine.GetVolume() : nullptr;
    return volume && volume->m_sectorSize ? volume->m_sectorSize : 512;
}

bool CSectorSearchDlg::AllocWorkBuffer()
{
    const CDiskVolume* volume = m_document->m_engine.GetVolume();
    const size_t s = (size_t)SectorSize();
    size_t n = volume && volume->m_sectorsPerCluster ? volume->m_sectorsPerCluster : 1;
    if (n * s < 32768)
        n = 32768 / s;
    const size_t bytes = (n + 2) * s + 16;
    m_work.reset();
    m_workBytes = 0;
    if (bytes > kWorkBufferCap)
        return false;
    m_work.reset(new (std::nothrow) BYTE[bytes]());
    if (!m_work)
        return false;
    m_workBytes = bytes;
    return true;
}

size_t CSectorSearchDlg::ScanBufferSize(const BYTE* buffer, int count) const
{
    return buffer == m_work.get() ? m_workBytes : (size_t)std::max(count, 0) * m_entries.m_sectorSize;
}

const BYTE* CSectorSearchDlg::ScanBufferForward(const BYTE* buffer, int count, int& length) const
{
    return m_entries.ScanBufferForward(buffer, ScanBufferSize(buffer, count), count, length);
}

const BYTE* CSectorSearchDlg::ScanBufferBackward(const BYTE* buffer, int count, int& length) const
{
    return m_entries.ScanBufferBackward(buffer, ScanBufferSize(buffer, count), count, length);
}

void CSectorSearchDlg::OnFind()
{
    if (m_running)
        return;
    UpdateData(TRUE);
    // A pattern typed but not added yet is what is searched for.
    if (m_entries.m_entries.empty() && m_hex.GetDataSize() > 0)
        OnAdd();
    if (m_entries.m_entries.empty()) {
        AfxMessageBox(51324);
        return;
    }
    m_entries.m_sectorSize = SectorSize();
    m_entries.Prepare();
    if (!m_document || !m_document->m_engine.GetVolume() || !m_document->IsSourceSet() || !m_host)
        return;
    if (!AllocWorkBuffer())
        return;
    EnableSearchControls(1);
    m_stopRequested = 0;
    int cancel = 0;
    m_cancelCell = &cancel;
    ResetProgress();
    m_shownPercent = 0;
    m_positionShownAt = 0;
    m_clockCheckIn = 0;
    m_nextPercentAt = 0;
    const int found = m_direction == kForward ? SearchForward(&cancel) : SearchBackward(&cancel);
    if (cancel == 1) {
        // Destroyed meanwhile; deleted here when its owner asked for that.
        m_cancelCell = nullptr;
        if (m_deleteWhenSearchEnds)
            delete this;
        return;
    }
    m_cancelCell = nullptr;
    if (!found && m_running == 1 && m_stopRequested != 1)
        AfxMessageBox(51326);
    m_work.reset();
    m_workBytes = 0;
    EnableSearchControls(0);
    if (m_stopRequested == 1) {
        EndDialog(IDCANCEL);
        if (m_parent && m_parent->m_hWnd)
            m_parent->PostMessage(WM_SECTOR_TOOL_CLOSED, 2, 0);
    }
}

int CSectorSearchDlg::TryEntriesAt(CSectorWindowReader& reader, ULONGLONG pos, int& length, int backward)
{
    const ULONGLONG s = (ULONGLONG)std::max(m_entries.m_sectorSize, 1);
    for (size_t i = 0; i < m_entries.m_entries.size(); ++i) {
        const CSearchEntry& e = m_entries.m_entries[i];
        if (m_entries.m_allBound && pos % s != (ULONGLONG)(LONGLONG)e.offset)
            continue;
        const BYTE* bytes = reader.GetBytes(pos, e.length, backward);
        if (bytes && m_entries.MatchEntry(bytes, e)) {
            length = e.length;
            return (int)i;
        }
    }
    return -1;
}

void CSectorSearchDlg::ShowProgress(CSectorWindowReader& reader, ULONGLONG sector, ULONGLONG counter,
                                    ULONGLONG total)
{
    // Only the two controls that change are written; the position text at
    // most every 50 ms (laying out its text costs more than testing a
    // sector), the clock read every 64 sector changes.
    if (--m_clockCheckIn <= 0) {
        m_clockCheckIn = 64;
        const ULONGLONG now = GetTickCount64();
        if (now - m_positionShownAt >= 50 || now < m_positionShownAt) {
            m_positionShownAt = now;
            char text[24];
            std::snprintf(text, sizeof text, "%llu", (unsigned long long)reader.MapToDiskSector(sector));
            m_position = text;
            SetDlgItemText(kPosition, text);
        }
    }
    if (counter < m_nextPercentAt || !total)
        return;
    const int percent = (int)((unsigned __int128)counter * 100 / total);
    // The least counter of the next percentage.
    m_nextPercentAt = (ULONGLONG)(((unsigned __int128)(percent + 1) * total + 99) / 100);
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        m_progress.SetPos(percent);
    }
}

int CSectorSearchDlg::Found(CSectorWindowReader& reader, ULONGLONG p, int length)
{
    const ULONGLONG s = (ULONGLONG)std::max(m_entries.m_sectorSize, 1);
    m_foundSector = p / s;
    m_host->GoToSector(m_foundSector);
    m_host->SetSelection(p, p + (ULONGLONG)length - 1, 0);
    m_position = Decimal(reader.MapToDiskSector(m_foundSector));
    UpdateData(FALSE);
    return 1;
}

bool CSectorSearchDlg::PassByte(CSectorWindowReader& reader, ULONGLONG p, ULONGLONG& shown, ULONGLONG counter,
                                ULONGLONG total, int* cancel)
{
    m_lastSearched = p;
    const ULONGLONG sector = p / (ULONGLONG)std::max(m_entries.m_sectorSize, 1);
    if (sector == shown)
        return true;
    PumpOneMessage(this);
    if (*cancel == 1 || m_stopRequested == 1 || m_running == 0)
        return false;
    ShowProgress(reader, sector, counter, total);
    shown = sector;
    return true;
}

int CSectorSearchDlg::NotFound(CSectorWindowReader& reader, ULONGLONG startSector)
{
    m_position = Decimal(reader.MapToDiskSector(startSector));
    m_progress.SetPos(100);
    UpdateData(FALSE);
    return 0;
}

int CSectorSearchDlg::SearchForward(int* cancel)
{
    const ULONGLONG s = (ULONGLONG)std::max(m_entries.m_sectorSize, 1);
    CSectorWindowReader reader(m_host, (int)s, &m_windowReader, m_host->GetDataSize());
    if (!reader.EnsureBuffer()) {
        AfxMessageBox(51303, MB_ICONEXCLAMATION);
        return 0;
    }
    ULONGLONG first = 0, last = 0;
    ULONGLONG start = m_host->GetCaretByte() + (m_host->GetSelection(first, last) ? 1 : 0);
    const ULONGLONG total = reader.GetDataBytes();
    m_searchBytes = total;
    m_lastSearched = kNone;
    ULONGLONG counter = 0;
    ULONGLONG shown = start / s;
    const int minimum = m_entries.m_minLength;
    if (!reader.GetBytes(0, minimum, 0))
        return 0;
    ULONGLONG p = start;
    bool wrapped = false;
    for (;;) {
        const BYTE* here = reader.GetBytes(p, minimum, 0);
        if (!here) {
            if (start == 0 || wrapped)
                break;
            p = 0;
            wrapped = true;
            here = reader.GetBytes(p, minimum, 0);
            if (!here)
                break;
        }
        int length = 0;
        if (p / s == shown && !(wrapped && p >= start)) {
            // Within the sector last shown nothing is pumped: the bytes the
            // window holds are looked at directly, and only where an entry
            // may start are the entries tried.
            const ULONGLONG windowFirst = reader.GetWindowFirstByte();
            const ULONGLONG windowEnd = reader.GetWindowEndByte();
            ULONGLONG runEnd = std::min((shown + 1) * s, windowEnd - (ULONGLONG)minimum + 1);
            if (wrapped)
                runEnd = std::min(runEnd, start);
            if (p < runEnd) {
                const BYTE* window = reader.GetWindow();
                bool matched = false;
                const BYTE* hit = m_entries.ScanRun(window + (shown * s - windowFirst), window + (p - windowFirst),
                                                    window + (runEnd - windowFirst), window + (windowEnd - windowFirst),
                                                    windowEnd == total, length, matched);
                const ULONGLONG q = windowFirst + (ULONGLONG)(hit - window);
                if (q > p) {
                    counter += q - p;
                    m_lastSearched = q - 1;
                    p = q;
                    if (matched)
                        return Found(reader, p, length);
                    if (p == start)
                        break;
                    continue;
                }
                if (matched)
                    return Found(reader, p, length);
            }
        }
        if (m_entries.MayStartWith(*here) && TryEntriesAt(reader, p, length, 0) >= 0)
            return Found(reader, p, length);
        if (!PassByte(reader, p, shown, counter, total, cancel))
            return 0;
        ++p;
        ++counter;
        if (p == start)
            break;
    }
    return NotFound(reader, start / s);
}

int CSectorSearchDlg::SearchBackward(int* cancel)
{
    const ULONGLONG s = (ULONGLONG)std::max(m_entries.m_sectorSize, 1);
    CSectorWindowReader reader(m_host, (int)s, &m_windowReader, m_host->GetDataSize());
    if (!reader.EnsureBuffer()) {
        AfxMessageBox(51303, MB_ICONEXCLAMATION);
        return 0;
    }
    const ULONGLONG total = reader.GetDataBytes();
    m_searchBytes = total;
    ULONGLONG start = m_host->GetCaretByte();
    if (total == 0)
        return 0;
    if (start > total)
        start = total;
    m_lastSearched = kNone;
    ULONGLONG counter = 0;
    ULONGLONG shown = start / s;
    if (!reader.GetBytes(0, m_entries.m_minLength, 0))
        return 0;
    const ULONGLONG firstPos = start == 0 ? total - 1 : start - 1;
    ULONGLONG p = firstPos;
    for (;;) {
        int length = 0;
        if (p / s == shown && reader.GetBytes(p, 1, 1)) {
            // As forward: the bytes of the shown sector in the window are
            // passed over where no entry may start.
            const ULONGLONG windowFirst = reader.GetWindowFirstByte();
            ULONGLONG low = std::max(shown * s, windowFirst);
            if (p > firstPos)
                low = std::max(low, firstPos + 1);
            const BYTE* window = reader.GetWindow();
            ULONGLONG q = p;
            bool candidate = false;
            for (;;) {
                if (m_entries.MayStartWith(window[q - windowFirst])) {
                    candidate = true;
                    break;
                }
                if (q == low)
                    break;
                --q;
            }
            if (!candidate) {
                counter += p - low + 1;
                m_lastSearched = low;
                p = low == 0 ? total - 1 : low - 1;
                if (p == firstPos)
                    break;
                continue;
            }
            if (q < p) {
                counter += p - q;
                m_lastSearched = q + 1;
                p = q;
                continue;
            }
        }
        if (TryEntriesAt(reader, p, length, 1) >= 0)
            return Found(reader, p, length);
        if (!PassByte(reader, p, shown, counter, total, cancel))
            return 0;
        p = p == 0 ? total - 1 : p - 1;
        ++counter;
        if (p == firstPos)
            break;
    }
    return NotFound(reader, start / s);
}

void CSectorSearchDlg::OnStop()
{
    if (m_lastSearched != kNone && m_host)
        m_host->GoToByte(m_lastSearched, 0);
    if (m_windowReader && m_lastSearched != kNone) {
        m_position = Decimal(m_windowReader->MapToDiskSector(m_lastSearched / (ULONGLONG)m_windowReader->GetUnitSize()));
        UpdateData(FALSE);
    }
    EnableSearchControls(0);
}

void CSectorSearchDlg::OnCancel()
{
    if (m_running) {
        m_stopRequested = 1;
        return;
    }
    EndDialog(IDCANCEL);
    if (m_parent && m_parent->m_hWnd)
        m_parent->PostMessage(WM_SECTOR_TOOL_CLOSED, 2, 0);
}

void CSectorSearchDlg::OnDestroy()
{
    if (m_list.m_hWnd)
        m_list.SetImageList(m_oldImages, LVSIL_SMALL);
    m_images.DeleteImageList();
    m_work.reset();
    m_workBytes = 0;
    m_stopRequested = 1;
    if (m_cancelCell)
        *m_cancelCell = 1;
    CDialog::OnDestroy();
}
