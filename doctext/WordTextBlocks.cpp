// Text location: the text blocks of a Word document, the piece table, the
// split into the eight text parts, character reading and note positions.
#include "doctext/WordDocument.h"

#include <algorithm>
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
}

bool CWordDocument::AddTextBlock(const TextBlock& b)
{
    if (b.fileOffset < 0 || b.streamOffset < 0 || b.length == 0 || (b.wide && (b.length & 1)))
        return false;
    if (!m_blocks.empty()) {
        TextBlock& last = m_blocks.back();
        if (last.fileOffset + last.length == b.fileOffset && last.streamOffset + last.length == b.streamOffset &&
            last.wide == b.wide && last.pieceProperty == b.pieceProperty) {
            last.length += b.length;
            return true;
        }
    }
    m_blocks.push_back(b);
    return true;
}

bool CWordDocument::BuildWordChain()
{
    if (!m_wordChain.empty())
        return true;
    const WordStream& s = m_streams.wordDocument;
    DWORD want = (s.size + 511) / 512;
    std::vector<bool> seen(m_depot.size(), false);
    DWORD b = s.firstBlock;
    while (m_wordChain.size() < want) {
        if (b >= m_depot.size() || seen[b])
            return false;
        seen[b] = true;
        m_wordChain.push_back(b);
        b = m_depot[b];
    }
    return true;
}

bool CWordDocument::AddStreamTextBlocks(DWORD streamOffset, DWORD chars, bool wide, WORD property)
{
    if (chars > 0x3FFFFFFF)
        return false;
    ULONGLONG bytes = (ULONGLONG)chars * (wide ? 2 : 1);
    if (bytes == 0)
        return true;
    if ((ULONGLONG)streamOffset + bytes > m_streams.wordDocument.size)
        return false;
    if (!BuildWordChain())
        return false;
    ULONGLONG at = streamOffset;
    ULONGLONG end = streamOffset + bytes;
    while (at < end) {
        DWORD index = (DWORD)(at / 512);
        if (index >= m_wordChain.size())
            return false;
        DWORD within = (DWORD)(at % 512);
        DWORD n = (DWORD)std::min<ULONGLONG>(512 - within, end - at);
        TextBlock b;
        b.fileOffset = ((LONGLONG)m_wordChain[index] + 1) * 512 + within;
        b.streamOffset = (LONGLONG)at;
        b.length = n;
        b.wide = wide;
        b.pieceProperty = property;
        // Pieces of 16-bit text can be split at an odd byte by the block
        // boundary only when the piece itself started oddly: keep pairs.
        if (wide && (n & 1)) {
            if (!AddTextBlock(b) && !m_blocks.empty()) {
                // An odd part continues a previous block: merge by hand.
                TextBlock& last = m_blocks.back();
                if (last.fileOffset + last.length == b.fileOffset)
                    last.length += n;
                else
                    return false;
            }
        } else if (!AddTextBlock(b)) {
            return false;
        }
        at += n;
    }
    return true;
}

bool CWordDocument::ReadPieceTable(const std::vector<BYTE>& table, bool version8)
{
    size_t at = 0;
    const size_t size = table.size();
    while (at < size) {
        BYTE type = table[at];
        if (type == 0) {
            at += 2;
            continue;
        }
        if (type == 1) {
            if (at + 3 > size)
                return true;
            WORD length = Le16(&table[at + 1]);
            if (at + 3 + length > size)
                return true;
            m_propertyGroups.emplace_back(table.begin() + (long)at + 3, table.begin() + (long)(at + 3 + length));
            at += 3 + length;
            continue;
        }
        if (type != 2)
            return true;
        if (at + 5 > size)
            return !version8;
        DWORD length = Le32(&table[at + 1]);
        if (!version8)
            length &= 0xFFFF;
        if (length < 4)
            return !version8;
        if (length > size - at - 5)
            length = (DWORD)(size - at - 5);
        const BYTE* p = &table[at + 5];
        DWORD n = (length - 4) / 12;
        ULONGLONG total = 0;
        for (DWORD i = 0; i < n; ++i) {
            DWORD cp = Le32(p + i * 4);
            DWORD next = Le32(p + (i + 1) * 4);
            const BYTE* pd = p + (n + 1) * 4 + i * 8;
            DWORD fc = Le32(pd + 2);
            WORD prm = Le16(pd + 6);
            bool wide;
            if (version8) {
                wide = (fc & 0x40000000u) == 0;
                if (!wide)
                    fc = (fc & ~0x40000000u) / 2;
            } else {
                wide = m_ident == 0x8098 || m_ident == 0x8099 || m_ident == 0xA697 || m_ident == 0xA699;
            }
            if (next < cp)
                break;
            // Pieces never hold more text than the stream: overlapping ones
            // would repeat it without bound.
            ULONGLONG bytes = (ULONGLONG)(next - cp) * (wide ? 2 : 1);
            if (total + bytes > m_streams.wordDocument.size)
                break;
            total += bytes;
            if (!AddStreamTextBlocks(fc, next - cp, wide, prm))
                break;
        }
        return true;
    }
    return true;
}

