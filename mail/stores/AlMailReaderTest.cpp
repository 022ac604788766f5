// AL-Mail folders on a FAT image made by mkfs.fat and mtools (the layout of
// account folder, ".box" folders, entry.ini and trash.box written by the
// test from the client's public description): pseudo folder records,
// trashed messages, the document's box search through the registered
// reader, and one message's header values; the header and line rules on
// texts in memory.
#include "mail/stores/AlMailReader.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "filetypes/FileTypeTestSupport.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

using namespace filetypetest;

namespace {

// The first two are the ids DisplayName loads. Their texts end in ".box" because FindFolderByName
// looks for that ending behind the name it is given.
const StringTableEntry kTexts[] = {
    {51525, "Inbox.box"}, {51527, "Outbox.box"}, {51535, "AL-Mail"}, {51537, "(ACCT:"}};

// SetUp puts this text between single quotes in a shell command, so it must not contain one. Each
// line ends in CR LF, which lets MeasureText count the whole message.
const char kMessage[] = "X-ALMail-Status: 0\r\n"
                        "From: \"Taro Yamada\" <taro@example.jp>\r\n"
                        "Subject: Meeting notes\r\n"
                        "Date: Sun, 27 Dec 2026 10:00:00 +0900\r\n"
                        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                        "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\nx\r\n--b--\r\n";

std::string Text(const CString& s)
{
    return s.GetString();
}

// A memory medium whose first record is text, opened as a found item.
struct TextFile {
    // The medium is a member before the reader because the reader is built on its volume. EXPECT
    // is used as gtest's ASSERT macros cannot stand in a constructor.
    explicit TextFile(const std::string& text) : medium(text.size() / 512 + 2), reader(&medium.volume)
    {
        medium.Put(0, text);
        EXPECT_TRUE(reader.OpenAtCluster(text.size(), -1, 0));
    }
    MemoryMedium medium;
    CEntryReader reader;
};

TEST(AlMailHeader, ValuesFollowTheClientsRules)
{
    struct Case {
        const char* text;
        const char* from;
        const char* subject;
        const char* date;
        DWORD mark;
    } cases[] = {
        // A quoted name before the address: the text before "<", spaces kept.
        {"From: \"Taro\" <t@x.jp>\r\nSubject: a\r\n", "  Taro ", " a", "", 0},
        // An address right behind the colon and a space stays whole.
        {"From: <t@x.jp>\r\n", " <t@x.jp>", "", "", 0},
        // Subject is found in capitals, From is not.
        {"FROM: t@x.jp\r\nSUBJECT: Big\r\nDate: d1\r\n", "", " Big", " d1\r\n", 0},
        // The attachment mark is case-exact.
        {"From: a\r\nContent-Disposition: Attachment; x\r\n", " a", "", "", 0},
        {"From: a\r\nContent-Disposition: attachment; x\r\n", " a", "", "", 1},
        // A value runs to the end of a text without a line end.
        {"Subject:tail", "", "tail", "", 0},
    };
    for (const Case& c : cases) {
        // The cast picks the constructor with the pump window; a bare nullptr would fit the stream
        // constructor as well and not compile. Header parsing needs neither document nor volume.
        CAlMailReader reader((CWnd*)nullptr, nullptr, 0);
        EXPECT_EQ(reader.ParseAlMailHeader(c.text), 1);
        EXPECT_EQ(Text(reader.GetFrom()), c.from) << c.text;
        EXPECT_EQ(Text(reader.GetSubject()), c.subject) << c.text;
        EXPECT_EQ(Text(reader.GetDate()), c.date) << c.text;
        EXPECT_EQ(reader.GetAttachmentMark(), c.mark) << c.text;
    }
    // A header value holds at most 1,024 characters.
    std::string longSubject = "Subject: " + std::string(3000, 'q') + "\r\n";
    CAlMailReader reader((CWnd*)nullptr, nullptr, 0);
    reader.ParseAlMailHeader(longSubject.c_str());
    // The space behind the colon counts: one space and 1,023 of the 3,000 letters, with the line
    // end never reached.
    EXPECT_EQ(reader.GetSubject().GetLength(), 1024);
    EXPECT_EQ(CAlMailReader::ExtractHeaderValue("\"\"a\"b", 5, 0), "a\"b");
    EXPECT_EQ(CAlMailReader::ExtractHeaderValue("\nab\ncd", 6, 0), "\nab\n");
}

TEST(AlMailMessage, LinesPreviewAndMeasure)
{
    // 1,024 text bytes and CR LF are one line; one more byte is too long.
    {
        TextFile file(std::string(1024, 'a') + "\r\n" + std::string(1025, 'b') + "\r\n");
        CAlMailReader reader(&file.reader, &file.medium.doc, 0);
        char line[ALMAIL_LINE_BUFFER] = {};
        EXPECT_EQ(reader.ReadLine(line), 1026);
        EXPECT_EQ(reader.ReadLine(line), 0);
    }
    // A byte after a CR that is no LF is dropped; a zero byte ends.
    {
        // The length is given because the text holds a zero byte, at which a plain literal would
        // end: 7 bytes up to the first CR LF and 5 behind it.
        TextFile file(std::string("ab\rcd\r\nx\0y\r\n", 12));
        CAlMailReader reader(&file.reader, &file.medium.doc, 0);
        char line[ALMAIL_LINE_BUFFER] = {};
        ASSERT_EQ(reader.ReadLine(line), 6);
        EXPECT_EQ(std::string(line, 6), "ab\rd\r\n");
        EXPECT_EQ(reader.ReadLine(line), 0);
        // MeasureText goes back to the start itself, so the lines read before do not matter. It
        // counts the first line and stops at the zero byte in the second.
        EXPECT_EQ(reader.MeasureText(), 6u);
    }
    // The preview reads 46,080 bytes of 50,000 into a zeroed buffer.
    std::string big(kMessage);
    big += std::string(50000 - big.size(), 'z');
    TextFile file(big);
    CAlMailReader preview(&file.reader, &file.medium.doc, 50000);
    ASSERT_EQ(preview.ReadData(1), 1);
    EXPECT_EQ(preview.GetDataSize(), ALMAIL_PREVIEW_BYTES);
    // Building a string from GetData stops at a zero byte, so this checks the end of the preview
    // too: the buffer must hold a zero right behind its 46,080 bytes.
    EXPECT_EQ(std::string(preview.GetData()), big.substr(0, ALMAIL_PREVIEW_BYTES));
    EXPECT_EQ(preview.IsAlMailMessage(), 1);
    // A second reader, since the preview cut the data size of the first to 46,080.
    CAlMailReader whole(&file.reader, &file.medium.doc, 50000);
    ASSERT_EQ(whole.ReadAll(), 1);
    EXPECT_EQ(std::string(whole.GetData()), big);
    // A data size beyond the file is refused before anything is allocated.
    CAlMailReader lying(&file.reader, &file.medium.doc, 0x7FFFFFF0);
    EXPECT_EQ(lying.ReadData(0), 0);
    EXPECT_EQ(lying.GetData(), nullptr);
    // Lines longer than the limit end the measure; 10 MB gives 0.
    CAlMailReader other(&file.reader, &file.medium.doc, 0);
    EXPECT_EQ(other.IsAlMailMessage(), 1);
    // The 100 letters take the file past the 62 bytes IsAlMailMessage reads, so it is refused for
    // its start and not for its length.
    TextFile notMail("Received: from x\r\n" + std::string(100, 'y'));
    CAlMailReader no(&notMail.reader, &notMail.medium.doc, 0);
    EXPECT_EQ(no.IsAlMailMessage(), 0);
}

TEST(AlMailMessage, TenMegabytesOfLinesMeasureAsZero)
{
    // 1,024 bytes with its CR LF, so 10,240 lines make exactly the limit of 10,485,760. The loop
    // below stops at 10,241 lines, and the measure already gives 0 on reaching the limit.
    std::string line = std::string(1022, 'm') + "\r\n";
    std::string text;
    while (text.size() < ALMAIL_MEASURE_LIMIT + line.size())
        text += line;
    TextFile file(text);
    CAlMailReader reader(&file.reader, &file.medium.doc, 0);
    EXPECT_EQ(reader.MeasureText(), 0u);
    TextFile shorter(text.substr(0, 4 * line.size()));
    CAlMailReader small(&shorter.reader, &shorter.medium.doc, 0);
    EXPECT_EQ(small.MeasureText(), 4 * line.size());
}

// Builds a small FAT image with one AL-Mail account, opens it as drive E through the document and
// leaves the listing of the account folder in account. Every test gets its own image and document.
class AlMailFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so machines without the tools report a
        // skip, not a failure.
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mmd >/dev/null") != 0)
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        RegisterStringTable(kTexts, 4);
        std::string d = "'" + dir.Path() + "'";
        // The commands are joined by &&, so the first that fails makes the final RunTool result
        // nonzero. mkfs.fat counts in blocks of 1,024 bytes: 8192 is an image of 8 MB.
        std::string c = "cd " + d + " && mkfs.fat -C -n ALMAIL fat.img 8192 >/dev/null";
        c += " && printf '%s' '" + std::string(kMessage) + "' > 1.alm";
        // The message files differ in size, so a wrong sum in a box's record hints at which file
        // was counted or missed.
        c += " && head -c 300 /dev/zero | tr '\\0' 'a' > 2.alm && head -c 77 /dev/zero > 123.alm";
        c += " && head -c 50 /dev/zero > 5.alm && head -c 40 /dev/zero > 7.alm && head -c 9 /dev/zero > 8.alm";
        c += " && head -c 11 /dev/zero > 9.alm && head -c 5 /dev/zero > note.txt";
        c += " && printf 'Title=\"Work\"\\r\\nOther=1\\r\\n' > entry.ini";
        c += " && printf 'Name=x\\r\\n' > entry2.ini";
        // Four backslashes here are two in the shell text and one in the file. With a single one
        // printf would take \123 as an octal escape.
        c += " && printf 'inbox.box\\\\123\\r\\nwork.box\\\\7\\r\\n' > trash.box";
        c += " && printf 'Account=\"yamada\"\\r\\n' > account.ini";
        c += " && mmd -i fat.img ::/AL-Mail ::/AL-Mail/account1 ::/AL-Mail/account1/inbox.box";
        c += " ::/AL-Mail/account1/outbox.box ::/AL-Mail/account1/work.box ::/AL-Mail/account1/blank.box";
        c += " ::/AL-Mail/account1/gone.box ::/AL-Mail/account1/misc";
        c += " && mcopy -i fat.img 1.alm 2.alm 123.alm note.txt ::/AL-Mail/account1/inbox.box/";
        c += " && mcopy -i fat.img 5.alm ::/AL-Mail/account1/outbox.box/";
        c += " && mcopy -i fat.img 7.alm entry.ini ::/AL-Mail/account1/work.box/";
        c += " && mcopy -i fat.img 8.alm ::/AL-Mail/account1/blank.box/";
        // Stored under the name entry.ini, so this box has the file but no title in it.
        c += " && mcopy -i fat.img entry2.ini ::/AL-Mail/account1/blank.box/entry.ini";
        c += " && mcopy -i fat.img 9.alm ::/AL-Mail/account1/gone.box/";
        c += " && mcopy -i fat.img trash.box account.ini ::/AL-Mail/account1/";
        // Deleted after it was filled, so the image holds a deleted box with a message of 11
        // bytes.
        c += " && mdeltree -i fat.img ::/AL-Mail/account1/gone.box";
        ASSERT_EQ(RunTool(c), 0);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"), "drive E type=3 image=" +
                                                                               dir.File("fat.img") +
                                                                               " folder=" + dir.Path());
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        ASSERT_TRUE(doc.m_volume->LoadAllocationTables());
        CFileRecordList root;
        ASSERT_EQ(doc.FillFolderList(doc.m_volume->m_rootLocation, root), 1);
        // One entry, AL-Mail: the volume label written by mkfs.fat is expected not to be listed.
        ASSERT_EQ(root.GetCount(), 1);
        CFileRecordList top;
        ASSERT_EQ(doc.FillEntryFolderList(*root.GetAt(0), top), 1);
        for (int i = 0; i < top.GetCount(); ++i)
            if (top.GetAt(i)->IsDirectory() && std::string(top.GetAt(i)->GetName()) == "account1")
                doc.m_alMailFolders.Add(top.GetAt(i));
        ASSERT_EQ(doc.m_alMailFolders.GetCount(), 1);
        account.reset(doc.m_engine.ListEntryFolder(*doc.m_alMailFolders.GetAt(0)));
        ASSERT_TRUE(account);
    }
    void TearDown() override { UnregisterStringTable(kTexts); }

    // A set drops order and repeats, so it compares which names occur and not how often.
    std::set<std::string> Names(const CFileRecordList& list)
    {
        std::set<std::string> out;
        for (int i = 0; i < list.GetCount(); ++i)
            out.insert(list.GetAt(i)->GetName());
        return out;
    }

    // Members are destroyed in reverse order: the listing, the document, the drive table, and last
    // the directory with the image they use.
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    std::unique_ptr<CFileRecordList> account;
};

