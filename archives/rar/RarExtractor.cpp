#include "archives/rar/RarExtractor.h"

#include "archives/ArchiveWindowMessage.h"
#include "archives/Crc32.h"
#include "core/CancelPump.h"
#include "engine/StreamIO.h"
#include "platform/win32/Files.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr UINT kPbmGetPos = 0x0400 + 8;
constexpr DWORD kMaxHeader = 1016;
const BYTE kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

USHORT Le16(const BYTE* p) { return (USHORT)(p[0] | (p[1] << 8)); }
DWORD Le32(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24); }

// What libarchive reads: the marker, the rest of the archive up to the end
// of its main header, then the member's block header to the end of its data.
struct SplicedSource {
    CStreamIO* stream = nullptr;
    ULONGLONG mainEnd = 0;
    ULONGLONG memberStart = 0;
    ULONGLONG memberEnd = 0;
    ULONGLONG position = 0;
    bool readError = false;
    std::vector<BYTE> buffer = std::vector<BYTE>(65536);

    ULONGLONG Length() const { return mainEnd + (memberEnd - memberStart); }
};

la_ssize_t SpliceRead(struct archive*, void* data, const void** out)
{
    SplicedSource* s = (SplicedSource*)data;
    *out = s->buffer.data();
    ULONGLONG length = s->Length();
    if (s->position >= length)
        return 0;
    ULONGLONG run = s->position < s->mainEnd ? s->mainEnd - s->position : length - s->position;
    DWORD want = (DWORD)std::min<ULONGLONG>(run, s->buffer.size());
    ULONGLONG at = s->position < s->mainEnd ? s->position : s->memberStart + (s->position - s->mainEnd);
    s->stream->Seek((LONGLONG)at, 0);
    if ((ULONGLONG)s->stream->Tell() != at) {
        s->readError = true;
        return ARCHIVE_FATAL;
    }
    DWORD got = s->stream->Read(s->buffer.data(), want);
    if (got != want) {
        s->readError = true;
        return ARCHIVE_FATAL;
    }
    // The marker as libarchive expects it, whatever the first byte was.
    for (ULONGLONG i = s->position; i < 7 && i < s->position + got; ++i)
        s->buffer[(size_t)(i - s->position)] = kMarker[i];
    s->position += got;
    return (la_ssize_t)got;
}

la_int64_t SpliceSkip(struct archive*, void* data, la_int64_t request)
{
    SplicedSource* s = (SplicedSource*)data;
    if (request <= 0)
        return 0;
    ULONGLONG amount = std::min<ULONGLONG>((ULONGLONG)request, s->Length() - std::min(s->position, s->Length()));
    s->position += amount;
    return (la_int64_t)amount;
}

la_int64_t SpliceSeek(struct archive*, void* data, la_int64_t offset, int whence)
{
    SplicedSource* s = (SplicedSource*)data;
    LONGLONG base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (LONGLONG)s->position : (LONGLONG)s->Length();
    LONGLONG target = base + offset;
    if (target < 0 || (ULONGLONG)target > s->Length())
        return ARCHIVE_FATAL;
    s->position = (ULONGLONG)target;
    return target;
}

struct ArchiveHandle {
    struct archive* a = archive_read_new();
    ~ArchiveHandle()
    {
        if (a)
            archive_read_free(a);
    }
};

bool Exists(const char* path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }
}

bool ParseRarFileHeader(const BYTE* header, DWORD size, RarFileHeader& out)
{
    if (size < 32 || size > kMaxHeader || header[2] != 0x74 || Le16(header + 5) != size)
        return false;
    out.flags = Le16(header + 3);
    out.headerSize = size;
    out.packedSize = Le32(header + 7);
    out.size = Le32(header + 11);
    out.crc = Le32(header + 16);
    out.version = header[24];
    out.method = header[25];
    out.nameSize = Le16(header + 26);
    out.nameOffset = 32;
    if (out.flags & 0x100) {
        if (size < 40)
            return false;
        out.packedSize |= (ULONGLONG)Le32(header + 32) << 32;
        out.size |= (ULONGLONG)Le32(header + 36) << 32;
        out.nameOffset = 40;
    }
    return (ULONGLONG)out.nameOffset + out.nameSize <= size;
}

