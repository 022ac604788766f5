// The database, shortcut, address-book and mail recognisers over files made
// by real tools (python3-dbf, gdbmtool, Python's email and mailbox
// libraries), the real PSTs and cache indexes of the fixtures, and heads
// written from public format descriptions where no tool writes the format
// (marked so); each measured from a medium in memory as the carving scan
// does.
#include "engine/EntryReader.h"
#include "filetypes/AlmFileType.h"
#include "filetypes/BmfFileType.h"
#include "filetypes/BuiltinFileTypes.h"
#include "filetypes/Dbf3FileType.h"
#include "filetypes/DbfFileType.h"
#include "filetypes/DbxFileType.h"
#include "filetypes/EmlFileType.h"
#include "filetypes/EmlxFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/GdbmFileType.h"
#include "filetypes/IndexDatFileType.h"
#include "filetypes/LnkFileType.h"
#include "filetypes/MailStoreTests.h"
#include "filetypes/MbxEudoraFileType.h"
#include "filetypes/MbxFileType.h"
#include "filetypes/MbxNetscapeFileType.h"
#include "filetypes/Na2FileType.h"
#include "filetypes/PstFileType.h"
#include "filetypes/WabFileType.h"
#include "mail/stores/MailStoreTestsService.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
const char kPython[] = "/usr/bin/python3";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Le32(DWORD v)
{
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}

struct Answer {
    int match;
    DWORD size;
    std::string name;
};

// The file at sector 0 of a medium with junk behind it (foundSize bytes
// are read from it when no reader is given).
Answer MatchOnMedium(CFileTypeBase& type, const std::string& bytes, int measure = 1, ULONGLONG foundSize = 0,
                     BYTE junk = 0x5A)
{
    MemoryMedium m((bytes.size() + 65536) / 512 + 1);
    std::fill(m.volume.m_data.begin(), m.volume.m_data.end(), junk);
    m.Put(0, bytes);
    if (foundSize)
        m.doc.m_foundFileSize = foundSize;
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min<size_t>(bytes.size(), sizeof header));
    Answer a{0, 0xDEAD, ""};
    char name[FILETYPE_NAME_BYTES] = {};
    a.match = type.Match(&m.doc, nullptr, 0, 0, header, &a.size, measure, name);
    a.name = name;
    return a;
}

class MailFileTypes : public ::testing::Test {
protected:
    void SetUp() override { RegisterMailStoreTests(); }
    void TearDown() override { UnregisterMailStoreTests(); }
    // A mailbox by Python's mailbox library (CR LF lines, the separator
    // after "From "), read back.
    std::string Mailbox(const std::string& name, const std::string& separator, int count)
    {
        std::string path = m_dir.File(name);
        EXPECT_EQ(RunTool(std::string(kPython) + " '" CORVESSA_SOURCE_DIR "/testsupport/scripts/make_mailbox.py' '" +
                          path + "' '" + separator + "' " + std::to_string(count)),
                  0);
        return ReadAll(path);
    }
    bool HavePython(const char* module)
    {
        return RunTool(std::string(kPython) + " -c 'import " + module + "' 2>/dev/null") == 0;
    }
    // Runs a Python script (its text) with arguments; its output folder is m_dir.
    void Python(const std::string& script, const std::string& arguments = "")
    {
        ASSERT_TRUE(WriteHostFile(m_dir.File("run.py"), script));
        ASSERT_EQ(RunTool(std::string(kPython) + " -W ignore '" + m_dir.File("run.py") + "' '" + m_dir.Path() + "' " +
                          arguments),
                  0)
            << script;
    }

    TempDir m_dir;
};

// ---- dBASE ----------------------------------------------------------------

const char kDbfScript[] = R"(import dbf, sys, os
out = sys.argv[1]
tables = [('two', 'a C(9); b C(10)', 10), ('many', '; '.join('f%d N(5,0)' % i for i in range(40)), 3),
          ('wide', 'memo C(254); n N(10,2); d D; l L', 50), ('one', 'x C(1)', 1)]
for name, columns, rows in tables:
    t = dbf.Table(os.path.join(out, name + '.dbf'), columns, dbf_type='db3')
    t.open(mode=dbf.READ_WRITE)
    for i in range(rows):
        t.append()
    t.close()
)";

