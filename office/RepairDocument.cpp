// The repair engine's entry: grading a compound document's damage, and the
// Word, Excel and PowerPoint repairs with the steps they share.
#include "core/RawArray.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "office/Ole2Reader.h"
#include "office/RepairEntry.h"
#include "office/RepairSteps.h"
#include "platform/win32/Files.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/StructuredStorage.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace repairsteps;

void COle2Reader::Stage(IRepairProgress* status, UINT id)
{
    if (status)
        status->ShowStage(LoadStringText(id).c_str());
}

void COle2Reader::Progress(IRepairProgress* progress, int n)
{
    if (progress)
        progress->SetProgress(n);
}

int COle2Reader::AssessDamage(CEntryReader* reader, ULONGLONG fileSize, int taskKind, IRepairProgress* progress)
{
    const MainStream* m = MainStreamOf(taskKind);
    if (!m)
        return 11;
    if (!reader)
        return 5;
    COle2Reader r;
    int code = 10;
    Progress(progress, 0);
    BYTE header[512] = {};
    reader->ReadAt(header, 0, sizeof header);
    Progress(progress, 5);
    LONG size32 = ClampSize(fileSize);
    Buffers b;
    if (!HasOle2Header(header)) {
        ULONGLONG start = 0;
        DWORD count = 0;
        if (r.FindDirectoryStart(reader, fileSize, &start, &count) && count > 0) {
            Progress(progress, 15);
            ULONGLONG bytes = (ULONGLONG)count * 512;
            if (bytes > fileSize || !(b.dir = (BYTE*)malloc((size_t)bytes)))
                return 12;
            b.dirSize = (DWORD)reader->ReadAt(b.dir, start, (size_t)bytes);
            COle2DirRecord rec;
            if (FindMain(m, b.dir, b.dirSize, &rec)) {
                Progress(progress, 25);
                r.ScanFatSectors(reader, fileSize, &b.fat, &b.fatSize);
                Progress(progress, 40);
                if (!(b.stream = AllocateStream(rec.size, 4096)))
                    return 12;
                Progress(progress, 50);
                if (r.CopyStreamData(reader, size32, (const DWORD*)b.fat, (LONG)b.fatSize, b.stream, rec)) {
                    Progress(progress, 80);
                    code = CheckStreamContent(b.stream, (int)rec.size, m->kind, 1) ? 1 : 2;
                } else {
                    code = 3;
                }
            } else {
                Progress(progress, 60);
                code = r.ScanFatSectors(reader, fileSize, &b.fat, &b.fatSize) && b.fatSize ? 5 : 4;
            }
            Progress(progress, 90);
        } else {
            Progress(progress, 60);
            if (taskKind == 2) {
                ULONGLONG at = 0;
                code = FindGlobalsBof(reader, (LONGLONG)fileSize, &at) ? 4 : 5;
            } else if (r.CollectDirectorySectors(reader, fileSize, &b.dir, &b.dirSize) && b.dirSize) {
                code = 4;
            } else {
                code = r.ScanFatSectors(reader, fileSize, &b.fat, &b.fatSize) && b.fatSize ? 4 : 5;
            }
            Progress(progress, 70);
        }
    } else {
        Progress(progress, 25);
        bool ok = r.ReadDirectoryStream(reader, &b.dir, &b.dirSize);
        Progress(progress, 55);
        ok = r.ReadHeaderFat(reader, fileSize, header, &b.fat, &b.fatSize) && ok;
        Progress(progress, 65);
        COle2DirRecord rec;
        ok = ok && FindMain(m, b.dir, b.dirSize, &rec);
        if (ok) {
            Progress(progress, 75);
            if (!(b.stream = AllocateStream(rec.size, 4096)))
                return 12;
            if (r.CopyStreamDataChecked(reader, size32, header, (const DWORD*)b.fat, (LONG)b.fatSize, b.stream, rec)) {
                // A workbook is sound only when all its records are: the
                // content check trusts what lies past its first 4,000 bytes.
                if (CheckStreamContent(b.stream, (int)rec.size, m->kind, 1) &&
                    (m->kind != OLE2_STREAM_WORKBOOK || CheckWorkbookRecords(b.stream, (int)rec.size))) {
                    ULONGLONG at = 0;
                    code = taskKind != 2 || FindGlobalsBof(reader, (LONGLONG)fileSize, &at) ? 0 : 8;
                } else {
                    code = 9;
                }
            } else {
                code = 8;
            }
            Progress(progress, 95);
        } else {
            Progress(progress, 70);
            free(b.fat);
            b.fat = nullptr;
            b.fatSize = 0;
            bool fat = r.ReadHeaderFat(reader, fileSize, header, &b.fat, &b.fatSize) && b.fat && b.fatSize;
            Progress(progress, 90);
            code = fat ? 6 : 7;
            if (fileSize < 1024)
                code = 5;
        }
    }
    Progress(progress, 100);
    return code;
}

