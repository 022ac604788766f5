// The Outlook Express 5/6 walks of the mail store reader over folder files
// written by testsupport/make-dbx.py: the tree walk for the live messages,
// the deleted-item chain for the deleted ones, into the result model.
#include "mail/stores/MailRecoverBase.h"
#include "mail/stores/QuietMailReader.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeTestSupport.h"
#include "mail/stores/MailStoreTestsService.h"
#include "platform/win32/CodePage.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {

class WalkReader : public CQuietMailReader {
public:
    explicit WalkReader(CCorvessaDoc* doc) : CQuietMailReader(doc) {}
    void OnStatusText(UINT id, int) override { statuses.push_back(id); }
    std::vector<UINT> statuses;
};

struct Written {
    std::string state, subject, from;
    DWORD address, length;
};

class DbxWalks : public ::testing::Test {
protected:
    void Make(const std::string& options = std::string())
    {
        const std::string path = dir.File("folder.dbx");
        ASSERT_EQ(RunTool("python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-dbx.py' '" + path + "' " + options), 0);
        bytes = ReadHostFile(path);
        std::istringstream in(ReadHostFile(path + ".tsv"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            Written w;
            std::string address, length;
            std::getline(f, w.state, '\t');
            std::getline(f, address, '\t');
            std::getline(f, w.subject, '\t');
            std::getline(f, w.from, '\t');
            std::getline(f, length, '\t');
            w.address = (DWORD)std::stoul(address);
            w.length = (DWORD)std::stoul(length);
            written.push_back(w);
        }
    }

    // Scans bytes as a found DBX file into a fresh model.
    void Scan(const std::string& data, int raw = 0)
    {
        RegisterMailStoreTests();
        scan.reset();
        reader.Close();
        reader.SetVolume(nullptr);
        if (medium)
            medium->doc.SetMailModel(nullptr);
        medium = std::make_unique<MemoryMedium>(data.size() / 512 + 2);
        medium->Put(0, data);
        medium->doc.SetMailModel(&model);
        medium->doc.m_rawDbxScan = raw;
        reader.SetVolume(&medium->volume);
        ASSERT_TRUE(reader.OpenAtCluster(data.size(), -1, 0));
        scan = std::make_unique<WalkReader>(&medium->doc);
        ASSERT_TRUE(scan->DetectStoreType(&reader, 0));
        ASSERT_EQ(scan->storeType, MAIL_STORE_DBX);
        scan->SetScanContext(&reader, nullptr, &cancel);
        EXPECT_EQ(scan->ScanStore(nullptr), 1);
    }

    void TearDown() override
    {
        if (medium)
            medium->doc.SetMailModel(nullptr);
    }

    static void Put32(std::string& s, size_t at, DWORD v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + i] = (char)(v >> (8 * i));
    }

    TempDir dir;
    std::string bytes;
    std::vector<Written> written;
    std::unique_ptr<MemoryMedium> medium;
    CEntryReader reader;
    CMailResultModel model;
    std::unique_ptr<WalkReader> scan;
    int32_t cancel = 0;
};

// A folder written on a Western system: the index texts are Windows-1252,
// read as such (by the message's charset where a Western letter pair would
// also be a kanji), not as code page 932.
TEST_F(DbxWalks, WesternIndexTextsAreReadInTheirCodePage)
{
    Make("latin");
    Scan(bytes);
    ASSERT_EQ((size_t)model.messages.GetCount(), written.size() - 1);
    for (size_t i = 0; i + 1 < written.size(); ++i) {
        const CMailMessageRecord* m = model.messages.GetAt((int)i);
        SCOPED_TRACE(written[i].subject);
        EXPECT_EQ(AnsiToUtf8(m->subject), written[i].subject);
        EXPECT_EQ(AnsiToUtf8(m->from), written[i].from);
    }
}

