// The kind test of the preview: a fixed sequence of content tests over the
// item's data, each positioning the reader itself; the first that decides
// gives the kind and the picture's size.
#include "preview/ui/PreviewWnd.h"

#include "core/KoreanText.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/GifReader.h"
#include "filetypes/Ole2DocumentChecks.h"
#include "filetypes/Ole2Probe.h"
#include "filetypes/StructureBytes.h"
#include "filetypes/TgaReader.h"
#include "filetypes/TiffCheck.h"
#include "preview/CameraRawDecoder.h"
#include "preview/MpegDecodeInterface.h"
#include "preview/PictureMeasures.h"
#include "preview/PreviewDocumentServices.h"
#include "preview/PsdReader.h"
#include "preview/ui/BmpDraw.h"
#include "preview/ui/KitFileAdapter.h"

#include <cstring>
#include <vector>

namespace {

// Photoshop pictures larger than this either way are not previewed.
const DWORD PSD_MAX_SIDE = 3000;
// PCX sides (max - min) the sniffer accepts.
const int PCX_MAX_SPAN = 5000;
const int TGA_HEAD_BYTES = 1024;
// The summary is four fields of 56 two-byte characters, 448 bytes read in one go: title, subject,
// author and date.
const int HWP_SUMMARY_FIELDS = 4;
const int HWP_SUMMARY_CHARS = 56;

DWORD Be32(const BYTE* p)
{
    // Each byte is widened before the shift, since a top byte of 128 or more would not fit a
    // signed int.
    return (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3];
}
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}
DWORD Le32(const BYTE* p)
{
    return p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

// A short read counts as failure, so callers do not look at bytes that were not filled.
bool ReadExactly(CEntryReader* reader, void* buffer, size_t count)
{
    return reader->Read(buffer, count) == count;
}

// 1 (kind 9) or 0 when the signature passed; -1 when it did not.
int SniffPsd(CEntryReader* reader, int* width, int* height)
{
    reader->Seek(0);
    if (!IsPsdSignature(reader))
        return -1;
    // Continues from where the signature check left the reader: version, reserved bytes and
    // channel count fill the first 10 bytes, then come height and width, in that order.
    BYTE rest[2 + 6 + 2 + 8];
    if (!ReadExactly(reader, rest, sizeof rest))
        return 0;
    const DWORD h = Be32(rest + 10), w = Be32(rest + 14);
    *height = (int)h;
    *width = (int)w;
    // The compare is unsigned and inclusive: 3000 passes and 3001 does not. The sides have been
    // stored even when the result is 0.
    return w > PSD_MAX_SIDE || h > PSD_MAX_SIDE ? 0 : 1;
}

// The PCX header test on 128 head bytes.
bool SniffPcx(CEntryReader* reader, int* width, int* height)
{
    reader->Seek(0);
    BYTE head[128];
    if (!ReadExactly(reader, head, sizeof head))
        return false;
    const BYTE bits = head[3];
    if (head[0] != 10 || (signed char)head[1] > 30 || (signed char)head[2] > 1)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24)
        return false;
    // Both corners belong to the picture, hence the + 1 below: 0 to 639 is 640 pixels wide. A span
    // of 5000 therefore allows 5001 pixels.
    const int xMin = Le16(head + 4), yMin = Le16(head + 6), xMax = Le16(head + 8), yMax = Le16(head + 10);
    if (xMax < xMin || yMax < yMin || xMax - xMin > PCX_MAX_SPAN || yMax - yMin > PCX_MAX_SPAN)
        return false;
    *width = xMax - xMin + 1;
    *height = yMax - yMin + 1;
    return true;
}

