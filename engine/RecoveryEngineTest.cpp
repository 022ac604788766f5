// The engine's start-up, source description and the choice of folder source.
#include "engine/RecoveryEngine.h"

#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/SystemInfo.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Checks how the engine starts, how it describes its source, and which reader it picks for a
// folder. The start-up tests run Initialize under forced platform versions and then a second time
// on the same engine. The dispatch test opens a real FAT image through a drive table and then
// changes just the volume's file-system code. Forced versions and drive tables are process-wide,
// so each has to be undone: this guard resets the version when its test ends, and the dispatch
// test clears its variable and reloads the tables.
struct VersionGuard {
    ~VersionGuard() { ResetVersionForTest(); }
};

TEST(RecoveryEngine, PlatformChoice)
{
    VersionGuard guard;
    struct Case {
        DWORD platform, major;
        UINT message; // 0: accepted
    };
    // Platform 2 with major 5 starts; major 3 on the same platform gets its own message. Platform
    // 0 with major 3 gets the general one, so the platform is judged before the major version.
    for (const Case& c : {Case{2, 5, 0}, Case{2, 3, IDS_UNSUPPORTED_NT351}, Case{3, 5, IDS_UNSUPPORTED_OS},
                          Case{0, 3, IDS_UNSUPPORTED_OS}}) {
        SCOPED_TRACE(testing::Message() << "platform " << c.platform << " major " << c.major);
        // A new prompt for each case, so the count of messages below covers this case alone.
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        SetVersionForTest(c.platform, c.major, 0, 1000);
        CRecoveryEngine engine;
        EXPECT_EQ(engine.Initialize(), c.message == 0 ? TRUE : FALSE);
        // A refused start must leave no volume behind.
        EXPECT_EQ(engine.GetVolume() != nullptr, c.message == 0);
        ASSERT_EQ(prompt.Shown().size(), c.message == 0 ? 0u : 1u);
        if (c.message) {
            EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
        }
    }
}

TEST(RecoveryEngine, SecondStartKeepsTheVolumeAndResetsTheSource)
{
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    // The pointer must survive the second Initialize, since holders of the volume would otherwise
    // be left with a dead one. The source and the list options, by contrast, go back to their
    // defaults.
    CDiskVolume* volume = engine.GetVolume();
    engine.SetSource(SOURCE_PHYSICAL, 3, "\\\\.\\PHYSICALDRIVE3");
    engine.m_listDeleted = 0;
    ASSERT_TRUE(engine.Initialize());
    EXPECT_EQ(engine.GetVolume(), volume);
    EXPECT_EQ(engine.GetSourceKind(), 0);
    EXPECT_EQ(engine.GetDriveNumber(), -1);
    EXPECT_EQ(engine.m_listDeleted, 1);
    EXPECT_EQ(engine.m_listIconStyle, 0x8004u);
    EXPECT_EQ(engine.m_freeTestFatCopy, 0);
    EXPECT_EQ(engine.m_chainFatCopy, 0);
}

TEST(RecoveryEngine, SourceTexts)
{
    CRecoveryEngine engine;
    CString text;
    EXPECT_FALSE(engine.IsSourceSet());
    // With no source set the call still succeeds and gives an empty text.
    EXPECT_TRUE(engine.GetSourceDisplayName(text));
    EXPECT_STREQ((const char*)text, "");

    engine.SetSource(SOURCE_PHYSICAL, 0, "\\\\.\\PHYSICALDRIVE0");
    EXPECT_TRUE(engine.IsPhysicalDriveSource());
    engine.GetSourceDisplayName(text);
    EXPECT_NE(std::string((const char*)text).find(" 1"), std::string::npos) << "drive 0 shows as 1";

    // The path drops the "$P" in front, so "$P1:\part" comes back as "1:\part", and the source
    // still counts as a physical drive.
    engine.SetSource(SOURCE_PHYSICAL, 1, "$P1:\\part");
    EXPECT_TRUE(engine.IsPhysicalDriveSource());
    engine.GetSourcePath(text);
    EXPECT_STREQ((const char*)text, "1:\\part");

    engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    EXPECT_FALSE(engine.IsPhysicalDriveSource());
    engine.GetSourceDisplayName(text);
    EXPECT_STREQ((const char*)text, "E:\\");
    engine.ResetSource();
    EXPECT_FALSE(engine.IsSourceSet());

    // Networking is off: no names.
    EXPECT_FALSE(engine.GetComputerName());
    EXPECT_FALSE(engine.GetHostAddress());
    EXPECT_STREQ(engine.GetOwnAddress(), "");
    EXPECT_STREQ(engine.GetHostNetwork(), "");
}