TEST_F(DbxWalks, TreeAndChainStoreEveryMessageOnce)
{
    Make();
    Scan(bytes);
    // the freed message lies below where the block scan starts
    ASSERT_EQ(written.back().state, "freed");
    ASSERT_EQ((size_t)model.messages.GetCount(), written.size() - 1);
    std::set<DWORD> offsets;
    for (size_t i = 0; i + 1 < written.size(); ++i) {
        const CMailMessageRecord* m = model.messages.GetAt((int)i);
        SCOPED_TRACE(written[i].subject);
        EXPECT_STREQ(m->subject, written[i].subject.c_str());
        EXPECT_STREQ(m->from, written[i].from.c_str());
        EXPECT_EQ(m->size, written[i].length);
        EXPECT_EQ(m->offset, written[i].address);
        EXPECT_EQ(m->IsDeleted(), written[i].state == "deleted");
        EXPECT_TRUE(offsets.insert(m->offset).second);
        EXPECT_EQ(scan->HasMessageAt(written[i].address), 1);
    }
    EXPECT_EQ(scan->liveCount, written.size() - 2);
    EXPECT_EQ(scan->deletedCount, 1u);
    // the scan of freed blocks after the chain is announced, and finds
    // nothing in a file this short
    EXPECT_EQ(scan->statuses,
              (std::vector<UINT>{IDS_MAIL_FINDING_LIVE, IDS_MAIL_FINDING_DELETED, IDS_MAIL_FINDING_MESSAGES}));
}

TEST_F(DbxWalks, DamagedHeaderAndChainCases)
{
    Make();
    struct Case {
        const char* name;
        size_t at;  // header or chain field to overwrite
        DWORD value;
        size_t live, deleted;
    } cases[] = {
        {"no message count", 196, 0, 0, 1},
        {"no tree root", 228, 0, 0, 1},
        {"no deleted chain", 772, 0, 5, 0},
        {"tree root at a wrong marker", 228, 9404, 0, 1},
        // the values the tree holds are still read
        {"count above the tree", 196, 50, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = bytes;
        Put32(data, c.at, c.value);
        model.messages.RemoveAll();
        Scan(data);
        size_t live = 0, deleted = 0;
        for (int i = 0; i < model.messages.GetCount(); ++i)
            (model.messages.GetAt(i)->IsDeleted() ? deleted : live)++;
        EXPECT_EQ(live, c.live);
        EXPECT_EQ(deleted, c.deleted);
        medium->doc.SetMailModel(nullptr);
    }
    // a chain item whose own position is wrong ends the chain at once
    std::string data = bytes;
    DWORD chain = (BYTE)data[772] | (BYTE)data[773] << 8 | (BYTE)data[774] << 16;
    Put32(data, chain, chain + 4);
    model.messages.RemoveAll();
    Scan(data);
    EXPECT_EQ(model.messages.GetCount(), 5);

    // a live index entry naming a place past the store's end lists nothing
    // for it (its message cannot be read): the others stay. The second
    // message's place is kept whole in the entry's data area.
    ASSERT_EQ(written[1].state, "live");
    data = bytes;
    std::string address(4, '\0');
    Put32(address, 0, written[1].address);
    size_t entry = data.find(address);
    while (entry != std::string::npos && entry == written[1].address)
        entry = data.find(address, entry + 1);
    ASSERT_NE(entry, std::string::npos);
    Put32(data, entry, (DWORD)data.size() + 4096);
    model.messages.RemoveAll();
    Scan(data);
    EXPECT_EQ(model.messages.GetCount(), (int)written.size() - 2);
    for (int i = 0; i < model.messages.GetCount(); ++i)
        EXPECT_LT(model.messages.GetAt(i)->offset, data.size());
}

// A stored message rendered again from its blocks: the text undbx wrote
// for it, and the attachment slot of its part.
TEST_F(DbxWalks, RenderStoredMessage)
{
    Make();
    Scan(bytes);
    const CMailMessageRecord* stored = nullptr;
    for (int i = 0; i < model.messages.GetCount(); ++i)
        if (std::string(model.messages.GetAt(i)->subject) == "Last live")
            stored = model.messages.GetAt(i);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->attachmentCount, 1);
    CMailMessageRecord record = *stored;
    record.attachmentCount = 0;
    CString raw, body;
    ASSERT_EQ(scan->RenderDbxMessage(&reader, &raw, &body, record.size, &record, 1, nullptr, nullptr), 1);
    EXPECT_EQ(std::string((const char*)raw, raw.GetLength()), ReadHostFile(dir.File("folder.dbx.d/4.eml")));
    EXPECT_NE(std::string((const char*)body).find("xxxxxxxx"), std::string::npos);
    ASSERT_EQ(record.attachmentCount, 1);
    EXPECT_NE(std::string(record.attachments[0].name).find("note.bin"), std::string::npos);
    if (RunTool("command -v undbx >/dev/null 2>&1") == 0) {
        ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && undbx folder.dbx out >/dev/null 2>&1"), 0);
        EXPECT_EQ(RunTool("cd '" + dir.Path() + "/out/folder' && cmp -s *'__Last live.'*.eml ../../folder.dbx.d/4.eml"),
                  0);
    }
}

