// The sector save's progress dialog and the number entry dialog, offscreen,
// with screenshots of both templates.
#include "core/ui/NumberEntryDlg.h"
#include "core/ui/SectorSaveProgressDlg.h"

#include "core/DiskVolumeNT.h"
#include "core/MemoryVolumeForTest.h"
#include "core/ui/ModalScriptForTest.h"
#include "platform/winui/FileDialog.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

// Stands in for the save's document. Both destination checks return 0, so no path is refused, and
// the tests steer the save through sourceSet and the volume pointer, which the fixture owns.
class TestDocument : public ISectorSaveDocument {
public:
    CDiskVolume* volume = nullptr;
    BOOL sourceSet = TRUE;
    CDiskVolume* GetSaveVolume() override { return volume; }
    BOOL IsSourceSet() const override { return sourceSet; }
    int IsDeleteProtectedDestination(const char*) override { return 0; }
    int RefuseSameDriveDestination(const char*) override { return 0; }
};

// Answers the file dialog with one fixed path for as long as the object lives: the destructor
// unregisters it, so no later test meets a dangling pointer. It keeps the last request and a call
// count for the test to check.
class OneFileAnswer : public IFileDialogScript {
public:
    explicit OneFileAnswer(std::string path) : m_path(std::move(path)) { SetFileDialogScriptForTest(this); }
    ~OneFileAnswer() override { SetFileDialogScriptForTest(nullptr); }
    bool Answer(const FileDialogRequest& request, std::string& path, int&) override
    {
        seen = request;
        ++calls;
        path = m_path;
        return true;
    }
    FileDialogRequest seen;
    int calls = 0;

private:
    std::string m_path;
};

// Builds an 8 MiB FAT image and opens it as the source. The members are destroyed in reverse
// order, so the volume goes before the engine it points to, and the temporary folder goes last.
class SectorSaveDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        // Skipping here leaves table and volume null; TearDown still runs and touches neither.
        if (RunTool("command -v mkfs.fat >/dev/null") != 0)
            GTEST_SKIP() << "mkfs.fat missing";
        ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -s 1 -n DIALOG fat.img 8192 >/dev/null"), 0);
        // Drive X: is the temporary folder, so the image is read from there and the saved files
        // land there, where the tests look with dir.File.
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"), "drive X type=3 folder=" + dir.Path());
        volume = std::make_unique<CDiskVolumeNT>(&engine);
        volume->ResetSourceState(FALSE);
        document.volume = volume.get();
        ASSERT_TRUE(volume->OpenSource("X:\\fat.img", SOURCE_DISK_IMAGE));
    }
    void TearDown() override
    {
        ClearFaults();
        FinishWindowTest();
    }
    // The dialog keeps plain pointers to the fixture's document and range, so it must not outlive
    // the fixture.
    void Setup(CSectorSaveProgressDlg& dialog, const char* path, DWORD mode = SECTOR_SAVE_IMAGE)
    {
        dialog.m_save.m_document = &document;
        dialog.m_save.m_mode = mode;
        dialog.m_save.m_outputPath = path;
        dialog.m_save.m_rangeCount = 1;
        dialog.m_save.m_ranges = &m_range;
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    TestEngine engine;
    std::unique_ptr<CDiskVolumeNT> volume;
    TestDocument document;
    ScriptedPrompt prompt;
    // Both ends are included: 16384 sectors of 512 bytes are 8388608 bytes, the whole 8192 KiB
    // image.
    SectorSaveRange m_range{0, 16383};
};

TEST_F(SectorSaveDialogs, SavesOnceVisibleAndEndsWithOk)
{
    CSectorSaveProgressDlg dialog;
    Setup(dialog, "X:\\whole.bin");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_save.m_success, 1u);
    EXPECT_EQ(std::string(dialog.m_fileText), "X:\\whole.bin");
    EXPECT_EQ(std::string(dialog.m_totalText), "8388608");
    // The width starts at 30, so this would pass without a paint as well; the cleared m_measure
    // below shows that one happened.
    EXPECT_GT(dialog.m_displayWidth, 0);
    EXPECT_EQ(dialog.m_measure, 0u) << "the first paint measured the file text";
    EXPECT_TRUE(HostFileExists(dir.File("whole.bin")));
}

