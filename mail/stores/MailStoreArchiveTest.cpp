// The mail store as a step-wise message source, over stores written by
// Python's mailbox module (Netscape, Eudora), by the layout writers of the
// tests (OE4, DBX) and over the real personal-folder stores and one derived
// from them with deleted messages: the messages come one at a time in the
// order the whole-store scan stores them.
#include "mail/stores/MailStoreArchive.h"

#include "core/ProgressTarget.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/FileTypeTestSupport.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/QuietMailReader.h"
#include "resources/ProgramResources.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {

// One found file on a medium of its own, with its own mail model.
class RecordMedium {
public:
    RecordMedium(const std::string& bytes, LONG status) : m_medium(bytes.size() / 512 + 2)
    {
        m_medium.Put(0, bytes);
        m_medium.doc.SetMailModel(&model);
        record.m_kind = 147;
        record.m_location = 0;
        record.m_size = bytes.size();
        record.m_status = status;
        record.SetName("store.dat");
    }
    ~RecordMedium() { m_medium.doc.SetMailModel(nullptr); }
    CCorvessaDoc* Doc() { return &m_medium.doc; }
    CFileRecord record;
    CMailResultModel model;

private:
    MemoryMedium m_medium;
};

struct Delivered {
    std::string subject, from, date;
    DWORD offset, size;
    bool deleted;
    bool operator==(const Delivered& o) const
    {
        return subject == o.subject && from == o.from && date == o.date && offset == o.offset && size == o.size &&
               deleted == o.deleted;
    }
};

Delivered From(const CMailMessageRecord& m)
{
    return {m.subject, m.from, m.date, m.offset, m.size, m.IsDeleted()};
}

// What ScanStore stores, in model order.
std::vector<Delivered> WholeScan(const std::string& bytes)
{
    RecordMedium medium(bytes, RECORD_STATUS_NORMAL);
    CEntryReader reader(medium.Doc()->m_volume);
    EXPECT_TRUE(reader.Open(&medium.record, 0, TRUE));
    CQuietMailReader scan(medium.Doc());
    int32_t cancel = 0;
    EXPECT_EQ(scan.DetectStoreType(&reader, 0), 1);
    scan.SetScanContext(&reader, nullptr, &cancel);
    scan.ScanStore(nullptr);
    std::vector<Delivered> out;
    for (int i = 0; i < medium.model.messages.GetCount(); ++i)
        out.push_back(From(*medium.model.messages.GetAt(i)));
    return out;
}

// The messages in the order the source hands them out, as an owner reads
// them: live ones until 0, then deleted ones when the folders open.
std::vector<Delivered> Stepped(const std::string& bytes, std::vector<std::string>* texts = nullptr)
{
    RecordMedium medium(bytes, RECORD_STATUS_NORMAL);
    CMailStoreArchive source(&medium.record, medium.Doc(), nullptr);
    EXPECT_EQ(source.Open(), 1);
    std::vector<Delivered> out;
    CString text;
    auto take = [&] {
        out.push_back(From(*source.GetCurrentRecord()));
        if (texts)
            texts->push_back(std::string(text.GetString(), text.GetLength()));
        text.Empty();
    };
    if (source.OpenStore())
        while (source.ReadNextLiveMessage(&text) > 0)
            take();
    source.CloseStore();
    if (source.OpenFolders() == 1)
        while (source.ReadNextDeletedMessage(&text) > 0)
            take();
    source.FinishStore();
    return out;
}

// Walks both lists; a delivered message that the scan has not stored there
// must repeat one delivered before it. The subjects of those repeats.
std::vector<std::string> Repeats(const std::vector<Delivered>& whole, const std::vector<Delivered>& stepped)
{
    std::vector<std::string> repeats;
    size_t j = 0;
    for (size_t i = 0; i < stepped.size(); ++i) {
        if (j < whole.size() && stepped[i] == whole[j]) {
            ++j;
            continue;
        }
        bool seen = false;
        for (size_t k = 0; k < i && !seen; ++k)
            seen = stepped[k].offset == stepped[i].offset && stepped[k].subject == stepped[i].subject;
        EXPECT_TRUE(seen) << "message " << i << " \"" << stepped[i].subject << "\" is not the scan's";
        repeats.push_back(stepped[i].subject);
    }
    EXPECT_EQ(j, whole.size()) << "the scan stored more";
    return repeats;
}

std::string Le32(DWORD v)
{
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}

class Progress : public CProgressTarget {
public:
    int SetRange(int lower, int upper) override
    {
        calls.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
        return upper;
    }
    int SetPos(int pos) override
    {
        calls.push_back("pos " + std::to_string(pos));
        return 0;
    }
    void SetText(LPCSTR, BOOL) override {}
    void SetDisplayMode(int) override {}
    std::vector<std::string> calls;
};

class MailStoreArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterProgramResources();
        RegisterMailStoreTests();
    }
    TempDir dir;
};

} // namespace

TEST_F(MailStoreArchiveTest, DeliversWhatTheScanStoresOverEveryStoreKind)
{
    const std::string here = CORVESSA_SOURCE_DIR;
    ASSERT_EQ(RunTool("python3 '" + here + "/mail/stores/make-mail-messages.py' '" + dir.File("m") + "' >/dev/null"), 0);
    ASSERT_EQ(RunTool("python3 '" + here + "/mail/stores/make-mailboxes.py' '" + dir.File("m") + "' '" +
                      dir.File("m") + "'"),
              0);
    // An Outlook Express 4 mailbox of the same messages: the 84-byte header
    // announcing them, a 16-byte marked header in front of each.
    ASSERT_EQ(RunTool("python3 -c 'import os,struct,sys\n"
                      "d=sys.argv[1]; n=sorted(f for f in os.listdir(d) if f.endswith(\".eml\"))\n"
                      "b=b\"\".join(struct.pack(\"<IIII\",0x7F007F00,i,len(t)+16,len(t))+t for i,t in "
                      "enumerate(open(os.path.join(d,f),\"rb\").read() for f in n))\n"
                      "h=b\"JMF6\"+struct.pack(\"<IIII\",0x10003,len(n),0,84+len(b)); "
                      "open(sys.argv[2],\"wb\").write(h.ljust(84,b\"\\0\")+b)' '" +
                      dir.File("m") + "' '" + dir.File("oe4.mbx") + "'"),
              0);
    ASSERT_EQ(RunTool("python3 '" + here + "/testsupport/make-dbx.py' '" + dir.File("folder.dbx") + "' pad"), 0);
    struct Case {
        std::string name, path;
        int storeType;
        std::vector<std::string> repeats;
    };
    std::vector<Case> cases = {
        {"Netscape", dir.File("m/netscape.mbox"), MAIL_STORE_NETSCAPE, {}},
        {"Eudora", dir.File("m/eudora.mbx"), MAIL_STORE_EUDORA, {}},
        {"OE4", dir.File("oe4.mbx"), MAIL_STORE_OE4, {}},
        // The freed blocks of the chain's deleted message lie where the scan
        // of freed blocks looks: the scan's HasMessageAt skips it there, the
        // source's answers 0.
        {"DBX", dir.File("folder.dbx"), MAIL_STORE_DBX, {"Deleted one"}},
    };
    for (const char* pst : {"sample1.pst", "sample2.pst", "dist-list.pst"}) {
        const std::string path = SharedFixturePath(std::string("real/mail/") + pst);
        if (path.empty())
            continue;
        cases.push_back({pst, path, MAIL_STORE_PST, {}});
        const std::string derived = dir.File(std::string("deleted-") + pst);
        ASSERT_EQ(RunTool("python3 '" + here + "/testsupport/derive-pst.py' delete '" + path + "' '" + derived +
                          "' 0x200024 >/dev/null"),
                  0);
        cases.push_back({std::string("derived ") + pst, derived, MAIL_STORE_PST, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = ReadHostFile(c.path);
        ASSERT_FALSE(bytes.empty());
        const std::vector<Delivered> whole = WholeScan(bytes);
        ASSERT_FALSE(whole.empty());
        // Every store here holds deleted messages but the untouched real
        // ones and the text stores without a deleted flag.
        const bool anyDeleted = std::any_of(whole.begin(), whole.end(), [](const Delivered& d) { return d.deleted; });
        EXPECT_EQ(anyDeleted, c.name.rfind("derived", 0) == 0 || c.name == "DBX" || c.name == "Netscape");
        std::vector<std::string> texts;
        const std::vector<Delivered> stepped = Stepped(bytes, &texts);
        EXPECT_EQ(Repeats(whole, stepped), c.repeats);
        if (c.storeType == MAIL_STORE_DBX) {
            // DBX step reads hand out each message's text.
            ASSERT_EQ(texts.size(), stepped.size());
            for (const std::string& t : texts)
                EXPECT_NE(t.find("Subject: "), std::string::npos);
        }
    }
}

TEST_F(MailStoreArchiveTest, RawSourceFixedAnswersAndProgress)
{
    const std::string bytes = std::string("hello, plain data") + std::string(2000, 'x');
    RecordMedium medium(bytes, RECORD_STATUS_NORMAL);
    CRecordRawSource source(&medium.record, medium.Doc());
    EXPECT_EQ(source.GetLength(), 0u);
    EXPECT_EQ(source.GetWindow(0, 5), nullptr);
    ASSERT_EQ(source.Open(), 1);
    EXPECT_EQ(source.IsMailSource(), 0);
    EXPECT_EQ(source.IsMessageStore(), 0);
    EXPECT_EQ(source.GetCurrentRecord(), nullptr);
    CString text("untouched");
    EXPECT_EQ(source.OpenStore(), 0);
    EXPECT_EQ(source.ReadNextLiveMessage(&text), -1);
    EXPECT_EQ(source.ExtractLiveMessage(0), -1);
    EXPECT_EQ(source.CloseStore(), 1);
    EXPECT_EQ(source.OpenFolders(), 0);
    EXPECT_EQ(source.ReadNextDeletedMessage(&text), -1);
    EXPECT_EQ(source.ExtractDeletedMessage(0), -1);
    source.FinishStore();
    EXPECT_STREQ(text.GetString(), "untouched");
    EXPECT_STREQ(source.GetSourceName(), "store.dat");

    EXPECT_EQ(source.GetLength(), bytes.size());
    const BYTE* window = source.GetWindow(7, 10);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::string((const char*)window, 10), "plain data");
    // All of the range or nothing.
    EXPECT_EQ(source.GetWindow(bytes.size() - 4, 8), nullptr);
    char read[5] = {};
    EXPECT_EQ(source.ReadAt(read, 5, 0), 5u);
    EXPECT_EQ(std::string(read, 5), "hello");

    Progress bar;
    source.SetProgress(5, 100); // no bar yet
    source.SetProgressCtrl(&bar);
    source.SetProgress(5, 100);
    source.SetProgress(5, 0);
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"range 0 100", "pos 5", "pos 0"}));
}

