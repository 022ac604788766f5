// The document's mail hand-offs with fake readers: one Outlook message read
// through the PST reader interface, the renderer for HTML-only messages,
// and AL-Mail tree entries resolved over folders put on a FAT image by
// mtools.
#include "engine/CorvessaDoc.h"
#include "engine/ScriptedDialogsForTest.h"

#include "core/DiskVolume.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

// The found-message record as the fake model keeps it.
class CMailMessageRecord {
public:
    DWORD flags = 0;
    DWORD entryIndex = 0;
    DWORD attachmentCount = 0;
    std::string names[IMailResultModel::MAIL_ATTACHMENT_SLOTS];
};

namespace {

// Packs six DWORDs into one 24-byte store entry, low byte first, so word i starts at byte i * 4.
// With Entry(21, 22, 23, 24, 25, 26), byte 0 is 21, the pair at bytes 8 and 12 is 23 and 24, and
// the pair at bytes 16 and 20 is 25 and 26.
std::vector<BYTE> Entry(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f)
{
    std::vector<BYTE> out(24);
    DWORD words[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            out[i * 4 + k] = (BYTE)(words[i] >> (8 * k));
    return out;
}

// Keeps the store lists in memory and writes attachment results straight into the record, so a
// test can compare both after a call. Lists are numbered from 1, as the callers pass them, and
// stored from 0.
class FakeMailModel : public IMailResultModel {
public:
    void RemoveAll() override
    {
        ++removals;
        for (auto& l : lists)
            l.clear();
    }
    // The address of the inner vector serves as an opaque handle. It stays the same when entries
    // are added or cleared, so a test can compare it with what the reader was given.
    void* GetStoreEntryList(int list) override { return list >= 1 && list <= 3 ? &lists[list - 1] : nullptr; }
    int GetStoreEntryCount(int list) const override { return list >= 1 && list <= 3 ? (int)lists[list - 1].size() : 0; }
    const BYTE* GetStoreEntry(int list, int index) const override
    {
        if (list < 1 || list > 3 || index < 0 || index >= (int)lists[list - 1].size())
            return nullptr;
        // Points into the stored entry, so it is valid only until that list is cleared or grown.
        return lists[list - 1][(size_t)index].data();
    }
    DWORD GetMessageFlags(const CMailMessageRecord* m) const override { return m->flags; }
    DWORD GetMessageEntryIndex(const CMailMessageRecord* m) const override { return m->entryIndex; }
    void SetAttachmentCount(CMailMessageRecord* m, DWORD count) override { m->attachmentCount = count; }
    void SetAttachmentName(CMailMessageRecord* m, int slot, const char* name) override
    {
        // A failed ASSERT returns from this function only, so a bad slot is reported and names is
        // not written out of range.
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, MAIL_ATTACHMENT_SLOTS);
        m->names[slot] = name;
    }
    // The fixture fills lists 1 and 2. List 3 stays empty and matters only through its address.
    std::vector<std::vector<BYTE>> lists[3];
    int removals = 0;
};

// A cursor over a plain vector. The getters index with m_at unchecked, so they may be called only
// after Next has returned true.
class FakeAttachments : public IPstAttachmentList {
public:
    struct One {
        std::string longName, shortName;
        DWORD size;
        bool unusable;
    };
    void Rewind() override { m_at = -1; }
    // Steps first and tests afterwards, so the first Next after Rewind lands on item 0. With an
    // empty vector it goes from -1 to 0 and returns false at once.
    bool Next() override { return ++m_at < (int)items.size(); }
    bool IsUnusable() const override { return items[(size_t)m_at].unusable; }
    DWORD GetSize() const override { return items[(size_t)m_at].size; }
    const char* GetLongName() const override { return items[(size_t)m_at].longName.c_str(); }
    const char* GetShortName() const override { return items[(size_t)m_at].shortName.c_str(); }
    std::vector<One> items;

private:
    // Starts far beyond the item counts used here, so a walk that forgets Rewind finds nothing:
    // the first Next compares 1001 with the size and returns false.
    int m_at = 1000;
};

// One item per request; the part and attachments set by the test.
class FakePstReader : public IPstReader {
public:
    // The constructor registers the fake as the global reader and the destructor clears that
    // registration, so the document can reach it only while the object lives.
    FakePstReader() { SetPstReader(this); }
    ~FakePstReader() override { SetPstReader(nullptr); }
    void SetCurrentEntryList(void* file, void* list) override
    {
        currentFile = file;
        currentList = list;
    }
    const void* FindIndexEntry(void*, DWORD low, DWORD high) override
    {
        lookups.push_back({low, high});
        // Each lookup gets the address of the next slot, starting with slot 0 and wrapping after
        // four. The address tells a test which lookup an index entry in the request came from.
        return &indexEntries[(lookups.size() - 1) % 4];
    }
    void* ReadItem(void*, const PstItemRequest& r, void* extra, bool with) override
    {
        // The request is recorded before the readable check, so it can be inspected even when the
        // read fails.
        request = r;
        this->extra = extra;
        withAttachments = with;
        if (!readable)
            return nullptr;
        // Counted only for items really handed out. ReleaseItem counts down again, so open returns
        // to 0 exactly when each successful read has been matched by a release.
        ++open;
        // Each read gets its own copy of the template, including its unstarted cursor, so a list
        // taken by one caller does not affect the next read.
        attachments = std::make_unique<FakeAttachments>(attachmentTemplate);
        // The address of the counter is just a non-null item handle. The other methods ignore the
        // handle they are passed.
        return &open;
    }
    const PstMailPart* GetMailPart(void*) override { return hasMail ? &part : nullptr; }
    IPstAttachmentList* GetAttachments(void*) override { return withAttachments ? attachments.get() : nullptr; }
    // Gives up ownership: attachments is null afterwards and the caller must delete the list.
    IPstAttachmentList* TakeAttachments(void*) override { return attachments.release(); }
    void ReleaseItem(void*) override { --open; }

