// The e-mail screen in a host of the test's own: the store scanned into the
// document, the folder tree with its counts, folder choices, the columns of
// each view and sorting by a clicked column.
#include "mail/recovery/EmailRecoverUI.h"
#include "mail/recovery/EmailScreenTestHost.h"

#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeTestSupport.h"
#include "mail/stores/MailStoreTestsService.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace filetypetest;
using namespace mailscreentest;

namespace {

// Tree texts in UTF-8, indented by depth.
void TreeLines(CTreeCtrl& tree, HTREEITEM parent, int depth, std::vector<std::string>& out)
{
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item)) {
        out.push_back(std::string((size_t)depth * 2, ' ') + AnsiToUtf8(tree.GetItemText(item).GetString()));
        TreeLines(tree, item, depth + 1, out);
    }
}

std::vector<std::string> Split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, at))
        parts.push_back(part);
    return parts;
}

class EmailScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterMailStoreTests();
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
    void TearDown() override { FinishWindowTest(); }

    // Live and deleted counts of the listing Python's mailbox reader gave.
    static void ReferenceCounts(const std::string& expectPath, DWORD& live, DWORD& deleted)
    {
        live = deleted = 0;
        for (const std::string& line : Split(ReadHostFile(expectPath), '\n')) {
            std::vector<std::string> f = Split(line, '\t');
            if (f.size() >= 7)
                (f[2] == "0" ? live : deleted)++;
        }
    }

    static TempDir* s_dir;
    static bool s_made;
};
TempDir* EmailScreen::s_dir = nullptr;
bool EmailScreen::s_made = false;

TEST_F(EmailScreen, TreeCountsOfScannedStoresEqualThePythonReference)
{
    ASSERT_TRUE(s_made);
    const struct {
        const char* file;
        int storeType;
        bool onlyAll;
    } stores[] = {
        {"netscape.mbox", MAIL_STORE_NETSCAPE, false},
        {"eudora.mbx", MAIL_STORE_EUDORA, false},
        {"messages.bmf", MAIL_STORE_DOT_TERMINATED, true},
    };
    for (const auto& s : stores) {
        SCOPED_TRACE(s.file);
        DWORD live = 0, deleted = 0;
        ReferenceCounts(s_dir->File(std::string(s.file) + ".expect.tsv"), live, deleted);
        ASSERT_GT(live + deleted, 10u);
        MailMedium file(ReadHostFile(s_dir->File(s.file)));
        TestHost host(&file.medium.doc, &file.record);
        ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
        ASSERT_EQ(host.opened, 1);
        EXPECT_EQ(host.storeType, s.storeType);
        host.Start();
        const DWORD attachments = (DWORD)file.model.attachmentRefs.size();
        std::vector<std::string> tree;
        TreeLines(host.m_tree, TVI_ROOT, 0, tree);
        std::vector<std::string> expected = {"すべてのﾒｯｾｰｼﾞ (" + std::to_string(live + deleted) + ")"};
        if (!s.onlyAll) {
            expected.push_back("  通常のﾒｯｾｰｼﾞ (" + std::to_string(live) + ")");
            expected.push_back("  削除ﾒｯｾｰｼﾞ (" + std::to_string(deleted) + ")");
            expected.push_back("  添付ﾌｧｲﾙ (" + std::to_string(attachments) + ")");
        }
        EXPECT_EQ(tree, expected);
        EXPECT_EQ(host.m_list.GetItemCount(), (int)(live + deleted));
        EXPECT_EQ(host.m_list.GetView(), kMailViewAll);
        // Slots 0 and 1 before anything else; the Start's closing status.
        ASSERT_GE(host.calls.size(), 2u);
        EXPECT_EQ(host.calls[0], "0");
        EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "1"), host.calls.end());
        EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "14 61371 0"), host.calls.end());
        EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "13 100 100"), host.calls.end());
        if (std::string(s.file) == "netscape.mbox")
            EXPECT_TRUE(winui::test::Grab(host.m_hWnd, winui::test::GrabPath("mail_screen_after_scan")));
        host.CloseMailStore();
        host.DestroyWindow();
    }
}

