#include "mail/stores/PstBlocks.h"
#include "mail/stores/PstDecode.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"
#include "mail/stores/PstProperties.h"
#include "mail/stores/PstTestImage.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "core/ProgressTarget.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace psttest;

namespace {

std::string Wide(const char16_t* text)
{
    std::string b;
    for (; *text; ++text) {
        b += (char)(*text & 0xFF);
        b += (char)(*text >> 8);
    }
    return b;
}

class RecordingTarget : public CProgressTarget {
public:
    int SetRange(int, int upper) override { return ranges++, upper; }
    int SetPos(int) override { return positions++; }
    void SetText(LPCSTR text, BOOL) override { texts.push_back(text); }
    void SetDisplayMode(int) override {}
    int ranges = 0, positions = 0;
    std::vector<std::string> texts;
};

} // namespace

TEST(PstFileOpen, PageMapIntervalsBySourceSize)
{
    struct Case {
        ULONGLONG size;
        int intervals;
    } cases[] = {
        {0, 0}, {0x4400, 0}, {0x4401, 1}, {0x4400 + 0x1F0000, 1}, {0x4400 + 0x1F0000 + 1, 2},
        {0x4400 + 3 * 0x1F0000ull, 3}, {0x4400 + 5000 * 0x1F0000ull + 1, 5001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PstPageMapChunks(c.size), c.intervals) << c.size;
}

TEST(PstFileOpen, FormatsAndHeaderValues)
{
    struct Case {
        int format;
        int opens;
    } cases[] = {{14, 1}, {23, 1}, {15, 0}, {21, 0}, {0, 0}, {36, 0}};
    for (const Case& c : cases) {
        Image image(c.format == 23 ? 23 : 14);
        image.bytes[10] = (BYTE)c.format;
        image.Roots(0x21, 0x5200, 0x25, 0x5000);
        image.PutN(c.format == 23 ? 0xB8 : 0xA8, image.bytes.size(), c.format == 23 ? 8 : 4);
        image.SetEncoding(1);
        OpenImage open(image);
        EXPECT_EQ(open.Open(), c.opens) << c.format;
        if (!c.opens) {
            EXPECT_EQ(open.file.pageMap, nullptr);
            continue;
        }
        EXPECT_EQ(open.file.format, c.format);
        EXPECT_EQ(open.file.encoding, 1);
        EXPECT_EQ(open.file.nodeTreeRootId, 0x21u);
        EXPECT_EQ(open.file.nodeTreeRoot, 0x5200u);
        EXPECT_EQ(open.file.blockTreeRootId, 0x25u);
        EXPECT_EQ(open.file.blockTreeRoot, 0x5000u);
        EXPECT_EQ(open.file.headerFileEnd, image.bytes.size());
        EXPECT_EQ(open.file.blockLeafDepth, 255);
        EXPECT_EQ(open.file.nodeLeafDepth, 255);
        EXPECT_EQ(open.file.pageMapChunks, 1);
        EXPECT_EQ(open.file.isOpen, 1);
    }
    Image bad(14);
    memcpy(bad.bytes.data(), "!BDM", 4);
    OpenImage open(bad);
    EXPECT_EQ(open.Open(), 0);
}

TEST(PstFileOpen, BitmapEdgeCases)
{
    // At most 0x4400 bytes: no interval and an empty bitmap.
    Image small(23, 0);
    small.bytes.resize(0x4400);
    OpenImage s(small);
    ASSERT_EQ(s.Open(), 1);
    EXPECT_EQ(s.file.pageMapChunks, 0);
    EXPECT_EQ(PstNextFreePage(&s.file, nullptr), -1);

    // A bitmap that cannot be read stays "in use", never garbage.
    Image cut(14, 0);
    cut.bytes.resize(0x4500);
    OpenImage c(cut);
    ASSERT_EQ(c.Open(), 1);
    ASSERT_EQ(c.file.pageMapChunks, 1);
    for (int i = 0; i < 496; ++i)
        ASSERT_EQ(c.file.pageMap[i], 0xFF);
    EXPECT_EQ(PstNextFreePage(&c.file, nullptr), -1);

    // A cancel flag already set stops at the first interval.
    Image image(23);
    OpenImage o(image);
    int32_t cancel = 1;
    EXPECT_EQ(o.Open(&cancel), 0);
    EXPECT_EQ(o.file.pageMap, nullptr);

    // The status line and progress bar hear of it when registered.
    RecordingTarget status, progress;
    MailScanStatusLine = &status;
    MailScanProgressBar = &progress;
    OpenImage r(image);
    EXPECT_EQ(r.Open(), 1);
    MailScanStatusLine = MailScanProgressBar = nullptr;
    EXPECT_EQ(status.texts.size(), 1u);
    EXPECT_GT(progress.ranges, 0);
    EXPECT_GT(progress.positions, 0);
}

TEST(PstFreePages, BitsMostSignificantFirst)
{
    Image image(14);
    for (size_t page : {0x4400u, 0x4400u + 7 * 512, 0x4400u + 9 * 512, 0x4400u + 3000 * 512})
        image.ClearPageBit(page);
    OpenImage open(image);
    ASSERT_EQ(open.Open(), 1);
    std::vector<LONGLONG> found;
    for (LONGLONG at; (at = PstNextFreePage(&open.file, nullptr)) >= 0;)
        found.push_back(at);
    EXPECT_EQ(found, (std::vector<LONGLONG>{0x4400, 0x4400 + 7 * 512, 0x4400 + 9 * 512, 0x4400 + 3000 * 512}));
}

TEST(PstIndex, LookupRules)
{
    Image image(23);
    OpenImage open(image);
    ASSERT_EQ(open.Open(), 1);
    PstFile* f = &open.file;
    auto add = [&](ULONGLONG id, ULONGLONG offset, int scanned) {
        PstIndexEntry e{id, offset, 16, 1, 0};
        PstAddIndexEntry(f, e, scanned);
    };
    add(0x10, 1, 0);
    add(0x08, 2, 0);
    add(0x20, 3, 0);
    add(0x20, 4, 1);
    add(0x20, 5, 1);
    add(0x08, 6, 1);
    EXPECT_EQ(f->treeEntryCount, 3u);
    struct Case {
        ULONGLONG id;
        int occurrence;
        int preferScanned;
        ULONGLONG offset; // 0: none
    } cases[] = {
        {0x11, -1, 0, 1}, // bit 0 is no part of the id
        {0x10, -1, 0, 1},
        {0x20, -1, 0, 3},
        {0x20, -1, 1, 4},
        {0x20, 0, 1, 4},
        {0x20, 1, 1, 5},
        {0x20, 2, 1, 3},
        {0x20, 3, 1, 0},
        {0x20, 0, 0, 3},
        {0x20, 1, 0, 4},
        {0x08, 1, 0, 6},
        {0x0C, -1, 0, 0},
        {0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        f->preferScanned = c.preferScanned;
        PstIndexEntry* e = PstFindIndexEntry(f, c.id, c.occurrence);
        EXPECT_EQ(e ? e->offset : 0, c.offset) << std::hex << c.id << " " << c.occurrence << " " << c.preferScanned;
    }
    f->preferScanned = 0;
    // Entries loaded from a results file are all in the second partition.
    CMailEntryArray loaded;
    for (ULONGLONG id : {0x30ull, 0x18ull}) {
        PstIndexEntry e{id, id, 8, 1, 0};
        loaded.Add((const BYTE*)&e);
    }
    PstFile reader;
    reader.index = &loaded;
    EXPECT_EQ(reader.treeEntryCount, 0u);
    ASSERT_NE(PstFindIndexEntry(&reader, 0x18, -1), nullptr);
    EXPECT_EQ(PstFindIndexEntry(&reader, 0x30, -1)->offset, 0x30u);
    EXPECT_EQ(PstFindIndexEntry(nullptr == reader.index ? &reader : &reader, 0x31, 0)->offset, 0x30u);
}

TEST(PstIndex, BlockTreeWalks)
{
    struct Case {
        int format;
        int entries;
        int backwardsAt; // -1 none
        int expectAdded;
    } cases[] = {
        {14, 41, -1, 41}, {23, 20, -1, 20}, {14, 5, 2, 2}, {23, 5, 2, 2},
    };
    for (const Case& c : cases) {
        Image image(c.format);
        std::vector<Image::BlockRef> leaf;
        for (int i = 0; i < c.entries; ++i)
            leaf.push_back({(ULONGLONG)(4 + 4 * i), (ULONGLONG)(0x6000 + 64 * i), 8});
        if (c.backwardsAt >= 0)
            leaf[(size_t)c.backwardsAt].id = 2;
        image.BlockLeaf(0x5000, leaf);
        // A branch above the leaf: depth 1 is learnt by trial.
        image.Branch(0x5400, {{4, 0x99, 0x5000}}, 1, 0x80);
        image.Roots(0, 0, 0x99, 0x5400);
        OpenImage open(image);
        ASSERT_EQ(open.Open(), 1);
        EXPECT_EQ(PstWalkBlockTree(&open.file, 0x5400, 0, -1, PstMaxId(&open.file), nullptr), 3);
        EXPECT_EQ(open.file.blockLeafDepth, 1) << c.format;
        EXPECT_EQ(open.index.GetCount(), c.expectAdded) << c.format << " " << c.entries;
    }
    // A root that is itself a leaf: leaf depth 0, result 4; the retry with
    // start key 4 loads it only when its first id is 4.
    for (ULONGLONG first : {4ull, 8ull}) {
        Store store(14);
        store.image.BlockLeaf(0x5000, {{first, 0x6000, 8}, {first + 4, 0x6040, 8}});
        store.image.NodeLeaf(0x5200, {{0x21, 0, 0, 0}});
        store.image.Roots(0, 0x5200, 0, 0x5000);
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        EXPECT_EQ(PstWalkBlockTree(&open.file, 0x5000, 0, -1, PstMaxId(&open.file), nullptr), 4);
        EXPECT_EQ(open.file.blockLeafDepth, 0);
        OpenImage again(store.image);
        ASSERT_EQ(again.Open(), 1);
        EXPECT_EQ(PstLoadIndex(&again.file, nullptr), first == 4 ? 1 : 0) << first;
    }
}

TEST(PstIndex, WalksEndOnLoopsAndDepth)
{
    // A branch whose entry names the branch itself, and a chain deeper than 16.
    Image image(23, 64);
    image.Branch(0x5000, {{4, 1, 0x5000}}, 1, 0x80);
    for (int i = 0; i < 30; ++i)
        image.Branch(0x6000 + 512 * i, {{4, 1, (ULONGLONG)(0x6000 + 512 * (i + 1))}}, 1, 0x80);
    for (ULONGLONG root : {0x5000ull, 0x6000ull}) {
        OpenImage open(image);
        ASSERT_EQ(open.Open(), 1);
        open.file.blockTreeRoot = open.file.nodeTreeRoot = root;
        PstLoadIndex(&open.file, nullptr);
        // At most the page at the depth bound is taken for a leaf.
        EXPECT_LE(open.index.GetCount(), 1);
        EXPECT_EQ(open.file.nodeTreeHead, nullptr);
    }
}

// Stores too big for one leaf page: both B-trees of three levels, as the
// builder lays them out, the node B-tree's root the last page of the file.
TEST(PstIndex, TreesOfSeveralLevels)
{
    for (int format : {14, 23}) {
        Store store(format);
        const int count = format == 23 ? 450 : 1800;
        store.nodes = {{0x21, 0, 0, 0}, {0x122, 0, 0, 0x122}};
        for (int i = 0; i < count; ++i)
            store.nodes.push_back({0x200004 + (ULONGLONG)i * 0x20,
                                   store.AddBlock(0x100 + 4 * (ULONGLONG)i, "block " + std::to_string(i)), 0, 0x122});
        store.Finish();
        EXPECT_EQ(store.blockLevels, 3);
        EXPECT_EQ(store.nodeLevels, 3);
        ULONGLONG nodeRoot = 0;
        memcpy(&nodeRoot, &store.image.bytes[(size_t)PstHeaderOffset(format, PST_HEADER_NODE_ROOT)],
               (size_t)store.image.Width());
        EXPECT_EQ(nodeRoot + kPstPageSize, store.image.bytes.size());
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1) << format;
        EXPECT_EQ(open.file.blockLeafDepth, 2);
        EXPECT_EQ(open.file.nodeLeafDepth, 2);
        EXPECT_EQ(open.file.treeEntryCount, (ULONGLONG)count + 1);
        int found = 0;
        for (int i = 0; i < count; ++i) {
            PstNode* node = PstFindNode(&open.file, 0x200004 + (ULONGLONG)i * 0x20);
            found += node && node->parent && node->parent->id == 0x122 && node->dataEntry &&
                     node->dataEntry->blockId == 0x100 + 4 * (ULONGLONG)i;
        }
        EXPECT_EQ(found, count) << format;
        // Every block reads back through the index.
        BYTE* data = nullptr;
        EXPECT_EQ(PstReadBlockById(&open.file, 0x100 + 4 * (ULONGLONG)(count - 1), &data),
                  ("block " + std::to_string(count - 1)).size());
        EXPECT_EQ(std::string((char*)data), "block " + std::to_string(count - 1));
        MemFree(data);
    }
}

TEST(PstBlocks, DuplicateEntriesChooseByHeapSignature)
{
    const std::string pc = PropertyContext({{0x3001, 0x001E, "Inbox"}});
    struct Case {
        bool encodeGood;
        BYTE headerEncoding;
        int expectEncoding;
    } cases[] = {{false, 1, 0}, {true, 0, 1}, {true, 7, 1}};
    for (const Case& c : cases) {
        Store store(14);
        store.AddBlock(0x40, std::string(64, 'x'));
        store.Finish();
        store.image.SetEncoding(c.headerEncoding);
        // The same id again in free pages: the block that carries a heap.
        const size_t second = 0x9000;
        std::string good = pc;
        if (c.encodeGood)
            PstEncodeBuffer((BYTE*)good.data(), (BYTE*)good.data(), (int)good.size());
        store.image.Put(second, good.data(), good.size());
        store.image.BlockLeaf(0x7000, {{0x40, second, (WORD)good.size()}});
        store.image.ClearPageBit(0x7000);
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        ASSERT_EQ(PstScanFreePages(&open.file, nullptr), 1);
        EXPECT_EQ(open.index.GetCount() - (int)open.file.treeEntryCount, 1);
        PstPropertyRow* rows = PstParseBlock(&open.file, 0x40, nullptr, nullptr);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->valueCount, 1);
        EXPECT_STREQ((const char*)rows->values[0].value, "Inbox");
        EXPECT_EQ(open.file.encoding, c.expectEncoding);
        PstFreePropertyRows(rows);
        // Blocks read later follow the encoding found.
        BYTE* data = nullptr;
        open.file.preferScanned = 1;
        ASSERT_GT(PstReadBlockById(&open.file, 0x40, &data), 0u);
        EXPECT_EQ(memcmp(data, pc.data(), 8), 0);
        MemFree(data);
    }
}