TEST_F(MailFileTypes, DbaseTablesMeasureToTheirFileSize)
{
    if (!HavePython("dbf"))
        GTEST_SKIP() << "python3-dbf is not installed";
    Python(kDbfScript);
    CDbf3FileType dbf3;
    CDbfFileType dbf;
    for (const char* name : {"two", "many", "wide", "one"}) {
        std::string bytes = ReadAll(m_dir.File(std::string(name) + ".dbf"));
        ASSERT_GT(bytes.size(), 32u) << name;
        Answer a = MatchOnMedium(dbf3, bytes);
        EXPECT_EQ(a.match, 1) << name;
        EXPECT_EQ(a.size, bytes.size()) << name;
        Answer b = MatchOnMedium(dbf, bytes);
        EXPECT_EQ(b.match, 1) << name;
        EXPECT_EQ(b.size, 0u) << name;
    }
    // Two fields, ten records of 20 bytes: 2 x 32 + 200 + 34.
    EXPECT_EQ(MatchOnMedium(dbf3, ReadAll(m_dir.File("two.dbf"))).size, 298u);
}

TEST_F(MailFileTypes, DbaseHeaderRefusalsAndSwappedLengths)
{
    if (!HavePython("dbf"))
        GTEST_SKIP() << "python3-dbf is not installed";
    Python(kDbfScript);
    const std::string table = ReadAll(m_dir.File("two.dbf"));
    CDbf3FileType dbf3;
    CDbfFileType dbf;
    auto with = [&](size_t at, const std::string& bytes) {
        std::string t = table;
        t.replace(at, bytes.size(), bytes);
        return t;
    };
    const struct {
        const char* what;
        std::string bytes;
        int dbf3, dbf;
    } cases[] = {
        {"month 13", with(2, "\x0D"), 0, 0},
        {"month 0", with(2, std::string(1, '\0')), 0, 0},
        {"day 32", with(3, "\x20"), 0, 0},
        {"version 0x30", with(0, "\x30"), 1, 1},
        {"version 4", with(0, "\x04"), 0, 0},
        {"no records", with(4, Le32(0)), 0, 0},
        {"field type X", with(32 + 11, "X"), 0, 0},
        {"field length 0", with(32 + 16, std::string(1, '\0')), 0, 1},
        {"reserved byte set", with(32 + 20, "\x01"), 0, 1},
        {"field place wrong", with(32 + 12, Le32(7)), 0, 1},
        {"no terminator", with(96, "\x20"), 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchOnMedium(dbf3, c.bytes).match, c.dbf3) << c.what;
        EXPECT_EQ(MatchOnMedium(dbf, c.bytes).match, c.dbf) << c.what;
    }
    // The same table with its count and lengths stored big-endian.
    std::string swapped = with(4, std::string("\0\0\0\x0A", 4));
    swapped = swapped.replace(8, 4, std::string("\x00\x61\x00\x14", 4));
    Answer a = MatchOnMedium(dbf3, swapped);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 298u);
    // Lengths beyond both readings are refused.
    std::string huge = with(8, std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(MatchOnMedium(dbf, huge).match, 0);
}

// ---- GDBM, cache index, shortcut ------------------------------------------

TEST_F(MailFileTypes, GdbmHeadsOfTheTwoBlockSizes)
{
    CGdbmFileType gdbm;
    // Heads of the 32-bit-offset layout, written from its public description.
    for (BYTE block : {0x04, 0x10}) {
        std::string head = std::string("\xCE\x9A\x57\x13", 4);
        for (int i = 0; i < 3; ++i)
            head += std::string{0, (char)block, 0, 0};
        Answer a = MatchOnMedium(gdbm, head + std::string(100, '\0'));
        EXPECT_EQ(a.match, 1) << (int)block;
        EXPECT_EQ(a.size, 0u);
    }
    if (RunTool("command -v gdbmtool >/dev/null") != 0)
        GTEST_SKIP() << "gdbmtool is not installed";
    // gdbmtool writes the 64-bit-offset layout (magic CF 9A 57 13): no match.
    for (const char* block : {"1024", "4096"}) {
        std::string file = m_dir.File(std::string("t") + block + ".gdbm");
        ASSERT_EQ(RunTool("printf 'store k1 v1\\nstore k2 v2\\n' | gdbmtool -n -b " + std::string(block) + " '" + file +
                          "' >/dev/null 2>&1"),
                  0);
        std::string bytes = ReadAll(file);
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ((BYTE)bytes[0], 0xCF);
        EXPECT_EQ(MatchOnMedium(gdbm, bytes).match, 0) << block;
    }
}

