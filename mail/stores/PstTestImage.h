// Small personal-folder stores built in memory for the reader's tests, in
// either layout, read through the C-file back end (fmemopen).
#pragma once

#include "mail/stores/PstDecode.h"
#include "mail/stores/PstFile.h"
#include "mail/stores/PstIndex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace psttest {

struct Prop {
    WORD id;
    WORD type;
    std::string bytes; // heap value; empty with inline for fixed types
    DWORD inlineValue = 0;
};

class Image {
public:
    Image(int format, size_t pages = 64) : format(format), bytes(0x4400 + pages * 512, 0)
    {
        memcpy(bytes.data(), "!BDN", 4);
        bytes[10] = (BYTE)format;
        const size_t bitmap = Unicode() ? 0x4600 : 0x4604;
        if (bytes.size() >= bitmap + 496)
            memset(&bytes[bitmap], 0xFF, 496);
    }
    bool Unicode() const { return format == 23; }
    int Width() const { return Unicode() ? 8 : 4; }
    void Put(size_t at, const void* p, size_t n)
    {
        if (at + n > bytes.size())
            bytes.resize(at + n);
        memcpy(&bytes[at], p, n);
    }
    void PutN(size_t at, ULONGLONG v, int width)
    {
        for (int i = 0; i < width; ++i)
            Put(at + (size_t)i, (BYTE*)&v + i, 1);
    }
    void Roots(ULONGLONG nbtId, ULONGLONG nbt, ULONGLONG bbtId, ULONGLONG bbt)
    {
        const int w = Width();
        PutN(Unicode() ? 0xD8 : 0xB8, nbtId, w);
        PutN(Unicode() ? 0xE0 : 0xBC, nbt, w);
        PutN(Unicode() ? 0xE8 : 0xC0, bbtId, w);
        PutN(Unicode() ? 0xF0 : 0xC4, bbt, w);
    }
    void SetEncoding(BYTE e) { bytes[Unicode() ? 0x201 : 0x1CD] = e; }
    void Trailer(size_t page, int count, int max, int entrySize, int level, BYTE type)
    {
        const size_t at = page + (Unicode() ? 488 : 496);
        bytes[at] = (BYTE)count;
        bytes[at + 1] = (BYTE)max;
        bytes[at + 2] = (BYTE)entrySize;
        bytes[at + 3] = (BYTE)level;
        bytes[page + (Unicode() ? 496 : 500)] = type;
        bytes[page + (Unicode() ? 497 : 501)] = type;
    }
    struct BlockRef {
        ULONGLONG id, offset;
        WORD size;
    };
    void BlockLeaf(size_t page, const std::vector<BlockRef>& entries)
    {
        const int w = Width(), es = 3 * w;
        for (size_t i = 0; i < entries.size(); ++i) {
            PutN(page + i * es, entries[i].id, w);
            PutN(page + i * es + w, entries[i].offset, w);
            PutN(page + i * es + 2 * w, entries[i].size, 2);
            PutN(page + i * es + 2 * w + 2, 1, 2);
        }
        Trailer(page, (int)entries.size(), Unicode() ? 20 : 41, es, 0, 0x80);
    }
    struct BranchRef {
        ULONGLONG key, id, offset;
    };
    void Branch(size_t page, const std::vector<BranchRef>& entries, int level, BYTE type)
    {
        const int w = Width();
        for (size_t i = 0; i < entries.size(); ++i) {
            PutN(page + i * 3 * w, entries[i].key, w);
            PutN(page + i * 3 * w + w, entries[i].id, w);
            PutN(page + i * 3 * w + 2 * w, entries[i].offset, w);
        }
        Trailer(page, (int)entries.size(), Unicode() ? 20 : 41, 3 * w, level, type);
    }
    struct NodeRef {
        ULONGLONG id, data, subnodes;
        DWORD parent;
    };
    void NodeLeaf(size_t page, const std::vector<NodeRef>& entries)
    {
        const int w = Width(), es = Unicode() ? 32 : 16;
        for (size_t i = 0; i < entries.size(); ++i) {
            PutN(page + i * es, entries[i].id, w);
            PutN(page + i * es + w, entries[i].data, w);
            PutN(page + i * es + 2 * w, entries[i].subnodes, w);
            PutN(page + i * es + 3 * w, entries[i].parent, 4);
        }
        Trailer(page, (int)entries.size(), Unicode() ? 15 : 31, es, 0, 0x81);
    }
    void ClearPageBit(size_t page)
    {
        const size_t bit = (page - 0x4400) / 512;
        bytes[(Unicode() ? 0x4600 : 0x4604) + bit / 8] &= (BYTE) ~(0x80 >> (bit % 8));
    }
    // A sub-node block of (node id, data block id, sub-node block id).
    std::string Subnodes(const std::vector<NodeRef>& entries, int level = 0) const
    {
        std::string b(Unicode() ? 8 : 4, '\0');
        b[0] = 2;
        b[1] = (char)level;
        b[2] = (char)entries.size();
        for (const NodeRef& e : entries)
            for (ULONGLONG v : {e.id, e.data, e.subnodes})
                b.append((const char*)&v, (size_t)Width());
        return b;
    }
    // An internal block listing child ids.
    std::string Internal(int level, const std::vector<ULONGLONG>& children, DWORD total) const
    {
        std::string b(8, '\0');
        b[0] = 1;
        b[1] = (char)level;
        b[2] = (char)children.size();
        memcpy(&b[4], &total, 4);
        for (ULONGLONG c : children)
            b.append((const char*)&c, (size_t)Width());
        return b;
    }

