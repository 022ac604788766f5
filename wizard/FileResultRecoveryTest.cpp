// The result page over a FAT image made by mkfs.fat and mtools, presented as
// a drive: the root's live and deleted files listed, two of them checked by
// their boxes, recovered through the destination browser and the recover
// dialog to another drive, and the copies compared with the originals.
#include "wizard/FileResultPage.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "wizard/ResultListState.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class CFrame : public CDialog {
public:
    CFrame() : CDialog((UINT)IDD_WIZARD_FRAME, nullptr) {}
    void OnOK() override {}
    void OnCancel() override {}
};

class FileResultRecovery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ResultSortColumn() = 0;
        ResultSortDirection() = 1;
        LastDestinationFolder() = "";
        RunTool("mkdir -p '" + dir.File("src") + "' '" + dir.File("dest") + "'");
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive S folder=" + dir.File("src") +
                                                                                "\ndrive T folder=" + dir.File("dest"));
    }
    void TearDown() override
    {
        if (page.GetSafeHwnd())
            page.DestroyWindow();
        if (frame.GetSafeHwnd())
            frame.DestroyWindow();
        FinishWindowTest();
        doc.SetCurrentList(nullptr, 0);
    }
    bool Open()
    {
        if (!doc.OnNewDocument())
            return false;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE) || !v->LoadAllocationTables())
            return false;
        doc.m_volume = v;
        return true;
    }
    int RowOf(const char* shownName)
    {
        CFileRecordList* list = page.GetShownList();
        for (int i = 0; list && i < list->GetCount(); ++i)
            if (std::string(doc.GetDisplayName(list->GetAt(i))) == shownName)
                return i;
        return -1;
    }
    void CheckRow(int row)
    {
        RECT r{};
        ASSERT_TRUE(page.GetList().GetItemRect(row, &r, LVIR_BOUNDS));
        winui::test::Click(page.GetList().m_hWnd, 8, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    CFileRecordList records;
    CFrame frame;
    CFileResultPage page;
};

TEST_F(FileResultRecovery, CheckedLiveAndDeletedFilesComeBackWithTheirContents)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v mdel >/dev/null") != 0)
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") +
                      "' && mkfs.fat -C -F 16 -s 1 f.img 32768 >/dev/null && mkdir orig && "
                      "printf 'kept on the disk' > orig/live.txt && head -c 50000 /dev/urandom > orig/data.bin && "
                      "seq 1 800 > orig/gone.txt && printf 'other' > orig/other.txt && "
                      "mcopy -i f.img orig/live.txt orig/data.bin orig/gone.txt orig/other.txt ::/ && "
                      "mdel -i f.img ::/gone.txt"),
              0);
    ASSERT_TRUE(Open());
    doc.FillFolderList(doc.m_volume->m_rootLocation, records);
    doc.SetCurrentList(&records, 0);
    ASSERT_TRUE(frame.Create((UINT)IDD_WIZARD_FRAME, nullptr));
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(page.Create(CFileResultPage::IDD, &frame));
    page.ShowWindow(SW_SHOW);
    winui::test::PumpAll();

    // The deleted entry shows with '#' for its first character.
    int deleted = RowOf("#one.txt");
    int data = RowOf("data.bin");
    ASSERT_GE(deleted, 0);
    ASSERT_GE(data, 0);
    EXPECT_STREQ(page.GetList().GetItemText(data, 1), "48.8KB");
    EXPECT_STREQ(page.GetList().GetItemText(data, 4), "S:\\f.img");
    CheckRow(deleted);
    CheckRow(data);
    EXPECT_EQ(page.GetList().GetSelectedCount(), 2u);
    winui::test::Grab(page.m_hWnd, winui::test::GrabPath("file-result-fat-image"));

    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    winui::test::ScriptedFolderBrowser browser;
    browser.Choose("T:\\");
    HWND recover = ::GetDlgItem(page.m_hWnd, 1035);
    RECT r{};
    ::GetClientRect(recover, &r);
    winui::test::Click(recover, r.right / 2, r.bottom / 2);
    winui::test::PumpAll();

    EXPECT_EQ(browser.Left(), 0u);
    EXPECT_STREQ(LastDestinationFolder(), "T:\\");
    EXPECT_EQ(ReadHostFile(dir.File("dest/data.bin")), ReadHostFile(dir.File("src/orig/data.bin")));
    EXPECT_EQ(ReadHostFile(dir.File("dest/#one.txt")), ReadHostFile(dir.File("src/orig/gone.txt")));
    EXPECT_FALSE(HostFileExists(dir.File("dest/live.txt"))) << "not checked";
    EXPECT_FALSE(HostFileExists(dir.File("dest/other.txt"))) << "not checked";
}

