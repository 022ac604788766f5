// The FAT viewer dialog 186 over a FAT16 image whose second FAT the test
// patched with fatcat: the copy selector, the cluster box and its history,
// Enter and Esc, resizing, and screenshots of 186 and the range fill 187.
#include "sectortools/ui/DiskFatDlg.h"

#include "core/ui/ModalScriptForTest.h"
#include "sectortools/ui/FatMapForTest.h"
#include "sectortools/ui/FatRangeFillDlg.h"
#include "sectortools/ui/SectorImageForTest.h"

namespace {

class DiskFatDialog : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        g_currentFatCopy = -1;
        if (!HaveFatTools() || RunTool("command -v fatcat >/dev/null") != 0)
            GTEST_SKIP() << "mkfs.fat, mtools or fatcat missing";
        ASSERT_EQ(InImageFolder("mkfs.fat -C -F 16 f.img 20000 >/dev/null && seq 1 30000 > c"
                                " && mcopy -i f.img c ::C.TXT && fatcat f.img -w 40 -v 123 -t 2 >/dev/null"),
                  0);
        ASSERT_TRUE(Open());
        dialog = std::make_unique<CDiskFatDlg>();
        dialog->m_map.m_doc = &doc;
        dialog->m_map.m_view = &view;
        ASSERT_TRUE(dialog->Create(IDD_DISK_FAT, nullptr));
        dialog->FillFatCopyCombo();
        dialog->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        dialog.reset();
        g_currentFatCopy = -1;
        SectorImageTest::TearDown();
    }
    void Command(UINT id, UINT code)
    {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)::GetDlgItem(dialog->m_hWnd, (int)id));
        winui::test::PumpAll();
    }
    HWND ClusterEdit()
    {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ::SendMessage(dialog->m_clusterCombo.m_hWnd, CB_GETCOMBOBOXINFO, 0, (LPARAM)&info);
        return info.hwndItem;
    }
    std::string ClusterText()
    {
        CString text;
        dialog->m_clusterCombo.GetWindowText(text);
        return text.GetString();
    }
    std::vector<std::string> History()
    {
        std::vector<std::string> items;
        for (int i = 0; i < dialog->m_clusterCombo.GetCount(); ++i) {
            CString item;
            dialog->m_clusterCombo.GetLBText(i, item);
            items.push_back(item.GetString());
        }
        return items;
    }

    std::unique_ptr<CDiskFatDlg> dialog;
    CRecordingFatView view;
    ScriptedPrompt prompt;
};