int COle2Reader::RepairDocument(CEntryReader* reader, const CFileRecord* record, int code, int kind, UINT codePage,
                                const char* folder, int salvage, const volatile LONG* cancel,
                                IRepairProgress* progress, IRepairProgress* status, void* dialog, int* written)
{
    m_dialog = dialog;
    m_written = 0;
    if (written)
        *written = 0;
    if (!reader || !record || kind < 1 || kind > 3 || codePage == 0 || !folder || !*folder)
        return 0;
    m_codePage = codePage;
    int result = kind == 1   ? RepairWord(reader, record, code, codePage, folder, salvage, cancel, progress, status)
                 : kind == 2 ? RepairExcel(reader, record, code, codePage, folder, salvage, cancel, progress, status)
                             : RepairPowerPoint(reader, record, code, codePage, folder, salvage, cancel, progress,
                                                status);
    if (written)
        *written = m_written;
    return result;
}

namespace repairsteps {
// The steps the three entries share, up to the validation of the main
// stream; b holds what was read.
SharedResult RunSharedSteps(COle2Reader& r, CEntryReader* reader, ULONGLONG fileSize, const BYTE* header,
                                   int code, const MainStream* m, const volatile LONG* cancel,
                                   IRepairProgress* progress, Buffers& b,
                                   void (*stage)(COle2Reader&, IRepairProgress*, UINT), IRepairProgress* status)
{
    SharedResult out;
    auto P = [&](int n) {
        if (progress)
            progress->SetProgress(n);
    };
    LONG size32 = ClampSize(fileSize);
    stage(r, status, 51390);
    P(10);
    bool headerRoad = code == 0 || (code >= 6 && code <= 9);
    bool scanRoad = code >= 1 && code <= 5;
    if (!headerRoad && !scanRoad)
        return out;
    if (headerRoad) {
        stage(r, status, 51391);
        if (r.ReadDirectoryStream(reader, &b.dir, &b.dirSize)) {
            stage(r, status, 51392);
            P(30);
            if (!r.ReadHeaderFat(reader, fileSize, header, &b.fat, &b.fatSize))
                r.ScanFatSectors(reader, fileSize, &b.fat, &b.fatSize);
            P(50);
            if (FindMain(m, b.dir, b.dirSize, &out.rec)) {
                if (!(b.stream = AllocateStream(out.rec.size, m->margin)))
                    return out;
                P(60);
                stage(r, status, 51393);
                P(80);
                if (r.CopyStreamDataChecked(reader, size32, header, (const DWORD*)b.fat, (LONG)b.fatSize, b.stream,
                                            out.rec))
                    scanRoad = false;
                else
                    scanRoad = true;
            } else {
                scanRoad = true;
            }
        } else {
            scanRoad = true;
        }
        if (scanRoad)
            b.FreeAll();
    }
    if (scanRoad) {
        stage(r, status, 51391);
        P(20);
        r.CollectDirectorySectors(reader, fileSize, &b.dir, &b.dirSize);
        P(30);
        r.ScanFatSectors(reader, fileSize, &b.fat, &b.fatSize);
        out.road = Road::Salvage;
        if (!b.dir || !b.dirSize)
            return out;
        P(40);
        if (!FindMain(m, b.dir, b.dirSize, &out.rec))
            return out;
        if (!(b.stream = AllocateStream(out.rec.size, m->margin))) {
            out.road = Road::Finish;
            return out;
        }
        P(50);
        if (!r.CopyStreamData(reader, size32, (const DWORD*)b.fat, (LONG)b.fatSize, b.stream, out.rec))
            return out;
    }
    (void)cancel;
    stage(r, status, 51392);
    P(60);
    out.passes = COle2Reader::CheckStreamContent(b.stream, (int)out.rec.size, m->kind, m->flag);
    out.road = Road::Validated;
    return out;
}

void StageThunk(COle2Reader& r, IRepairProgress* status, UINT id)
{
    (void)r;
    if (status)
        status->ShowStage(LoadStringText(id).c_str());
}
}

