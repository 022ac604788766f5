#include "filetypes/HtmFileType.h"

#include "core/DiskVolume.h"
#include "core/TextSniff.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "mail/mime/MimeDecoder.h"
#include "platform/win32/MbcsLead.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

namespace {
const char kEndTag[] = "</html>";
const int kEndTagLength = 7;
const size_t kTitleChars = 256;
// A title longer than this that reaches a blank is running text.
const size_t kTitleRunOn = 150;

// The conversion context of the whole run.
CMimeDecoder& Converter()
{
    static CMimeDecoder decoder;
    return decoder;
}

bool At(const BYTE* p, const char* text, size_t n)
{
    return strncasecmp((const char*)p, text, n) == 0;
}
}

bool ExtractHtmlTitle(const BYTE* buffer, size_t length, char* title)
{
    title[0] = 0;
    if (!buffer || length <= 16)
        return false;
    const size_t end = length - 16;
    for (size_t j = 0; j < end; ++j) {
        if (At(buffer + j, "</HTML>", 7))
            return false;
        if (!At(buffer + j, "<TITLE>", 7))
            continue;
        size_t copied = 0;
        for (size_t s = j + 7;; ++s) {
            if (s >= end || copied >= kTitleChars) {
                title[copied] = 0;
                return false;
            }
            if (At(buffer + s, "</TITLE>", 8)) {
                title[copied] = 0;
                return true;
            }
            if (copied > kTitleRunOn && IsBlankChar(buffer[s])) {
                title[copied] = 0;
                return false;
            }
            title[copied++] = (char)buffer[s];
        }
    }
    return false;
}

bool CHtmlEndScanner::Scan(const BYTE* bytes, size_t count, ULONGLONG offset)
{
    for (size_t i = 0; i < count && !m_done; ++i) {
        BYTE c = bytes[i];
        if (m_lineEnds >= 0) {
            if (m_lineEnds > 0 && (c == '\r' || c == '\n')) {
                m_length = offset + i + 1;
                --m_lineEnds;
                if (m_lineEnds == 0)
                    m_done = true;
            } else {
                m_done = true;
            }
            continue;
        }
        if (!IsTextChar(c)) {
            m_length = offset + i + 1;
            m_done = true;
            continue;
        }
        BYTE lower = (c >= 'A' && c <= 'Z') ? (BYTE)(c + 32) : c;
        if (lower != (BYTE)kEndTag[m_marker]) {
            m_marker = 0;
            continue;
        }
        if (++m_marker == kEndTagLength) {
            m_length = offset + i + 1;
            m_lineEnds = 2;
        }
    }
    return m_done;
}

void MakeHtmlTitleName(const char* title, char* name, size_t capacity)
{
    if (!name || capacity == 0)
        return;
    name[0] = 0;
    char converted[2 * HTML_TITLE_BYTES + 1];
    CMimeDecoder& decoder = Converter();
    switch (decoder.DetectJapaneseEncoding(title)) {
    case JAPANESE_UTF8:
        decoder.Utf8ToSjisBuffer(title, converted);
        break;
    case JAPANESE_JIS:
        decoder.JisToSjisBuffer(title, converted);
        break;
    case JAPANESE_EUC:
        decoder.EucJpToSjisBuffer(title, converted);
        break;
    default:
        snprintf(converted, sizeof converted, "%s", title);
        break;
    }
    converted[sizeof converted - 1] = 0;
    for (size_t i = 0; converted[i]; ++i) {
        BYTE c = (BYTE)converted[i];
        if (IsDBCSLeadByte(c) && converted[i + 1]) {
            ++i; // a trail byte stays as it is
            continue;
        }
        if (IsNameBreakChar(c) || c == '\\' || c < 32)
            converted[i] = '_';
    }
    snprintf(name, capacity, "%s.htm", converted[0] ? converted : "no_name");
}

const char* CHtmFileType::GetExtension()
{
    return ".HTM";
}

const char* const* CHtmFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".HTM", ".HTML", nullptr};
    return kExtensions;
}

int CHtmFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char* name)
{
    if (!header || !size || !LooksLikeHtml(header))
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    if (!doc || !doc->m_volume)
        return 0;
    Converter();
    const DWORD sector = doc->m_volume->m_sectorSize;
    const DWORD c = sector * doc->m_volume->m_sectorsPerCluster;
    if (sector == 0 || c == 0)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[c]);
    if (!buffer) {
        CloseIfOwn(local, reader);
        return 0;
    }
    r->Seek(0);
    char title[HTML_TITLE_BYTES] = {};
    bool haveTitle = false;
    CHtmlEndScanner end;
    ULONGLONG offset = 0;
    for (DWORD covered = 0; covered < HTML_MEASURE_SECTORS && !end.IsDone(); covered += c / sector) {
        size_t got = (size_t)r->Read(buffer.get(), c);
        if (got == 0)
            break;
        if (!haveTitle)
            haveTitle = ExtractHtmlTitle(buffer.get(), got, title);
        end.Scan(buffer.get(), got, offset);
        offset += got;
        if (got < c)
            break;
    }
    CloseIfOwn(local, reader);
    ULONGLONG length = end.GetLength();
    *size = length > 0xFFFFFFFFull ? 0 : (DWORD)length;
    if (name && haveTitle)
        MakeHtmlTitleName(title, name, FILETYPE_NAME_BYTES);
    return 1;
}

int CHtmFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsPlainTextBlock, 0);
}
