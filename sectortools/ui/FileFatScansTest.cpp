// The file FAT window's scans over a mkfs.fat image holding a JPEG made by
// ImageMagick, a real Word document and a one-cluster file: the context-menu
// item named after the detected type, greyed with the cursor past the list;
// the launchers' refusals and answers; the chain search they open; the
// window's context menu with the chain navigation and the document check.
#include "sectortools/ui/FileFatDlg.h"

#include "core/DiskVolume.h"
#include "core/ui/ModalScriptForTest.h"
#include "doctext/HwpDocumentTextService.h"
#include "filetypes/FileTypeRegistry.h"
#include "office/Ole2DocumentChecks.h"
#include "platform/afx/ui/Menu.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/Menu.h"
#include "resources/resource.h"
#include "sectortools/ui/ClusterRangeDlg.h"
#include "sectortools/ui/FatImageForTest.h"
#include "sectortools/ui/SectorImageForTest.h"
#include "testsupport/Fixtures.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds a small FAT image for each test and drives the real file FAT window over it. Prompts are
// answered by the script in prompt, and Launch catches the search dialog, so nothing waits for a
// user.
class FileFatScansTest : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        // A skip leaves only SetUp; the test body is not run, but TearDown still is, and so it has
        // to cope with a fixture that is half set up.
        if (!HaveFatTools() || RunTool("command -v convert >/dev/null") != 0)
            GTEST_SKIP() << "mtools or ImageMagick missing";
        RegisterOle2DocumentChecks();
        RegisterDocumentTextService();
        doc.SetFileTypeRegistry(&types);
        const std::string fixtures = SharedFixtureDir();
        if (fixtures.empty())
            GTEST_SKIP() << "no shared fixtures";
        // One sector per cluster makes even small files span many clusters, which the list tests
        // need, while the 300 bytes of one.bin fit in a single 512-byte cluster. The fixed seed
        // keeps the noise picture the same between runs.
        ASSERT_EQ(InImageFolder("export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                                "convert -seed 3 -size 64x64 xc: +noise Random -quality 90 pic.jpg && "
                                "cp '" + fixtures + "/real/office/hachoir_radpoor.doc' w.doc && chmod u+w w.doc && "
                                "head -c 300 /dev/urandom > one.bin && "
                                "mcopy -i f.img pic.jpg w.doc one.bin ::/"),
                  0);
        g_currentFatCopy = 0;
        ASSERT_TRUE(Open());
        prompt.AnswerAll(IDOK);
    }
    void TearDown() override
    {
        // The window goes first, while the services and the image it works on still exist. The
        // handle is null when SetUp skipped or the test never called Show.
        if (fat.m_hWnd)
            fat.DestroyWindow();
        // This global outlives the fixture, so the value given in SetUp must not leak into the
        // next test.
        g_currentFatCopy = -1;
        UnregisterOle2DocumentChecks();
        SectorImageTest::TearDown();
    }
    // Points the map at a file and reloads its list. The document and record must be in place
    // before Create and Reset. The window is created on the first call and reused after that, so
    // later files only go through Reset. A failed ASSERT returns from Show alone, and the calling
    // test goes on.
    void Show(const char* name)
    {
        fat.m_map.m_doc = &doc;
        fat.m_map.m_record = const_cast<CFileRecord*>(Record(name));
        ASSERT_NE(fat.m_map.m_record, nullptr) << name;
        if (!fat.m_hWnd)
            ASSERT_TRUE(fat.Create(IDD_FILE_FAT, nullptr));
        fat.m_map.Reset();
        fat.ShowWindow(SW_SHOWNA);
        winui::test::PumpAll();
        ASSERT_FALSE(fat.m_map.m_list.empty());
    }
    // Reduces the prompts shown so far to their string ids, in the order they appeared.
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> ids;
        for (const auto& m : prompt.Shown())
            ids.push_back(m.stringId);
        return ids;
    }
    // What the chain search was opened with.
    struct Opened {
        // Stays false when the launcher opens no dialog, which is how the refusal test tells the
        // two outcomes apart.
        bool shown = false;
        std::string extension;
        DWORD count = 0, position = 0;
        int mode = 0;
        CFileFatDlg* fatDialog = nullptr;
    };
    // Runs a launcher; a chain search it opens is read and cancelled.
    Opened Launch(std::function<void()> launcher)
    {
        // The search dialog is a local of RunChainSearch and is gone once the launcher returns, so
        // its values are copied out while DoModal is still running. Ending it with IDCANCEL lets
        // the launcher return without a search being started from here.
        Opened opened;
        ModalScript script;
        script.Then([&](CDialog& d) {
            auto* search = dynamic_cast<CClusterRangeDlg*>(&d);
            ASSERT_NE(search, nullptr);
            opened.shown = true;
            CString text;
            search->GetDlgItemText(IDC_CHAIN_EXTENSION, text);
            opened.extension = text.GetString();
            opened.count = search->m_clusterCount;
            opened.position = search->m_position;
            opened.mode = search->m_mode;
            opened.fatDialog = search->m_fatDialog;
            search->EndDialog(IDCANCEL);
        });
        launcher();
        return opened;
    }
    // A pop-up of twelve plain items, as the window's menu has.
    static void MakeMenu(CMenu& menu)
    {
        ASSERT_TRUE(menu.CreatePopupMenu());
        // Ids follow positions: the item at position 11 has id 111, which lets the tests see
        // whether an item was replaced.
        for (UINT i = 0; i < 12; ++i)
            menu.AppendMenu(MF_STRING, 100 + i, ("item " + std::to_string(i)).c_str());
    }
    CFileTypeRegistry types;
    ScriptedPrompt prompt;
    CFileFatDlg fat;
};

