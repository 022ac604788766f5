// Word document kinds, headers and versions: recognition and opening.
#include "doctext/WordDocument.h"

#include <cstring>

namespace {
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}
DWORD Be32(const BYTE* p)
{
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | (DWORD)p[3];
}
}

bool CWordDocument::StartsWithBytes(const void* bytes, size_t count)
{
    BYTE head[16];
    if (count > sizeof head || !ReadFileAt(head, count, 0, m_file))
        return false;
    return memcmp(head, bytes, count) == 0;
}

bool CWordDocument::IsRtfFile()
{
    return StartsWithBytes("{\\rtf1", 6);
}

bool CWordDocument::IsWordPerfectFile()
{
    static const BYTE wp[] = {0xFF, 0x57, 0x50, 0x43};
    return StartsWithBytes(wp, sizeof wp);
}

int CWordDocument::DetectDocumentKind()
{
    static const BYTE dos[] = {0x31, 0xBE, 0x00, 0x00, 0x00, 0xAB};
    static const BYTE win1[] = {0x9B, 0xA5, 0x21, 0x00};
    static const BYTE win2[] = {0xDB, 0xA5, 0x2D, 0x00};
    static const BYTE mac4[] = {0xFE, 0x37, 0x00, 0x1C, 0x00, 0x00};
    static const BYTE mac5[] = {0xFE, 0x37, 0x00, 0x23, 0x00, 0x00};
    static const BYTE ole[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (m_size >= 128 && StartsWithBytes(dos, sizeof dos))
        return WORD_KIND_DOS;
    if (m_size >= 384 && (StartsWithBytes(win1, sizeof win1) || StartsWithBytes(win2, sizeof win2)))
        return WORD_KIND_WIN12;
    if (StartsWithBytes(mac4, sizeof mac4) || StartsWithBytes(mac5, sizeof mac5))
        return WORD_KIND_MAC45;
    if (m_size >= 1536 && StartsWithBytes(ole, sizeof ole)) {
        LONGLONG t = m_size % 512;
        if (t == 0 || ((t == 1 || t == 2) && m_size % 3 != t))
            return WORD_KIND_COMPOUND;
    }
    return WORD_KIND_NONE;
}

int CWordDocument::Open()
{
    if (!m_file || m_size < 1)
        return WORD_VERSION_NONE;
    bool ok = false;
    switch (DetectDocumentKind()) {
    case WORD_KIND_DOS:
        ok = OpenDos();
        break;
    case WORD_KIND_WIN12:
        ok = OpenWin12();
        break;
    case WORD_KIND_MAC45:
        ok = OpenMac45();
        break;
    case WORD_KIND_COMPOUND:
        ok = OpenCompound() && OpenWord6Up();
        break;
    default:
        break;
    }
    if (!ok) {
        m_version = WORD_VERSION_NONE;
        for (auto& p : m_parts)
            p.clear();
        m_blocks.clear();
        m_pictures.ReleaseDataBlocks();
    }
    return m_version;
}

bool CWordDocument::OpenDos()
{
    m_header.resize(128);
    if (!ReadFileAt(m_header.data(), 128, 0, m_file))
        return false;
    if (Le16(&m_header[0]) != 0xBE31 || Le16(&m_header[2]) != 0 || (m_header[0x75] & 0x02))
        return false;
    DWORD end = Le32(&m_header[0x0E]);
    if (end < 128 || end > m_size)
        return false;
    m_version = WORD_VERSION_DOS;
    m_counts[WORD_PART_MAIN] = end - 128;
    TextBlock b{128, 128, end - 128, false, 0};
    if (b.length)
        AddTextBlock(b);
    SplitTextBlocks(m_counts, false);
    ReadDocumentProperties();
    return true;
}

bool CWordDocument::OpenWin12()
{
    m_header.resize(384);
    if (!ReadFileAt(m_header.data(), 384, 0, m_file))
        return false;
    WORD magic = Le16(&m_header[0]);
    WORD version = Le16(&m_header[2]);
    WORD flags = Le16(&m_header[0x0A]);
    if ((magic != 0xA59B && magic != 0xA5DB) || (version != 33 && version != 45) || (flags & 0x0104))
        return false;
    m_flags = flags;
    m_version = version == 33 ? WORD_VERSION_WIN1 : WORD_VERSION_WIN2;
    DWORD start = Le32(&m_header[0x18]);
    ULONGLONG total = 0;
    for (int i = 0; i < 5; ++i) {
        m_counts[i] = Le32(&m_header[0x34 + i * 4]);
        total += m_counts[i];
    }
    if (start > m_size)
        return false;
    total = std::min<ULONGLONG>(total, (ULONGLONG)(m_size - start));
    if (total)
        AddTextBlock(TextBlock{start, start, (DWORD)total, false, 0});
    SplitTextBlocks(m_counts, false);
    ReadPictureBlocks();
    ReadDocumentProperties();
    return true;
}

bool CWordDocument::OpenMac45()
{
    m_header.resize(256);
    if (!ReadFileAt(m_header.data(), 256, 0, m_file))
        return false;
    WORD magic = Le16(&m_header[0]);
    WORD version = (WORD)((m_header[2] << 8) | m_header[3]);
    if (magic != 0x37FE || (version != 28 && version != 35) || (m_header[0x0A] & 0x20))
        return false;
    DWORD start = Be32(&m_header[0x14]);
    DWORD end = Be32(&m_header[0x18]);
    if (end < start || end > m_size)
        return false;
    m_version = version == 28 ? WORD_VERSION_MAC4 : WORD_VERSION_MAC5;
    m_oldMac = true;
    m_counts[WORD_PART_MAIN] = end - start;
    if (end > start)
        AddTextBlock(TextBlock{start, start, end - start, false, 0});
    SplitTextBlocks(m_counts, false);
    return true;
}

void CWordDocument::ReadPictureBlocks()
{
    m_pictures.ReleaseDataBlocks();
    if (!(m_flags & 0x0008) || m_options.outputKind == WORD_OUTPUT_PLAIN || m_options.outputKind == WORD_OUTPUT_FLAT ||
        m_options.pictureLevel == 1)
        return;
    switch (m_version) {
    case WORD_VERSION_WIN1:
    case WORD_VERSION_WIN2: {
        // From the end of text to the end of the picture data.
        DWORD end = Le32(&m_header[0x1C]);
        DWORD pictures = Le32(&m_header[0xA0]);
        if (pictures > end && pictures <= m_size)
            m_pictures.AddDataBlock(DataBlock{end, end, pictures - end});
        break;
    }
    case WORD_VERSION_6:
    case WORD_VERSION_7:
        if (m_flags & 0x0004) {
            // The pieces of the piece table, in text order.
            for (const auto& part : m_parts)
                for (const TextBlock& b : part)
                    m_pictures.AddDataBlock(DataBlock{b.fileOffset, b.streamOffset, b.length});
        } else {
            DWORD start = Le32(&m_header[0x18]);
            if (start < m_streams.wordDocument.size)
                AddStreamDataBlocks(m_streams.wordDocument, start, m_streams.wordDocument.size - start);
        }
        break;
    case WORD_VERSION_8:
        if (m_streams.data.size)
            AddStreamDataBlocks(m_streams.data, 0, m_streams.data.size);
        break;
    default:
        break;
    }
}

int WordVersionFromHeader(const BYTE* header, bool* oldMac)
{
    WORD word = Le16(header + 2);
    if (word >= 4096)
        word = (WORD)((header[2] << 8) | header[3]);
    *oldMac = false;
    switch (word) {
    case 0:
        return 0;
    case 28:
        *oldMac = true;
        return 4;
    case 33:
        return 1;
    case 35:
        *oldMac = true;
        return 5;
    case 45:
        return 2;
    case 101:
    case 102:
        return 6;
    case 103:
    case 104: {
        WORD charset = Le16(header + 0x14);
        if (charset == 0)
            return 7;
        if (charset == 256)
            return 6;
        return header[5] == 0xE0 ? 7 : 6;
    }
    default:
        return word >= 192 ? 8 : -1;
    }
}

bool CWordDocument::OpenWord6Up()
{
    m_header.resize(768);
    if (!ReadStreamAt(m_streams.wordDocument, m_header.data(), 0, 768))
        return false;
    m_ident = Le16(&m_header[0]);
    if (m_ident != 0xA5DC && m_ident != 0xA5EC && m_ident != 0x8098 && m_ident != 0x8099 && m_ident != 0xA697 &&
        m_ident != 0xA699)
        return false;
    bool mac = false;
    int version = WordVersionFromHeader(m_header.data(), &mac);
    if (version <= 5)
        return false;
    m_flags = Le16(&m_header[0x0A]);
    m_language = Le16(&m_header[0x06]);
    if (m_flags & 0x0100)
        return false;
    m_version = version;
    const bool v8 = version == WORD_VERSION_8;
    const DWORD countsAt = v8 ? 0x4C : 0x34;
    for (int i = 0; i < WORD_PART_COUNT; ++i)
        m_counts[i] = Le32(&m_header[countsAt + i * 4]);
    if (v8) {
        const WordStream& t = (m_flags & 0x0200) ? m_streams.table1 : m_streams.table0;
        if (!ReadWholeStream(t, m_table))
            return false;
        DWORD clx = Le32(&m_header[0x1A2]);
        DWORD clxLength = Le32(&m_header[0x1A6]);
        if ((ULONGLONG)clx + clxLength > m_table.size())
            return false;
        std::vector<BYTE> pieces(m_table.begin() + clx, m_table.begin() + clx + clxLength);
        if (!ReadPieceTable(pieces, true))
            return false;
    } else if (m_flags & 0x0004) {
        DWORD clx = Le32(&m_header[0x160]);
        DWORD clxLength = Le32(&m_header[0x164]);
        if ((ULONGLONG)clx + clxLength > m_streams.wordDocument.size)
            return false;
        std::vector<BYTE> pieces(clxLength);
        if (clxLength && !ReadStreamAt(m_streams.wordDocument, pieces.data(), clx, clxLength))
            return false;
        if (!ReadPieceTable(pieces, false))
            return false;
    } else {
        bool wide = m_ident == 0x8098 || m_ident == 0x8099 || m_ident == 0xA697 || m_ident == 0xA699;
        ULONGLONG total = 0;
        for (DWORD c : m_counts)
            total += c;
        if (total > 0x3FFFFFFF)
            return false;
        if (!AddStreamTextBlocks(Le32(&m_header[0x18]), (DWORD)total, wide, 0))
            return false;
    }
    SplitTextBlocks(m_counts, v8 && !(m_flags & 0x0004));
    ReadPictureBlocks();
    ReadDocumentProperties();
    ReadNotePositions();
    return true;
}
