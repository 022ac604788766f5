/*
 * Keeps one file's clusters in m_list and carries edits of that list to the FAT and to the view.
 * LoadEntries fills the list from the record, the setters change it in memory, and WriteChain
 * alone puts it into the FAT copies. Recorded edits leave entries in m_undo, which
 * ConfirmPendingChanges takes as the sign of unwritten work. The document checks read the data
 * through the list as it stands, edits included.
 */
#include "sectortools/ui/FileFatMapCtrl.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/Ole2DocumentChecks.h"
#include "platform/win32/Prompt.h"
#include "sectortools/ui/FatWriteBack.h"
#include "sectortools/ui/RecordHead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
const UINT IDS_DOCUMENT_CHECKED = 51332;
const UINT IDS_DOCUMENT_CHECK_FAILED = 51333;
const UINT IDS_WRITE_CHANGED_LIST = 51360;
const UINT IDS_NO_LIST = 51363;

// The array is 18 bytes with its terminating zero; the comparison leaves that out and needs 17.
const BYTE kHwpSignature[] = "HWP Document File";
// The 16 bytes not given here are zero and are compared as well, so all 24 have to match.
const BYTE kOle2Signature[24] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
}

CFileFatMapCtrl::CFileFatMapCtrl()
{
    m_markList = 0;
}

CFileFatMapCtrl::~CFileFatMapCtrl() = default;

ULONGLONG CFileFatMapCtrl::GetUsedCount()
{
    CDiskVolume* volume = GetVolume();
    if (!m_record || !volume || !volume->m_engine)
        return 0;
    return volume->m_engine->GetEntryClusterCount(*m_record);
}

// The early returns leave the previous list as it was.
void CFileFatMapCtrl::LoadEntries()
{
    CDiskVolume* volume = GetVolume();
    if (!m_record || !volume)
        return;
    // A file has no more clusters than its volume, whatever its size says.
    const DWORD n = (DWORD)std::min<ULONGLONG>(GetUsedCount(), volume->m_clusterCount);
    CEntryReader reader(volume);
    if (!reader.Open(m_record, g_currentFatCopy, TRUE))
        return;
    // Zeros first, so a chain that stops after two of five clusters gives two numbers and three
    // zeros.
    m_list.assign(n, 0);
    const bool fat = volume->m_fsCode == FS_FAT || volume->m_fsCode == FS_FAT32;
    if (fat && g_currentFatCopy >= 0) {
        DWORD cluster = m_record->GetFirstCluster();
        // The bound n also ends the walk when a damaged chain runs in a circle.
        for (DWORD i = 0; i < n && cluster != 0; ++i) {
            m_list[i] = cluster;
            cluster = reader.NextCluster(cluster);
        }
    } else {
        for (DWORD i = 0; i < n; ++i)
            m_list[i] = reader.GetDiskCluster(i);
    }
    reader.Close();
}

CString CFileFatMapCtrl::GetCellText(ULONGLONG index)
{
    CString text;
    text.Format("%u", (unsigned)GetValue(index));
    return text;
}

void CFileFatMapCtrl::SetOrInsert(ULONGLONG index, DWORD value, BOOL insert)
{
    // The index bound keeps the resize below from growing the list far beyond the volume's cluster
    // count.
    if (!IsValidCluster(value) || index > GetClusterCount())
        return;
    if (insert) {
        m_list.insert(m_list.begin() + (size_t)std::min<ULONGLONG>(index, m_list.size()), value);
        return;
    }
    // Storing at 7 in a list of 5 makes it 8 long, with zeros at 5 and 6.
    if (index >= m_list.size())
        m_list.resize((size_t)index + 1, 0);
    m_list[(size_t)index] = value;
}

void CFileFatMapCtrl::SetValueRecorded(ULONGLONG index, DWORD value)
{
    // SetOrInsert makes the same test, but a refused value must not reach RecordCell, or an undo
    // entry would stand for a change that never happened.
    if (!IsValidCluster(value) || index > GetClusterCount())
        return;
    RecordCell(index);
    SetOrInsert(index, value, FALSE);
}

void CFileFatMapCtrl::SetValueFromText(ULONGLONG index, const CString& text)
{
    SetValueRecorded(index, (DWORD)std::strtoul(text.GetString(), nullptr, 10));
}

void CFileFatMapCtrl::RemoveRange(ULONGLONG first, ULONGLONG count)
{
    if (first >= m_list.size())
        return;
    // Limiting the count first keeps first + n inside the list: with 5 entries, first 3 and count
    // 10, two are erased.
    const ULONGLONG n = std::min<ULONGLONG>(count, m_list.size() - first);
    m_list.erase(m_list.begin() + (size_t)first, m_list.begin() + (size_t)(first + n));
}

void CFileFatMapCtrl::OnEntriesChanged()
{
    if (!m_view)
        return;
    m_view->FatListCallback();
    const int count = (int)m_list.size();
    m_view->SetHexViewClusterList(count, m_list.data());
    m_view->SetPreviewerClusterList(count, m_list.data());
    m_view->OnFileFatListChanged(count, m_list.data());
}

void CFileFatMapCtrl::OnDoubleClick(UINT, int x, int y)
{
    const ULONGLONG cell = HitTest(x, y);
    // The view gets the list position, not the cluster number stored in the cell.
    if (m_view && cell != FAT_MAP_NONE)
        m_view->GoToClusterIndexInHexView(cell);
}

BOOL CFileFatMapCtrl::WriteChain()
{
    return WriteFileChainList(GetVolume(), m_list.data(), m_list.size());
}

// The callback runs whether or not the chain was written.
void CFileFatMapCtrl::WriteChainCommand()
{
    WriteChain();
    if (m_view)
        m_view->FatListCallback();
}

void CFileFatMapCtrl::ConfirmPendingChanges()
{
    if (!m_undo.empty() && PromptMessageId(IDS_WRITE_CHANGED_LIST, MB_YESNO | MB_ICONQUESTION) == IDYES)
        WriteChain();
    // Reset follows every answer, so the edits are dropped from the list after No and after a
    // refused write too.
    Reset();
}

BOOL CFileFatMapCtrl::CanCheckDocument()
{
    BYTE head[RECORD_HEAD_BYTES] = {};
    size_t got = 0;
    if (m_list.empty() || !ReadRecordHead(m_doc, m_record, GetListCount(), m_list.data(), head, &got))
        return FALSE;
    // The length is tested first, so a short read cannot match on the zeros the buffer starts
    // with.
    if (got >= sizeof kHwpSignature - 1 && memcmp(head, kHwpSignature, sizeof kHwpSignature - 1) == 0)
        return TRUE;
    return got >= sizeof kOle2Signature && memcmp(head, kOle2Signature, sizeof kOle2Signature) == 0;
}

void CFileFatMapCtrl::CheckDocument()
{
    if (m_list.empty()) {
        PromptMessageId(IDS_NO_LIST, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    IOle2DocumentChecks* checks = GetOle2DocumentChecks();
    // When no checker is available the result is the same failure message as for a document that
    // does not pass.
    const BOOL ok = checks && checks->VerifyFoundDocument(m_doc, m_record, GetListCount(), m_list.data());
    if (ok)
        PromptMessageId(IDS_DOCUMENT_CHECKED, MB_OK | MB_ICONINFORMATION);
    else
        PromptMessageId(IDS_DOCUMENT_CHECK_FAILED, MB_OK | MB_ICONEXCLAMATION);
}