TEST_F(MailFileTypes, RealCacheIndexesAndShortcutHeads)
{
    CIndexDatFileType index;
    EXPECT_STREQ(index.GetExtension(), "INDEX.DAT");
    for (const char* name : {"real/indexdat/content_ie5_index.dat", "real/indexdat/history_ie5_index.dat"}) {
        std::string path = SharedFixturePath(name);
        if (!HostFileExists(path))
            GTEST_SKIP() << "fixture missing: " << path;
        Answer a = MatchOnMedium(index, ReadAll(path));
        EXPECT_EQ(a.match, 1) << name;
        EXPECT_EQ(a.size, 0u);
    }
    EXPECT_EQ(MatchOnMedium(index, "Client UrlCache MMF").match, 0);

    // A shell link head from the public description.
    CLnkFileType lnk;
    std::string link("\x4C\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0", 18);
    EXPECT_EQ(MatchOnMedium(lnk, link + std::string(60, '\x01')).match, 1);
    std::string broken = link;
    broken[12] = 0;
    EXPECT_EQ(MatchOnMedium(lnk, broken).match, 0);
}

// ---- address books and Outlook Express stores -----------------------------

// Answers the WAB length it is given; the other operations pass on.
class FixedWabLength : public IMailStoreTests {
public:
    explicit FixedWabLength(IMailStoreTests* real, DWORD length) : m_real(real), m_length(length) {}
    int IsPstSignature(const BYTE* b) override { return m_real->IsPstSignature(b); }
    int IsDbxSignature(const BYTE* b) override { return m_real->IsDbxSignature(b); }
    int IsOe4MailboxSignature(const BYTE* b) override { return m_real->IsOe4MailboxSignature(b); }
    int HasAlMailSignature(const BYTE* b) override { return m_real->HasAlMailSignature(b); }
    int IsEudoraMailboxStart(const BYTE* b) override { return m_real->IsEudoraMailboxStart(b); }
    int IsNetscapeMailboxStart(const BYTE* b) override { return m_real->IsNetscapeMailboxStart(b); }
    int DetectAddressBookKind(const BYTE* b) override { return m_real->DetectAddressBookKind(b); }
    int IsAddressBookKind8Header(const BYTE* b) override { return m_real->IsAddressBookKind8Header(b); }
    DWORD MeasureEudoraMailbox(CEntryReader* r, int* s) override { return m_real->MeasureEudoraMailbox(r, s); }
    DWORD MeasureNetscapeMailbox(CEntryReader* r, int* s) override { return m_real->MeasureNetscapeMailbox(r, s); }
    DWORD MeasureOe4Mailbox(CEntryReader* r) override { return m_real->MeasureOe4Mailbox(r); }
    DWORD ReadDbxFileLength(CEntryReader* r, int* c) override { return m_real->ReadDbxFileLength(r, c); }
    DWORD GetWabDataLength(CEntryReader*, int* complete) override
    {
        *complete = 1;
        return m_length;
    }

private:
    IMailStoreTests* m_real;
    DWORD m_length;
};

