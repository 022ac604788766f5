// The mail store reader over text stores: detection, the whole-store scans
// of mailboxes written by Python's mailbox module, the Outlook Express 4
// loop, the limits, cancel and memory exhaustion, and the model operations.
#include "mail/stores/MailRecoverBase.h"
#include "mail/stores/QuietMailReader.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeTestSupport.h"
#include "mail/stores/MailSignatures.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {

// The bytes as a found item of exactly their size, read through an entry
// reader, with a mail result model registered with the document.
class MailFile {
public:
    // behind: bytes of the medium right after the item's, not part of it.
    explicit MailFile(const std::string& bytes, const std::string& behind = std::string())
        : m_medium((bytes.size() + behind.size()) / 512 + 2)
    {
        m_medium.Put(0, bytes + behind);
        m_medium.doc.SetMailModel(&model);
        m_reader.SetVolume(&m_medium.volume);
        m_opened = m_reader.OpenAtCluster(bytes.size(), -1, 0);
    }
    ~MailFile() { m_medium.doc.SetMailModel(nullptr); }
    CEntryReader* Reader() { return &m_reader; }
    CCorvessaDoc* Doc() { return &m_medium.doc; }
    bool Opened() const { return m_opened; }

    CMailResultModel model;

private:
    MemoryMedium m_medium;
    CEntryReader m_reader;
    bool m_opened = false;
};

struct Progress {
    DWORD found;
    ULONGLONG position, total;
};

class TestReader : public CQuietMailReader {
public:
    explicit TestReader(CCorvessaDoc* doc) : CQuietMailReader(doc) {}
    void OnScanProgress(DWORD found, ULONGLONG position, ULONGLONG total) override
    {
        progress.push_back({found, position, total});
        if (cancelAt && progress.size() == cancelAt)
            cancel = 1;
    }
    void OnMessageCounts(DWORD live, DWORD deleted) override { counts.emplace_back(live, deleted); }
    void OnScanPosition(ULONGLONG) override { ++positions; }

    // Detects, sets the context and scans; the result of ScanStore.
    int Scan(CEntryReader* reader, CCancelPump* pump = nullptr)
    {
        if (!DetectStoreType(reader, 0))
            return -1;
        SetScanContext(reader, nullptr, &cancel);
        return ScanStore(pump);
    }

    std::vector<Progress> progress;
    std::vector<std::pair<DWORD, DWORD>> counts;
    int positions = 0;
    size_t cancelAt = 0;
    int32_t cancel = 0;
};

std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return out;
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, sep))
        fields.push_back(field);
    if (!text.empty() && text.back() == sep)
        fields.emplace_back();
    return fields;
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string Le32(DWORD v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = (char)(v >> (8 * i));
    return s;
}

