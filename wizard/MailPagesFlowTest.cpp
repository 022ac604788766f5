// The mail tasks' drive page and store list through the wizard frame, driven
// by synthetic clicks and keys: the page text of each client, Explorer view,
// Scan on a FAT image made with mkfs.fat and mtools (stores of several
// clients, some deleted with mdel) and on the shared NTFS image, the store
// list sorted, searched by typing, and a store opened for the mail scan.
#include "core/DiskVolume.h"
#include "core/ui/DriveList.h"
#include "engine/CorvessaDoc.h"
#include "mail/stores/MailResultModel.h"
#include "platform/afx/ui/RichEditCtrl.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "wizard/MailFolderSelectPage.h"
#include "wizard/MailStoreListPage.h"
#include "wizard/PageFurniture.h"
#include "wizard/ResultListState.h"
#include "wizard/WizardFrameDlg.h"
#include "mail/recovery/MailResultPage.h"
#include "mail/recovery/MailScanPage.h"
#include "platform/win32/CodePage.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool HaveMtools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v mdel >/dev/null") == 0;
}

// One mailbox of the given separator with `count` messages.
std::string Mailbox(const std::string& separator, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += separator + "Mon Jan  1 10:00:00 2024\r\nFrom: a@example.jp\r\nSubject: message " +
                std::to_string(i) + "\r\n\r\nbody of the message\r\n\r\n";
    return text;
}

class MailPagesFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void TearDown() override
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        FinishWindowTest();
        if (doc)
            doc->SetMailModel(nullptr);
        GetMailResultModel().RemoveAll();
        doc.reset();
    }
    int Page() const { return frame->GetCurrentPageId(); }
    int Top() const { return frame->GetHistoryEntry(frame->GetHistoryCount() - 1); }
    CWnd* CurrentPage() const
    {
        WizardPageEntry* entry = frame->GetCurrentEntry();
        return entry ? entry->page : nullptr;
    }
    void ClickCentre(int id)
    {
        HWND button = ::GetDlgItem(CurrentPage()->m_hWnd, id);
        ASSERT_NE(button, nullptr) << id;
        RECT r{};
        ::GetClientRect(button, &r);
        winui::test::Click(button, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }
    void ClickRow(CListCtrl& list, int row)
    {
        RECT r{};
        list.EnsureVisible(row, FALSE);
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        winui::test::Click(list.m_hWnd, r.left + 30, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    }
    void DoubleClickRow(CListCtrl& list, int row)
    {
        ClickRow(list, row);
        RECT r{};
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        ::SendMessage(list.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 30, (r.top + r.bottom) / 2));
        winui::test::PumpAll();
    }
    void Grab(const char* name) { winui::test::Grab(frame->m_hWnd, winui::test::GrabPath(name)); }
    bool Enabled(int id) const { return ::IsWindowEnabled(::GetDlgItem(CurrentPage()->m_hWnd, id)); }

    // Main menu, mail client page, the client's button: page 244 shown.
    CMailFolderSelectPage* OpenMailFolderPage(int clientButton)
    {
        ResultSortColumn() = 0;
        ResultSortDirection() = 1;
        doc = std::make_unique<CCorvessaDoc>();
        // The program's mail results, as its start registers them.
        doc->SetMailModel(&GetMailResultModel());
        frame = std::make_unique<CWizardFrameDlg>(nullptr);
        if (!frame->Create(IDD_WIZARD_FRAME, nullptr))
            return nullptr;
        frame->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
        ClickCentre(1003);
        if (Page() != IDD_PAGE_MAIL_CLIENT)
            return nullptr;
        ClickCentre(clientButton);
        if (Page() != IDD_PAGE_MAIL_FOLDER || doc->m_mode != (DWORD)clientButton)
            return nullptr;
        return dynamic_cast<CMailFolderSelectPage*>(CurrentPage());
    }
    // The row of drive E on page 244 clicked, then Scan; pumps until the
    // store list is shown.
    CMailStoreListPage* ScanDriveE(CMailFolderSelectPage* page, UINT expectedScanPage)
    {
        CDriveList& list = page->GetDriveList();
        int row = -1;
        for (int i = 0; i < list.GetEntryCount(); ++i)
            if (list.GetEntry(i).m_root == "E:\\")
                row = i;
        EXPECT_GE(row, 0);
        if (row < 0)
            return nullptr;
        EXPECT_FALSE(Enabled(CMailFolderSelectPage::kScanCommand)) << "Scan waits for a drive";
        ClickRow(list, row);
        EXPECT_TRUE(Enabled(CMailFolderSelectPage::kScanCommand));
        const int historyBefore = frame->GetHistoryCount();
        // The button's click alone, before the scan page's own messages
        // run: the scan page is shown in place of page 244 (no push).
        HWND scan = ::GetDlgItem(page->m_hWnd, CMailFolderSelectPage::kScanCommand);
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(CMailFolderSelectPage::kScanCommand, BN_CLICKED),
                      (LPARAM)scan);
        EXPECT_EQ(Page(), (int)expectedScanPage);
        EXPECT_EQ(frame->GetHistoryCount(), historyBefore);
        EXPECT_STREQ(doc->m_engine.GetSourcePathText(), "E:\\");
        for (int n = 0; n < 3000 && Page() != IDD_PAGE_MAIL_STORES; ++n) {
            winui::test::PumpAll();
            usleep(2000);
        }
        EXPECT_EQ(Page(), IDD_PAGE_MAIL_STORES);
        return dynamic_cast<CMailStoreListPage*>(CurrentPage());
    }

    TempDir dir;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
};

