// The lost-partition search through the document's open of a physical
// drive, as the wizard runs it: the range dialog, the search dialog and the
// candidate questions on a disk made with sfdisk, mkfs.fat and mkntfs whose
// partition table (and then boot sectors) were wiped. The accepted layout
// becomes the volume: a found boot sector opens and lists like the
// partition's own image; a folder pair or the $MFT's record gives the
// geometry mkfs.fat and mkntfs wrote.
#include "scans/LostFolderSearchDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/CommCtrl.h"
#include "scans/LostPartDialogs.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

const std::string kScript = CORVESSA_SOURCE_DIR "/tools/fsprobe/make-wiped-disk.sh";

bool Has(HWND h, int id)
{
    return GetDlgItem(h, id) != nullptr;
}

std::string Text(HWND h, int id)
{
    char text[128] = {};
    GetDlgItemText(h, id, text, sizeof text);
    return text;
}

void Click(HWND h, int id)
{
    SendMessage(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(h, id));
}

// Steps run in order, each on the first modal dialog that has its control
// id. While another dialog runs, the script looks again a millisecond later
// through a timer, so the queue goes empty between looks and the dialogs'
// own start timers fall due.
class CDialogScript {
public:
    explicit CDialogScript(savetest::ModalDriver& driver) : m_driver(driver)
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = &CDialogScript::Proc;
            wc.lpszClassName = "DialogScriptTimer";
            registered = RegisterClass(&wc) != 0;
        }
        m_timer = CreateWindowEx(0, "DialogScriptTimer", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtr(m_timer, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~CDialogScript() { DestroyWindow(m_timer); }
    // without: a control the dialog must not have (0 none).
    void Then(int id, std::function<void(HWND)> act, int without = 0)
    {
        m_steps.push_back({{id, without}, std::move(act)});
    }
    void Start() { Post(); }
    size_t Done() const { return m_next; }
    size_t Count() const { return m_steps.size(); }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_TIMER) {
            KillTimer(hwnd, 1);
            if (auto* self = (CDialogScript*)GetWindowLongPtr(hwnd, GWLP_USERDATA))
                self->Post();
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    void Post()
    {
        m_driver.Post([this](HWND h) {
            if (m_next < m_steps.size() && Has(h, m_steps[m_next].first.first) &&
                !(m_steps[m_next].first.second && Has(h, m_steps[m_next].first.second)))
                m_steps[m_next++].second(h);
            if (m_next < m_steps.size() && ++m_waits < 100000)
                SetTimer(m_timer, 1, 1, nullptr);
        });
    }
    savetest::ModalDriver& m_driver;
    HWND m_timer = nullptr;
    std::vector<std::pair<std::pair<int, int>, std::function<void(HWND)>>> m_steps;
    size_t m_next = 0;
    int m_waits = 0;
};

class LostFolderSearchFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        if (RunTool("for t in sfdisk mkfs.fat mcopy mmd mkntfs ntfscp; do command -v $t >/dev/null || exit 1; done") != 0)
            return;
        s_dir = new TempDir;
        if (RunTool("sh '" + kScript + "' '" + s_dir->Path() + "'") != 0)
            return;
        std::ifstream in(s_dir->File("layout.txt"));
        std::string name;
        ULONGLONG start, data;
        DWORD spc;
        while (in >> name >> start >> data >> spc)
            s_layout[name] = {start, data, spc};
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (s_layout.size() != 3)
            GTEST_SKIP() << "sfdisk, mtools or ntfs-3g missing";
        m_dialogs.Install();
    }
    void TearDown() override
    {
        m_dialogs.Remove();
        if (m_doc && m_doc->m_volume)
            m_doc->m_volume->Close();
        m_doc.reset();
        m_drives.reset();
        FinishWindowTest();
    }
    // The document over physical drive 1 = image.
    CCorvessaDoc& Document(const std::string& image)
    {
        // The old table goes first: its end restores the table before it.
        m_doc.reset();
        m_drives.reset();
        m_drives = std::make_unique<ScopedDriveTable>(s_dir->File("drives.conf"), "disk 1 image=" + s_dir->File(image) + "\n");
        m_doc = std::make_unique<CCorvessaDoc>();
        EXPECT_TRUE(m_doc->m_engine.Initialize());
        m_doc->m_engine.SetSource(SOURCE_PHYSICAL, 2, "\\\\.\\PHYSICALDRIVE1");
        return *m_doc;
    }
    std::set<std::string> RootNames()
    {
        CFileRecordList root;
        m_doc->m_engine.ListFolderInto(0, root);
        std::set<std::string> names;
        for (int i = 0; i < root.GetCount(); ++i)
            if (root.GetAt(i)->GetName())
                names.insert(root.GetAt(i)->GetName());
        return names;
    }

    struct Layout {
        ULONGLONG start, dataStart;
        DWORD sectorsPerCluster;
    };
    static TempDir* s_dir;
    static std::map<std::string, Layout> s_layout;
    CLostFolderDialogs m_dialogs;
    std::unique_ptr<ScopedDriveTable> m_drives;
    std::unique_ptr<CCorvessaDoc> m_doc;
    ScriptedPrompt m_prompt;
};

