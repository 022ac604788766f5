// The presentation repair: a new presentation around an intact main stream
// and its companion streams, or the main stream cut to its last complete
// edit, then the raw salvage.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"
#include "office/PptRecordWalk.h"
#include "office/RepairSteps.h"
#include "platform/win32/Files.h"

#include <cstring>
#include <string>
#include <vector>

using namespace repairsteps;
using pptwalk::Step;

namespace {
const WORD kDocument = 1000;
const WORD kMainMaster = 1016;
const WORD kSlide = 1006;
const WORD kExOleObjStg = 4113;
const WORD kUserEditAtom = 4085;
const WORD kPersistBlock = 6002;

// Where the first Document container and the last complete UserEditAtom
// lie; false without a Document container.
struct EditSpan {
    bool haveDocument = false;
    bool haveEdit = false;
    DWORD document = 0;
    DWORD edit = 0;
    DWORD editLength = 0;
    ULONGLONG editEnd = 0;
};

EditSpan FindEditSpan(const BYTE* buffer, DWORD length, DWORD start, bool unknownWhole)
{
    EditSpan s;
    pptwalk::WalkPptRecords(buffer, length, start, unknownWhole, [&](DWORD at, WORD type, DWORD size, int) {
        if (type == kDocument && !s.haveDocument) {
            s.haveDocument = true;
            s.document = at;
        } else if (type == kUserEditAtom && (ULONGLONG)at + 8 + size <= length) {
            s.haveEdit = true;
            s.edit = at;
            s.editLength = size;
            s.editEnd = (ULONGLONG)at + 8 + size;
        }
        return Step::Default;
    });
    return s;
}

// The persist directories' offsets and the edits' offsets of a stream cut
// to start at shift: each moved down by shift. Entries below shift point
// before the cut and stay.
void RebasePersistOffsets(BYTE* buffer, DWORD length, DWORD shift)
{
    auto move = [&](BYTE* p) {
        DWORD v = ReadLe32(p);
        if (v < shift)
            return;
        v -= shift;
        for (int b = 0; b < 4; ++b)
            p[b] = (BYTE)(v >> (8 * b));
    };
    pptwalk::WalkPptRecords(buffer, length, 0, false, [&](DWORD at, WORD type, DWORD size, int) {
        ULONGLONG end = std::min<ULONGLONG>((ULONGLONG)at + 8 + size, length);
        BYTE* d = buffer + at + 8;
        if (type == kPersistBlock) {
            ULONGLONG p = (ULONGLONG)at + 8;
            while (p + 4 <= end) {
                DWORD count = ReadLe32(buffer + p) >> 20;
                p += 4;
                for (DWORD i = 0; i < count && p + 4 <= end; ++i, p += 4)
                    move(buffer + p);
            }
        } else if (type == kUserEditAtom && (ULONGLONG)at + 8 + 16 <= end) {
            move(d + 8);
            move(d + 12);
        }
        return Step::Default;
    });
}
}

int COle2Reader::PptRecordKind(const BYTE* header)
{
    static int rows = 0;
    static const OLE2_RECORD_ROW* table = GetOle2RecordTable(OLE2_TABLE_POWERPOINT, &rows);
    WORD type = ReadLe16(header + 2);
    WORD row = FindRecordType(type, OLE2_TABLE_POWERPOINT);
    if (row != 0xFFFF && table && row < rows)
        return table[row].column1 == 1 ? 1 : 2;
    if (FindRecordRange(header) != 0xFFFF)
        return type <= 0xF005 || type == 0xF00D ? 3 : 4;
    return 0;
}