    void* currentFile = nullptr;
    void* currentList = nullptr;
    std::vector<std::pair<DWORD, DWORD>> lookups;
    int indexEntries[4] = {};
    PstItemRequest request;
    void* extra = nullptr;
    bool withAttachments = false;
    bool readable = true;
    bool hasMail = true;
    int open = 0;
    PstMailPart part;
    FakeAttachments attachmentTemplate;
    std::unique_ptr<FakeAttachments> attachments;
};

class FakeRenderer : public IMimeRenderer {
public:
    // Registration lasts as long as the object, so a test turns the renderer on simply by
    // declaring one.
    FakeRenderer() { SetMimeRenderer(this); }
    ~FakeRenderer() override { SetMimeRenderer(nullptr); }
    bool RenderText(const char* source, size_t length, int option, std::string& out) override
    {
        this->option = option;
        // The prefix makes rendered text distinguishable from text copied out of the message
        // unchanged.
        out = "rendered:" + std::string(source, length);
        return true;
    }
    int option = -1;
};

// The model and reader are declared before the document, so they are destroyed after it and its
// destructor still finds them alive.
class DocMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        // The first word names the entry it came from: entry i of list 1 starts with 100 + i,
        // while the two entries of list 2 start with 7 and 21. The differing lengths make an index
        // that is valid in one list invalid in the other.
        doc.SetMailModel(&model);
        // List 1 is longer than list 2.
        for (DWORD i = 0; i < 10; ++i)
            model.lists[0].push_back(Entry(100 + i, 200 + i, 1, 2, 3, 4));
        model.lists[1].push_back(Entry(7, 8, 9, 10, 11, 12));
        model.lists[1].push_back(Entry(21, 22, 23, 24, 25, 26));
        reader.part.subject = "subject";
        reader.part.senderName = "sender";
        reader.part.displayTo = "to";
        reader.part.displayCc = "cc";
        reader.part.body = "body";
        reader.part.hasSentTime = true;
        // The fields are year, month, weekday, day, hour, minute, second and millisecond. The
        // weekday is left 0; the day is the fourth value, 27, which a test reads back as wDay.
        reader.part.sentTime = SYSTEMTIME{2026, 12, 0, 27, 9, 30, 0, 0};
        reader.part.messageFlags = 0x10;
    }
    // Detaches the model while both objects still exist, so the document is not left holding a
    // pointer to it during destruction.
    void TearDown() override { doc.SetMailModel(nullptr); }

    FakeMailModel model;
    FakePstReader reader;
    CCorvessaDoc doc;
    int pstFile = 0;
};

