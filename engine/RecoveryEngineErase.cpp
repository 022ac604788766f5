// Erasing what is left of a deleted file on the scanned volume: its FAT
// directory entries or its MFT record, only while they still describe that
// file, and only through the volume's write gate after a confirmation.
#include "engine/RecoveryEngine.h"

#include "core/DiskVolumeFields.h"
#include "engine/EmptyMftRecord.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/NtfsInode.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const UINT IDS_ERASE_CONFIRM = 51954;
const UINT IDS_WRITE_REFUSED = 51762;
const UINT IDS_WRITE_FAILED = 51763;

// A directory entry is 32 bytes, so offsets and spans in this file count in steps of that size. At
// 21 entries a run is at most 672 bytes.
constexpr DWORD kFatEntry = 32;
// 20 long-name parts and the short entry.
constexpr DWORD kMaxFatRun = 21 * kFatEntry;
// NTFS keeps its update sequence numbers at the end of each 512-byte stride of a record, even on
// larger sectors, so a record size has to be a multiple of this.
constexpr DWORD kUsaStride = 512;

// Fills the "%s" marks from left to right. The search goes on behind each inserted value, so a
// file called "a%s.txt" keeps its own "%s" and does not swallow the next value. Values without a
// mark are dropped.
std::string Fill(std::string text, std::initializer_list<std::string> values)
{
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The identity of a FAT entry run: name, the three times, location and size.
bool SameFatFile(const CFileRecord& a, const CFileRecord& b)
{
    // strcmp must not get a null pointer, so a missing name counts as an empty one.
    const char* na = a.GetName() ? a.GetName() : "";
    const char* nb = b.GetName() ? b.GetName() : "";
    return strcmp(na, nb) == 0 && SameTime(a.m_created, b.m_created) && SameTime(a.m_accessed, b.m_accessed) &&
           SameTime(a.m_modified, b.m_modified) && a.m_location == b.m_location && a.m_size == b.m_size;
}

// "100-103 (4)": the sectors of a confirmation.
std::string SectorsText(const std::set<ULONGLONG>& sectors)
{
    std::string out;
    // The set is sorted and free of duplicates, so neighbours form one range. For 100, 101, 102,
    // 103 and 200 the first pass takes 100 to 103, the second 200, giving "100-103, 200 (5)".
    for (auto it = sectors.begin(); it != sectors.end();) {
        const ULONGLONG first = *it;
        ULONGLONG last = first;
        auto next = std::next(it);
        while (next != sectors.end() && *next == last + 1)
            last = *next++;
        if (!out.empty())
            out += ", ";
        out += std::to_string(first);
        if (last != first)
            out += "-" + std::to_string(last);
        it = next;
    }
    return out + " (" + std::to_string(sectors.size()) + ")";
}

} // namespace

// Both erase paths start with this test, which looks only at the listed record and not at the
// disk. A pass is therefore no proof that the file is still there; the callers check that
// themselves.
BOOL CRecoveryEngine::IsErasableEntry(const CFileRecord* record)
{
    if (!record || !m_volume || !IsStatusFromFolder(*record) || record->IsDirectory())
        return FALSE;
    const DWORD fs = m_volume->m_fsCode;
    if (fs == FS_NTFS)
        return record->m_status == RECORD_STATUS_DELETED;
    if (fs != FS_FAT && fs != FS_FAT32)
        return FALSE;
    // A FAT entry read from a folder keeps status 0 and carries the deletion mark.
    return (BYTE)record->m_shortName[0] == 0xE5 && record->m_entrySpan >= kFatEntry ? TRUE : FALSE;
}

// The cache is dropped first so that the later checks see the disk as it is now, not as it was
// when the folder was listed. The parent entry is rebuilt because the FAT path needs the folder to
// find its sectors.
int CRecoveryEngine::EraseDeletedEntry(CFileRecord* record)
{
    m_eraseOutcome = ERASE_REFUSED;
    if (!record || !m_volume || !IsStatusFromFolder(*record))
        return 0;
    m_volume->InvalidateSectorCache();
    CFileRecord parent;
    m_volume->MakeParentFolderEntry(*record, parent);
    return EraseDeletedEntryIn(parent, record);
}

int CRecoveryEngine::EraseDeletedEntryIn(const CFileRecord& parent, CFileRecord* record)
{
    m_eraseOutcome = ERASE_REFUSED;
    if (!record || !m_volume || !IsStatusFromFolder(*record))
        return 0;
    // Any other file system code counts as done without a write, and the record's status stays as
    // it was.
    switch (m_volume->m_fsCode) {
    case FS_FAT:
    case FS_FAT32: return EraseFatDirectoryEntry(parent, record);
    case FS_NTFS: return EraseMftRecord(parent, record);
    default: m_eraseOutcome = ERASE_DONE; return 1;
    }
}