void CWordDocument::SplitTextBlocks(const DWORD counts[WORD_PART_COUNT], bool roundUp)
{
    size_t index = 0;
    TextBlock rest;
    bool haveRest = false;
    for (int part = 0; part < WORD_PART_COUNT; ++part) {
        ULONGLONG left = counts[part];
        while (left > 0) {
            TextBlock b;
            if (haveRest) {
                b = rest;
                haveRest = false;
            } else if (index < m_blocks.size()) {
                b = m_blocks[index++];
            } else {
                break;
            }
            if (b.length == 0 || (b.wide && (b.length & 1)))
                goto done;
            ULONGLONG chars = b.wide ? b.length / 2 : b.length;
            if (chars <= left) {
                m_parts[part].push_back(b);
                left -= chars;
            } else {
                DWORD bytes = (DWORD)(left * (b.wide ? 2 : 1));
                TextBlock first = b;
                first.length = bytes;
                m_parts[part].push_back(first);
                rest = b;
                rest.fileOffset += bytes;
                rest.streamOffset += bytes;
                rest.length -= bytes;
                haveRest = true;
                left = 0;
            }
        }
    }
done:
    for (int part : {WORD_PART_TEXTBOXES, WORD_PART_HEADER_TEXTBOXES}) {
        bool text = false;
        for (const TextBlock& b : m_parts[part]) {
            std::vector<BYTE> bytes(b.length);
            if (!ReadFileAt(bytes.data(), b.length, b.fileOffset, m_file))
                continue;
            for (BYTE c : bytes)
                if (c != 0 && !(c >= 9 && c <= 13) && c != 32)
                    text = true;
            if (text)
                break;
        }
        if (!text)
            m_parts[part].clear();
    }
    (void)roundUp;
}

int CWordDocument::PartOfList(int list)
{
    static const int parts[5] = {WORD_PART_MAIN, WORD_PART_FOOTNOTES, WORD_PART_ENDNOTES, WORD_PART_TEXTBOXES,
                                 WORD_PART_HEADER_TEXTBOXES};
    return list >= 0 && list < 5 ? parts[list] : -1;
}

bool CWordDocument::ListHasText(int part)
{
    return part >= 0 && part < WORD_PART_COUNT && !m_parts[part].empty();
}

int CWordDocument::ReadListChar(int list, LONGLONG* fileOffset, LONGLONG* streamOffset, WORD* property)
{
    *fileOffset = -1;
    *streamOffset = -1;
    *property = 0;
    int part = PartOfList(list);
    if (part < 0)
        return -1;
    const std::vector<TextBlock>& blocks = m_parts[part];
    if (m_readList != list) {
        m_readList = list;
        m_readBlock = 0;
        m_bufferOffset = 0;
        m_bufferPos = 0;
        m_bufferLength = 0;
    }
    auto nextByte = [&](BYTE& out, LONGLONG& fo, LONGLONG& so, WORD& prop) {
        for (;;) {
            if (m_readBlock >= blocks.size())
                return false;
            const TextBlock& b = blocks[m_readBlock];
            if (m_bufferPos < m_bufferLength) {
                out = m_buffer[m_bufferPos];
                fo = b.fileOffset + m_bufferOffset + m_bufferPos;
                so = b.streamOffset + m_bufferOffset + m_bufferPos;
                prop = b.pieceProperty;
                ++m_bufferPos;
                return true;
            }
            if (m_bufferLength > 0)
                m_bufferOffset += m_bufferLength;
            if (m_bufferOffset >= b.length) {
                ++m_readBlock;
                m_bufferOffset = 0;
                m_bufferPos = 0;
                m_bufferLength = 0;
                continue;
            }
            DWORD n = std::min<DWORD>(512, b.length - m_bufferOffset);
            if (!ReadFileAt(m_buffer, n, b.fileOffset + m_bufferOffset, m_file)) {
                m_readBlock = blocks.size();
                return false;
            }
            m_bufferLength = n;
            m_bufferPos = 0;
        }
    };
    BYTE first;
    LONGLONG fo, so;
    WORD prop;
    if (!nextByte(first, fo, so, prop))
        return -1;
    int c = first;
    if (blocks[m_readBlock].wide) {
        BYTE second;
        LONGLONG f2, s2;
        WORD p2;
        if (!nextByte(second, f2, s2, p2))
            return -1;
        c |= second << 8;
    }
    *fileOffset = fo;
    *streamOffset = so;
    *property = prop;
    return c;
}

