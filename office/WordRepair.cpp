// The Word document repair: a new document around an intact main stream,
// then the raw salvage of the texts of every Word document in the file (or
// its text runs), its pictures and its embedded drawings, presentations and
// workbooks.
#include "core/CancelPump.h"
#include "core/CheckedFile.h"
#include "core/TextRuns.h"
#include "engine/EntryReader.h"
#include "engine/EntryStream.h"
#include "engine/FileRecord.h"
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"
#include "office/RepairSteps.h"
#include "office/SalvageScan.h"
#include "platform/win32/Files.h"
#include "platform/win32/StdioFiles.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace repairsteps;

namespace {
// Bytes of the document header that ExtractWordText reads at once; with fewer left in the file it
// gives up.
const size_t kFibRead = 898;

CString Join(const char* folder, const char* name)
{
    return COle2Reader::MakeOutputPath(folder, name);
}

// The result of CreateDirectory is not looked at, so a folder left by an earlier find serves as
// well as a new one. An empty path means that no name could be made.
CString Folder(const char* parent, const char* name)
{
    CString path = Join(parent, name);
    if (!path.IsEmpty())
        CreateDirectory(path.GetString(), nullptr);
    return path;
}

CString Numbered(const char* folder, const char* format, int n)
{
    char name[64];
    snprintf(name, sizeof name, format, n);
    return Join(folder, name);
}

int ZeroCount(const BYTE* p, size_t n)
{
    int zeros = 0;
    for (size_t i = 0; i < n; ++i)
        zeros += p[i] == 0;
    return zeros;
}

// Handed to RunSharedSteps as its stage callback, so that the dialog gets a message pumped before
// each stage is shown.
void WordStage(COle2Reader& r, IRepairProgress* status, UINT id)
{
    r.PumpDialog();
    StageThunk(r, status, id);
}
}

void COle2Reader::PumpDialog()
{
    if (m_dialog)
        PumpOneMessage((CWnd*)m_dialog);
}

BOOL COle2Reader::IsWordMagic(WORD value)
{
    return value == 0x8098 || value == 0x8099 || value == 0xA59B || value == 0xA59C || value == 0xA5DB ||
           value == 0xA5DC || value == 0xA5EC || (value >= 0xA691 && value <= 0xA699);
}

BOOL COle2Reader::IsWordVersion(WORD value)
{
    // Word 97 writes 193; later writers (up to 0x112) keep the layout.
    return value >= 101 && value <= 0x112;
}

// True when fewer than one in five characters are question marks: of 10 characters one passes (5 <
// 10) and two fail (10 < 10). The product is taken in 64 bits so that a large count cannot wrap.
// An empty text passes.
BOOL COle2Reader::IsMostlyConvertible(const char* text, DWORD length)
{
    if (!text || length == 0)
        return TRUE;
    DWORD unknown = 0;
    for (DWORD i = 0; i < length; ++i)
        unknown += text[i] == '?';
    return (ULONGLONG)unknown * 5 < length;
}