    int format;
    std::vector<BYTE> bytes;
};

// A heap-on-node from its items; item i (from 1) has heap id i << 5.
inline std::string Heap(WORD signature, const std::vector<std::string>& items, DWORD userRoot = 0x20)
{
    std::string b(12, '\0');
    b[2] = (char)(signature & 0xFF);
    b[3] = (char)(signature >> 8);
    memcpy(&b[4], &userRoot, 4);
    std::vector<WORD> starts;
    for (const std::string& item : items) {
        starts.push_back((WORD)b.size());
        b += item;
    }
    starts.push_back((WORD)b.size());
    if (b.size() % 2)
        b += '\0';
    const WORD pageMap = (WORD)b.size();
    memcpy(&b[0], &pageMap, 2);
    const WORD count = (WORD)items.size(), none = 0;
    b.append((const char*)&count, 2);
    b.append((const char*)&none, 2);
    for (WORD s : starts)
        b.append((const char*)&s, 2);
    return b;
}

// A property context: the BTH header, the records, then the heap values.
inline std::string PropertyContext(const std::vector<Prop>& props)
{
    std::vector<std::string> items(2);
    DWORD bthRoot = 2 << 5;
    items[0] = std::string("\xB5\x02\x06\x00", 4) + std::string((const char*)&bthRoot, 4);
    for (const Prop& p : props) {
        DWORD value = p.inlineValue;
        if (!p.bytes.empty()) {
            items.push_back(p.bytes);
            value = (DWORD)items.size() << 5;
        }
        items[1].append((const char*)&p.id, 2);
        items[1].append((const char*)&p.type, 2);
        items[1].append((const char*)&value, 4);
    }
    return Heap(0xBCEC, items);
}

struct Column {
    WORD id, type, offset;
};