// Follows one deleted message from its record to the filled texts. Flag 1 selects list 2, and
// index 1 there is the entry starting with 21, while index 1 of list 1 would start with 101.
TEST_F(DocMailTest, DeletedMessagesAreLookedUpInTheDeletedList)
{
    CMailMessageRecord deleted;
    deleted.flags = 1;
    deleted.entryIndex = 1;
    PstMessageTexts texts;
    int extra = 0;
    ASSERT_EQ(doc.GetPstMessage(&pstFile, &deleted, texts, nullptr, 0, &extra), 1);
    EXPECT_EQ(reader.currentFile, &pstFile);
    // The entry itself comes from list 2, but the list handed to the reader for a deleted message
    // is list 3.
    EXPECT_EQ(reader.currentList, model.GetStoreEntryList(3));
    EXPECT_EQ(reader.request.words[0], 21u);
    EXPECT_EQ(reader.request.words[1], 22u);
    // The pair at bytes 16 and 20 first, then the pair at 8 and 12.
    ASSERT_EQ(reader.lookups.size(), 2u);
    EXPECT_EQ(reader.lookups[0], std::make_pair(DWORD(25), DWORD(26)));
    EXPECT_EQ(reader.lookups[1], std::make_pair(DWORD(23), DWORD(24)));
    // The results go into the request in lookup order, so the pair from bytes 16 and 20 fills slot
    // 0.
    EXPECT_EQ(reader.request.indexEntries[0], &reader.indexEntries[0]);
    EXPECT_EQ(reader.request.indexEntries[1], &reader.indexEntries[1]);
    EXPECT_EQ(reader.request.rest[0], 0u);
    EXPECT_EQ(reader.extra, &extra);
    EXPECT_EQ(reader.open, 0) << "the item is released";
    EXPECT_EQ(std::string(texts.texts[0]), "body");
    EXPECT_EQ(std::string(texts.texts[2]), "subject");
    EXPECT_EQ(std::string(texts.texts[3]), "sender");
    EXPECT_EQ(std::string(texts.texts[4]), "to");
    EXPECT_EQ(std::string(texts.texts[5]), "cc");
    EXPECT_FALSE(texts.texts[6].IsEmpty());
    EXPECT_TRUE(texts.texts[7].IsEmpty()) << "no delivery time";
    EXPECT_EQ(texts.sent.wDay, 27);
    EXPECT_EQ(texts.hasAttachments, 1u);

    // Index 5 is inside list 1 but not inside list 2.
    deleted.entryIndex = 5;
    PstMessageTexts untouched;
    // A marker that shows whether a failed call writes to the output texts. It must come back
    // unchanged.
    untouched.texts[2] = "kept";
    EXPECT_EQ(doc.GetPstMessage(&pstFile, &deleted, untouched, nullptr, 0, nullptr), 0);
    EXPECT_EQ(std::string(untouched.texts[2]), "kept");
    // A live message at 5 is read from list 1.
    CMailMessageRecord live;
    live.entryIndex = 5;
    ASSERT_EQ(doc.GetPstMessage(&pstFile, &live, texts, nullptr, 0, nullptr), 1);
    // 100 + 5, so the entry came from list 1 at the same index that list 2 just refused.
    EXPECT_EQ(reader.request.words[0], 105u);
    // No item, or an item without an e-mail part: 0.
    reader.readable = false;
    EXPECT_EQ(doc.GetPstMessage(&pstFile, &live, texts, nullptr, 0, nullptr), 0);
    // Made readable again so that the next 0 can come only from the missing mail part.
    reader.readable = true;
    reader.hasMail = false;
    EXPECT_EQ(doc.GetPstMessage(&pstFile, &live, texts, nullptr, 0, nullptr), 0);
    // The last call did open an item before finding no mail part, so this failure path has to
    // release it as well.
    EXPECT_EQ(reader.open, 0);
}

