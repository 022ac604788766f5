/*
 * Searches for the clusters that continue a file, walking the volume from a known cluster and
 * letting the file type's recogniser judge the result. Start checks the input and Run does the
 * walk: mode 4 gathers candidate clusters and tries them through TryCandidates, while the other
 * modes refill the tail of the list and, except in mode 2, ask FindChainEnd how far it holds. Both
 * work on m_list, a private copy of the FAT dialog's list, with m_position marking how far it is
 * settled. Run pumps messages, so clearing m_running stops it. The FAT dialog's list changes only
 * through Apply.
 */
#include "sectortools/ui/ClusterRangeDlg.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "core/ElapsedTime.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "filetypes/FileTypeBase.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "sectortools/NumberText.h"
#include "sectortools/PatternText.h"
#include "sectortools/ui/FileFatDlg.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <string>

namespace {
const UINT IDS_MEMORY_ERROR = 51303;
const UINT IDS_CHAIN_CAPTION = 51334;
const UINT IDS_CHAIN_TITLE = 51337;
const UINT IDS_CHAIN_DONE = 51338;
const UINT IDS_ROUNDS = 51340;
const UINT IDS_LAST_BEFORE_FIRST = 51341;
const UINT IDS_FIRST_BEFORE_VOLUME = 51342;
const UINT IDS_LAST_AFTER_VOLUME = 51343;
const UINT IDS_FILE_OUTSIDE_RANGE = 51344;
const UINT IDS_ROUNDS_USED = 51346;
const UINT IDS_WRITE_CHANGED_LIST = 51360;

std::string Text(UINT id)
{
    return LoadStringText(id);
}

// A caption of 0 passes null to the prompt instead of loading a string.
void Tell(UINT id, UINT style = MB_OK | MB_ICONEXCLAMATION, UINT caption = 0)
{
    const std::string c = caption ? Text(caption) : std::string();
    PromptMessage(id, Text(id), style, caption ? c.c_str() : nullptr);
}

// The controls a run disables (Stop is the other way round).
const UINT kRunControls[] = {IDC_CHAIN_FREE_ONLY, IDC_CHAIN_OTHER,     IDOK,          IDC_CHAIN_FIRST,
                             IDC_CHAIN_LAST,      IDC_CHAIN_FIRST_SPIN, IDC_CHAIN_LAST_SPIN, IDC_CHAIN_ROUNDS,
                             IDC_CHAIN_ROUNDS_SPIN, IDC_CHAIN_START,   IDC_CHAIN_APPLY};
}

BEGIN_MESSAGE_MAP(CClusterRangeDlg, CDialog)
ON_BN_CLICKED(IDC_CHAIN_START, OnStart)
ON_BN_CLICKED(IDC_CHAIN_STOP, OnStop)
ON_BN_CLICKED(IDC_CHAIN_APPLY, OnApply)
END_MESSAGE_MAP()

CClusterRangeDlg::CClusterRangeDlg(CWnd* parent) : CDialog(IDD_CLUSTER_CHAIN_SEARCH, parent) {}

CClusterRangeDlg::~CClusterRangeDlg()
{
    m_reader.Close();
}

// Returns a copy, so a run can rewrite its list without touching the FAT dialog's. Without that
// dialog the list is empty.
std::vector<DWORD> CClusterRangeDlg::FatDialogList() const
{
    return m_fatDialog ? m_fatDialog->m_map.m_list : std::vector<DWORD>();
}

