// The reader frame: factory, entry list, lookups, ownership, checksums and
// both member tree shapes.
#include "archives/ArchiveChecksum.h"
#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryList.h"
#include "archives/ArchiveFactory.h"
#include "archives/ArchiveFolderNode.h"
#include "archives/ArchiveTreeNode.h"
#include "archives/ZipArchive.h"
#include "engine/StreamIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {
// A stored member "name" holding data, as a local header and its data.
std::string StoredMember(const std::string& name, const std::string& data)
{
    auto le = [](std::string& s, unsigned v, int n) {
        for (int i = 0; i < n; ++i)
            s += (char)((v >> (8 * i)) & 0xFF);
    };
    std::string s = "PK\x03\x04";
    le(s, 10, 2);
    le(s, 0, 2);
    le(s, 0, 2);
    le(s, 0, 4);
    le(s, 0, 4); // CRC unchecked here: the frame tests never read the data
    le(s, (unsigned)data.size(), 4);
    le(s, (unsigned)data.size(), 4);
    le(s, (unsigned)name.size(), 2);
    le(s, 0, 2);
    return s + name + data;
}

// A source over a string that records its Close and its destruction.
class RecordingSource : public CStreamSource {
public:
    RecordingSource(std::string data, int* closes, int* deletes) : m_data(std::move(data)), m_closes(closes), m_deletes(deletes) {}
    ~RecordingSource() override { ++*m_deletes; }
    DWORD Read(void* buffer, DWORD count) override
    {
        DWORD n = (DWORD)std::min<size_t>(count, m_data.size() - std::min(m_pos, m_data.size()));
        memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    ULONGLONG Seek(LONGLONG offset, int origin) override
    {
        LONGLONG base = origin == 0 ? 0 : origin == 1 ? (LONGLONG)m_pos : (LONGLONG)m_data.size();
        m_pos = (size_t)std::max<LONGLONG>(0, base + offset);
        return m_pos;
    }
    BOOL Open() override { return TRUE; }
    ULONGLONG GetLength() override { return m_data.size(); }
    ULONGLONG Tell() override { return m_pos; }
    void Close() override { ++*m_closes; }
    BOOL IsAtEnd() override { return m_pos >= m_data.size(); }

private:
    std::string m_data;
    size_t m_pos = 0;
    int* m_closes;
    int* m_deletes;
};

std::string Children(CArchiveTreeNode* node)
{
    std::string s;
    for (CArchiveTreeNode* c = node->m_firstChild; c; c = c->m_nextSibling) {
        s += (const char*)c->m_name;
        if (c->m_firstChild)
            s += "(" + Children(c) + ")";
        if (c->m_nextSibling)
            s += ",";
    }
    return s;
}
}

TEST(ArchiveFrame, FactoryKindsAndLetters)
{
    CArchiveFactory* factory = GetArchiveFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory, GetArchiveFactory());
    for (int kind : {0, 12, 301, -1, 16})
        EXPECT_EQ(factory->CreateArchiveReader(kind), nullptr) << kind;
    CArchiveReader* zip = factory->CreateArchiveReader(ARCHIVE_KIND_ZIP);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->GetKind(), 15);
    EXPECT_STREQ(zip->GetKindLetter(), "Z ");
    delete zip;
    ReleaseArchiveFactory();
}

TEST(ArchiveFrame, EntryListOrderDetachAndDeleter)
{
    static int deleted;
    deleted = 0;
    {
        CArchiveEntryList list([](CArchiveEntry* e) {
            ++deleted;
            delete e;
        });
        CArchiveEntry *a = new CArchiveEntry, *b = new CArchiveEntry, *c = new CArchiveEntry;
        a->m_name = "a";
        b->m_name = "b";
        c->m_name = "c";
        list.Append(b);
        list.Append(c);
        list.InsertFront(a);
        ASSERT_EQ(list.GetCount(), 3);
        EXPECT_EQ(list.GetAt(0), a);
        EXPECT_EQ(list.GetAt(2), c);
        EXPECT_EQ(list.GetAt(3), nullptr);
        EXPECT_EQ(list.GetAt(-1), nullptr);
        // Detached: the list keeps a null slot and no longer owns it.
        EXPECT_EQ(list.GetAt(1, 1), b);
        EXPECT_EQ(list.GetAt(1), nullptr);
        EXPECT_EQ(list.GetCount(), 3);
        delete b;
        list.RemoveAt(0);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(list.GetCount(), 2);
    }
    EXPECT_EQ(deleted, 2); // c; the null slot calls nothing
}