TEST_F(MailFileTypes, AddressBooksMeasuredWithinFiveMegabytes)
{
    // Heads from the public layout descriptions (project-written bytes).
    const std::string wab = std::string("\x9C\xCB\xCB\x8D\x13\x75\xD2\x11", 8) + std::string(200, '\0');
    CWabFileType wabType;
    Answer plain = MatchOnMedium(wabType, wab, 0);
    EXPECT_EQ(plain.match, 1);
    EXPECT_EQ(plain.size, 0u);
    EXPECT_EQ(MatchOnMedium(wabType, wab).size, 0u) << "not measured yet: the default size";
    IMailStoreTests* real = GetMailStoreTests();
    for (DWORD length : {5242880u, 6u * 1024 * 1024}) {
        FixedWabLength fixed(real, length);
        RegisterRecogniserService(SERVICE_MAIL_STORES, &fixed);
        Answer a = MatchOnMedium(wabType, wab);
        EXPECT_EQ(a.match, length <= 5242880u ? 1 : 0) << length;
        EXPECT_EQ(a.size, length <= 5242880u ? length : 0u) << length;
        RegisterRecogniserService(SERVICE_MAIL_STORES, real);
    }

    CNa2FileType na2;
    const struct {
        DWORD stored;
        int match;
        DWORD size;
    } cases[] = {{0, 1, 14344}, {1000, 1, 1000}, {5242880, 1, 5242880}, {5242881, 0, 0}};
    for (const auto& c : cases) {
        std::string head = std::string("\x00\x0F\x42\x49\x00\x00", 6) + Le32(c.stored) + std::string(100, '\0');
        Answer a = MatchOnMedium(na2, head);
        EXPECT_EQ(a.match, c.match) << c.stored;
        EXPECT_EQ(a.size, c.size) << c.stored;
        EXPECT_EQ(MatchOnMedium(na2, head, 0).size, 0u);
    }
    EXPECT_EQ(MatchOnMedium(na2, std::string("\x00\x0F\x42\x48", 4)).match, 0);
}

std::string DbxStore(DWORD length, const std::string& folder)
{
    std::string store = std::string("\xCF\xAD\x12\xFE\xC5\xFD\x74\x6F", 8);
    store.resize(124, '\0');
    store += Le32(length);
    store.resize(9665, '\0');
    store += folder;
    store.resize(12000, '\0');
    return store;
}

TEST_F(MailFileTypes, DbxStoresMeasuredAndNamedFromTheirFolder)
{
    // Stores laid out from the public format description (project-written).
    CDbxFileType dbx;
    const struct {
        const char* what;
        std::string bytes;
        int match;
        DWORD size;
        const char* name;
    } cases[] = {
        {"a folder name", DbxStore(12000, "Inbox"), 1, 12000, "Inbox.DBX"},
        {"an empty folder name", DbxStore(12000, ""), 1, 12000, ""},
        {"a name of 20 bytes", DbxStore(12000, std::string(20, 'N')), 1, 12000, "NNNNNNNNNNNNNNNNNNNN.DBX"},
        {"a length above 16,777,215 proposes no name", DbxStore(0x1000000, "Inbox"), 1, 0, ""},
    };
    for (const auto& c : cases) {
        Answer a = MatchOnMedium(dbx, c.bytes, 1, 0, 0);
        EXPECT_EQ(a.match, c.match) << c.what;
        EXPECT_EQ(a.size, c.size) << c.what;
        EXPECT_EQ(a.name, c.name) << c.what;
    }
    Answer plain = MatchOnMedium(dbx, DbxStore(12000, "Inbox"), 0);
    EXPECT_EQ(plain.match, 1);
    EXPECT_EQ(plain.name, "");
    // A store cut before the name: the name cannot be read.
    MemoryMedium m(4);
    std::string cut = DbxStore(12000, "Inbox").substr(0, 1024);
    m.Put(0, cut);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, cut.data(), sizeof header);
    DWORD size = 0;
    char name[FILETYPE_NAME_BYTES] = {};
    EXPECT_EQ(dbx.Match(&m.doc, nullptr, 0, 0, header, &size, 1, name), 0);
}

// ---- PST --------------------------------------------------------------------