TEST_F(SectorSaveDialogs, CancelKeepsThePartialFileAndEndsWithCancel)
{
    CSectorSaveProgressDlg dialog;
    Setup(dialog, "X:\\cut.txt", SECTOR_SAVE_HEX);
    ModalScript script;
    script.Then([](CDialog& d) {
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("sector-save-progress"));
        // This only asks for the cancel; the dialog closes after RunSave has noticed it and
        // returned false.
        ClickControl(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_save.m_success, 0u);
    ULONGLONG size = ReadHostFile(dir.File("cut.txt")).size();
    EXPECT_GT(size, 0u);
    // A 512-byte sector makes 32 dump lines of 16 bytes, so a complete dump needs 16384 x 32 =
    // 524288 lines; the cut file must be smaller.
    EXPECT_LT(size, 16384u * 32 * HEX_DUMP_LINE_BYTES);
}

// IDOK comes back although nothing was saved, so a caller has to read m_success and not just the
// dialog result.
TEST_F(SectorSaveDialogs, WithoutASourceItEndsAtOnce)
{
    document.sourceSet = FALSE;
    CSectorSaveProgressDlg dialog;
    Setup(dialog, "X:\\none.bin");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_save.m_success, 0u);
    EXPECT_FALSE(HostFileExists(dir.File("none.bin")));
}

TEST_F(SectorSaveDialogs, FullDiskAsksTheSaveDialogForAnotherFile)
{
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 100000;
    full.error = ENOSPC;
    // The fault is tied to the host path of full.bin, so the save can finish in other.DAT once the
    // prompt is answered with yes.
    InjectFaultForPath(dir.File("full.bin"), full);
    OneFileAnswer answer("X:\\other.DAT");
    prompt.Answer(IDYES);
    CSectorSaveProgressDlg dialog;
    Setup(dialog, "X:\\full.bin");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 37335u);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.seen.save);
    ASSERT_EQ(answer.seen.filters.size(), 2u);
    EXPECT_EQ(answer.seen.filters[0].second, "*.DAT");
    EXPECT_TRUE(answer.seen.flags & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(answer.seen.flags & OFN_HIDEREADONLY);
    EXPECT_FALSE(HostFileExists(dir.File("full.bin")));
    EXPECT_TRUE(HostFileExists(dir.File("other.DAT")));
    EXPECT_EQ(std::string(dialog.m_fileText), "X:\\other.DAT");
}

TEST_F(SectorSaveDialogs, NumberEntryTakesOneToTenAndItsOptions)
{
    // Tries both ends of the range and the nearest value outside each: 0 and 11 are refused, 1 and
    // 10 accepted.
    struct Case {
        const char* typed;
        bool accepted;
    } cases[] = {{"0", false}, {"11", false}, {"1", true}, {"10", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The prompt object is shared by the four passes, so what an earlier one showed is cleared
        // first.
        prompt.Clear();
        if (!c.accepted)
            prompt.Answer(IDOK);
        CNumberEntryDlg dialog;
        dialog.m_option1 = 1;
        dialog.m_option2 = 1;
        dialog.m_option3 = 0;
        std::string text;
        int lower = 0, upper = 0;
        UINT limit = 0;
        // Starts at -1 so that a script that never ran cannot pass the checks below.
        int checks[3] = {-1, -1, -1};
        ModalScript script;
        // Runs inside DoModal and reads the initial state before typing over it; the captured
        // locals are compared after the dialog has closed.
        script.Then([&](CDialog& d) {
            auto& n = static_cast<CNumberEntryDlg&>(d);
            char buffer[16] = {};
            ::GetWindowText(n.m_edit.m_hWnd, buffer, sizeof buffer);
            text = buffer;
            n.m_spin.GetRange(lower, upper);
            limit = n.m_edit.GetLimitText();
            checks[0] = (int)::IsDlgButtonChecked(d.m_hWnd, IDC_NUMBER_OPTION_1);
            checks[1] = (int)::IsDlgButtonChecked(d.m_hWnd, IDC_NUMBER_OPTION_2);
            checks[2] = (int)::IsDlgButtonChecked(d.m_hWnd, IDC_NUMBER_OPTION_3);
            winui::test::Grab(d.m_hWnd, winui::test::GrabPath("number-entry"));
            n.m_edit.SetWindowText(c.typed);
            ::CheckDlgButton(d.m_hWnd, IDC_NUMBER_OPTION_3, BST_CHECKED);
            ClickControl(d, IDOK);
            // A refused number leaves the dialog open, and without this Cancel DoModal would not
            // return.
            if (!c.accepted) {
                EXPECT_TRUE(::IsWindow(d.m_hWnd)) << "stays open";
                ClickControl(d, IDCANCEL);
            }
        });
        int result = (int)dialog.DoModal();
        EXPECT_EQ(text, "5");
        EXPECT_EQ(lower, 1);
        EXPECT_EQ(upper, 10);
        EXPECT_EQ(limit, 2u);
        EXPECT_EQ(checks[0], 1);
        EXPECT_EQ(checks[1], 1);
        EXPECT_EQ(checks[2], 0);
        if (c.accepted) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(dialog.m_number, atoi(c.typed));
            EXPECT_EQ(dialog.m_option3, 1);
            EXPECT_TRUE(prompt.Shown().empty());
        } else {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, 51325u);
        }
    }
}

} // namespace
