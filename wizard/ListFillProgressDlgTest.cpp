// The list view with common controls older than 4.70 (the module table's
// version export answering 4.0): rows are inserted one by one, more than
// 1,000 under the progress dialog, whose Cancel keeps the rows so far.
#include "wizard/ListFillProgressDlg.h"

#include "core/ui/ModalScriptForTest.h"
#include "platform/win32/Modules.h"
#include "platform/winui/CommCtrl.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <cstdio>
#include <string>

namespace {

using viewtest::CorvessaViewFixture;

DWORD g_major = 4, g_minor = 0;

HRESULT TestVersion(DLLVERSIONINFO* info)
{
    info->dwMajorVersion = g_major;
    info->dwMinorVersion = g_minor;
    return 0;
}

class ListFillProgress : public CorvessaViewFixture {
protected:
    void SetVersion(DWORD major, DWORD minor)
    {
        g_major = major;
        g_minor = minor;
        RegisterModule(COMMON_CONTROLS_MODULE, {{"DllGetVersion", ModuleProc(&TestVersion)}}, true);
    }
    void TearDown() override
    {
        SetVersion(5, 82);
        CorvessaViewFixture::TearDown();
    }
    // The root of a small image, then `count` copies of its file as rows.
    bool OpenWithRows(int count)
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0 ||
            RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                    "printf data > x.txt && mcopy -i f.img x.txt ::/") != 0 ||
            !Open() || records.GetCount() != 1)
            return false;
        CFileRecord file(*records.GetAt(0));
        for (int i = 1; i < count; ++i) {
            char name[32];
            snprintf(name, sizeof name, "f%05d.txt", i);
            file.SetName(name);
            records.Add(file);
        }
        return records.GetCount() == count;
    }
};

TEST_F(ListFillProgress, VersionsBelow470AreOld)
{
    struct Case {
        DWORD major, minor;
        bool old;
    } cases[] = {{4, 0, true}, {4, 69, true}, {3, 99, true}, {4, 70, false}, {5, 82, false}, {6, 0, false}};
    for (const Case& c : cases) {
        SetVersion(c.major, c.minor);
        EXPECT_EQ(CCorvessaView::CommonControlsAreOld(), c.old) << c.major << "." << c.minor;
    }
    // Without the version export the library counts as 4.0.
    RegisterModule(COMMON_CONTROLS_MODULE, {}, true);
    EXPECT_TRUE(CCorvessaView::CommonControlsAreOld());
}

TEST_F(ListFillProgress, ManyRowsFillUnderTheDialogAndCancelKeepsTheRowsSoFar)
{
    if (!OpenWithRows(3000))
        GTEST_SKIP() << "mtools missing";
    SetVersion(4, 0);
    // A full run: every row, with its texts and its record as item data.
    {
        ModalScript script;
        bool seen = false;
        script.Then([&](CDialog& d) {
            seen = dynamic_cast<CListFillProgressDlg*>(&d) != nullptr;
            winui::test::Grab(d.m_hWnd, winui::test::GrabPath("ListFillProgressDlg"));
        });
        ASSERT_TRUE(MakeFrame());
        EXPECT_TRUE(seen);
    }
    ASSERT_TRUE(view->IsOldControlsMode());
    EXPECT_FALSE(view->GetStyle() & LVS_OWNERDATA);
    CListCtrl& list = view->GetListCtrl();
    ASSERT_EQ(list.GetItemCount(), 3000);
    for (int row : {0, 1234, 2999}) {
        EXPECT_STREQ(list.GetItemText(row, 0), view->GetListItem(row)->GetName()) << row;
        EXPECT_EQ((const CFileRecord*)list.GetItemData(row), view->GetListItem(row)) << row;
        char size[64];
        view->GetColumnText(view->GetListItem(row), view->GetShownColumn(3), size, sizeof size);
        EXPECT_STREQ(list.GetItemText(row, 3), size) << row;
    }

    // Cancel while the rows go in: the rows so far stay.
    int inserted = -1;
    {
        ModalScript script;
        std::function<void(CDialog&)> cancelOnceFilling = [&](CDialog& d) {
            auto* progress = dynamic_cast<CListFillProgressDlg*>(&d);
            ASSERT_NE(progress, nullptr);
            if (progress->m_inserted == 0) {
                script.Then(cancelOnceFilling);
                return;
            }
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
            EXPECT_TRUE(::IsWindow(d.m_hWnd)); // Cancel only asks the fill to stop
            inserted = progress->m_inserted;
        };
        script.Then(cancelOnceFilling);
        ClickHeader(RECORD_COLUMN_NAME); // refills
    }
    ASSERT_GT(inserted, 0);
    EXPECT_LT(list.GetItemCount(), 3000);
    EXPECT_GE(list.GetItemCount(), inserted);
    EXPECT_LE(list.GetItemCount(), inserted + 1);
    EXPECT_STREQ(list.GetItemText(0, 0), view->GetListItem(0)->GetName());
}

TEST_F(ListFillProgress, AThousandRowsGoInWithoutTheDialog)
{
    if (!OpenWithRows(1000))
        GTEST_SKIP() << "mtools missing";
    SetVersion(4, 0);
    ASSERT_TRUE(MakeFrame()); // an unexpected modal dialog would never end
    EXPECT_EQ(view->GetListCtrl().GetItemCount(), 1000);
}

} // namespace