TEST_F(MailFileTypes, RealPstsAndTheirFormatBytes)
{
    CPstFileType pst;
    const struct {
        const char* file;
        int format;
    } real[] = {{"real/mail/sample1.pst", 23}, {"real/mail/sample2.pst", 14}, {"real/mail/dist-list.pst", 23}};
    for (const auto& r : real) {
        std::string path = SharedFixturePath(r.file);
        if (!HostFileExists(path))
            GTEST_SKIP() << "fixture missing: " << path;
        std::string bytes = ReadAll(path);
        EXPECT_EQ((BYTE)bytes[10], r.format) << r.file;
        Answer a = MatchOnMedium(pst, bytes);
        EXPECT_EQ(a.match, 1) << r.file;
        EXPECT_EQ(a.size, bytes.size()) << r.file;
        Answer plain = MatchOnMedium(pst, bytes, 0);
        EXPECT_EQ(plain.match, 1);
        EXPECT_EQ(plain.size, 0u);
    }
    // Format 15: a match of unknown size.
    std::string head = "!BDN" + std::string(6, '\0') + "\x0F";
    head.resize(512, '\x07');
    Answer a = MatchOnMedium(pst, head);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(MatchOnMedium(pst, "!BDM").match, 0);
    const char* const* list = pst.GetExtensionList();
    EXPECT_STREQ(list[0], ".PST");
    EXPECT_STREQ(list[1], ".OST");
}

// ---- messages and mailboxes -----------------------------------------------

// Messages by Python's email library, one file per first header, lines
// ended with CR LF.
const char kMessageScript[] = R"(import email.message, email.policy, os, sys
out = sys.argv[1]
def message(first, body='Hello.\n'):
    m = email.message.EmailMessage(policy=email.policy.SMTP)
    m[first[0]] = first[1]
    for k, v in (('From', 'a@example.com'), ('To', 'b@example.com'), ('Subject', 'Test')):
        if k != first[0]:
            m[k] = v
    m.set_content(body)
    return m.as_bytes()
for name, first in (('received', ('Received', 'from x by y')), ('from', ('From', 'a@example.com')),
                    ('subject', ('Subject', 'Hi')), ('date', ('Date', 'Mon, 01 Jan 2024 10:00:00 +0000')),
                    ('to', ('To', 'b@example.com'))):
    open(os.path.join(out, name + '.eml'), 'wb').write(message(first))
)";

TEST_F(MailFileTypes, SingleMessagesByTheirFirstHeader)
{
    Python(kMessageScript);
    CEmlFileType eml;
    const struct {
        const char* file;
        int match;
    } written[] = {{"received", 1}, {"from", 1}, {"subject", 1}, {"date", 1}, {"to", 0}};
    for (const auto& w : written) {
        std::string bytes = ReadAll(m_dir.File(std::string(w.file) + ".eml"));
        Answer a = MatchOnMedium(eml, bytes);
        EXPECT_EQ(a.match, w.match) << w.file;
        if (w.match)
            EXPECT_EQ(a.size, 0u);
        // A mailbox's separator before the message, as the mbox libraries write.
        EXPECT_EQ(MatchOnMedium(eml, "From a@example.com Mon Jan  1 10:00:00 2024\r\n" + bytes).match, 0) << w.file;
        EXPECT_EQ(MatchOnMedium(eml, ">From a@example.com Mon\r\n" + bytes).match, 1) << w.file;
    }
    std::string from = ReadAll(m_dir.File("subject.eml"));
    EXPECT_EQ(MatchOnMedium(eml, "subject: hi\r\n" + from).match, 0) << "case matters";
}