// The block scan meets the tail of a message first (its blocks lie out of
// order); the head found later links into it and replaces it.
TEST_F(DbxWalks, HeadFoundAfterItsTailReplacesIt)
{
    auto block = [](std::string& s, DWORD at, DWORD next, std::string text) {
        text.resize(512, 'x');
        Put32(s, at, at);
        Put32(s, at + 4, 0x200);
        Put32(s, at + 8, 0x200);
        Put32(s, at + 12, next);
        s.replace(at + 16, 512, text);
    };
    std::string data(64512, '\0');
    data.replace(0, 4, "\xCF\xAD\x12\xFE");
    block(data, 61000, 0, "From: tail@example.com\r\nSubject: tail part\r\n\r\n");
    block(data, 62000, 61000, "From: head@example.com\r\nSubject: Whole\r\n\r\n");
    Scan(data, 1);
    ASSERT_EQ(model.messages.GetCount(), 1);
    const CMailMessageRecord* m = model.messages.GetAt(0);
    EXPECT_STREQ(m->subject, "Whole");
    EXPECT_EQ(m->offset, 62000u);
    EXPECT_EQ(m->size, 1024u);
    EXPECT_FALSE(m->IsDeleted());
}

std::map<std::string, bool> Stored(const CMailResultModel& model)
{
    std::map<std::string, bool> subjects;  // subject -> deleted
    for (int i = 0; i < model.messages.GetCount(); ++i) {
        const CMailMessageRecord* m = model.messages.GetAt(i);
        EXPECT_EQ(subjects.count(m->subject), 0u) << m->subject;
        subjects[m->subject] = m->IsDeleted();
    }
    return subjects;
}

// Blocks above 60,116: after the chain, the scan of freed blocks finds the
// message that neither the tree nor the chain reaches.
TEST_F(DbxWalks, FreedBlocksAfterTheChain)
{
    Make("pad");
    Scan(bytes);
    auto stored = Stored(model);
    EXPECT_EQ(stored.size(), written.size());
    EXPECT_EQ(stored["Freed only"], true);
    EXPECT_EQ(stored["Deleted one"], true);
    EXPECT_EQ(stored["First note"], false);
    EXPECT_EQ(scan->statuses,
              (std::vector<UINT>{IDS_MAIL_FINDING_LIVE, IDS_MAIL_FINDING_DELETED, IDS_MAIL_FINDING_MESSAGES}));
}

// The raw switch: the block scan over every full first block that holds a
// "From:" line, then the chain; a file shorter than 60,132 bytes gives no
// block-scan result.
TEST_F(DbxWalks, RawBlockScan)
{
    Make("pad");
    Scan(bytes, 1);
    auto stored = Stored(model);
    EXPECT_EQ(stored, (std::map<std::string, bool>{{"Shifted blocks", false},
                                                   {"Root entry", false},
                                                   {"Last live", false},
                                                   {"Deleted one", true},
                                                   {"Freed only", true}}));
    for (int i = 0; i < model.messages.GetCount(); ++i) {
        const CMailMessageRecord* m = model.messages.GetAt(i);
        for (const Written& w : written)
            if (w.subject == m->subject) {
                EXPECT_EQ(m->offset, w.address) << w.subject;
                EXPECT_EQ(m->size, w.length) << w.subject;
            }
    }
    EXPECT_EQ(scan->statuses.front(), (UINT)IDS_MAIL_FINDING_MESSAGES);

    written.clear();
    Make();
    ASSERT_LT(bytes.size(), 60132u);
    medium->doc.SetMailModel(nullptr);
    model.messages.RemoveAll();
    Scan(bytes, 1);
    EXPECT_EQ(Stored(model), (std::map<std::string, bool>{{"Deleted one", true}}));
}

} // namespace