BOOL COle2Reader::BuildCurrentUser(BYTE* record, DWORD* length, DWORD capacity, DWORD offset)
{
    if (!record || !length || capacity < 53)
        return FALSE;
    memset(record, 0, 53);
    auto put16 = [&](int at, WORD v) {
        record[at] = (BYTE)v;
        record[at + 1] = (BYTE)(v >> 8);
    };
    auto put32 = [&](int at, DWORD v) {
        put16(at, (WORD)v);
        put16(at + 2, (WORD)(v >> 16));
    };
    put16(0, 0x0000);
    put16(2, 0x0FF6);
    put32(4, 31);
    put32(8, 20);
    put32(12, 0xE391C05F);
    put32(16, offset);
    put16(20, 7);
    put16(22, 0x03F4);
    record[24] = 3;
    record[25] = 0;
    put16(26, 0x0104);
    memcpy(record + 28, "Repaire", 7);
    put32(35, 8);
    for (int i = 0; i < 7; ++i)
        put16(39 + 2 * i, (WORD)"Repaire"[i]);
    *length = 53;
    return TRUE;
}

DWORD COle2Reader::FindUserEditOffset(const BYTE* buffer, DWORD length)
{
    if (!buffer)
        return 0;
    EditSpan s = FindEditSpan(buffer, length, 0, true);
    if (!s.haveDocument || !s.haveEdit || s.editEnd <= s.document + (ULONGLONG)s.editLength + 8)
        return 0;
    return (DWORD)(s.editEnd - s.document - s.editLength - 8);
}

BOOL COle2Reader::FindUserEditOffsetInBuffer(DWORD* offset, const BYTE* buffer, DWORD length)
{
    if (!buffer || !offset)
        return FALSE;
    EditSpan s = FindEditSpan(buffer, length, 0, false);
    if (!s.haveDocument || !s.haveEdit || s.edit < s.document)
        return FALSE;
    *offset = (DWORD)(s.editEnd - s.document - s.editLength - 8);
    return TRUE;
}

int COle2Reader::PatchPersistOffsets(BYTE* buffer, DWORD length)
{
    if (!buffer)
        return 0;
    bool master = false, slide = false, object = false, directory = false;
    DWORD masterAt = 0, slideAt = 0, objectAt = 0, directoryAt = 0;
    bool ok = pptwalk::WalkPptRecords(buffer, length, 0, false, [&](DWORD at, WORD type, DWORD size, int) {
        if (type == kMainMaster) {
            master = true;
            masterAt = at;
        } else if (type == kSlide) {
            slide = true;
            slideAt = at;
        } else if (type == kExOleObjStg) {
            object = true;
            objectAt = at;
        } else if (type == kPersistBlock) {
            // Persist ids 2, 3 and 4 at data bytes 8, 12 and 16.
            if (!master || !slide || !object || size < 20 || (ULONGLONG)at + 8 + 20 > length)
                return Step::Stop;
            directory = true;
            directoryAt = at;
            BYTE* d = buffer + at + 8;
            const DWORD values[3] = {objectAt, masterAt, slideAt};
            for (int i = 0; i < 3; ++i)
                for (int b = 0; b < 4; ++b)
                    d[8 + 4 * i + b] = (BYTE)(values[i] >> (8 * b));
        } else if (type == kUserEditAtom) {
            if (!directory || size < 16 || (ULONGLONG)at + 8 + 16 > length)
                return Step::Stop;
            BYTE* d = buffer + at + 8;
            for (int b = 0; b < 4; ++b)
                d[12 + b] = (BYTE)(directoryAt >> (8 * b));
        }
        return Step::Default;
    });
    return ok ? 1 : 0;
}

int COle2Reader::RepairPptStream(const char* dest, const CFileRecord* record, BYTE* buffer, DWORD length)
{
    if (!buffer || !record)
        return 0;
    LONG a = FindFirstPptRecord(buffer, (LONG)std::min<DWORD>(length, 0x7FFFFFFF));
    if (a < 0 || (DWORD)a >= length)
        return 0;
    EditSpan s = FindEditSpan(buffer, length, (DWORD)a, false);
    if (!s.haveDocument || !s.haveEdit || s.edit < s.document)
        return 0;
    const char* name = record->GetName();
    if (!name || !*name)
        name = record->m_shortName;
    CString path = MakeOutputPath(dest, (std::string("Repair_") + name).c_str());
    DWORD cut = (DWORD)(s.editEnd - s.document);
    DWORD offset = cut - s.editLength - 8;
    BYTE* start = buffer + s.document;
    // The cut keeps the document's own persist directory, moved with it.
    RebasePersistOffsets(start, cut, s.document);
    BYTE user[64];
    DWORD userLength = 0;
    BuildCurrentUser(user, &userLength, sizeof user, offset);
    const StreamOut streams[] = {{u"PowerPoint Document", start, cut}, {u"Current User", user, userLength}};
    return WriteCompoundOutput(path, streams, 2, true) ? 1 : 0;
}