BOOL CClusterRangeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_listBox.Attach(::GetDlgItem(m_hWnd, IDC_CHAIN_LIST));
    m_progress.Attach(::GetDlgItem(m_hWnd, IDC_CHAIN_PROGRESS));
    CheckDlgButton(IDC_CHAIN_FREE_ONLY, BST_CHECKED);
    CDiskVolume* volume = m_document ? m_document->m_volume : nullptr;
    // The lists hold no more clusters than the volume has.
    if (volume)
        m_clusterCount = (DWORD)std::min<ULONGLONG>(m_clusterCount, volume->m_clusterCount);
    const DWORD first = volume ? volume->GetFirstClusterNumber() : 0;
    const DWORD last = volume ? volume->GetLastClusterNumber() : 0;
    const DWORD fileFirst = m_record ? m_record->GetFirstCluster() : 0;
    SetDlgItemText(IDC_CHAIN_VOLUME_CLUSTERS, std::to_string(volume ? volume->m_clusterCount : 0).c_str());
    SetDlgItemText(IDC_CHAIN_FIRST, std::to_string(first).c_str());
    SetDlgItemText(IDC_CHAIN_LAST, std::to_string(last).c_str());
    SetDlgItemText(IDC_CHAIN_CURRENT, std::to_string(fileFirst).c_str());
    SetDlgItemText(IDC_CHAIN_FILE_CLUSTERS, std::to_string(m_clusterCount).c_str());
    SetDlgItemText(IDC_CHAIN_ROUNDS, std::to_string(m_rounds).c_str());
    SetDlgItemText(IDC_CHAIN_FILE_FIRST, std::to_string(fileFirst).c_str());
    for (UINT spin : {(UINT)IDC_CHAIN_FIRST_SPIN, (UINT)IDC_CHAIN_LAST_SPIN}) {
        HWND h = ::GetDlgItem(m_hWnd, spin);
        if (h) {
            ::SendMessage(h, UDM_SETBUDDY, (WPARAM)::GetDlgItem(m_hWnd, spin == IDC_CHAIN_FIRST_SPIN ? IDC_CHAIN_FIRST
                                                                                                     : IDC_CHAIN_LAST),
                          0);
            ::SendMessage(h, UDM_SETRANGE32, first, last);
        }
    }
    if (HWND h = ::GetDlgItem(m_hWnd, IDC_CHAIN_ROUNDS_SPIN)) {
        ::SendMessage(h, UDM_SETBUDDY, (WPARAM)::GetDlgItem(m_hWnd, IDC_CHAIN_ROUNDS), 0);
        ::SendMessage(h, UDM_SETRANGE32, 1, 10);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CHAIN_STOP), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CHAIN_APPLY), FALSE);
    SetWindowText(Text(IDS_CHAIN_TITLE).c_str());
    if (m_recogniser)
        SetDlgItemText(IDC_CHAIN_EXTENSION, m_recogniser->GetExtension());
    const std::vector<DWORD> list = FatDialogList();
    // Lists the m_position entries in front of the current position; the entry at m_position
    // itself is left out.
    for (DWORD i = 0; i < m_position && i < list.size(); ++i)
        m_listBox.AddString(std::to_string(list[i]).c_str());
    SetDlgItemText(IDC_CHAIN_POSITION, std::to_string(m_position).c_str());
    SetDlgItemText(IDC_CHAIN_ARROW, "<-->");
    m_progress.SetRange(0, 100);
    return TRUE;
}

// Free-only walks take the next free cluster from the current FAT copy, other walks the next
// cluster with wrap-around. Run treats a result of 0 as the end of the walk.
DWORD CClusterRangeDlg::NextCluster(DWORD cluster) const
{
    CDiskVolume* v = m_document->m_volume;
    return m_freeOnly ? v->FindNextFreeFatCluster(g_currentFatCopy, cluster) : v->GetNextClusterWrap(cluster);
}

// The two flags split one read so that a cluster can be rejected by its first sector alone. With 8
// sectors of 512 bytes, firstOnly fills bytes 0 to 511 and restOnly bytes 512 to 4095, so restOnly
// must follow a firstOnly call for the same cluster. With one sector per cluster restOnly succeeds
// without reading.
bool CClusterRangeDlg::ReadCluster(DWORD cluster, bool firstOnly, bool restOnly)
{
    CDiskVolume* v = m_document->m_volume;
    const int spc = v->m_sectorsPerCluster;
    const ULONGLONG sector = v->ClusterToSector(cluster);
    // Taken before the read and compared after it: a changed count makes even a complete read
    // fail.
    const ULONGLONG zeroFilled = v->GetOperationZeroFilled();
    int got = 0;
    if (firstOnly)
        got = v->ReadSectors(m_cluster.data(), sector, 1) == 1;
    else if (restOnly)
        got = spc <= 1 || v->ReadSectors(m_cluster.data() + v->m_sectorSize, sector + 1, spc - 1) == spc - 1;
    else
        got = v->ReadSectors(m_cluster.data(), sector, spc) == spc;
    // A zero-filled sector is no data of the file.
    return got && v->GetOperationZeroFilled() == zeroFilled;
}

// Run calls this when only the first sector may be fresh; the rest of the buffer can still hold
// the previous cluster.
bool CClusterRangeDlg::BeginsKnownType() const
{
    return CFileTypeRegistry::MatchBasicTypes(m_document, m_cluster.data()) != -1;
}