TEST_F(EmailScreen, AFileThatIsNoMailStoreIsRefusedAndEndsTheHost)
{
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    MailMedium file(std::string(4096, '\x5a'));
    TestHost host(&file.medium.doc, &file.record);
    ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
    EXPECT_EQ(host.opened, 1) << "the screen is still prepared";
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_MAIL_NOT_A_MAIL_FILE);
    EXPECT_EQ(host.Result(), 0);
    host.DestroyWindow();
}

// Message files on a medium larger than the cap: the one past it is
// counted as skipped and not read; the ones around it are stored.
TEST(EmailScreenFileList, AFilePastTheCapIsSkippedUnread)
{
    StartWindowTests();
    const std::string a = "From: one@example.com\r\nSubject: first\r\n\r\nbody one\r\n";
    const std::string c = "From: three@example.com\r\nSubject: third\r\n\r\nbody three\r\n";
    std::string bytes(512, '\0');
    bytes.replace(0, a.size(), a);
    bytes += c;
    MailMedium file(bytes);
    // The medium says it is larger than the cap; only its first sectors
    // have data, and reading past them would fail the test under the
    // address checks.
    const ULONGLONG big = CEmailRecoverUI::kMaxMessageFileBytes + 512;
    CMemoryVolume& volume = file.medium.volume;
    volume.m_totalSectors = volume.m_deviceSectors = big / 512 + 8;
    volume.m_sourceBytes = volume.m_totalSectors * 512;
    TestHost host(&file.medium.doc, &file.record);
    ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
    ASSERT_EQ(host.opened, 1);
    auto record = [](ULONGLONG cluster, ULONGLONG size) {
        CFileRecord r;
        r.m_kind = RECORD_KIND_FILE;
        r.m_location = cluster;
        r.m_size = size;
        r.SetName("m.eml");
        return r;
    };
    CFileRecordList list;
    list.Add(record(0, a.size()));
    list.Add(record(0, big));
    list.Add(record(1, c.size()));
    host.calls.clear();
    EXPECT_EQ(host.ScanDeletedMailFiles(&list), 1);
    EXPECT_EQ(host.m_skippedFiles, 1u);
    ASSERT_EQ(file.model.messages.GetCount(), 2);
    EXPECT_STREQ(file.model.messages.GetAt(0)->subject, "first");
    EXPECT_STREQ(file.model.messages.GetAt(1)->subject, "third");
    EXPECT_EQ(file.model.messages.GetAt(1)->offset, 2u);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "14 61396 0"), host.calls.end());
    host.DestroyWindow();
    FinishWindowTest();
}

// An AL-Mail box's message files: live messages, the list kept for saving.
TEST(EmailScreenFileList, AlMailBoxFilesAreLiveMessages)
{
    StartWindowTests();
    const std::string a = "X-ALMail-Status: 0\r\nFrom: one@example.com\r\nSubject: first\r\n\r\nbody one\r\n";
    const std::string b = "X-ALMail-Status: 0\r\nFrom: two@example.com\r\nSubject: second\r\n\r\nbody two\r\n";
    std::string bytes(512, '\0');
    bytes.replace(0, a.size(), a);
    bytes += b;
    MailMedium file(bytes);
    TestHost host(&file.medium.doc, &file.record);
    ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
    host.storeType = MAIL_STORE_AL_MAIL_FOLDER;
    auto* list = new CFileRecordList;
    for (auto [cluster, size, name] : {std::tuple<ULONGLONG, size_t, const char*>{0, a.size(), "1.alm"},
                                       {1, b.size(), "2.alm"}}) {
        CFileRecord r;
        r.m_kind = RECORD_KIND_FILE;
        r.m_location = cluster;
        r.m_size = size;
        r.SetName(name);
        list->Add(r);
    }
    EXPECT_EQ(host.ScanAlMailFiles(list), 1);
    ASSERT_EQ(file.model.messages.GetCount(), 2);
    EXPECT_STREQ(file.model.messages.GetAt(0)->subject, "first");
    EXPECT_STREQ(file.model.messages.GetAt(1)->from, "two@example.com");
    EXPECT_FALSE(file.model.messages.GetAt(1)->IsDeleted());
    EXPECT_EQ(file.model.messages.GetAt(1)->offset, 1u);
    EXPECT_EQ(host.liveCount, 2u);
    EXPECT_EQ(host.deletedCount, 0u);
    EXPECT_EQ(host.m_fileList, list);
    EXPECT_EQ(host.ScanAlMailFiles(nullptr), 0);
    EXPECT_EQ(host.m_fileList, nullptr);
    host.DestroyWindow();
    FinishWindowTest();
}

