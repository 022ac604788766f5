// Any bytes as a found HTML page on a medium: the page is measured and
// named, the title extractor and the end scanner run over the bytes as one
// piece and in pieces of every 37 bytes, and the extracted title is made a
// name. Nothing may fault, hang or write past the name buffer.
#include "engine/CorvessaDoc.h"
#include "filetypes/HtmFileType.h"
#include "fuzz/InputVolume.h"

#include <cstdlib>
#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size + 511) / 512 + 1;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, data, size < sizeof header ? size : sizeof header);
    char name[FILETYPE_NAME_BYTES + 1];
    memset(name, 0, sizeof name);
    name[FILETYPE_NAME_BYTES] = 0x5A;
    CHtmFileType html;
    DWORD found = 0;
    if (html.Match(&doc, nullptr, 0, 0, header, &found, 1, name)) {
        Check(strlen(name) < FILETYPE_NAME_BYTES);
        Check(found <= size + 2);
    }
    Check(name[FILETYPE_NAME_BYTES] == 0x5A);

    char title[HTML_TITLE_BYTES];
    if (ExtractHtmlTitle(data, size, title)) {
        Check(strlen(title) < HTML_TITLE_BYTES);
        MakeHtmlTitleName(title, name, FILETYPE_NAME_BYTES);
        Check(strlen(name) < FILETYPE_NAME_BYTES);
    }
    CHtmlEndScanner whole, pieces;
    whole.Scan(data, size, 0);
    for (size_t at = 0; at < size; at += 37)
        pieces.Scan(data + at, size - at < 37 ? size - at : 37, at);
    Check(whole.GetLength() == pieces.GetLength());
    Check(whole.GetLength() <= size);
    doc.m_volume = nullptr;
    return 0;
}