TEST(MailRecoverBase, DetectsStoresInBothNumberings)
{
    const std::string dot = "From: a@b\r\nSubject: s\r\n\r\nbody\r\n.\r\n";
    const struct {
        const char* what;
        std::string bytes;
        int storeType;
        int fileKind; // 0: none
    } cases[] = {
        {"PST", "!BDN" + std::string(60, 'x'), MAIL_STORE_PST, MAIL_FILE_PST},
        {"DBX", std::string("\xCF\xAD\x12\xFE", 4) + std::string(60, '\0'), MAIL_STORE_DBX, MAIL_FILE_DBX},
        {"OE4", "JMF6" + std::string(80, '\0'), MAIL_STORE_OE4, MAIL_FILE_OE4_MAILBOX},
        {"Eudora", "From ???@??? Mon Jan 01 10:00:00 2024\r\n", MAIL_STORE_EUDORA, MAIL_FILE_EUDORA_MAILBOX},
        {"Eudora one byte in", "\nFrom ???@??? Mon Jan 01 10:00:00 2024\r\n", MAIL_STORE_EUDORA,
         MAIL_FILE_EUDORA_MAILBOX},
        {"Eudora after CR LF", "\r\nFrom ???@??? Mon\r\n", MAIL_STORE_UNKNOWN, 0},
        {"Netscape", "From - Mon Jan 01 10:00:00 2024\r\n", MAIL_STORE_NETSCAPE, MAIL_FILE_NETSCAPE_MAILBOX},
        {"Netscape after CR LF", "\r\nFrom - Mon\r\n", MAIL_STORE_NETSCAPE, MAIL_FILE_NETSCAPE_MAILBOX},
        {"four question marks", "From ????@???? Mon\r\n", MAIL_STORE_NETSCAPE, MAIL_FILE_NETSCAPE_MAILBOX},
        {"AL-Mail", "X-ALMail-Status: 0\r\nSubject: a\r\n", MAIL_STORE_UNKNOWN, MAIL_FILE_AL_MAIL},
        {"dot-terminated", dot, MAIL_STORE_DOT_TERMINATED, MAIL_FILE_BECKY_MESSAGES},
        // Numbering B tries the dot-terminated test before the signatures.
        {"AL-Mail headers, dot-terminated", "X-ALMail-Status: 0\r\nFrom: a@b\r\n\r\nb\r\n.\r\n",
         MAIL_STORE_DOT_TERMINATED, MAIL_FILE_BECKY_MESSAGES},
        {"one message", "From: a@b\r\nSubject: s\r\n\r\nbody\r\n", MAIL_STORE_MESSAGE, 0},
        {"lower case", "from - Mon\r\n", MAIL_STORE_UNKNOWN, 0},
        {"three bytes", "Fro", MAIL_STORE_UNKNOWN, 0},
    };
    RegisterMailStoreTests();
    for (const auto& c : cases) {
        MailFile file(c.bytes);
        ASSERT_TRUE(file.Opened()) << c.what;
        TestReader reader(file.Doc());
        EXPECT_EQ(reader.DetectStoreType(file.Reader(), 0), c.storeType != MAIL_STORE_UNKNOWN) << c.what;
        EXPECT_EQ(reader.storeType, c.storeType) << c.what;
        int kind = -7;
        EXPECT_EQ(DetectMailFileKind(*file.Reader(), kind), c.fileKind ? 1 : 0) << c.what;
        EXPECT_EQ(kind, c.fileKind ? c.fileKind : -7) << c.what;
    }
    UnregisterMailStoreTests();
    // AL-Mail entries are told by their input type, without a read; there is
    // nothing to scan in them, nor in a single message.
    for (int input : {7, 8, 9}) {
        TestReader reader(nullptr);
        EXPECT_EQ(reader.DetectStoreType(nullptr, input), 1);
        EXPECT_EQ(reader.storeType, MAIL_STORE_AL_MAIL_FOLDER);
        EXPECT_EQ(reader.inputType, input);
        EXPECT_EQ(reader.ScanStore(nullptr), 0);
    }
    MailFile single("From: a@b\r\nSubject: s\r\n\r\nbody\r\n");
    TestReader reader(single.Doc());
    EXPECT_EQ(reader.Scan(single.Reader()), 0);
    EXPECT_EQ(single.model.messages.GetCount(), 0);
}

// The rows make-scan-expectations.py lists for one mailbox.
struct Expected {
    DWORD offset, size, deleted;
    std::string from, to, subject, date;
    std::vector<std::string> names;
};

std::vector<Expected> ReadExpected(const std::string& path)
{
    std::vector<Expected> rows;
    std::istringstream in(ReadHostFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() != 8)
            continue;
        Expected e{(DWORD)std::stoul(f[0]), (DWORD)std::stoul(f[1]), (DWORD)std::stoul(f[2]),
                   FromHex(f[3]), FromHex(f[4]), FromHex(f[5]), f[6], {}};
        if (!f[7].empty())
            for (const std::string& n : Split(f[7], '|'))
                e.names.push_back(FromHex(n));
        rows.push_back(e);
    }
    return rows;
}

class MailboxesFromPython : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir();
        const std::string here = std::string(CORVESSA_SOURCE_DIR) + "/mail/stores/";
        const std::string dir = "'" + s_dir->Path() + "'";
        s_made = RunTool("/usr/bin/python3 '" + here + "make-mail-messages.py' " + dir + " >/dev/null 2>&1 && " +
                         "/usr/bin/python3 '" + here + "make-mailboxes.py' " + dir + " " + dir + " && " +
                         "/usr/bin/python3 '" + here + "make-scan-expectations.py' " + dir) == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static TempDir* s_dir;
    static bool s_made;
};
TempDir* MailboxesFromPython::s_dir = nullptr;
bool MailboxesFromPython::s_made = false;