std::vector<std::string> FilesInFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string WindowText(HWND hwnd)
{
    char text[4096] = {};
    ::GetWindowText(hwnd, text, sizeof text);
    return text;
}

// The page text of each mail client, as the RTF of that client shows in a
// rich edit of its own; another mode leaves the text empty. Explorer view
// works before any drive is chosen and keeps page 244 to come back to.
TEST_F(MailPagesFlow, PageTextFollowsTheClientAndExplorerViewPushesTheFileList)
{
    ScopedDriveTable table(dir.File("drives.txt"), "drive C type=fixed folder=" + dir.Path() + " fs=NTFS\n");
    const std::map<int, UINT> texts = {
        {1019, IDR_RTF_BECKY},  {1020, IDR_RTF_OUTLOOK_EXPRESS}, {1021, IDR_RTF_THUNDERBIRD},
        {1022, IDR_RTF_EUDORA}, {1064, IDR_RTF_OUTLOOK},
    };
    for (const auto& [mode, rtf] : texts) {
        SCOPED_TRACE(mode);
        CMailFolderSelectPage* page = OpenMailFolderPage(mode);
        ASSERT_NE(page, nullptr);
        CRichEditCtrl reference;
        ASSERT_TRUE(reference.Create(ES_MULTILINE | WS_CHILD, CRect(0, 0, 270, 270), frame.get(), 4000));
        ShowPageText(reference, rtf);
        std::string want = WindowText(reference.m_hWnd);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(WindowText(::GetDlgItem(page->m_hWnd, kPageTextId)), want);
        reference.DestroyWindow();
        if (mode == 1064)
            Grab("page-244-mail-folder");

        // Explorer view before any choice: page 243, with 244 kept in the history.
        EXPECT_FALSE(Enabled(CMailFolderSelectPage::kScanCommand));
        ClickCentre(CMailFolderSelectPage::kExplorerViewCommand);
        EXPECT_EQ(Page(), IDD_PAGE_OFFICE_FILES);
        ASSERT_GE(frame->GetHistoryCount(), 2);
        EXPECT_EQ(Top(), IDD_PAGE_OFFICE_FILES);
        EXPECT_EQ(frame->GetHistoryEntry(frame->GetHistoryCount() - 2), IDD_PAGE_MAIL_FOLDER);
        ClickCentre(kPageBackId);
        EXPECT_EQ(Page(), IDD_PAGE_MAIL_FOLDER);
        frame->DestroyWindow();
    }
    EXPECT_EQ(CMailFolderSelectPage::PageTextOfMode(1013), 0u);
    EXPECT_EQ(CMailFolderSelectPage::PageTextOfMode(1023), 0u);
    doc = std::make_unique<CCorvessaDoc>();
    doc->m_mode = 1013;
    frame = std::make_unique<CWizardFrameDlg>(nullptr);
    ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
    ASSERT_EQ(frame->ShowWizardPage(IDD_PAGE_MAIL_FOLDER, FALSE), 1);
    EXPECT_EQ(WindowText(::GetDlgItem(CurrentPage()->m_hWnd, kPageTextId)), "") << "no mail client: no text";
}