// A table context; values are the 4-byte cells (heap values as for
// PropertyContext when cells holds 0 and texts gives bytes). Every cell is
// present; a row's id is its 0x67F2 cell where the table has one.
inline std::string TableContext(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows,
                                int indexDataBytes = 2)
{
    std::vector<std::string> items(4);
    const WORD cellBytes = (WORD)(columns.size() * 4);
    const WORD rowSize = (WORD)(cellBytes + (columns.size() + 7) / 8);
    std::string info(22, '\0');
    info[0] = 0x7C;
    info[1] = (char)columns.size();
    for (int i = 0; i < 3; ++i)
        memcpy(&info[2 + 2 * i], &cellBytes, 2);
    memcpy(&info[8], &rowSize, 2);
    // An empty table has no row matrix and no row index records.
    const DWORD rowIndex = 2 << 5, rowData = rows.empty() ? 0 : 4 << 5, records = 3 << 5;
    memcpy(&info[10], &rowIndex, 4);
    memcpy(&info[14], &rowData, 4);
    int rowIdColumn = -1;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        DWORD tag = (DWORD)c.id << 16 | c.type;
        info.append((const char*)&tag, 4);
        info.append((const char*)&c.offset, 2);
        info += '\4';
        info += (char)i;
        if (c.id == 0x67F2 && c.type == 0x0003)
            rowIdColumn = (int)i;
    }
    items[0] = info;
    const DWORD indexRoot = rows.empty() ? 0 : records;
    items[1] = std::string("\xB5\x04", 2) + (char)indexDataBytes + '\0' + std::string((const char*)&indexRoot, 4);
    for (size_t r = 0; r < rows.size(); ++r) {
        DWORD id = rowIdColumn >= 0 ? (DWORD)std::stoul(rows[r][(size_t)rowIdColumn]) : (DWORD)r + 1;
        items[2].append((const char*)&id, 4);
        items[2].append((const char*)&r, (size_t)indexDataBytes);
    }
    for (const auto& row : rows) {
        std::string cells(rowSize, '\0');
        for (size_t c = 0; c < columns.size() && c < row.size(); ++c) {
            DWORD value;
            if (columns[c].type == 0x0003 || columns[c].type == 0x000B) {
                value = (DWORD)std::stoul(row[c]);
            } else {
                items.push_back(row[c]);
                value = (DWORD)items.size() << 5;
            }
            memcpy(&cells[columns[c].offset], &value, 4);
            cells[cellBytes + c / 8] = (char)(cells[cellBytes + c / 8] | 0x80 >> (c % 8));
        }
        items[3] += cells;
    }
    return Heap(0x7CEC, items);
}

// The image opened through the C-file back end.
class OpenImage {
public:
    explicit OpenImage(Image& image) : m_copy(image.bytes)
    {
        m_cFile = fmemopen(m_copy.data(), m_copy.size(), "rb");
    }
    ~OpenImage()
    {
        ClosePstFile(&file);
        if (m_cFile)
            fclose(m_cFile);
    }
    int Open(int32_t* cancel = nullptr)
    {
        int ok = OpenPstFile(&file, nullptr, m_cFile, nullptr, cancel);
        file.index = &index;
        return ok;
    }
    PstFile file;
    CMailEntryArray index;

private:
    std::vector<BYTE> m_copy;
    FILE* m_cFile = nullptr;
};

