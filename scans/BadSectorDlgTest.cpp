// The bad-sector question: each button's answer, Escape and the close box as
// stop, the whole sector number in the text; and the question asked by the
// volume when a sector of a real FAT image cannot be read while its root
// folder is listed.
#include "scans/BadSectorDlg.h"

#include "core/DiskVolumeNT.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string TextOf(HWND dialog, int id)
{
    char text[256] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

class BadSectorDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        m_previous = GetBadSectorPrompt();
        InstallBadSectorDialog();
    }
    void TearDown() override
    {
        SetBadSectorPrompt(m_previous);
        ClearFaults();
        FinishWindowTest();
    }
    IBadSectorPrompt* m_previous = nullptr;
};

TEST_F(BadSectorDlgTest, EachWayOutGivesItsAnswer)
{
    struct Case {
        const char* how;
        std::function<void(HWND)> act;
        int answer;
    };
    auto click = [](int id) {
        return [id](HWND h) { SendMessage(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(h, id)); };
    };
    const Case cases[] = {
        {"stop", click(3), BADSECTOR_STOP},
        {"retry", click(4), BADSECTOR_RETRY},
        {"skip", click(5), BADSECTOR_SKIP},
        {"skip all", click(1097), BADSECTOR_SKIP_ALL},
        {"escape", [](HWND h) { winui::test::Key(h, VK_ESCAPE); }, BADSECTOR_STOP},
        {"close box", [](HWND h) { winui::test::CloseBox(h); }, BADSECTOR_STOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        savetest::ModalDriver driver;
        std::string shown;
        driver.Post([&](HWND h) {
            shown = TextOf(h, IDC_BAD_SECTOR_TEXT);
            if (std::string(c.how) == "stop")
                winui::test::Grab(h, winui::test::GrabPath("dialog-174"));
            c.act(h);
        });
        EXPECT_EQ(PromptBadSector(7, "question"), c.answer);
        EXPECT_EQ(shown, "question");
    }
}

TEST_F(BadSectorDlgTest, TheVolumeNamesTheWholeSectorNumber)
{
    CDiskVolumeNT volume(nullptr);
    savetest::ModalDriver driver;
    std::string shown;
    driver.Post([&](HWND h) {
        shown = TextOf(h, IDC_BAD_SECTOR_TEXT);
        SendMessage(h, WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), (LPARAM)GetDlgItem(h, 5));
    });
    EXPECT_EQ(volume.PromptBadSector(3000000000ull), BADSECTOR_SKIP);
    EXPECT_NE(shown.find("3000000000"), std::string::npos) << shown;
}

// The root folder of a FAT16 image listed while its first sector cannot be read.
class BadSectorInListing : public BadSectorDlgTest {
protected:
    void SetUp() override
    {
        BadSectorDlgTest::SetUp();
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        m_image = m_dir.File("fat.img");
        ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 4 -S 512 '" + m_image + "' 16384 >/dev/null"), 0);
        ASSERT_EQ(RunTool("echo hello > '" + m_dir.File("A.TXT") + "' && mcopy -i '" + m_image + "' '" +
                          m_dir.File("A.TXT") + "' ::/A.TXT"),
                  0);
        std::vector<unsigned char> boot(512);
        std::ifstream(m_image, std::ios::binary).read((char*)boot.data(), 512);
        unsigned reserved = boot[14] | boot[15] << 8, fats = boot[16], fatSectors = boot[22] | boot[23] << 8;
        m_rootSector = reserved + fats * fatSectors;
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.conf"),
                                                      "drive X type=3 folder=\"" + m_dir.Path() + "\"");
        ASSERT_TRUE(m_engine.Initialize());
        m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\fat.img");
        m_volume = m_engine.GetVolume();
        m_volume->ResetSourceState(FALSE);
        ASSERT_TRUE(m_volume->OpenSource("X:\\fat.img", SOURCE_DISK_IMAGE));
        ASSERT_TRUE(m_volume->LoadAllocationTables());
        m_volume->m_skipAllBadSectors = 0;
        m_volume->InvalidateSectorCache();
        FaultSpec fault;
        fault.begin = m_rootSector * 512ull;
        fault.end = fault.begin + 512;
        ASSERT_TRUE(InjectFault(m_volume->m_handle, fault));
    }
    void TearDown() override
    {
        if (m_volume)
            m_volume->Close();
        m_drives.reset();
        BadSectorDlgTest::TearDown();
    }
    std::vector<std::string> ListRoot()
    {
        CFileRecordList root;
        m_engine.ListFolderInto(0, root);
        std::vector<std::string> names;
        for (int i = 0; i < root.GetCount(); ++i)
            names.push_back(root.GetAt(i)->GetName() ? root.GetAt(i)->GetName() : "");
        return names;
    }
    void Answer(savetest::ModalDriver& driver, int button, std::vector<std::string>& asked)
    {
        driver.Post([button, &asked](HWND h) {
            asked.push_back(TextOf(h, IDC_BAD_SECTOR_TEXT));
            SendMessage(h, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(h, button));
        });
    }

    TempDir m_dir;
    std::string m_image;
    unsigned m_rootSector = 0;
    std::unique_ptr<ScopedDriveTable> m_drives;
    CRecoveryEngine m_engine;
    CDiskVolume* m_volume = nullptr;
};

TEST_F(BadSectorInListing, RetryAsksAgainAndSkipAllStopsAsking)
{
    std::vector<std::string> asked;
    {
        savetest::ModalDriver driver;
        Answer(driver, BADSECTOR_RETRY, asked);
        Answer(driver, BADSECTOR_SKIP_ALL, asked);
        std::vector<std::string> names = ListRoot();
        EXPECT_TRUE(std::find(names.begin(), names.end(), "A.TXT") == names.end())
            << "the entry lay in the unreadable sector";
    }
    ASSERT_EQ(asked.size(), 2u) << "retry reads the sector again and asks again";
    EXPECT_NE(asked[0].find(std::to_string(m_rootSector)), std::string::npos) << asked[0];
    EXPECT_EQ(m_volume->m_skipAllBadSectors, 1);
    EXPECT_GE(m_volume->GetZeroFilledSectors(), 1u);
    // Skip-all on: the next read of the sector is zero-filled without a question.
    m_volume->InvalidateSectorCache();
    ULONGLONG before = m_volume->GetZeroFilledSectors();
    ListRoot();
    EXPECT_GT(m_volume->GetZeroFilledSectors(), before);
}

TEST_F(BadSectorInListing, SkipZeroFillsTheSectorAndTheFaultLifted)
{
    std::vector<std::string> asked;
    {
        savetest::ModalDriver driver;
        Answer(driver, BADSECTOR_SKIP, asked);
        ListRoot();
    }
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(m_volume->m_skipAllBadSectors, 0);
    EXPECT_EQ(m_volume->GetZeroFilledSectors(), 1u);
    // Once the sector reads again the entry is back.
    ClearFaults();
    m_volume->InvalidateSectorCache();
    std::vector<std::string> names = ListRoot();
    EXPECT_TRUE(std::find(names.begin(), names.end(), "A.TXT") != names.end());
}

} // namespace