// Checks the limit on names in the message record, the fallback from long to short name, and the
// change of owner of the attachment list.
TEST_F(DocMailTest, FortyAttachmentsFillThirtyTwoSlots)
{
    // Items 0, 5, 10 and so on get no name, items 3, 6, 9 and so on only a short one, and the rest
    // both. So 15 is nameless, 3 has just S3, and 7 has long7 and S7.
    for (int i = 0; i < 40; ++i) {
        std::string n = std::to_string(i);
        // Every third has no long name, every fifth no name at all.
        reader.attachmentTemplate.items.push_back(
            {i % 3 == 0 || i % 5 == 0 ? "" : "long" + n, i % 5 == 0 ? "" : "S" + n, 10, false});
    }
    CMailMessageRecord message;
    // A stale count that the call has to replace, not add to.
    message.attachmentCount = 99;
    PstMessageTexts texts;
    IPstAttachmentList* handed = nullptr;
    ASSERT_EQ(doc.GetPstMessage(&pstFile, &message, texts, &handed, 1, nullptr), 1);
    EXPECT_TRUE(reader.withAttachments);
    EXPECT_EQ(message.attachmentCount, 32u);
    for (int i = 0; i < 32; ++i) {
        std::string n = std::to_string(i);
        // The test for five comes first because a number such as 15 is divisible by both and has
        // no short name to fall back on. A nameless item still takes its slot, so later names do
        // not move up.
        std::string expected = i % 5 == 0 ? "" : i % 3 == 0 ? "S" + n : "long" + n;
        EXPECT_EQ(message.names[i], expected) << i;
    }
    // The list is the caller's now.
    ASSERT_NE(handed, nullptr);
    // Takes ownership right after the null check, so the list is freed however the rest of the
    // test ends.
    std::unique_ptr<IPstAttachmentList> owned(handed);
    EXPECT_EQ(reader.attachments, nullptr);
    int count = 0;
    // Rewind is needed before counting: the document has already walked this list to fill the
    // slots.
    owned->Rewind();
    while (owned->Next())
        ++count;
    // The limit of 32 applies to the slots in the record only; the list handed over keeps all
    // forty items.
    EXPECT_EQ(count, 40);
    // Without the flag nothing is touched.
    message.attachmentCount = 7;
    ASSERT_EQ(doc.GetPstMessage(&pstFile, &message, texts, nullptr, 0, nullptr), 1);
    EXPECT_FALSE(reader.withAttachments);
    EXPECT_EQ(message.attachmentCount, 7u);
}

