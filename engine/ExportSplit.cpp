/*
 * Walks a dump from table marker to table marker and writes one file for each table, stopping at
 * the end marker, the end of the data or the first failure. Split finds the first marker; then,
 * for each table, ReadTableName supplies the file name and CopyTable copies the bytes and reports
 * where the next marker starts, which becomes the next round's start. Search and copy share
 * m_buffer, so only offsets, not buffered bytes, carry over from one to the other. A read shorter
 * than a block is taken as the end of the data.
 */
#include "engine/ExportSplit.h"

#include "core/SafeName.h"
#include "platform/win32/Files.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <cstdio>
#include <cstring>

namespace {

const UINT IDS_PROTECTED_DESTINATION_FILE = 51830;

const char kTableMarker[] = "\nTABLE \"";
// Eight bytes, the same length as kEndMarker, so the single bound in CopyTable's scan covers both
// comparisons.
const size_t kMarkerSize = sizeof kTableMarker - 1;
const BYTE kEndMarker[] = {0xAE, 'N', 'D', 'T', 'A', 'B', 'L', 'E'};
// The quote inside the marker lies in the first bytes of the match.
const size_t kQuoteWindow = 20;
// The search scans each block up to this many bytes before its end.
const size_t kSearchTail = 10;

struct Header {
    BYTE bytes[CExportSplitter::kHeaderSize];
    Header()
    {
        // The spaces remain visible in bytes 44 to 103, between the NUL and the date, whose 24
        // bytes end exactly at 128.
        memset(bytes, ' ', sizeof bytes);
        static const char lines[] = "\x03\x03HEXPORT:V07.02.03\nUINSA01\nRTABLES\n1024\n0\n";
        static_assert(sizeof lines - 1 == 43);
        memcpy(bytes, lines, 43);
        bytes[43] = 0;
        memcpy(bytes + 104, "Mon Sep  6 20:32:47 1999", 24);
    }
};

bool IsTableMarker(const BYTE* p)
{
    return memcmp(p, kTableMarker, kMarkerSize) == 0;
}

bool IsEndMarker(const BYTE* p)
{
    return memcmp(p, kEndMarker, sizeof kEndMarker) == 0;
}

bool WriteAll(HANDLE file, const BYTE* data, size_t size)
{
    DWORD written = 0;
    return size == 0 || (WriteFile(file, data, (DWORD)size, &written, nullptr) && written == size);
}

} // namespace

CExportSplitter::CExportSplitter(std::function<bool(const char* path)> isProtected)
    : m_isProtected(std::move(isProtected)), m_buffer(kBufferSize)
{
}

const BYTE* CExportSplitter::Header()
{
    // The leading :: selects the struct above, since plain Header names this method here. Being
    // static, it is built once and the returned pointer stays valid.
    static const ::Header header;
    return header.bytes;
}

bool CExportSplitter::ReadTableName(IExportSplitSource& source, ULONGLONG offset, std::string& name)
{
    BYTE head[kNameWindow];
    const size_t n = source.ReadAt(head, offset, sizeof head);
    size_t quote = 0;
    // After a matched marker the quote is at index 7, so the name starts at 8 and can use at most
    // 22 of the 30 bytes.
    while (quote < n && quote < kQuoteWindow && head[quote] != '"')
        ++quote;
    if (quote >= n || quote >= kQuoteWindow)
        return false;
    name.clear();
    // Lower case for single-byte letters; double-byte characters stay whole.
    for (size_t i = quote + 1; i < n && head[i] != '"'; ++i) {
        // A trail byte can have the value of an ASCII capital, such as 0x41, and lower-casing it
        // would turn the pair into another character.
        if (IsDBCSLeadByte(head[i]) && i + 1 < n) {
            name.push_back((char)head[i]);
            name.push_back((char)head[++i]);
            continue;
        }
        name.push_back(head[i] >= 'A' && head[i] <= 'Z' ? (char)(head[i] - 'A' + 'a') : (char)head[i]);
    }
    return true;
}

