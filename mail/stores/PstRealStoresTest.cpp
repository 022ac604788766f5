#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"

#include "core/CheckedAlloc.h"
#include "engine/EntryReader.h"
#include "platform/afx/AfxException.h"
#include "filetypes/FileTypeTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {

// The bytes as a found item of their size, read through an entry reader.
class StoreOnMedium {
public:
    explicit StoreOnMedium(const std::string& bytes) : m_medium(bytes.size() / 512 + 2)
    {
        m_medium.Put(0, bytes);
        m_reader.SetVolume(&m_medium.volume);
        m_opened = m_reader.OpenAtCluster(bytes.size(), -1, 0);
    }
    ~StoreOnMedium() { ClosePstFile(&file); }
    // Open, index, node tree and free pages, as the reader base runs them.
    int Load()
    {
        if (!m_opened || !OpenPstFile(&file, &m_reader, nullptr, nullptr, nullptr))
            return 0;
        file.index = &index;
        int loaded = PstLoadIndex(&file, nullptr);
        PstScanFreePages(&file, nullptr);
        return loaded ? 2 : 1;
    }
    PstFile file;
    CMailEntryArray index;

private:
    MemoryMedium m_medium;
    CEntryReader m_reader;
    bool m_opened = false;
};

std::string RealStore(const std::string& name)
{
    return SharedFixturePath("real/mail/" + name);
}

struct Message {
    ULONGLONG id;
    std::string subject, sender;
    std::vector<std::pair<std::string, DWORD>> attachments;
};

Message ReadMessage(PstFile* file, const PstNode* node)
{
    Message m{node->id, "", "", {}};
    PstItem* item = PstReadItemWithAttachments(file, node, nullptr);
    if (!item)
        return m;
    if (IsPstMessageItem(item)) {
        m.subject = item->message->subject && item->message->subject->text ? item->message->subject->text : "";
        m.sender = item->message->sentRepresentingName ? item->message->sentRepresentingName : "";
        for (PstAttachment* a = item->attachments; a; a = a->next) {
            if (a->IsUnusable())
                continue;
            DWORD n = 0;
            a->DecodeData(&n);
            a->FreeDecodedData();
            m.attachments.emplace_back(a->GetName().GetString(), n);
        }
    }
    FreePstItem(item);
    return m;
}

// Every node of the tree that reads as a message.
std::vector<Message> LiveMessages(PstFile* file)
{
    std::vector<Message> out;
    for (PstNode* n = file->nodeTreeHead; n; n = PstNextNode(n))
        if ((n->id & 0x1F) == 4) {
            Message m = ReadMessage(file, n);
            if (!m.subject.empty())
                out.push_back(m);
        }
    return out;
}

} // namespace

TEST(PstRealStores, ReadInPlace)
{
    struct Case {
        const char* name;
        int format;
        size_t treeMessages;
        const char* subject;
    } cases[] = {
        {"sample1.pst", 23, 1, "Here is a sample message"},
        {"sample2.pst", 14, 1, "Here is a sample message"},
        {"dist-list.pst", 23, 3, nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = RealStore(c.name);
        if (path.empty())
            GTEST_SKIP() << "the real stores are missing";
        StoreOnMedium store(ReadHostFile(path));
        ASSERT_EQ(store.Load(), 2) << c.name;
        EXPECT_EQ(store.file.format, c.format);
        EXPECT_EQ(store.file.encoding, 1);
        EXPECT_EQ(store.file.pageMapChunks, 1);
        EXPECT_EQ(store.file.blockLeafDepth, 1);
        EXPECT_EQ(store.file.nodeLeafDepth, 1);
        ASSERT_NE(PstFindNode(&store.file, 0x21), nullptr);
        PstItem* storeItem = PstReadItem(&store.file, PstFindNode(&store.file, 0x21), nullptr);
        ASSERT_NE(storeItem, nullptr);
        PstNode* top = PstGetTopFolder(&store.file, storeItem);
        FreePstItem(storeItem);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->id, 0x8022u);
        std::vector<Message> messages = LiveMessages(&store.file);
        // The messages below the top folder.
        size_t below = 0;
        for (const Message& m : messages)
            for (PstNode* n = PstFindNode(&store.file, m.id); n; n = n->parent)
                if (n == top) {
                    ++below;
                    break;
                }
        EXPECT_EQ(below, c.treeMessages) << c.name;
        if (c.subject) {
            PstNode* node = PstFindNode(&store.file, 0x200024);
            ASSERT_NE(node, nullptr);
            Message m = ReadMessage(&store.file, node);
            EXPECT_EQ(m.subject, c.subject);
            EXPECT_EQ(m.sender, "Terry Mahaffey");
            ASSERT_EQ(m.attachments.size(), 1u);
            EXPECT_EQ(m.attachments[0], (std::pair<std::string, DWORD>{"leah_thumper.jpg", 93142}));
        }
    }
}

TEST(PstRealStores, DamagedHeadersAndEncodingByte)
{
    const std::string path = RealStore("sample2.pst");
    if (path.empty())
        GTEST_SKIP() << "the real stores are missing";
    const std::string bytes = ReadHostFile(path);
    for (char format : {15, 21}) {
        std::string copy = bytes;
        copy[10] = format;
        StoreOnMedium store(copy);
        EXPECT_EQ(store.Load(), 0) << (int)format;
    }
    for (const char* real : {"sample1.pst", "sample2.pst"}) {
        std::string copy = ReadHostFile(RealStore(real));
        copy[copy[10] == 23 ? 0x201 : 0x1CD] = 0x55;
        StoreOnMedium store(copy);
        ASSERT_EQ(store.Load(), 2);
        std::vector<Message> messages = LiveMessages(&store.file);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(store.file.encoding, 1);
        EXPECT_EQ(messages[0].attachments.size(), 1u);
    }
}

