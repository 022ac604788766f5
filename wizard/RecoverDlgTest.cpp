// The recover dialog run modally over the selected rows of a list view, as
// the result pages start it, on a FAT image made by mkfs.fat and mtools; the
// overwrite question answered in its dialog; Cancel; and the FAT copy
// choice dialog.
#include "wizard/RecoverDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "ui/ModalDriverForTest.h"
#include "wizard/saving/OverwriteDialogs.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <memory>
#include <string>

namespace {

using savetest::ModalDriver;

bool HaveTools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") == 0;
}

class RecoverDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        RunTool("mkdir -p '" + dir.File("src") + "' '" + dir.File("dest") + "'");
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive S folder=" + dir.File("src") +
                                                                                "\ndrive T folder=" + dir.File("dest"));
    }
    void TearDown() override
    {
        if (listView.m_hWnd)
            listView.DestroyWindow();
        if (owner)
            DestroyWindow(owner);
        FinishWindowTest();
    }

    bool MakeImage(const std::string& commands)
    {
        return RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 32768 >/dev/null && " + commands) ==
               0;
    }

    bool Open()
    {
        if (!doc.OnNewDocument())
            return false;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE))
            return false;
        v->m_firstFatOnly = 0;
        if (!v->LoadAllocationTables())
            return false;
        doc.m_volume = v;
        return true;
    }

    // The root's records in a list view, one row each, the named ones selected.
    void ShowRoot(const std::set<std::string>& selected)
    {
        doc.FillFolderList(doc.m_volume->m_rootLocation, records);
        owner = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        RECT r = {0, 0, 300, 200};
        ASSERT_TRUE(listView.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, r,
                                    CWnd::FromHandle(owner), 100));
        listView.InsertColumn(0, "name", LVCFMT_LEFT, 200);
        for (int i = 0; i < records.GetCount(); ++i) {
            std::string name = records.GetAt(i)->GetName() ? records.GetAt(i)->GetName() : "";
            listView.InsertItem(i, name.c_str());
            if (selected.count(name))
                listView.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        }
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    CFileRecordList records;
    HWND owner = nullptr;
    CListCtrl listView;
};

// Runs action once on the active dialog that holds control id, looked for
// on a timer (posted polling would keep the dialogs' own zero timers from
// ever firing).
class DialogWatcher {
public:
    // ready (optional) must also hold for the dialog.
    DialogWatcher(int id, std::function<void(HWND)> action, std::function<bool(HWND)> ready = nullptr)
        : m_id(id), m_action(std::move(action)), m_ready(std::move(ready))
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = &DialogWatcher::Proc;
            wc.lpszClassName = "RecoverTestWatcher";
            registered = RegisterClass(&wc) != 0;
        }
        m_window = CreateWindowEx(0, "RecoverTestWatcher", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                  nullptr);
        Current() = this;
        SetTimer(m_window, 1, 5, nullptr);
    }
    ~DialogWatcher()
    {
        Current() = nullptr;
        KillTimer(m_window, 1);
        DestroyWindow(m_window);
    }
    bool Ran() const { return m_ran; }

private:
    static DialogWatcher*& Current()
    {
        static DialogWatcher* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        DialogWatcher* self = Current();
        if (message != WM_TIMER || !self || self->m_window != hwnd || self->m_ran)
            return DefWindowProc(hwnd, message, wParam, lParam);
        HWND active = GetActiveWindow();
        if (active && GetDlgItem(active, self->m_id) && IsWindowVisible(active) &&
            (!self->m_ready || self->m_ready(active))) {
            self->m_ran = true;
            KillTimer(hwnd, 1);
            self->m_action(active);
        }
        return 0;
    }
    int m_id;
    std::function<void(HWND)> m_action;
    std::function<bool(HWND)> m_ready;
    HWND m_window = nullptr;
    bool m_ran = false;
};

} // namespace

TEST_F(RecoverDlgTest, RecoversTheSelectedRowsAndAsksInTheOverwriteDialog)
{
    if (!HaveTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage("printf 'first' > a.txt && printf 'second' > b.txt && printf 'third' > c.txt &&"
                          " mcopy -i f.img a.txt b.txt c.txt ::/"));
    WriteHostFile(dir.File("dest/b.txt"), "old");
    ASSERT_TRUE(Open());
    ShowRoot({"a.txt", "b.txt"});
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    DialogWatcher watcher(IDC_OVERWRITE_DONT_ASK, [&](HWND dialog) {
        winui::test::Grab(dialog, winui::test::GrabPath("recover-overwrite-question"));
        winui::test::Click(GetDlgItem(dialog, IDC_OVERWRITE_SAVE_AS), 4, 4);
    });
    INT_PTR result = RunRecoverFilesDialog(nullptr, &doc, &records, &listView, "T:\\");
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(watcher.Ran());
    EXPECT_EQ(ReadHostFile(dir.File("dest/a.txt")), "first");
    EXPECT_EQ(ReadHostFile(dir.File("dest/b.txt")), "old");
    EXPECT_EQ(ReadHostFile(dir.File("dest/b~1.txt")), "second");
    EXPECT_FALSE(HostFileExists(dir.File("dest/c.txt"))) << "not selected";
}