TEST_F(MailFileTypes, MailboxesMeasuredAsConsecutiveMessages)
{
    const std::string eudora = Mailbox("eudora.mbx", "???@??? Mon Jan 01 10:00:00 2024", 5);
    const std::string thunderbird = Mailbox("thunderbird.mbx", "- Mon Jan 01 10:00:00 2024", 5);
    const std::string plain = Mailbox("plain.mbx", "MAILER-DAEMON Mon Jan 01 10:00:00 2024", 2);
    ASSERT_EQ(eudora.compare(0, 13, "From ???@??? "), 0);
    ASSERT_EQ(thunderbird.compare(0, 7, "From - "), 0);
    ASSERT_NE(thunderbird.find("\r\n"), std::string::npos);
    CMbxEudoraFileType eudoraType;
    CMbxNetscapeFileType netscapeType;
    // Zeros behind a mailbox end its last message.
    Answer e = MatchOnMedium(eudoraType, eudora, 1, 0, 0);
    EXPECT_EQ(e.match, 1);
    EXPECT_EQ(e.size, eudora.size());
    Answer t = MatchOnMedium(netscapeType, thunderbird, 1, 0, 0);
    EXPECT_EQ(t.match, 1);
    EXPECT_EQ(t.size, thunderbird.size());
    // Each is the other's no match; a plain mbox (any sender on its
    // separator lines) is read as Thunderbird's.
    EXPECT_EQ(MatchOnMedium(eudoraType, thunderbird).match, 0);
    EXPECT_EQ(MatchOnMedium(netscapeType, eudora).match, 0);
    EXPECT_EQ(MatchOnMedium(eudoraType, plain).match, 0);
    Answer p = MatchOnMedium(netscapeType, plain, 1, 0, 0);
    EXPECT_EQ(p.match, 1);
    EXPECT_EQ(p.size, plain.size());
    // Without the measure flag: a match of unknown size.
    EXPECT_EQ(MatchOnMedium(eudoraType, eudora, 0).size, 0u);
    // A candidate that cannot be opened (no document, no reader).
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, eudora.data(), sizeof header);
    DWORD size = 7;
    EXPECT_EQ(eudoraType.Match(nullptr, nullptr, 0, 0, header, &size, 1, nullptr), 0);
    EXPECT_EQ(eudoraType.Match(nullptr, nullptr, 0, 0, header, &size, 0, nullptr), 1);
    EXPECT_EQ(size, 0u);
}

TEST_F(MailFileTypes, MailGroupMeasuresOnlyWhenMailSizesAreNotSkipped)
{
    CAlmFileType alm;
    CMbxEudoraFileType eudora;
    CMbxNetscapeFileType netscape;
    CWabFileType wab;
    CNa2FileType na2;
    CDbxFileType dbx;
    CMbxFileType mbx;
    CFileTypeBase* group[] = {&alm, &eudora, &netscape, &wab, &na2, &dbx, &mbx};
    MemoryMedium m(4);
    const struct {
        DWORD all, skipMail;
        int applies;
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    for (CFileTypeBase* type : group) {
        EXPECT_EQ(type->IsApplicable(nullptr), 0) << type->GetExtension();
        for (const auto& c : cases) {
            m.doc.m_recogniserOptions[0] = c.all;
            m.doc.m_recogniserOptions[3] = c.skipMail;
            EXPECT_EQ(type->IsApplicable(&m.doc), c.applies) << type->GetExtension();
        }
    }
    Answer a = MatchOnMedium(alm, "X-ALMail-Status: 0\r\nSubject: x\r\n");
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0u);
}

TEST_F(MailFileTypes, DotTerminatedMessagesNeedTheirTerminator)
{
    Python(kMessageScript);
    const std::string message = ReadAll(m_dir.File("subject.eml"));
    CBmfFileType bmf;
    const struct {
        const char* what;
        std::string bytes;
        int match;
    } cases[] = {
        {"with a dot line", message + ".\r\n", 1},
        {"without", message, 0},
        {"a dot in a line", message + " .\r\n", 0},
        {"AL-Mail header", "X-ALMail-Status: 0\r\n\r\nx\r\n.\r\n", 1},
        {"no mail header", "Hello\r\n.\r\n", 0},
    };
    for (const auto& c : cases) {
        Answer a = MatchOnMedium(bmf, c.bytes, 0);
        EXPECT_EQ(a.match, c.match) << c.what;
        if (c.match)
            EXPECT_EQ(a.size, 0u);
    }
    // The search stops at the found-file size from the first sector.
    std::string far = message + std::string(8192, 'x') + "\r\n.\r\n";
    EXPECT_EQ(MatchOnMedium(bmf, far, 0, 4096).match, 0);
    EXPECT_EQ(MatchOnMedium(bmf, far, 0, 65536).match, 1);
    // Unregistered mail stores: the AL-Mail header is no longer known.
    UnregisterMailStoreTests();
    EXPECT_EQ(MatchOnMedium(bmf, "X-ALMail-Status: 0\r\n\r\nx\r\n.\r\n", 0).match, 0);
    EXPECT_EQ(MatchOnMedium(bmf, message + ".\r\n", 0).match, 1);
}

