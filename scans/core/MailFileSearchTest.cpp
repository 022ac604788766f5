// The mail file search (the folder walk's mail kind) with a scripted host on
// a FAT image made with mtools holding mailboxes written by formail: stores
// filed by kind, the deleted one listed, the ".box" folders labelled with
// 51525 and 51527 in any case, the AL-Mail account pass, run after a cancel
// too; FindSubfolderByName and LabelMailFolders.
#include "scans/core/FolderTreeWalk.h"

#include "scans/core/ScanCoreTestSupport.h"

#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/StringTable.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace scantest;

namespace {

// Eudora and Netscape mailboxes as formail writes them from a sender of
// "???@???" and "-"; a plain mbox (any sender), read as Netscape's.
const char kMailScript[] =
    "set -e; export MTOOLS_SKIP_CHECK=1; "
    "printf 'From: ???@???\\nSubject: e\\n\\nbody\\n' | formail -ds > eudora.mbx; "
    "printf 'From: -\\nSubject: n\\n\\nbody\\n' | formail -ds > netscape.mbx; "
    "printf 'From: a@example.com\\nSubject: p\\n\\nbody\\n' | formail -ds > plain.mbx; "
    "mkfs.fat -C -F 16 fat.img 16384 >/dev/null; "
    "mmd -i fat.img ::/Inbox.box ::/OUTBOX.box ::/account ::/account/mybox.box ::/mail; "
    "mcopy -i fat.img eudora.mbx ::/mail/eudora.mbx; mcopy -i fat.img netscape.mbx ::/mail/gone.mbx; "
    "mcopy -i fat.img plain.mbx ::/mail/plain.mbx; mcopy -i fat.img plain.mbx ::/account/mybox.box/1.alm; "
    "mdel -i fat.img ::/mail/gone.mbx";

class CLineHost : public CScriptedScanHost {
public:
    void AddListLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class MailFileSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools("mkfs.fat mcopy formail"))
            GTEST_SKIP() << "mtools or formail (procmail) missing";
        RegisterProgramResources();
        ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), "cd '" + dir.Path() + "'; " + kMailScript));
        ASSERT_EQ(RunTool("bash '" + dir.File("make.sh") + "'"), 0);
        image = dir.File("fat.img");
    }
    TempDir dir;
    std::string image;
};

TEST_F(MailFileSearch, StoresLabelsTheDeletedStoreAndTheAccountPass)
{
    const std::string sha1 = Sha1Of(image);
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, image, "FAT"));
    CCorvessaDoc& doc = opened.doc;
    CLineHost host;
    CFolderTreeWalk search(doc, host, FolderWalkKind::MailStores);
    ASSERT_EQ(search.Run("E:\\"), IDOK);
    const std::string inbox = LoadStringText(IDS_INBOX_LABEL), outbox = LoadStringText(IDS_OUTBOX_LABEL);
    ASSERT_FALSE(inbox.empty());
    EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), inbox), 1) << "Inbox.box";
    EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), outbox), 1) << "OUTBOX.box";
    ASSERT_EQ(doc.m_eudoraStores.GetCount(), 1);
    EXPECT_STREQ(doc.m_eudoraStores.GetAt(0)->GetName(), "eudora.mbx");
    EXPECT_EQ(doc.m_eudoraStores.GetAt(0)->m_kind, 293);
    // The deleted mailbox and the two copies of the plain one.
    ASSERT_EQ(doc.m_netscapeStores.GetCount(), 3);
    int deletedStores = 0;
    for (int i = 0; i < doc.m_netscapeStores.GetCount(); ++i) {
        EXPECT_EQ(doc.m_netscapeStores.GetAt(i)->m_kind, 289);
        deletedStores += doc.m_netscapeStores.GetAt(i)->m_status == RECORD_STATUS_DELETED;
    }
    EXPECT_EQ(deletedStores, 1) << "the deleted mailbox";
    EXPECT_EQ(doc.m_deletedFiles.GetCount(), 1);
    EXPECT_EQ(search.Counts().mailDeleted, 1);
    // Two labels, the account's mybox.box, the Eudora mailbox, the two plain
    // ones and the deleted one.
    EXPECT_EQ(search.Counts().mailFound, 6);
    EXPECT_EQ(host.lines.size(), 7u);
    // The account pass: one account, one AL-Mail folder record.
    ASSERT_EQ(search.AccountNames().size(), 1u);
    EXPECT_EQ(search.AccountNames()[0], LoadStringText(IDS_ACCOUNT_LABEL) + "(account)");
    ASSERT_EQ(doc.m_alMailFolders.GetCount(), 1);
    EXPECT_EQ(doc.m_alMailFolders.GetAt(0)->m_kind, 323);
    EXPECT_EQ(doc.m_alMailFolders.GetAt(0)->m_status, RECORD_STATUS_MAIL_OTHER);
    EXPECT_GE(doc.m_alMailBoxFolders.GetCount(), 1);
    for (const CLocationList* list : {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters, &doc.m_knownFileRecords,
                                      &doc.m_deletedFileClusters})
        EXPECT_TRUE(IsAscending(*list));
    EXPECT_EQ(Sha1Of(image), sha1);
}

TEST_F(MailFileSearch, TheAccountPassRunsAfterACancelToo)
{
    CImageDocument first;
    ASSERT_TRUE(first.Open(dir, image, "FAT"));
    CLineHost full;
    CFolderTreeWalk whole(first.doc, full, FolderWalkKind::MailStores);
    ASSERT_EQ(whole.Run("E:\\"), IDOK);
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, image, "FAT"));
    CLineHost host;
    host.cancelAtPump = full.pumps;
    CFolderTreeWalk search(opened.doc, host, FolderWalkKind::MailStores);
    EXPECT_EQ(search.Run("E:\\"), IDCANCEL);
    EXPECT_EQ(opened.doc.m_alMailFolders.GetCount(), 1);
    EXPECT_TRUE(IsAscending(opened.doc.m_knownFileClusters));
}

TEST_F(MailFileSearch, SubfolderByNameAndLabels)
{
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, image, "FAT"));
    CCorvessaDoc& doc = opened.doc;
    std::unique_ptr<CFileRecordList> mail(FindSubfolderByName(doc, doc.m_rootEntries, "MAIL"));
    ASSERT_NE(mail, nullptr);
    EXPECT_GE(mail->GetCount(), 2);
    EXPECT_EQ(FindSubfolderByName(doc, doc.m_rootEntries, "nothing"), nullptr);
    EXPECT_EQ(LabelMailFolders(doc, doc.m_rootEntries), 1);
    std::vector<std::string> names;
    for (int i = 0; i < doc.m_rootEntries.GetCount(); ++i)
        names.push_back(doc.m_rootEntries.GetAt(i)->GetName() ? doc.m_rootEntries.GetAt(i)->GetName() : "");
    EXPECT_EQ(std::count(names.begin(), names.end(), LoadStringText(IDS_INBOX_LABEL)), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), LoadStringText(IDS_OUTBOX_LABEL)), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "account"), 1);
}

} // namespace