TEST_F(FileResultRecovery, NtfsFilesOfAFolderComeBackWithTheirContents)
{
    std::string fixture = SharedFixturePath("ntfs-basic.img");
    if (fixture.empty())
        GTEST_SKIP() << "ntfs-basic.img missing";
    ASSERT_EQ(RunTool("cp '" + fixture + "' '" + dir.File("src/f.img") + "'"), 0);
    ASSERT_TRUE(Open());
    ASSERT_EQ(doc.m_volume->m_fsCode, FS_NTFS);
    CFileRecordList root;
    doc.FillFolderList(doc.m_volume->m_rootLocation, root);
    const CFileRecord* docs = nullptr;
    for (int i = 0; i < root.GetCount(); ++i)
        if (root.GetAt(i)->GetName() && std::string(root.GetAt(i)->GetName()) == "docs")
            docs = root.GetAt(i);
    ASSERT_NE(docs, nullptr);
    doc.FillEntryFolderList(*docs, records);
    doc.SetCurrentList(&records, 0);
    ASSERT_TRUE(frame.Create((UINT)IDD_WIZARD_FRAME, nullptr));
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(page.Create(CFileResultPage::IDD, &frame));
    page.ShowWindow(SW_SHOW);
    winui::test::PumpAll();
    int keep = RowOf("keep.txt");
    int frag = RowOf("frag-a.bin");
    ASSERT_GE(keep, 0);
    ASSERT_GE(frag, 0);
    EXPECT_STREQ(page.GetList().GetItemText(frag, 1), "192.0KB");
    EXPECT_STREQ(page.GetList().GetItemText(frag, 4), "S:\\f.img\\docs");
    CheckRow(keep);
    CheckRow(frag);
    winui::test::Grab(page.m_hWnd, winui::test::GrabPath("file-result-ntfs-image"));

    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    winui::test::ScriptedFolderBrowser browser;
    browser.Choose("T:\\");
    HWND recover = ::GetDlgItem(page.m_hWnd, 1035);
    RECT r{};
    ::GetClientRect(recover, &r);
    winui::test::Click(recover, r.right / 2, r.bottom / 2);
    winui::test::PumpAll();
    std::string sums = ReadHostFile(SharedFixtureDir() + "/ntfs-basic.sha1.txt");
    ASSERT_EQ(RunTool("cd '" + dir.File("dest") + "' && sha1sum keep.txt frag-a.bin > ../sums.txt"), 0);
    std::string got = ReadHostFile(dir.File("sums.txt"));
    for (const char* want : {"9aee30b39803905890dcf67015c850932364f64a  keep.txt",
                             "5db59e067a95fdf302c9fadfbe3d77d8c2e1c9f8  frag-a.bin"}) {
        EXPECT_NE(got.find(want), std::string::npos) << want << "\n" << got;
        EXPECT_NE(sums.find(std::string(want, 40)), std::string::npos);
    }
    EXPECT_FALSE(HostFileExists(dir.File("dest/ads.txt"))) << "not checked";
}

// Names outside code page 932 (written by ntfscp): listed, drawn, checked and
// recovered under their own characters, with their contents.
TEST_F(FileResultRecovery, NamesOutsideTheCodePageAreShownAndRecoveredWhole)
{
    if (RunTool("command -v mkntfs >/dev/null && command -v ntfscp >/dev/null") != 0)
        GTEST_SKIP() << "mkntfs or ntfscp missing";
    const std::vector<std::string> names = {
        "Caf\xC3\xA9 men\xC3\xBC.docx",
        "\xED\x9A\x8C\xEC\x9D\x98\xEB\xA1\x9D.hwp",                         // 회의록.hwp
        "\xE8\xBF\x99\xE6\x98\xAF.txt",                                     // 这是.txt
        "\xF0\x9F\x8E\x89.png",                                              // 🎉.png
        "\xC3\x84\xC3\x96\xC3\x9C \xE6\x97\xA5\xE6\x9C\xAC \xED\x9A\x8C \xF0\x9F\x8E\x89 \xE8\xBF\x99.txt", // ÄÖÜ 日本 회 🎉 这.txt
    };
    std::string script = "cd '" + dir.File("src") + "' && truncate -s 16M f.img && "
                         "mkntfs -q -F -f -s 512 -c 4096 f.img >/dev/null 2>&1";
    for (size_t i = 0; i < names.size(); ++i) {
        WriteHostFile(dir.File("src/c" + std::to_string(i)), "contents " + std::to_string(i) + " of " + names[i]);
        script += " && LC_ALL=C.UTF-8 ntfscp -f f.img c" + std::to_string(i) + " '/" + names[i] + "' >/dev/null";
    }
    ASSERT_EQ(RunTool(script), 0);
    ASSERT_TRUE(Open());
    ASSERT_EQ(doc.m_volume->m_fsCode, FS_NTFS);
    doc.FillFolderList(doc.m_volume->m_rootLocation, records);
    doc.SetCurrentList(&records, 0);
    ASSERT_TRUE(frame.Create((UINT)IDD_WIZARD_FRAME, nullptr));
    frame.ShowWindow(SW_SHOW);
    ASSERT_TRUE(page.Create(CFileResultPage::IDD, &frame));
    page.ShowWindow(SW_SHOW);
    winui::test::PumpAll();
    for (const std::string& name : names) {
        int row = RowOf(Utf8ToAnsi(name).c_str());
        ASSERT_GE(row, 0) << name;
        EXPECT_EQ(AnsiToUtf8(page.GetList().GetItemText(row, 0).GetString()), name);
        CheckRow(row);
    }
    EXPECT_EQ(page.GetList().GetSelectedCount(), (UINT)names.size());
    winui::test::Grab(page.m_hWnd, winui::test::GrabPath("file-result-foreign-names"));

    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    winui::test::ScriptedFolderBrowser browser;
    browser.Choose("T:\\");
    HWND recover = ::GetDlgItem(page.m_hWnd, 1035);
    RECT r{};
    ::GetClientRect(recover, &r);
    winui::test::Click(recover, r.right / 2, r.bottom / 2);
    winui::test::PumpAll();
    EXPECT_EQ(browser.Left(), 0u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadHostFile(dir.File("dest/" + names[i])), ReadHostFile(dir.File("src/c" + std::to_string(i))))
            << names[i];
}

} // namespace