TEST_F(MailFileTypes, EmlxMessagesMeasuredAsText)
{
    Python(kMessageScript);
    const std::string message = ReadAll(m_dir.File("from.eml"));
    CEmlxFileType emlx;
    std::string small = std::to_string(message.size()) + "\n" + message;
    Answer a = MatchOnMedium(emlx, small, 1, 0, 0);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, small.size());
    std::string big = small + std::string(1048577 - small.size(), 'a');
    Answer b = MatchOnMedium(emlx, big, 1, 0, 0);
    EXPECT_EQ(b.match, 1);
    EXPECT_EQ(b.size, 0u) << "above 1 MiB the default size applies";
    EXPECT_EQ(MatchOnMedium(emlx, "12a\n" + message).match, 0);
    EXPECT_EQ(MatchOnMedium(emlx, message).match, 0) << "no digits line";
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, small.data(), std::min(small.size(), sizeof header));
    DWORD size = 0;
    EXPECT_EQ(emlx.Match(nullptr, nullptr, 0, 0, header, &size, 1, nullptr), 0) << "no document";
    EXPECT_EQ(emlx.Match(nullptr, nullptr, 0, 0, header, &size, 0, nullptr), 1);
}

// ---- the e-mail list and the found stores ----------------------------------

std::string Oe4Mailbox()
{
    std::string text = "Subject: one\r\n\r\nfirst\r\n";
    std::string body = std::string("\x00\x7F\x00\x7F", 4) + Le32(0) + Le32((DWORD)text.size() + 16) +
                       Le32((DWORD)text.size()) + text;
    std::string header = "JMF6" + Le32(0x10003) + Le32(1) + Le32(0) + Le32((DWORD)(84 + body.size()));
    header.resize(84, '\0');
    return header + body;
}

TEST_F(MailFileTypes, EmailScanModeFilesEachStoreKind)
{
    Python(kMessageScript);
    const std::string eudora = Mailbox("eudora.mbx", "???@??? Mon Jan 01 10:00:00 2024", 2);
    const std::string thunderbird = Mailbox("thunderbird.mbx", "- Mon Jan 01 10:00:00 2024", 2);
    const std::string message = ReadAll(m_dir.File("subject.eml"));
    const std::string pstPath = SharedFixturePath("real/mail/sample2.pst");
    if (pstPath.empty())
        GTEST_SKIP() << "fixture missing: real/mail/sample2.pst";
    const std::string pst = ReadAll(pstPath);
    const struct {
        std::string bytes;
        WORD kind;
        CFileRecordList CCorvessaDoc::*list;
        const char* suffix;
        DWORD size; // 0: the found-file size
    } stores[] = {
        {Oe4Mailbox(), 344, &CCorvessaDoc::m_oe4Stores, ".mbx", (DWORD)Oe4Mailbox().size()},
        {DbxStore(12000, ""), 291, &CCorvessaDoc::m_dbxStores, " ", 12000},
        {thunderbird, 289, &CCorvessaDoc::m_netscapeStores, ".mbx(netscape)", 0},
        {eudora, 293, &CCorvessaDoc::m_eudoraStores, ".mbx(eudora)", 0},
        {"X-ALMail-Status: 0\r\nSubject: x\r\n", 323, &CCorvessaDoc::m_alMailStores, ".alm", 0},
        {pst, 291, &CCorvessaDoc::m_pstStores, ".pst", 271360},
        {message + ".\r\n", 611, &CCorvessaDoc::m_bmfStores, ".bmf", 0},
        {message, 0, nullptr, "", 0},
        {"7\n" + message, 0, nullptr, "", 0},
    };
    const DWORD clustersPerStore = 1024;
    MemoryMedium m(clustersPerStore * 10);
    m.doc.m_recoveryKind = SCAN_MODE_EMAIL;
    m.doc.m_foundFileSize = 65536;
    for (size_t i = 0; i < sizeof stores / sizeof stores[0]; ++i)
        m.Put(i * clustersPerStore * 512, stores[i].bytes);
    for (size_t i = 0; i < sizeof stores / sizeof stores[0]; ++i) {
        const auto& s = stores[i];
        DWORD cluster = (DWORD)(i * clustersPerStore);
        DWORD size = 0;
        char name[FILETYPE_NAME_BYTES] = {};
        EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, cluster, 0, m.Sector(cluster), &size, 1, name), (int)i)
            << "the e-mail list index";
        char filed[64] = {};
        int added = m.doc.AddFoundMailStore(cluster, 0, m.Sector(cluster), filed, sizeof filed);
        if (!s.list) {
            EXPECT_EQ(added, 0) << i;
            continue;
        }
        ASSERT_EQ(added, 1) << i;
        std::string expected = "#" + std::to_string(cluster) + s.suffix;
        EXPECT_EQ(std::string(filed), expected);
        CFileRecordList& list = m.doc.*s.list;
        ASSERT_EQ(list.GetCount(), 1) << i;
        EXPECT_EQ(list.GetAt(0)->m_kind, s.kind) << i;
        EXPECT_STREQ(list.GetAt(0)->GetName(), expected.c_str());
        EXPECT_EQ(list.GetAt(0)->m_size, s.size ? s.size : (s.kind == 289 || s.kind == 293 ? s.bytes.size() : 65536u))
            << i;
    }
}
}