TEST(PstBlocks, SubnodesAndInternalBlocks)
{
    for (int format : {14, 23}) {
        Store store(format);
        // Data blocks 0x100 .. 0x10C; level-1 internal blocks 0x112, 0x116;
        // a level-2 internal block 0x11A over both.
        std::string expect;
        for (int i = 0; i < 4; ++i) {
            std::string part(100 + i, (char)('a' + i));
            store.AddBlock(0x100 + 4 * i, part, true);
            expect += part;
        }
        store.AddBlock(0x112, store.image.Internal(1, {0x100, 0x104}, 201));
        store.AddBlock(0x116, store.image.Internal(1, {0x108, 0x10C}, 205));
        store.AddBlock(0x11A, store.image.Internal(2, {0x112, 0x116}, 406));
        store.AddBlock(0x120, store.image.Subnodes({{0x671, 0x11A, 0x124, 0}, {0x8025, 0x100, 0, 0}}));
        store.AddBlock(0x124, store.image.Subnodes({{0x9F, 0x104, 0, 0}}));
        store.AddBlock(0x128, store.image.Subnodes({{0x9F, 0x104, 0, 0}}, 1));
        store.Finish();
        store.image.SetEncoding(1);
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        PstSubnode* list = PstBuildSubnodeList(&open.file, PstFindIndexEntry(&open.file, 0x120, -1), nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        std::vector<LONGLONG> ids;
        for (PstSubnode* s = list; s; s = s->next)
            ids.push_back(s->nodeId);
        EXPECT_EQ(ids, (std::vector<LONGLONG>{0x671, 0x9F, 0x8025}));
        BYTE* data = nullptr;
        size_t n = PstReadSubnode(&open.file, 0x671, list, &data);
        ASSERT_EQ(n, expect.size());
        EXPECT_EQ(std::string((char*)data, n), expect);
        EXPECT_EQ(data[n], 0);
        MemFree(data);
        data = nullptr;
        EXPECT_EQ(PstReadSubnode(&open.file, 0x8025, list, &data), 100u);
        MemFree(data);
        PstFreeSubnodeList(list);
        // Type 2 with level 1 is refused with its line.
        SetDebugOutputCollect(true);
        TakeDebugOutput();
        EXPECT_EQ(PstBuildSubnodeList(&open.file, PstFindIndexEntry(&open.file, 0x128, -1), nullptr, nullptr), nullptr);
        EXPECT_NE(TakeDebugOutput().find("Unknown constant [0x102]"), std::string::npos);
        SetDebugOutputCollect(false);
        // Into a file as Base64, the carry written after the data.
        char* text = nullptr;
        size_t length = 0;
        FILE* out = open_memstream(&text, &length);
        PstAttachment a;
        a.dataBlockId = 0x11A;
        PstAttachmentToFileBase64(&open.file, &a, out);
        fclose(out);
        EXPECT_EQ(a.size, expect.size());
        std::string joined;
        for (size_t i = 0; i < length; ++i)
            if (text[i] != '\r' && text[i] != '\n')
                joined += text[i];
        free(text);
        std::string whole;
        for (const char* p = PstBase64Encode((const BYTE*)expect.data(), expect.size()); *p; ++p)
            if (*p != '\r' && *p != '\n')
                whole += *p;
        EXPECT_EQ(joined, whole);
    }
}

TEST(PstBlocks, Base64Lines)
{
    std::string bytes(5700, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i * 7);
    struct Case {
        size_t n;
        size_t length;
        const char* tail;
    } cases[] = {{0, 0, ""}, {1, 4, "AA=="}, {57, 78, "\r\n"}, {58, 82, "=="}, {5700, 7600 + 100 * 2, "\r\n"}};
    for (const Case& c : cases) {
        const char* text = PstBase64Encode((const BYTE*)bytes.data(), c.n);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(PstBase64Length(), c.length) << c.n;
        EXPECT_EQ(strlen(text), c.length);
        const std::string s(text);
        EXPECT_EQ(s.substr(s.size() - strlen(c.tail)), c.tail) << c.n;
    }
    EXPECT_EQ(std::string(PstBase64Encode((const BYTE*)"\0\7\16", 3)), "AAcO");
    EXPECT_EQ(PstBase64Encode(nullptr, 3), nullptr);
}

TEST(PstBlocks, EncodeUndoesDecode)
{
    BYTE all[256], coded[256], back[256];
    for (int i = 0; i < 256; ++i)
        all[i] = (BYTE)i;
    EXPECT_EQ(PstDecodeBuffer(all, coded, 256), 256);
    EXPECT_EQ(PstEncodeBuffer(coded, back, 256), 256);
    EXPECT_EQ(memcmp(all, back, 256), 0);
    PstEncodeBuffer(all, coded, 256);
    PstDecodeBuffer(coded, back, 256);
    EXPECT_EQ(memcmp(all, back, 256), 0);
    // The two heap signatures as the encoding gives them.
    const BYTE plain[] = {0xEC, 0xBC, 0xEC, 0x7C};
    BYTE enc[4];
    PstEncodeBuffer(plain, enc, 4);
    EXPECT_EQ(enc[0] | enc[1] << 8, 0x93FF);
    EXPECT_EQ(enc[2] | enc[3] << 8, 0x1CFF);
    BYTE b[2] = {1, 2};
    EXPECT_EQ(PstDecodeBlock(nullptr, 2, 1), -1);
    EXPECT_EQ(PstDecodeBlock(b, 2, 3), -1);
    EXPECT_EQ(b[0], 1);
}

TEST(PstProperties, PropertyContextValues)
{
    SetDefaultLocaleForTest(0x411);
    std::vector<Prop> props;
    // Twelve records, one of them with heap id 0.
    for (int i = 0; i < 6; ++i)
        props.push_back({(WORD)(0x0E00 + i), 0x0003, "", (DWORD)(100 + i)});
    props.push_back({0x0037, 0x001F, Wide(u"件名 subject")});
    props.push_back({0x3001, 0x001E, "", 0}); // heap id 0: dropped
    props.push_back({0x1000, 0x001E, "", 0x8025F}); // in a sub-node that is missing
    props.push_back({0x0E1B, 0x000B, "", 1});
    props.push_back({0x4000, 0x0048, "abcdefghijklmnop"});
    props.push_back({0x5000, 0x0006, "", 5}); // a currency value: id only
    Store store(23);
    store.AddBlock(0x40, PropertyContext(props), true);
    store.Finish();
    OpenImage open(store.image);
    ASSERT_EQ(open.Open(), 1);
    ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
    PstPropertyRow* rows = PstParseBlock(&open.file, 0x40, nullptr, nullptr);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->next, nullptr);
    EXPECT_EQ(rows->rowCount, 1);
    ASSERT_EQ(rows->valueCount, 11);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows->values[i].size, 4u);
        EXPECT_EQ(*(DWORD*)rows->values[i].value, (DWORD)(100 + i));
    }
    EXPECT_EQ(std::string((char*)rows->values[6].value), "\x8C\x8F\x96\xBC subject");
    EXPECT_EQ(rows->values[6].size, 12u);
    EXPECT_EQ(rows->values[7].id, 0x1000u);
    EXPECT_EQ(rows->values[7].size, 0u);
    EXPECT_EQ(rows->values[7].type, 0x8025Fu);
    EXPECT_EQ(rows->values[8].size, 4u);
    EXPECT_EQ(std::string((char*)rows->values[9].value), "abcdefghijklmnop");
    EXPECT_EQ(rows->values[10].id, 0x5000u);
    EXPECT_EQ(rows->values[10].value, nullptr);
    PstFreePropertyRows(rows);
    SetDefaultLocaleForTest(0);
}