// Turns the raw text of a document into 8-bit text with CR as the line end. The buffer must hold
// count + 256 bytes. Text counts as UTF-16 when flagged so or when at least a quarter of its bytes
// are zero, as 25 in 100; if its conversion is too poor or too long, the bytes are taken one by
// one instead.
BOOL COle2Reader::SplitWordText(BOOL farEast, const BYTE* bytes, DWORD count, char* buffer, DWORD* length)
{
    if (!buffer || !length)
        return FALSE;
    *length = 0;
    if (!bytes)
        return TRUE;
    // Text pieces of later writers hold UTF-16 without the far-east flag;
    // 8-bit text holds no zero bytes.
    if (!farEast && count >= 2 && (ULONGLONG)ZeroCount(bytes, count) * 4 >= count)
        farEast = TRUE;
    if (farEast) {
        std::string out;
        std::vector<WCHAR> line;
        auto flush = [&] {
            if (!line.empty()) {
                // Starts zeroed, with two bytes for a unit and one for the terminator. The append
                // below stops at the first zero byte.
                std::vector<char> narrow(line.size() * 2 + 1);
                int n = ToNarrow(line.data(), (int)line.size(), narrow.data(), (int)narrow.size());
                (void)n;
                out += narrow.data();
            }
            line.clear();
        };
        // Stops before an odd last byte, which cannot form a unit.
        for (DWORD i = 0; i + 1 < count; i += 2) {
            WCHAR unit = (WCHAR)ReadLe16(bytes + i);
            // These units end a line: what was gathered is converted, then a single CR stands for
            // the unit itself.
            if (unit == 7 || unit == 11 || unit == 12 || unit == 13 || unit == 14) {
                flush();
                out += '\r';
            } else {
                line.push_back(unit);
            }
        }
        flush();
        // The size limit is the room the caller allocates, so the copy cannot run over the buffer.
        if (IsMostlyConvertible(out.data(), (DWORD)out.size()) && out.size() <= (size_t)count + 256) {
            memcpy(buffer, out.data(), out.size());
            *length = (DWORD)out.size();
            return TRUE;
        }
    }
    // Gives one byte out for one byte in, so the result fits in count bytes. Control bytes, tabs
    // included, become CR.
    DWORD n = 0;
    for (DWORD i = 0; i < count; ++i)
        buffer[n++] = bytes[i] < 32 ? '\r' : (char)bytes[i];
    *length = n;
    return TRUE;
}

// Expects the reader at the start of a document. On success the caller owns *text and must release
// it with free, *end is the file position after the text, and the reader stands there. On failure
// after the argument check *text is null.
BOOL COle2Reader::ExtractWordText(CEntryReader* reader, char** text, DWORD* length, ULONGLONG* end)
{
    if (!reader || !text || !length || !end)
        return FALSE;
    *text = nullptr;
    *length = 0;
    const ULONGLONG start = reader->GetPosition();
    const ULONGLONG fileSize = reader->GetSize();
    BYTE fib[kFibRead];
    if (reader->Read(fib, kFibRead) != kFibRead || !IsPlausibleFib(fib, 0))
        return FALSE;
    // Both offsets count from the start of the document, not of the file, which is why start is
    // added to them below.
    DWORD fcMin = ReadLe32(fib + 0x18), fcMac = ReadLe32(fib + 0x1C);
    if (fcMac < fcMin)
        return FALSE;
    DWORD count = fcMac - fcMin;
    // Tested before anything is allocated, so a damaged header cannot ask for more memory than the
    // file has bytes. The sum is 64-bit and does not wrap.
    if (count == 0 || count > fileSize || start + fcMin + (ULONGLONG)count > fileSize)
        return FALSE;
    std::vector<BYTE> bytes(count);
    if (reader->ReadAt(bytes.data(), start + fcMin, count) != count)
        return FALSE;
    // The 256 spare bytes are the ones SplitWordText counts on in its size test.
    char* out = (char*)malloc((size_t)count + 256);
    if (!out)
        return FALSE;
    DWORD n = 0;
    SplitWordText((ReadLe16(fib + 0x0A) & 0x4000) != 0, bytes.data(), count, out, &n);
    *text = out;
    *length = n;
    *end = start + fcMin + count;
    reader->Seek(*end);
    return TRUE;
}