int CRecoveryEngine::EraseFatDirectoryEntry(const CFileRecord& parent, CFileRecord* record)
{
    m_eraseOutcome = ERASE_REFUSED;
    if (!IsErasableEntry(record))
        return 0;
    const DWORD s = m_volume->m_sectorSize;
    const DWORD o = record->m_entryOffset;
    const DWORD l = record->m_entrySpan;
    // The zero test must come before the division. Sectors of whole entries mean that no entry
    // straddles two sectors, and the last test keeps o + l from wrapping in 32 bits.
    if (s == 0 || s % kFatEntry != 0 || l % kFatEntry != 0 || l > kMaxFatRun || (ULONGLONG)o + l > 0xFFFFFFFFull)
        return 0;
    // With 512-byte sectors, offset 448 and span 128, first is 0 and the last byte, 575, lies in
    // sector 1, so count is 2.
    const DWORD first = o / s;
    const int count = (int)((o + l - 1) / s - first + 1);
    std::vector<BYTE> buffer((size_t)s * count + 512);
    CEntryReader reader(m_volume);
    if (!reader.Open(&parent, m_chainFatCopy, FALSE))
        return 0;
    // A full sector count alone is not accepted: the volume's zero-fill counter must also be the
    // same after the read as before it.
    const ULONGLONG zeroFilled = m_volume->GetOperationZeroFilled();
    const int got = reader.ReadSectors(buffer.data(), first, count);
    // Each sector is mapped by itself, because a folder's clusters need not follow one another on
    // the disk. Sector 0 counts as unmapped.
    std::vector<ULONGLONG> disk(count);
    bool mapped = got == count && m_volume->GetOperationZeroFilled() == zeroFilled;
    for (int i = 0; mapped && i < count; ++i) {
        BOOL ok = FALSE;
        disk[i] = reader.GetDiskSector(first + (ULONGLONG)i, &ok);
        mapped = ok && disk[i] != 0;
    }
    reader.Close();
    if (!mapped)
        return 0;
    // The run must still be this deleted file: every entry marked deleted,
    // and the entries parse into the same name, times, cluster and size.
    BYTE* run = buffer.data() + o % s;
    const int entries = (int)(l / kFatEntry);
    // The long-name parts are checked as well as the short entry. One entry without the mark
    // refuses the whole run.
    for (int i = 0; i < entries; ++i)
        if (run[(size_t)i * kFatEntry] != 0xE5)
            return 0;
    CFileRecord parsed;
    if (!ParseFatEntryRun(run, entries, parsed) || !SameFatFile(parsed, *record))
        return 0;
    // The sectors as the volume holds them must be the ones read.
    std::vector<BYTE> check(s);
    for (int i = 0; i < count; ++i)
        if (m_volume->ReadSectors(check.data(), disk[i], 1) != 1 ||
            memcmp(check.data(), buffer.data() + (size_t)i * s, s) != 0)
            return 0;
    for (int i = 0; i < entries; ++i) {
        BYTE* entry = run + (size_t)i * kFatEntry;
        memset(entry, 0, kFatEntry);
        // A first byte of zero would end the directory there and hide the entries behind it, so
        // the deleted mark is put back after the memset. Byte 11 holds the attributes, here just
        // the volume-label bit.
        entry[0] = 0xE5;
        entry[11] = 0x08;
    }
    // Whole sectors are written, so the entries before and after the run go back as they were
    // read.
    std::vector<std::pair<ULONGLONG, std::vector<BYTE>>> sectors;
    for (int i = 0; i < count; ++i)
        sectors.emplace_back(disk[i], std::vector<BYTE>(buffer.begin() + (size_t)i * s,
                                                        buffer.begin() + (size_t)(i + 1) * s));
    return WriteErasedSectors(*record, sectors);
}