TEST(PstProperties, TableContextRowsAndRefusals)
{
    for (int indexBytes : {2, 4}) {
        const std::vector<Column> columns = {{0x0E20, 0x0003, 0}, {0x3704, 0x001E, 4}, {0x67F2, 0x0003, 8}};
        const std::string table = TableContext(columns, {{"10", "first", "1"}, {"20", "second", "2"}, {"30", "third", "3"}},
                                               indexBytes);
        std::string no7C = table;
        no7C[no7C.find('\x7C', 12)] = 0x7B;
        Store store(14);
        store.AddBlock(0x40, table);
        store.AddBlock(0x44, no7C);
        store.AddBlock(0x48, "plain data, no heap");
        store.Finish();
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        PstPropertyRow* rows = PstParseBlock(&open.file, 0x40, nullptr, nullptr);
        ASSERT_NE(rows, nullptr);
        std::vector<std::string> names;
        for (PstPropertyRow* r = rows; r; r = r->next) {
            EXPECT_EQ(r->rowCount, 3);
            ASSERT_EQ(r->valueCount, 3);
            names.push_back((char*)r->values[1].value);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"third", "second", "first"}));
        PstFreePropertyRows(rows);
        SetDebugOutputCollect(true);
        TakeDebugOutput();
        EXPECT_EQ(PstParseBlock(&open.file, 0x44, nullptr, nullptr), nullptr);
        EXPECT_NE(TakeDebugOutput().find("There isn't a 7C"), std::string::npos);
        EXPECT_EQ(PstParseBlock(&open.file, 0x48, nullptr, nullptr), nullptr);
        EXPECT_EQ(PstParseBlock(&open.file, 0x4C, nullptr, nullptr), nullptr);
        EXPECT_NE(TakeDebugOutput().find("Error reading block id 0x4c"), std::string::npos);
        SetDebugOutputCollect(false);
    }
}