// Copies a picture of unknown length: from offset up to the end mark, in steps that follow the
// 512-byte boundaries of the file. It counts as written once the file is open, even if no end mark
// turns up.
BOOL COle2Reader::WriteInsertedPng(const char* path, CEntryReader* reader, ULONGLONG offset)
{
    CString target(path);
    if (target.IsEmpty() || !ConfirmOverwrite(path))
        return FALSE;
    FILE* file = win_fopen(path, "wb");
    if (!file)
        return FALSE;
    ++m_written;
    // The type and checksum of the IEND chunk, which closes a PNG. The copy includes these eight
    // bytes.
    static const BYTE kEnd[8] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    BYTE window[1024];
    // The first part up to the next 512-byte boundary, unless it ends there.
    ULONGLONG at = offset;
    // For offset 1000 the remainder is 488, so head is 24 and 31 bytes are read. The 7 extra bytes
    // let a mark that starts on the last byte of the head be seen whole.
    size_t head = (size_t)(512 - offset % 512);
    size_t got = reader->ReadAt(window, at, std::min<size_t>(head + 7, sizeof window));
    for (size_t p = 0; p + 8 <= got && p < head; ++p)
        if (memcmp(window + p, kEnd, 8) == 0) {
            win_fwrite(window, 1, p + 8, file);
            win_fclose(file);
            return TRUE;
        }
    win_fwrite(window, 1, std::min(got, head), file);
    at += head;
    // The picture ends with the file at the latest.
    const ULONGLONG fileSize = reader->GetSize();
    while (at < fileSize) {
        // Reads two blocks but moves on by one, so that a mark lying across the boundary is still
        // found by the search in the first block.
        got = reader->ReadAt(window, at, (size_t)std::min<ULONGLONG>(sizeof window, fileSize - at));
        bool found = false;
        for (size_t p = 0; p < 512 && p + 8 <= got; ++p)
            if (memcmp(window + p, kEnd, 8) == 0) {
                win_fwrite(window, 1, p + 8, file);
                found = true;
                break;
            }
        if (found || got < sizeof window)
            break;
        // Compressed data has about two zero bytes in 512 (one in 256). A block with ten or more
        // is taken as not belonging to the picture and left out, and the copy goes on behind it.
        if (ZeroCount(window, 512) < 10)
            win_fwrite(window, 1, 512, file);
        at += 512;
    }
    win_fclose(file);
    return TRUE;
}

// Expects the reader at the "JFIF" text, which lies six bytes after the start of a JPEG. With a
// usable length in front of the picture it copies exactly that many bytes; otherwise it copies
// blocks until one looks empty.
BOOL COle2Reader::WriteInsertedJpeg(const char* path, CEntryReader* reader)
{
    const ULONGLONG x = reader->GetPosition();
    const ULONGLONG fileSize = reader->GetSize();
    if (x < 6 || !path || !*path)
        return FALSE;
    const ULONGLONG j = x - 6;
    BYTE start[1024];
    size_t got = reader->ReadAt(start, j, sizeof start);
    if (got < 3 || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF)
        return FALSE;
    DWORD length = 0;
    BYTE header[1024];
    size_t headerGot = 0;
    // The header is read from 337 bytes before the picture, so header[337] is the picture's first
    // byte and "JFIF" is expected at 337 + 6 = 343. The length is in the first four bytes.
    if (j >= 337) {
        headerGot = reader->ReadAt(header, j - 337, sizeof header);
        if (headerGot >= 4)
            length = ReadLe32(header);
    }
    if (length == 0 || length > fileSize) {
        // Copy without a length, up to a step with 20 or more zero bytes.
        if (!ConfirmOverwrite(path))
            return FALSE;
        FILE* file = win_fopen(path, "wb");
        if (!file)
            return FALSE;
        ++m_written;
        ULONGLONG at = j;
        size_t head = (size_t)(512 - j % 512);
        BYTE window[1024];
        got = reader->ReadAt(window, at, head);
        win_fwrite(window, 1, got, file);
        at += head;
        // Steps of 512 bytes, each with the next 512 behind it, read and
        // written a piece at a time.
        const size_t kPiece = 64 * 1024;
        // Holds 128 steps and 512 bytes more, so that the last step of a piece has its follower in
        // memory too. When the first read came up short the vector stays empty and the loop does
        // not run.
        std::vector<BYTE> piece(got == head ? kPiece + 512 : 0);
        while (got == head) {
            size_t n = reader->ReadAt(piece.data(), at, piece.size());
            size_t steps = 0;
            bool zeros = false;
            while (steps * 512 < kPiece && steps * 512 + 1024 <= n) {
                ++steps;
                // The step is counted before this test, so the block with the zeros is still
                // written as the last one.
                if (ZeroCount(piece.data() + (steps - 1) * 512, 512) >= 20) {
                    zeros = true;
                    break;
                }
            }
            win_fwrite(piece.data(), 1, steps * 512, file);
            if (zeros || steps * 512 < kPiece)
                break;
            at += kPiece;
        }
        win_fclose(file);
        return TRUE;
    }
    // 347 bytes are needed for the four compared at 343. A length without a picture behind it at
    // the expected place is not believed.
    if (headerGot < 347 || header[337] != 0xFF || header[338] != 0xD8 || header[339] != 0xFF ||
        memcmp(header + 343, "JFIF", 4) != 0)
        return FALSE;
    std::vector<WCHAR> wide;
    // This text serves as a check and does not name the output. If narrowing leaves a question
    // mark in it, the header is rejected.
    for (size_t i = 0; i < 388 && 124 + 2 * i + 1 < headerGot; ++i) {
        WCHAR c = (WCHAR)ReadLe16(header + 124 + 2 * i);
        if (!c)
            break;
        wide.push_back(c);
    }
    std::vector<char> narrow(wide.size() * 2 + 1);
    ToNarrow(wide.data(), (int)wide.size(), narrow.data(), (int)narrow.size());
    if (strchr(narrow.data(), '?'))
        return FALSE;
    if (j + length > fileSize)
        return FALSE;
    std::vector<BYTE> data(length);
    if (reader->ReadAt(data.data(), j, length) != length)
        return FALSE;
    return WriteOutputFile(CString(path), data.data(), length);
}

