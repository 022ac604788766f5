// The lost-data task through the wizard frame: recover menu, the source page
// with drive E (a FAT image holding FLAC files written by sox and bitmaps
// written by ImageMagick, deleted with mdel), the carving scan, and page 255
// with one tree folder per found type; sorting, type-ahead, the header box,
// the preview, double clicks and recovery of finds and of a whole type folder.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "filetypes/FileTypeTestSupport.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "wizard/LostFileResultPage.h"
#include "wizard/ResultListState.h"
#include "wizard/WizardFrameDlg.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using filetypetest::Capture;
using filetypetest::FatFirstSector;

namespace {

class LostFileResultFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        FinishWindowTest();
        if (doc) {
            doc->SetFileTypeRegistry(nullptr);
            doc->SetCustomFormats(nullptr);
        }
        doc.reset();
    }
    int Page() const { return frame->GetCurrentPageId(); }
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
    void Grab(const char* name) { winui::test::Grab(frame->m_hWnd, winui::test::GrabPath(name)); }
    CCheckListCtrl& List() { return m_page->GetList(); }
    CResultFolderTree& Tree() { return m_page->GetTree(); }
    std::vector<std::string> ShownNames()
    {
        std::vector<std::string> names;
        CFileRecordList* list = doc->m_currentList;
        for (int i = 0; list && i < list->GetCount(); ++i)
            names.emplace_back(doc->GetDisplayName(list->GetAt(i)));
        return names;
    }
    void ClickColumn(int position)
    {
        RECT r{};
        List().m_header.GetItemRect(position, &r);
        winui::test::Click(List().m_header.m_hWnd, (r.left + r.right) / 2, 8);
        winui::test::PumpAll();
    }
    RECT RowRect(int row)
    {
        List().EnsureVisible(row, FALSE);
        winui::test::PumpAll();
        RECT r{};
        EXPECT_TRUE(List().GetItemRect(row, &r, LVIR_BOUNDS));
        return r;
    }
    void ClickBox(int row)
    {
        RECT r = RowRect(row);
        winui::test::Click(List().m_hWnd, 8, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    }
    void ClickRow(int row)
    {
        RECT r = RowRect(row);
        winui::test::Click(List().m_hWnd, 60, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    }
    void DoubleClickRow(int row)
    {
        ClickRow(row);
        RECT r = RowRect(row);
        LPARAM at = MAKELPARAM(60, (r.top + r.bottom) / 2);
        ::SendMessage(List().m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        ::SendMessage(List().m_hWnd, WM_LBUTTONUP, 0, at);
        winui::test::PumpAll();
    }
    int RowOf(const std::string& name)
    {
        std::vector<std::string> names = ShownNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return (int)i;
        return -1;
    }
    void ClearChecks()
    {
        for (int i = 0; i < List().GetItemCount(); ++i)
            List().SetItemState(i, 0, LVIS_SELECTED);
        winui::test::PumpAll();
    }

    TempDir dir;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
    CLostFileResultPage* m_page = nullptr;
};

TEST_F(LostFileResultFlow, FromTheRecoverMenuToRecoveredFindsByType)
{
    if (Capture("for t in mkfs.fat mcopy mdel sox convert istat fsstat; do command -v $t >/dev/null || echo $t; done") !=
        "")
        GTEST_SKIP() << "mkfs.fat, mtools, sox, ImageMagick or sleuthkit missing";
    const std::string image = dir.File("fat.img");
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() +
                      "'; mkdir dest dest2; for i in 1 2 3; do sox -n -r 8000 -c 1 -t flac S$i.FLA synth 0.$((i * 20)) "
                      "sine $((200 + i * 90)); done; convert -size 40x30 gradient:red-blue bmp3:P.BMP; "
                      "convert -size 90x70 gradient:green-yellow bmp3:Q.BMP; head -c 20000 "
                      "/usr/share/common-licenses/GPL-3 > KEEP.TXT; mkfs.fat -C -F 16 -s 4 fat.img 16000 >/dev/null; "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i fat.img S1.FLA KEEP.TXT P.BMP S2.FLA Q.BMP S3.FLA ::/"),
              0);
    std::string fsstat = Capture("fsstat '" + image + "'");
    size_t at = fsstat.find("Cluster Area: ");
    ASSERT_NE(at, std::string::npos);
    long long areaStart = std::atoll(fsstat.c_str() + at + 14);
    const std::vector<std::string> deleted = {"S1.FLA", "P.BMP", "S2.FLA", "Q.BMP", "S3.FLA"};
    std::map<std::string, std::string> originalOf; // found name -> original
    for (const std::string& name : deleted) {
        long long sector = FatFirstSector(image, "/" + name);
        ASSERT_GE(sector, areaStart) << name;
        bool bmp = name.find(".BMP") != std::string::npos;
        originalOf["#" + std::to_string((sector - areaStart) / 4 + 2) + (bmp ? ".BMP" : ".flac")] = name;
    }
    std::string remove = "MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "'";
    for (const std::string& name : deleted)
        remove += " ::/" + name;
    ASSERT_EQ(RunTool(remove), 0);

    ScopedDriveTable drives(dir.File("drives.txt"), "drive E type=fixed image=" + image +
                                                        " label=LOST fs=FAT\ndrive T type=fixed folder=" +
                                                        dir.File("dest") + " label=DEST fs=FAT\ndrive U type=fixed folder=" +
                                                        dir.File("dest2") + " label=DEST2 fs=FAT\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    ResultSortColumn() = 0;
    ResultSortDirection() = 1;
    LastDestinationFolder() = "";
    doc = std::make_unique<CCorvessaDoc>();
    // The user format "flac" (fixed size) beside the built-in types.
    CCustomFormatList formats;
    CFileTypeRegistry registry;
    {
        auto* flac = new CCustomFileFormat;
        snprintf(flac->m_name, sizeof flac->m_name, "%s", "flac");
        flac->m_size = 16384;
        CCustomSignature s;
        memcpy(s.m_pattern, "fLaC", 4);
        s.m_length = 4;
        s.m_connective = CUSTOM_FIRST;
        s.m_offset = 0;
        flac->AddSignature(s);
        formats.Add(flac);
    }
    doc->SetCustomFormats(&formats);
    doc->SetFileTypeRegistry(&registry);
    ASSERT_EQ(registry.RebuildTypeList(*doc), 1);

    frame = std::make_unique<CWizardFrameDlg>(nullptr);
    ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
    frame->ShowWindow(SW_SHOW);
    winui::test::PumpAll();
    ClickCentre(1002);
    ASSERT_EQ(Page(), IDD_PAGE_RECOVER_MENU);
    ClickCentre(1016);
    ASSERT_EQ(Page(), IDD_PAGE_LOST_SOURCE);
    EXPECT_EQ(doc->m_mode, 1016u);
    // What the source page does with drive E chosen: the drive opened, Scan.
    {
        CRecoveryEngine& engine = doc->m_engine;
        doc->ClearResults();
        engine.ResetSource();
        CDiskVolume* volume = engine.GetVolume();
        ASSERT_NE(volume, nullptr);
        volume->ResetSourceState(FALSE);
        engine.SetSource(SOURCE_LOGICAL, 'E', "E:\\");
        doc->m_volume = volume;
        ASSERT_EQ(volume->OpenSource("E:\\", SOURCE_LOGICAL), 1);
        volume->LoadAllocationTables();
        frame->SendMessage(WM_COMMAND, 0, 1028);
    }
    for (int n = 0; n < 3000 && Page() != IDD_PAGE_LOST_RESULT; ++n) {
        winui::test::PumpAll();
        usleep(2000);
    }
    ASSERT_EQ(Page(), IDD_PAGE_LOST_RESULT);
    m_page = dynamic_cast<CLostFileResultPage*>(CurrentPage());
    ASSERT_NE(m_page, nullptr);

    // One folder per type with finds, in the tree and in the list.
    HTREEITEM root = Tree().GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Tree().GetLostDataRoot(), root);
    EXPECT_STREQ(Tree().GetItemText(root), "E:\\");
    std::set<std::string> typeFolders;
    for (HTREEITEM c = Tree().GetChildItem(root); c; c = Tree().GetNextSiblingItem(c))
        typeFolders.insert((const char*)Tree().GetItemText(c));
    EXPECT_EQ(typeFolders, (std::set<std::string>{".BMP", ".flac"}));
    EXPECT_EQ(doc->m_currentList, &doc->m_fileTypeFolders);
    EXPECT_EQ(List().GetItemCount(), 2);
    Grab("lost-result-1-result-page");
    // The instruction band ends where the list does, inside the page's margin.
    RECT band{}, list{};
    ::GetWindowRect(::GetDlgItem(m_page->m_hWnd, 1038), &band);
    List().GetWindowRect(&list);
    EXPECT_EQ(band.left, list.left - 250);
    EXPECT_EQ(band.right, list.right);

    // A type folder's finds.
    HTREEITEM flac = Tree().FindChildByName(root, ".flac");
    HTREEITEM bmp = Tree().FindChildByName(root, ".BMP");
    Tree().SelectItem(flac);
    winui::test::PumpAll();
    EXPECT_EQ(List().GetItemCount(), 3);
    Tree().SelectItem(bmp);
    winui::test::PumpAll();
    ASSERT_EQ(List().GetItemCount(), 2);
    std::vector<std::string> bmps = ShownNames();
    EXPECT_EQ(std::set<std::string>(bmps.begin(), bmps.end()).size(), 2u);
    for (const std::string& name : bmps)
        EXPECT_EQ(originalOf.count(name), 1u) << name;
    Grab("lost-result-2-bitmaps");

    // Size twice: one way, then the other; the name header then keeps the flipped direction.
    ULONGLONG small = ReadHostFile(dir.File("P.BMP")).size(), large = ReadHostFile(dir.File("Q.BMP")).size();
    ASSERT_LT(small, large);
    ClickColumn(1);
    EXPECT_EQ(ResultSortDirection(), 1);
    EXPECT_EQ(doc->m_currentList->GetAt(0)->m_size, small);
    ClickColumn(1);
    EXPECT_EQ(ResultSortDirection(), 2);
    EXPECT_EQ(doc->m_currentList->GetAt(0)->m_size, large);
    ClickColumn(0);
    EXPECT_EQ(ResultSortColumn(), 0);
    EXPECT_EQ(ResultSortDirection(), 2);
    std::vector<std::string> descending = ShownNames();
    EXPECT_GT(descending[0], descending[1]);
    ClickColumn(0);
    EXPECT_EQ(ResultSortDirection(), 1);

    // Type-ahead: the row sharing the longest prefix with the typed text.
    Tree().SelectItem(flac);
    winui::test::PumpAll();
    std::vector<std::string> flacs = ShownNames();
    ASSERT_EQ(flacs.size(), 3u);
    LVFINDINFO find{};
    find.flags = LVFI_STRING;
    std::string typed = flacs[2].substr(0, flacs[2].size() - 3); // "#<cluster>.fl"
    find.psz = typed.c_str();
    EXPECT_EQ(List().FindItem(&find, -1), 2);
    ::SetFocus(List().m_hWnd);
    winui::test::Type(List().m_hWnd, flacs[1]);
    winui::test::PumpAll();
    EXPECT_EQ(List().GetNextItem(-1, LVNI_FOCUSED), 1);

    // A file row's double click does nothing; the Previewer follows the selection.
    HTREEITEM before = Tree().GetSelectedItem();
    DoubleClickRow(0);
    EXPECT_EQ(Tree().GetSelectedItem(), before);
    EXPECT_EQ(List().GetItemCount(), 3);
    ClearChecks();
    ClickBox(0);
    ClickCentre(1065);
    ASSERT_TRUE(m_page->IsPreviewerCreated());
    EXPECT_TRUE(::IsWindowVisible(m_page->GetPreviewer().m_hWnd));
    // A FLAC file is no kind the Previewer shows.
    CString unsupported;
    unsupported.LoadString(51610);
    ASSERT_NE(m_page->GetPreviewer().m_record, nullptr);
    EXPECT_EQ(m_page->GetPreviewer().m_record->GetName(), flacs[0]);
    EXPECT_STREQ(m_page->GetPreviewer().GetInfoText(), unsupported);
    List().SetItemState(0, 0, LVIS_SELECTED);
    List().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    winui::test::PumpAll();
    ASSERT_NE(m_page->GetPreviewer().m_record, nullptr);
    EXPECT_EQ(m_page->GetPreviewer().m_record->GetName(), flacs[2]);
    EXPECT_STREQ(m_page->GetPreviewer().GetInfoText(), unsupported);
    Grab("lost-result-3-preview");
    ::SendMessage(m_page->GetPreviewer().m_hWnd, WM_COMMAND, IDCANCEL, 0);
    winui::test::PumpAll();

    // The header box checks every find; the checked ones are recovered with
    // the originals' bytes (the measured bitmaps whole, the fixed-size finds
    // with what follows them).
    Tree().SelectItem(bmp);
    winui::test::PumpAll();
    winui::test::Click(List().m_header.m_hWnd, 10, 10);
    winui::test::PumpAll();
    EXPECT_EQ(List().GetSelectedCount(), 2u);
    {
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("T:\\");
        ClickCentre(1035);
        EXPECT_EQ(browser.Left(), 0u);
    }
    for (const std::string& name : ShownNames())
        EXPECT_EQ(ReadHostFile(dir.File("dest/" + name)), ReadHostFile(dir.File(originalOf[name]))) << name;
    Tree().SelectItem(flac);
    winui::test::PumpAll();
    ClearChecks();
    ClickBox(1);
    {
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("T:\\");
        ClickCentre(1035);
    }
    std::string recovered = ReadHostFile(dir.File("dest/" + flacs[1]));
    std::string original = ReadHostFile(dir.File(originalOf[flacs[1]]));
    // The fixed-size find ends where the next find starts.
    EXPECT_EQ(recovered.size(), 4096u);
    EXPECT_EQ(recovered.compare(0, original.size(), original), 0);
    EXPECT_FALSE(HostFileExists(dir.File("dest/" + flacs[0]))) << "not checked";

    // Back at the root, a type folder's double click opens it in the tree.
    Tree().SelectItem(root);
    winui::test::PumpAll();
    ASSERT_EQ(List().GetItemCount(), 2);
    DoubleClickRow(RowOf(".flac"));
    EXPECT_EQ(Tree().GetSelectedItem(), flac);
    EXPECT_EQ(ShownNames().size(), 3u);

    // Recovering a type folder writes its finds into a folder named by the
    // type, without the leading dot that would hide it.
    Tree().SelectItem(root);
    winui::test::PumpAll();
    ClearChecks();
    ClickBox(RowOf(".BMP"));
    {
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("U:\\");
        ClickCentre(1035);
    }
    for (const std::string& name : bmps)
        EXPECT_EQ(ReadHostFile(dir.File("dest2/BMP/" + name)), ReadHostFile(dir.File(originalOf[name]))) << name;
    EXPECT_FALSE(HostFileExists(dir.File("dest2/flac")));
    Grab("lost-result-4-after-recovery");

    ClickCentre(1037); // Done: back to the main menu
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
}

} // namespace