// Lookups in any order between appends, front inserts and removals give
// what a plain array gives (the walk starts from the node last found).
TEST(ArchiveFrame, EntryListLookupsFollowEveryChange)
{
    std::vector<CArchiveEntry> pool(400);
    std::vector<CArchiveEntry*> model;
    CArchiveEntryList list;
    std::mt19937 random(5);
    size_t next = 0;
    for (int step = 0; step < 3000; ++step) {
        int op = (int)(random() % 10);
        if (op < 3 && next < pool.size()) {
            list.Append(&pool[next]);
            model.push_back(&pool[next++]);
        } else if (op < 4 && next < pool.size()) {
            list.InsertFront(&pool[next]);
            model.insert(model.begin(), &pool[next++]);
        } else if (op < 5 && !model.empty()) {
            int at = (int)(random() % model.size());
            EXPECT_EQ(list.RemoveAt(at), model[(size_t)at]);
            model.erase(model.begin() + at);
        } else if (!model.empty()) {
            int at = op < 8 ? (int)(random() % model.size()) : (int)(step % model.size());
            ASSERT_EQ(list.GetAt(at), model[(size_t)at]) << "step " << step;
        }
        ASSERT_EQ(list.GetCount(), (int)model.size());
    }
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(list.GetAt((int)i), model[i]);
    for (size_t i = model.size(); i-- > 0;)
        ASSERT_EQ(list.GetAt((int)i), model[i]);
}