// Wraps length bytes from the reader's position as the single stream of a new compound file. A
// drawing that would run past the end of the file is refused, not cut.
BOOL COle2Reader::WriteInsertedVisio(const char* path, CEntryReader* reader, DWORD length)
{
    const ULONGLONG at = reader->GetPosition();
    if (at + length > reader->GetSize())
        return FALSE;
    std::vector<BYTE> data(length);
    if (reader->ReadAt(data.data(), at, length) != length)
        return FALSE;
    const StreamOut streams[] = {{u"VisioDocument", data.data(), length}};
    return WriteCompoundOutput(CString(path), streams, 1, true);
}

// Expects the reader at the first record of a presentation. A record has an 8-byte header whose
// last four bytes give the length of its body, so one with a body of 40 bytes is followed by the
// next after 48. The first two records must be of types 1000 and 1016 before the longer walk is
// tried.
BOOL COle2Reader::WriteInsertedPresentation(const char* path, CEntryReader* reader)
{
    const ULONGLONG start = reader->GetPosition();
    const ULONGLONG fileSize = reader->GetSize();
    BYTE h[8];
    if (reader->ReadAt(h, start, 8) != 8 || ReadLe16(h) != 0x000F || ReadLe16(h + 2) != 1000)
        return FALSE;
    ULONGLONG next = start + 8 + (ULONGLONG)ReadLe32(h + 4);
    if (reader->ReadAt(h, next, 8) != 8 || ReadLe16(h) != 0x000F || ReadLe16(h + 2) != 1016)
        return FALSE;
    ULONGLONG total = 0;
    // Adds up the records that follow each other. A type not listed ends the presentation, while a
    // listed type with the wrong first word rejects the whole find.
    for (;;) {
        if (reader->ReadAt(h, start + total, 8) != 8)
            break;
        WORD vi = ReadLe16(h), type = ReadLe16(h + 2);
        WORD expected;
        if (type == 1000 || type == 1006 || type == 1008 || type == 1016 || type == 4041)
            expected = 0x000F;
        else if (type == 4085 || type == 6002)
            expected = 0;
        else
            break;
        if (vi != expected)
            return FALSE;
        total += 8 + (ULONGLONG)ReadLe32(h + 4);
        if (total > fileSize)
            return FALSE;
    }
    if (total == 0 || start + total > fileSize)
        return FALSE;
    std::vector<BYTE> data((size_t)total);
    if (reader->ReadAt(data.data(), start, (size_t)total) != total)
        return FALSE;
    reader->Seek(start + total);
    DWORD offset = 0, userLength = 0;
    BYTE user[64];
    // The second stream is built from the offset of the user edit found in the data, so without
    // one no file is written.
    if (FindUserEditOffsetInBuffer(&offset, data.data(), (DWORD)total) &&
        BuildCurrentUser(user, &userLength, sizeof user, offset)) {
        const StreamOut streams[] = {{u"PowerPoint Document", data.data(), (DWORD)total},
                                     {u"Current User", user, userLength}};
        WriteCompoundOutput(CString(path), streams, 2, true);
    }
    return TRUE;
}

