#include "engine/DetectionFile.h"

#include "core/DiskVolumeFields.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Threads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
const UINT IDS_CARRY_OVER = 51581;
const char kSignature[] = "Velmorant Detection File";
const char kVersion[] = "VNT02";
const char kValid[] = "VL_NEWREC_VALID";
const char kDummy[] = "VL_NEWREC_DUMMY";
const char kDdValid[] = "VL_DD_REC_VALID";
const DWORD TAG_SIZE = 16;
const DWORD BLOCK = 512;

std::string DrivePath(char drive, const char* rest)
{
    char path[64];
    snprintf(path, sizeof path, "%c:\\%s", drive, rest);
    return path;
}

// 0 no tag, 1 "VL_NEWREC_VALID", 2 "VL_NEWREC_DUMMY", 3 "VL_DD_REC_VALID".
int TagAt(const BYTE* tag)
{
    if (memcmp(tag, kValid, TAG_SIZE) == 0)
        return 1;
    if (memcmp(tag, kDummy, TAG_SIZE) == 0)
        return 2;
    if (memcmp(tag, kDdValid, TAG_SIZE) == 0)
        return 3;
    return 0;
}

bool ReadAt(HANDLE file, ULONGLONG at, void* buffer, DWORD count)
{
    DWORD got = 0;
    return CDetectionFileWriter::SeekPosition(file, at) && ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

bool WriteAt(HANDLE file, ULONGLONG at, const void* buffer, DWORD count)
{
    DWORD put = 0;
    return CDetectionFileWriter::SeekPosition(file, at) && WriteFile(file, buffer, count, &put, nullptr) && put == count;
}

HANDLE OpenShared(const char* path, DWORD access, DWORD share, DWORD disposition)
{
    return CreateFile(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

ULONGLONG SizeOf(HANDLE file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? (ULONGLONG)size.QuadPart : 0;
}
}

int IDetectionFileHost::AskCarryOver()
{
    return PromptMessage(IDS_CARRY_OVER, LoadStringText(IDS_CARRY_OVER), MB_YESNO | MB_ICONQUESTION, "Velmorant");
}

void IDetectionFileHost::Wait(DWORD milliseconds)
{
    Sleep(milliseconds);
}

BOOL CDetectionFileWriter::TellPosition(HANDLE file, ULONGLONG& position)
{
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return FALSE;
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(file, zero, &at, FILE_CURRENT))
        return FALSE;
    position = (ULONGLONG)at.QuadPart;
    return TRUE;
}

BOOL CDetectionFileWriter::SeekPosition(HANDLE file, ULONGLONG position)
{
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return FALSE;
    LARGE_INTEGER to;
    to.QuadPart = (LONGLONG)position;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

BOOL CDetectionFileWriter::ReadDetectionPositions(HANDLE file, ULONGLONG& w, ULONGLONG& x)
{
    ULONGLONG at = 0;
    BYTE b[16];
    if (!TellPosition(file, at) || !ReadAt(file, 30, b, 16))
        return FALSE;
    w = GetLe64(b);
    x = GetLe64(b + 8);
    return SeekPosition(file, at);
}

BOOL CDetectionFileWriter::WriteDetectionPositions(HANDLE file, ULONGLONG w, ULONGLONG x)
{
    BYTE b[16];
    PutLe64(b, w);
    PutLe64(b + 8, x);
    return WriteAt(file, 30, b, 16);
}

ULONGLONG CDetectionFileWriter::GetFileSizeFor(ULONGLONG requested)
{
    ULONGLONG size = requested / BLOCK * BLOCK;
    return size < DETECTION_MIN_SIZE ? DETECTION_SMALL_SIZE : size;
}

BOOL CDetectionFileWriter::CreateDetectionFile()
{
    m_failure.clear();
    std::string folder = DrivePath(m_drive, "Drive Information");
    CreateDirectory(folder.c_str(), nullptr);
    SetFileAttributes(folder.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    std::string path = DrivePath(m_drive, "Drive Information\\wkQuillog.dat");
    std::string oldPath = DrivePath(m_drive, "Drive Information\\oldwkQuillog.dat");
    HANDLE existing = OpenShared(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    bool carry = false, movedAside = false;
    if (existing == INVALID_HANDLE_VALUE) {
        m_createMode = 1;
    } else {
        CloseHandle(existing);
        carry = m_host.AskCarryOver() == IDYES;
        m_createMode = 2;
        // A copy left by an earlier run is never overwritten.
        if (GetFileAttributes(oldPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
            PromptMessage(0, oldPath + "\n" + "already exists.", MB_OK | MB_ICONSTOP, "Velmorant");
            m_failure = "old copy exists";
            return FALSE;
        }
        if (!MoveFile(path.c_str(), oldPath.c_str())) {
            m_failure = "cannot move the old file aside";
            return FALSE;
        }
        movedAside = true;
    }
    HANDLE file = OpenShared(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        if (movedAside)
            MoveFile(oldPath.c_str(), path.c_str());
        m_failure = "cannot create the file";
        return FALSE;
    }
    ULONGLONG size = GetFileSizeFor(m_requestedSize);
    if (!m_host.SetProgressRange((DWORD)(size / BLOCK))) {
        CloseHandle(file);
        m_failure = "no progress bar";
        return FALSE;
    }
    BYTE header[BLOCK];
    memset(header, 0xFF, sizeof header);
    memcpy(header, kSignature, 24);
    header[24] = 0;
    memcpy(header + 25, kVersion, 5);
    PutLe64(header + 30, DETECTION_HEADER_SIZE);
    PutLe64(header + 38, size);
    // Written in pieces of many blocks; the progress moves per block.
    const DWORD PIECE_BLOCKS = 128;
    std::vector<BYTE> zeros((size_t)BLOCK * PIECE_BLOCKS, 0);
    DWORD put = 0;
    WriteFile(file, header, BLOCK, &put, nullptr);
    m_host.StepProgress();
    for (ULONGLONG block = 1; block < size / BLOCK;) {
        DWORD n = (DWORD)std::min<ULONGLONG>(PIECE_BLOCKS, size / BLOCK - block);
        WriteFile(file, zeros.data(), n * BLOCK, &put, nullptr);
        for (DWORD i = 0; i < n; ++i)
            m_host.StepProgress();
        m_host.Pump();
        block += n;
    }
    CloseHandle(file);
    if (carry) {
        MigrateDetectionRecords(oldPath.c_str(), path.c_str());
    } else if (movedAside) {
        m_host.Wait(1000);
        DeleteFile(oldPath.c_str());
    }
    return TRUE;
}

BOOL CDetectionFileWriter::MigrateDetectionRecords(const char* oldPath, const char* newPath)
{
    m_carried = 0;
    HANDLE file = OpenShared(oldPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    ULONGLONG size = SizeOf(file);
    if (size == 0) {
        // Nothing to carry over.
        CloseHandle(file);
        DeleteFile(oldPath);
        return FALSE;
    }
    ULONGLONG w = 0, x = 0;
    if (!ReadDetectionPositions(file, w, x)) {
        CloseHandle(file);
        return FALSE;
    }
    int mode = x == size ? 2 : 1;
    ULONGLONG p = mode == 2 ? DETECTION_HEADER_SIZE : x;
    m_host.SetProgressRange((DWORD)std::min<ULONGLONG>(size / BLOCK, 0xFFFFFFFFull));
    bool complete = false;
    bool wrappedOnce = false;
    // Each step moves forward, so the walk ends within one pass.
    for (DWORD steps = 0; steps < DETECTION_RECORD_LIMIT; ++steps) {
        if (mode == 1 && p < w)
            mode = 2;
        if (mode == 2 && p >= w) {
            complete = true;
            break;
        }
        BYTE head[TAG_SIZE + 8] = {};
        int tag = ReadAt(file, p, head, sizeof head) ? TagAt(head) : 0;
        if (tag == 0) {
            if (mode == 1 && !wrappedOnce) {
                wrappedOnce = true;
                p = DETECTION_HEADER_SIZE;
                mode = 2;
                continue;
            }
            complete = mode == 2;
            break;
        }
        ULONGLONG length = tag == 3 ? GetLe32(head + TAG_SIZE) : GetLe64(head + TAG_SIZE);
        // A record shorter than its tag and length, or past the file, stops the carry-over.
        if (length < sizeof head || length > size - p || length > 0xFFFFFFFFull)
            break;
        std::unique_ptr<BYTE[]> record(new (std::nothrow) BYTE[(size_t)length]);
        if (!record) {
            PromptMessage(0, "Memory alloc fails", MB_OK, "Velmorant");
            break;
        }
        if (!ReadAt(file, p, record.get(), (DWORD)length))
            break;
        if (tag != 2 && !AppendDetectionRecord(newPath, length, record.get()))
            break;
        if (tag != 2)
            ++m_carried;
        m_host.Pump();
        m_host.StepProgress();
        p += length;
        if (mode == 1 && p >= size) {
            if (wrappedOnce)
                break;
            wrappedOnce = true;
            p = DETECTION_HEADER_SIZE;
            mode = 2;
        }
    }
    CloseHandle(file);
    // The old file goes only when every record was carried over.
    if (!complete)
        return FALSE;
    DeleteFile(oldPath);
    return TRUE;
}

BOOL CDetectionFileWriter::AppendDetectionRecord(const char* newPath, ULONGLONG r, const BYTE* record)
{
    HANDLE file = OpenShared(newPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    ULONGLONG f = SizeOf(file);
    ULONGLONG w = 0, x = 0;
    if (!ReadDetectionPositions(file, w, x) || r > 0xFFFFFFFFull) {
        CloseHandle(file);
        return FALSE;
    }
    if (w < x && r < x - w) {
        WriteAt(file, w, record, (DWORD)r);
        WriteDetectionPositions(file, w + r, x);
    } else {
        BOOL wrapped = FALSE;
        ULONGLONG place = FindDetectionWritePlace(file, f, w, x, r, wrapped);
        if (wrapped)
            w = DETECTION_HEADER_SIZE;
        // A place that would run past the end of the file is no place.
        if (place != 0 && place <= f && w + r <= f) {
            WriteAt(file, w, record, (DWORD)r);
            WriteDetectionPositions(file, w + r, place);
        }
    }
    CloseHandle(file);
    return TRUE;
}

ULONGLONG CDetectionFileWriter::FindDetectionWritePlace(HANDLE file, ULONGLONG f, ULONGLONG w, ULONGLONG x,
                                                        ULONGLONG r, BOOL& wrapped)
{
    wrapped = FALSE;
    if (x < w) {
        PromptMessage(0, "This should not happen", MB_OK, "ERROR");
        return 0;
    }
    ULONGLONG freeSpace = x - w;
    if (r < freeSpace)
        return x;
    // Gives up whole old records from start until the record fits.
    // No tag at a position: the space from there on is free.
    auto walk = [&](ULONGLONG start, ULONGLONG room, ULONGLONG noTag) -> ULONGLONG {
        ULONGLONG s = 0;
        for (DWORD steps = 0; steps < DETECTION_RECORD_LIMIT; ++steps) {
            BYTE head[TAG_SIZE + 8] = {};
            if (start + s >= f || !ReadAt(file, start + s, head, sizeof head) || TagAt(head) == 0)
                return start + s >= f ? 0 : noTag;
            ULONGLONG length = GetLe64(head + TAG_SIZE);
            if (length < sizeof head || length > f)
                return noTag;
            s += length;
            if (start + s > f)
                return 0;
            if (room + s > r)
                return start + s;
        }
        return 0;
    };
    if (r < f - w)
        return walk(x, freeSpace, w + r);
    // No room before the end of the file: the tail becomes one filler record.
    wrapped = TRUE;
    BYTE filler[TAG_SIZE + 8] = {};
    memcpy(filler, kDummy, TAG_SIZE);
    PutLe64(filler + TAG_SIZE, f - w);
    WriteAt(file, w, filler, sizeof filler);
    return walk(DETECTION_HEADER_SIZE, 0, DETECTION_HEADER_SIZE + r);
}

int HasDeletionLogFile(char letter)
{
    HANDLE file = OpenShared(DrivePath(letter, "Quillog.dat").c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    CloseHandle(file);
    return 1;
}

int ReadDetectionFile(char letter)
{
    HANDLE file = OpenShared(DrivePath(letter, "Drive Information\\wkQuillog.dat").c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD mask = GetLogicalDrives();
        for (int b = 0; b < 26; ++b) {
            char d = (char)('A' + b);
            char root[4] = {d, ':', '\\', 0};
            if ((mask & (1u << b)) && GetDriveType(root) == DRIVE_FIXED && HasDeletionLogFile(d) &&
                HasDeletionLogFile(d))
                return 1;
        }
        return -1;
    }
    BYTE head[30] = {};
    DWORD got = 0;
    ReadFile(file, head, 25, &got, nullptr);
    if (got != 25 || memcmp(head, kSignature, 24) != 0) {
        CloseHandle(file);
        return -1;
    }
    ReadFile(file, head + 25, 5, &got, nullptr);
    CloseHandle(file);
    return got == 5 && memcmp(head + 25, kVersion, 5) == 0 ? 2 : -1;
}

int AnyDriveHasDeletionLog()
{
    DWORD mask = GetLogicalDrives();
    for (int b = 0; b < 26; ++b) {
        char d = (char)('A' + b);
        char root[4] = {d, ':', '\\', 0};
        if ((mask & (1u << b)) && GetDriveType(root) == DRIVE_FIXED && ReadDetectionFile(d) != -1)
            return 1;
    }
    return 0;
}