namespace {
// fsprobe identify over the files of these types, beside fidentify and
// file --mime-type on every file they know.
TEST_F(MailFileTypes, IdentifyAgreesWithTheReferenceTools)
{
    if (SharedFixtureDir().empty())
        GTEST_SKIP() << "shared fixtures missing";
    if (RunTool("command -v fidentify >/dev/null && command -v file >/dev/null") != 0 || !HavePython("dbf"))
        GTEST_SKIP() << "fidentify, file or python3-dbf missing";
    Python(kDbfScript);
    Python(kMessageScript);
    Mailbox("eudora.mbx", "???@??? Mon Jan 01 10:00:00 2024", 3);
    Mailbox("thunderbird.mbx", "- Mon Jan 01 10:00:00 2024", 3);
    std::vector<std::string> files;
    for (const char* name : {"two.dbf", "many.dbf", "wide.dbf", "received.eml", "from.eml", "subject.eml",
                             "date.eml", "eudora.mbx", "thunderbird.mbx"})
        files.push_back(m_dir.File(name));
    for (const char* name : {"real/mail/sample1.pst", "real/mail/sample2.pst", "real/mail/dist-list.pst",
                             "real/indexdat/content_ie5_index.dat", "real/indexdat/history_ie5_index.dat"})
        if (!SharedFixturePath(name).empty())
            files.push_back(SharedFixturePath(name));
    std::string command = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe identify";
    for (const std::string& f : files)
        command += " '" + f + "'";
    int status = 0;
    std::string out = Capture(command, &status);
    ASSERT_EQ(status, 0) << out;
    // fidentify calls a message that begins "Received:" a mailbox as well.
    const std::map<std::string, std::vector<std::string>> peer = {
        {"mbox", {".MBX(Eudora)", ".MBX(Netscape)", ".EML"}}, {"pst", {".PST"}}, {"dat", {"INDEX.DAT"}}};
    const std::map<std::string, std::string> mime = {
        {"application/x-dbf", ".DBF"}, {"application/vnd.ms-outlook", ".PST"}, {"message/rfc822", ".EML"}};
    int known = 0;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        size_t at = out.find(f + "\t");
        ASSERT_NE(at, std::string::npos) << out;
        std::vector<std::string> fields;
        std::stringstream in(out.substr(at, out.find('\n', at) - at));
        for (std::string part; std::getline(in, part, '\t');)
            fields.push_back(part);
        ASSERT_GE(fields.size(), 5u);
        const std::string& ours = fields[2];
        std::string answer = Capture("fidentify '" + f + "'");
        std::string kind = answer.substr(answer.rfind(' ') + 1);
        while (!kind.empty() && kind.back() == '\n')
            kind.pop_back();
        auto p = peer.find(kind);
        if (p != peer.end()) {
            ++known;
            EXPECT_NE(std::find(p->second.begin(), p->second.end(), ours), p->second.end()) << kind;
        }
        std::string type = Capture("file -b --mime-type '" + f + "'");
        while (!type.empty() && type.back() == '\n')
            type.pop_back();
        auto m = mime.find(type);
        if (m != mime.end()) {
            ++known;
            EXPECT_EQ(ours, m->second) << type;
        }
    }
    EXPECT_GE(known, 12);
}
}