CExportSplitter::End CExportSplitter::CopyTable(IExportSplitSource& source, ULONGLONG offset, void* fileHandle,
                                                ULONGLONG& next)
{
    HANDLE file = (HANDLE)fileHandle;
    BYTE* block = m_buffer.data();
    ULONGLONG position = offset;
    // The first block starts with its own marker and name.
    size_t scanFrom = kNameWindow;
    for (;;) {
        const size_t n = source.ReadAt(block, position, kBlockSize);
        for (size_t i = scanFrom; i + kMarkerSize <= n; ++i) {
            if (IsTableMarker(block + i)) {
                // Only the marker's line feed goes into this file; the next file starts at that
                // same byte, so both contain it.
                next = position + i;
                return WriteAll(file, block, i + 1) ? End::EndOfData : End::WriteFailed;
            }
            if (IsEndMarker(block + i))
                return WriteAll(file, block, i + 1) ? End::EndMarker : End::WriteFailed;
        }
        if (n < kBlockSize)
            return WriteAll(file, block, n) ? End::EndOfData : End::WriteFailed;
        // Holds back the last 512 bytes and reads them again. A marker at byte 5117 does not fit
        // in the first block; the next one starts at 4608 and finds it whole at 509.
        if (!WriteAll(file, block, n - kOverlap))
            return End::WriteFailed;
        position += n - kOverlap;
        scanFrom = 0;
    }
}

CExportSplitter::End CExportSplitter::Split(IExportSplitSource& source, const char* folder)
{
    m_files.clear();
    // Step 1: the first table marker.
    BYTE* block = m_buffer.data();
    ULONGLONG position = 0;
    ULONGLONG match = 0;
    bool found = false;
    while (!found) {
        const size_t n = source.ReadAt(block, position, kBlockSize);
        // Ten bytes exceed the marker's eight, so a comparison stays within the bytes read. The
        // next block starts at the first unscanned byte: a marker at 5115 is found at index 5 of
        // the block at 5110.
        const size_t scanned = n > kSearchTail ? n - kSearchTail : 0;
        for (size_t i = 0; i < scanned; ++i)
            if (IsTableMarker(block + i)) {
                match = position + i;
                found = true;
                break;
            }
        if (found)
            break;
        if (n < kBlockSize || scanned == 0)
            return End::NoMarker;
        position += scanned;
    }

    for (;;) {
        // Step 2: the table's name, made a safe file name inside the folder.
        std::string name;
        if (!ReadTableName(source, match, name))
            return End::NoName;
        const CString path = JoinSafePath(folder, {MakeSafeFileName((name + ".dmp").c_str())});
        if (path.IsEmpty() || !IsPathInsideFolder(folder, path))
            return End::Refused;

        // Step 3: an existing file is replaced unless it is protected.
        if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) {
            if (m_isProtected && m_isProtected(path)) {
                char text[1024];
                snprintf(text, sizeof text, LoadStringText(IDS_PROTECTED_DESTINATION_FILE).c_str(), (const char*)path);
                PromptMessage(IDS_PROTECTED_DESTINATION_FILE, text, MB_OK | MB_ICONEXCLAMATION);
                return End::Protected;
            }
            // DeleteFile fails on a read-only file, so the attributes are cleared first.
            SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFile(path);
        }
        // CREATE_NEW fails if the old file is still there, so an unsuccessful delete ends as
        // CreateFailed.
        HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return End::CreateFailed;
        // Recorded before any byte is written, so the list also names a file whose writing then
        // fails.
        m_files.push_back((const char*)path);

        // Step 4: the header, then the table from its marker on.
        ULONGLONG next = 0;
        End end = WriteAll(file, Header(), kHeaderSize) ? CopyTable(source, match, file, next) : End::WriteFailed;
        CloseHandle(file);
        // EndOfData with next still 0 means the data ran out; a further marker gives a nonzero
        // next, as it lies at least 30 bytes past this one.
        if (end != End::EndOfData || next == 0)
            return end;
        match = next;
    }
}