// The parent folder is not needed here: the record is found by its MFT number or by its sector.
int CRecoveryEngine::EraseMftRecord(const CFileRecord&, CFileRecord* record)
{
    m_eraseOutcome = ERASE_REFUSED;
    if (!IsErasableEntry(record))
        return 0;
    const DWORD s = m_volume->m_sectorSize;
    const DWORD n = m_volume->m_ntfsRecordBytes;
    // The larger of the two sizes must be a multiple of the smaller. A 1024-byte record then fills
    // two 512-byte sectors or lies whole inside one of 4096.
    if (s == 0 || n < 512 || n % kUsaStride != 0 || (n > s && n % s != 0) || (n < s && s % n != 0))
        return 0;
    // The record's place: through the MFT for a record read from a folder,
    // else the sector it was found at (whole sectors only).
    ULONGLONG position = 0;
    const bool numbered = record->m_parentRecordNumber != RECORD_NO_NUMBER && record->m_recordNumber != RECORD_NO_NUMBER;
    if (numbered) {
        // The record number must still lead to the sector that was listed, otherwise the record is
        // refused.
        const LONGLONG sector = m_volume->GetMftRecordLocation(record->m_recordNumber);
        if (sector <= 0 || (ULONGLONG)sector != record->m_location)
            return 0;
        // Record 71 of 1024 bytes on 4096-byte sectors starts at 72704 % 4096 = 3072, the last
        // quarter of its sector.
        position = (ULONGLONG)sector * s + (n < s ? (record->m_recordNumber * n) % s : 0);
    } else {
        if (n < s)
            return 0;
        position = record->m_location * s;
    }
    const ULONGLONG parent = numbered ? record->m_parentRecordNumber : record->m_recordNumber;
    const ULONGLONG first = position / s;
    const int count = (int)(n >= s ? n / s : 1);
    const DWORD within = (DWORD)(position % s);
    std::vector<BYTE> buffer((size_t)s * count);
    const ULONGLONG zeroFilled = m_volume->GetOperationZeroFilled();
    if (m_volume->ReadSectors(buffer.data(), first, count) != count ||
        m_volume->GetOperationZeroFilled() != zeroFilled)
        return 0;
    BYTE* raw = buffer.data() + within;
    // The checks run on a copy with the update sequence undone. The buffer itself keeps the
    // on-disk form, which is what gets emptied and written.
    std::vector<BYTE> undone(raw, raw + n);
    if (!m_volume->ApplyMftUpdateSequence(undone.data()))
        return 0;
    // Not in use, and still this file's record.
    if (GetLe16(undone.data() + 22) & 1)
        return 0;
    if (!MftRecordHoldsName(undone.data(), n, record->GetName(), parent))
        return 0;
    if (!MakeEmptyMftRecord(raw, n))
        return 0;
    std::vector<std::pair<ULONGLONG, std::vector<BYTE>>> sectors;
    for (int i = 0; i < count; ++i)
        sectors.emplace_back(first + i, std::vector<BYTE>(buffer.begin() + (size_t)i * s,
                                                          buffer.begin() + (size_t)(i + 1) * s));
    return WriteErasedSectors(*record, sectors);
}

// Both erase paths end here, after their checks. The order is question, write gate, sectors,
// closing the gate, dropping the cache; the record is marked wiped only if every step succeeded.
int CRecoveryEngine::WriteErasedSectors(CFileRecord& record,
                                        const std::vector<std::pair<ULONGLONG, std::vector<BYTE>>>& sectors)
{
    std::set<ULONGLONG> numbers;
    for (const auto& sector : sectors)
        numbers.insert(sector.first);
    CString source;
    GetSourcePath(source);
    const std::string question = Fill(LoadStringText(IDS_ERASE_CONFIRM),
                                      {record.GetName() ? record.GetName() : "", (const char*)source,
                                       SectorsText(numbers)});
    // No is the default button, and any answer but Yes leaves before the gate is opened.
    if (PromptMessage(IDS_ERASE_CONFIRM, question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES) {
        m_eraseOutcome = ERASE_CANCELLED;
        return 0;
    }
    UINT reason = 0;
    if (!m_volume->BeginSourceWrite(&reason)) {
        PromptMessage(IDS_WRITE_REFUSED, Fill(LoadStringText(IDS_WRITE_REFUSED), {LoadStringText(reason)}),
                      MB_OK | MB_ICONEXCLAMATION);
        m_eraseOutcome = ERASE_GATE_REFUSED;
        return 0;
    }
    size_t written = 0;
    ULONGLONG failed = 0;
    DWORD error = 0;
    // The loop stops at the first failure and does not undo earlier sectors. If the second of two
    // fails, written is 1 and the message says so.
    for (const auto& sector : sectors) {
        if (!m_volume->WriteSourceSector(sector.second.data(), sector.first, &error)) {
            failed = sector.first;
            break;
        }
        ++written;
    }
    // EndSourceWrite stands first in the condition so that it runs after a failed write too. Its
    // own error counts only if no sector failed before; lowering written then leads into the
    // failure branch. This needs a non-empty list, and both callers pass at least one sector.
    if (!m_volume->EndSourceWrite() && written == sectors.size()) {
        error = GetLastError();
        failed = sectors.back().first;
        --written;
    }
    // The cache is dropped after a failure as well, because some sectors may already have changed.
    m_volume->InvalidateSectorCache();
    if (written != sectors.size()) {
        PromptMessage(IDS_WRITE_FAILED,
                      Fill(LoadStringText(IDS_WRITE_FAILED),
                           {std::to_string(failed), GetSystemErrorText(error), std::to_string(written)}),
                      MB_OK | MB_ICONEXCLAMATION);
        m_eraseOutcome = ERASE_WRITE_FAILED;
        return 0;
    }
    record.m_status = RECORD_STATUS_WIPED;
    m_eraseOutcome = ERASE_DONE;
    return 1;
}