TEST_F(MailboxesFromPython, EveryMessageIsReadAsPythonReadsIt)
{
    ASSERT_TRUE(s_made);
    const struct {
        const char* file;
        int storeType;
        DWORD separatorAfter; // bytes between one message and the next
    } kinds[] = {
        {"netscape.mbox", MAIL_STORE_NETSCAPE, 0},
        {"eudora.mbx", MAIL_STORE_EUDORA, 0},
        {"messages.bmf", MAIL_STORE_DOT_TERMINATED, 5},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.file);
        const std::string bytes = ReadHostFile(s_dir->File(k.file));
        const std::vector<Expected> rows = ReadExpected(s_dir->File(std::string(k.file) + ".expect.tsv"));
        ASSERT_GE(rows.size(), 20u);
        MailFile file(bytes);
        ASSERT_TRUE(file.Opened());
        TestReader reader(file.Doc());
        ASSERT_EQ(reader.Scan(file.Reader()), 1);
        EXPECT_EQ(reader.storeType, k.storeType);
        const CMailMessageArray& messages = file.model.messages;
        ASSERT_EQ(messages.GetCount(), (int)rows.size());
        DWORD deleted = 0;
        DWORD end = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Expected& e = rows[i];
            const CMailMessageRecord* m = messages.GetAt((int)i);
            SCOPED_TRACE("message " + std::to_string(i));
            // The messages cut the file into exactly its pieces.
            EXPECT_EQ(m->offset, end);
            EXPECT_EQ(m->offset, e.offset);
            EXPECT_EQ(m->size, e.size);
            end = m->offset + m->size + k.separatorAfter;
            EXPECT_EQ(m->flags, e.deleted);
            deleted += e.deleted;
            EXPECT_EQ(TrimRight(m->from), e.from);
            EXPECT_EQ(TrimRight(m->to), e.to);
            EXPECT_EQ(std::string(m->subject), e.subject);
            EXPECT_EQ(std::string(m->date), e.date);
            if (!e.names.empty()) {
                ASSERT_EQ(m->attachmentCount, (int)e.names.size());
                for (size_t n = 0; n < e.names.size(); ++n)
                    EXPECT_EQ(std::string(m->attachments[n].name), e.names[n]);
            }
        }
        EXPECT_EQ(end, bytes.size());
        EXPECT_EQ(reader.deletedCount, deleted);
        EXPECT_EQ(reader.liveCount, rows.size() - deleted);
        if (k.storeType != MAIL_STORE_DOT_TERMINATED) {
            ASSERT_FALSE(reader.progress.empty());
            const Progress& last = reader.progress.back();
            EXPECT_EQ(last.found, reader.liveCount);
            EXPECT_EQ(last.position, bytes.size());
            EXPECT_EQ(last.total, bytes.size());
        }
        EXPECT_EQ(reader.netscapeReader, nullptr);
        EXPECT_EQ(reader.eudoraReader, nullptr);
        EXPECT_EQ(reader.dotStream, nullptr);
        // Every message is stored as its attachment references too.
        size_t refs = 0;
        for (int i = 0; i < messages.GetCount(); ++i)
            for (int n = 0; n < messages.GetAt(i)->attachmentCount && messages.GetAt(i)->attachments[n].name[0]; ++n)
                ++refs;
        EXPECT_EQ(file.model.attachmentRefs.size(), refs);
    }
}