// Hands over the whole buffer, so all sectors of the cluster must have been read before.
bool CClusterRangeDlg::Accepts() const
{
    return m_recogniser->AcceptsClusterData(m_cluster.data(), (int)m_cluster.size()) != 0;
}

// n receives the clusters the recogniser counts through m_list, and stays 0 if the list cannot be
// opened. Callers accept the chain only if the result is 1 and n equals m_clusterCount.
int CClusterRangeDlg::CountThroughList(int& n)
{
    // Opened anew over the list as it stands now: nothing read through an
    // earlier list is served again.
    m_reader.Close();
    n = 0;
    if (!m_reader.OpenClusterList(m_record, m_clusterCount, m_list.data(), TRUE))
        return 0;
    return m_recogniser->GetClusterCount(m_document, &m_reader, m_record, &n);
}

bool CClusterRangeDlg::VerifyChainNow()
{
    int n = 0;
    const int ok = CountThroughList(n);
    const DWORD got = n > 0 ? (DWORD)n : 0;
    // Only a longer chain replaces the best one, so of equally long lists the first is kept. With
    // 10 clusters wanted, a best of 5 and 7 counted now, the list is saved as best although the
    // call returns false.
    if (got > m_bestLength) {
        m_bestLength = std::min(got, m_clusterCount);
        m_bestList = m_list;
    }
    if (ok == 1 && got == m_clusterCount) {
        m_position = m_clusterCount - 1;
        return true;
    }
    return false;
}

// Slides the candidates over the open places from m_position on, dropping one more of the oldest
// each time and putting c behind them. With 10 clusters, m_position 7 and candidates a and b, the
// trials are a b c, then b c, then c alone. Returns 1 for a complete chain; 0 means the walk goes
// on, perhaps with a longer settled part.
int CClusterRangeDlg::TryCandidates(DWORD c)
{
    const DWORD m = (DWORD)m_candidates.size();
    // The candidates and c together must be able to fill the list: at m_position 7 of 10 that
    // takes at least two candidates.
    if (m_position + 1 + m < m_clusterCount || m_position >= m_clusterCount)
        return 0;
    for (DWORD j = 0; j <= m; ++j) {
        const DWORD t = std::min(m_clusterCount - m_position - 1, m - j);
        for (DWORD i = 0; i < t; ++i)
            m_list[m_position + i] = m_candidates[j + i];
        if (m_position + t < m_clusterCount)
            m_list[m_position + t] = c;
        int n = 0;
        const int ok = CountThroughList(n);
        DWORD v = n > 0 ? (DWORD)n : 0;
        if (ok == 1 && v == m_clusterCount) {
            m_position = m_clusterCount - 1;
            return 1;
        }
        // Holds back c: with m_position 7, two candidates and j at 0, at most 9 entries count, so
        // c at index 9 is not settled yet.
        v = std::min<DWORD>(v, m_position + m - j);
        if (v > m_bestLength) {
            m_bestLength = std::min(v, m_clusterCount);
            m_bestList = m_list;
        }
        if (m_position < v && v < m_clusterCount) {
            // The j skipped candidates go together with those now settled. With m_position 7, j 1
            // and v 8, two are dropped: one passed over, one placed at index 7.
            const DWORD drop = std::min<DWORD>(j + v - m_position, (DWORD)m_candidates.size());
            m_candidates.erase(m_candidates.begin(), m_candidates.begin() + drop);
            m_position = v;
            return 0;
        }
    }
    // No shift settled a further entry, so collecting starts afresh; Run may then add c as the
    // first new candidate.
    m_candidates.clear();
    return 0;
}

// The recogniser's answer is clamped to a valid index of m_list: with 10 clusters, 12 becomes 9
// and -1 becomes 0. The count must be at least 1 or the clamp's bounds would cross; Start refuses
// 0.
DWORD CClusterRangeDlg::FindChainEnd(DWORD first)
{
    const int r = m_recogniser->FindLastCluster(m_document, 0, &m_reader, m_record, (int)first, (int)m_clusterCount,
                                                m_list.data(), m_freeOnly);
    return (DWORD)std::clamp<int>(r, 0, (int)m_clusterCount - 1);
}

// The last index is included. Zero entries are places not yet filled and are skipped, so a row
// number need not match a list index.
void CClusterRangeDlg::ShowList(DWORD last)
{
    m_listBox.ResetContent();
    for (DWORD i = 0; i <= last && i < m_list.size(); ++i)
        if (m_list[i] != 0)
            m_listBox.AddString(std::to_string(m_list[i]).c_str());
}

