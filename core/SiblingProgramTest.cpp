/*
 * Checks which names RunSiblingProgram launches and which it refuses, and the locale to code page
 * table. The fixture writes real host files into a temporary folder, shows that folder to the code
 * as drive P, and sets a made-up module path, so the program's folder is whatever a test chooses.
 * Launches are collected in m_records, where the tests read back the file, parameters and host
 * command line. Refusals are checked by the return value together with an unchanged record count.
 */
#include "core/SiblingProgram.h"

#include "platform/win32/Launcher.h"
#include "platform/win32/Locale.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

class SiblingProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteHostFile(m_dir.File("Velmorant.chm"), "help"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("Velmorant.exe"), "#!/bin/true\n"));
        ASSERT_EQ(chmod(m_dir.File("Velmorant.exe").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_dir.File("sub").c_str(), 0755), 0);
        ASSERT_TRUE(WriteHostFile(m_dir.File("sub/Velmorant.chm"), "x"));
        // Drive P leads to the folder just filled; the table file itself lives in a second
        // temporary folder, so it does not appear among the program's files.
        m_drives = std::make_unique<ScopedDriveTable>(m_config.File("drives.txt"),
                                                      "drive P folder=\"" + m_dir.Path() + "\"");
        m_folder = "P:\\";
        SetModuleFileNameForTest((m_folder + "corvessa").c_str());
        SetLauncherRecorderForTest(&m_records);
    }
    void TearDown() override
    {
        // The recorder holds a pointer to the member m_records, so it is detached before the
        // fixture goes away.
        SetLauncherRecorderForTest(nullptr);
        SetModuleFileNameForTest(nullptr);
        m_drives.reset();
    }

    TempDir m_dir;
    TempDir m_config;
    std::unique_ptr<ScopedDriveTable> m_drives;
    std::string m_folder;
    std::vector<LaunchRecord> m_records;
};

TEST_F(SiblingProgramTest, StartsAFileOfTheProgramsFolder)
{
    EXPECT_EQ(RunSiblingProgram("Velmorant.chm", ""), 1);
    EXPECT_EQ(RunSiblingProgram("Velmorant.exe", "/s"), 1);
    ASSERT_EQ(m_records.size(), 2u);
    const LaunchRecord& help = m_records[0];
    EXPECT_EQ(help.file, m_folder + "Velmorant.chm");
    EXPECT_EQ(help.parameters, "");
    EXPECT_EQ(help.verb, "");
    EXPECT_EQ(help.directory, "");
    EXPECT_EQ(help.show, SW_SHOWNORMAL);
    EXPECT_EQ(help.mask, (ULONG)SEE_MASK_FLAG_DDEWAIT);
    EXPECT_EQ(help.argv, (std::vector<std::string>{"xdg-open", m_dir.File("Velmorant.chm")}));
    EXPECT_EQ(m_records[1].argv, (std::vector<std::string>{m_dir.File("Velmorant.exe"), "/s"}));
}

TEST_F(SiblingProgramTest, MissingOrOutsideFileStartsNothing)
{
    // "sub\\Velmorant.chm" does exist, so only the separator check turns it away. "Missing.chm"
    // and "sub" pass the name check and fail at the file check, one as absent and the other as a
    // directory.
    for (const char* name : {"Missing.chm", "sub", "sub\\Velmorant.chm", "..\\Velmorant.chm", "/etc/passwd",
                             "Z:\\x", "", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RunSiblingProgram(name, ""), 0);
    }
    EXPECT_EQ(RunSiblingProgram(nullptr, ""), 0);
    EXPECT_TRUE(m_records.empty());
}

TEST_F(SiblingProgramTest, FolderEndingInATrailByte0x5C)
{
    // "表" is 0x95 0x5C in code page 932: its trail byte is not the last backslash.
    ASSERT_EQ(mkdir(m_dir.File("\xE8\xA1\xA8").c_str(), 0755), 0);
    ASSERT_TRUE(WriteHostFile(m_dir.File("\xE8\xA1\xA8/Velmorant.chm"), "help"));
    std::string folder = m_folder + "\x95\x5C\\";
    SetModuleFileNameForTest((folder + "corvessa").c_str());
    EXPECT_EQ(RunSiblingProgram("Velmorant.chm", ""), 1);
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].file, folder + "Velmorant.chm");

    // A program path of "...\表" (no backslash after it) is in m_folder.
    SetModuleFileNameForTest((m_folder + "\x95\x5C").c_str());
    // 0x95 0x5C is stepped over as one character, which leaves the backslash of "P:\\" as the last
    // one and a folder length of 3.
    EXPECT_EQ(RunSiblingProgram("Velmorant.chm", ""), 1);
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_EQ(m_records[1].file, m_folder + "Velmorant.chm");
}

TEST_F(SiblingProgramTest, PathLongerThanMaxPathIsRefused)
{
    // A real folder whose name fits with the program's name but not with the file's.
    std::string component(248 - m_folder.size(), 'd');
    ASSERT_EQ(mkdir(m_dir.File(component).c_str(), 0755), 0);
    ASSERT_TRUE(WriteHostFile(m_dir.File(component + "/Velmorant.chm"), "help"));
    ASSERT_TRUE(WriteHostFile(m_dir.File(component + "/V.chm"), "help"));
    // The folder is 3 + 245 + 1 = 249 characters. With "corvessa" it comes to 257 and with "V.chm"
    // to 254, both below MAX_PATH (260), while "Velmorant.chm" would make it 262.
    std::string folder = m_folder + component + "\\";
    SetModuleFileNameForTest((folder + "corvessa").c_str());
    EXPECT_EQ(RunSiblingProgram("Velmorant.chm", ""), 0);
    EXPECT_TRUE(m_records.empty());
    EXPECT_EQ(RunSiblingProgram("V.chm", ""), 1);
    // A program path that does not fit at all.
    SetModuleFileNameForTest((m_folder + std::string(MAX_PATH, 'a')).c_str());
    EXPECT_EQ(RunSiblingProgram("Velmorant.chm", ""), 0);
    EXPECT_EQ(m_records.size(), 1u);
}

TEST(CodePageFromUserLcid, Table)
{
    struct Case {
        LCID lcid;
        WORD codePage;
    } cases[] = {
        {0x0411, 932}, {0x0804, 936}, {0x0412, 949}, {0x0404, 950},
        {0x0409, 1252}, {0x0407, 1252}, {0x0419, 1252}, {0x0C04, 1252},
    };
    // 0x0C04 shares its primary language with 0x0404 and 0x0804, so it shows that the lookup does
    // not go by language alone.
    for (const Case& c : cases) {
        SetDefaultLocaleForTest(c.lcid);
        EXPECT_EQ(CodePageFromUserLcid(), c.codePage) << std::hex << c.lcid;
    }
    SetDefaultLocaleForTest(0);
    // 932 is returned for 0x0411 alone, so a test locale of 0 must be answered with that LCID.
    EXPECT_EQ(CodePageFromUserLcid(), 932);
}

} // namespace
