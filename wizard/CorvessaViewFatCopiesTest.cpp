// The Tools menu's FAT copy choices over a mkfs.fat image: the file copy
// list opens over the focused file and sets the copy followed for found
// files, the folder choice the copy followed for folders.
#include "wizard/CorvessaView.h"

#include "platform/winui/Menu.h"
#include "resources/resource.h"
#include "sectortools/ui/FatCopyListDlg.h"
#include "sectortools/ui/FolderFatCopyDlg.h"
#include "sectortools/ui/FatImageForTest.h"
#include "ui/ModalDriverForTest.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <string>

namespace {

// Shared helpers for driving the view through its frame. Command uses SendMessage, so for a
// command that opens a modal dialog it returns only once that dialog has closed; whatever is to
// act inside the dialog must be queued beforehand.
class CorvessaViewFatCopies : public viewtest::CorvessaViewFixture {
protected:
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    // Double-clicks a row of the open dialog's copy list.
    static void ChooseRow(HWND dialog, int row)
    {
        // The assertion below leaves only this helper when it fails, not the calling test, which
        // goes on to its own checks.
        HWND list = ::GetDlgItem(dialog, IDC_FAT_COPY_ROWS);
        ASSERT_NE(list, nullptr);
        // With both bits in the mask and a state of zero, the message clears them; index -1
        // applies it to all rows, so the chosen row ends up as the sole selection.
        LVITEM clear = {};
        clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessage(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&clear);
        LVITEM state = clear;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessage(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
        RECT r = {};
        // LVM_GETITEMRECT takes the wanted rectangle kind from the left field and then overwrites
        // the structure, so this must be set before the call. The click goes 10 pixels into the
        // row at mid-height: a row from 40 to 56 is hit at y 48.
        r.left = LVIR_BOUNDS;
        ::SendMessage(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
        ::SendMessage(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 10, (r.top + r.bottom) / 2));
    }
};

TEST_F(CorvessaViewFatCopies, ToolsMenuChoosesTheCopiesForFilesAndFolders)
{
    // The shell returns nonzero if either tool is absent, and the test is then skipped rather than
    // failed.
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 f.img 16384 >/dev/null && head -c 5000 "
                      "/dev/urandom > a.bin && MTOOLS_SKIP_CHECK=1 mcopy -i f.img a.bin ::/"),
              0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    const int row = RowOf("a.bin");
    ASSERT_GE(row, 0);
    // The focus has to be set before the command, because OnFatCopyForFiles hands GetFocusedRecord
    // to the dialog when it builds it.
    view->GetListCtrl().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    // Declared outside the driver's scope so that the value the callback stores can still be
    // checked after the dialog has gone.
    const CFileRecord* shown = nullptr;
    {
        savetest::ModalDriver driver;
        // Posted before the command, since Command blocks in DoModal until the double click in
        // this callback ends the dialog.
        driver.Post([&](HWND hwnd) {
            // FromHandlePermanent finds only a window object already attached to the handle, so
            // the cast proves which dialog class the command opened.
            auto* dialog = dynamic_cast<CFatCopyListDlg*>(CWnd::FromHandlePermanent(hwnd));
            ASSERT_NE(dialog, nullptr);
            shown = dialog->m_record;
            ChooseRow(hwnd, 2);
        });
        Command(ID_LIST_FAT_COPY_FILES);
        winui::test::PumpAll();
    }
    EXPECT_EQ(shown, view->GetFocusedRecord());
    // Row 2 gives copy 1, and row 0 of the folder dialog below gives -1: in both cases the row
    // index less one.
    EXPECT_EQ(doc.m_engine.m_freeTestFatCopy, 1);
    {
        savetest::ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            ASSERT_NE(dynamic_cast<CFolderFatCopyDlg*>(CWnd::FromHandlePermanent(hwnd)), nullptr);
            ChooseRow(hwnd, 0);
        });
        Command(ID_LIST_FAT_COPY_FOLDERS);
        winui::test::PumpAll();
    }
    EXPECT_EQ(doc.m_engine.m_chainFatCopy, -1);

    // Both are on the advanced window's Tools menu (its fourth pop-up).
    HMENU bar = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_MENU_ADVANCED));
    ASSERT_NE(bar, nullptr);
    // GetMenuState answers 0xFFFFFFFF for an absent item. The checks are non-fatal, so DestroyMenu
    // still runs after a miss.
    for (UINT id : {(UINT)ID_LIST_FAT_COPY_FILES, (UINT)ID_LIST_FAT_COPY_FOLDERS})
        EXPECT_NE(GetMenuState(GetSubMenu(bar, 3), id, MF_BYCOMMAND), 0xFFFFFFFFu) << id;
    DestroyMenu(bar);
}

} // namespace