// The last of the twelve items is the one that gets replaced. For one.bin, whose random bytes
// match no type, it must keep its text and id.
TEST_F(FileFatScansTest, ContextMenuItemNamesTheDetectedType)
{
    struct Case {
        const char* file;
        BOOL placed;
        const char* text;
    };
    const Case cases[] = {
        {"pic.jpg", TRUE, "JPG"},
        {"w.doc", TRUE, "DOC"},
        {"one.bin", FALSE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Show(c.file);
        CMenu menu;
        MakeMenu(menu);
        EXPECT_EQ(fat.m_map.PrepareContextMenu(&menu), c.placed);
        // Still twelve: the item is changed in place and not appended.
        EXPECT_EQ(menu.GetMenuItemCount(), 12u);
        CString text;
        menu.GetMenuString(11, text, MF_BYPOSITION);
        // This default holds when no type is detected; otherwise the format string is filled with
        // the type's name.
        CString expected = "item 11";
        if (c.text) {
            CString format = LoadStringText(51791).c_str();
            expected.Format(format.GetString(), c.text);
        }
        EXPECT_STREQ(text.GetString(), expected.GetString());
        EXPECT_EQ(menu.GetMenuItemID(11), c.placed ? (UINT)ID_FILE_FAT_SCAN_TYPE : 111u);
        EXPECT_EQ(menu.GetMenuState(11, MF_BYPOSITION) & MF_GRAYED, 0u) << "the cursor is on the list";
        // The neighbour keeps its id, so nothing but the last item was touched.
        EXPECT_EQ(menu.GetMenuItemID(10), 110u);
        menu.DestroyMenu();
    }
    // The cursor on the cell after the list: the item is greyed.
    Show("pic.jpg");
    // Taken before the removal shrinks the list. With 40 clusters the cursor goes to 39, and after
    // cell 39 is removed the size is 39 as well, which puts the cursor just past the end. The type
    // is still detected, so the item is placed but greyed.
    const ULONGLONG last = fat.m_map.m_list.size() - 1;
    fat.m_map.GoTo(last);
    fat.m_map.RemoveRange(last, 1);
    CMenu menu;
    MakeMenu(menu);
    EXPECT_TRUE(fat.m_map.PrepareContextMenu(&menu));
    EXPECT_NE(menu.GetMenuState(11, MF_BYPOSITION) & MF_GRAYED, 0u);
    menu.DestroyMenu();
}

// Each case must end in exactly one message and no search dialog.
TEST_F(FileFatScansTest, LaunchersRefuseOrAnswerWithoutASearch)
{
    struct Case {
        const char* name;
        const char* file;
        void (CFileFatMapCtrl::*launcher)();
        UINT message;
    };
    // The order of the launchers' checks decides the messages. The XLS launcher answers 51336 for
    // a Word document because soundness is tested before the recogniser matters, and one.bin gets
    // 51353 because its length is tested before its content.
    const Case cases[] = {
        {"sound document, detected type", "w.doc", &CFileFatMapCtrl::ScanForDetectedType, 51336},
        {"sound document, DOC", "w.doc", &CFileFatMapCtrl::ScanForDoc, 51336},
        {"sound document, XLS", "w.doc", &CFileFatMapCtrl::ScanForXls, 51336},
        {"no OLE2 signature, DOC", "pic.jpg", &CFileFatMapCtrl::ScanForDoc, 51339},
        {"no OLE2 signature, PPT", "pic.jpg", &CFileFatMapCtrl::ScanForPpt, 51339},
        {"no OLE2 signature, BIFF", "pic.jpg", &CFileFatMapCtrl::ScanForBiff, 51339},
        {"one cluster, BIFF", "one.bin", &CFileFatMapCtrl::ScanForBiff, 51353},
        {"one cluster, HWP", "one.bin", &CFileFatMapCtrl::ScanForHwp, 51353},
        {"not an HWP document", "pic.jpg", &CFileFatMapCtrl::ScanForHwp, 51354},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.file);
        CMenu menu;
        MakeMenu(menu);
        fat.m_map.PrepareContextMenu(&menu);
        menu.DestroyMenu();
        // Drops whatever was shown while the window and menu were prepared, so that Messages holds
        // only what the launcher said.
        prompt.Clear();
        const Opened opened = Launch([&] { (fat.m_map.*c.launcher)(); });
        EXPECT_FALSE(opened.shown);
        // Comparing the whole list also catches a missing or a second prompt.
        EXPECT_EQ(Messages(), std::vector<UINT>{c.message});
        // Only the sound message is given its own caption by the launchers. The test for an empty
        // list keeps the index valid after a failed expectation above, which does not stop the
        // loop.
        if (c.message == 51336 && !prompt.Shown().empty())
            EXPECT_EQ(prompt.Shown()[0].caption, LoadStringText(51334));
    }
}