// The focus moves after the enabling, because a disabled window cannot take the keyboard. OK is
// disabled as well while a run is under way.
void CClusterRangeDlg::EnableForRun(bool running)
{
    for (UINT id : kRunControls)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), !running);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CHAIN_STOP), running);
    ::SetFocus(::GetDlgItem(m_hWnd, running ? IDC_CHAIN_STOP : IDC_CHAIN_START));
}

// Updates at most once a second, since Run calls it at every pass. After a wrap below base the
// distance continues from the end of the span: with span 1000, base 900 and c 100, the round is
// 200 clusters along.
void CClusterRangeDlg::ShowProgress(DWORD c, DWORD base, DWORD round, ULONGLONG span, ULONGLONG total)
{
    const time_t now = time(nullptr);
    if (now == m_shownTime)
        return;
    m_shownTime = now;
    const LONG elapsed = (LONG)(now - m_startTime);
    char text[64];
    FormatElapsedTime(elapsed, text, sizeof text);
    SetDlgItemText(IDC_CHAIN_ELAPSED, text);
    SetDlgItemText(IDC_CHAIN_CURRENT, std::to_string(c).c_str());
    const ULONGLONG done = (ULONGLONG)round * span + (c >= base ? c - base : span - base + c);
    if (total)
        m_progress.SetPos((int)std::min<ULONGLONG>(100, done * 100 / total));
    // Extrapolates linearly: 250 of 1000 done after 30 seconds gives an estimate of 120, so 90
    // seconds are shown as remaining.
    const ULONGLONG estimate = done ? (ULONGLONG)elapsed * total / done : (ULONGLONG)elapsed * total;
    if (estimate > (ULONGLONG)elapsed) {
        FormatElapsedTime((LONG)std::min<ULONGLONG>(estimate - elapsed, 0x7FFFFFFF), text, sizeof text);
        SetDlgItemText(IDC_CHAIN_REMAINING, text);
    }
}

void CClusterRangeDlg::Start()
{
    // A call during a run only asks it to stop; Run sees the cleared flag after its next message
    // pump.
    if (m_running) {
        m_running = 0;
        return;
    }
    CDiskVolume* volume = m_document ? m_document->m_volume : nullptr;
    if (!m_recogniser || !volume || !m_record || m_clusterCount == 0)
        return;
    if (m_done) {
        Tell(IDS_CHAIN_DONE, MB_OK, IDS_CHAIN_CAPTION);
        return;
    }
    // A run moves m_position, so the position of the first start is remembered and later starts
    // begin there again.
    if (m_rememberedPosition < 0)
        m_rememberedPosition = (LONG)m_position;
    m_position = std::min<DWORD>((DWORD)m_rememberedPosition, m_clusterCount - 1);
    SetDlgItemText(IDC_CHAIN_POSITION, std::to_string(m_position).c_str());
    PumpOneMessage(this);
    char text[65] = {};
    ::GetDlgItemText(m_hWnd, IDC_CHAIN_ROUNDS, text, sizeof text);
    // A text that is not all digits counts as 0 and is refused together with a typed 0.
    const LONG rounds = IsDigitString(text) ? atol(text) : 0;
    if (rounds < 1) {
        Tell(IDS_ROUNDS);
        return;
    }
    m_rounds = (DWORD)rounds;
    m_done = 0;
    ::GetDlgItemText(m_hWnd, IDC_CHAIN_FIRST, text, sizeof text);
    const ULONGLONG first = ParseDecimalU64(text);
    ::GetDlgItemText(m_hWnd, IDC_CHAIN_LAST, text, sizeof text);
    const ULONGLONG last = ParseDecimalU64(text);
    const DWORD f = m_record->GetFirstCluster();
    UINT refusal = 0;
    // The first rule broken decides the message. The file's own first cluster must lie within the
    // range: 2 to 1000 is refused for a file beginning at 1500.
    if (last < first)
        refusal = IDS_LAST_BEFORE_FIRST;
    else if (first < volume->GetFirstClusterNumber())
        refusal = IDS_FIRST_BEFORE_VOLUME;
    else if (last > volume->GetLastClusterNumber())
        refusal = IDS_LAST_AFTER_VOLUME;
    else if (f < first || f > last)
        refusal = IDS_FILE_OUTSIDE_RANGE;
    if (refusal) {
        Tell(refusal);
        return;
    }
    Run(last - first, m_rounds);
}

