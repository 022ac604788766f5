// The sector editor's editing: byte access on the loaded sectors, the undo
// and redo stacks, and the write-back through the volume's write gate.
#include "sectortools/ui/SectorEditWnd.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <set>
#include <string>

namespace {
const UINT IDS_ASK_WRITE_BACK = 51599;
const UINT IDS_CONFIRM_WRITE_BACK = 51725;
const UINT IDS_WRITE_REFUSED = 51762;
const UINT IDS_WRITE_FAILED = 51763;
const UINT IDS_WRITE_UNREAD = 51764;
const UINT IDS_WRITE_OUTSIDE_CHAIN = 51765;
const UINT IDS_FILE_SHORT_READ = 51766;
const UINT IDS_FILE_TOO_LARGE = 51767;
// Ranges named in a question or a report at most.
const size_t kRangesShown = 8;

// Replaces the "%s" of text in order by the values.
std::string Format(std::string text, std::initializer_list<std::string> values)
{
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos) {
            text += value;
            from = text.size();
            continue;
        }
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// "100-129, 200 (31)": ascending numbers as ranges and their count.
std::string RangesText(const std::set<ULONGLONG>& numbers)
{
    std::string out;
    size_t ranges = 0;
    for (auto it = numbers.begin(); it != numbers.end();) {
        const ULONGLONG first = *it;
        ULONGLONG last = first;
        auto next = std::next(it);
        while (next != numbers.end() && *next == last + 1) {
            last = *next;
            ++next;
        }
        if (ranges == kRangesShown) {
            out += ", ...";
            break;
        }
        if (!out.empty())
            out += ", ";
        out += std::to_string(first);
        if (last != first)
            out += "-" + std::to_string(last);
        ++ranges;
        it = next;
    }
    out += " (" + std::to_string(numbers.size()) + ")";
    return out;
}

BYTE StateAfterTurn(BYTE state)
{
    return state == 2 ? 1 : 2;
}
} // namespace

// ---- byte access ----

BYTE CSectorEditWnd::GetByte(ULONGLONG offset) const
{
    const long long at = BufferOffsetOfByte(offset);
    return at >= 0 ? m_sectorBuffer[(size_t)at] : 0;
}

void CSectorEditWnd::SetByte(ULONGLONG offset, BYTE value, int record)
{
    const long long at = BufferOffsetOfByte(offset);
    if (at < 0)
        return;
    if (record)
        RecordSingleEdit(offset, m_sectorBuffer[(size_t)at], value);
    m_sectorBuffer[(size_t)at] = value;
}

void CSectorEditWnd::WriteLoadedBytes(ULONGLONG offset, const BYTE* bytes, int count)
{
    for (int i = 0; bytes && i < count; ++i) {
        const long long at = BufferOffsetOfByte(offset + (ULONGLONG)i);
        if (at >= 0)
            m_sectorBuffer[(size_t)at] = bytes[i];
    }
}

