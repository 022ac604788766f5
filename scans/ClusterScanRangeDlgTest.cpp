// The range question of the database scan flow over real sources: an image
// made by mkfs.fat (clusters 2 to the cluster count + 1) and a flat file
// (sectors 0 to the last); OK hands the range shown on, Cancel ends the flow.
#include "scans/ClusterScanRangeDlg.h"

#include "engine/CorvessaDoc.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Stands in for the scan dialog: keeps the range it was given.
class CRecordingScan : public IDialogFactory {
public:
    int RunModal(UINT templateId, DialogRequest& request) override
    {
        templates.push_back(templateId);
        first = request.first;
        last = request.last;
        return IDOK;
    }
    std::vector<UINT> templates;
    ULONGLONG first = 0, last = 0;
};

class ClusterScanRange : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        m_previous = GetDialogFactory();
        SetDialogFactory(&m_scan);
        m_range.Install();
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.conf"), "drive S folder=" + m_dir.Path());
    }
    void TearDown() override
    {
        m_range.Remove();
        SetDialogFactory(m_previous);
        FinishWindowTest();
    }
    // Runs the flow over the source, answering the range question; the range it showed.
    std::string Run(int kind, const char* path, int answer, int drive = -1)
    {
        CCorvessaDoc doc;
        EXPECT_TRUE(doc.m_engine.Initialize());
        doc.m_volume = doc.m_engine.GetVolume();
        doc.m_engine.SetSource(kind, drive, path);
        std::string shown;
        savetest::ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            char first[32] = {}, last[32] = {};
            GetDlgItemText(hwnd, IDC_SCAN_RANGE_FIRST, first, sizeof first);
            GetDlgItemText(hwnd, IDC_SCAN_RANGE_LAST, last, sizeof last);
            shown = std::string(first) + "-" + last;
            SendMessage(hwnd, WM_COMMAND, answer, 0);
        });
        doc.RunDbClusterScanFlow();
        doc.m_volume = nullptr;
        return shown;
    }

    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    IDialogFactory* m_previous = nullptr;
    CRecordingScan m_scan;
    CClusterScanRangeDialogs m_range;
};

} // namespace

TEST_F(ClusterScanRange, AFatVolumeOffersItsClusters)
{
    const std::string image = m_dir.File("fat.img");
    if (RunTool("command -v mkfs.fat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat missing";
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 4 -S 512 '" + image + "' 16384 >/dev/null"), 0);
    std::vector<unsigned char> boot(512);
    std::ifstream(image, std::ios::binary).read((char*)boot.data(), 512);
    unsigned reserved = boot[14] | boot[15] << 8, fats = boot[16], rootEntries = boot[17] | boot[18] << 8;
    unsigned total = boot[19] | boot[20] << 8, fatSectors = boot[22] | boot[23] << 8;
    if (total == 0)
        total = boot[32] | boot[33] << 8 | boot[34] << 16 | (unsigned)boot[35] << 24;
    unsigned data = reserved + fats * fatSectors + rootEntries * 32 / 512;
    unsigned clusters = (total - data) / boot[13];
    // The image as a drive of its own.
    m_drives.reset();
    m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.conf"), "drive S folder=" + m_dir.Path() +
                                                                                 "\ndrive F type=3 image=" + image + " folder=" + m_dir.Path());
    EXPECT_EQ(Run(SOURCE_LOGICAL, "F:\\", IDOK), "2-" + std::to_string(clusters + 1));
    EXPECT_EQ(m_scan.templates, std::vector<UINT>{270});
    EXPECT_EQ(m_scan.first, 2u);
    EXPECT_EQ(m_scan.last, clusters + 1);
}

TEST_F(ClusterScanRange, AFlatFileOffersItsSectorsAndCancelEndsTheFlow)
{
    ASSERT_EQ(RunTool("head -c 1048576 /dev/zero > '" + m_dir.File("flat.img") + "'"), 0);
    EXPECT_EQ(Run(SOURCE_FLAT_FILE, "S:\\flat.img", IDOK), "0-2047");
    EXPECT_EQ(m_scan.last, 2047u);
    m_scan.templates.clear();
    EXPECT_EQ(Run(SOURCE_FLAT_FILE, "S:\\flat.img", IDCANCEL), "0-2047");
    EXPECT_TRUE(m_scan.templates.empty()) << "Cancel ends the flow before the scan";
}