// A constructed document: folders given by path, messages by count.
class ConstructedScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        file = std::make_unique<MailMedium>("From - Mon Jan  1 00:00:00 2024\r\nFrom: a@b\r\n\r\nx\r\n");
        host = std::make_unique<TestHost>(&file->medium.doc, &file->record);
        ASSERT_TRUE(host->Create(IDD_WIZARD_FRAME, nullptr));
        ASSERT_EQ(host->opened, 1);
        host->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        host->DestroyWindow();
        host.reset();
        FinishWindowTest();
        file.reset();
    }
    void AddMessages(int count)
    {
        auto record = std::make_unique<CMailMessageRecord>();
        for (int i = 0; i < count; ++i) {
            record->Clear();
            snprintf(record->from, sizeof record->from, "from%04d", (i * 37) % count);
            snprintf(record->subject, sizeof record->subject, "subject%04d", (i * 53) % count);
            snprintf(record->date, sizeof record->date, "2026/01/01 00:%02d:%02d", (i * 17) % 60, (i * 29) % 60);
            record->size = (DWORD)((i * 7) % 10);
            record->flags = i % 5 == 0 ? kMailFlagDeleted : 0;
            file->model.messages.Add(*record);
        }
    }
    void Click(int column)
    {
        NMLISTVIEW click{};
        click.hdr.hwndFrom = host->m_list.m_hWnd;
        click.hdr.idFrom = IDC_MAIL_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        host->SendMessage(WM_NOTIFY, IDC_MAIL_LIST, (LPARAM)&click);
    }
    void Select(HTREEITEM item) { host->m_tree.SelectItem(item); }
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> out;
        for (int i = 0; i < host->m_list.GetItemCount(); ++i)
            out.push_back(host->m_list.GetItemText(i, column).GetString());
        return out;
    }
    std::unique_ptr<MailMedium> file;
    std::unique_ptr<TestHost> host;
};

TEST_F(ConstructedScreen, FolderPathsNestAndOrphansGoToTheTop)
{
    for (const char* live : {"a", "a\\b", "a\\b\\c", "x\\y", "", "a\\d"})
        file->model.liveFolders.FindOrAdd(live)->Add(0);
    file->model.liveFolders.GetList(1)->Add(0);
    file->model.deletedFolders.FindOrAdd("Trash");
    host->AddFolders(0);
    host->AddFolders(1);
    host->ExpandAllFolders(host->m_allItem);
    std::vector<std::string> tree;
    TreeLines(host->m_tree, TVI_ROOT, 0, tree);
    const std::vector<std::string> expected = {
        "すべてのﾒｯｾｰｼﾞ (0)", "  通常のﾒｯｾｰｼﾞ (0)", "    a(1)", "      b(2)", "        c(1)", "      d(1)",
        "  削除ﾒｯｾｰｼﾞ (0)",   "    Trash(0)",       "  添付ﾌｧｲﾙ (0)", "y(1)",
    };
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(CEmailRecoverUI::StripCountSuffix("a(b)(12)"), "a(b)");
    EXPECT_EQ(CEmailRecoverUI::StripCountSuffix("plain"), "plain");
    EXPECT_EQ(CEmailRecoverUI::StripCountSuffix("open(1"), "open(1");
}

TEST_F(ConstructedScreen, CountsAre32BitThroughSlot11AndTheTree)
{
    host->OnMessageCounts(65536, 70000);
    std::vector<std::string> tree;
    TreeLines(host->m_tree, TVI_ROOT, 0, tree);
    ASSERT_GE(tree.size(), 3u);
    EXPECT_EQ(tree[0], "すべてのﾒｯｾｰｼﾞ (135536)");
    EXPECT_EQ(tree[1], "  通常のﾒｯｾｰｼﾞ (65536)");
    EXPECT_EQ(tree[2], "  削除ﾒｯｾｰｼﾞ (70000)");
}