// Covers the way into the dialog: which recogniser, position, mode and owner each launcher passes
// on.
TEST_F(FileFatScansTest, LaunchersOpenTheChainSearchWithTheirType)
{
    // The JPEG with its list cut at the cursor's cell: its detected type.
    Show("pic.jpg");
    CMenu menu;
    MakeMenu(menu);
    ASSERT_TRUE(fat.m_map.PrepareContextMenu(&menu));
    menu.DestroyMenu();
    // Position 3 differs from the default 0, so the check below proves that the cursor is handed
    // over. The cluster count stays that of the full list.
    fat.m_map.GoTo(3);
    Opened opened = Launch([&] { fat.m_map.ScanForDetectedType(); });
    EXPECT_TRUE(opened.shown);
    EXPECT_EQ(opened.extension, ".JPG");
    EXPECT_EQ(opened.count, (DWORD)fat.m_map.m_list.size());
    EXPECT_EQ(opened.position, 3u);
    EXPECT_EQ(opened.mode, 4);
    EXPECT_EQ(opened.fatDialog, &fat);
    EXPECT_TRUE(Messages().empty());

    // The document with its clusters after the first in reverse order no
    // longer reads, but still begins with the compound-file signature.
    Show("w.doc");
    // A reference to the map's own list, so the reversal is what the launchers read. The first
    // cluster stays put because it holds the signature: a b c d becomes a d c b.
    std::vector<DWORD>& list = fat.m_map.m_list;
    // With only two clusters the reversal would change nothing, and the document would still be
    // sound.
    ASSERT_GE(list.size(), 10u);
    std::reverse(list.begin() + 1, list.end());
    const struct {
        void (CFileFatMapCtrl::*launcher)();
        const char* extension;
    } launchers[] = {
        {&CFileFatMapCtrl::ScanForDoc, ".DOC"},
        {&CFileFatMapCtrl::ScanForXls, ".XLS"},
        {&CFileFatMapCtrl::ScanForPpt, ".PPT"},
        {&CFileFatMapCtrl::ScanForBiff, ".BIFF"},
    };
    for (const auto& l : launchers) {
        SCOPED_TRACE(l.extension);
        prompt.Clear();
        opened = Launch([&] { (fat.m_map.*l.launcher)(); });
        EXPECT_TRUE(opened.shown);
        EXPECT_EQ(opened.extension, l.extension);
        // Nothing moved the cursor after Show loaded this file, unlike the JPEG above.
        EXPECT_EQ(opened.position, 0u);
        // Prints the id of the first unexpected message, with a guard because the text is only
        // wanted when there is one.
        EXPECT_TRUE(Messages().empty()) << (Messages().empty() ? 0 : Messages()[0]);
    }
}

} // namespace