namespace {
// The length of the workbook records from at on, the end of its last EOF
// record (0 for none) over the bytes when data is given.
ULONGLONG WalkWorkbook(CEntryReader* reader, ULONGLONG at, const BYTE* data, ULONGLONG length, ULONGLONG* lastEof)
{
    // Total grows by whole records and is both the result and the position of the next header. Two
    // record kinds are mixed here: workbook records with a 4-byte header and others with an 8-byte
    // one.
    ULONGLONG total = 0;
    if (lastEof)
        *lastEof = 0;
    for (;;) {
        BYTE h[8];
        size_t got;
        if (data) {
            // The inner minimum keeps the subtraction from wrapping should total ever exceed
            // length; got is then 0 and the walk ends.
            got = (size_t)std::min<ULONGLONG>(8, length - std::min(length, total));
            memcpy(h, data + total, got);
        } else {
            got = reader->ReadAt(h, at + total, 8);
        }
        if (got < 4)
            break;
        WORD type = ReadLe16(h), size = ReadLe16(h + 2);
        if (IsBiffRecord(type)) {
            if (size > 8224)
                break;
            // Over bytes in memory a record with a cut-off body is not counted. Over the reader
            // this is not tested, so the caller has to limit the total to the file.
            if (data && total + 4 + size > length)
                break;
            total += 4 + (ULONGLONG)size;
            // An end record closes one part of a workbook and more parts can follow, so the walk
            // goes on and the last one found stands.
            if (type == 10 && size == 0 && lastEof)
                *lastEof = total;
            continue;
        }
        if (got < 8 || COle2Reader::FindRecordRange(h) == 0xFFFF)
            break;
        ULONGLONG next = total + 8 + (ULONGLONG)ReadLe32(h + 4);
        if (data && next > length)
            break;
        total = next;
    }
    return total;
}
}

// Walks the records twice: over the reader to learn how much to load, then over the loaded bytes
// to find the last end record. The output is cut there, and without such a record nothing is
// written. The reader is left after the loaded bytes.
BOOL COle2Reader::WriteInsertedWorkbook(const char* path, CEntryReader* reader)
{
    const ULONGLONG start = reader->GetPosition();
    const ULONGLONG fileSize = reader->GetSize();
    // Limits the walk to what is left of the file, since its last record may claim a body beyond
    // the end.
    ULONGLONG total = std::min(WalkWorkbook(reader, start, nullptr, 0, nullptr), fileSize - std::min(fileSize, start));
    if (total <= 3)
        return FALSE;
    std::vector<BYTE> data((size_t)total);
    size_t got = reader->ReadAt(data.data(), start, (size_t)total);
    reader->Seek(start + got);
    ULONGLONG end = 0;
    WalkWorkbook(nullptr, 0, data.data(), got, &end);
    if (end == 0)
        return FALSE;
    const StreamOut streams[] = {{u"Workbook", data.data(), (DWORD)end}};
    return WriteCompoundOutput(CString(path), streams, 1, true);
}

namespace {
const BYTE kPng[16] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52};
const BYTE kJfif[4] = {'J', 'F', 'I', 'F'};
const char kVisio[] = "Visio (TM) Drawing";
const BYTE kPresentation[4] = {0x0F, 0x00, 0xE8, 0x03};
const BYTE kWorkbook[4] = {0x09, 0x08, 0x10, 0x00};
// The signatures of the passes from the picture pass on, in their order.
const salvagescan::Signature kWordSignatures[] = {
    {kPng, sizeof kPng}, {kJfif, sizeof kJfif}, {(const BYTE*)kVisio, 18}, {kPresentation, 4}, {kWorkbook, 4}};
// A table index plus this number is the pass that handles the signature. The order of the table
// and of the pass constants must therefore stay the same.
const int kFirstSignaturePass = COle2Reader::WORD_PASS_PNG;
}