TEST_F(ConstructedScreen, ChoosingAFolderSetsTheViewAndItsColumns)
{
    AddMessages(40);
    CMailAttachmentRef ref;
    ref.messageIndex = 3;
    ref.name = "part.bin";
    ref.sourceName = "Inbox";
    file->model.attachmentRefs.push_back(ref);
    host->m_preview.SetWindowText("old preview");
    const struct {
        HTREEITEM item;
        DWORD view;
        int rows, columns;
        int firstKind;
    } cases[] = {
        {host->m_attachmentsItem, kMailViewAttachments, 1, 7, MAIL_COLUMN_ATTACHMENT},
        {host->m_deletedItem, kMailViewDeleted, 8, 5, MAIL_COLUMN_SENDER},
        {host->m_liveItem, kMailViewLive, 32, 5, MAIL_COLUMN_SENDER},
        {host->m_allItem, kMailViewAll, 40, 5, MAIL_COLUMN_SENDER},
    };
    int refreshes = host->commandRefreshes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        Select(c.item);
        EXPECT_EQ(host->m_viewCode, c.view);
        EXPECT_EQ(host->m_currentItem, c.item);
        EXPECT_EQ(host->m_list.GetView(), c.view);
        EXPECT_EQ(host->m_list.GetItemCount(), c.rows);
        EXPECT_EQ(host->m_list.GetColumnCount(), c.columns);
        EXPECT_EQ(host->m_list.GetHeaderCtrl()->GetItemCount(), c.columns);
        EXPECT_EQ(host->m_list.GetColumnKind(0), c.firstKind);
        EXPECT_EQ(host->m_list.GetColumnKind(c.columns - 1), MAIL_COLUMN_EMPTY);
        const bool folderColumn = c.view == kMailViewAttachments;
        EXPECT_EQ(host->m_list.GetColumnKind(c.columns - 2), folderColumn ? MAIL_COLUMN_FOLDER : MAIL_COLUMN_DATE);
        EXPECT_EQ(host->m_listedCount, -1);
        EXPECT_EQ(host->commandRefreshes, ++refreshes);
        // The old preview is gone; the first row, selected, is previewed.
        CString preview;
        host->m_preview.GetWindowText(preview);
        EXPECT_STRNE(preview.GetString(), "old preview");
        EXPECT_EQ(preview, host->m_viewer.m_bodyText);
    }
}

TEST_F(ConstructedScreen, ClicksCycleTheSortAndKeepTheSelectedMessage)
{
    constexpr int kCount = 3000;
    AddMessages(kCount);
    host->m_list.SetView(kMailViewAll);
    // Message 1234 selected.
    host->m_list.SetItemState(0, 0, LVIS_SELECTED | LVIS_FOCUSED);
    host->m_list.SetItemState(1234, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    auto sorted = [&](int column, int direction) {
        std::vector<std::string> texts = Column(column);
        std::vector<std::string> order = texts;
        if (column == 2) {
            // Sizes compare as numbers.
            auto byNumber = [](const std::string& a, const std::string& b) { return std::stoul(a) < std::stoul(b); };
            if (direction == 1)
                return std::is_sorted(texts.begin(), texts.end(), byNumber);
            return std::is_sorted(texts.rbegin(), texts.rend(), byNumber);
        }
        return direction == 1 ? std::is_sorted(texts.begin(), texts.end())
                              : std::is_sorted(texts.rbegin(), texts.rend());
    };
    // Columns in view 0: sender, subject, size, date, empty.
    for (int column : {0, 1, 2, 3}) {
        SCOPED_TRACE(column);
        for (int direction : {1, 2, 1}) {
            Click(column);
            EXPECT_EQ(g_mailSortKind, host->m_list.GetColumnKind(column));
            EXPECT_EQ(g_mailSortDirection, direction);
            EXPECT_TRUE(sorted(column, direction)) << direction;
            const int selected = host->m_list.GetNextItem(-1, LVNI_SELECTED);
            ASSERT_GE(selected, 0);
            EXPECT_EQ(host->m_list.Rows()[(size_t)selected].messageIndex, 1234u);
            EXPECT_EQ(host->m_list.GetSelectedCount(), 1u);
            const int top = host->m_list.GetTopIndex();
            EXPECT_GE(selected, top);
            EXPECT_LT(selected, top + host->m_list.GetCountPerPage());
        }
    }
    // Every row is still there once; equal sizes stay together.
    Click(2);
    std::vector<DWORD> indexes;
    for (const CMailAttachmentRef& row : host->m_list.Rows())
        indexes.push_back(row.messageIndex);
    std::sort(indexes.begin(), indexes.end());
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(indexes[(size_t)i], (DWORD)i);
    std::vector<std::string> sizes = Column(2);
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    EXPECT_EQ(sizes.size(), 10u);
    // The empty column sorts nothing.
    Click(4);
    EXPECT_EQ(g_mailSortKind, MAIL_COLUMN_EMPTY);
    EXPECT_TRUE(winui::test::Grab(host->m_hWnd, winui::test::GrabPath("mail_screen_sorted_by_size")));
}

} // namespace