// Thunderbird mode on a FAT image holding the stores of three clients: the
// FAT walk lists the Thunderbird-style mailboxes only, deleted ones too; the
// size header sorts one way, then the other, and the direction stays for the
// result pages; typing finds the longest shared prefix; Next needs a focused
// row; Next and a double click open the store and go to the mail scan.
TEST_F(MailPagesFlow, ThunderbirdStoresOnAFatImage)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mtools missing";
    const std::map<std::string, std::string> files = {
        {"Inbox", Mailbox("From - ", 3)},
        {"Sent", Mailbox("From - ", 40)},
        {"Archive", Mailbox("From - ", 12)},
        {"Archive2007", Mailbox("From - ", 25)},
        {"Drafts", Mailbox("From - ", 6)},
        {"In.mbx", Mailbox("From ???@??? ", 5)},
        {"Out.mbx", Mailbox("From ???@??? ", 7)},
        {"outlook.pst", std::string("!BDN") + std::string(2000, '\0')},
        {"notes.txt", "not a mailbox\r\n"},
    };
    for (const auto& [name, text] : files)
        ASSERT_TRUE(WriteHostFile(dir.File(name), text));
    ASSERT_EQ(RunTool("set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() +
                      "'; mkfs.fat -C -F 16 -s 2 -n MAIL fat.img 8192 >/dev/null; "
                      "mmd -i fat.img ::/Mail ::/Eudora ::/Outlook; "
                      "for f in Inbox Sent Archive Archive2007 Drafts notes.txt; do mcopy -i fat.img $f ::/Mail/$f; done; "
                      "mcopy -i fat.img In.mbx Out.mbx ::/Eudora/; mcopy -i fat.img outlook.pst ::/Outlook/; "
                      "mdel -i fat.img ::/Mail/Drafts ::/Eudora/Out.mbx"),
              0);
    ScopedDriveTable table(dir.File("drives.txt"),
                           "drive C type=fixed folder=" + dir.Path() + " fs=NTFS\n"
                           "drive E type=fixed image=" + dir.File("fat.img") + " label=MAIL fs=FAT\n");

    for (const bool byDoubleClick : {false, true}) {
        SCOPED_TRACE(byDoubleClick ? "double click" : "Next");
        CMailFolderSelectPage* folderPage = OpenMailFolderPage(1021);
        ASSERT_NE(folderPage, nullptr);
        CMailStoreListPage* page = ScanDriveE(folderPage, IDD_PAGE_FAT_SCAN);
        ASSERT_NE(page, nullptr);
        CFileRecordList* shown = page->GetShownList();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, doc->m_currentList);
        EXPECT_EQ(shown, &doc->m_netscapeStores);
        CListCtrl& list = page->GetList();
        ASSERT_EQ(list.GetItemCount(), shown->GetCount());

        // The client's mailboxes, the deleted one too (by its long name).
        std::map<std::string, ULONGLONG> listed;
        std::vector<std::string> deleted;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            listed[std::string(list.GetItemText(i, 0))] = shown->GetAt(i)->m_size;
            if (doc->IsEntryDeleted(shown->GetAt(i)))
                deleted.push_back(list.GetItemText(i, 0).GetString());
        }
        const std::map<std::string, ULONGLONG> expected = {
            {"Archive", files.at("Archive").size()},     {"Archive2007", files.at("Archive2007").size()},
            {"Inbox", files.at("Inbox").size()},         {"Sent", files.at("Sent").size()},
            {"Drafts", files.at("Drafts").size()},
        };
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(deleted, std::vector<std::string>{"Drafts"});
        // Sorted by name at first; the folder column is the source and the folder.
        EXPECT_EQ(std::string(list.GetItemText(0, 0)), "Archive");
        EXPECT_EQ(std::string(list.GetItemText(0, 4)), "E:\\Mail");
        EXPECT_FALSE(Enabled(CMailStoreListPage::kNextCommand));
        if (!byDoubleClick)
            Grab("page-248-mail-stores");

        // The size header: ascending (the direction kept), then descending.
        HWND header = (HWND)::SendMessage(list.m_hWnd, LVM_GETHEADER, 0, 0);
        ASSERT_NE(header, nullptr);
        RECT size{};
        ::SendMessage(header, HDM_GETITEMRECT, 1, (LPARAM)&size);
        auto sizes = [&] {
            std::vector<ULONGLONG> out;
            for (int i = 0; i < shown->GetCount(); ++i)
                out.push_back(shown->GetAt(i)->m_size);
            return out;
        };
        winui::test::Click(header, (size.left + size.right) / 2, (size.top + size.bottom) / 2);
        winui::test::PumpAll();
        std::vector<ULONGLONG> up = sizes();
        EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
        EXPECT_EQ(ResultSortColumn(), 1);
        EXPECT_EQ(ResultSortDirection(), 1);
        winui::test::Click(header, (size.left + size.right) / 2, (size.top + size.bottom) / 2);
        winui::test::PumpAll();
        std::vector<ULONGLONG> down = sizes();
        EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
        EXPECT_EQ(down.front(), files.at("Sent").size());
        EXPECT_EQ(ResultSortDirection(), 2);

        // Typing: the row with the longest prefix, not the first that shares some.
        ::SetFocus(list.m_hWnd);
        winui::test::Type(list.m_hWnd, "ARCHIVE2");
        winui::test::PumpAll();
        int focused = list.GetNextItem(-1, LVNI_FOCUSED);
        ASSERT_GE(focused, 0);
        EXPECT_STREQ(shown->GetAt(focused)->GetName(), "Archive2007");
        EXPECT_TRUE(Enabled(CMailStoreListPage::kNextCommand));

        // Next enabled but no focused row: nothing.
        list.SetItemState(focused, 0, LVIS_FOCUSED | LVIS_SELECTED);
        winui::test::PumpAll();
        ASSERT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), -1);
        ClickCentre(CMailStoreListPage::kNextCommand);
        EXPECT_EQ(Page(), IDD_PAGE_MAIL_STORES);

        // The chosen store opened for the mail scan, page 248 not kept.
        int sent = -1;
        for (int i = 0; i < shown->GetCount(); ++i)
            if (std::string(shown->GetAt(i)->GetName()) == "Sent")
                sent = i;
        ASSERT_GE(sent, 0);
        const int historyBefore = frame->GetHistoryCount();
        if (byDoubleClick) {
            DoubleClickRow(list, sent);
        } else {
            ClickRow(list, sent);
            ClickCentre(CMailStoreListPage::kNextCommand);
        }
        // The scan page (never kept) read the store and handed over to the
        // result page, which is pushed.
        EXPECT_EQ(Page(), IDD_PAGE_MAIL_RESULT);
        EXPECT_EQ(frame->GetHistoryCount(), historyBefore + 1);
        EXPECT_EQ(Top(), IDD_PAGE_MAIL_RESULT);
        EXPECT_EQ(GetMailResultModel().messages.GetCount(), 40);
        EXPECT_STREQ(doc->m_currentRecord.GetName(), "Sent");
        std::string head(files.at("Sent").size(), '\0');
        doc->m_entryReader.Seek(0);
        EXPECT_EQ(doc->m_entryReader.Read(head.data(), (DWORD)head.size()), (DWORD)head.size());
        EXPECT_EQ(head, files.at("Sent")) << "the store's own bytes through the document's reader";
        EXPECT_EQ(ResultSortDirection(), 2) << "the result pages keep the direction";
        EXPECT_EQ(ResultSortColumn(), 1);
        frame->DestroyWindow();
    }
}