TEST(PstRealStores, DeletedMessagesOfADerivedStore)
{
    struct Case {
        const char* name;
        std::vector<const char*> nodes;
    } cases[] = {
        {"sample1.pst", {"0x200024"}},
        {"sample2.pst", {"0x200024"}},
        {"dist-list.pst", {"0x200024", "0x2000c4"}},
    };
    for (const Case& c : cases) {
        const std::string path = RealStore(c.name);
        if (path.empty())
            GTEST_SKIP() << "the real stores are missing";
        TempDir dir;
        std::string command = "python3 '" CORVESSA_SOURCE_DIR "/testsupport/derive-pst.py' delete '" + path + "' '" +
                              dir.File("deleted.pst") + "'";
        std::set<ULONGLONG> taken;
        for (const char* n : c.nodes) {
            command += std::string(" ") + n;
            taken.insert(std::stoull(n, nullptr, 16));
        }
        ASSERT_EQ(RunTool(command + " >/dev/null"), 0);
        StoreOnMedium store(ReadHostFile(dir.File("deleted.pst")));
        ASSERT_EQ(store.Load(), 2);
        for (ULONGLONG id : taken)
            EXPECT_EQ(PstFindNode(&store.file, id), nullptr);
        // The deleted-node entries that read as messages and are not live.
        std::set<ULONGLONG> found;
        store.file.preferScanned = 1;
        for (int i = 0; PstNodeEntry* e = PstGetDeletedNode(&store.file, i); ++i) {
            if (PstFindNode(&store.file, e->nodeId))
                continue;
            PstNode node = PstNodeFromEntry(&store.file, *e);
            Message m = ReadMessage(&store.file, &node);
            if (m.subject.empty())
                continue;
            found.insert(e->nodeId);
            if (m.subject == "Here is a sample message") {
                ASSERT_EQ(m.attachments.size(), 1u);
                EXPECT_EQ(m.attachments[0].second, 93142u);
            }
        }
        store.file.preferScanned = 0;
        EXPECT_EQ(found, taken) << c.name;
    }
}

namespace {

int g_allocationsLeft = -1;

bool FailAfterCount(size_t)
{
    return g_allocationsLeft >= 0 && g_allocationsLeft-- == 0;
}

} // namespace

TEST(PstRealStores, MemoryRunningOutWhileLoading)
{
    const std::string path = RealStore("dist-list.pst");
    if (path.empty())
        GTEST_SKIP() << "the real stores are missing";
    const std::string bytes = ReadHostFile(path);
    // The k-th allocation of the load fails: the load gives 0 or the scan
    // raises the memory exception; nothing leaks (the leak checker watches).
    int partial = 0;
    for (int k = 0; k < 3000; k += 7) {
        StoreOnMedium store(bytes);
        g_allocationsLeft = k;
        SetAllocFailureHook(&FailAfterCount);
        int loaded = 0;
        try {
            loaded = store.Load();
        } catch (CMemoryException* e) {
            e->Delete();
        }
        SetAllocFailureHook(nullptr);
        const bool ranOut = g_allocationsLeft < 0;
        g_allocationsLeft = -1;
        if (!ranOut) {
            EXPECT_EQ(loaded, 2);
            break;
        }
        ++partial;
    }
    EXPECT_GT(partial, 10);
}

TEST(PstRealStores, CutAndFlippedCopiesEndWithAPartialTree)
{
    for (const char* name : {"sample1.pst", "sample2.pst", "dist-list.pst"}) {
        const std::string path = RealStore(name);
        if (path.empty())
            GTEST_SKIP() << "the real stores are missing";
        const std::string bytes = ReadHostFile(path);
        std::vector<std::string> copies;
        for (size_t cut : {0x200u, 0x4500u, 0x8000u, 0x9A10u, 0x20000u, 0x41000u})
            copies.push_back(bytes.substr(0, cut));
        for (int step : {97, 331, 1021}) {
            std::string flipped = bytes;
            for (size_t i = 0x4400 + (size_t)step; i < flipped.size(); i += (size_t)step * 7)
                flipped[i] ^= (char)(1 << (i % 8));
            copies.push_back(flipped);
        }
        for (const std::string& copy : copies) {
            StoreOnMedium store(copy);
            store.Load();
            size_t nodes = 0;
            for (PstNode* n = store.file.nodeTreeHead; n; n = PstNextNode(n)) {
                ++nodes;
                ASSERT_LT(nodes, 100000u);
                PstItem* item = PstReadItemWithAttachments(&store.file, n, nullptr);
                if (item)
                    for (PstAttachment* a = item->attachments; a; a = a->next) {
                        DWORD length = 0;
                        a->DecodeData(&length);
                        a->FreeDecodedData();
                        EXPECT_LE(length, copy.size());
                    }
                FreePstItem(item);
            }
            for (int i = 0; PstNodeEntry* e = PstGetDeletedNode(&store.file, i); ++i) {
                PstNode node = PstNodeFromEntry(&store.file, *e);
                FreePstItem(PstReadItemWithAttachments(&store.file, &node, nullptr));
            }
        }
    }
}