TEST_F(MailStoreArchiveTest, StoreSourceDetectionAndFixedSlots)
{
    const std::string pst = SharedFixturePath("real/mail/sample1.pst");
    if (pst.empty())
        GTEST_SKIP() << "the real stores are missing";
    const std::string bytes = ReadHostFile(pst);
    {
        RecordMedium medium(bytes, RECORD_STATUS_NORMAL);
        CMailStoreArchive source(&medium.record, medium.Doc(), nullptr);
        ASSERT_EQ(source.Open(), 1);
        EXPECT_EQ(source.storeType, MAIL_STORE_PST);
        EXPECT_EQ(source.IsMailSource(), 1);
        EXPECT_EQ(source.IsMessageStore(), 1);
        EXPECT_EQ(source.IsReady(), 1);
        EXPECT_EQ(source.GetCurrentRecord(), &source.current);
        EXPECT_EQ(source.GetDocument(), medium.Doc());
        EXPECT_EQ(source.GetMailFile(), &medium.record);
        EXPECT_EQ(source.HasMessageAt(0), 0);
        EXPECT_EQ(source.UpdateLastMessage(), 1);
        EXPECT_EQ(source.ExtractLiveMessage(0), -1);
        EXPECT_EQ(source.ExtractDeletedMessage(0), -1);
        // The scan's progress goes to the source's bar, nothing else.
        Progress bar;
        source.SetProgressCtrl(&bar);
        source.SetProgress(3, 9);
        source.OnScanProgress(1, 40, 80);
        source.totalSize = 500;
        source.OnScanPosition(250);
        source.OnProgress(1, 2);
        EXPECT_EQ(bar.calls, (std::vector<std::string>{"range 0 80", "pos 40", "range 0 500", "pos 250"}));
    }
    {
        // A pseudo folder record of a mail account is taken by its status.
        RecordMedium medium(bytes, 8);
        CMailStoreArchive source(&medium.record, medium.Doc(), nullptr);
        ASSERT_EQ(source.Open(), 1);
        EXPECT_EQ(source.storeType, MAIL_STORE_AL_MAIL_FOLDER);
        // Such a store has no scan and no steps: nothing comes, as ScanStore
        // stores nothing for it.
        CString text;
        EXPECT_EQ(source.OpenStore(), 0);
        EXPECT_EQ(source.ReadNextLiveMessage(&text), -1);
        EXPECT_EQ(source.CloseStore(), 1);
        EXPECT_EQ(source.OpenFolders(), 0);
        EXPECT_EQ(source.ReadNextDeletedMessage(&text), -1);
        source.FinishStore();
        EXPECT_EQ(medium.model.messages.GetCount(), 0);
    }
    {
        RecordMedium medium(std::string(4096, 'z'), RECORD_STATUS_NORMAL);
        CMailStoreArchive source(&medium.record, medium.Doc(), nullptr);
        EXPECT_EQ(source.Open(), 0);
        EXPECT_EQ(source.storeType, MAIL_STORE_UNKNOWN);
    }
}