// One message at a time, as the archive adapter reads: the same messages.
TEST_F(MailboxesFromPython, StepReadsGiveTheSameMessages)
{
    ASSERT_TRUE(s_made);
    for (const char* name : {"netscape.mbox", "eudora.mbx", "messages.bmf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadHostFile(s_dir->File(name));
        MailFile whole(bytes);
        TestReader a(whole.Doc());
        ASSERT_EQ(a.Scan(whole.Reader()), 1);
        MailFile steps(bytes);
        TestReader b(steps.Doc());
        b.SetScanContext(steps.Reader(), nullptr, &b.cancel);
        ASSERT_EQ(b.OpenStore(steps.Reader(), nullptr), 1);
        int reads = 0;
        while (b.ReadNextLiveMessage(steps.Reader(), nullptr, nullptr) > 0)
            ASSERT_LT(++reads, 100000);
        EXPECT_EQ(b.CloseStore(steps.Reader()), 1);
        EXPECT_EQ(b.OpenFolders(steps.Reader()), 0);
        EXPECT_EQ(b.ExtractLiveMessage(steps.Reader(), nullptr, 0, nullptr), -1);
        ASSERT_EQ(steps.model.messages.GetCount(), whole.model.messages.GetCount());
        for (int i = 0; i < whole.model.messages.GetCount(); ++i)
            EXPECT_EQ(memcmp(steps.model.messages.GetAt(i), whole.model.messages.GetAt(i), sizeof(CMailMessageRecord)),
                      0)
                << i;
    }
}

// Cut short, zeroed and bit-flipped mailboxes: what can be read is read,
// never past the data, and every scan ends.
TEST_F(MailboxesFromPython, DamagedMailboxesGiveWhatWasRead)
{
    ASSERT_TRUE(s_made);
    for (const char* name : {"netscape.mbox", "eudora.mbx", "messages.bmf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadHostFile(s_dir->File(name));
        const size_t full = ReadExpected(s_dir->File(std::string(name) + ".expect.tsv")).size();
        for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
            MailFile file(bytes.substr(0, cut));
            TestReader reader(file.Doc());
            EXPECT_EQ(reader.Scan(file.Reader()), 1);
            EXPECT_LE((size_t)file.model.messages.GetCount(), full);
            EXPECT_GT(file.model.messages.GetCount(), 0);
            for (int i = 0; i < file.model.messages.GetCount(); ++i)
                EXPECT_LE((size_t)file.model.messages.GetAt(i)->offset + file.model.messages.GetAt(i)->size, cut);
        }
        std::string damaged = bytes;
        for (size_t at = 100; at < damaged.size(); at += 997)
            damaged[at] = (at / 997) % 2 ? '\0' : (char)(damaged[at] ^ 0x20);
        memset(&damaged[damaged.size() / 2], 0, 4096);
        MailFile file(damaged);
        TestReader reader(file.Doc());
        reader.Scan(file.Reader());
        EXPECT_LE((size_t)file.model.messages.GetCount(), full);
    }
}

// Mailboxes written by other programs, when the shared fixtures hold some:
// counts and subjects as Python's mailbox reader gives them for the mbox
// kinds, the header's count for Outlook Express 4. A kind that is missing is
// reported as skipped.
TEST(MailRecoverBase, RealMailboxesOfOtherPrograms)
{
    const std::string dir = SharedFixtureDir().empty() ? std::string() : SharedFixtureDir() + "/real/mail";
    std::vector<std::string> files;
    if (DIR* d = dir.empty() ? nullptr : opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    RegisterMailStoreTests();
    bool seen[10] = {};
    for (const std::string& path : files) {
        const std::string bytes = ReadHostFile(path);
        MailFile file(bytes);
        TestReader reader(file.Doc());
        if (!file.Opened() || !reader.DetectStoreType(file.Reader(), 0))
            continue;
        const int type = reader.storeType;
        if (type != MAIL_STORE_EUDORA && type != MAIL_STORE_NETSCAPE && type != MAIL_STORE_OE4)
            continue;
        seen[type] = true;
        SCOPED_TRACE(path);
        reader.SetScanContext(file.Reader(), nullptr, &reader.cancel);
        ASSERT_EQ(reader.ScanStore(nullptr), 1);
        const CMailMessageArray& m = file.model.messages;
        if (type == MAIL_STORE_OE4) {
            EXPECT_EQ((DWORD)m.GetCount(), (DWORD)(BYTE)bytes[8] | (DWORD)(BYTE)bytes[9] << 8 |
                                               (DWORD)(BYTE)bytes[10] << 16 | (DWORD)(BYTE)bytes[11] << 24);
            continue;
        }
        const std::string subjects = Capture("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) +
                                             "/mail/stores/mbox-subjects.py' '" + path + "'");
        std::vector<std::string> expected = Split(subjects, '\n');
        if (!expected.empty() && expected.back().empty())
            expected.pop_back();
        ASSERT_EQ(m.GetCount(), (int)expected.size());
        for (int i = 0; i < m.GetCount(); ++i)
            EXPECT_EQ(std::string(m.GetAt(i)->subject), expected[i].substr(0, 255)) << i;
    }
    UnregisterMailStoreTests();
    std::string missing;
    const std::pair<int, const char*> kinds[] = {
        {MAIL_STORE_EUDORA, "Eudora mailbox"},
        {MAIL_STORE_NETSCAPE, "Netscape or Thunderbird mailbox"},
        {MAIL_STORE_OE4, "Outlook Express 4 mailbox"},
    };
    for (const auto& [type, name] : kinds)
        if (!seen[type])
            missing += std::string(missing.empty() ? "" : ", ") + name;
    if (!missing.empty())
        GTEST_SKIP() << "no " << missing << " in " << (dir.empty() ? "the shared fixtures" : dir);
}

std::string Oe4File(DWORD announced, const std::vector<std::string>& pieces)
{
    std::string header = "JMF6" + Le32(0) + Le32(announced) + Le32(0) + Le32(0);
    header.resize(COe4MailboxReader::kFileHeaderSize, '\0');
    std::string out = header;
    for (const std::string& p : pieces)
        out += p;
    const DWORD end = (DWORD)out.size();
    out.replace(16, 4, Le32(end));
    return out;
}

std::string Oe4Message(const std::string& text, DWORD length = 0)
{
    return Le32(0x7F007F00) + Le32(0) + Le32(0) + Le32(length ? length : (DWORD)text.size()) + text;
}

TEST(MailRecoverBase, Oe4MailboxLoop)
{
    const std::string a = "From: a@example.com\r\nSubject: one\r\n\r\nbody\r\n";
    const std::string b = "From: b@example.com\r\nSubject: two\r\n\r\nbody\r\n";
    const std::string c = "From: c@example.com\r\nSubject: three\r\n\r\nbody\r\n";
    const std::string noSender = "Subject: none\r\n\r\nbody\r\n";
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> subjects;
    } cases[] = {
        {"three messages", Oe4File(3, {Oe4Message(a), Oe4Message(b), Oe4Message(c)}), {"one", "two", "three"}},
        // At most as many as the header announces.
        {"two announced", Oe4File(2, {Oe4Message(a), Oe4Message(b), Oe4Message(c)}), {"one", "two"}},
        {"none announced", Oe4File(0, {Oe4Message(a)}), {}},
        // Headers of length 0 or above 0xFFFFFF are passed over byte by byte.
        {"length 0", Oe4File(3, {Le32(0x7F007F00) + Le32(0) + Le32(0) + Le32(0), Oe4Message(a)}), {"one"}},
        {"length above the limit",
         Oe4File(3, {Le32(0x7F007F00) + Le32(0) + Le32(0) + Le32(0x1000000), Oe4Message(b)}), {"two"}},
        {"garbage between", Oe4File(3, {Oe4Message(a), std::string(37, 'z'), Oe4Message(c)}), {"one", "three"}},
        {"a text that is no message", Oe4File(3, {Oe4Message(noSender), Oe4Message(b)}), {"two"}},
        // A text that runs past the file ends the scan with what was read.
        {"cut short", Oe4File(3, {Oe4Message(a), Oe4Message(b, 5000)}), {"one"}},
        {"header only", Oe4File(3, {}), {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        MailFile file(t.file);
        TestReader reader(file.Doc());
        ASSERT_EQ(reader.Scan(file.Reader()), 1);
        EXPECT_EQ(reader.storeType, MAIL_STORE_OE4);
        const CMailMessageArray& m = file.model.messages;
        ASSERT_EQ(m.GetCount(), (int)t.subjects.size());
        for (int i = 0; i < m.GetCount(); ++i) {
            EXPECT_STREQ(m.GetAt(i)->subject, t.subjects[i].c_str());
            EXPECT_EQ(m.GetAt(i)->flags, 0u) << "always live";
            // The offset is that of the text, behind its header.
            EXPECT_EQ(t.file.substr(m.GetAt(i)->offset, 6), "From: ");
        }
        EXPECT_EQ(reader.liveCount, (DWORD)t.subjects.size());
        EXPECT_EQ(reader.counts.size(), t.subjects.size()) << "counts reported before each stored message";

        // The step form stores the same.
        MailFile steps(t.file);
        TestReader s(steps.Doc());
        ASSERT_EQ(s.OpenStore(steps.Reader(), nullptr), 1);
        int reads = 0;
        while (s.ReadNextLiveMessage(steps.Reader(), nullptr, nullptr) > 0)
            ASSERT_LT(++reads, 100);
        s.CloseStore(steps.Reader());
        EXPECT_EQ(steps.model.messages.GetCount(), m.GetCount());
        ASSERT_FALSE(s.progress.empty());
        EXPECT_EQ(s.progress.back().position, t.file.size());
    }
}

std::string NetscapeMessages(int count, int deletedEvery = 0)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        const bool deleted = deletedEvery && i % deletedEvery == 0;
        out += "From - Mon Jan  1 10:00:00 2024\r\nX-Mozilla-Status: ";
        out += deleted ? "0009" : "0001";
        out += "\r\nFrom: a@b\r\nSubject: " + std::to_string(i) + "\r\n\r\nx\r\n";
    }
    return out;
}

TEST(MailRecoverBase, NetscapeStopsAtTwentyThousandLiveMessages)
{
    // Deleted messages do not count towards the limit.
    MailFile file(NetscapeMessages(20011, 2000));
    TestReader reader(file.Doc());
    ASSERT_EQ(reader.Scan(file.Reader()), 1);
    EXPECT_EQ(reader.liveCount, 20000u);
    EXPECT_EQ(reader.deletedCount, 11u);
    EXPECT_EQ(file.model.messages.GetCount(), 20011);
    EXPECT_EQ(reader.netscapeReader, nullptr);

    MailFile more(NetscapeMessages(20001));
    TestReader r(more.Doc());
    ASSERT_EQ(r.Scan(more.Reader()), 1);
    EXPECT_EQ(more.model.messages.GetCount(), 20000);
    EXPECT_STREQ(more.model.messages.GetAt(19999)->subject, "19999");
}

TEST(MailRecoverBase, CancelDuringNetscapeScanKeepsWhatWasStored)
{
    const std::string bytes = NetscapeMessages(50, 7);
    MailFile file(bytes);
    TestReader reader(file.Doc());
    reader.cancelAt = 10;
    CCancelPump pump(nullptr, &reader.cancel);
    ASSERT_EQ(reader.Scan(file.Reader(), &pump), 1);
    EXPECT_EQ(file.model.messages.GetCount(), 10);
    EXPECT_EQ(reader.netscapeReader, nullptr);
    ASSERT_EQ(reader.progress.size(), 11u);
    const Progress& last = reader.progress.back();
    EXPECT_EQ(last.found, reader.liveCount);
    EXPECT_EQ(last.position, bytes.size());
    EXPECT_EQ(last.total, bytes.size());
}

// Fails allocations as the test says, through core's hook.
struct FailingAllocations {
    static inline size_t failSize = 0;
    static inline int skip = 0;
    static bool Hook(size_t n)
    {
        if (n != failSize)
            return false;
        return skip-- <= 0;
    }
    FailingAllocations(size_t size, int passFirst)
    {
        failSize = size;
        skip = passFirst;
        SetAllocFailureHook(&Hook);
    }
    ~FailingAllocations() { SetAllocFailureHook(nullptr); }
};

TEST(MailRecoverBase, MemoryExhaustionEndsTheScanWithWhatWasStored)
{
    // One message is 2 n + 1 bytes of text buffer for a Netscape mailbox.
    const std::string one = NetscapeMessages(1);
    {
        MailFile file(NetscapeMessages(8));
        TestReader reader(file.Doc());
        FailingAllocations fail(one.size() * 2 + 1, 3);
        ASSERT_EQ(reader.Scan(file.Reader()), 1);
        EXPECT_EQ(file.model.messages.GetCount(), 3);
        EXPECT_EQ(reader.netscapeReader, nullptr);
        EXPECT_EQ(reader.progress.back().position, NetscapeMessages(8).size());
    }
    // The model's second block of 512 messages cannot be had.
    {
        MailFile file(NetscapeMessages(600));
        TestReader reader(file.Doc());
        FailingAllocations fail((size_t)CBlockArray::kPerBlock * sizeof(CMailMessageRecord), 1);
        ASSERT_EQ(reader.Scan(file.Reader()), 1);
        EXPECT_EQ(file.model.messages.GetCount(), 512);
        EXPECT_EQ(reader.liveCount, 512u);
    }
    // No reader object: the open fails and nothing is stored.
    {
        MailFile file(NetscapeMessages(3));
        TestReader reader(file.Doc());
        FailingAllocations fail(sizeof(CNetscapeMailboxReader), 0);
        ASSERT_EQ(reader.Scan(file.Reader()), 1);
        EXPECT_EQ(file.model.messages.GetCount(), 0);
    }
}

TEST(MailRecoverBase, EudoraAndDotTerminatedEdges)
{
    const std::string e1 = "From ???@??? Mon Jan 01 10:00:00 2024\r\nFrom: a@b\r\nSubject: one\r\n\r\nx\r\n";
    const std::string e2 = "From ???@??? Tue Jan 02 10:00:00 2024\r\nFrom: c@d\r\nSubject: two\r\n\r\ny\r\n";
    const std::string d1 = "From: a@b\r\nSubject: one\r\n\r\nx";
    const std::string d2 = "From: c@d\r\nSubject: two\r\n\r\ny";
    const std::string becky = "From: e@f\r\nSubject: files\r\nX-Becky-Attachment-File: C:\\a.txt\r\n"
                              "X-Becky-Attachment-File:   b.doc  \r\nX-Becky-Attachment-File: c\r\n\r\nz";
    const std::string sep = "\r\n.\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> subjects;
        std::vector<DWORD> offsets;
        std::string behind = std::string(); // on the medium behind the file's end
    } cases[] = {
        {"Eudora", e1 + e2, {"one", "two"}, {0, (DWORD)e1.size()}},
        // A byte before the first separator is passed over.
        {"Eudora one byte in", "\n" + e1 + e2, {"one", "two"}, {1, 1 + (DWORD)e1.size()}},
        {"Eudora 'X' before", "X" + e1, {"one"}, {1}},
        {"dot-terminated", d1 + sep + d2 + sep, {"one", "two"}, {0, (DWORD)(d1.size() + 5)}},
        // Without its separator the last message is not read.
        {"last without separator", d1 + sep + d2, {"one"}, {0}},
        // A separator in the slack behind the file is not the file's.
        {"separator behind the end", d1 + sep + d2, {"one"}, {0}, sep},
        {"Eudora message behind the end", e1, {"one"}, {0}, e2},
        // The first message without a sender ends the scan.
        {"no sender", d1 + sep + "Subject: x\r\n\r\nb" + sep + d2 + sep, {"one"}, {0}},
        {"Becky attachment lines", becky + sep, {"files"}, {0}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        MailFile file(t.bytes, t.behind);
        TestReader reader(file.Doc());
        ASSERT_EQ(reader.Scan(file.Reader()), 1);
        const CMailMessageArray& m = file.model.messages;
        ASSERT_EQ(m.GetCount(), (int)t.subjects.size());
        for (int i = 0; i < m.GetCount(); ++i) {
            EXPECT_STREQ(m.GetAt(i)->subject, t.subjects[i].c_str());
            EXPECT_EQ(m.GetAt(i)->offset, t.offsets[i]);
            EXPECT_LE(m.GetAt(i)->offset + m.GetAt(i)->size, t.bytes.size());
        }
    }
    MailFile file(becky + sep);
    TestReader reader(file.Doc());
    ASSERT_EQ(reader.Scan(file.Reader()), 1);
    const CMailMessageRecord* m = file.model.messages.GetAt(0);
    ASSERT_EQ(m->attachmentCount, 3);
    const char* names[] = {"C:\\a.txt", "b.doc", "c"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(m->attachments[i].name, names[i]);
        EXPECT_EQ(m->attachments[i].encoding, 5u);
    }
    ASSERT_EQ(file.model.attachmentRefs.size(), 3u);
    EXPECT_STREQ(file.model.attachmentRefs[1].name, "b.doc");
}

class FakePstAttachments : public IPstAttachmentList {
public:
    explicit FakePstAttachments(std::vector<std::pair<std::string, std::string>> names) : m_names(std::move(names)) {}
    void Rewind() override { m_at = -1; }
    bool Next() override { return ++m_at < (int)m_names.size(); }
    bool IsUnusable() const override { return false; }
    DWORD GetSize() const override { return 1; }
    const char* GetLongName() const override { return m_names[m_at].second.c_str(); }
    const char* GetShortName() const override { return m_names[m_at].first.c_str(); }

private:
    std::vector<std::pair<std::string, std::string>> m_names;
    int m_at = -1;
};

MailStoreEntry Entry(BYTE fill)
{
    MailStoreEntry e;
    memset(e.bytes, fill, sizeof e.bytes);
    return e;
}

TEST(MailRecoverBase, ModelOperations)
{
    MailFile file("");
    TestReader reader(file.Doc());
    CMailResultModel& model = file.model;
    EXPECT_EQ(reader.UpdateLastMessage(), 0) << "no message yet";

    // Three slots, the second without a name: one reference.
    reader.current.Clear();
    reader.current.offset = 100;
    reader.current.attachmentCount = 3;
    strcpy(reader.current.attachments[0].name, "a.txt");
    strcpy(reader.current.attachments[2].name, "c.txt");
    reader.sourceName = "Inbox";
    ASSERT_EQ(reader.AddMessage(nullptr, nullptr), 1);
    ASSERT_EQ(model.attachmentRefs.size(), 1u);
    EXPECT_STREQ(model.attachmentRefs[0].name, "a.txt");
    EXPECT_STREQ(model.attachmentRefs[0].sourceName, "Inbox");
    EXPECT_EQ(model.liveFolders.GetCount(), 0) << "no folder list, no folder";

    // A PST message with a folder list: its index joins the list, its
    // references come from the PST item.
    CFolderIndexList* folder = reader.AddFolder("Inbox");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(reader.AddFolder("Inbox"), folder);
    EXPECT_NE(reader.AddDeletedFolder("Inbox"), folder);
    FakePstAttachments pst({{"SHORT.TXT", "long name.txt"}, {"", "only long.doc"}, {"", ""}});
    reader.current.offset = 200;
    ASSERT_EQ(reader.AddMessage(&pst, folder), 1);
    ASSERT_EQ(folder->GetCount(), 1);
    EXPECT_EQ(*folder->GetAt(0), 1u);
    ASSERT_EQ(model.attachmentRefs.size(), 4u);
    EXPECT_STREQ(model.attachmentRefs[1].name, "SHORT.TXT");
    EXPECT_STREQ(model.attachmentRefs[2].name, "only long.doc");
    EXPECT_STREQ(model.attachmentRefs[3].name, "NoName");
    EXPECT_EQ(model.attachmentRefs[3].messageIndex, 1u);

    // The last message overwritten: its references made again from current.
    reader.current.attachmentCount = 1;
    strcpy(reader.current.attachments[0].name, "new.txt");
    ASSERT_EQ(reader.UpdateLastMessage(), 1);
    ASSERT_EQ(model.attachmentRefs.size(), 2u);
    EXPECT_STREQ(model.attachmentRefs[1].name, "new.txt");
    EXPECT_EQ(folder->GetCount(), 1) << "memberships stay";
    EXPECT_EQ(reader.HasMessageAt(200), 1);
    EXPECT_EQ(reader.HasMessageAt(100), 1);
    EXPECT_EQ(reader.HasMessageAt(300), 0);

    // The entry lists.
    EXPECT_EQ(reader.AddTreeEntry(Entry(1)), 0);
    EXPECT_EQ(reader.AddTreeEntry(Entry(2)), 1);
    EXPECT_EQ(reader.AddTreeEntryUnique(Entry(1)), -2);
    EXPECT_EQ(model.entryList2.GetCount(), 0);
    EXPECT_EQ(reader.AddTreeEntryUnique(Entry(3)), 0);
    EXPECT_EQ(reader.AddTreeEntryUnique(Entry(3)), -2);
    EXPECT_EQ(model.entryList2.GetCount(), 1);
    BYTE record20[20];
    for (int i = 0; i < 20; ++i)
        record20[i] = (BYTE)(i + 1);
    EXPECT_EQ(reader.AddTreeEntryB(record20), 0);
    const BYTE* widened = model.entryList3.GetAt(0);
    ASSERT_NE(widened, nullptr);
    EXPECT_EQ(memcmp(widened, record20, 20), 0);
    EXPECT_EQ(memcmp(widened + 20, "\0\0\0\0", 4), 0);
    TestReader noDocument(nullptr);
    EXPECT_EQ(noDocument.AddTreeEntry(Entry(1)), -1);
    EXPECT_EQ(noDocument.AddMessage(nullptr, nullptr), 0);
}

TEST(MailRecoverBase, AttachmentSortOrder)
{
    MailFile file("");
    TestReader reader(file.Doc());
    ASSERT_EQ(GetDocument(), file.Doc());
    const struct {
        const char *from, *subject, *date, *name;
        DWORD size;
    } messages[] = {
        {"b", "x", "2001-01-01", "\x88\x9F.txt", 10},
        {"a", "y", "2000-01-01", "\xB1.txt", 10},
        {"c", "w", "2002-01-01", "a.txt", 5},
    };
    for (const auto& m : messages) {
        reader.current.Clear();
        strcpy(reader.current.from, m.from);
        strcpy(reader.current.subject, m.subject);
        strcpy(reader.current.date, m.date);
        reader.current.size = m.size;
        reader.current.attachmentCount = 1;
        strcpy(reader.current.attachments[0].name, m.name);
        ASSERT_EQ(reader.AddMessage(nullptr, nullptr), 1);
    }
    const std::vector<CMailAttachmentRef>& refs = file.model.attachmentRefs;
    ASSERT_EQ(refs.size(), 3u);
    auto cmp = [&](int column, int direction, int a, int b) {
        CMailRecoverBase::SetAttachmentSortOrder(column, direction);
        return CMailRecoverBase::CompareAttachmentRefs(&refs[a], &refs[b]);
    };
    EXPECT_EQ(cmp(0, 1, 2, 1), -1) << "names character by character";
    EXPECT_EQ(cmp(0, 1, 1, 0), -1) << "0xB1 before the double-byte 0x889F";
    EXPECT_EQ(cmp(1, 1, 0, 1), 1);
    EXPECT_EQ(cmp(2, 1, 0, 1), -1);
    EXPECT_EQ(cmp(3, 1, 0, 1), 0) << "equal sizes are equal";
    EXPECT_EQ(cmp(3, 1, 0, 2), 1);
    EXPECT_EQ(cmp(3, 0, 0, 2), -1) << "descending";
    EXPECT_EQ(cmp(4, 1, 2, 1), 1);
    EXPECT_EQ(cmp(5, 1, 0, 1), 0);
    EXPECT_EQ(cmp(9, 1, 0, 1), 0);
    CMailRecoverBase::SetAttachmentSortOrder(0, 1);
}

} // namespace
