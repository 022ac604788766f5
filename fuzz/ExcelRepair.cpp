// Any bytes as a damaged workbook: the stream rebuild and trim over them,
// the formula text of every FORMULA record's tokens and of the input as
// tokens, the raw scans over a memory source, and the sheet writers into a
// private folder. Every buffer handed out lies within the input's size.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/FileDrive.h"
#include "fuzz/InputVolume.h"
#include "office/Ole2Reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Formulas(const uint8_t* data, size_t size)
{
    char text[256];
    for (WORD version : {0x0500, 0x0600}) {
        if (COle2Reader::FormulaToText(data, (int)std::min<size_t>(size, 4096), text, sizeof text, version,
                                       (int)std::min<size_t>(size, 4096)))
            Check(strlen(text) < sizeof text);
    }
    // FORMULA records found by a plain walk.
    for (size_t at = 0; at + 4 <= size;) {
        WORD id = ReadLe16(data + at), n = ReadLe16(data + at + 2);
        if (at + 4 + n > size)
            break;
        if ((id == 0x0006 || id == 0x0406) && n >= 22) {
            int tokens = ReadLe16(data + at + 4 + 20);
            COle2Reader::FormulaToText(data + at + 4 + 22, std::min(tokens, n - 22), text, sizeof text, 0x0600,
                                       n - 22);
        }
        at += 4 + n;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (2u << 20))
        return 0;
    CFuzzFileDrive& drive = CFuzzFileDrive::Get();
    {
        std::vector<BYTE> out(size + 2 * 4112 + 16);
        LONG length = 0;
        if (COle2Reader::RebuildWorkbookStream(data, (LONG)size, out.data(), &length))
            Check(length > 0 && (size_t)length <= size + 2 * 4112 + 8);
        for (int n : {1, 2, 200}) {
            std::vector<BYTE> trimmed(size + 2 * (size_t)n + 8);
            if (COle2Reader::TrimWorkbookSheets(data, (LONG)size, n, trimmed.data(), &length))
                Check(length > 0 && (size_t)length <= trimmed.size());
        }
        LONG p = COle2Reader::FindFirstPptRecord(data, (LONG)size);
        Check(p >= -1 && p < (LONG)size);
    }
    Formulas(data, size);

    CInputVolume volume(data, size);
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, 0, 0))
        return 0;
    const LONGLONG fileSize = (LONGLONG)size;
    CFileRecord record;
    record.SetName("fuzz.xls");
    COle2Reader r;
    ULONGLONG globalsAt = 0;
    BYTE* globals = nullptr;
    DWORD globalsLength = 0;
    if (COle2Reader::FindGlobalsBof(&reader, fileSize, &globalsAt)) {
        Check(globalsAt % 512 == 0 && globalsAt < size);
        if (COle2Reader::ReadGlobalsSubstream(&reader, fileSize, globalsAt, &globals, &globalsLength))
            Check(globalsLength < size && globalsAt + globalsLength <= size);
    }
    ULONGLONG at = globals ? globalsAt : 0, found = 0;
    WORD version = 0;
    for (int n = 1; n <= 8 && COle2Reader::FindNextWorksheet(&reader, fileSize, at, &found, &version); ++n) {
        Check(found > at || (at == 0 && found >= 4));
        Check(found < size);
        BYTE* sheet = nullptr;
        DWORD sheetLength = 0;
        if (COle2Reader::ReadSheetSubstream(&reader, fileSize, found, &sheet, &sheetLength)) {
            Check(found + sheetLength <= size);
            if (globals)
                r.WriteSheetFiles("Q:\\", &record, globals, globalsLength, sheet, sheetLength, n);
        }
        free(sheet);
        at = found;
    }
    free(globals);
    BYTE* strings = nullptr;
    DWORD stringsLength = 0;
    if (COle2Reader::FindSharedStrings(&reader, fileSize, &strings, &stringsLength)) {
        Check(stringsLength <= size);
        char text[1025];
        for (DWORD i = 0; i < 4; ++i)
            COle2Reader::GetSharedString(strings, stringsLength, i, text, sizeof text);
    }
    r.WriteFormatSheets("Q:\\", &record, &reader, fileSize, strings, stringsLength);
    free(strings);
    (void)drive;
    return 0;
}
