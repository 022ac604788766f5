// The mail tasks' drive page and store list through the wizard frame, driven
// by synthetic clicks and keys: the page text of each client, Explorer view,
// Scan on a FAT image made with mkfs.fat and mtools (stores of several
// clients, some deleted with mdel) and on the shared NTFS image, the store
// list sorted, searched by typing, and a store opened for the mail scan;
// then the e-mail task end to end for the store of every client, with the
// viewer, the attachments and the results file on page 250.
#include "core/DiskVolume.h"
#include "core/ui/DriveList.h"
#include "engine/CorvessaDoc.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/PstReaderService.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/RichEditCtrl.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/CommandOutput.h"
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
#include "mail/recovery/SaveOutlookAttach.h"
#include "platform/win32/CodePage.h"
#include "platform/winui/Menu.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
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
        // As the program's start registers them.
        RegisterMailStoreTests();
        RegisterPstReader();
    }
    void TearDown() override
    {
        winui::SetPopupMenuChooser(nullptr);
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
    CMailFolderSelectPage* OpenMailFolderPage(int clientButton, const std::string& grabs = "")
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
        if (!grabs.empty())
            Grab((grabs + "-1-main-menu").c_str());
        ClickCentre(1003);
        if (Page() != IDD_PAGE_MAIL_CLIENT)
            return nullptr;
        if (!grabs.empty())
            Grab((grabs + "-2-page-215-mail-client").c_str());
        ClickCentre(clientButton);
        if (Page() != IDD_PAGE_MAIL_FOLDER || doc->m_mode != (DWORD)clientButton)
            return nullptr;
        if (!grabs.empty())
            Grab((grabs + "-3-page-244-mail-folder").c_str());
        return dynamic_cast<CMailFolderSelectPage*>(CurrentPage());
    }
    // The row of drive E on page 244 clicked, then Scan; pumps until the
    // store list is shown.
    CMailStoreListPage* ScanDriveE(CMailFolderSelectPage* page, UINT expectedScanPage, const std::string& grabs = "")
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
        if (!grabs.empty())
            Grab((grabs + "-4-drive-scan").c_str());
        for (int n = 0; n < 3000 && Page() != IDD_PAGE_MAIL_STORES; ++n) {
            winui::test::PumpAll();
            usleep(2000);
        }
        EXPECT_EQ(Page(), IDD_PAGE_MAIL_STORES);
        return dynamic_cast<CMailStoreListPage*>(CurrentPage());
    }

    // The store of that name chosen on page 248 (Next), read by page 249
    // under the test's clock (Cancel clicked at once when asked): the result
    // page it hands over to, or null.
    CMailResultPage* OpenStore(CMailStoreListPage* page, const std::string& name, const std::string& grabs,
                               bool cancel = false)
    {
        CFileRecordList* shown = page->GetShownList();
        int row = -1;
        for (int i = 0; shown && i < shown->GetCount(); ++i)
            if (shown->GetAt(i)->GetName() == name)
                row = i;
        EXPECT_GE(row, 0) << name;
        if (row < 0)
            return nullptr;
        auto clock = std::make_unique<winui::test::TestClock>(SYSTEMTIME{2026, 1, 1, 5, 9, 0, 0, 0});
        ClickRow(page->GetList(), row);
        Grab((grabs + "-5-page-248-mail-stores").c_str());
        HWND next = ::GetDlgItem(page->m_hWnd, CMailStoreListPage::kNextCommand);
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(CMailStoreListPage::kNextCommand, BN_CLICKED),
                      (LPARAM)next);
        EXPECT_EQ(Page(), IDD_PAGE_MAIL_SCAN);
        if (Page() != IDD_PAGE_MAIL_SCAN)
            return nullptr;
        Grab((grabs + "-6-page-249-mail-scan").c_str());
        if (cancel)
            ClickCentre(CMailScanPage::IDC_CANCEL_SCAN);
        for (int n = 0; n < 3000 && Page() == IDD_PAGE_MAIL_SCAN; ++n) {
            clock->Advance(10);
            winui::test::PumpAll();
        }
        clock.reset();
        EXPECT_EQ(Page(), IDD_PAGE_MAIL_RESULT);
        return Page() == IDD_PAGE_MAIL_RESULT ? dynamic_cast<CMailResultPage*>(CurrentPage()) : nullptr;
    }
    // The list's context menu of a row, as a right click opens it, with
    // the given item chosen; the items' states as the menu showed them.
    std::map<UINT, bool> ChooseFromContextMenu(CMailResultPage* result, int row, UINT command)
    {
        std::map<UINT, bool> enabled;
        winui::SetPopupMenuChooser([&enabled, command](HMENU menu, HWND, int, int) -> UINT {
            for (int i = 0; i < GetMenuItemCount(menu); ++i)
                enabled[GetMenuItemID(menu, i)] = !(GetMenuState(menu, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
            return command;
        });
        RECT r{};
        result->m_list.EnsureVisible(row, FALSE);
        result->m_list.GetItemRect(row, &r, LVIR_BOUNDS);
        const LPARAM at = MAKELPARAM(r.left + 30, (r.top + r.bottom) / 2);
        ::SendMessage(result->m_list.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, at);
        ::SendMessage(result->m_list.m_hWnd, WM_RBUTTONUP, 0, at);
        winui::test::PumpAll();
        winui::SetPopupMenuChooser(nullptr);
        return enabled;
    }
    std::string TreeText(CMailResultPage* result, HTREEITEM item)
    {
        return item ? AnsiToUtf8(result->m_tree.GetItemText(item).GetString()) : std::string("(none)");
    }
    // The row of the message with that subject.
    int RowOfSubject(CMailResultPage* result, const std::string& subject)
    {
        for (size_t i = 0; i < result->m_list.Rows().size(); ++i) {
            const CMailMessageRecord* m = MailRecordAt(doc.get(), result->m_list.Rows()[i].messageIndex);
            if (m && subject == m->subject)
                return (int)i;
        }
        return -1;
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
        // Saved without the mailbox's separator line.
        stored.push_back(message.substr(message.find('\n') + 1));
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


std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(separator, at);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// What a peer reader found in a store: message counts, the stored text of
// each message and the folders with their counts ("NAME(N)", sorted).
struct StoreReference {
    int live = 0;
    int deleted = 0;
    std::set<std::string> texts;
    std::vector<std::string> folders;
};

// FILE.expect.tsv of make-scan-expectations.py (Python's mailbox and email
// readings): offset, size, deleted, then the header fields; the texts as
// they are saved.
StoreReference TsvReference(const std::string& store, const std::string& tsv)
{
    StoreReference r;
    for (const std::string& line : SplitText(ReadHostFile(tsv), '\n')) {
        std::vector<std::string> f = SplitText(line, '\t');
        if (f.size() < 7)
            continue;
        (f[2] == "0" ? r.live : r.deleted)++;
        std::string text = store.substr(std::stoul(f[0]), std::stoul(f[1]));
        // A mailbox message is saved without its "From " separator line.
        if (text.compare(0, 5, "From ") == 0)
            text.erase(0, text.find('\n') + 1);
        r.texts.insert(text);
    }
    return r;
}

// The stores of every mail client on one FAT image (mkfs.fat, mcopy): a
// Thunderbird mbox with deleted messages, an Eudora mailbox and a file of
// dot-terminated messages (Python's mailbox and email made them and tell
// what they hold), an Outlook Express folder of make-dbx.py (undbx reads
// it) and sample1.pst (readpst reads it). Each is chosen through its own
// client as a person works: main menu, client page, drive page, Scan,
// store list, scan page, result page with its tree counts, the preview
// and the viewer of a message, two rows recovered into a folder of another
// drive as the stored bytes, and Done back to the main menu.
TEST_F(MailPagesFlow, EveryClientsStoreThroughItsClientToTheResultPage)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mtools missing";
    const std::string pst = SharedFixturePath("real/mail/sample1.pst");
    if (pst.empty())
        GTEST_SKIP() << "no shared fixtures";
    const std::string made = dir.File("made");
    const std::string here = std::string(CORVESSA_SOURCE_DIR);
    const std::string q = "'" + made + "'";
    ASSERT_EQ(RunTool("set -e; /usr/bin/python3 '" + here + "/mail/stores/make-mail-messages.py' " + q +
                      " >/dev/null 2>&1; /usr/bin/python3 '" + here + "/mail/stores/make-mailboxes.py' " + q + " " +
                      q + "; /usr/bin/python3 '" + here + "/mail/stores/make-scan-expectations.py' " + q +
                      "; /usr/bin/python3 '" + here + "/testsupport/make-dbx.py' " + q +
                      "/folder.dbx >/dev/null"),
              0);
    ASSERT_EQ(RunTool("set -e; export MTOOLS_SKIP_CHECK=1; cd " + q +
                      "; mkfs.fat -C -F 16 -s 4 -n MAIL fat.img 16384 >/dev/null; "
                      "mmd -i fat.img ::/Mail ::/Eudora ::/Becky ::/Express ::/Outlook; "
                      "mcopy -i fat.img netscape.mbox ::/Mail/Inbox; mcopy -i fat.img eudora.mbx ::/Eudora/In.mbx; "
                      "mcopy -i fat.img messages.bmf ::/Becky/0001.bmf; mcopy -i fat.img folder.dbx ::/Express/Inbox.dbx; "
                      "mcopy -i fat.img '" + pst + "' ::/Outlook/sample1.pst"),
              0);

    // The peers' readings.
    std::map<std::string, StoreReference> refs;
    for (const char* file : {"netscape.mbox", "eudora.mbx", "messages.bmf"})
        refs[file] = TsvReference(ReadHostFile(made + "/" + file), made + "/" + file + ".expect.tsv");
    {
        StoreReference& dbx = refs["folder.dbx"];
        mkdir((made + "/undbx").c_str(), 0755);
        ASSERT_EQ(RunTool("undbx " + q + "/folder.dbx " + q + "/undbx >/dev/null 2>&1"), 0);
        for (const std::string& name : FilesInFolder(made + "/undbx/folder"))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0) {
                ++dbx.live;
                dbx.texts.insert(ReadHostFile(made + "/undbx/folder/" + name));
            }
        for (const std::string& line : SplitText(ReadHostFile(made + "/folder.dbx.tsv"), '\n'))
            if (line.rfind("deleted\t", 0) == 0)
                ++dbx.deleted;
        for (const std::string& name : FilesInFolder(made + "/folder.dbx.d"))
            dbx.texts.insert(ReadHostFile(made + "/folder.dbx.d/" + name));
    }
    {
        StoreReference& outlook = refs["sample1.pst"];
        mkdir((made + "/readpst").c_str(), 0755);
        // readpst names each folder it processes, then its count when it has items.
        const std::string log = CommandOutput("readpst -o " + q + "/readpst '" + pst + "' 2>/dev/null");
        std::map<std::string, int> counts;
        std::vector<std::string> order;
        for (const std::string& line : SplitText(log, '\n')) {
            const size_t open = line.find('"'), close = line.rfind('"');
            if (open == std::string::npos || close <= open)
                continue;
            const std::string name = line.substr(open + 1, close - open - 1);
            if (line.rfind("Processing Folder ", 0) == 0)
                order.push_back(name);
            else if (line.find(" items done") != std::string::npos)
                counts[name] = std::stoi(line.substr(close + 4));
        }
        for (const std::string& name : order)
            outlook.folders.push_back(name + "(" + std::to_string(counts[name]) + ")");
        std::sort(outlook.folders.begin(), outlook.folders.end());
        ASSERT_EQ(outlook.folders.size(), 2u) << log;
        const std::string count = CommandOutput(
            "/usr/bin/python3 -c \"import mailbox, glob, sys; print(sum(len(mailbox.mbox(f)) for f in "
            "glob.glob(sys.argv[1] + '/**/*.mbox', recursive=True)))\" " + q + "/readpst");
        ASSERT_FALSE(count.empty());
        outlook.live = std::stoi(count);
    }
    ASSERT_EQ(refs["folder.dbx"].live, 5);
    ASSERT_EQ(refs["sample1.pst"].live, 1);
    mkdir(dir.File("out").c_str(), 0755);
    ScopedDriveTable table(dir.File("drives.txt"),
                           "drive C type=fixed folder=" + dir.Path() + " fs=NTFS\n"
                           "drive E type=fixed image=" + made + "/fat.img label=MAIL fs=FAT\n"
                           "drive F type=fixed folder=" + dir.File("out") + " fs=NTFS\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);

    const struct {
        const char* client;
        int mode;
        CFileRecordList CCorvessaDoc::*stores;
        const char* storeName;
        const char* file;
        int storeType;
        // A dot-terminated store has no live/deleted split.
        bool split;
    } rows[] = {
        {"thunderbird", 1021, &CCorvessaDoc::m_netscapeStores, "Inbox", "netscape.mbox", MAIL_STORE_NETSCAPE, true},
        {"eudora", 1022, &CCorvessaDoc::m_eudoraStores, "In.mbx", "eudora.mbx", MAIL_STORE_EUDORA, true},
        {"becky", 1019, &CCorvessaDoc::m_bmfStores, "0001.bmf", "messages.bmf", MAIL_STORE_DOT_TERMINATED, false},
        {"express", 1020, &CCorvessaDoc::m_dbxStores, "Inbox.dbx", "folder.dbx", MAIL_STORE_DBX, true},
        {"outlook", 1064, &CCorvessaDoc::m_pstStores, "sample1.pst", "sample1.pst", MAIL_STORE_PST, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.client);
        const std::string grabs = std::string("mail-task-") + row.client;
        const StoreReference& ref = refs[row.file];
        prompt.Clear();
        CMailFolderSelectPage* folderPage = OpenMailFolderPage(row.mode, grabs);
        ASSERT_NE(folderPage, nullptr);
        CMailStoreListPage* storePage = ScanDriveE(folderPage, IDD_PAGE_FAT_SCAN, grabs);
        ASSERT_NE(storePage, nullptr);
        ASSERT_EQ(storePage->GetShownList(), &(doc.get()->*row.stores));
        CMailResultPage* result = OpenStore(storePage, row.storeName, grabs);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(prompt.Shown().empty()) << prompt.Shown()[0].stringId << " " << prompt.Shown()[0].text;
        CMailResultModel& model = GetMailResultModel();
        EXPECT_EQ(model.storeType, row.storeType);

        // The tree counts and the list against the peer's reading.
        const int total = ref.live + ref.deleted;
        EXPECT_EQ(model.messages.GetCount(), total);
        EXPECT_EQ(result->m_list.GetItemCount(), total);
        EXPECT_EQ(TreeText(result, result->m_allItem), "すべてのﾒｯｾｰｼﾞ (" + std::to_string(total) + ")");
        if (row.split) {
            EXPECT_EQ(TreeText(result, result->m_liveItem), "通常のﾒｯｾｰｼﾞ (" + std::to_string(ref.live) + ")");
            EXPECT_EQ(TreeText(result, result->m_deletedItem), "削除ﾒｯｾｰｼﾞ (" + std::to_string(ref.deleted) + ")");
        }
        if (!ref.folders.empty()) {
            std::vector<std::string> folders;
            for (HTREEITEM item = result->m_tree.GetChildItem(result->m_liveItem); item;
                 item = result->m_tree.GetNextSiblingItem(item))
                folders.push_back(TreeText(result, item));
            std::sort(folders.begin(), folders.end());
            EXPECT_EQ(folders, ref.folders);
        }
        Grab((grabs + "-7-page-250-mail-result").c_str());
        ASSERT_GE(result->m_list.GetItemCount(), 1);

        // The first row selected and previewed as the page shows; its
        // viewer on a double click.
        const CMailMessageRecord* first = MailRecordAt(doc.get(), result->m_list.Rows()[0].messageIndex);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(result->m_list.GetNextItem(-1, LVNI_SELECTED), 0);
        EXPECT_FALSE(WindowText(result->m_preview.m_hWnd).empty());
        EXPECT_TRUE(Enabled(CMailResultPage::IDC_PREVIEW));
        DoubleClickRow(result->m_list, 0);
        ASSERT_TRUE(result->m_viewer.m_hWnd);
        EXPECT_TRUE(result->m_viewer.IsWindowVisible());
        EXPECT_EQ(std::string(result->m_viewer.m_general.m_subject), std::string(first->subject));
        EXPECT_FALSE(WindowText(result->m_viewer.m_general.m_bodyEdit.m_hWnd).empty());
        winui::test::Grab(result->m_viewer.m_hWnd, winui::test::GrabPath(grabs + "-8-message-viewer"));
        result->m_viewer.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_EXIT, BN_CLICKED), 0);
        winui::test::PumpAll();
        EXPECT_FALSE(result->m_viewer.IsWindowVisible());

        // Recover the first rows into a folder of drive F: the stored bytes.
        const std::string out = dir.File("out/" + std::string(row.client));
        mkdir(out.c_str(), 0755);
        const int picked = std::min(2, result->m_list.GetItemCount());
        result->m_list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < picked; ++i)
            result->m_list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        {
            winui::test::ScriptedFolderBrowser browser;
            browser.Choose("F:\\" + std::string(row.client));
            ClickCentre(CMailResultPage::IDC_RECOVER);
        }
        const std::vector<std::string> written = FilesInFolder(out);
        EXPECT_EQ((int)written.size(), picked);
        for (const std::string& name : written) {
            const std::string bytes = ReadHostFile(out + "/" + name);
            EXPECT_FALSE(bytes.empty()) << name;
            if (!ref.texts.empty()) {
                EXPECT_EQ(ref.texts.count(bytes), 1u) << name << "\n" << bytes.substr(0, 300);
            }
        }

        ClickCentre(CMailResultPage::IDC_DONE);
        EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
        frame->DestroyWindow();
    }
}