// The check value of store pages and blocks: CRC-32 (reflected 0xEDB88320)
// from 0, no final inversion.
inline DWORD StoreCrc(const BYTE* p, size_t n)
{
    DWORD crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

inline WORD StoreSignature(ULONGLONG offset, ULONGLONG id)
{
    const ULONGLONG v = offset ^ id;
    return (WORD)((v >> 16 ^ v) & 0xFFFF);
}

// A store of blocks and nodes. When both fit one leaf page: the block B-tree
// a single leaf at 0x5000, the node B-tree a single leaf at 0x5200. Larger
// ones get B-trees of as many levels as they need, their pages after the
// blocks, with page and block trailers, allocation-map pages and a full
// header as other readers of the format expect them. Blocks from 0x6000.
class Store {
public:
    explicit Store(int format) : image(format, 256) {}
    ULONGLONG AddBlock(ULONGLONG id, const std::string& data, bool encode = false)
    {
        std::string b = data;
        if (encode)
            PstEncodeBuffer((BYTE*)b.data(), (BYTE*)b.data(), (int)b.size());
        const size_t slot = (b.size() + 16 + 63) / 64 * 64;
        m_next = Place(m_next, slot);
        image.Put(m_next, b.data(), b.size());
        blocks.push_back({id, m_next, (WORD)b.size()});
        m_next += slot;
        return id;
    }
    void Finish()
    {
        // A root leaf must start with block 4 and node 0x21.
        if (std::none_of(blocks.begin(), blocks.end(), [](auto& b) { return b.id == 4; }))
            AddBlock(4, "first");
        if (nodes.empty() || nodes[0].id != 0x21)
            nodes.insert(nodes.begin(), {0x21, 0, 0, 0});
        std::sort(blocks.begin(), blocks.end(), [](auto& a, auto& b) { return a.id < b.id; });
        const bool unicode = image.Unicode();
        if (blocks.size() <= (unicode ? 20u : 41u) && nodes.size() <= (unicode ? 15u : 31u)) {
            image.BlockLeaf(0x5000, blocks);
            image.NodeLeaf(0x5200, nodes);
            image.Roots(0x1000, 0x5200, 0x1004, 0x5000);
            return;
        }
        std::sort(nodes.begin(), nodes.end(), [](auto& a, auto& b) { return a.id < b.id; });
        BuildTrees();
    }
    // The levels of the B-trees Finish built (1: a single leaf).
    int blockLevels = 1, nodeLevels = 1;
    Image image;
    std::vector<Image::BlockRef> blocks;
    std::vector<Image::NodeRef> nodes;

private:
    static constexpr size_t kMapStart = 0x4400, kMapInterval = 0x3E000;

    // The first offset from at where n bytes fit between the allocation
    // maps (one page each interval; eight intervals on, the page map too).
    static size_t Place(size_t at, size_t n)
    {
        for (;;) {
            const size_t k = at < kMapStart ? 0 : (at - kMapStart) / kMapInterval;
            const size_t base = kMapStart + k * kMapInterval;
            const size_t maps = base + (k == 0 ? 0x800 : k % 8 == 0 ? 0x400 : 0x200);
            if (at < maps)
                at = maps;
            else if (at + n > base + kMapInterval)
                at = base + kMapInterval;
            else
                return at;
        }
    }
    // The check values at the end of a B-tree or map page.
    void SealPage(size_t page, ULONGLONG id, bool signed_)
    {
        const bool unicode = image.Unicode();
        const size_t checked = unicode ? 496 : 500;
        const WORD sig = signed_ ? StoreSignature(page, id) : 0;
        const DWORD crc = StoreCrc(&image.bytes[page], checked);
        image.PutN(page + checked + 2, sig, 2);
        if (unicode) {
            image.PutN(page + 500, crc, 4);
            image.PutN(page + 504, id, 8);
        } else {
            image.PutN(page + 504, id, 4);
            image.PutN(page + 508, crc, 4);
        }
    }
    void SealBlocks()
    {
        const bool unicode = image.Unicode();
        for (const Image::BlockRef& b : blocks) {
            // The trailer ends the block's 64-byte units (the slot may have more).
            const size_t trailer = unicode ? 16 : 12;
            const size_t at = b.offset + (b.size + trailer + 63) / 64 * 64 - trailer;
            const DWORD crc = StoreCrc(&image.bytes[b.offset], b.size);
            image.PutN(at, b.size, 2);
            image.PutN(at + 2, StoreSignature(b.offset, b.id), 2);
            if (unicode) {
                image.PutN(at + 4, crc, 4);
                image.PutN(at + 8, b.id, 8);
            } else {
                image.PutN(at + 4, b.id, 4);
                image.PutN(at + 8, crc, 4);
            }
        }
    }
    size_t NewPage()
    {
        m_next = Place((m_next + 511) / 512 * 512, 512);
        const size_t page = m_next;
        m_next += 512;
        image.Put(page + 511, "", 1);
        return page;
    }
    // One tree level by level from its leaves up: the root's reference.
    template <typename Entry, typename WriteLeaf>
    Image::BranchRef Tree(const std::vector<Entry>& entries, size_t perLeaf, WriteLeaf writeLeaf, BYTE type,
                          int& levels)
    {
        const size_t perBranch = image.Unicode() ? 20 : 41;
        std::vector<Image::BranchRef> level;
        for (size_t i = 0; i < entries.size(); i += perLeaf) {
            const size_t page = NewPage();
            writeLeaf(page, std::vector<Entry>(entries.begin() + (long)i,
                                               entries.begin() + (long)std::min(entries.size(), i + perLeaf)));
            level.push_back({entries[i].id, m_pageId, page});
            SealPage(page, m_pageId, true);
            m_pageId += 4;
        }
        for (levels = 1; level.size() > 1; ++levels) {
            std::vector<Image::BranchRef> up;
            for (size_t i = 0; i < level.size(); i += perBranch) {
                const size_t page = NewPage();
                image.Branch(page, std::vector<Image::BranchRef>(level.begin() + (long)i,
                                                                 level.begin() + (long)std::min(level.size(), i + perBranch)),
                             levels, type);
                up.push_back({level[i].key, m_pageId, page});
                SealPage(page, m_pageId, true);
                m_pageId += 4;
            }
            level = up;
        }
        return level[0];
    }
    void BuildTrees()
    {
        const bool unicode = image.Unicode();
        SealBlocks();
        const Image::BranchRef blockRoot = Tree(
            blocks, unicode ? 20 : 41, [&](size_t page, const auto& part) { image.BlockLeaf(page, part); }, 0x80,
            blockLevels);
        const Image::BranchRef nodeRoot = Tree(
            nodes, unicode ? 15 : 31, [&](size_t page, const auto& part) { image.NodeLeaf(page, part); }, 0x81,
            nodeLevels);
        image.Roots(nodeRoot.id, nodeRoot.offset, blockRoot.id, blockRoot.offset);
        // The file ends with the node B-tree's root; every page and block in use.
        image.bytes.resize(m_next);
        const size_t end = image.bytes.size();
        size_t lastMap = kMapStart;
        for (size_t k = 0; kMapStart + k * kMapInterval < end; ++k) {
            const size_t base = kMapStart + k * kMapInterval;
            const size_t bits = unicode ? 0 : 4;
            std::vector<BYTE> page(512, 0);
            memset(&page[bits], 0xFF, 496);
            image.Put(base, page.data(), 512);
            image.bytes[base + (unicode ? 496 : 500)] = image.bytes[base + (unicode ? 497 : 501)] = 0x84;
            SealPage(base, base, false);
            if (k % 8 == 0) {
                image.Put(base + 512, page.data(), 512);
                image.bytes[base + 512 + (unicode ? 496 : 500)] = image.bytes[base + 512 + (unicode ? 497 : 501)] = 0x83;
                SealPage(base + 512, base + 512, false);
            }
            lastMap = base;
        }
        Header(lastMap);
    }
    void Header(size_t lastMap)
    {
        const bool unicode = image.Unicode();
        const int w = image.Width();
        ULONGLONG nextBlock = 4;
        for (const Image::BlockRef& b : blocks)
            nextBlock = std::max<ULONGLONG>(nextBlock, (b.id & ~3ull) + 4);
        image.Put(8, "SM", 2);
        image.PutN(12, 19, 2);
        image.bytes[14] = image.bytes[15] = 1;
        image.PutN(unicode ? 0x20 : 0x1C, m_pageId, w);
        image.PutN(unicode ? 0x28 : 0x20, 1, 4);
        image.PutN(unicode ? 0xB8 : 0xA8, image.bytes.size(), w);
        image.PutN(unicode ? 0xC0 : 0xAC, lastMap, w);
        image.bytes[unicode ? 0xF8 : 0xC8] = 2;
        memset(&image.bytes[unicode ? 0x100 : 0xCC], 0xFF, 256);
        image.bytes[unicode ? 0x200 : 0x1CC] = 0x80;
        if (unicode)
            image.PutN(0x204, nextBlock, 8);
        else
            image.PutN(0x18, nextBlock, 4);
        image.PutN(4, StoreCrc(&image.bytes[8], 471), 4);
        if (unicode)
            image.PutN(0x20C, StoreCrc(&image.bytes[8], 516), 4);
    }

    size_t m_next = 0x6000;
    ULONGLONG m_pageId = 0x40000000;
};

} // namespace psttest