// Goes through the sources for the plain text in turn: nothing available, then the renderer, then
// the sync tag. The HTML stays set throughout, so only the added source changes the result.
TEST_F(DocMailTest, HtmlOnlyMessageGetsItsTextFromTheRenderer)
{
    reader.part.body.clear();
    reader.part.htmlBody = "<p>hi</p>";
    CMailMessageRecord message;
    {
        PstMessageTexts texts;
        ASSERT_EQ(doc.GetPstMessage(&pstFile, &message, texts, nullptr, 0, nullptr), 1);
        EXPECT_TRUE(texts.texts[0].IsEmpty()) << "no renderer registered";
        EXPECT_EQ(std::string(texts.texts[1]), "<p>hi</p>");
    }
    // From here to the end of the test a renderer is registered, so the same message now gets a
    // text.
    FakeRenderer renderer;
    PstMessageTexts texts;
    ASSERT_EQ(doc.GetPstMessage(&pstFile, &message, texts, nullptr, 0, nullptr), 1);
    EXPECT_EQ(std::string(texts.texts[0]), "rendered:<p>hi</p>");
    // The fake started at -1, so a match shows that the engine's own setting was passed on.
    EXPECT_EQ(renderer.option, (int)doc.m_engine.m_mailTextOption);
    // The RTF sync tag stands in for a missing body before the renderer.
    reader.part.rtfSyncBodyTag = "tag";
    PstMessageTexts tagged;
    ASSERT_EQ(doc.GetPstMessage(&pstFile, &message, tagged, nullptr, 0, nullptr), 1);
    // The missing "rendered:" prefix shows that the tag was used although a renderer was
    // registered.
    EXPECT_EQ(std::string(tagged.texts[0]), "tag");
}

TEST_F(DocMailTest, WithoutReadersNothingIsFoundAndClearingEmptiesTheModel)
{
    SetPstReader(nullptr);
    CMailMessageRecord message;
    PstMessageTexts texts;
    EXPECT_EQ(doc.GetPstMessage(&pstFile, &message, texts, nullptr, 1, nullptr), 0);
    // Put back before the model is cleared, so that a later 0 is not caused by an absent reader.
    SetPstReader(&reader);
    doc.ClearMailResults();
    EXPECT_EQ(model.removals, 1);
    EXPECT_EQ(model.GetStoreEntryCount(1), 0);
    EXPECT_EQ(model.GetStoreEntryCount(2), 0);
    // Without a registered model the document empties its stand-in.
    doc.SetMailModel(nullptr);
    doc.ClearMailResults();
    EXPECT_EQ(doc.GetPstMessage(&pstFile, &message, texts, nullptr, 0, nullptr), 0);
}

TEST(DocAlMail, BoxNamesFromTreeEntries)
{
    // One document serves every case, so results left from the case before would show. The entry
    // without ".box" follows one that set both fields and must leave both empty.
    CCorvessaDoc doc;
    struct Case {
        const char* name;
        const char* box;
        const char* title;
    } cases[] = {
        {"inbox.box(Inbox)", "inbox", "Inbox"},
        {"sent.box(Account1)", "sent", "Account1"},
        {"nobox(Inbox)", "", ""},
        {"x.box", "x", ""},
    };
    for (const Case& c : cases) {
        CFileRecord r;
        r.SetName(c.name);
        doc.ParseAlMailBoxName(r);
        EXPECT_EQ(std::string(doc.m_alMailBoxName), c.box) << c.name;
        EXPECT_EQ(std::string(doc.m_alMailFolderTitle), c.title) << c.name;
    }
}