namespace {

TEST_F(CorvessaViewFatCopies, FileFatWindowFollowsTheFocusAndLendsItsList)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mtools missing";
    // Two files occupy separate clusters, so their lists differ and a list lent for the wrong file
    // would be noticed.
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 f.img 16384 >/dev/null && head -c 5000 "
                      "/dev/urandom > a.bin && head -c 9000 /dev/urandom > b.bin && MTOOLS_SKIP_CHECK=1 mcopy -i "
                      "f.img a.bin b.bin ::/"),
              0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    g_currentFatCopy = 0;
    int count = 0;
    const DWORD* clusters = nullptr;
    const int a = RowOf("a.bin"), b = RowOf("b.bin");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const CFileRecord* recordA = view->GetListItem(a);
    const CFileRecord* recordB = view->GetListItem(b);
    // The open flag is still clear, so the call returns before touching count or clusters.
    EXPECT_FALSE(view->GetFileFatClusterList(recordA, count, clusters)) << "no window yet";
    // OpenFileFatWindow does nothing without a focused record that is a file, so the row is
    // focused first.
    view->GetListCtrl().SetItemState(a, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Command(ID_LIST_FILE_FAT);
    winui::test::PumpAll();
    CFileFatDlg& window = view->GetFileFatWindow();
    ASSERT_TRUE(window.m_hWnd && window.IsWindowVisible());
    EXPECT_TRUE(view->IsFileFatWindowOpen());
    ASSERT_TRUE(view->GetFileFatClusterList(recordA, count, clusters));
    // The pointer refers to the map's own list, not a copy. It is used at once and fetched again
    // after the focus moves, because a refresh may replace the storage.
    EXPECT_EQ(std::vector<DWORD>(clusters, clusters + count), MShowFatClusters(dir.File("src/f.img"), "/a.bin"));
    EXPECT_FALSE(view->GetFileFatClusterList(recordB, count, clusters)) << "another file's pane reads its own clusters";

    // The window follows the focused file.
    view->GetListCtrl().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    view->GetListCtrl().SetItemState(b, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // After this the map's record must be that of b.bin, since GetFileFatClusterList compares
    // record pointers; the request for a.bin is then refused.
    view->FollowFocus();
    ASSERT_TRUE(view->GetFileFatClusterList(recordB, count, clusters));
    EXPECT_EQ(std::vector<DWORD>(clusters, clusters + count), MShowFatClusters(dir.File("src/f.img"), "/b.bin"));
    EXPECT_FALSE(view->GetFileFatClusterList(recordA, count, clusters));

    // Esc hides it and the view lends no list any more.
    ::SendMessage(window.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(window.IsWindowVisible());
    EXPECT_FALSE(view->IsFileFatWindowOpen());
    // The record is the one last shown, so the refusal has to come from the window's closed state
    // and not from a mismatch of files.
    EXPECT_FALSE(view->GetFileFatClusterList(recordB, count, clusters));
    // The global outlives the fixture, so the copy number chosen for this test is replaced here.
    g_currentFatCopy = -1;

    HMENU bar = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_MENU_ADVANCED));
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(GetMenuState(GetSubMenu(bar, 3), ID_LIST_FILE_FAT, MF_BYCOMMAND), 0xFFFFFFFFu);
    DestroyMenu(bar);
}

} // namespace