const char* RarMemberRefusal(const RarFileHeader& header)
{
    if ((header.flags & 0xE0) == 0xE0)
        return "the member is a folder";
    if (header.flags & 0x04)
        return "the member is encrypted";
    if (header.flags & (0x01 | 0x02))
        return "the member is split over volumes";
    if (header.flags & 0x10)
        return "the member continues a solid archive: only its first member can be extracted";
    if (header.method != 0x30 && header.version < 29)
        return "the member is packed by RAR 1.5 to 2.x, which cannot be unpacked";
    if (header.method < 0x30 || header.method > 0x35)
        return "the member uses an unknown method";
    return nullptr;
}

bool CRarExtractor::Fail(int code, const char* reason)
{
    m_errorCode = code;
    m_reason = reason;
    return false;
}

bool CRarExtractor::FileCreate(RarOptions& options, CStreamIO& file, const char* path, bool& rejected,
                               int allowCreate)
{
    rejected = false;
    if (!allowCreate) {
        rejected = true;
        return false;
    }
    if (Exists(path) && !options.answerAll) {
        if (options.overwriteMode == 2) {
            rejected = true;
            return false;
        }
        // Nobody to ask: "ask" answers "overwrite all".
        if (options.overwriteMode == 0)
            options.overwriteMode = 1;
    }
    return file.OpenFile(path, "w+b") != 0;
}