// An AL-Mail reader over the folders the engine lists: a box is a folder
// named "<name>.box" of the account folder, its messages the files in it.
class FolderAlMailReaders : public IAlMailReaders {
public:
    // Searches real folder listings through the document's engine. It holds references only, so
    // the owner and the document must outlive it.
    class Reader : public IAlMailReader {
    public:
        Reader(FolderAlMailReaders& owner, CCorvessaDoc& doc) : m_owner(owner), m_doc(doc) {}
        CFileRecordList* FindFolderByName(CFileRecordList& folders, const char* box, CString& found) override
        {
            ++m_owner.finds;
            // Calls back into the document while its own search is still on the stack. The flag is
            // cleared after the nested call, so later searches run normally.
            if (m_owner.reenter) {
                CFileRecord entry;
                entry.SetName("inbox.box(Account1)");
                m_owner.reentered = m_doc.LoadAlMailFolders(entry, nullptr, nullptr, nullptr, nullptr);
                m_owner.reenter = false;
            }
            std::string wanted = std::string(box) + ".box";
            for (int i = 0; i < folders.GetCount(); ++i) {
                const CFileRecord* r = folders.GetAt(i);
                if (r->IsDirectory() && r->GetName() && strcasecmp(r->GetName(), wanted.c_str()) == 0) {
                    // Reports the name as stored in the folder, which may differ in case from the
                    // one asked for. The first match ends the search.
                    found = r->GetName();
                    return m_doc.m_engine.ListEntryFolder(*r);
                }
            }
            return nullptr;
        }
        void CollectBoxMessages(CFileRecordList& folders) override
        {
            for (int i = 0; i < folders.GetCount(); ++i) {
                const CFileRecord* r = folders.GetAt(i);
                std::string name = r->GetName() ? r->GetName() : "";
                // The length test must come before the suffix comparison: for a name under four
                // characters, name.size() - 4 would wrap around and point outside the string.
                if (!r->IsDirectory() || name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".box") != 0)
                    continue;
                std::unique_ptr<CFileRecordList> box(m_doc.m_engine.ListEntryFolder(*r));
                // The null check in the loop condition skips a box whose listing could not be
                // made.
                for (int k = 0; box && k < box->GetCount(); ++k)
                    m_doc.m_alMailBoxMessages.Add(box->GetAt(k));
            }
        }

    private:
        FolderAlMailReaders& m_owner;
        CCorvessaDoc& m_doc;
    };
    FolderAlMailReaders() { SetAlMailReaders(this); }
    ~FolderAlMailReaders() override { SetAlMailReaders(nullptr); }
    // Makes a new reader for each request. The counters and the reenter flag live in the owner so
    // that they survive the individual readers.
    std::unique_ptr<IAlMailReader> CreateReader(CWnd*, CCorvessaDoc& doc, ULONGLONG) override
    {
        ++readers;
        return std::make_unique<Reader>(*this, doc);
    }
    int readers = 0, finds = 0;
    bool reenter = false;
    // A non-null start value that is never dereferenced. Only a nested call that really returned
    // null can turn it into null.
    CFileRecordList* reentered = reinterpret_cast<CFileRecordList*>(1);
};

// Collects file names only, so folder entries in a listing do not disturb the comparison. A null
// list gives an empty set.
std::set<std::string> Names(const CFileRecordList* list)
{
    std::set<std::string> out;
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (!list->GetAt(i)->IsDirectory())
            out.insert(list->GetAt(i)->GetName());
    return out;
}

// The texts the document compares entry names with; the entries named "AL-Mail" and "(ACCT:
// Account1)" below are built to match them.
const StringTableEntry kAlMailTexts[] = {{51535, "AL-Mail"}, {51537, "(ACCT:"}};