TEST(PstProperties, RangesOutsideTheBlockFailIt)
{
    std::string pc = PropertyContext({{0x3001, 0x001E, "Inbox"}, {0x3002, 0x001E, "SMTP"}});
    struct Case {
        int entry; // page-map entry to change
        WORD value;
        bool fails;
    } cases[] = {{0, 0xFFF0, true}, {1, 0x7FFF, true}, {2, 0x7FFF, true}, {3, 0x00, true}, {4, 0x7FFF, true}};
    for (const Case& c : cases) {
        std::string bad = pc;
        WORD pageMap;
        memcpy(&pageMap, bad.data(), 2);
        memcpy(&bad[pageMap + 4 + 2 * c.entry], &c.value, 2);
        Store store(14);
        store.AddBlock(0x40, bad);
        store.Finish();
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        PstPropertyRow* rows = PstParseBlock(&open.file, 0x40, nullptr, nullptr);
        EXPECT_EQ(rows == nullptr, c.fails) << c.entry;
        PstFreePropertyRows(rows);
    }
}

TEST(PstItems, TypeCodesByClass)
{
    struct Case {
        const char* text;
        bool container;
        int code;
    } cases[] = {
        {"ipm.note.smime", false, 1}, {"IPM", false, 1}, {"IPM.Post", false, 13}, {"REPORT.IPM.Note.NDR", false, 14},
        {"", false, 1}, {"IPM.Contact", false, 9}, {"IPM.Activity", false, 10}, {"IPM.Appointment", false, 8},
        {"IPM.DistList", false, 13}, {"ipf.note", true, 13}, {"IPF.Task", true, 12}, {"IPF.Note", true, 1},
        {"IPF.StickyNote", true, 11}, {"IPF.Journal", true, 10}, {"IPF.Contact", true, 9},
        {"IPF.Appointment", true, 8}, {"", true, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.container ? PstTypeCodeOfContainerClass(c.text) : PstTypeCodeOfMessageClass(c.text), c.code)
            << c.text;
    EXPECT_EQ(PstCompareNoCase("IPM", "ipm"), 0);
    EXPECT_NE(PstCompareNoCase("IPM", "ipm.x"), 0);
    EXPECT_EQ(PstCompareNoCaseN("IPM.Note", "IPM", 8), 0);
}

namespace {

// One message node 0x200024 with an attachment table of two rows and both
// attachment objects.
Store MessageStore(int format, const std::string& subject, const char* messageClass, const std::string& body)
{
    Store store(format);
    std::vector<Prop> message = {{0x001A, 0x001E, messageClass}, {0x0037, 0x001E, subject},
                                 {0x0042, 0x001E, "Sender Name"}, {0x0E07, 0x0003, "", 0x10}};
    if (!body.empty())
        message.push_back({0x1000, 0x001E, body});
    store.AddBlock(0x40, PropertyContext(message), true);
    store.AddBlock(0x44, TableContext({{0x0E20, 0x0003, 0}, {0x67F2, 0x0003, 4}}, {{"5", "32837"}, {"3", "32869"}}),
                   true);
    store.AddBlock(0x48, PropertyContext({{0x0E20, 0x0003, "", 5}, {0x3701, 0x0102, "hello"},
                                         {0x3704, 0x001E, "a:b?.txt"}, {0x3707, 0x001E, "long name.txt"}}),
                   true);
    store.AddBlock(0x4C, PropertyContext({{0x0E20, 0x0003, "", 3}, {0x3701, 0x0102, "YWJj"},
                                         {0x3707, 0x001E, "only long"}, {0x370E, 0x001E, "text/plain; base64"}}),
                   true);
    store.AddBlock(0x52, store.image.Subnodes({{0x671, 0x44, 0, 0}, {0x8045, 0x48, 0, 0}, {0x8065, 0x4C, 0, 0}}));
    store.nodes = {{0x21, 0, 0, 0}, {0x122, 0, 0, 0x122}, {0x200024, 0x40, 0x52, 0x122}};
    store.Finish();
    return store;
}

} // namespace

TEST(PstItems, MessageWithAttachments)
{
    for (int format : {14, 23}) {
        Store store = MessageStore(format, std::string("\x01\x05RE: hello", 11), "IPM.Note", "");
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        PstNode* node = PstFindNode(&open.file, 0x200024);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->parent, nullptr);
        EXPECT_EQ(node->parent->id, 0x122u);
        PstItem* item = PstReadItemWithAttachments(&open.file, node, nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->typeCode, 1);
        ASSERT_NE(item->message, nullptr);
        ASSERT_NE(item->message->subject, nullptr);
        EXPECT_EQ(item->message->subject->prefix1, 1u);
        EXPECT_EQ(item->message->subject->prefix2, 5u);
        EXPECT_STREQ(item->message->subject->text, "RE: hello");
        EXPECT_STREQ(item->message->sentRepresentingName, "Sender Name");
        EXPECT_EQ(item->message->messageFlags, 0x10u);
        EXPECT_EQ(IsPstMessageItem(item), 1);
        // The block's second row fills the first attachment.
        PstAttachment* first = item->attachments;
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->next, nullptr);
        EXPECT_EQ(first->next->next, nullptr);
        EXPECT_EQ(first->subnodeId, 0x8065);
        EXPECT_EQ(first->next->subnodeId, 0x8045);
        DWORD n = 0;
        const BYTE* data = first->DecodeData(&n);
        EXPECT_EQ(std::string((const char*)data, n), "abc");
        EXPECT_NE(first->decodedData, nullptr);
        first->FreeDecodedData();
        EXPECT_EQ(std::string(first->GetName().GetString()), "only long");
        PstAttachment* second = first->next;
        data = second->DecodeData(&n);
        EXPECT_EQ(std::string((const char*)data, n), "hello");
        EXPECT_EQ(second->decodedData, nullptr);
        EXPECT_EQ(std::string(second->GetName().GetString()), "long name.txt");
        EXPECT_EQ(second->dataBlockId, 0x48u);
        first->Rewind();
        EXPECT_EQ(first->Next(), first);
        EXPECT_EQ(first->Next(), second);
        EXPECT_EQ(first->Next(), nullptr);
        FreePstItem(item);
        // Without attachments: the list stays empty.
        item = PstReadItem(&open.file, node, nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->attachments, nullptr);
        FreePstItem(item);
        item = PstReadItemAttachmentList(&open.file, node, nullptr);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->attachments, nullptr);
        EXPECT_EQ(item->attachments->data, nullptr);
        FreePstItem(item);
    }
}