bool SniffPng(CEntryReader* reader, int* width, int* height)
{
    reader->Seek(0);
    if (reader->GetSize() <= 32)
        return false;
    BYTE head[32];
    if (!ReadExactly(reader, head, sizeof head))
        return false;
    // The 8 signature bytes and the 4-byte chunk length put the chunk name at 12, and its
    // big-endian width and height at 16 and 20.
    if (memcmp(head + 1, "PNG", 3) != 0 || memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    *width = (int)Be32(head + 16);
    *height = (int)Be32(head + 20);
    return true;
}

// The MPEG module's frame size for the stream, when it can read it.
bool SniffMpeg(CEntryReader* reader, int* width, int* height)
{
    HMODULE module = MpegLibrary();
    if (!module)
        return false;
    reader->Seek(0);
    BYTE head[20];
    // The cheap test of the first bytes comes before the module is asked, so other data does not
    // reach its parser.
    if (!ReadExactly(reader, head, sizeof head) || !IsMpegVideoStart(head))
        return false;
    auto getInfo = reinterpret_cast<GetMPEGInfoProc>(GetProcAddress(module, "GetMPEGInfo"));
    if (!getInfo)
        return false;
    BYTE info[MPEG_INFO_BYTES] = {};
    BYTE second[MPEG_SECOND_BYTES] = {};
    if (!getInfo(reader, info, second))
        return false;
    const DWORD w = GetMpegInfoDword(info, MPEG_INFO_WIDTH), h = GetMpegInfoDword(info, MPEG_INFO_HEIGHT);
    // A stream without a usable size is not taken as MPEG, and the caller goes on with its next
    // test.
    if (!w || !h)
        return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

// -1 to go on with the GIF test, else the kind.
int SniffBmp(CEntryReader* reader, ULONGLONG pictureOffset, int* width, int* height)
{
    reader->Seek(pictureOffset);
    BYTE file[14];
    if (!ReadExactly(reader, file, sizeof file))
        return 0;
    if (file[0] != 'B' || file[1] != 'M')
        return -1;
    BYTE header[40];
    // The header's own size is read first because it decides how many more bytes follow and how
    // wide the side fields are.
    if (!ReadExactly(reader, header, 4))
        return 0;
    const DWORD size = Le32(header);
    int w, h;
    if (size == 12) {
        if (!ReadExactly(reader, header + 4, 8))
            return -1;
        w = Le16(header + 4);
        h = Le16(header + 6);
    } else if (size == 40) {
        if (!ReadExactly(reader, header + 4, 36))
            return -1;
        // The 32-bit sides are signed, and a BMP stored top-down has a negative height; it is
        // passed on with its sign.
        w = (int)Le32(header + 4);
        h = (int)Le32(header + 8);
    } else {
        return 0;
    }
    if (w == 0 || h == 0)
        return 0;
    *width = w;
    *height = h;
    // A picture found at a non-zero offset belongs to the enclosing document, so the document's
    // kind is returned with the picture's size.
    return pictureOffset ? PREVIEW_HWP : PREVIEW_BMP;
}

int SniffGif(CEntryReader* reader, int* width, int* height)
{
    reader->Seek(0);
    // The signature and the screen descriptor are read through one object in file order, so the
    // second read starts where the first ended.
    CStructureBytes bytes(reader);
    CGifSignature signature;
    if (!signature.Read(bytes) || !signature.IsValid())
        return 0;
    CGifScreenDescriptor screen;
    if (!screen.Read(bytes))
        return 0;
    *width = screen.m_width;
    *height = screen.m_height;
    return PREVIEW_GIF;
}

CString HwpSummaryText(const BYTE* field)
{
    WORD codes[HWP_SUMMARY_CHARS];
    for (int i = 0; i < HWP_SUMMARY_CHARS; ++i)
        codes[i] = Le16(field + 2 * i);
    // Leaves room for two bytes per character and a closing zero, which the initialiser supplies.
    BYTE text[2 * HWP_SUMMARY_CHARS + 1] = {};
    HwpCharsToKsText(codes, text, HWP_SUMMARY_CHARS, false);
    return CString((const char*)text);
}

} // namespace

// Reads up to head[17], so the caller must supply at least 18 bytes. A second start code is looked
// for at 12 or 14 because an MPEG-1 pack header is 12 bytes long and an MPEG-2 one 14 without
// stuffing.
int IsMpegVideoStart(const BYTE* head)
{
    if (!head)
        return 0;
    auto startCode = [head](int at) { return head[at] == 0 && head[at + 1] == 0 && head[at + 2] == 1; };
    auto videoStart = [&](int at) { return startCode(at) && head[at + 3] >= 0xB0 && head[at + 3] <= 0xBF; };
    return videoStart(0) && (videoStart(12) || videoStart(14)) ? 1 : 0;
}

int IsJfifHead(const BYTE* head)
{
    if (!head || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF || head[3] != 0xE0)
        return 0;
    const int length = head[4] << 8 | head[5];
    // Needs 11 readable bytes in head. The compare covers 5 bytes and so includes the zero after
    // JFIF. A length field of 00 10 is 16 and passes.
    return length > 13 && memcmp(head + 6, "JFIF", 5) == 0 ? 1 : 0;
}

int CPreviewWnd::SniffOfficeKind(CFileRecord*, CEntryReader* reader, int* width, int* height)
{
    // Cleared first so that flags from an earlier item do not remain when this one is no Office
    // document.
    m_hasSummary = 0;
    m_officeKind = 0;
    m_hasThumbnail = 0;
    switch (DetectOle2DocumentKind(reader)) {
    case 1:
        m_officeKind = PREVIEW_WORD;
        m_hasSummary = 1;
        return PREVIEW_WORD;
    case 2:
        m_officeKind = PREVIEW_EXCEL;
        m_hasSummary = 1;
        return PREVIEW_EXCEL;
    case 3: {
        m_officeKind = PREVIEW_POWERPOINT;
        m_hasSummary = 1;
        // Without the services the document is still reported as PowerPoint, with no thumbnail and
        // the size left as it was.
        if (IPreviewDocumentServices* services = GetPreviewDocumentServices()) {
            int hasThumbnail = 0;
            services->GetThumbnailSize(reader, width, height, &hasThumbnail);
            m_hasThumbnail = hasThumbnail ? 1 : 0;
        }
        return PREVIEW_POWERPOINT;
    }
    default:
        return 0;
    }
}

// Returns 0 when no kind is found. A test that fails normally hands over to the next, but several
// failures end the search at once, such as an item too short for the TIFF header. The size is set
// back to 0 after tests that may have written it before failing.
int CPreviewWnd::SniffPreviewKind(CFileRecord* record, CEntryReader* reader, int* width, int* height, int mode)
{
    *width = 0;
    *height = 0;
    // Reset before the reader is checked, so even a call without data clears the place of the
    // previous item's picture.
    EmbeddedPictureStart = 0;
    EmbeddedPictureSize = 0;
    if (!reader)
        return 0;

    reader->Seek(0);
    if (JpegImageSize(reader, width, height) == 1)
        return PREVIEW_JPEG;
    *width = *height = 0;

    const int psd = SniffPsd(reader, width, height);
    // Only -1 goes on. A Photoshop file that is too large or cut short ends here with 0 and is not
    // tried as another kind.
    if (psd >= 0)
        return psd ? PREVIEW_PSD : 0;

    {
        reader->Seek(0);
        CCameraRawDecoder decoder;
        char make[64] = {}, model[64] = {};
        const int kind = decoder.GetImageInfo(reader, width, height, make, model, mode);
        // Here -1 means no camera picture; any other value is returned as the kind, along with the
        // make and model.
        if (kind != -1) {
            // Makes sure both texts end inside their 64 bytes before they are turned into strings.
            make[63] = model[63] = 0;
            m_make = make;
            m_model = model;
            return kind;
        }
        *width = *height = 0;
    }

    reader->Seek(0);
    BYTE tiff[8];
    if (!ReadExactly(reader, tiff, sizeof tiff))
        return 0;
    if (IsValidTiffHeader(tiff)) {
        reader->Seek(0);
        DWORD length = 0, w = 0, h = 0;
        // The header has already settled the kind; this call supplies the size, which stays 0 x 0
        // if it sets none.
        CheckTiffStructure(reader, &length, &w, &h);
        *width = (int)w;
        *height = (int)h;
        return PREVIEW_TIFF;
    }

    {
        // Zero-filled, so an item shorter than 1024 bytes gives the header test zeros after its
        // data.
        std::vector<BYTE> head(TGA_HEAD_BYTES, 0);
        reader->Seek(0);
        if (reader->Read(head.data(), head.size()) == 0)
            return 0;
        // TGA has no signature at its start, so the test judges whether the fields make sense. It
        // therefore comes after the formats above, which have clearer marks.
        if (IsTgaHeaderPlausible(head.data())) {
            reader->Seek(0);
            CStructureBytes bytes(reader);
            CTgaHeader header;
            DWORD count = 0;
            if (!header.Read(bytes, count))
                return 0;
            *width = header.m_width;
            *height = header.m_height;
            return PREVIEW_TGA;
        }
    }

    reader->Seek(0);
    // The caller gets the general Office kind; which application it was stays in m_officeKind.
    if (SniffOfficeKind(record, reader, width, height))
        return PREVIEW_OFFICE;

    reader->Seek(0);
    if (IOle2DocumentChecks* office = GetOle2DocumentChecks(); office && office->IsOoxmlDocument(reader))
        return PREVIEW_OOXML;

    if (SniffPcx(reader, width, height))
        return PREVIEW_PCX;
    if (SniffPng(reader, width, height))
        return PREVIEW_PNG;
    if (SniffMpeg(reader, width, height))
        return PREVIEW_MPEG;
    *width = *height = 0;

    CHwpLayout layout;
    if (IPreviewDocumentServices* services = GetPreviewDocumentServices()) {
        reader->Seek(0);
        // A load that fails ends the search, so BMP and GIF are not tried. Without the services
        // the layout keeps its initial values and the tests below still run.
        if (!services->LoadHwp(m_document, record, reader, &layout))
            return 0;
    }
    EmbeddedPictureStart = layout.m_ext1Offset;
    EmbeddedPictureSize = layout.m_ext1Length;
    // Clears the texts of an earlier item, since the summary below may be absent or unreadable.
    m_title.Empty();
    m_subject.Empty();
    m_author.Empty();
    m_date.Empty();
    // With no embedded picture the BMP test below starts at the beginning of the item.
    const ULONGLONG pictureOffset = layout.m_ext1Length ? layout.m_ext1Offset : 0;
    if (layout.m_summaryOffset) {
        BYTE fields[HWP_SUMMARY_FIELDS][2 * HWP_SUMMARY_CHARS] = {};
        reader->Seek(layout.m_summaryOffset);
        // A short read is not an error: the texts stay empty and m_hasSummary keeps the 0 that
        // SniffOfficeKind gave it.
        if (ReadExactly(reader, fields, sizeof fields)) {
            m_title = HwpSummaryText(fields[0]);
            m_subject = HwpSummaryText(fields[1]);
            m_author = HwpSummaryText(fields[2]);
            m_date = HwpSummaryText(fields[3]);
            m_hasSummary = 1;
        }
    }
    // This block takes precedence over an embedded picture: its place is noted and the BMP test is
    // skipped, so the size stays 0 x 0.
    if (layout.m_ext2Length) {
        m_hwpBlockOffset = (int)layout.m_ext2Offset;
        m_hwpBlockLength = (int)layout.m_ext2Length;
        return PREVIEW_HWP;
    }
    if (layout.m_result == 0 && layout.m_ext1Length == 0)
        return PREVIEW_HWP;
    // A result of 1 with a picture at offset 2048 goes on to the BMP test there, while the same
    // result without a picture is HWP at once. A result outside 0 to 2 with no picture has the
    // item itself tested as a BMP.
    if ((layout.m_result == 1 || layout.m_result == 2) && pictureOffset == 0)
        return PREVIEW_HWP;

    const int bmp = SniffBmp(reader, pictureOffset, width, height);
    // Includes 0, which ends the search for a damaged BMP; only -1 leads to the GIF test.
    if (bmp >= 0)
        return bmp;
    *width = *height = 0;
    return SniffGif(reader, width, height);
}
