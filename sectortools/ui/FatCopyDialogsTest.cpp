// The two FAT copy choices (templates 197 and 211) over a mkfs.fat image
// with both FAT copies in memory: three rows for two copies, the copy a
// file's chain fits marked, the row that a double click chooses, the row of
// the current choice selected, and a volume without copies in memory
// ending either dialog at once.
#include "sectortools/ui/FatCopyListDlg.h"
#include "sectortools/ui/FolderFatCopyDlg.h"

#include "core/ui/ModalScriptForTest.h"
#include "platform/win32/StringTable.h"
#include "sectortools/ui/SectorImageForTest.h"

#include <string>
#include <vector>

namespace {

class FatCopyDialogsTest : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        if (!HaveFatTools())
            GTEST_SKIP() << "mtools missing";
        ASSERT_EQ(InImageFolder("mkfs.fat -C -F 16 -n FATCOPY f.img 16384 >/dev/null && head -c 9000 /dev/urandom > "
                                "a.bin && MTOOLS_SKIP_CHECK=1 mcopy -i f.img a.bin ::/"),
                  0);
        ASSERT_TRUE(Open());
        ASSERT_EQ(doc.m_volume->GetFatCopiesInUse(), 2);
        record = Record("a.bin");
        ASSERT_NE(record, nullptr);
    }
    struct Row {
        std::string text;
        int image;
        bool selected;
        bool operator==(const Row&) const = default;
    };
    static std::vector<Row> Rows(HWND list)
    {
        std::vector<Row> rows;
        const int n = (int)SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) {
            char text[200] = {};
            LVITEM item = {};
            item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
            item.iItem = i;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessage(list, LVM_GETITEM, 0, (LPARAM)&item);
            rows.push_back({text, item.iImage, (item.state & LVIS_SELECTED) != 0});
        }
        return rows;
    }
    // A double click on a row: the row alone selected, then the click.
    static void DoubleClick(HWND list, int row)
    {
        LVITEM clear = {};
        clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessage(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&clear);
        LVITEM state = clear;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessage(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
        RECT r = {};
        r.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
        SendMessage(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 10, (r.top + r.bottom) / 2));
    }
    // Runs a dialog with one step on it; the step's rows are kept.
    template <typename Dialog>
    INT_PTR Run(Dialog& dialog, std::function<void(CDialog&, HWND list)> step)
    {
        ModalScript script;
        bool ran = false;
        script.Then([&](CDialog& d) {
            ran = true;
            step(d, ::GetDlgItem(d.m_hWnd, IDC_FAT_COPY_ROWS));
            // A step that did not end the dialog fails instead of hanging.
            if (d.m_nModalResult == -1) {
                ADD_FAILURE() << "the dialog stayed open";
                d.EndDialog(IDABORT);
            }
        });
        const INT_PTR result = dialog.DoModal();
        if (!ran)
            script.Then([](CDialog&) {});
        return result;
    }
    const CFileRecord* record = nullptr;
    const std::string none = LoadStringText(51842);
};

TEST_F(FatCopyDialogsTest, FileCopyListMarksTheCopiesTheChainFits)
{
    // FAT2 ends the file's chain at its first cluster: neither complete nor free there.
    CDiskVolume* v = doc.m_volume;
    const DWORD first = record->GetFirstCluster();
    v->SetFatEntry(1, first, v->GetEndOfChainMark());
    const struct {
        int row;
        int chosen;
    } cases[] = {{2, 1}, {1, 0}, {0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        doc.m_engine.m_freeTestFatCopy = 5;
        CFatCopyListDlg dialog;
        dialog.m_engine = &doc.m_engine;
        dialog.m_record = record;
        std::vector<Row> rows;
        const INT_PTR result = Run(dialog, [&](CDialog& d, HWND list) {
            rows = Rows(list);
            // The dialog opened with no copy followed.
            EXPECT_EQ(doc.m_engine.m_freeTestFatCopy, -1);
            if (c.row == 2)
                winui::test::Grab(d.m_hWnd, winui::test::GrabPath("fat-copy-list-197"));
            DoubleClick(list, c.row);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(doc.m_engine.m_freeTestFatCopy, c.chosen);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].text, none);
        EXPECT_EQ(rows[0].image, 0);
        EXPECT_EQ(rows[1].text, "FAT1");
        EXPECT_EQ(rows[1].image, 1) << "the chain is complete in FAT1";
        EXPECT_EQ(rows[2].text, "FAT2");
        EXPECT_EQ(rows[2].image, 2) << "the chain is cut in FAT2";
    }
    // Closing without a double click leaves no copy followed.
    doc.m_engine.m_freeTestFatCopy = 1;
    CFatCopyListDlg dialog;
    dialog.m_engine = &doc.m_engine;
    dialog.m_record = record;
    EXPECT_EQ(Run(dialog, [](CDialog& d, HWND) { d.EndDialog(IDCANCEL); }), IDCANCEL);
    EXPECT_EQ(doc.m_engine.m_freeTestFatCopy, -1);
}

TEST_F(FatCopyDialogsTest, FolderCopyChoiceSelectsTheCurrentCopy)
{
    const struct {
        int current;
        int selectedRow;
        int clickRow;
    } cases[] = {{-1, 0, 2}, {0, 1, 0}, {1, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        doc.m_engine.m_chainFatCopy = c.current;
        CFolderFatCopyDlg dialog;
        dialog.m_engine = &doc.m_engine;
        std::vector<Row> rows;
        const INT_PTR result = Run(dialog, [&](CDialog& d, HWND list) {
            rows = Rows(list);
            if (c.current == -1)
                winui::test::Grab(d.m_hWnd, winui::test::GrabPath("folder-fat-copy-211"));
            DoubleClick(list, c.clickRow);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(doc.m_engine.m_chainFatCopy, c.clickRow - 1);
        const std::vector<Row> expected = {
            {none, 0, c.selectedRow == 0}, {"FAT1", 1, c.selectedRow == 1}, {"FAT2", 1, c.selectedRow == 2}};
        EXPECT_EQ(rows, expected);
    }
    // Closing without a double click keeps the choice.
    doc.m_engine.m_chainFatCopy = 1;
    CFolderFatCopyDlg dialog;
    dialog.m_engine = &doc.m_engine;
    EXPECT_EQ(Run(dialog, [](CDialog& d, HWND) { d.EndDialog(IDCANCEL); }), IDCANCEL);
    EXPECT_EQ(doc.m_engine.m_chainFatCopy, 1);
}

TEST_F(FatCopyDialogsTest, WithoutCopiesInMemoryBothEndAtOnce)
{
    doc.m_volume->FreeAllocationTables();
    ASSERT_EQ(doc.m_volume->GetLoadedFatCopies(), 0);
    doc.m_engine.m_freeTestFatCopy = 1;
    doc.m_engine.m_chainFatCopy = 1;
    {
        CFatCopyListDlg dialog;
        dialog.m_engine = &doc.m_engine;
        dialog.m_record = record;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(doc.m_engine.m_freeTestFatCopy, -1);
    }
    {
        CFolderFatCopyDlg dialog;
        dialog.m_engine = &doc.m_engine;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(doc.m_engine.m_chainFatCopy, 1);
    }
    // No engine at all ends them too.
    CFolderFatCopyDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

} // namespace