LONGLONG CWordDocument::CpToFileOffset(DWORD cp) const
{
    // Character positions of the blocks' starts, built once; searched by halving.
    if (m_cpStarts.empty()) {
        ULONGLONG at = 0;
        for (const std::vector<TextBlock>& part : m_parts)
            for (const TextBlock& b : part) {
                m_cpStarts.push_back({at, &b});
                at += b.wide ? b.length / 2 : b.length;
            }
        m_cpStarts.push_back({at, nullptr});
    }
    auto it = std::upper_bound(m_cpStarts.begin(), m_cpStarts.end(), (ULONGLONG)cp,
                               [](ULONGLONG v, const std::pair<ULONGLONG, const TextBlock*>& e) { return v < e.first; });
    if (it == m_cpStarts.begin())
        return -1;
    --it;
    if (!it->second)
        return -1;
    return it->second->fileOffset + (LONGLONG)(cp - it->first) * (it->second->wide ? 2 : 1);
}

bool CWordDocument::ReadNotePositions()
{
    const bool v8 = m_version == WORD_VERSION_8;
    const DWORD at[2] = {v8 ? 0xAAu : 0x68u, v8 ? 0x20Au : 0x1D2u};
    std::vector<LONGLONG>* lists[2] = {&m_footnotes, &m_endnotes};
    bool* tables[2] = {&m_footnoteTable, &m_endnoteTable};
    for (int k = 0; k < 2; ++k) {
        if (at[k] + 8 > m_header.size())
            continue;
        DWORD offset = Le32(&m_header[at[k]]);
        DWORD length = Le32(&m_header[at[k] + 4]);
        if (length < 10)
            continue;
        std::vector<BYTE> data;
        if (v8) {
            if ((ULONGLONG)offset + length > m_table.size())
                continue;
            data.assign(m_table.begin() + offset, m_table.begin() + offset + length);
        } else {
            if ((ULONGLONG)offset + length > m_streams.wordDocument.size)
                continue;
            data.resize(length);
            if (!ReadStreamAt(m_streams.wordDocument, data.data(), offset, length))
                continue;
        }
        *tables[k] = true;
        DWORD n = (length - 4) / 6;
        for (DWORD i = 0; i < n; ++i) {
            LONGLONG f = CpToFileOffset(Le32(&data[i * 4]));
            if (f >= 0)
                lists[k]->push_back(f);
        }
        std::sort(lists[k]->begin(), lists[k]->end());
    }
    return true;
}

int CWordDocument::NoteKind(LONGLONG fileOffset) const
{
    bool f = !m_footnotes.empty(), e = !m_endnotes.empty();
    if ((m_footnoteTable && !f) || (m_endnoteTable && !e) || (!f && !e))
        return 2;
    if (f && !e)
        return 0;
    if (e && !f)
        return 1;
    if (std::binary_search(m_footnotes.begin(), m_footnotes.end(), fileOffset))
        return 0;
    if (std::binary_search(m_endnotes.begin(), m_endnotes.end(), fileOffset))
        return 1;
    return 2;
}

const BYTE* CWordDocument::GetPropertyGroup(WORD property, BYTE scratch[2], size_t* length) const
{
    *length = 0;
    if (property == 0)
        return nullptr;
    if (property & 1) {
        size_t index = property / 2;
        if (index >= m_propertyGroups.size() || m_propertyGroups[index].empty())
            return nullptr;
        *length = m_propertyGroups[index].size();
        return m_propertyGroups[index].data();
    }
    scratch[0] = (BYTE)((property / 2) % 128);
    scratch[1] = (BYTE)(property / 256);
    *length = 2;
    return scratch;
}

int CWordDocument::InterpretPieceProperty(WORD property) const
{
    BYTE scratch[2];
    size_t length;
    const BYTE* group = GetPropertyGroup(property, scratch, &length);
    if (!group)
        return 0;
    RowMarks marks;
    return DetectRow(m_version, group, length, marks);
}