TEST(ArchiveFrame, FindIgnoresCaseListingTwiceAndNoOpenMember)
{
    std::string zip = StoredMember("Docs/ReadMe.TXT", "x") + StoredMember("b", "yy");
    int closes = 0, deletes = 0;
    CStreamIO io;
    io.AttachInput(new RecordingSource(zip, &closes, &deletes));
    io.SetOwner(1);
    CZipArchive reader;
    reader.AttachStream(&io);
    EXPECT_EQ(reader.ReadEntry((BYTE*)&closes, 1), -1);
    EXPECT_EQ(reader.BuildEntryList(), 3u);
    int index = 7;
    CArchiveEntry* e = reader.FindEntry("docs/readme.txt", &index);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(reader.FindEntry("B", &index), reader.GetEntry(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(reader.FindEntry("docs", &index), nullptr);
    EXPECT_EQ(index, -1);
    // A second listing appends the members again.
    EXPECT_EQ(reader.BuildEntryList(), 3u);
    EXPECT_EQ(reader.GetEntryCount(), 4);
    EXPECT_STREQ(reader.GetEntry(2)->m_name, "Docs/ReadMe.TXT");
}

TEST(ArchiveFrame, ReaderClosesOrDeletesItsStream)
{
    std::string zip = StoredMember("a", "1");
    int closes = 0, deletes = 0;
    {
        CStreamIO io;
        io.AttachInput(new RecordingSource(zip, &closes, &deletes));
        io.SetOwner(1);
        {
            CZipArchive reader;
            reader.AttachStream(&io);
            reader.BuildEntryList();
        }
        // Closed (the stream closes and frees its source), not deleted.
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(deletes, 1);
        EXPECT_EQ(io.GetMode(), STREAM_MODE_SOURCE);
    }
    closes = deletes = 0;
    auto* io = new CStreamIO();
    io->AttachInput(new RecordingSource(zip, &closes, &deletes));
    io->SetOwner(1);
    CArchiveReader* reader = GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_ZIP);
    reader->SetOwnsStream(1);
    CArchiveTreeNode* root = CArchiveTreeNode::CreateNode("item.zip");
    root->m_reader = reader;
    EXPECT_EQ(reader->ListStreamIntoNodeTree(io, root), 1);
    EXPECT_EQ(Children(root), "a");
    root->DeleteChildren();
    delete root; // deletes the reader, which deletes the stream
    EXPECT_EQ(deletes, 1);
    CZipArchive other;
    EXPECT_EQ(other.ListStreamIntoNodeTree(nullptr, nullptr), 0);
}

TEST(ArchiveFrame, ChecksumsOfKnownInputs)
{
    const unsigned char abc[] = {'x', 'a', 'b', 'c'};
    CCrc16Checksum crc;
    crc.Reset();
    crc.Update(abc, 1, 3);
    EXPECT_EQ(crc.GetValue(), 0x9738);
    crc.Reset();
    for (int b : {'a', 'b', 'c'})
        crc.UpdateByte(b);
    EXPECT_EQ(crc.GetValue(), 0x9738);
    const unsigned char bytes[] = {0x01, 0xFF};
    CSumChecksum sum;
    sum.Reset();
    sum.Update(bytes, 0, 2);
    EXPECT_EQ(sum.GetValue(), 0);
    sum.UpdateByte(0xFF);
    EXPECT_EQ(sum.GetValue(), 0xFF);
}

TEST(ArchiveFrame, NodeTreeShapes)
{
    struct Case {
        std::vector<const char*> paths;
        const char* shape;
    };
    const Case cases[] = {
        {{"a/b/c.txt", "a/d.txt", "e.txt"}, "a(b(c.txt),d.txt),e.txt"},
        {{"/x.txt"}, "x.txt"},
        {{"//x.txt"}, "(x.txt)"},
        {{"docs/", "docs/a.txt", "docs/"}, "docs(a.txt)"},
        {{"a/b", "a/b", "a/b/"}, "a(b)"},
    };
    for (const Case& c : cases) {
        CArchiveTreeNode root;
        std::vector<CArchiveEntry> entries(c.paths.size());
        for (size_t i = 0; i < c.paths.size(); ++i)
            EXPECT_EQ(root.AddPath(c.paths[i], &entries[i]), 1);
        EXPECT_EQ(Children(&root), c.shape) << c.paths[0];
        root.DeleteChildren();
    }
    // A folder member before its files: a leaf with display kind 1.
    CArchiveTreeNode root;
    CArchiveEntry folder, file;
    root.AddPath("docs/", &folder);
    root.AddPath("docs/a.txt", &file);
    EXPECT_EQ(folder.m_displayKind, 1);
    EXPECT_EQ(root.m_firstChild->m_entry, &folder);
    EXPECT_EQ(root.FindNodeByPath("docs/a.txt"), nullptr);
    EXPECT_EQ(root.FindNodeByPath("docs/b/c"), root.m_firstChild);
    EXPECT_EQ(root.FindNodeByPath("z"), &root);
    EXPECT_EQ(root.AddPath(nullptr, &file), 0);
    root.DeleteChildren();
    EXPECT_EQ(root.m_firstChild, nullptr);
}

TEST(ArchiveFrame, FolderTreeSplitAndAddFile)
{
    CString first, rest;
    EXPECT_FALSE(CArchiveFolderNode::SplitFirstComponent("///", first, rest));
    EXPECT_FALSE(CArchiveFolderNode::SplitFirstComponent("", first, rest));
    EXPECT_FALSE(CArchiveFolderNode::SplitFirstComponent("/a.txt", first, rest));
    ASSERT_TRUE(CArchiveFolderNode::SplitFirstComponent("//a/b/c", first, rest));
    EXPECT_STREQ(first, "a");
    EXPECT_STREQ(rest, "/b/c");
    CArchiveFolderNode node("root");
    int object = 0;
    EXPECT_TRUE(node.AddFile("/ \tname.txt", &object));
    EXPECT_FALSE(node.AddFile("/ \t", &object));
    ASSERT_EQ(node.m_fileNames.size(), 1u);
    EXPECT_STREQ(node.m_fileNames[0], "name.txt");
    EXPECT_EQ(node.m_fileEntries[0], &object);
    CArchiveFolderNode tree;
    for (const char* p : {"a/b/c.txt", "a/d.txt", "e.txt", "a/b/f.txt"})
        AddPathToFolderTree(&tree, p, &object);
    ASSERT_EQ(tree.m_folders.size(), 1u);
    EXPECT_STREQ(tree.m_folders[0]->m_name, "a");
    ASSERT_EQ(tree.m_folders[0]->m_folders.size(), 1u);
    EXPECT_EQ(tree.m_folders[0]->m_folders[0]->m_fileNames.size(), 2u);
    EXPECT_EQ(tree.m_fileNames.size(), 1u);
}