TEST_F(AlMailFolders, BoxesBecomePseudoFolderRecords)
{
    CAlMailReader reader((CWnd*)nullptr, &doc, 0);
    int trash = 0;
    reader.AddFolderRecords(*account, "account1", &trash);
    EXPECT_EQ(trash, 1);
    // A folder without ".box" never becomes a record.
    std::multimap<std::string, ULONGLONG> sizes;
    for (int i = 0; i < doc.m_alMailBoxFolders.GetCount(); ++i) {
        const CFileRecord* r = doc.m_alMailBoxFolders.GetAt(i);
        EXPECT_EQ(r->m_kind, RECORD_KIND_MAIL_ITEM);
        EXPECT_EQ(r->m_status, ALMAIL_STATUS_BOX);
        EXPECT_EQ(r->m_attributes, RECORD_ATTR_FOLDER);
        EXPECT_EQ(r->m_location, 0u);
        EXPECT_EQ(r->m_parentLocation, 0u);
        // A multimap, because the two boxes without a title share the name ".box(account1)" and
        // differ just in size.
        sizes.emplace(r->GetName(), r->m_size);
    }
    // entry.ini without "Title=" gives an empty title, as does no entry.ini
    // in the deleted box, which the engine still lists.
    const std::multimap<std::string, ULONGLONG> expected = {
        {"Inbox.box(account1)", sizeof kMessage - 1 + 300 + 77},
        {"Outbox.box(account1)", 50},
        {"Work.box(account1)", 40},
        {".box(account1)", 9},
        {".box(account1)", 11},
    };
    EXPECT_EQ(sizes, expected);
    // The messages trash.box names by folder and number; "inbox.box\\123"
    // does not name message 1.
    EXPECT_EQ(Names(doc.m_alMailBoxMessages), (std::set<std::string>{"123.alm", "7.alm"}));
    EXPECT_EQ(Text(reader.FindAccountName(*account)), "yamada");
    EXPECT_EQ(Text(reader.FindAccountNameIn(*account, "nothing")), "");
}