// The page's window procedure while a save-attachments step runs: the
// page does the step, then the dialog is grabbed with what it logged.
WNDPROC g_resultPageProc = nullptr;
CMailResultPage* g_stepPage = nullptr;
std::vector<std::string> g_stepGrabs;

LRESULT CALLBACK GrabAfterAttachmentStep(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CallWindowProc(g_resultPageProc, hwnd, message, wParam, lParam);
    if (message == WM_COMMAND && g_stepPage && g_stepPage->m_attachDialog &&
        (LOWORD(wParam) == ID_MAIL_STEP_SAVE_ROWS || LOWORD(wParam) == ID_MAIL_STEP_SAVE_ALL_OF_ROWS)) {
        const std::string name = "mail-attachments-dialog-2006-step-" + std::to_string(LOWORD(wParam));
        winui::test::Grab(g_stepPage->m_attachDialog->m_hWnd, winui::test::GrabPath(name));
        g_stepGrabs.push_back(name);
    }
    return result;
}

// A Thunderbird store of messages with attachments (Python's email, mpack
// and uuencode made them, the reference decoders tell their bytes) through
// the wizard: on page 250 the viewer through the message menu, the
// attachments of one message (the attachment view's menu, dialog 2006 with
// step 2028) and of several (the message menu, dialog 2006 with step 2030)
// saved into drive F as the decoded bytes; the results saved through the
// command, then loaded after a cancelled scan of the same store.
TEST_F(MailPagesFlow, AttachmentsViewerAndResultsFileOnAThunderbirdStore)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mtools missing";
    const std::string made = dir.File("made");
    const std::string scripts = std::string(CORVESSA_SOURCE_DIR) + "/mail/recovery/scripts/";
    mkdir(made.c_str(), 0755);
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + scripts + "make-open-attachments.py' '" + made + "'"), 0);
    if (RunTool("/usr/bin/python3 '" + scripts + "make-attachment-messages.py' '" + made + "/att' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "encoders missing";
    // The four-attachment message and a plain one, then the mpack and the
    // uuencode messages, each behind its separator and status line.
    std::string box = ReadHostFile(made + "/open.mbox");
    for (const char* eml : {"mpack.eml", "uuencode.eml"})
        box += "From - Mon Jan  5 00:03:07 2004\r\nX-Mozilla-Status: 0001\r\n" + ReadHostFile(made + "/att/" + eml) +
               "\r\n";
    ASSERT_TRUE(WriteHostFile(made + "/Attach", box));
    ASSERT_EQ(RunTool("set -e; export MTOOLS_SKIP_CHECK=1; cd '" + made +
                      "'; mkfs.fat -C -F 16 -s 2 -n MAIL fat.img 8192 >/dev/null; mmd -i fat.img ::/Mail; "
                      "mcopy -i fat.img Attach ::/Mail/"),
              0);
    const std::string out = dir.File("out");
    mkdir(out.c_str(), 0755);
    ScopedDriveTable table(dir.File("drives.txt"),
                           "drive C type=fixed folder=" + dir.Path() + " fs=NTFS\n"
                           "drive E type=fixed image=" + made + "/fat.img label=MAIL fs=FAT\n"
                           "drive F type=fixed folder=" + out + " fs=NTFS\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    std::map<std::string, std::string> decoded;
    for (const char* name : {"report.pdf", "setup.exe", "notes.txt", "data.dat"})
        decoded[name] = ReadHostFile(made + "/" + name + ".expected");
    decoded["photo.jpg"] = ReadHostFile(made + "/att/ref-mpack/photo.jpg");
    decoded["table.xls"] = ReadHostFile(made + "/att/ref-uuencode/table.xls");

    CMailFolderSelectPage* folderPage = OpenMailFolderPage(1021);
    ASSERT_NE(folderPage, nullptr);
    CMailStoreListPage* storePage = ScanDriveE(folderPage, IDD_PAGE_FAT_SCAN);
    ASSERT_NE(storePage, nullptr);
    CMailResultPage* result = OpenStore(storePage, "Attach", "mail-attachments");
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->m_list.GetItemCount(), 4);
    const std::vector<std::string> tree = {TreeText(result, result->m_allItem), TreeText(result, result->m_liveItem),
                                           TreeText(result, result->m_deletedItem),
                                           TreeText(result, result->m_attachmentsItem)};
    EXPECT_EQ(tree, (std::vector<std::string>{"すべてのﾒｯｾｰｼﾞ (4)", "通常のﾒｯｾｰｼﾞ (4)", "削除ﾒｯｾｰｼﾞ (0)",
                                              "添付ﾌｧｲﾙ (6)"}));
    const int four = RowOfSubject(result, "four attachments");
    const int photo = RowOfSubject(result, "photo");
    const int tableRow = RowOfSubject(result, "table");
    const int plain = RowOfSubject(result, "no attachments");
    ASSERT_GE(std::min({four, photo, tableRow, plain}), 0);

    // The viewer through the message menu of one row.
    ClickRow(result->m_list, four);
    std::map<UINT, bool> menu = ChooseFromContextMenu(result, four, ID_MAIL_VIEW_MESSAGE);
    EXPECT_TRUE(menu[ID_MAIL_VIEW_MESSAGE]);
    EXPECT_TRUE(menu[ID_MAIL_SAVE_MESSAGE_ATTACHMENTS]);
    ASSERT_TRUE(result->m_viewer.m_hWnd);
    EXPECT_TRUE(result->m_viewer.IsWindowVisible());
    EXPECT_EQ(std::string(result->m_viewer.m_general.m_subject), "four attachments");
    EXPECT_NE(WindowText(result->m_viewer.m_general.m_bodyEdit.m_hWnd).find("See the attachments."), std::string::npos);
    winui::test::Grab(result->m_viewer.m_hWnd, winui::test::GrabPath("mail-attachments-message-viewer"));
    result->m_viewer.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_EXIT, BN_CLICKED), 0);
    winui::test::PumpAll();

    g_stepPage = result;
    g_stepGrabs.clear();
    g_resultPageProc =
        (WNDPROC)SetWindowLongPtr(result->m_hWnd, GWLP_WNDPROC, (LONG_PTR)GrabAfterAttachmentStep);

    // One message's attachments: two rows of the attachment view (step 2028).
    result->m_tree.SelectItem(result->m_attachmentsItem);
    winui::test::PumpAll();
    ASSERT_EQ(result->m_list.GetView(), kMailViewAttachments);
    Grab("mail-attachments-7-page-250-attachment-view");
    std::vector<int> picked;
    for (size_t i = 0; i < result->m_list.Rows().size(); ++i) {
        const std::string name = result->m_list.Rows()[i].name.GetString();
        if (name == "report.pdf" || name == "data.dat")
            picked.push_back((int)i);
    }
    ASSERT_EQ(picked.size(), 2u);
    result->m_list.SetItemState(-1, 0, LVIS_SELECTED);
    for (int r : picked)
        result->m_list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    mkdir((out + "/one").c_str(), 0755);
    {
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("F:\\one");
        menu = ChooseFromContextMenu(result, picked[0], ID_MAIL_SAVE_SELECTED_ITEMS);
    }
    EXPECT_FALSE(menu[ID_MAIL_OPEN_ATTACHMENT]) << "one attachment at a time";
    EXPECT_EQ(FilesInFolder(out + "/one"), (std::vector<std::string>{"data.dat", "report.pdf"}));
    for (const std::string& name : FilesInFolder(out + "/one"))
        EXPECT_EQ(ReadHostFile(out + "/one/" + name), decoded[name]) << name;

    // Several messages' attachments through the message menu (step 2030).
    result->m_tree.SelectItem(result->m_allItem);
    winui::test::PumpAll();
    result->m_list.SetItemState(-1, 0, LVIS_SELECTED);
    for (int r : {four, photo, tableRow})
        result->m_list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    mkdir((out + "/several").c_str(), 0755);
    {
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("F:\\several");
        menu = ChooseFromContextMenu(result, four, ID_MAIL_SAVE_MESSAGE_ATTACHMENTS);
    }
    EXPECT_TRUE(menu[ID_MAIL_SAVE_MESSAGE_ATTACHMENTS]);
    std::vector<std::string> all;
    for (const auto& [name, bytes] : decoded)
        all.push_back(name);
    EXPECT_EQ(FilesInFolder(out + "/several"), all);
    for (const std::string& name : FilesInFolder(out + "/several"))
        EXPECT_EQ(ReadHostFile(out + "/several/" + name), decoded[name]) << name;
    SetWindowLongPtr(result->m_hWnd, GWLP_WNDPROC, (LONG_PTR)g_resultPageProc);
    g_stepPage = nullptr;
    EXPECT_EQ(g_stepGrabs, (std::vector<std::string>{"mail-attachments-dialog-2006-step-2028",
                                                     "mail-attachments-dialog-2006-step-2030"}));

    // The results saved through the command (the extension added).
    {
        winui::test::ScriptedFileDialog dialog;
        dialog.Choose("F:\\results");
        result->SendMessage(WM_COMMAND, ID_MAIL_SAVE_RESULTS, 0);
    }
    ASSERT_FALSE(ReadHostFile(out + "/results.EIF").empty());
    ClickCentre(CMailResultPage::IDC_DONE);
    ASSERT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    frame->DestroyWindow();

    // Later the same store, its scan cancelled at once: loading the results
    // brings back the saved tree and rows, and the viewer shows a loaded row.
    folderPage = OpenMailFolderPage(1021);
    ASSERT_NE(folderPage, nullptr);
    storePage = ScanDriveE(folderPage, IDD_PAGE_FAT_SCAN);
    ASSERT_NE(storePage, nullptr);
    result = OpenStore(storePage, "Attach", "mail-results-file", true);
    ASSERT_NE(result, nullptr);
    ASSERT_LT(result->m_list.GetItemCount(), 4);
    {
        winui::test::ScriptedFileDialog dialog;
        dialog.Choose("F:\\results.EIF");
        result->SendMessage(WM_COMMAND, ID_MAIL_LOAD_RESULTS, 0);
    }
    EXPECT_EQ(result->m_list.GetItemCount(), 4);
    EXPECT_EQ((std::vector<std::string>{TreeText(result, result->m_allItem), TreeText(result, result->m_liveItem),
                                        TreeText(result, result->m_deletedItem),
                                        TreeText(result, result->m_attachmentsItem)}),
              tree);
    const int loaded = RowOfSubject(result, "photo");
    ASSERT_GE(loaded, 0);
    DoubleClickRow(result->m_list, loaded);
    ASSERT_TRUE(result->m_viewer.m_hWnd);
    EXPECT_EQ(std::string(result->m_viewer.m_general.m_subject), "photo");
    result->m_viewer.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_EXIT, BN_CLICKED), 0);
    winui::test::PumpAll();
    EXPECT_GE(RowOfSubject(result, "four attachments"), 0);
    Grab("mail-results-file-8-page-250-loaded");
    ClickCentre(CMailResultPage::IDC_DONE);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
}

} // namespace