TEST(DocAlMail, FoldersOnAFatImageResolveToTheirBoxes)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mmd >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    RegisterStringTable(kAlMailTexts, 2);
    TempDir dir;
    std::string cmds = "cd '" + dir.Path() + "' && mkfs.fat -C -n ALMAIL fat.img 4096 >/dev/null";
    // Gives each file its own name, so the names alone tell which account and box a message came
    // from.
    cmds += " && for n in a1 a2 t1 b1; do echo $n > $n.txt; done";
    cmds += " && mmd -i fat.img ::/AL-Mail ::/AL-Mail/Account1 ::/AL-Mail/Account1/inbox.box";
    cmds += " ::/AL-Mail/Account1/trash.box ::/AL-Mail/Account2 ::/AL-Mail/Account2/inbox.box";
    cmds += " && mcopy -i fat.img a1.txt a2.txt ::/AL-Mail/Account1/inbox.box/";
    cmds += " && mcopy -i fat.img t1.txt ::/AL-Mail/Account1/trash.box/";
    cmds += " && mcopy -i fat.img b1.txt ::/AL-Mail/Account2/inbox.box/";
    ASSERT_EQ(RunTool(cmds), 0);
    ScopedDriveTable table(dir.File("drives.txt"),
                           "drive E type=3 image=" + dir.File("fat.img") + " folder=" + dir.Path());
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
    ASSERT_TRUE(doc.m_volume->LoadAllocationTables());
    CFileRecordList root;
    ASSERT_EQ(doc.FillFolderList(doc.m_volume->m_rootLocation, root), 1);
    // The image also has a volume label, so a count of one means that the label is not listed as
    // an entry.
    ASSERT_EQ(root.GetCount(), 1);
    // The account folders are what the store search found.
    ASSERT_EQ(doc.FillEntryFolderList(*root.GetAt(0), doc.m_alMailFolders), 1);
    ASSERT_EQ(doc.m_alMailFolders.GetCount(), 2);
    FolderAlMailReaders readers;

    CFileRecord entry;
    entry.SetName("AL-Mail");
    // This result is the document's own list, so it must not be deleted, unlike the list a box
    // search returns.
    EXPECT_EQ(doc.LoadAlMailFolders(entry, nullptr, nullptr, nullptr, nullptr), &doc.m_alMailStores);

    // Both accounts have an inbox.box, so only the title in parentheses can lead to the right one.
    for (const char* account : {"Account1", "Account2"}) {
        SCOPED_TRACE(account);
        entry.SetName((std::string("inbox.box(") + account + ")").c_str());
        CFileRecordList* box = reinterpret_cast<CFileRecordList*>(1);
        int parsed = 0;
        std::unique_ptr<CFileRecordList> found(doc.LoadAlMailFolders(entry, nullptr, nullptr, &box, &parsed));
        EXPECT_EQ(parsed, 1);
        ASSERT_TRUE(found);
        // The out parameter and the return value are the same list, so only one of them may be
        // given an owner.
        EXPECT_EQ(box, found.get());
        std::set<std::string> expected = std::string(account) == "Account1"
                                             ? std::set<std::string>{"a1.txt", "a2.txt"}
                                             : std::set<std::string>{"b1.txt"};
        EXPECT_EQ(Names(found.get()), expected);
        EXPECT_EQ(std::string(doc.m_alMailFoundFolder), "inbox.box");
    }
    // An account entry collects the messages of its boxes.
    entry.SetName("(ACCT: Account1)");
    CFileRecordList* messages = doc.LoadAlMailFolders(entry, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(messages, &doc.m_alMailBoxMessages);
    // The files of inbox.box and trash.box come back together, and b1.txt of the other account
    // stays out.
    EXPECT_EQ(Names(messages), (std::set<std::string>{"a1.txt", "a2.txt", "t1.txt"}));

    // Cancel stops both searches.
    int cancel = 1;
    entry.SetName("inbox.box(Account1)");
    int finds = readers.finds;
    EXPECT_EQ(doc.LoadAlMailFolders(entry, nullptr, &cancel, nullptr, nullptr), nullptr);
    // With cancel already set, the box search ends before the reader is asked at all.
    EXPECT_EQ(readers.finds, finds);
    entry.SetName("(ACCT: Account1)");
    doc.LoadAlMailFolders(entry, nullptr, &cancel, nullptr, nullptr);
    // The list held three messages from the call above, so 0 also shows that the old result is
    // cleared.
    EXPECT_EQ(doc.m_alMailBoxMessages.GetCount(), 0);

    // A search started from inside a running one is refused.
    readers.reenter = true;
    entry.SetName("inbox.box(Account2)");
    std::unique_ptr<CFileRecordList> again(doc.LoadAlMailFolders(entry, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(readers.reentered, nullptr);
    ASSERT_TRUE(again);
    // The refused inner call asked for Account1. The outer search still ends with the files of
    // Account2, so the refusal did not disturb it.
    EXPECT_EQ(Names(again.get()), (std::set<std::string>{"b1.txt"}));
    UnregisterStringTable(kAlMailTexts);
}

} // namespace