TEST_F(AlMailFolders, TheDocumentFindsBoxesThroughTheReader)
{
    // The document's search goes through the registered readers, so this comes before the first
    // LoadAlMailFolders call. The registration would outlast the test and is taken back at its
    // end.
    RegisterAlMailReaders();
    CAlMailReader reader((CWnd*)nullptr, &doc, 0);
    int trash = 0;
    reader.AddFolderRecords(*account, "account1", &trash);
    // Every pseudo record leads back to its box's messages.
    std::map<std::string, std::set<std::string>> expected = {
        {"Inbox.box(account1)", {"1.alm", "2.alm", "123.alm", "note.txt"}},
        {"Outbox.box(account1)", {"5.alm"}},
        {"Work.box(account1)", {"7.alm", "entry.ini"}},
    };
    // The two boxes with an empty title are left out, as their names are the same and do not tell
    // them apart.
    for (auto& [name, files] : expected) {
        SCOPED_TRACE(name);
        CFileRecord entry;
        entry.SetName(name.c_str());
        CFileRecordList* box = nullptr;
        // Here the caller gets a listing of its own to delete; for the account entry further down
        // the call returns the document's list, which must not be deleted.
        std::unique_ptr<CFileRecordList> found(doc.LoadAlMailFolders(entry, nullptr, nullptr, &box, nullptr));
        ASSERT_TRUE(found);
        std::set<std::string> got;
        for (int i = 0; i < found->GetCount(); ++i)
            if (!found->GetAt(i)->IsDirectory())
                got.insert(found->GetAt(i)->GetName());
        EXPECT_EQ(got, files);
    }
    // The map is walked in name order, so the Work box was searched last. The document keeps the
    // folder's name on the volume, "work.box", not the shown "Work.box".
    EXPECT_EQ(std::string(doc.m_alMailFoundFolder), "work.box");
    // The account entry collects the trashed messages.
    CFileRecord entry;
    entry.SetName("(ACCT: account1)");
    CFileRecordList* messages = doc.LoadAlMailFolders(entry, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(messages, &doc.m_alMailBoxMessages);
    EXPECT_EQ(Names(*messages), (std::set<std::string>{"123.alm", "7.alm"}));
    SetAlMailReaders(nullptr);
}

TEST_F(AlMailFolders, AMessageOnTheVolumeGivesItsHeader)
{
    CAlMailReader folders((CWnd*)nullptr, &doc, 0);
    CString boxName;
    // The display name "Inbox.box" is searched, so the capital matters, while boxName gets the
    // folder's own name.
    std::unique_ptr<CFileRecordList> inbox(folders.FindFolderByName(*account, "Inbox", boxName));
    ASSERT_TRUE(inbox);
    EXPECT_EQ(Text(boxName), "inbox.box");
    // The 5 bytes of note.txt are not in the sum, and sizeof counts the terminating zero, hence
    // the - 1.
    EXPECT_EQ(folders.SumAlmSizes(*inbox), sizeof kMessage - 1 + 300 + 77);
    const CFileRecord* message = nullptr;
    for (int i = 0; i < inbox->GetCount(); ++i)
        if (std::string(inbox->GetAt(i)->GetName()) == "1.alm")
            message = inbox->GetAt(i);
    ASSERT_TRUE(message);
    CEntryReader file(doc.m_volume);
    ASSERT_TRUE(file.Open(message, doc.m_engine.m_freeTestFatCopy, TRUE));
    CAlMailReader reader(&file, &doc, (DWORD)message->m_size);
    EXPECT_EQ(reader.IsAlMailMessage(), 1);
    ASSERT_EQ(reader.ReadData(1), 1);
    reader.ParseAlMailHeader(reader.GetData());
    EXPECT_EQ(Text(reader.GetFrom()), "  Taro Yamada ");
    EXPECT_EQ(Text(reader.GetSubject()), " Meeting notes");
    EXPECT_EQ(Text(reader.GetDate()), " Sun, 27 Dec 2026 10:00:00 +0900\r\n");
    EXPECT_EQ(reader.GetAttachmentMark(), 1u);
    EXPECT_EQ(reader.MeasureText(), sizeof kMessage - 1);
    // boxName still holds "inbox.box" from the first search; the failed one has to clear it.
    EXPECT_EQ(folders.FindFolderByName(*account, "Nothing", boxName), nullptr);
    EXPECT_EQ(Text(boxName), "");
}

} // namespace