// Needs the document, volume, record, recogniser and a nonzero cluster count that Start has
// checked. Failure, stop and success all leave through the common end, which enables the controls
// again and closes the reader.
void CClusterRangeDlg::Run(ULONGLONG span, DWORD rounds)
{
    CDiskVolume* volume = m_document->m_volume;
    m_startTime = time(nullptr);
    m_shownTime = 0;
    m_running = 1;
    m_freeOnly = IsDlgButtonChecked(IDC_CHAIN_FREE_ONLY) == BST_CHECKED;
    EnableForRun(true);
    const DWORD count = m_clusterCount;
    m_list = FatDialogList();
    // Cuts or pads the copy to exactly count entries, so each index below count is valid; 0 marks
    // an unfilled place.
    m_list.resize(count, 0);
    m_bestList = m_list;
    m_bestLength = 0;
    m_candidates.clear();
    DWORD k = m_position;
    try {
        m_cluster.assign((size_t)volume->m_sectorSize * volume->m_sectorsPerCluster, 0);
    } catch (const std::bad_alloc&) {
        Tell(IDS_MEMORY_ERROR);
        // The empty buffer makes the search below be skipped, while the controls are still
        // restored at the end.
        m_cluster.clear();
    }
    // Each step moves the walk on by one cluster: the rounds bound the steps.
    const ULONGLONG stepsPerRound = std::max<ULONGLONG>(1, volume->m_clusterCount);
    // A volume of 50000 clusters and 2 rounds allow 100000 steps.
    const ULONGLONG maxSteps = stepsPerRound * rounds;
    const ULONGLONG total = (ULONGLONG)rounds * span;
    ULONGLONG steps = 0;
    bool roundsUsed = false;
    m_reader.SetVolume(volume);
    if (!m_cluster.empty() && m_reader.OpenClusterList(m_record, count, m_list.data(), TRUE)) {
        DWORD base = m_list[0];
        DWORD c = base;
        bool go = true;
        if (m_mode == 4) {
            if (m_position == 0) {
                m_listed = 0;
            } else {
                m_listed = m_position;
                // Called for m_bestLength: the entries before the starting position must hold as a
                // chain. At position 4, a best length of 3 ends the run before it walks.
                VerifyChainNow();
                if (m_bestLength < m_position) {
                    PromptMessage(0, "start cluster error", MB_OK | MB_ICONEXCLAMATION);
                    go = false;
                }
            }
            c = m_list[m_position];
            // Reads the whole cluster, because Accepts examines all of it.
            if (go && !ReadCluster(c, false, false))
                go = false;
            // From the start the file's own first cluster stays first: its
            // type begins there, which would keep it from the candidates.
            if (go && (m_position == 0 || (!BeginsKnownType() && Accepts())))
                m_candidates.push_back(c);
        } else {
            // At position 0 the recogniser finds how far the present list holds; any other
            // starting position is taken as given.
            if (m_position == 0)
                m_position = m_listed = FindChainEnd(0);
            else
                m_listed = m_position;
            c = base;
        }
        k = m_position;
        ShowList(m_listed ? m_listed - 1 : 0);
        while (go && m_running) {
            bool lastStep = false;
            if (m_mode == 4) {
                c = NextCluster(c);
                ++steps;
                if (c == 0 || !ReadCluster(c, true, false)) {
                    // Set instead of leaving at once, so that the progress is still updated. An
                    // unreadable cluster ends the walk just as running out of clusters does.
                    lastStep = true;
                } else if (!BeginsKnownType()) {
                    if (!ReadCluster(c, false, true)) {
                        lastStep = true;
                    } else if (m_position + 1 == count) {
                        if (VerifyChainNow()) {
                            m_done = 1;
                            break;
                        }
                    } else if (m_position + 1 + m_candidates.size() < count) {
                        // Too few candidates to reach the end of the list, so they are only
                        // gathered. At m_position 7 of 10, the first two are collected and the
                        // next cluster triggers a trial.
                        if (Accepts())
                            m_candidates.push_back(c);
                    } else if (TryCandidates(c)) {
                        m_done = 1;
                        break;
                    } else {
                        k = m_bestLength ? m_bestLength - 1 : 0;
                        SetDlgItemText(IDC_CHAIN_POSITION, std::to_string(m_bestLength).c_str());
                        // TryCandidates has used c only as the closing entry; it joins the
                        // candidates now for later trials.
                        if (Accepts() && m_candidates.size() < count)
                            m_candidates.push_back(c);
                    }
                }
            } else {
                if (m_position + 1 >= count) {
                    m_done = 1;
                    break;
                }
                // The walk resumes from the first entry that did not hold and replaces it and all
                // after it. If index 4 holds 200 and the next suitable clusters are 201 and 202,
                // they go to indexes 4 and 5.
                c = m_list[m_position + 1];
                DWORD j = m_position + 1;
                while (j < count && steps < maxSteps) {
                    const DWORD n = NextCluster(c);
                    ++steps;
                    if (n == 0 || !ReadCluster(n, true, false)) {
                        lastStep = true;
                        break;
                    }
                    // From the second round on the walk can meet the settled entries 0 to
                    // m_position again; passing over them keeps a cluster from entering the list
                    // twice.
                    const bool earlier = steps > stepsPerRound &&
                                         std::find(m_list.begin(), m_list.begin() + m_position + 1, n) !=
                                             m_list.begin() + m_position + 1;
                    if (!BeginsKnownType() && !earlier)
                        m_list[j++] = n;
                    // The walk moves on from n even when n was passed over, otherwise it would
                    // find the same cluster again.
                    c = n;
                }
                // Mode 2 sets the position to the last entry without asking the recogniser; the
                // other modes keep only as much as it confirms.
                m_position = m_mode == 2 ? count - 1 : FindChainEnd(m_position + 1);
                k = m_position;
                if (m_position + 1 >= count) {
                    m_done = 1;
                    break;
                }
                SetDlgItemText(IDC_CHAIN_POSITION, std::to_string(m_position + 1).c_str());
            }
            ShowProgress(c, base, (DWORD)(steps / stepsPerRound), span, total);
            if (lastStep)
                break;
            // Lets a click on Stop be handled, which is why m_running is tested directly
            // afterwards.
            PumpOneMessage(this);
            if (!m_running)
                break;
            if (steps >= maxSteps) {
                roundsUsed = true;
                break;
            }
        }
    }
    if (m_done) {
        k = count - 1;
        SetDlgItemText(IDC_CHAIN_POSITION, std::to_string(count).c_str());
    }
    EnableForRun(false);
    m_cluster.clear();
    if (m_mode == 4 && !m_done) {
        const DWORD keep = std::min(m_bestLength, count);
        // Later trials have overwritten m_list, so the entries of the longest chain found are put
        // back in front.
        std::copy(m_bestList.begin(), m_bestList.begin() + keep, m_list.begin());
        k = count - 1;
    }
    ShowList(k);
    m_listed = k + 1;
    m_running = 0;
    SetDlgItemText(IDC_CHAIN_CURRENT, std::to_string(m_record->GetFirstCluster()).c_str());
    m_reader.Close();
    // Tells the user only when the steps ran out; a stop or the end of the walk brings no message.
    if (roundsUsed && !m_done)
        Tell(IDS_ROUNDS_USED, MB_OK, IDS_CHAIN_CAPTION);
}

// Position 0 means there is nothing to hand over. The last index is included, so m_position 9
// passes ten entries. OnEntriesChanged comes after SetRange so that it finds the new entries in
// place.
void CClusterRangeDlg::Apply()
{
    if (m_position == 0 || !m_fatDialog || m_list.empty())
        return;
    const DWORD last = std::min<DWORD>(m_position, (DWORD)m_list.size() - 1);
    m_fatDialog->m_map.SetRange(0, last, m_list.data());
    m_fatDialog->m_map.OnEntriesChanged();
}

// Compares entries 0 to m_position with the FAT dialog's list, an entry beyond that list's end
// counting as different, and asks only if something differs. The dialog closes with IDOK whichever
// answer is given.
void CClusterRangeDlg::OnOK()
{
    if (m_position != 0 && !m_list.empty()) {
        const std::vector<DWORD> current = FatDialogList();
        bool differs = false;
        for (DWORD i = 0; i <= m_position && i < m_list.size() && !differs; ++i)
            differs = i >= current.size() || current[i] != m_list[i];
        if (differs && PromptMessageId(IDS_WRITE_CHANGED_LIST, MB_YESNO | MB_ICONQUESTION) == IDYES)
            Apply();
    }
    EndDialog(IDOK);
}