// A time property too short for a FILETIME is left out; a whole one is
// kept as its eight bytes.
TEST(PstItems, TimesShorterThanAFiletimeAreLeftOut)
{
    const std::string when("\x00\x80\x3E\xD5\xDE\xB1\x9D\x01", 8);
    Store store(23);
    store.AddBlock(0x40,
                   PropertyContext({{0x001A, 0x001E, "IPM.Note"}, {0x0039, 0x0040, "abc"}, {0x0E06, 0x0040, when},
                                    {0x3007, 0x0040, std::string(7, 'x')}, {0x3008, 0x0040, when}}),
                   true);
    store.nodes = {{0x21, 0, 0, 0}, {0x200024, 0x40, 0, 0x21}};
    store.Finish();
    OpenImage open(store.image);
    ASSERT_EQ(open.Open(), 1);
    ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
    PstNode* node = PstFindNode(&open.file, 0x200024);
    ASSERT_NE(node, nullptr);
    PstItem* item = PstReadItem(&open.file, node, nullptr);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->message, nullptr);
    EXPECT_EQ(item->message->submitTime, nullptr);
    ASSERT_NE(item->message->arrivalTime, nullptr);
    EXPECT_EQ(std::string((const char*)item->message->arrivalTime, 8), when);
    EXPECT_EQ(item->creationTime, nullptr);
    ASSERT_NE(item->modificationTime, nullptr);
    EXPECT_EQ(std::string((const char*)item->modificationTime, 8), when);
    FreePstItem(item);
}