int COle2Reader::RepairPowerPoint(CEntryReader* reader, const CFileRecord* record, int code, UINT codePage,
                                  const char* folder, int salvage, const volatile LONG* cancel,
                                  IRepairProgress* progress, IRepairProgress* status)
{
    (void)codePage;
    BYTE header[512];
    if (reader->ReadAt(header, 0, 512) != 512)
        return 0;
    const ULONGLONG fileSize = reader->GetSize();
    auto cancelled = [&] { return cancel && *cancel != 0; };
    Buffers b;
    SharedResult shared =
        RunSharedSteps(*this, reader, fileSize, header, code, MainStreamOf(3), cancel, progress, b, StageThunk, status);
    auto finish = [&] {
        b.FreeAll();
        Stage(status, 51394);
        Progress(progress, 100);
        return 1;
    };
    if (shared.road == Road::Finish)
        return finish();
    bool runSalvage = true;
    if (shared.road == Road::Validated) {
        const DWORD length = shared.rec.size;
        if (shared.passes) {
            CString path = MakeOutputPath(folder, GetOutputName(record));
            if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()) || cancelled())
                return finish();
            Stage(status, 51393);
            Progress(progress, 70);
            // The companion streams, each copied and checked.
            COle2DirRecord root;
            bool haveRoot = FindDirectoryEntry("Root Entry", b.dir, b.dirSize, &root) != 0;
            static const struct {
                const char* name;
                LPCWSTR wide;
                int kind;
            } companions[] = {{"Current User", u"Current User", OLE2_STREAM_CURRENT_USER},
                              {"Pictures", u"Pictures", OLE2_STREAM_PICTURES},
                              {"\005SummaryInformation", u"\005SummaryInformation", OLE2_STREAM_SUMMARY}};
            std::vector<BYTE> copies[3];
            std::vector<StreamOut> streams = {{u"PowerPoint Document", b.stream, length}};
            bool haveUser = false;
            for (int i = 0; i < 3; ++i) {
                COle2DirRecord s;
                if (!haveRoot || !FindDirectoryEntry(companions[i].name, b.dir, b.dirSize, &s) || s.size > fileSize)
                    continue;
                copies[i].assign((size_t)std::max<ULONGLONG>((ULONGLONG)s.size + 4096,
                                                             ((ULONGLONG)s.size + 511) / 512 * 512 + 512),
                                 0);
                bool copied;
                DWORD size = s.size;
                if (s.size >= 4096)
                    copied = CopyStreamData(reader, ClampSize(fileSize), (const DWORD*)b.fat, (LONG)b.fatSize,
                                            copies[i].data(), s);
                else
                    copied = ReadSmallStream(reader, ClampSize(fileSize), (const DWORD*)b.fat, (LONG)b.fatSize,
                                             copies[i].data(), &size, s, root);
                if (copied && CheckStreamContent(copies[i].data(), (int)size, companions[i].kind, 0)) {
                    streams.push_back({companions[i].wide, copies[i].data(), size});
                    haveUser = haveUser || i == 0;
                }
            }
            BYTE user[64];
            DWORD userLength = 0;
            if (!haveUser && BuildCurrentUser(user, &userLength, sizeof user, FindUserEditOffset(b.stream, length)))
                streams.insert(streams.begin() + 1, {u"Current User", user, userLength});
            if (!WriteCompoundOutput(path, streams.data(), (int)streams.size(), false))
                return finish();
        } else {
            Stage(status, 51393);
            Progress(progress, 70);
            RepairPptStream(folder, record, b.stream, length);
        }
        runSalvage = salvage != 0;
    }
    b.FreeAll();
    if (runSalvage && !cancelled()) {
        Progress(progress, 80);
        SalvagePowerPoint(folder, record, reader);
    }
    return finish();
}