// Tests one block for the start of a document, writes its text, and returns where the walk goes
// on. A text ending at 5000 continues at 5120, the next block boundary; the result is at least one
// block further, so the walk moves on even after a short text. Refusing to overwrite returns
// kNone. The number *k goes up after a text is handed to the writer.
ULONGLONG COle2Reader::WordTextBlock(const char* folder, const char* stem, CEntryReader* reader, ULONGLONG at,
                                     const BYTE* p, int* k, bool* wroteAny)
{
    BYTE block[1024];
    if (IsWordMagic(ReadLe16(p)) && IsWordVersion(ReadLe16(p + 2)) && reader->ReadAt(block, at, 1024) == 1024 &&
        CheckWordStream(block, 1024, 0)) {
        reader->Seek(at);
        char* text = nullptr;
        DWORD length = 0;
        ULONGLONG end = 0;
        if (ExtractWordText(reader, &text, &length, &end) && length >= 1) {
            char name[300];
            snprintf(name, sizeof name, "TXT_%s%d.doc", stem, *k);
            CString path = Join(folder, name);
            if (path.IsEmpty() || !ConfirmOverwrite(path.GetString())) {
                free(text);
                return salvagescan::kNone;
            }
            WriteOutputFile(path, text, length, false);
            *wroteAny = true;
            ++*k;
            free(text);
            // On with the block after the text: documents start on block
            // boundaries.
            return std::max(at + 512, (end + 511) / 512 * 512);
        }
        // Either null after a failed extraction or a text of length zero; free accepts both.
        free(text);
    }
    return at + 512;
}

// Hands one find to its writer and returns where the search goes on. The counter goes up even if
// the writer turns the find down, so the numbers of the files can have gaps.
ULONGLONG COle2Reader::WordSignatureFound(int pass, const char* folder, CEntryReader* reader, ULONGLONG at,
                                          int* counter)
{
    const ULONGLONG fileSize = reader->GetSize();
    switch (pass) {
    case WORD_PASS_PNG: {
        CString image = Folder(folder, "Image");
        WriteInsertedPng(Numbered(image.GetString(), "inserted%d.png", *counter).GetString(), reader, at);
        ++*counter;
        return at + 1;
    }
    case WORD_PASS_JPEG: {
        CString image = Folder(folder, "Image");
        // The JPEG writer takes the place of the find from the reader's position, unlike the PNG
        // writer, which is given the offset.
        reader->Seek(at);
        WriteInsertedJpeg(Numbered(image.GetString(), "inserted%d.jpg", *counter).GetString(), reader);
        ++*counter;
        return at + 1;
    }
    case WORD_PASS_VISIO: {
        BYTE l[4];
        if (reader->ReadAt(l, at + 28, 4) != 4)
            return at + 1;
        // The drawing gives its length 28 bytes after the start of its signature. One larger than
        // the file skips the find before a folder is made or a number used.
        DWORD length = ReadLe32(l);
        if (length > fileSize)
            return at + 1;
        CString object = Folder(folder, "Object");
        reader->Seek(at);
        WriteInsertedVisio(Numbered(object.GetString(), "inserted%d.vsd", *counter).GetString(), reader, length);
        ++*counter;
        return at + 1;
    }
    case WORD_PASS_PRESENTATION: {
        CString object = Folder(folder, "Object");
        reader->Seek(at);
        WriteInsertedPresentation(Numbered(object.GetString(), "inserted%d.ppt", *counter).GetString(), reader);
        ++*counter;
        return at + 1;
    }
    case WORD_PASS_WORKBOOK: {
        CString object = Folder(folder, "Object");
        reader->Seek(at);
        bool written = WriteInsertedWorkbook(Numbered(object.GetString(), "inserted%d.xls", *counter).GetString(),
                                             reader);
        ++*counter;
        // Goes on behind a written workbook, since its sheets can start with the same signature
        // and would come out again as workbooks of their own.
        return written ? std::max(reader->GetPosition(), at + 1) : at + 1;
    }
    default:
        return at + 1;
    }
}