namespace {

int g_allocationsLeft = -1;

bool FailAfterCount(size_t)
{
    return g_allocationsLeft >= 0 && g_allocationsLeft-- == 0;
}

} // namespace

// A message whose subject is 16-bit text and whose body lies in a sub-node
// of two data blocks under an internal block.
Store SubnodeBodyStore()
{
    Store store(23);
    store.AddBlock(0x100, std::string(3000, 'a'), true);
    store.AddBlock(0x104, std::string(3000, 'b'), true);
    store.AddBlock(0x112, store.image.Internal(1, {0x100, 0x104}, 6000));
    store.AddBlock(0x40, PropertyContext({{0x001A, 0x001E, "IPM.Note"}, {0x0037, 0x001F, Wide(u"件名")},
                                          {0x1000, 0x001E, "", 0x805F}, {0x65E3, 0x0102, std::string(22, 'k')}}),
                   true);
    store.AddBlock(0x52, store.image.Subnodes({{0x805F, 0x112, 0, 0}}));
    store.nodes = {{0x21, 0, 0, 0}, {0x200024, 0x40, 0x52, 0x21}};
    store.Finish();
    return store;
}

TEST(PstItems, CancellationAndMemoryExhaustionReleaseEverything)
{
    {
        Store store = SubnodeBodyStore();
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        PstItem* item = PstReadItemWithAttachments(&open.file, PstFindNode(&open.file, 0x200024), nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(std::string(item->message->body), std::string(3000, 'a') + std::string(3000, 'b'));
        EXPECT_EQ(item->recordKeySize, 16u);
        FreePstItem(item);
    }
    for (bool subnodeBody : {false, true}) {
        Store store = subnodeBody ? SubnodeBodyStore() : MessageStore(23, "subject", "IPM.Note", "body");
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        PstNode* node = PstFindNode(&open.file, 0x200024);
        ASSERT_NE(node, nullptr);
        int32_t cancel = 1;
        CCancelPump pump(nullptr, &cancel);
        EXPECT_EQ(PstReadItemWithAttachments(&open.file, node, &pump), nullptr);
        // The k-th allocation fails: the memory exception reaches the caller and
        // nothing stays allocated (the leak checker watches).
        int failures = 0;
        for (int k = 0; k < 400; ++k) {
            g_allocationsLeft = k;
            SetAllocFailureHook(&FailAfterCount);
            PstItem* item = nullptr;
            try {
                item = PstReadItemWithAttachments(&open.file, node, nullptr);
            } catch (CMemoryException* e) {
                e->Delete();
                ++failures;
            }
            SetAllocFailureHook(nullptr);
            g_allocationsLeft = -1;
            if (item) {
                FreePstItem(item);
                break;
            }
        }
        EXPECT_GT(failures, 8);
    }
}

TEST(PstItems, WhatCountsAsMessage)
{
    struct Case {
        const char* cls;
        std::string subject, body;
        int message;
    } cases[] = {
        {"IPM.Microsoft.FolderDesign.NamedView", "x", "a body", 0},
        {"IPM.Configuration.Mailbox", "x", "a body", 0},
        {"ipm.configuration.AvailabilityOptions", "x", "a body", 0},
        {"IPM.ConfigurationX", "x", "a body", 1},
        {"IPM.Note", "only a subject", "", 1},
        {"IPM.Note", "", "", 0},
        {"IPM.Note", "", "body", 1},
    };
    for (const Case& c : cases) {
        Store store = MessageStore(14, c.subject.empty() ? std::string("\x01\x01", 2) : c.subject, c.cls, c.body);
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        PstItem* item = PstReadItem(&open.file, PstFindNode(&open.file, 0x200024), nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(IsPstMessageItem(item), c.message) << c.cls << " " << c.subject;
        FreePstItem(item);
    }
}

TEST(PstAttachments, NamesAndUse)
{
    struct Case {
        const char* shortName;
        const char* longName;
        const char* name;
    } cases[] = {{"SHORT.TXT", "long.txt", "long.txt"}, {nullptr, "long.txt", "long.txt"}, {"SHORT.TXT", "", "SHORT.TXT"},
                 {nullptr, nullptr, "NoName"}, {"a:b?c", nullptr, "a_b_c"}, {nullptr, "x/y\\z|*.txt", "x_y_z__.txt"}};
    for (const Case& c : cases) {
        PstAttachment a;
        a.shortName = (char*)c.shortName;
        a.longName = (char*)c.longName;
        EXPECT_EQ(std::string(a.GetName().GetString()), c.name);
        a.shortName = a.longName = nullptr;
    }
    PstAttachment a;
    BYTE data[] = "jpeg";
    a.data = data;
    a.dataLength = a.size = 4;
    a.longName = (char*)"x.jpg";
    a.mimeType = (char*)"image/jpeg";
    EXPECT_FALSE(a.IsUnusable());
    DWORD n = 0;
    EXPECT_EQ(a.DecodeData(&n), data);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(a.decodedData, nullptr);
    // A size above the data it holds gives only the data.
    a.size = 1000;
    a.DecodeData(&n);
    EXPECT_EQ(n, 4u);
    a.size = 0;
    EXPECT_TRUE(a.IsUnusable());
    EXPECT_FALSE(PstHasUsableAttachment(&a));
    EXPECT_FALSE(PstHasUsableAttachment(nullptr));
    a.data = nullptr;
    a.longName = a.mimeType = nullptr;
}

namespace {

struct TreeImage {
    Image image{14};
    OpenImage* open = nullptr;
};

std::string Shape(PstFile* f)
{
    std::string s;
    std::vector<std::pair<PstNode*, int>> pending;
    for (PstNode* n = f->nodeTreeHead; n; n = n->next)
        pending.emplace_back(n, 0);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        auto [n, d] = pending.back();
        pending.pop_back();
        char text[32];
        snprintf(text, sizeof text, "%s%llx", d ? std::string((size_t)d, '.').c_str() : "", (unsigned long long)n->id);
        s += (s.empty() ? "" : " ") + std::string(text);
        std::vector<std::pair<PstNode*, int>> children;
        for (PstNode* c = n->firstChild; c; c = c->next)
            children.emplace_back(c, d + 1);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return s;
}

} // namespace

TEST(PstNodeTree, Placement)
{
    struct Case {
        const char* what;
        std::vector<std::vector<Image::NodeRef>> pages;
        const char* shape;
    } cases[] = {
        {"waiting parents", {{{0x21, 0, 0, 0}, {0x42, 0, 0, 0x62}, {0x62, 0, 0, 0x21}}}, "21 .62 ..42"},
        {"parent on a later page", {{{0x21, 0, 0, 0}, {0x44, 0, 0, 0x84}}, {{0x84, 0, 0, 0x21}}}, "21 .84"},
        {"own parent", {{{0x21, 0, 0, 0x21}, {0x22, 0, 0, 0x22}}}, "21 22"},
        {"moved node", {{{0x21, 0, 0, 0}, {0x42, 0, 0, 0x21}, {0x62, 0, 0, 0x21}}, {{0x42, 0, 0, 0x62}}},
         "21 .62 ..42"},
        {"no relink below itself",
         {{{0x21, 0, 0, 0}, {0x42, 0, 0, 0x21}, {0x62, 0, 0, 0x42}}, {{0x42, 0, 0, 0x62}}},
         "21 .42 ..62"},
        {"waiting ancestors never loop", {{{0x21, 0, 0, 0x42}, {0x42, 0, 0, 0x21}}}, ""},
        {"ids out of order end the page", {{{0x21, 0, 0, 0}, {0x82, 0, 0, 0x21}, {0x42, 0, 0, 0x21}}}, "21 .82"},
    };
    for (const Case& c : cases) {
        Image image(14);
        for (size_t p = 0; p < c.pages.size(); ++p)
            image.NodeLeaf(0x5000 + 512 * p, c.pages[p]);
        OpenImage open(image);
        ASSERT_EQ(open.Open(), 1);
        open.file.nodeLeafDepth = 0;
        for (size_t p = 0; p < c.pages.size(); ++p)
            EXPECT_EQ(PstWalkNodeTree(&open.file, 0x5000 + 512 * p, 0, -1, PstMaxId(&open.file), nullptr), 0);
        EXPECT_EQ(Shape(&open.file), c.shape) << c.what;
        for (PstNode* n = open.file.nodeTreeHead; n; n = PstNextNode(n))
            EXPECT_EQ(PstFindNode(&open.file, n->id), n) << c.what;
    }
}

TEST(PstNodeTree, TopFolder)
{
    struct Case {
        std::vector<Image::NodeRef> nodes;
        DWORD entryIdNode; // 0: no store entry id
        ULONGLONG top;     // 0: none
    } cases[] = {
        {{{0x21, 0, 0, 0}, {0x2142, 0, 0, 0}, {0x8022, 0, 0, 0}}, 0, 0x8022},
        {{{0x21, 0, 0, 0}, {0x2142, 0, 0, 0}}, 0, 0x2142},
        {{{0x21, 0, 0, 0}}, 0, 0},
        {{{0x21, 0, 0, 0}, {0x8022, 0, 0, 0}, {0x8042, 0, 0, 0}}, 0x8042, 0x8042},
        {{{0x21, 0, 0, 0}, {0x8022, 0, 0, 0}}, 0x9999, 0},
    };
    for (const Case& c : cases) {
        Image image(23);
        image.NodeLeaf(0x5000, c.nodes);
        OpenImage open(image);
        ASSERT_EQ(open.Open(), 1);
        open.file.nodeLeafDepth = 0;
        PstWalkNodeTree(&open.file, 0x5000, 0, -1, PstMaxId(&open.file), nullptr);
        PstItem storeItem{};
        PstStoreFields fields{};
        BYTE entryId[24] = {};
        memcpy(entryId + 20, &c.entryIdNode, 4);
        fields.topFolderEntryId = entryId;
        fields.topFolderEntryIdSize = 24;
        storeItem.store = &fields;
        PstNode* top = PstGetTopFolder(&open.file, c.entryIdNode ? &storeItem : nullptr);
        EXPECT_EQ(top ? top->id : 0, c.top);
    }
}

TEST(PstNodeTree, FreePageScan)
{
    for (int format : {14, 23}) {
        Store store = MessageStore(format, "deleted one", "IPM.Note", "");
        // An old node leaf in a free page, a branch page (level 1) in another.
        store.image.NodeLeaf(0x7000, {{0x200044, 0x40, 0x52, 0x122}, {0x200064, 0x99C, 0, 0x122}});
        store.image.ClearPageBit(0x7000);
        store.image.Branch(0x7200, {{0x200084, 0x40, 0x52}}, 1, 0x81);
        store.image.Trailer(0x7200, 1, format == 23 ? 15 : 31, format == 23 ? 32 : 16, 1, 0x81);
        store.image.ClearPageBit(0x7200);
        OpenImage open(store.image);
        ASSERT_EQ(open.Open(), 1);
        ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
        EXPECT_TRUE(PstHasNoDeletedNodes(&open.file));
        ASSERT_EQ(PstScanFreePages(&open.file, nullptr), 1);
        EXPECT_EQ(open.file.deletedFound, 1);
        ASSERT_NE(PstGetDeletedNode(&open.file, 0), nullptr);
        EXPECT_EQ(PstGetDeletedNode(&open.file, 0)->nodeId, 0x200044u);
        EXPECT_EQ(PstGetDeletedNode(&open.file, 1), nullptr);
        EXPECT_FALSE(PstHasNoDeletedNodes(&open.file));
        PstNode node = PstNodeFromEntry(&open.file, *PstGetDeletedNode(&open.file, 0));
        PstItem* item = PstReadItemWithAttachments(&open.file, &node, nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->message->subject->text, "deleted one");
        EXPECT_NE(item->attachments, nullptr);
        FreePstItem(item);

        // Only the file's cancel flag: both scans end early, result 1.
        int32_t fileCancel = 1;
        open.file.cancelFlag = &fileCancel;
        EXPECT_EQ(PstScanFreePages(&open.file, nullptr), 1);
        EXPECT_EQ(open.file.deletedFound, 0);
        open.file.cancelFlag = nullptr;
        // The pump reports a cancellation: result 0 and an empty list.
        int32_t pumpCancel = 1;
        CCancelPump pump(nullptr, &pumpCancel);
        EXPECT_EQ(PstScanFreePages(&open.file, &pump), 0);
        EXPECT_TRUE(open.file.deletedNodes.IsEmpty());
        EXPECT_EQ(open.file.preferScanned, 0);
    }
    // Every bit set: nothing found and nothing added.
    Store store = MessageStore(23, "x", "IPM.Note", "");
    OpenImage open(store.image);
    ASSERT_EQ(open.Open(), 1);
    ASSERT_EQ(PstLoadIndex(&open.file, nullptr), 1);
    const int before = open.index.GetCount();
    EXPECT_EQ(PstScanFreePages(&open.file, nullptr), 1);
    EXPECT_EQ(open.index.GetCount(), before);
    EXPECT_TRUE(PstHasNoDeletedNodes(&open.file));
}
