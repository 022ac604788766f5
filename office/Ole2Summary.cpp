/*
 * Decodes the summary stream of a compound document into a CDocSummary and measures or draws the
 * thumbnail in it. GetThumbnailSize checks the header, fetches the stream by name and passes it to
 * ParseSummaryInformation in measuring mode, then converts the extents to pixels. With draw set,
 * ParseSummaryInformation hands the last usable thumbnail to the registered painter instead.
 * Thumbnail bits are never copied but point into the stream buffer, so they live only as long as
 * it does.
 */
#include "office/Ole2Summary.h"

#include "engine/EntryReader.h"
#include "office/DocSummary.h"
#include "office/Ole2Reader.h"
#include "platform/win32/Time.h"

#include <cstdlib>
#include <cstring>

namespace {
IOle2ThumbnailPainter* g_thumbnailPainter = nullptr;
// Start of the section in the stream. Value offsets count from here, so an offset of 16 means byte
// 64.
const int kSection = 48;
const DWORD kMaxText = 1024;

// The result is in the machine's time zone. out is zeroed first, as the caller ignores the return
// value.
bool ToLocalSystemTime(const BYTE* p, SYSTEMTIME& out)
{
    FILETIME utc{ReadLe32(p), ReadLe32(p + 4)}, local{};
    memset(&out, 0, sizeof out);
    return FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &out);
}
}

BOOL COle2Reader::ParseSummaryInformation(CDocSummary* summary, const BYTE* data, int length, HDC__* dc, int* width, int* height,
                                        int* mapMode, int draw, int* hasThumbnail, COle2Thumbnail* thumbnail)
{
    // A DC must be given exactly when drawing is asked for.
    if (!data || length <= 0 || !summary || (draw == 0 && dc) || (draw && !dc))
        return FALSE;
    // When drawing, width and height carry the box in; when measuring, they only receive the
    // result.
    const int boxWidth = width ? *width : 0, boxHeight = height ? *height : 0;
    COle2Thumbnail drawn;
    memset(&summary->m_created, 0, sizeof summary->m_created);
    memset(&summary->m_lastSaved, 0, sizeof summary->m_lastSaved);
    if (length < 56)
        return FALSE;
    const ULONGLONG total = (ULONGLONG)length;
    DWORD sectionSize = ReadLe32(data + 48);
    DWORD count = ReadLe32(data + 52);
    // The 64-bit product matters: a count of 0x20000001 times 8 would wrap to 8 in 32 bits and
    // pass.
    if (sectionSize > total || 56 + 8 * (ULONGLONG)count > total)
        return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* pair = data + 56 + 8 * (size_t)i;
        DWORD id = ReadLe32(pair);
        ULONGLONG at = (ULONGLONG)ReadLe32(pair + 4) + kSection;
        // Applies to skipped ids as well, so one offset past the end rejects the stream. Fields
        // set by earlier properties stay filled.
        if (at >= total)
            return FALSE;
        if (id != 2 && id != 4 && id != 18 && id != 12 && id != 13 && id != 17)
            continue;
        if (at + 8 > total)
            return FALSE;
        const BYTE* value = data + at;
        DWORD type = ReadLe32(value);
        if (id == 2 || id == 4 || id == 18) {
            DWORD bytes = ReadLe32(value + 4);
            if (type != 30 || bytes >= kMaxText || at + 8 + bytes > total)
                return FALSE;
            // The text ends at the first zero byte, or at the stated count if there is none.
            size_t n = strnlen((const char*)value + 8, bytes);
            CString text((const char*)value + 8, (int)n);
            (id == 2 ? summary->m_title : id == 4 ? summary->m_author : summary->m_application) = text;
        } else if (id == 12 || id == 13) {
            if (type != 64 || at + 12 > total)
                return FALSE;
            ToLocalSystemTime(value + 4, id == 12 ? summary->m_created : summary->m_lastSaved);
        } else {
            if (type != 71)
                return FALSE;
            // Set before the clipboard data is examined, so a thumbnail that cannot be used is
            // still reported as present.
            if (hasThumbnail)
                *hasThumbnail = 1;
            DWORD size = ReadLe32(value + 4);
            // The clipboard data: the size counts the tag, the format and what follows.
            if (at + 16 > total || size < 8 || at + 8 + (ULONGLONG)size > total)
                continue;
            LONG tag = (LONG)ReadLe32(value + 8);
            DWORD format = ReadLe32(value + 12);
            COle2Thumbnail t;
            // The size covers 8 bytes of tag and format, 8 bytes of mode, extents and one unused
            // word, then the bits. A size of 1,039 therefore leaves 1,023 bytes of metafile.
            if (tag == -1 && format == OLE2_CF_METAFILEPICT && size >= 16) {
                t.format = format;
                t.mapMode = ReadLe16(value + 16);
                t.width = ReadLe16(value + 18);
                t.height = ReadLe16(value + 20);
                t.bits = value + 24;
                t.bitsLength = size - 16;
            } else if (tag == -1 && format == OLE2_CF_DIB && size >= 8 + 40) {
                t.format = format;
                LONG w = (LONG)ReadLe32(value + 16 + 4), h = (LONG)ReadLe32(value + 16 + 8);
                t.width = w;
                // A DIB stored top-down has a negative height; -48 is measured as 48.
                t.height = h < 0 ? -h : h;
                t.bits = value + 16;
                t.bitsLength = size - 8;
            } else {
                continue;
            }
            drawn = t;
            if (!draw) {
                if (width)
                    *width = t.width;
                if (height)
                    *height = t.height;
            }
            if (mapMode)
                *mapMode = t.mapMode;
            if (thumbnail)
                *thumbnail = t;
        }
    }
    // A metafile of fewer than 1,024 bytes is measured, never drawn.
    if (draw && boxWidth > 0 && boxHeight > 0) {
        if (IOle2ThumbnailPainter* painter = g_thumbnailPainter) {
            if (drawn.format == OLE2_CF_METAFILEPICT && drawn.bitsLength >= 1024)
                painter->DrawMetafile(dc, drawn, boxWidth, boxHeight);
            else if (drawn.format == OLE2_CF_DIB)
                painter->DrawDib(dc, drawn, boxWidth, boxHeight);
        }
    }
    return TRUE;
}