TempDir* LostFolderSearchFlow::s_dir = nullptr;
std::map<std::string, LostFolderSearchFlow::Layout> LostFolderSearchFlow::s_layout;

TEST_F(LostFolderSearchFlow, ABootSectorFoundOnTheDriveBecomesTheVolume)
{
    CCorvessaDoc& doc = Document("lost.img");
    savetest::ModalDriver driver;
    CDialogScript script(driver);
    std::vector<std::string> found;
    script.Then(1025, [](HWND h) { Click(h, IDOK); });
    script.Then(IDC_LOSTSEARCH_SECTOR, [](HWND h) { winui::test::Grab(h, winui::test::GrabPath("dialog-218")); });
    script.Then(IDC_FOUND_FS_NAME, [&](HWND h) {
        found.push_back(Text(h, IDC_FOUND_FS_NAME) + " " + Text(h, IDC_FOUND_START));
        Click(h, IDCANCEL);
    });
    // The FAT16 folder pair lies inside the volume its boot sector offered:
    // it is not asked again.
    script.Then(IDC_FOUND_FS_NAME, [&](HWND h) {
        found.push_back(Text(h, IDC_FOUND_FS_NAME) + " " + Text(h, IDC_FOUND_START));
        Click(h, IDOK);
    });
    script.Start();
    EXPECT_EQ(doc.OpenSourceWithPartitions(), 1);
    EXPECT_EQ(script.Done(), script.Count());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].substr(0, 10), "FAT16 2048");
    EXPECT_EQ(found[1].substr(0, 11), "FAT32 36864");
    EXPECT_EQ(doc.m_volume->m_fsCode, FS_FAT32);
    EXPECT_EQ(doc.m_volume->m_baseSector, s_layout["fat32"].start);
    ASSERT_TRUE(doc.m_volume->LoadAllocationTables());
    std::set<std::string> names = RootNames();
    EXPECT_TRUE(names.count("ALPHA") && names.count("BETA") && names.count("B.TXT"));
}

TEST_F(LostFolderSearchFlow, CancellingTheRangeEndsTheFlow)
{
    CCorvessaDoc& doc = Document("lost.img");
    savetest::ModalDriver driver;
    CDialogScript script(driver);
    script.Then(1025, [](HWND h) { Click(h, IDCANCEL); });
    script.Start();
    EXPECT_EQ(doc.OpenSourceWithPartitions(), 0);
    EXPECT_EQ(doc.m_flowFinished, 1);
}

TEST_F(LostFolderSearchFlow, WipedBootSectorsGiveTheFatAndNtfsGeometry)
{
    struct Case {
        const char* name;
        int accept; // the question that accepts: 223 (FAT) or 173 (NTFS)
    };
    for (const Case& c : {Case{"fat32", IDC_LOSTPART_FAT16}, Case{"ntfs", IDC_LOSTPART_CLUSTER_SIZE}}) {
        SCOPED_TRACE(c.name);
        CCorvessaDoc& doc = Document("wiped.img");
        savetest::ModalDriver driver;
        CDialogScript script(driver);
        if (c.accept == IDC_LOSTPART_FAT16) {
            script.Then(1025, [](HWND h) { Click(h, IDOK); });
            // The FAT16 pair comes first, then the FAT32 pair.
            script.Then(IDC_LOSTPART_FAT16, [](HWND h) { Click(h, IDCANCEL); });
            script.Then(IDC_LOSTPART_FAT16, [](HWND h) {
                EXPECT_EQ(IsDlgButtonChecked(h, IDC_LOSTPART_FAT32), (UINT)BST_CHECKED);
                Click(h, IDOK);
            });
        } else {
            // The range from just before the NTFS partition.
            script.Then(1025, [&](HWND h) {
                SetDlgItemText(h, 1027, std::to_string(s_layout["ntfs"].start - 100).c_str());
                Click(h, IDOK);
            });
            // The question of an MFT record: the combo box without the FAT kinds.
            script.Then(
                IDC_LOSTPART_CLUSTER_SIZE,
                [](HWND h) {
                    EXPECT_EQ(Text(h, IDC_LOSTPART_CLUSTER_SIZE), "4096");
                    Click(h, IDOK);
                },
                IDC_LOSTPART_FAT16);
        }
        script.Start();
        EXPECT_EQ(doc.OpenSourceWithPartitions(), 1);
        EXPECT_EQ(script.Done(), script.Count());
        const Layout& l = s_layout[c.name];
        EXPECT_EQ(doc.m_volume->m_manualDataStart, l.dataStart);
        EXPECT_EQ(doc.m_volume->m_sectorsPerCluster, l.sectorsPerCluster);
        EXPECT_EQ(doc.m_volume->m_fsCode, c.accept == IDC_LOSTPART_FAT16 ? FS_FAT32 : FS_NTFS);
        doc.m_volume->Close();
    }
}

} // namespace