int COle2Reader::RepairExcel(CEntryReader* reader, const CFileRecord* record, int code, UINT codePage,
                             const char* folder, int salvage, const volatile LONG* cancel, IRepairProgress* progress,
                             IRepairProgress* status)
{
    (void)codePage;
    BYTE header[512];
    if (reader->ReadAt(header, 0, 512) != 512)
        return 0;
    const ULONGLONG fileSize = reader->GetSize();
    const LONGLONG size64 = (LONGLONG)fileSize;
    auto cancelled = [&] { return cancel && *cancel != 0; };
    Buffers b;
    SharedResult shared =
        RunSharedSteps(*this, reader, fileSize, header, code, MainStreamOf(2), cancel, progress, b, StageThunk, status);
    auto finish = [&] {
        b.FreeAll();
        Stage(status, 51394);
        Progress(progress, 100);
        return 1;
    };
    if (shared.road == Road::Finish)
        return finish();
    bool runCellData = true;
    if (shared.road == Road::Validated && !cancelled()) {
        const char* streamName = strcmp(shared.rec.name, "Workbook") == 0 ? "Workbook" : "Book";
        const char16_t* wideName = strcmp(shared.rec.name, "Workbook") == 0 ? u"Workbook" : u"Book";
        CString path = MakeOutputPath(folder, GetOutputName(record));
        (void)streamName;
        auto writeWorkbook = [&](const BYTE* data, DWORD length, bool withSummaries) {
            if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()))
                return false;
            WCHAR wide[1100];
            ToWide(path.GetString(), path.GetLength(), wide, 1100);
            Stage(status, 51393);
            Progress(progress, 70);
            IStorage* storage = nullptr;
            if (!CreateDocfile(wide, 1, &storage))
                return false;
            bool ok = WriteStream(storage, wideName, data, length);
            if (ok && withSummaries) {
                static const struct {
                    const char* name;
                    const char16_t* wide;
                    int kind;
                } summaries[] = {{"\005SummaryInformation", u"\005SummaryInformation", OLE2_STREAM_SUMMARY},
                                 {"\005DocumentSummaryInformation", u"\005DocumentSummaryInformation",
                                  OLE2_STREAM_DOC_SUMMARY}};
                for (int i = 0; i < 2 && ok; ++i) {
                    if (i == 1)
                        Progress(progress, 90);
                    COle2DirRecord s;
                    if (!FindDirectoryEntry(summaries[i].name, b.dir, b.dirSize, &s) || s.size <= 4096 ||
                        s.size > fileSize)
                        continue;
                    BYTE* copy = AllocateStream(s.size, 512);
                    if (!copy) {
                        ok = false;
                        break;
                    }
                    if (CopyStreamData(reader, ClampSize(fileSize), (const DWORD*)b.fat, (LONG)b.fatSize, copy, s) &&
                        CheckStreamContent(copy, (int)s.size, summaries[i].kind, 0))
                        WriteStream(storage, summaries[i].wide, copy, s.size);
                    free(copy);
                }
            }
            ReleaseInterface(storage);
            if (GetFileAttributes(path.GetString()) == INVALID_FILE_ATTRIBUTES)
                return false;
            ++m_written;
            return true;
        };
        if (shared.passes) {
            writeWorkbook(b.stream, shared.rec.size, true);
        } else {
            DWORD length = shared.rec.size;
            BYTE* rebuilt = (BYTE*)calloc(1, (size_t)length + 2 * 4112 + 4096 + 16);
            Progress(progress, 70);
            LONG outLength = 0;
            if (rebuilt && RebuildWorkbookStream(b.stream, (LONG)length, rebuilt, &outLength)) {
                Progress(progress, 80);
                writeWorkbook(rebuilt, (DWORD)std::max<LONG>(outLength, 4096), false);
            }
            free(rebuilt);
        }
        runCellData = salvage != 0;
    }
    // Sheet salvage.
    b.FreeAll();
    if (cancelled())
        return finish();
    Stage(status, 51391);
    Progress(progress, 40);
    ULONGLONG globalsAt = 0;
    BYTE* globals = nullptr;
    DWORD globalsLength = 0;
    if (FindGlobalsBof(reader, size64, &globalsAt)) {
        Stage(status, 51392);
        Progress(progress, 50);
        if (ReadGlobalsSubstream(reader, size64, globalsAt, &globals, &globalsLength)) {
            Stage(status, 51393);
            Progress(progress, 70);
            int n = 1;
            ULONGLONG position = globalsAt, found = 0;
            WORD version = 0;
            while (!cancelled() && FindNextWorksheet(reader, size64, position, &found, &version)) {
                BYTE* sheet = nullptr;
                DWORD sheetLength = 0;
                if (ReadSheetSubstream(reader, size64, found, &sheet, &sheetLength) && !cancelled()) {
                    WriteSheetFiles(folder, record, globals, globalsLength, sheet, sheetLength, n);
                    ++n;
                }
                free(sheet);
                position = found;
            }
            free(globals);
            Progress(progress, 90);
            if (!salvage)
                return finish();
        } else {
            runCellData = true;
        }
    } else {
        runCellData = true;
    }
    if (!runCellData && !salvage)
        return finish();
    if (cancelled())
        return finish();
    // Cell-data salvage.
    Stage(status, 51392);
    Progress(progress, 50);
    BYTE* strings = nullptr;
    DWORD stringsLength = 0;
    FindSharedStrings(reader, size64, &strings, &stringsLength);
    Stage(status, 51393);
    Progress(progress, 70);
    WriteFormatSheets(folder, record, reader, size64, strings, stringsLength);
    free(strings);
    return finish();
}

CRepairEntry* GetRepairEntryAt(CRawArray* array, int n)
{
    if (!array || !array->GetData() || n < 0 || n >= array->GetCount())
        return nullptr;
    return (CRepairEntry*)(array->GetData() + (size_t)n * sizeof(CRepairEntry));
}

int AddRepairEntry(CRawArray* array, const CRepairEntry& entry)
{
    if (!array)
        return 0;
    array->Add(&entry);
    return 1;
}