// Writes below a folder named after the file: first the document texts, then the text runs if
// there were none, then the pictures and objects. A failure in either text step ends the salvage
// before the pictures.
BOOL COle2Reader::SalvageWord(const char* dest, const CFileRecord* record, CEntryReader* reader,
                              const volatile LONG* cancel, UINT codePage)
{
    (void)cancel;
    if (!reader)
        return FALSE;
    m_objectList.clear();
    std::string stem = GetOutputStem(record);
    CString folder = Folder(dest, stem.c_str());
    if (folder.IsEmpty())
        return FALSE;
    // One walk: the texts as it goes, the signature finds kept for the
    // passes after the text runs.
    const ULONGLONG fileSize = reader->GetSize();
    const size_t signatures = sizeof kWordSignatures / sizeof kWordSignatures[0];
    salvagescan::CSignatureWalk walk(kWordSignatures, signatures);
    bool wroteText = false;
    int k = 1;
    if (!walk.Walk(reader, fileSize, 0, 0, 4, [&](ULONGLONG at, const BYTE* p, size_t) {
            return WordTextBlock(folder.GetString(), stem.c_str(), reader, at, p, &k, &wroteText);
        }))
        return FALSE;
    if (!RunWordSalvagePass(WORD_PASS_TEXT_RUNS, folder.GetString(), stem.c_str(), reader, codePage, &wroteText))
        return FALSE;
    // Numbers start again at 1 for each signature, so inserted1.png and inserted1.jpg can stand
    // side by side.
    for (size_t s = 0; s < signatures; ++s) {
        int counter = 1;
        salvagescan::FollowHits(reader, fileSize, walk, s, kWordSignatures[s], [&](ULONGLONG at) {
            return WordSignatureFound(kFirstSignaturePass + (int)s, folder.GetString(), reader, at, &counter);
        });
    }
    return TRUE;
}

// Runs a single pass by itself. SalvageWord uses it for the text runs, having gathered the
// signature finds in its own walk; a signature pass called here scans the file again for its one
// signature.
BOOL COle2Reader::RunWordSalvagePass(int pass, const char* folder, const char* stem, CEntryReader* reader,
                                     UINT codePage, bool* wroteText)
{
    const ULONGLONG fileSize = reader->GetSize();
    if (pass == WORD_PASS_TEXT) {
        int k = 1;
        salvagescan::CSignatureWalk walk(nullptr, 0);
        return walk.Walk(reader, fileSize, salvagescan::kNone, 0, 4, [&](ULONGLONG at, const BYTE* p, size_t) {
            return WordTextBlock(folder, stem, reader, at, p, &k, wroteText);
        });
    }
    if (pass == WORD_PASS_TEXT_RUNS) {
        // The runs are a fallback: once a document text has been written they are left out, and
        // that counts as success.
        if (*wroteText)
            return TRUE;
        // Every run of readable characters instead.
        reader->Seek(0);
        CEntryStream stream;
        stream.OverReader(reader);
        CString path = Join(folder, (std::string("TXT_") + stem + ".doc").c_str());
        if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()))
            return FALSE;
        if (!stream.ByteStream::Open())
            return FALSE;
        CCheckedFile file;
        if (!file.Open(path.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
            return FALSE;
        TextRunOptions options;
        options.codePage = (LONG)codePage;
        options.acceptHangul = 1;
        options.acceptHanja = 1;
        options.acceptJamo = 0;
        int produced = ExtractTextRuns(&stream, nullptr, &file, 0, 2, options);
        // Closed before the result is looked at, so that the file is no longer in use when it has
        // to be removed.
        file.Close();
        // A failed extraction leaves no cut-short file; the other passes go on.
        if (produced < 0)
            win_remove(path.GetString());
        else
            ++m_written;
        reader->Seek(0);
        return TRUE;
    }
    // A number outside the signature passes does nothing and succeeds. The test also guards the
    // table index below.
    if (pass < kFirstSignaturePass || pass > WORD_PASS_WORKBOOK)
        return TRUE;
    const salvagescan::Signature& signature = kWordSignatures[pass - kFirstSignaturePass];
    int counter = 1;
    salvagescan::ScanSignature(reader, fileSize, signature.bytes, signature.length, [&](ULONGLONG at) {
        return WordSignatureFound(pass, folder, reader, at, &counter);
    });
    return TRUE;
}