IOle2ThumbnailPainter* RegisterOle2ThumbnailPainter(IOle2ThumbnailPainter* painter)
{
    IOle2ThumbnailPainter* before = g_thumbnailPainter;
    g_thumbnailPainter = painter;
    return before;
}

int COle2Reader::GetThumbnailSize(CDocSummary* summary, CEntryReader* reader, int* width, int* height, int* hasThumbnail,
                                COle2Thumbnail* format)
{
    if (!reader || !summary)
        return 0;
    BYTE header[512];
    if (reader->ReadAt(header, 0, sizeof header) != sizeof header || !HasOle2Header(header))
        return 0;
    static const char16_t name[] = u"\005SummaryInformation";
    COle2Reader r;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    int kind = 0;
    // On failure the caller gets whatever kind the lookup stored, or 0 if it stored none.
    if (!r.ReadStreamByName(reader, name, 38, &buffer, &size, &kind, 0))
        return kind;
    int w = 0, h = 0, mode = 0;
    COle2Thumbnail t;
    int has = 0;
    if (ParseSummaryInformation(summary, buffer, (int)size, nullptr, &w, &h, &mode, 0, &has, &t)) {
        if (hasThumbnail)
            *hasThumbnail = has;
        if (t.format == OLE2_CF_METAFILEPICT) {
            // Hundredths of a millimetre to screen pixels.
            w = (int)(((LONGLONG)w * 96 + 1270) / 2540);
            h = (int)(((LONGLONG)h * 96 + 1270) / 2540);
        }
        // Without a usable thumbnail the caller's width and height keep their values.
        if (t.format) {
            if (width)
                *width = w;
            if (height)
                *height = h;
        }
        if (format) {
            *format = t;
            // The bits lie in buffer, which is freed below.
            format->bits = nullptr;
        }
    }
    free(buffer);
    return kind;
}