// Scan on an NTFS drive goes to the scan page without keeping page 244; the
// store list of a scan that found nothing is empty and Next stays disabled.
TEST_F(MailPagesFlow, ScanOnAnNtfsDriveGoesToTheScanPage)
{
    std::string image = SharedFixturePath("ntfs-basic.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    ScopedDriveTable table(dir.File("drives.txt"), "drive E type=fixed image=" + image + " fs=NTFS\n");
    CMailFolderSelectPage* folderPage = OpenMailFolderPage(1020);
    ASSERT_NE(folderPage, nullptr);
    CMailStoreListPage* page = ScanDriveE(folderPage, IDD_PAGE_SCAN_PROGRESS);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(doc->m_volume->m_fsCode, FS_NTFS);
    EXPECT_EQ(page->GetShownList(), &doc->m_dbxStores);
    EXPECT_EQ(page->GetList().GetItemCount(), doc->m_dbxStores.GetCount());
    if (doc->m_dbxStores.GetCount() == 0) {
        page->Next();
        EXPECT_EQ(Page(), IDD_PAGE_MAIL_STORES);
        EXPECT_FALSE(Enabled(CMailStoreListPage::kNextCommand));
    }
}


// A Thunderbird mailbox with deleted messages, as a person works through
// the e-mail task: the store chosen on page 248, read by page 249 (the
// animation at most one frame a second, the bar never past its total),
// shown on page 250 (tree counts, list, preview), the selected messages
// recovered into a folder of another drive as their stored bytes, then
// Done back to the main menu. Cancel on the scan page still reaches the
// result page.
TEST_F(MailPagesFlow, TheMailTaskEndToEndOnAFatImage)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mtools missing";
    // Status 0008 marks a message deleted (expunged).
    std::string inbox;
    std::vector<std::string> stored;
    for (int i = 0; i < 12; ++i) {
        std::string message = "From - Mon Jan  1 10:00:00 2024\r\nX-Mozilla-Status: " +
                              std::string(i % 3 == 0 ? "0008" : "0001") + "\r\nFrom: sender" + std::to_string(i) +
                              "@example.jp\r\nSubject: message " + std::to_string(i) +
                              "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n\r\nbody of message " +
                              std::to_string(i) + "\r\n\r\n";
        stored.push_back(message);
        inbox += message;
    }
    ASSERT_TRUE(WriteHostFile(dir.File("Inbox"), inbox));
    mkdir(dir.File("out").c_str(), 0755);
    ASSERT_EQ(RunTool("set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() +
                      "'; mkfs.fat -C -F 16 -s 2 -n MAIL fat.img 8192 >/dev/null; mmd -i fat.img ::/Mail; "
                      "mcopy -i fat.img Inbox ::/Mail/"),
              0);
    ScopedDriveTable table(dir.File("drives.txt"),
                           "drive C type=fixed folder=" + dir.Path() + " fs=NTFS\n"
                           "drive E type=fixed image=" + dir.File("fat.img") + " label=MAIL fs=FAT\n"
                           "drive F type=fixed folder=" + dir.File("out") + " fs=NTFS\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    SYSTEMTIME start{2026, 1, 1, 5, 9, 0, 0, 0};

    for (const char* pass : {"read", "cancel"}) {
        SCOPED_TRACE(pass);
        const std::string kind = pass;
        CMailFolderSelectPage* folderPage = OpenMailFolderPage(1021);
        ASSERT_NE(folderPage, nullptr);
        CMailStoreListPage* page = ScanDriveE(folderPage, IDD_PAGE_FAT_SCAN);
        ASSERT_NE(page, nullptr);
        CFileRecordList* shown = page->GetShownList();
        int row = -1;
        for (int i = 0; i < shown->GetCount(); ++i)
            if (std::string(shown->GetAt(i)->GetName()) == "Inbox")
                row = i;
        ASSERT_GE(row, 0);
        // Choose the store: the scan page comes; run it under the test's clock.
        auto clock = std::make_unique<winui::test::TestClock>(start);
        CListCtrl& list = page->GetList();
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        HWND next = ::GetDlgItem(page->m_hWnd, CMailStoreListPage::kNextCommand);
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(CMailStoreListPage::kNextCommand, BN_CLICKED),
                      (LPARAM)next);
        ASSERT_EQ(Page(), IDD_PAGE_MAIL_SCAN);
        auto* scan = dynamic_cast<CMailScanPage*>(CurrentPage());
        ASSERT_NE(scan, nullptr);
        Grab(("page-249-mail-scan-" + kind).c_str());
        prompt.Clear();
        if (kind == "cancel")
            ClickCentre(CMailScanPage::IDC_CANCEL_SCAN);
        for (int n = 0; n < 200 && Page() == IDD_PAGE_MAIL_SCAN; ++n) {
            clock->Advance(10);
            winui::test::PumpAll();
        }
        clock.reset();
        ASSERT_EQ(Page(), IDD_PAGE_MAIL_RESULT);
        auto* result = dynamic_cast<CMailResultPage*>(CurrentPage());
        ASSERT_NE(result, nullptr);
        CMailResultModel& model = GetMailResultModel();
        EXPECT_TRUE(prompt.Shown().empty());
        if (kind == "cancel") {
            // Cancelled before the first message: what was found is shown.
            EXPECT_EQ(result->m_list.GetItemCount(), model.messages.GetCount());
            Grab("page-250-mail-result-after-cancel");
            frame->DestroyWindow();
            continue;
        }
        ASSERT_EQ(model.messages.GetCount(), 12);
        EXPECT_EQ(result->m_list.GetItemCount(), 12);
        auto treeText = [&](HTREEITEM item) { return AnsiToUtf8(result->m_tree.GetItemText(item).GetString()); };
        EXPECT_EQ(treeText(result->m_allItem), "すべてのﾒｯｾｰｼﾞ (12)");
        EXPECT_EQ(treeText(result->m_liveItem), "通常のﾒｯｾｰｼﾞ (8)");
        EXPECT_EQ(treeText(result->m_deletedItem), "削除ﾒｯｾｰｼﾞ (4)");
        // Preview and Recover wait for a selection (the list selects its first row).
        result->m_list.SetItemState(-1, 0, LVIS_SELECTED);
        winui::test::PumpAll();
        EXPECT_FALSE(Enabled(CMailResultPage::IDC_PREVIEW));
        EXPECT_FALSE(Enabled(CMailResultPage::IDC_RECOVER));
        ClickRow(result->m_list, 3);
        EXPECT_TRUE(Enabled(CMailResultPage::IDC_PREVIEW));
        EXPECT_TRUE(Enabled(CMailResultPage::IDC_RECOVER));
        const std::string preview = WindowText(result->m_preview.m_hWnd);
        EXPECT_NE(preview.find("body of message"), std::string::npos) << preview;
        Grab("page-250-mail-result");

        // Recover two rows (one deleted) into F:\ : the stored bytes.
        result->m_list.SetItemState(-1, 0, LVIS_SELECTED);
        result->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        result->m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        {
            winui::test::ScriptedFolderBrowser browser;
            browser.Choose("F:\\");
            ClickCentre(CMailResultPage::IDC_RECOVER);
        }
        std::vector<std::string> written;
        for (const std::string& name : FilesInFolder(dir.File("out")))
            written.push_back(ReadHostFile(dir.File("out/" + name)));
        ASSERT_EQ(written.size(), 2u);
        for (const std::string& bytes : written) {
            bool found = false;
            for (const std::string& message : stored)
                found = found || bytes == message;
            EXPECT_TRUE(found) << bytes;
        }

        // Done: the main menu again.
        ClickCentre(CMailResultPage::IDC_DONE);
        EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
        Grab("page-main-menu-after-mail-task");
        frame->DestroyWindow();
    }
}

} // namespace