bool CRarExtractor::ExtractCurrentFile(RarOptions& options, CStreamIO* archive, ULONGLONG mainEnd,
                                       ULONGLONG headerOffset, const char* path, CString& written, int allowCreate,
                                       CWnd* progress, CWnd* pumpDialog)
{
    m_errorCode = RAR_OK;
    m_reason = "";
    written = "";
    if (!archive || !path || !*path)
        return Fail(RAR_CREATE_ERROR, "no archive or no output path");
    LONGLONG length = archive->GetLength();
    if (mainEnd < 14 || (LONGLONG)mainEnd > length || headerOffset < mainEnd)
        return Fail(RAR_READ_ERROR, "the archive's main header is damaged");

    // The member's file header, read and checked before libarchive sees it.
    BYTE header[kMaxHeader];
    archive->Seek((LONGLONG)headerOffset, 0);
    if ((ULONGLONG)archive->Tell() != headerOffset || archive->Read(header, 7) != 7)
        return Fail(RAR_READ_ERROR, "the member's header cannot be read");
    DWORD size = Le16(header + 5);
    if (size < 32 || size > kMaxHeader || archive->Read(header + 7, size - 7) != size - 7)
        return Fail(RAR_READ_ERROR, "the member's header is damaged");
    RarFileHeader fields;
    if (!ParseRarFileHeader(header, size, fields))
        return Fail(RAR_READ_ERROR, "the member's header is damaged");
    if (const char* refusal = RarMemberRefusal(fields))
        return Fail(RAR_READ_ERROR, refusal);
    ULONGLONG memberEnd = headerOffset + size + fields.packedSize;
    if (memberEnd < headerOffset || memberEnd > (ULONGLONG)length)
        return Fail(RAR_READ_ERROR, "the member's data runs past the end of the archive");

    SplicedSource source;
    source.stream = archive;
    source.mainEnd = mainEnd;
    source.memberStart = headerOffset;
    source.memberEnd = memberEnd;
    ArchiveHandle handle;
    struct archive* a = handle.a;
    if (!a || archive_read_support_format_rar(a) != ARCHIVE_OK)
        return Fail(RAR_READ_ERROR, "the decoder cannot be started");
    archive_read_set_read_callback(a, SpliceRead);
    archive_read_set_skip_callback(a, SpliceSkip);
    archive_read_set_seek_callback(a, SpliceSeek);
    archive_read_set_callback_data(a, &source);
    if (archive_read_open1(a) != ARCHIVE_OK)
        return Fail(RAR_READ_ERROR, source.readError ? "the archive cannot be read" : "the archive is not readable");
    struct archive_entry* item = nullptr;
    int status = archive_read_next_header(a, &item);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        const char* message = archive_error_string(a);
        m_errorCode = RAR_READ_ERROR;
        m_reason = source.readError ? "the archive cannot be read" : "the member cannot be unpacked: ";
        if (!source.readError)
            m_reason += message ? message : "unknown error";
        return false;
    }

    bool rejected = false;
    CStreamIO file;
    if (!FileCreate(options, file, path, rejected, allowCreate)) {
        if (rejected)
            return Fail(RAR_OK, allowCreate ? "the file exists and is not overwritten" : "files may not be created");
        return Fail(RAR_CREATE_ERROR, "the output file cannot be created");
    }

    auto abandon = [&](int code, const char* reason) {
        file.Close();
        DeleteFile(path);
        return Fail(code, reason);
    };
    std::vector<BYTE> buffer(65536);
    ULONGLONG total = 0;
    ULONGLONG pending = 0;
    uint32_t crc = 0;
    auto step = [&]() {
        if (progress && pending) {
            LRESULT position = SendArchiveWindowMessage(progress, kPbmGetPos, 0, 0);
            SendArchiveWindowMessage(progress, ARCHIVE_PBM_SETPOS, (WPARAM)((ULONGLONG)position + pending), 0);
        }
        pending = 0;
        PumpOneMessage(pumpDialog);
    };
    // A link member's data is its target, which libarchive hands out as
    // the entry's link rather than as data.
    const char* link = archive_entry_filetype(item) == AE_IFLNK ? archive_entry_symlink(item) : nullptr;
    size_t linkLeft = link ? strlen(link) : 0;
    for (;;) {
        la_ssize_t got = 0;
        if (link) {
            got = (la_ssize_t)std::min<ULONGLONG>(std::min<ULONGLONG>(linkLeft, buffer.size()),
                                                  std::max<ULONGLONG>(1, options.flushSize - pending));
            memcpy(buffer.data(), link, (size_t)got);
            link += got;
            linkLeft -= (size_t)got;
        } else {
            // Never past the next progress step, so the bar moves by the flush size.
            size_t want = (size_t)std::min<ULONGLONG>(buffer.size(), std::max<ULONGLONG>(1, options.flushSize - pending));
            got = archive_read_data(a, buffer.data(), want);
        }
        if (got == 0)
            break;
        if (got < 0) {
            if (source.readError)
                return abandon(RAR_READ_ERROR, "the archive cannot be read");
            const char* message = archive_error_string(a);
            std::string reason = "the member's data is damaged: ";
            reason += message ? message : "unknown error";
            return abandon(RAR_CRC_ERROR, reason.c_str());
        }
        total += (ULONGLONG)got;
        if (total > fields.size)
            return abandon(RAR_CRC_ERROR, "the member unpacks to more than its size");
        crc = UpdateCrc32(crc, buffer.data(), (size_t)got);
        if (file.Write(buffer.data(), (DWORD)got) != (DWORD)got)
            return abandon(RAR_CREATE_ERROR, "the output file cannot be written");
        pending += (ULONGLONG)got;
        if (pending >= options.flushSize)
            step();
    }
    if (total != fields.size)
        return abandon(RAR_CRC_ERROR, "the member ends before its size");
    if (crc != fields.crc)
        return abandon(RAR_CRC_ERROR, "CRC-32 mismatch");
    step();
    file.Close();
    written = path;
    return true;
}