namespace {

// Message files of a list on one medium: read whole, stored as deleted
// messages when a sender is found, counted in the tree.
TEST(EmailScreenFileList, MessageFilesAreReadAndStoredAsDeleted)
{
    StartWindowTests();
    const std::string a = "From: one@example.com\r\nSubject: first\r\n\r\nbody one\r\n";
    const std::string b = "Subject: no sender\r\n\r\nbody two\r\n";
    const std::string c = "From: three@example.com\r\nSubject: third\r\n\r\n" + std::string(70000, 'x') + "\r\n";
    std::string bytes(512 * 4, '\0');
    bytes.replace(0, a.size(), a);
    bytes.replace(512 * 1, b.size(), b);
    bytes += c;
    MailMedium file(bytes);
    TestHost host(&file.medium.doc, &file.record);
    ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
    ASSERT_EQ(host.opened, 1);
    auto record = [](ULONGLONG cluster, size_t size, bool folder) {
        CFileRecord r;
        r.m_kind = RECORD_KIND_FILE;
        r.m_location = cluster;
        r.m_size = size;
        if (folder)
            r.m_attributes = FILE_ATTRIBUTE_DIRECTORY;
        r.SetName("m.eml");
        return r;
    };
    CFileRecordList list;
    list.Add(record(0, a.size(), false));
    list.Add(record(1, b.size(), false));
    list.Add(record(2, 0, true));
    list.Add(record(4, c.size(), false));
    host.calls.clear();
    EXPECT_EQ(host.ScanDeletedMailFiles(&list), 1);
    ASSERT_EQ(file.model.messages.GetCount(), 2);
    const struct {
        const char* subject;
        DWORD size, offset;
    } stored[] = {{"first", (DWORD)a.size(), 0}, {"third", (DWORD)c.size(), 3}};
    for (int i = 0; i < 2; ++i) {
        const CMailMessageRecord* m = file.model.messages.GetAt(i);
        EXPECT_STREQ(m->subject, stored[i].subject);
        EXPECT_EQ(m->size, stored[i].size);
        EXPECT_EQ(m->offset, stored[i].offset);
        EXPECT_TRUE(m->IsDeleted());
    }
    EXPECT_EQ(host.deletedCount, 2u);
    EXPECT_EQ(host.liveCount, 0u);
    EXPECT_EQ(host.m_skippedFiles, 0u);
    EXPECT_EQ(host.calls.back(), "16 4 4");
    std::vector<std::string> tree;
    TreeLines(host.m_tree, TVI_ROOT, 0, tree);
    ASSERT_GE(tree.size(), 3u);
    EXPECT_EQ(tree[0], "すべてのﾒｯｾｰｼﾞ (2)");
    EXPECT_EQ(tree[2], "  削除ﾒｯｾｰｼﾞ (2)");

    // The stop flag ends the scan before the next file; no list, nothing.
    file.model.messages.RemoveAll();
    host.m_stopFlag = 1;
    EXPECT_EQ(host.ScanDeletedMailFiles(&list), 0);
    EXPECT_TRUE(file.model.messages.IsEmpty());
    host.m_stopFlag = 0;
    EXPECT_EQ(host.ScanDeletedMailFiles(nullptr), 0);
    host.DestroyWindow();
    FinishWindowTest();
}

} // namespace