TEST_F(DiskFatDialog, TheCopySelectorListsEachCopyAndShowsItsEntries)
{
    CComboBox& copies = dialog->m_fatCopyCombo;
    ASSERT_EQ(copies.GetCount(), 2);
    CString name;
    copies.GetLBText(1, name);
    EXPECT_STREQ(name.GetString(), "FAT2");
    // With no copy chosen it opens on FAT1, filled.
    EXPECT_EQ(copies.GetCurSel(), 0);
    EXPECT_EQ(g_currentFatCopy, 0);
    {
        const auto cells = PaintCells(dialog->m_map);
        ASSERT_TRUE(cells.count(40));
        EXPECT_EQ(cells.at(40).text, std::to_string(FatcatEntry(Image(), 40, 1)));
        EXPECT_NE(cells.at(2).text, "0") << "the copied file's chain";
    }
    winui::test::Grab(dialog->m_hWnd, winui::test::GrabPath("DiskFatDlg_Opened"));
    struct Case {
        int row;
        std::string cell40;
    };
    const Case cases[] = {{0, std::to_string(FatcatEntry(Image(), 40, 1))}, {1, "123"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        copies.SetCurSel(c.row);
        Command(IDC_FAT_COPY, CBN_SELCHANGE);
        EXPECT_EQ(g_currentFatCopy, c.row);
        const auto cells = PaintCells(dialog->m_map);
        ASSERT_TRUE(cells.count(40));
        EXPECT_EQ(cells.at(40).text, c.cell40);
    }
    EXPECT_EQ(FatcatEntry(Image(), 40, 2), 123);
    // The chosen copy outlives the dialog: a new one selects it.
    dialog.reset();
    CDiskFatDlg again;
    again.m_map.m_doc = &doc;
    ASSERT_TRUE(again.Create(IDD_DISK_FAT, nullptr));
    again.FillFatCopyCombo();
    EXPECT_EQ(again.m_fatCopyCombo.GetCurSel(), 1);
    again.DestroyWindow();
    // None chosen: the copy files are recovered with.
    g_currentFatCopy = -1;
    doc.m_engine.m_freeTestFatCopy = 1;
    CDiskFatDlg recovery;
    recovery.m_map.m_doc = &doc;
    ASSERT_TRUE(recovery.Create(IDD_DISK_FAT, nullptr));
    recovery.FillFatCopyCombo();
    EXPECT_EQ(recovery.m_fatCopyCombo.GetCurSel(), 1);
    EXPECT_STREQ(recovery.m_map.GetCellText(40).GetString(), "123");
    recovery.DestroyWindow();
    doc.m_engine.m_freeTestFatCopy = 0;
}

TEST_F(DiskFatDialog, TheClusterHistoryKeepsTenNumbersEachOnceNewestLast)
{
    for (int n = 1; n <= 12; ++n)
        dialog->AddClusterNumber((DWORD)(n * 10));
    dialog->AddClusterHistory(" 50 ");
    dialog->AddClusterHistory("  ");
    EXPECT_EQ(History(), (std::vector<std::string>{"30", "40", "60", "70", "80", "90", "100", "110", "120", "50"}));
    // Choosing a remembered number moves the map there and makes it newest.
    dialog->m_clusterCombo.SetCurSel(2);
    Command(IDC_FAT_CLUSTER, CBN_SELCHANGE);
    EXPECT_EQ(dialog->m_map.m_cursor, 60u);
    EXPECT_EQ(History().back(), "60");
    EXPECT_EQ(History().size(), 10u);
}

TEST_F(DiskFatDialog, EnterInTheClusterBoxMovesTheMapAndLeavingItRestoresTheNumber)
{
    ::SetFocus(ClusterEdit());
    winui::test::PumpAll();
    dialog->m_clusterCombo.SetWindowText("25");
    Command(IDOK, BN_CLICKED);
    EXPECT_EQ(dialog->m_map.m_cursor, 25u);
    EXPECT_EQ(History(), std::vector<std::string>{"25"});
    // Signs and other characters: 51736, the map stays.
    for (const char* bad : {"-5", "12a", ""}) {
        SCOPED_TRACE(bad);
        prompt.Clear();
        prompt.Answer(IDOK);
        dialog->m_clusterCombo.SetWindowText(bad);
        Command(IDOK, BN_CLICKED);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51736u);
        EXPECT_EQ(dialog->m_map.m_cursor, 25u);
    }
    // Typing without Enter is dropped when the box loses the focus.
    dialog->m_clusterCombo.SetWindowText("777");
    dialog->m_keyEdit.SetFocus();
    winui::test::PumpAll();
    EXPECT_EQ(ClusterText(), "25");
    // The box takes the number it showed when it got the focus again.
    dialog->m_clusterCombo.SetWindowText("31");
    ::SetFocus(ClusterEdit());
    winui::test::PumpAll();
    dialog->m_clusterCombo.SetWindowText("999");
    dialog->m_keyEdit.SetFocus();
    winui::test::PumpAll();
    EXPECT_EQ(ClusterText(), "31");
}