// The folder source follows the volume's file-system code: FAT reads
// folders; the UNIX family goes to its own reader (none is registered here,
// and no UNIX file system is mounted), the readers not built yet open none.
TEST(RecoveryEngine, DispatchByFileSystemCode)
{
    if (RunTool("command -v mkfs.fat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat missing";
    TempDir dir;
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 '" + dir.File("fat.img") + "' 20480 >/dev/null && "
                      "MTOOLS_SKIP_CHECK=1 mmd -i '" + dir.File("fat.img") + "' ::/sub"),
              0);
    // Maps drive X to the temporary folder, so that X:\fat.img reaches the image. The variable has
    // to be set before the reload, which is what makes the new table count.
    std::string table = dir.File("drives.txt");
    WriteHostFile(table, "replace\ndrive X type=3 folder=\"" + dir.Path() + "\"\n");
    setenv("CORVESSA_DRIVES", table.c_str(), 1);
    ReloadDriveTablesForTest();
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\fat.img");
    CDiskVolume* v = engine.GetVolume();
    v->ResetSourceState(FALSE);
    ASSERT_TRUE(v->OpenSource("X:\\fat.img", SOURCE_DISK_IMAGE));
    // The FAT is loaded once, while the code is still the one found on opening; the loop then
    // changes the code over the same loaded data.
    ASSERT_TRUE(v->LoadAllocationTables());

    struct Case {
        WORD code;
        int opens;
    };
    CFileRecord folder;
    folder.m_attributes = RECORD_ATTR_FOLDER;
    // FAT alone opens, giving 1 from each call; every other code must give 0, although the image
    // underneath is still readable FAT.
    for (const Case& c : {Case{FS_FAT, 1}, Case{FS_NONE, 0}, Case{FS_NTFS, 0}, Case{FS_UDF, 0}, Case{FS_CDFS, 0},
                          Case{7, 0}, Case{15, 0}}) {
        SCOPED_TRACE(c.code);
        v->m_fsCode = c.code;
        EXPECT_EQ(engine.OpenEntryFolder(folder), c.opens);
        EXPECT_EQ(engine.FindFirstEntry(0), c.opens);
        CFileRecord out;
        if (c.code != 7 && c.code != 15) { // the UNIX family's root is no FAT folder
            EXPECT_EQ(engine.FindNextEntry(out), c.opens);
            EXPECT_EQ(engine.OpenFolderAndReadFirst(0, out), c.opens);
        }
        CFileRecordList list;
        EXPECT_EQ(engine.ListFolderInto(0, list), c.opens);
        if (c.code == FS_NTFS) {
            EXPECT_TRUE(engine.IsFolderEmpty(0, nullptr)) << "every folder counts as empty";
        }
    }
    // A deletion-log folder record goes to the deletion log, which is not built.
    v->m_fsCode = FS_FAT;
    // The kind decides before the file system does: the same record opened under FS_FAT in the
    // loop and now must not.
    folder.m_kind = RECORD_KIND_LOG;
    EXPECT_EQ(engine.OpenEntryFolder(folder), 0);
    // A FAT folder without its clusters is not deleted when its cluster is in use.
    CFileRecordList root;
    ASSERT_EQ(engine.ListFolderInto(0, root), 1);
    // The image holds just the folder sub, so entry 0 below is that folder.
    ASSERT_EQ(root.GetCount(), 1);
    EXPECT_FALSE(engine.IsEntryDeleted(root.GetAt(0)));
    EXPECT_FALSE(engine.IsEntryDeleted(nullptr));
    // Unset first, then reload, so the tables no longer point into the temporary folder, which
    // goes away with this test.
    unsetenv("CORVESSA_DRIVES");
    ReloadDriveTablesForTest();
}
}