void CSectorEditWnd::WriteBytes(ULONGLONG offset, const BYTE* bytes, int count, int record)
{
    if (count <= 0 || !bytes)
        return;
    const ULONGLONG s = (ULONGLONG)GetSectorSize();
    const ULONGLONG first = SectorOfByte(offset);
    const ULONGLONG last = SectorOfByte(offset + (ULONGLONG)count - 1);
    const ULONGLONG n = last - first + 1;
    std::vector<BYTE> buffer;
    try {
        buffer.assign((size_t)(s * (n + 1)), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    CEntryReader reader;
    if (!OpenReader(reader))
        return;
    const int got = ReadSectors(reader, buffer.data(), first, (int)std::min<ULONGLONG>(n, INT_MAX));
    CloseReader(reader);
    if (got <= 0)
        return;
    ApplyEditsToBuffer(buffer.data(), first, first + (ULONGLONG)got - 1);
    if (record) {
        const ULONGLONG start = offset - first * s;
        const ULONGLONG inside = (ULONGLONG)got * s - start;
        RecordEdit(offset, buffer.data() + start, bytes, (int)std::min<ULONGLONG>((ULONGLONG)count, inside));
    }
    ForgetLoadedSectors();
}

// ---- records ----

void CSectorEditWnd::RecordSingleEdit(ULONGLONG offset, BYTE oldByte, BYTE newByte)
{
    m_redo.clear();
    SectorEditRecord record;
    record.offset = offset;
    record.sector = SectorOfByte(offset);
    record.length = 1;
    record.state = 2;
    record.oldByte = oldByte;
    record.newByte = newByte;
    m_undo.push_back(std::move(record));
}

void CSectorEditWnd::RecordEdit(ULONGLONG offset, const BYTE* oldBytes, const BYTE* newBytes, int count)
{
    if (count <= 0)
        return;
    if (count == 1) {
        RecordSingleEdit(offset, oldBytes[0], newBytes[0]);
        return;
    }
    m_redo.clear();
    SectorEditRecord record;
    try {
        record.copies.resize((size_t)count * 2);
    } catch (const std::bad_alloc&) {
        return;
    }
    memcpy(record.copies.data(), oldBytes, (size_t)count);
    memcpy(record.copies.data() + count, newBytes, (size_t)count);
    record.offset = offset;
    record.sector = SectorOfByte(offset);
    record.length = count;
    record.state = 2;
    m_undo.push_back(std::move(record));
}

void CSectorEditWnd::Undo()
{
    if (m_undo.empty())
        return;
    SectorEditRecord record = std::move(m_undo.back());
    m_undo.pop_back();
    record.state = StateAfterTurn(record.state);
    const ULONGLONG offset = record.offset;
    m_redo.push_back(std::move(record));
    SetCaret(2 * offset, 0);
    const SectorEditRecord& r = m_redo.back();
    if (r.length == 1)
        SetByte(r.offset, r.oldByte, 0);
    else
        WriteLoadedBytes(r.offset, r.copies.data(), r.length);
}

void CSectorEditWnd::Redo()
{
    if (m_redo.empty())
        return;
    SectorEditRecord record = std::move(m_redo.back());
    m_redo.pop_back();
    record.state = StateAfterTurn(record.state);
    const ULONGLONG offset = record.offset;
    m_undo.push_back(std::move(record));
    SetCaret(2 * offset, 0);
    const SectorEditRecord& r = m_undo.back();
    if (r.length == 1)
        SetByte(r.offset, r.newByte, 0);
    else
        WriteLoadedBytes(r.offset, r.copies.data() + r.length, r.length);
}

ULONGLONG CSectorEditWnd::ApplyEditsToBuffer(BYTE* buffer, ULONGLONG firstSector, ULONGLONG lastSector) const
{
    if (!buffer || lastSector < firstSector)
        return 0;
    const ULONGLONG lo = ByteOfSector(firstSector);
    const ULONGLONG hi = ByteOfSector(lastSector + 1) - 1;
    bool applied = false;
    ULONGLONG highest = 0;
    auto apply = [&](const SectorEditRecord& r, bool newBytes) {
        const ULONGLONG last = r.LastByte();
        if (last < lo || r.offset > hi)
            return;
        const ULONGLONG from = std::max(r.offset, lo);
        const ULONGLONG to = std::min(last, hi);
        for (ULONGLONG b = from; b <= to; ++b) {
            const int i = (int)(b - r.offset);
            buffer[b - lo] = newBytes ? r.NewAt(i) : r.OldAt(i);
        }
        highest = applied ? std::max(highest, to) : to;
        applied = true;
    };
    for (const SectorEditRecord& r : m_undo)
        apply(r, true);
    for (const SectorEditRecord& r : m_redo)
        apply(r, false);
    if (!applied)
        return 0;
    return SectorOfByte(highest) - SectorOfByte(lo) + 1;
}

int CSectorEditWnd::HasUnwrittenEdits() const
{
    for (const auto* stack : {&m_undo, &m_redo})
        for (const SectorEditRecord& r : *stack)
            if (!(r.state & 1))
                return 1;
    return 0;
}

int CSectorEditWnd::RangeTouchesSectors(ULONGLONG firstSector, ULONGLONG lastSector, ULONGLONG offset, int count,
                                        ULONGLONG sectorSize)
{
    if (count <= 0 || lastSector < firstSector)
        return 0;
    const ULONGLONG lo = firstSector * sectorSize;
    const ULONGLONG hi = (lastSector + 1) * sectorSize - 1;
    const ULONGLONG last = offset + (ULONGLONG)count - 1;
    return offset <= hi && last >= lo ? 1 : 0;
}

// ---- write-back ----

namespace {
// What a write-back is to do: the source sectors that hold unwritten
// edits, with their volume sectors, and those that have none.
struct WritePlan {
    std::vector<std::pair<ULONGLONG, ULONGLONG>> sectors; // source index, volume sector
    std::set<ULONGLONG> diskSectors;
    std::set<ULONGLONG> unmapped;                         // source indexes
};
} // namespace

CString CSectorEditWnd::DescribeUnwrittenSectors()
{
    CEntryReader reader;
    std::set<ULONGLONG> disk;
    if (OpenReader(reader)) {
        std::set<ULONGLONG> sectors;
        for (const auto* stack : {&m_undo, &m_redo})
            for (const SectorEditRecord& r : *stack)
                if (!(r.state & 1))
                    for (ULONGLONG s = r.sector; s <= SectorOfByte(r.LastByte()); ++s)
                        sectors.insert(s);
        for (ULONGLONG s : sectors) {
            BOOL ok = TRUE;
            const ULONGLONG d = MapToDiskSector(reader, s, &ok);
            if (ok)
                disk.insert(d);
        }
        CloseReader(reader);
    }
    return CString(RangesText(disk).c_str());
}

int CSectorEditWnd::AskToWriteBack()
{
    if (!HasUnwrittenEdits() || !m_editable)
        return 0;
    return SectorEditWriteBack(*this, IDS_ASK_WRITE_BACK) >= 0 ? 1 : 0;
}

int CSectorEditWnd::WriteBack()
{
    return SectorEditWriteBack(*this, IDS_CONFIRM_WRITE_BACK);
}

// The write-back: the question naming the source and the volume sectors,
// then, through the gate, every source sector that holds an unwritten edit,
// read whole, with the edits laid over it, one sector per write, in
// batches of SECTOR_WRITE_BATCH. Returns the sectors written, -1 when
// nothing was attempted.
int SectorEditWriteBack(CSectorEditWnd& pane, UINT questionId)
{
    CDiskVolume* volume = pane.GetVolume();
    if (!pane.m_editable || !volume || !pane.HasUnwrittenEdits())
        return -1;
    const ULONGLONG sectorCount = pane.GetSectorCount();
    std::set<ULONGLONG> wanted;
    for (const auto* stack : {&pane.m_undo, &pane.m_redo})
        for (const SectorEditRecord& r : *stack)
            if (!(r.state & 1))
                for (ULONGLONG s = r.sector; s <= pane.SectorOfByte(r.LastByte()) && s < sectorCount; ++s)
                    wanted.insert(s);
    CEntryReader reader;
    if (!pane.OpenReader(reader))
        return -1;
    WritePlan plan;
    for (ULONGLONG s : wanted) {
        BOOL ok = TRUE;
        const ULONGLONG d = pane.MapToDiskSector(reader, s, &ok);
        if (ok) {
            plan.sectors.emplace_back(s, d);
            plan.diskSectors.insert(d);
        } else {
            plan.unmapped.insert(s);
        }
    }
    std::string source;
    if (pane.m_document) {
        CString path;
        pane.m_document->m_engine.GetSourcePath(path);
        source = (const char*)path;
    }
    if (plan.sectors.empty()) {
        pane.CloseReader(reader);
        PromptMessage(IDS_WRITE_OUTSIDE_CHAIN,
                      Format(LoadStringText(IDS_WRITE_OUTSIDE_CHAIN), {RangesText(plan.unmapped)}),
                      MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    {
        const std::string question =
            Format(LoadStringText(questionId), {source, RangesText(plan.diskSectors)});
        if (PromptMessage(questionId, question, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
            pane.CloseReader(reader);
            return -1;
        }
    }
    UINT reason = 0;
    if (!volume->BeginSourceWrite(&reason)) {
        pane.CloseReader(reader);
        PromptMessage(IDS_WRITE_REFUSED, Format(LoadStringText(IDS_WRITE_REFUSED), {LoadStringText(reason)}),
                      MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    if (pane.m_ownerView)
        pane.m_ownerView->ReloadSectorPane();

    const size_t s = (size_t)pane.GetSectorSize();
    std::vector<BYTE> buffer(s, 0), check(s, 0);
    std::set<ULONGLONG> written, unread;
    ULONGLONG failedSector = SECTOR_EDIT_NONE;
    DWORD failedError = 0;
    int batches = 0;
    for (size_t i = 0; i < plan.sectors.size(); i += SECTOR_WRITE_BATCH) {
        ++batches;
        const size_t end = std::min(plan.sectors.size(), i + SECTOR_WRITE_BATCH);
        for (size_t j = i; j < end; ++j) {
            const ULONGLONG index = plan.sectors[j].first;
            const ULONGLONG disk = plan.sectors[j].second;
            // Only a sector read whole is written: a short, failed or
            // zero-filled read never lands on the disk.
            const ULONGLONG zeroFilled = volume->GetOperationZeroFilled();
            const int got = pane.ReadSectors(reader, buffer.data(), index, 1);
            if (got != 1 || volume->GetOperationZeroFilled() != zeroFilled) {
                unread.insert(index);
                continue;
            }
            // The volume sector must hold what the pane shows of it: data
            // kept inside a record, compressed or otherwise transformed
            // has no sector of its own to write over.
            const int checked = volume->ReadSectors(check.data(), disk, 1);
            if (checked != 1 || volume->GetOperationZeroFilled() != zeroFilled) {
                unread.insert(index);
                continue;
            }
            if (memcmp(check.data(), buffer.data(), s) != 0) {
                plan.unmapped.insert(index);
                continue;
            }
            pane.ApplyEditsToBuffer(buffer.data(), index, index);
            DWORD error = 0;
            if (volume->WriteSourceSector(buffer.data(), disk, &error)) {
                written.insert(index);
            } else if (failedSector == SECTOR_EDIT_NONE) {
                failedSector = disk;
                failedError = error;
            }
        }
    }
    pane.m_lastWriteBatches = batches;
    if (!volume->EndSourceWrite() && failedSector == SECTOR_EDIT_NONE) {
        failedSector = plan.sectors.back().second;
        failedError = GetLastError();
    }
    pane.CloseReader(reader);
    // A record counts as held by the volume only when every sector it
    // touches was written.
    for (auto* stack : {&pane.m_undo, &pane.m_redo})
        for (SectorEditRecord& r : *stack) {
            if (r.state & 1)
                continue;
            bool all = true;
            for (ULONGLONG x = r.sector; x <= pane.SectorOfByte(r.LastByte()) && all; ++x)
                all = written.count(x) != 0;
            if (all)
                r.state |= 1;
        }
    pane.ForgetLoadedSectors();
    pane.RedrawAll();
    if (failedSector != SECTOR_EDIT_NONE)
        PromptMessage(IDS_WRITE_FAILED,
                      Format(LoadStringText(IDS_WRITE_FAILED), {std::to_string(failedSector),
                                                                GetSystemErrorText(failedError),
                                                                std::to_string(written.size())}),
                      MB_OK | MB_ICONEXCLAMATION);
    if (!unread.empty())
        PromptMessage(IDS_WRITE_UNREAD, Format(LoadStringText(IDS_WRITE_UNREAD), {RangesText(unread)}),
                      MB_OK | MB_ICONEXCLAMATION);
    if (!plan.unmapped.empty())
        PromptMessage(IDS_WRITE_OUTSIDE_CHAIN,
                      Format(LoadStringText(IDS_WRITE_OUTSIDE_CHAIN), {RangesText(plan.unmapped)}),
                      MB_OK | MB_ICONEXCLAMATION);
    return (int)written.size();
}

BOOL CSectorEditWnd::LoadFileAtCaret(const char* path)
{
    if (!m_editable || !path)
        return FALSE;
    HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        CloseHandle(file);
        return FALSE;
    }
    // An edit record holds at most INT_MAX bytes, twice.
    if (size.QuadPart > INT_MAX / 2) {
        CloseHandle(file);
        PromptMessage(IDS_FILE_TOO_LARGE, Format(LoadStringText(IDS_FILE_TOO_LARGE), {path}),
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    const DWORD length = (DWORD)size.QuadPart;
    std::vector<BYTE> bytes;
    try {
        bytes.resize((size_t)length + 10);
    } catch (const std::bad_alloc&) {
        CloseHandle(file);
        return FALSE;
    }
    DWORD total = 0;
    while (total < length) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + total, length - total, &got, nullptr) || got == 0)
            break;
        total += got;
    }
    CloseHandle(file);
    if (total < length)
        PromptMessage(IDS_FILE_SHORT_READ, Format(LoadStringText(IDS_FILE_SHORT_READ), {path}),
                      MB_OK | MB_ICONEXCLAMATION);
    WriteBytes(m_caret / 2, bytes.data(), (int)total, 1);
    Redraw();
    return total == length;
}