// Returns 0 only when the first 512 bytes cannot be read, and 1 otherwise, also after a cancel or
// a refused overwrite. The shared steps fill the buffers and choose the road; a new document is
// built if the main stream passed, and the raw salvage comes last.
int COle2Reader::RepairWord(CEntryReader* reader, const CFileRecord* record, int code, UINT codePage,
                            const char* folder, int salvage, const volatile LONG* cancel, IRepairProgress* progress,
                            IRepairProgress* status)
{
    BYTE header[512];
    if (reader->ReadAt(header, 0, 512) != 512)
        return 0;
    const ULONGLONG fileSize = reader->GetSize();
    auto cancelled = [&] { return cancel && *cancel != 0; };
    Buffers b;
    SharedResult shared =
        RunSharedSteps(*this, reader, fileSize, header, code, MainStreamOf(1), cancel, progress, b, WordStage, status);
    // The common way out once the buffers exist. After the salvage FreeAll runs here for the
    // second time, so it has to bear repeated calls.
    auto finish = [&] {
        b.FreeAll();
        PumpDialog();
        Stage(status, 51394);
        Progress(progress, 100);
        return 1;
    };
    if (shared.road == Road::Finish)
        return finish();
    bool runSalvage = true;
    COle2DirRecord root, table;
    // The root entry is needed as well as the table, because small streams are read through it.
    if (shared.road == Road::Validated && shared.passes && FindDirectoryEntry("Root Entry", b.dir, b.dirSize, &root) &&
        FindDirectoryEntry("1Table", b.dir, b.dirSize, &table)) {
        CString path = MakeOutputPath(folder, GetOutputName(record));
        // Refusing to overwrite the document ends the repair as a whole, without the salvage.
        if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()))
            return finish();
        PumpDialog();
        if (cancelled())
            return finish();
        PumpDialog();
        Stage(status, 51393);
        Progress(progress, 70);
        // The entries point into b and copies and own nothing, so both must live until
        // WriteCompoundOutput has returned.
        std::vector<StreamOut> streams = {{u"WordDocument", b.stream, shared.rec.size}};
        std::vector<BYTE> copies[2];
        // The table stream comes first because the haveTable test looks for it right behind the
        // main stream.
        static const struct {
            const char* name;
            LPCWSTR wide;
        } companions[] = {{"1Table", u"1Table"}, {"Data", u"Data"}};
        for (int i = 0; i < 2; ++i) {
            COle2DirRecord s;
            if (!FindDirectoryEntry(companions[i].name, b.dir, b.dirSize, &s) || s.size > fileSize)
                continue;
            // Zeroed room for the stream in whole 512-byte sectors and one sector more: a size of
            // 5000 gives 5120 + 512 = 5632 bytes.
            copies[i].assign((size_t)std::max<ULONGLONG>((ULONGLONG)s.size + 512,
                                                         ((ULONGLONG)s.size + 511) / 512 * 512 + 512),
                             0);
            DWORD size = s.size;
            // Compound files keep streams under 4096 bytes in the small sectors of the root
            // entry's stream, so these need the other reading method.
            bool copied = s.size >= 4096 ? CopyStreamData(reader, ClampSize(fileSize), (const DWORD*)b.fat,
                                                          (LONG)b.fatSize, copies[i].data(), s)
                                         : ReadSmallStream(reader, ClampSize(fileSize), (const DWORD*)b.fat,
                                                           (LONG)b.fatSize, copies[i].data(), &size, s, root);
            if (copied && CheckStreamContent(copies[i].data(), (int)size, OLE2_STREAM_ANY, 0))
                streams.push_back({companions[i].wide, copies[i].data(), size});
        }
        // Without its table stream no reader opens the document: the
        // salvage follows instead.
        bool haveTable = streams.size() >= 2 && streams[1].name[0] == u'1';
        if (haveTable && !WriteCompoundOutput(path, streams.data(), (int)streams.size(), false))
            return finish();
    }
    // With a validated main stream the caller's flag decides about the salvage; on the other roads
    // it runs whatever the flag says.
    if (shared.road == Road::Validated)
        runSalvage = salvage != 0;
    // The salvage reads from the file again and needs none of these buffers, so their memory is
    // given back first.
    b.FreeAll();
    if (runSalvage && !cancelled()) {
        Progress(progress, 80);
        SalvageWord(folder, record, reader, cancel, codePage);
    }
    return finish();
}