TEST_F(RecoverDlgTest, CancelEndsTheRunWithoutAPartialFile)
{
    if (!HaveTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage("head -c 20000000 /dev/urandom > big.bin && mcopy -i f.img big.bin ::/"));
    ASSERT_TRUE(Open());
    ShowRoot({"big.bin"});
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    // Cancel once the copy runs: the name is shown.
    DialogWatcher watcher(
        IDC_RECOVER_PROGRESS,
        [&](HWND dialog) {
            winui::test::Grab(dialog, winui::test::GrabPath("recover-dialog"));
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        },
        [](HWND dialog) {
            char name[64] = {};
            GetDlgItemText(dialog, IDC_RECOVER_FILE, name, sizeof name);
            return std::string(name) == "big.bin";
        });
    INT_PTR result = RunRecoverFilesDialog(nullptr, &doc, &records, &listView, "T:\\");
    EXPECT_TRUE(watcher.Ran());
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(HostFileExists(dir.File("dest/big.bin")));
}

TEST_F(RecoverDlgTest, EndsAtOnceWithoutSelection)
{
    if (!HaveTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage("printf x > a.txt && mcopy -i f.img a.txt ::/"));
    ASSERT_TRUE(Open());
    ShowRoot({});
    EXPECT_EQ(RunRecoverFilesDialog(nullptr, &doc, &records, &listView, "T:\\"), IDOK);
    EXPECT_FALSE(HostFileExists(dir.File("dest/a.txt")));
}

// Rows: no FAT, FAT1, FAT2; the copy whose chain fits is marked; the row
// chosen becomes the engine's FAT copy (row 0: none, -1).
TEST_F(RecoverDlgTest, FatCopyChoiceMarksTheFittingCopy)
{
    if (!HaveTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage("head -c 5000 /dev/urandom > f.bin && mcopy -i f.img f.bin ::/"));
    ASSERT_TRUE(Open());
    doc.FillFolderList(doc.m_volume->m_rootLocation, records);
    ASSERT_EQ(records.GetCount(), 1);
    CFileRecord* record = records.GetAt(0);
    CDiskVolume* v = doc.m_volume;
    v->SetFatEntry(0, (DWORD)record->m_location, v->GetEndOfChainMark());
    for (int row : {2, 0}) {
        SCOPED_TRACE(row);
        doc.m_engine.m_freeTestFatCopy = 0;
        ModalDriver driver;
        driver.Post([&](HWND dialog) {
            HWND list = GetDlgItem(dialog, IDC_FAT_COPY_LIST);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 3);
            int images[3];
            for (int i = 0; i < 3; ++i) {
                LVITEM item = {};
                item.mask = LVIF_IMAGE;
                item.iItem = i;
                SendMessage(list, LVM_GETITEM, 0, (LPARAM)&item);
                images[i] = item.iImage;
            }
            EXPECT_EQ(images[0], 0);
            EXPECT_LT(images[1], -1) << "FAT1's chain is cut: no image";
            EXPECT_EQ(images[2], 1) << "FAT2's chain fits";
            char message[256] = {};
            GetDlgItemText(dialog, IDC_FAT_COPY_MESSAGE, message, sizeof message);
            EXPECT_NE(std::string(message).find("FAT1"), std::string::npos);
            winui::test::Grab(dialog, winui::test::GrabPath("fat-copy-choice"));
            LVITEM state = {};
            state.stateMask = LVIS_SELECTED;
            state.state = LVIS_SELECTED;
            SendMessage(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
            winui::test::Click(GetDlgItem(dialog, IDOK), 4, 4);
        });
        CFatCopyChoiceDlg dialog(nullptr);
        dialog.m_engine = &doc.m_engine;
        dialog.m_record = record;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(doc.m_engine.m_freeTestFatCopy, row - 1);
    }
    // Cancel leaves no FAT chosen.
    doc.m_engine.m_freeTestFatCopy = 0;
    ModalDriver driver;
    driver.Post([](HWND dialog) { PostMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
    CFatCopyChoiceDlg dialog(nullptr);
    dialog.m_engine = &doc.m_engine;
    dialog.m_record = record;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(doc.m_engine.m_freeTestFatCopy, -1);
}
