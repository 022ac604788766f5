#include "preview/PhotoMetaParser.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

#include <cstring>
#include <vector>

namespace {
class CTiffFields {
public:
    explicit CTiffFields(CEntryReader* reader) : m_bytes(reader) {}

    bool Short(ULONGLONG at, DWORD& out)
    {
        BYTE b[2];
        if (m_bytes.ReadAt(b, at, 2) != 2)
            return false;
        out = m_big ? (DWORD)(b[0] << 8 | b[1]) : (DWORD)(b[0] | b[1] << 8);
        return true;
    }
    bool Long(ULONGLONG at, DWORD& out)
    {
        BYTE b[4];
        if (m_bytes.ReadAt(b, at, 4) != 4)
            return false;
        out = m_big ? ((DWORD)b[0] << 24 | (DWORD)b[1] << 16 | (DWORD)b[2] << 8 | b[3])
                    : ((DWORD)b[3] << 24 | (DWORD)b[2] << 16 | (DWORD)b[1] << 8 | b[0]);
        return true;
    }
    // One value of a SHORT or LONG field (index i of count).
    bool Value(DWORD type, DWORD count, ULONGLONG entry, DWORD i, DWORD& out)
    {
        DWORD size = type == 3 ? 2 : 4;
        ULONGLONG at = entry + 8;
        if ((ULONGLONG)size * count > 4) {
            DWORD offset;
            if (!Long(entry + 8, offset))
                return false;
            at = offset;
        }
        at += (ULONGLONG)i * size;
        return type == 3 ? Short(at, out) : Long(at, out);
    }
    void Text(DWORD count, ULONGLONG entry, char* out, size_t capacity)
    {
        ULONGLONG at = entry + 8;
        if (count > 4) {
            DWORD offset;
            if (!Long(entry + 8, offset))
                return;
            at = offset;
        }
        size_t n = count < capacity - 1 ? count : capacity - 1;
        n = m_bytes.ReadAt(out, at, n);
        out[n] = 0;
    }

    CStructureBytes m_bytes;
    bool m_big = false;
};

// Most strips whose ends are looked at.
const DWORD kMaxStrips = 65536;
}

int CPhotoMetaParser::Parse(CEntryReader* reader)
{
    m_info = CPhotoMetaInfo();
    if (!reader)
        return 0;
    CTiffFields f(reader);
    BYTE h[8];
    if (f.m_bytes.ReadAt(h, 0, 8) != 8)
        return 0;
    if (h[0] == 'M' && h[1] == 'M')
        f.m_big = true;
    else if (h[0] != 'I' || h[1] != 'I')
        return 0;
    DWORD magic, ifd, count;
    if (!f.Short(2, magic) || !f.Long(4, ifd) || !f.Short(ifd, count))
        return 0;
    if (count > 1000)
        return 0;
    ULONGLONG offsetsEntry = 0, countsEntry = 0;
    DWORD offsetsType = 0, offsetsCount = 0, countsType = 0, countsCount = 0;
    for (DWORD i = 0; i < count; ++i) {
        ULONGLONG entry = (ULONGLONG)ifd + 2 + (ULONGLONG)i * 12;
        DWORD tag, type, n;
        if (!f.Short(entry, tag) || !f.Short(entry + 2, type) || !f.Long(entry + 4, n))
            break;
        DWORD v = 0;
        switch (tag) {
        case 256:
            if (f.Value(type, 1, entry, 0, v))
                m_info.m_width = v;
            break;
        case 257:
            if (f.Value(type, 1, entry, 0, v))
                m_info.m_height = v;
            break;
        case 271:
            f.Text(n, entry, m_info.m_make, sizeof m_info.m_make);
            break;
        case 272:
            f.Text(n, entry, m_info.m_model, sizeof m_info.m_model);
            break;
        case 273:
            offsetsEntry = entry, offsetsType = type, offsetsCount = n;
            break;
        case 279:
            countsEntry = entry, countsType = type, countsCount = n;
            break;
        case 50706:
            m_info.m_isDng = 1;
            break;
        case 50740:
            if (n == 4 && type == 1)
                m_info.m_hasSonyPrivate = 1;
            break;
        default:
            break;
        }
    }
    if (offsetsEntry && countsEntry && offsetsCount == countsCount && offsetsCount <= kMaxStrips) {
        ULONGLONG end = 0;
        for (DWORD i = 0; i < offsetsCount; ++i) {
            DWORD offset, bytes;
            if (!f.Value(offsetsType, offsetsCount, offsetsEntry, i, offset) ||
                !f.Value(countsType, countsCount, countsEntry, i, bytes))
                break;
            if ((ULONGLONG)offset + bytes > end)
                end = (ULONGLONG)offset + bytes;
        }
        m_info.m_length = end;
    }
    return 1;
}

ULONGLONG CPhotoMetaParser::MeasureLength(CEntryReader* reader)
{
    if (!Parse(reader) || !m_info.m_length)
        return 0;
    return m_info.m_length + m_info.m_length / 100;
}