TEST_F(DiskFatDialog, EnterOpensTheCellEditorAndEscClosesItBeforeTheDialog)
{
    dialog->m_map.GoTo(40);
    dialog->m_keyEdit.SetFocus();
    Command(IDOK, BN_CLICKED);
    ASSERT_TRUE(dialog->m_map.m_edit.IsWindowVisible());
    EXPECT_EQ(::GetFocus(), dialog->m_map.m_edit.m_hWnd);
    Command(IDCANCEL, BN_CLICKED);
    EXPECT_FALSE(dialog->m_map.m_edit.IsWindowVisible());
    EXPECT_TRUE(dialog->IsWindowVisible());
    dialog->m_keyEdit.SetFocus();
    Command(IDCANCEL, BN_CLICKED);
    EXPECT_FALSE(dialog->IsWindowVisible());
}

TEST_F(DiskFatDialog, TheMapAndTheButtonsFollowAResize)
{
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog->m_hWnd, IDC_FAT_WRITE_BACK)));
    EXPECT_EQ(::GetFocus(), dialog->m_keyEdit.m_hWnd);
    for (const CSize size : {CSize(700, 500), CSize(500, 360)}) {
        SCOPED_TRACE(size.cx);
        dialog->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        winui::test::PumpAll();
        CRect client, map, button;
        dialog->GetClientRect(&client);
        dialog->m_map.GetWindowRect(&map);
        ::ScreenToClient(dialog->m_hWnd, (POINT*)&map.left);
        ::ScreenToClient(dialog->m_hWnd, (POINT*)&map.right);
        EXPECT_EQ(map.top, client.top + 40);
        EXPECT_EQ(map.Height(), client.Height() - 80);
        EXPECT_EQ(map.Width(), client.Width());
        for (int id : {IDC_FAT_LOAD, IDC_FAT_SAVE}) {
            ::GetWindowRect(::GetDlgItem(dialog->m_hWnd, id), &button);
            ::ScreenToClient(dialog->m_hWnd, (POINT*)&button.left);
            EXPECT_EQ(button.top, client.bottom - 32) << id;
        }
    }
    // The caption names the cell under the mouse.
    CRect cell;
    ASSERT_TRUE(dialog->m_map.GetCellRect(12, cell));
    dialog->m_map.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 3, cell.top + 3));
    CString caption;
    dialog->GetWindowText(caption);
    const std::string text = caption.GetString();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " - %0*d", dialog->m_map.m_digits, 12);
    CString base;
    base.LoadString(51446);
    EXPECT_EQ(text, std::string(base.GetString()) + suffix);
    dialog->m_map.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    dialog->GetWindowText(caption);
    EXPECT_STREQ(caption.GetString(), base.GetString());
}

TEST_F(DiskFatDialog, Screenshots)
{
    g_currentFatCopy = 0;
    dialog->FillFatCopyCombo();
    dialog->SetWindowPos(nullptr, 0, 0, 720, 480, SWP_NOMOVE | SWP_NOZORDER);
    dialog->m_map.MarkChainOf(dialog->m_map.m_list.empty() ? 2 : dialog->m_map.m_list[0]);
    dialog->AddClusterNumber(2);
    dialog->m_map.GoTo(5);
    winui::test::PumpAll();
    EXPECT_TRUE(winui::test::Grab(dialog->m_hWnd, winui::test::GrabPath("DiskFatDlg_186")));
    // The range fill after a drag over four cells.
    CRect a, b;
    ASSERT_TRUE(dialog->m_map.GetCellRect(100, a));
    ASSERT_TRUE(dialog->m_map.GetCellRect(103, b));
    bool grabbed = false;
    ModalScript script;
    script.Then([&](CDialog& d) {
        ClickControl(d, IDC_FAT_FILL_FREE);
        grabbed = winui::test::Grab(d.m_hWnd, winui::test::GrabPath("FatRangeFillDlg_187"));
        ClickControl(d, IDCANCEL);
    });
    dialog->m_map.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.left + 3, a.top + 3));
    dialog->m_map.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.left + 3, b.top + 3));
    dialog->m_map.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.left + 3, b.top + 3));
    EXPECT_TRUE(grabbed);
}

} // namespace
