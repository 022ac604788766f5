#include "engine/ui/PartitionListDlg.h"

#include "core/PartitionList.h"
#include "core/ui/ModalScriptForTest.h"
#include "core/ui/PartitionRows.h"
#include "platform/win32/Prompt.h"
#include "platform/winui/UiLayer.h"
#include "resources/ProgramResources.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PartitionListDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void TearDown() override
    {
        FinishWindowTest();
    }
};

CPartitionEntry Entry(ULONGLONG start, ULONGLONG count, const char* label, const char* fs, WORD code)
{
    CPartitionEntry e;
    e.m_startSector = start;
    e.m_sectorCount = count;
    e.SetLabel(label);
    e.SetFsName(fs);
    e.m_fsCode = code;
    return e;
}

CListCtrl& ListOf(CDialog& dialog)
{
    return *static_cast<CListCtrl*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog.m_hWnd, 1024)));
}

std::vector<std::vector<std::string>> Rows(CListCtrl& list)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < 4; ++c)
            row.push_back(std::string(list.GetItemText(i, c)));
        rows.push_back(row);
    }
    return rows;
}

void Select(CListCtrl& list, int row)
{
    list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

TEST(PartitionMegabytes, WholeMebibytesOfTheSectorSize)
{
    struct Case {
        ULONGLONG sectors;
        WORD sectorSize;
        const char* text;
    } cases[] = {
        {63, 512, "0M"},      {2048, 512, "1M"},       {2047, 512, "0M"},
        {2097152, 512, "1024M"}, {8388608, 512, "4096M"}, {1024, 2048, "2M"},
        // The printed value is the quotient's low 32 bits.
        {(1ull << 52) + 2048 * 3, 512, "3M"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(FormatPartitionMegabytes(c.sectors, c.sectorSize)), c.text) << c.sectors;
}

// The rows, and what OK and a double click do with and without a selection.
TEST_F(PartitionListDialog, RowsAndChoice)
{
    CPartitionList list;
    list.InsertSorted(Entry(63, 2048, "BOOT", "FAT12", 1));
    list.InsertSorted(Entry(4096, 2097152, "", "", 0));
    CPartitionListDlg dialog;
    dialog.m_partitions = &list;

    ModalScript script;
    std::vector<std::vector<std::string>> rows;
    script.Then([&](CDialog& d) {
        CListCtrl& l = ListOf(d);
        rows = Rows(l);
        EXPECT_EQ(l.GetColumnWidth(0), 100);
        RECT client{};
        l.GetClientRect(&client);
        EXPECT_EQ(l.GetColumnWidth(3), (client.right - client.left - 104) / 3);
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("partition-list-dialog"));
        // No row selected: OK leaves the dialog open.
        ClickControl(d, IDOK);
    });
    script.Then([&](CDialog& d) {
        EXPECT_TRUE(d.IsWindowVisible());
        CListCtrl& l = ListOf(d);
        RECT r{};
        l.GetItemRect(1, &r, LVIR_BOUNDS);
        winui::test::MouseDown(l.m_hWnd, r.left + 10, (r.top + r.bottom) / 2);
        winui::test::MouseUp(l.m_hWnd, r.left + 10, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
        ::SendMessage(l.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 10, (r.top + r.bottom) / 2));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(dialog.m_chosenIndex, 1) << "the unrecognised entry can be chosen here";
    const std::vector<std::vector<std::string>> expected = {
        {"BOOT", "FAT12", "0M", "1M"},
        {"", "", "2M", "1024M"},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(PartitionListDialog, EmptyListClosesOnlyWithCancel)
{
    CPartitionList list;
    DialogRequest request;
    request.list = &list;
    ModalScript script;
    script.Then([](CDialog& d) {
        EXPECT_EQ(ListOf(d).GetItemCount(), 0);
        ClickControl(d, IDOK);
    });
    script.Then([](CDialog& d) { ClickControl(d, IDCANCEL); });
    EXPECT_EQ(RunPartitionListDialog(request), IDCANCEL);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(request.selected, -1);
}

TEST_F(PartitionListDialog, RequestGetsTheChosenIndex)
{
    CPartitionList list;
    list.InsertSorted(Entry(0, 100, "A", "FAT16", 1));
    list.InsertSorted(Entry(200, 100, "B", "FAT16", 1));
    DialogRequest request;
    request.list = &list;
    request.choice = 7;
    ModalScript script;
    script.Then([](CDialog& d) {
        Select(ListOf(d), 1);
        ClickControl(d, IDOK);
    });
    EXPECT_EQ(RunPartitionListDialog(request), IDOK);
    EXPECT_EQ(request.selected, 1);
    EXPECT_EQ(request.choice, 0);
}

// The list control gets its own image lists back when the dialog goes.
TEST_F(PartitionListDialog, ImageListsRestored)
{
    CPartitionList list;
    HIMAGELIST normal = (HIMAGELIST)1, small = (HIMAGELIST)1;
    CListCtrl* control = nullptr;
    ModalScript script;
    script.Then([&](CDialog& d) {
        control = &ListOf(d);
        EXPECT_NE(control->GetImageList(LVSIL_NORMAL), nullptr);
        EXPECT_NE(control->GetImageList(LVSIL_SMALL), nullptr);
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    struct CWatchedDialog : CPartitionListDlg {
        HIMAGELIST* normal;
        HIMAGELIST* small;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            LRESULT r = CPartitionListDlg::WindowProc(message, wParam, lParam);
            if (message == WM_DESTROY) {
                HWND l = ::GetDlgItem(m_hWnd, 1024);
                *normal = (HIMAGELIST)::SendMessage(l, LVM_GETIMAGELIST, LVSIL_NORMAL, 0);
                *small = (HIMAGELIST)::SendMessage(l, LVM_GETIMAGELIST, LVSIL_SMALL, 0);
            }
            return r;
        }
    } dialog;
    dialog.normal = &normal;
    dialog.small = &small;
    dialog.m_partitions = &list;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(normal, nullptr);
    EXPECT_EQ(small, nullptr);
}

} // namespace
