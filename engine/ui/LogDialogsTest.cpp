// The backup and log-import dialogs, offscreen: they start by themselves,
// Cancel ends them, and the import reads the log of the last fixed drive.
#include "engine/ui/BackupWriteDlg.h"
#include "engine/ui/LogImportDlg.h"

#include "core/DiskVolume.h"
#include "core/ui/ModalScriptForTest.h"
#include "engine/CorvessaDoc.h"
#include "engine/DeletionLogForTest.h"
#include "engine/FileRecordList.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Keeps the first count that is shown, since the control's text holds only the latest one. Zero in
// m_first means that nothing has been recorded yet.
class RecordingImportDlg : public CLogImportDlg {
public:
    void ShowCount(int count) override
    {
        if (m_first == 0)
            m_first = count;
        CLogImportDlg::ShowCount(count);
    }
    int m_first = 0;
};

class LogDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        // The tools are checked first, because their absence should skip the test and not fail it.
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "mtools or mkfs.fat missing";
        ASSERT_EQ(RunTool("mkdir -p '" + m_dir.File("c") + "' '" + m_dir.File("d") + "' && cd '" + m_dir.Path() +
                          "' && mkfs.fat -C -F 16 v.img 20000 >/dev/null && echo text > t && export "
                          "MTOOLS_SKIP_CHECK=1 && mmd -i v.img ::/A && mcopy -i v.img t ::/one.txt && mcopy -i v.img t "
                          "::/A/two.txt"),
                  0);
        // X maps to the temporary folder itself, so a backup written to X:\b.bup can be checked as
        // b.bup on the host. C and D are separate folders that can each hold a deletion log, and E
        // is the FAT image that serves as the source.
        m_table = std::make_unique<ScopedDriveTable>(
            m_dir.File("drives.txt"), "drive C type=3 folder=\"" + m_dir.File("c") + "\"\ndrive D type=3 folder=\"" +
                                          m_dir.File("d") + "\"\ndrive E type=2 image=\"" + m_dir.File("v.img") +
                                          "\"\ndrive X type=3 folder=\"" + m_dir.Path() + "\"\n");
        m_prompt.AnswerAll(IDOK);
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        CDiskVolume* v = m_doc.m_engine.GetVolume();
        // The steps build on each other: the source is opened, then its allocation tables are
        // loaded, and only then is the root folder listed into the document that the dialogs work
        // from.
        v->ResetSourceState(FALSE);
        ASSERT_TRUE(v->OpenSource("E:\\", SOURCE_LOGICAL));
        ASSERT_TRUE(v->LoadAllocationTables());
        ASSERT_TRUE(m_doc.m_engine.ListFolderInto(v->m_rootLocation, m_doc.m_rootEntries));
    }
    void TearDown() override { FinishWindowTest(); }

    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_table;
    ScriptedPrompt m_prompt;
    CCorvessaDoc m_doc;
};

// Cancels a first run and expects its file to be gone, then writes the same path to the end, and
// finally cancels a third run after taking a screenshot.
TEST_F(LogDialogs, BackupDialogWritesASectionAndCancelRemovesANewFile)
{
    {
        CBackupWriteDlg dialog;
        dialog.m_doc = &m_doc;
        dialog.m_targetPath = "X:\\b.bup";
        ModalScript script;
        // DoModal blocks, so the click has to come from a step that the script runs while the
        // dialog is open.
        script.Then([](CDialog& d) { ClickControl(d, IDCANCEL); });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.m_failure, "cancelled");
        EXPECT_FALSE(HostFileExists(m_dir.File("b.bup")));
    }
    CBackupWriteDlg dialog;
    dialog.m_doc = &m_doc;
    dialog.m_targetPath = "X:\\b.bup";
    EXPECT_EQ(dialog.DoModal(), IDOK) << dialog.m_failure;
    EXPECT_TRUE(HostFileExists(m_dir.File("b.bup")));
    // The image holds one.txt in the root and two.txt in folder A: two files and one folder. The
    // entry text keeps the last name shown, which is the file inside A.
    EXPECT_EQ(std::string(dialog.m_fileCountText), "2");
    EXPECT_EQ(std::string(dialog.m_folderCountText), "1");
    EXPECT_EQ(std::string(dialog.m_entryText), "two.txt");
    EXPECT_GT(dialog.m_pathWidth, 0);

    // Shown while it works: the screenshot of the template.
    CBackupWriteDlg shown;
    shown.m_doc = &m_doc;
    shown.m_targetPath = "X:\\c.bup";
    ModalScript script;
    script.Then([](CDialog& d) {
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("backup-write-dialog"));
        ClickControl(d, IDCANCEL);
    });
    EXPECT_EQ(shown.DoModal(), IDCANCEL);
}

// Writes different logs to C and D and expects only D's records in the document, then cancels the
// import of a much longer log.
TEST_F(LogDialogs, ImportReadsTheLastFixedDriveAndCancelEndsIt)
{
    // Noon UTC is still May 1 in time zones up to eleven hours away on either side, so the
    // expected day name does not hang on the machine's zone.
    uint64_t day = FileTimeOfUtc(2026, 5, 1, 12, 0);
    // The builder's argument and the factor of 4096 given to Finish go together: 2 for the short
    // logs and 400 for the long one.
    LogBuilderForTest c(2);
    // This record differs from D's in number and in its April date, so reading C by mistake would
    // change the results checked below.
    c.Add({"E:\\c\\from-c.txt", day, FileTimeOfUtc(2026, 4, 1, 12, 0), 1, 5});
    ASSERT_TRUE(WriteHostFile(m_dir.File("c/Quillog.dat"), c.Finish(c.Position(), 2 * 4096)));
    LogBuilderForTest d(2);
    d.Add({"E:\\d\\one.txt", day, day, 1, 5});
    d.Add({"E:\\d\\two.txt", day, day + 1000, 1, 6});
    ASSERT_TRUE(WriteHostFile(m_dir.File("d/Quillog.dat"), d.Finish(d.Position(), 2 * 4096)));
    {
        RecordingImportDlg dialog;
        dialog.m_doc = &m_doc;
        dialog.m_engine = &m_doc.m_engine;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_first, 2) << "the counter starts at 1";
        // The counter starts at 1, so D's two records take it to 2 and then 3.
        EXPECT_EQ(std::string(dialog.m_recordCountText), "3");
    }
    // Both records fall on the same day and so share a single entry, named after that day.
    ASSERT_EQ(m_doc.m_deletionLogEntries.GetCount(), 1);
    EXPECT_STREQ(m_doc.m_deletionLogEntries.GetAt(0)->GetName(), "2026-05-01");
    EXPECT_EQ(m_doc.m_engine.GetVolume()->m_logDrive, 'D');

    // A long log: Cancel during the scan ends the dialog with Cancel.
    LogBuilderForTest big(400);
    // Twenty thousand records keep the scan running long enough for the scripted Cancel to arrive
    // before it ends.
    for (int i = 0; i < 20000; ++i)
        big.Add({"E:\\d\\f" + std::to_string(i) + ".txt", day, day + i, 1, 5});
    ASSERT_TRUE(WriteHostFile(m_dir.File("d/Quillog.dat"), big.Finish(big.Position(), 400 * 4096)));
    CLogImportDlg dialog;
    dialog.m_doc = &m_doc;
    dialog.m_engine = &m_doc.m_engine;
    ModalScript script;
    script.Then([](CDialog& d) {
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("log-import-dialog"));
        ClickControl(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Confirms that the script's step really ran, so the Cancel result came from the click.
    EXPECT_TRUE(script.Done());
}
}
