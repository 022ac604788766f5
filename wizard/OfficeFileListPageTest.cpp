// The file list page through the wizard frame, offscreen, over host folders
// presented as drives: the Office modes with documents LibreOffice wrote and
// the repair with its results, the Access mode, and the mail modes whose store
// folders come from a registry store seeded here and from the system drive.
#include "wizard/OfficeFileListPage.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "core/ui/ModalScriptForTest.h"
#include "office/ui/OfficeRepairDlg.h"
#include "office/ui/OfficeRepairResultDlg.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Registry.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "wizard/PageFurniture.h"
#include "wizard/ResultListState.h"
#include "wizard/WizardFrameDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

const char kExplorer[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer";

// Sets an environment variable for the test's time.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_saved)
            setenv(m_name.c_str(), m_saved->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

void SetUserText(const std::string& path, const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS) << path;
    EXPECT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class OfficeFileListFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        SetRegistryFileForTest(m_dir.File("registry"));
        ASSERT_EQ(RunTool("mkdir -p '" + m_dir.File("c") + "' '" + m_dir.File("e") + "' '" + m_dir.File("t") + "'"),
                  0);
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.txt"),
                                                      "drive C type=fixed folder=" + m_dir.File("c") + " fs=NTFS\n"
                                                      "drive E type=fixed folder=" + m_dir.File("e") + " fs=NTFS\n"
                                                      "drive T type=fixed folder=" + m_dir.File("t") + " fs=NTFS\n");
        LastDestinationFolder() = "";
    }
    void TearDown() override
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        FinishWindowTest();
        doc.reset();
        m_drives.reset();
        SetRegistryFileForTest("/dev/null/corvessa-registry");
    }
    int Page() const { return frame->GetCurrentPageId(); }
    COfficeFileListPage* FilePage() const
    {
        WizardPageEntry* entry = frame->GetCurrentEntry();
        return entry ? dynamic_cast<COfficeFileListPage*>(entry->page) : nullptr;
    }
    void Send(int command) { frame->SendMessage(WM_COMMAND, 0, (LPARAM)command); }
    void Start()
    {
        doc = std::make_unique<CCorvessaDoc>();
        frame = std::make_unique<CWizardFrameDlg>(nullptr);
        ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
        frame->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    // Main menu, file recovery, the Office files, the kind's button; grabs
    // of the two menu pages when asked.
    COfficeFileListPage* OpenOfficeMode(int mode, bool grab = false)
    {
        Start();
        ClickCentre(1002);
        if (Page() != IDD_PAGE_RECOVER_MENU)
            return nullptr;
        if (grab)
            Grab("page-178-office-files");
        ClickCentre(1004);
        if (Page() != IDD_PAGE_OFFICE_KIND || doc->m_mode != 1004)
            return nullptr;
        if (grab)
            Grab("page-216-office-kind");
        ClickCentre(mode);
        return Page() == IDD_PAGE_OFFICE_FILES && doc->m_mode == (DWORD)mode ? FilePage() : nullptr;
    }
    // Repair clicked with dest chosen in the folder browser; the rows of the
    // results dialog: file, level, text.
    std::vector<std::vector<std::string>> RepairByClicks(const char* dest, const char* grab = nullptr)
    {
        std::vector<std::vector<std::string>> rows;
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose(dest);
        ModalScript script;
        std::function<void(CDialog&)> onResults = [&](CDialog& d) {
            auto* results = dynamic_cast<COfficeRepairResultDlg*>(&d);
            if (!results) {
                script.Then(onResults);
                return;
            }
            if (grab)
                winui::test::Grab(d.m_hWnd, winui::test::GrabPath(grab));
            for (int i = 0; i < results->GetList().GetItemCount(); ++i)
                rows.push_back({(const char*)results->GetList().GetItemText(i, 0),
                                (const char*)results->GetList().GetItemText(i, 1),
                                (const char*)results->GetList().GetItemText(i, 2)});
            ClickControl(d, IDOK);
        };
        script.Then(onResults);
        ClickCentre(COfficeFileListPage::kRepairId);
        return rows;
    }
    std::string MessageLine() const
    {
        char text[512] = {};
        ::GetDlgItemText(FilePage()->m_hWnd, COfficeFileListPage::kMessageId, text, sizeof text);
        return text;
    }
    // Main menu, the mail client's button, Explorer view.
    COfficeFileListPage* OpenMailMode(int mode)
    {
        Start();
        ClickCentre(1003);
        ClickCentre(mode);
        ClickCentre(1055);
        return Page() == IDD_PAGE_OFFICE_FILES ? FilePage() : nullptr;
    }
    void ClickCentre(int id)
    {
        WizardPageEntry* entry = frame->GetCurrentEntry();
        ASSERT_TRUE(entry && entry->page);
        HWND button = ::GetDlgItem(entry->page->m_hWnd, id);
        ASSERT_NE(button, nullptr) << id;
        RECT r{};
        ::GetClientRect(button, &r);
        winui::test::Click(button, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }
    bool Enabled(int id) const { return ::IsWindowEnabled(::GetDlgItem(FilePage()->m_hWnd, id)); }
    bool Visible(int id) const { return ::IsWindowVisible(::GetDlgItem(FilePage()->m_hWnd, id)); }
    // Selects drive `letter` in the tree, then each folder below it.
    void OpenFolder(COfficeFileListPage* page, char letter, const std::vector<std::string>& names)
    {
        CFolderBrowseTree& tree = page->GetTree();
        HTREEITEM drive = nullptr;
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
            if (tree.GetItemPath(item) == CString(std::string(1, letter).append(":\\").c_str()))
                drive = item;
        ASSERT_NE(drive, nullptr);
        tree.SelectItem(drive);
        for (const std::string& name : names)
            tree.SelectPath(name.c_str());
        winui::test::PumpAll();
    }
    int RowOf(COfficeFileListPage* page, const std::string& name)
    {
        CFolderFileList& list = page->GetList();
        for (int i = 0; i < list.GetRowCount(); ++i)
            if (list.GetRow(i)->name == name)
                return i;
        return -1;
    }
    std::vector<std::string> Names(COfficeFileListPage* page)
    {
        std::vector<std::string> names;
        for (int i = 0; i < page->GetList().GetRowCount(); ++i)
            names.push_back(page->GetList().GetRow(i)->name);
        return names;
    }
    // A click on the row's name, with Ctrl held when adding to the selection.
    void ClickRow(COfficeFileListPage* page, int row, bool control = false, bool twice = false)
    {
        CFolderFileList& list = page->GetList();
        ASSERT_GE(row, 0);
        RECT r{};
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        LPARAM at = MAKELPARAM(r.left + 30, (r.top + r.bottom) / 2);
        WPARAM keys = MK_LBUTTON | (control ? MK_CONTROL : 0);
        ::SendMessage(list.m_hWnd, WM_LBUTTONDOWN, keys, at);
        ::SendMessage(list.m_hWnd, WM_LBUTTONUP, keys & ~MK_LBUTTON, at);
        if (twice)
            ::SendMessage(list.m_hWnd, WM_LBUTTONDBLCLK, keys, at);
        winui::test::PumpAll();
    }
    void Grab(const char* name) { winui::test::Grab(frame->m_hWnd, winui::test::GrabPath(name)); }

    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
};

// Each Office mode lists its own documents and every folder; Word mode
// hands the two selected documents, not the selected folder, to the repair;
// the shown folder is refused as the destination; a double click does nothing.
TEST_F(OfficeFileListFlow, OfficeModesFilterAndRepairTheSelectedDocuments)
{
    if (RunTool("command -v soffice >/dev/null") != 0)
        GTEST_SKIP() << "LibreOffice missing";
    const std::string docs = m_dir.File("e") + "/Docs";
    ASSERT_EQ(RunTool("set -e; cd '" + m_dir.Path() + "'; mkdir -p '" + docs + "/Old'; printf 'memo\\n' > memo.txt; "
                      "printf 'a,b\\n1,2\\n' > sheet.csv; HOME='" + m_dir.Path() + "' soffice --headless "
                      "--convert-to doc --outdir '" + docs + "' memo.txt >/dev/null 2>&1; HOME='" + m_dir.Path() +
                      "' soffice --headless --convert-to xls --outdir '" + docs + "' sheet.csv >/dev/null 2>&1; "
                      "cp '" + docs + "/memo.doc' '" + docs + "/PLAN.DOC'; cp memo.txt '" + docs + "/notes.txt'; "
                      "cp '" + docs + "/memo.doc' '" + docs + "/b.docx.bak'"),
              0);
    ASSERT_TRUE(HostFileExists(docs + "/memo.doc"));
    std::string ppt = SharedFixturePath("real/office/exiftool_FlashPix.ppt");
    if (!ppt.empty())
        ASSERT_EQ(RunTool("cp '" + ppt + "' '" + docs + "/slides.ppt'"), 0);

    struct Case {
        int mode;
        std::set<std::string> files;
    } cases[] = {
        {1023, {"memo.doc", "PLAN.DOC"}},
        {1024, {"sheet.xls"}},
        {1025, ppt.empty() ? std::set<std::string>{} : std::set<std::string>{"slides.ppt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        COfficeFileListPage* page = OpenOfficeMode(c.mode);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(Visible(COfficeFileListPage::kRepairId));
        EXPECT_FALSE(Enabled(COfficeFileListPage::kRepairId));
        EXPECT_EQ(page->GetCurrentFolder(), CString("C:\\")) << "no starting folder: drive C";
        OpenFolder(page, 'E', {"Docs"});
        EXPECT_EQ(page->GetCurrentFolder(), CString("E:\\Docs\\"));
        std::vector<std::string> names = Names(page);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), "Old") << "folders are always listed, first";
        EXPECT_EQ(std::set<std::string>(names.begin() + 1, names.end()), c.files);
        if (c.mode != 1023) {
            frame->DestroyWindow();
            continue;
        }
        Grab("page-243-office-word");

        // Two documents and the folder selected: Repair gets the documents only.
        ClickRow(page, RowOf(page, "memo.doc"));
        EXPECT_TRUE(Enabled(COfficeFileListPage::kRepairId));
        ClickRow(page, RowOf(page, "PLAN.DOC"), true);
        ClickRow(page, RowOf(page, "Old"), true);
        EXPECT_EQ(page->GetList().GetSelectedCount(), 3u);
        // The repair grades both intact documents and shows its results.
        std::set<std::string> reported;
        for (const std::vector<std::string>& row : RepairByClicks("T:\\"))
            reported.insert(row[0] + "\t" + row[1]);
        EXPECT_EQ(reported, (std::set<std::string>{"E:\\Docs\\memo.doc\tL0", "E:\\Docs\\PLAN.DOC\tL0"}));
        EXPECT_EQ(LastDestinationFolder(), CString("T:\\"));

        // The folder on show as the destination: 51235, nothing repaired.
        {
            ScriptedPrompt prompt;
            prompt.AnswerAll(IDOK);
            winui::test::ScriptedFolderBrowser browser;
            browser.Choose("E:\\Docs");
            ClickCentre(COfficeFileListPage::kRepairId);
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, 51235u);
        }
        EXPECT_EQ(Page(), IDD_PAGE_OFFICE_FILES);

        // The repair opens each document through the page: a compound
        // document's bytes as they stand, no file system looked for in it.
        ASSERT_EQ(page->OpenFileAsSource("E:\\Docs\\memo.doc"), 1);
        std::string bytes = ReadHostFile(docs + "/memo.doc");
        std::string read(bytes.size(), '\0');
        doc->m_entryReader.Seek(0);
        EXPECT_EQ(doc->m_entryReader.Read(read.data(), (DWORD)read.size()), (DWORD)read.size());
        EXPECT_EQ(read, bytes);
        EXPECT_EQ(doc->m_engine.GetSourceKind(), SOURCE_DISK_IMAGE);
        EXPECT_EQ(page->OpenFileAsSource(""), 0);

        // A double click on a document does nothing; Done goes back to the frame.
        ClickRow(page, RowOf(page, "memo.doc"), false, true);
        EXPECT_EQ(Page(), IDD_PAGE_OFFICE_FILES);
        ClickCentre(COfficeFileListPage::kDoneId);
        EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
        frame->DestroyWindow();
    }
}

// Access mode: only Access files and folders; Done opens the chosen file
// as a flat-file source of its drive and goes on to the database scan.
TEST_F(OfficeFileListFlow, AccessModeOpensTheFileForTheDatabasePages)
{
    const std::string db = m_dir.File("e") + "/Db";
    ASSERT_EQ(RunTool("mkdir -p '" + db + "/Archive' && head -c 8192 /dev/urandom > '" + db + "/Sales.mdb' && "
                      "head -c 100 /dev/urandom > '" + db + "/new.accdb' && echo x > '" + db + "/readme.txt'"),
              0);
    COfficeFileListPage* page = OpenOfficeMode(2014);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Visible(COfficeFileListPage::kRepairId));
    OpenFolder(page, 'E', {"Db"});
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Archive", "new.accdb", "Sales.mdb"}));
    EXPECT_FALSE(Enabled(COfficeFileListPage::kDoneId));
    ClickRow(page, RowOf(page, "Archive"));
    EXPECT_FALSE(Enabled(COfficeFileListPage::kDoneId)) << "a folder is no file";
    ClickRow(page, RowOf(page, "Sales.mdb"));
    EXPECT_TRUE(Enabled(COfficeFileListPage::kDoneId));
    Grab("page-243-access");
    doc->m_partitionChosen = 1;
    ClickCentre(COfficeFileListPage::kDoneId);
    // Page 737, reached from here, scans nothing and shows page 738 at once.
    EXPECT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    CRecoveryEngine& engine = doc->m_engine;
    EXPECT_EQ(engine.GetSourceKind(), SOURCE_FLAT_FILE);
    EXPECT_STREQ(engine.GetSourcePathText(), "E:\\Db\\Sales.mdb");
    EXPECT_EQ(engine.GetDriveNumber(), 'E');
    EXPECT_EQ(doc->m_partitionChosen, 0u);
    EXPECT_STREQ(doc->m_currentRecord.GetName(), "Sales.mdb");
    EXPECT_EQ(doc->m_currentRecord.m_size, 8192u);
    EXPECT_EQ(doc->m_currentRecord.m_kind, RECORD_KIND_FILE);
    std::string bytes(8192, '\0');
    doc->m_entryReader.Seek(0);
    EXPECT_EQ(doc->m_entryReader.Read(bytes.data(), 8192), 8192u);
    EXPECT_EQ(bytes, ReadHostFile(db + "/Sales.mdb"));
}

// The mail clients' store folders, found from the seeded registry, the
// environment and the system drive, open in the tree; a folder that does
// not exist leaves the tree at drive C.
TEST_F(OfficeFileListFlow, MailModesOpenTheClientsStoreFolder)
{
    const std::string c = m_dir.File("c");
    ASSERT_EQ(RunTool("set -e; cd '" + c + "'; mkdir -p 'Users/taro/Local Settings/OE Store' "
                      "'Program Files/Netscape/Netscape6/Users/taro/Mail' 'Program Files/Qualcomm/Eudora' "
                      "'AppData/Microsoft/Outlook'; echo 'From ???@??? x' > 'Program Files/Qualcomm/Eudora/In.mbx'"),
              0);
    ScopedEnv user("USERNAME", "taro");
    ScopedEnv profile("USERPROFILE", "C:\\Users\\taro");
    SetUserText("identities", "Last User ID", "{0A1B}");
    SetUserText("identities\\{0A1B}\\Software\\Microsoft\\Outlook Express\\5.0", "Store root",
                "%UserProfile%\\Local Settings\\OE Store");
    SetUserText(std::string(kExplorer) + "\\Shell Folders", "Local AppData", "C:\\AppData");

    struct Case {
        int mode;
        const char* folder;
    } cases[] = {
        {1020, "C:\\Users\\taro\\Local Settings\\OE Store\\"},
        {1021, "C:\\Program Files\\Netscape\\Netscape6\\Users\\taro\\Mail\\"},
        {1022, "C:\\Program Files\\Qualcomm\\Eudora\\"},
        {1064, "C:\\AppData\\Microsoft\\Outlook\\"},
        {1019, "C:\\"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        COfficeFileListPage* page = OpenMailMode(k.mode);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(std::string(page->GetCurrentFolder()), k.folder);
        CFolderBrowseTree& tree = page->GetTree();
        EXPECT_EQ(std::string(tree.GetItemPath(tree.GetSelectedItem())), k.folder);
        EXPECT_FALSE(Visible(COfficeFileListPage::kRepairId));
        EXPECT_FALSE(Enabled(COfficeFileListPage::kDoneId));
        if (k.mode == 1022) {
            EXPECT_EQ(Names(page), std::vector<std::string>{"In.mbx"}) << "every file in the mail modes";
            Grab("page-243-mail");
        }
        frame->DestroyWindow();
    }

    // The Outlook folder gone: the tree starts at C with no folder below it chosen.
    ASSERT_EQ(RunTool("rm -r '" + c + "/AppData'"), 0);
    COfficeFileListPage* page = OpenMailMode(1064);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(page->GetCurrentFolder()), "C:\\");
    EXPECT_EQ(page->GetList().GetNextItem(-1, LVNI_SELECTED), -1);
}

// A PST head opens as the source and goes on to the mail scan; a text file
// is no mail store (51412) and the page stays; a double click is Done.
TEST_F(OfficeFileListFlow, MailFileOpensOrIsRefused)
{
    const std::string mail = m_dir.File("e") + "/Mail";
    std::string pst = std::string("!BDN") + std::string(508, '\0');
    for (int i = 0; i < 8; ++i)
        pst += std::string(512, (char)('a' + i));
    ASSERT_EQ(RunTool("mkdir -p '" + mail + "'"), 0);
    ASSERT_TRUE(WriteHostFile(mail + "/outlook.pst", pst));
    std::string note;
    for (int i = 0; i < 40; ++i)
        note += "line " + std::to_string(i) + " of a plain note, no mail header\r\n";
    ASSERT_TRUE(WriteHostFile(mail + "/notes.txt", note));
    ASSERT_TRUE(WriteHostFile(mail + "/tiny.txt", "just a note\r\n"));

    COfficeFileListPage* page = OpenMailMode(1064);
    ASSERT_NE(page, nullptr);
    OpenFolder(page, 'E', {"Mail"});
    // Text of several sectors and of less than one: both read, both refused.
    for (const char* name : {"notes.txt", "tiny.txt"}) {
        SCOPED_TRACE(name);
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        ClickRow(page, RowOf(page, name));
        ClickCentre(COfficeFileListPage::kDoneId);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51412u);
        EXPECT_EQ(Page(), IDD_PAGE_OFFICE_FILES);
    }
    Grab("page-243-mail-outlook");

    // A name that no character set maps (bytes that are no UTF-8) is shown
    // replaced and never opened.
    ASSERT_TRUE(WriteHostFile(mail + "/caf\xFF.pst", pst));
    page->GetList().Refresh();
    int replaced = -1;
    for (int i = 0; i < page->GetList().GetRowCount(); ++i)
        if (page->GetList().GetRow(i)->name.rfind("caf", 0) == 0)
            replaced = i;
    ASSERT_GE(replaced, 0);
    EXPECT_NE(page->GetList().GetRow(replaced)->name, "caf\xFF.pst");
    {
        const std::string before = doc->m_engine.GetSourcePathText();
        ScriptedPrompt prompt;
        ClickRow(page, replaced);
        EXPECT_FALSE(Enabled(COfficeFileListPage::kDoneId));
        EXPECT_EQ(std::string(page->GetSelectedFilePath()), "");
        ClickRow(page, replaced, false, true);
        ASSERT_EQ(Page(), IDD_PAGE_OFFICE_FILES);
        EXPECT_TRUE(prompt.Shown().empty());
        EXPECT_EQ(doc->m_engine.GetSourcePathText(), before) << "nothing opened";
    }
    // The scan page read the opened store and handed over to the result
    // page; a PST head over blocks that hold no store cannot be read, and
    // the scan says so once.
    {
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        ClickRow(page, RowOf(page, "outlook.pst"), false, true);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 63654u);
        EXPECT_EQ(AnsiToUtf8(prompt.Shown()[0].text.c_str()).rfind("outlook.pst はﾒｰﾙﾌｧｲﾙとして認識されましたが、", 0), 0u);
    }
    EXPECT_EQ(Page(), IDD_PAGE_MAIL_RESULT);
    EXPECT_EQ(doc->m_engine.GetSourceKind(), SOURCE_DISK_IMAGE);
    EXPECT_STREQ(doc->m_engine.GetSourcePathText(), "E:\\Mail\\outlook.pst");
    EXPECT_STREQ(doc->m_currentRecord.GetName(), "outlook.pst");
    EXPECT_EQ(doc->m_currentRecord.m_size, pst.size());
    std::string head(pst.size(), '\0');
    doc->m_entryReader.Seek(0);
    EXPECT_EQ(doc->m_entryReader.Read(head.data(), (DWORD)head.size()), (DWORD)head.size());
    EXPECT_EQ(head, pst);
}

// The documents an Office maker script writes into the build folder; empty
// when it cannot run.
std::string MadeDocuments(const char* script, const char* folder)
{
    std::string d = std::string(CORVESSA_BINARY_DIR) + "/" + folder;
    if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/office/" + script + "' '" + d +
                "' >/dev/null 2>&1") != 0)
        return std::string();
    return d;
}

// Word, Excel and PowerPoint by clicks: a damaged document of each kind is
// listed on its kind's page, repaired into a folder of another drive and
// reported as repaired.
TEST_F(OfficeFileListFlow, DamagedDocumentsOfEachKindAreRepairedByClicks)
{
    const std::string wordppt = MadeDocuments("make-wordppt-fixtures.py", "office-fixtures/wordppt");
    const std::string workbooks = MadeDocuments("make-repair-workbooks.py", "office-fixtures/repair");
    if (wordppt.empty() || workbooks.empty())
        GTEST_SKIP() << "the Word, PowerPoint or Excel documents cannot be made";
    const std::string docs = m_dir.File("e") + "/Docs";
    ASSERT_EQ(RunTool("set -e; mkdir -p '" + docs + "'; cd '" + docs + "'; cp '" + wordppt + "/report.doc' .; cp '" +
                      wordppt + "/deck.ppt' .; cp '" + workbooks + "/xlwt.xls' book.xls; "
                      // The workbook's signature wiped; the documents' first directory sector overwritten.
                      "printf '\\0\\0\\0\\0\\0\\0\\0\\0' | dd of=book.xls conv=notrunc status=none; "
                      "for f in report.doc deck.ppt; do /usr/bin/python3 -c \"import sys; b = bytearray(open(sys.argv[1], "
                      "'rb').read()); at = (int.from_bytes(b[0x30:0x34], 'little') + 1) * 512; b[at:at + 512] = "
                      "b'\\\\xaa' * 512; open(sys.argv[1], 'wb').write(b)\" $f; done; "
                      "mkdir -p '" + m_dir.File("t") + "/Word' '" + m_dir.File("t") + "/Excel' '" + m_dir.File("t") +
                      "/PowerPoint'"),
              0);
    const struct {
        int mode;
        const char* file;
        const char* dest;
    } cases[] = {
        {1023, "report.doc", "Word"},
        {1024, "book.xls", "Excel"},
        {1025, "deck.ppt", "PowerPoint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        COfficeFileListPage* page = OpenOfficeMode(c.mode, c.mode == 1023);
        ASSERT_NE(page, nullptr);
        OpenFolder(page, 'E', {"Docs"});
        EXPECT_EQ(Names(page), std::vector<std::string>{c.file}) << "only the kind's documents";
        ClickRow(page, RowOf(page, c.file));
        EXPECT_TRUE(Enabled(COfficeFileListPage::kRepairId));
        if (c.mode == 1023)
            Grab("page-243-office-damaged-word");
        std::vector<std::vector<std::string>> rows =
            RepairByClicks(("T:\\" + std::string(c.dest)).c_str(), c.mode == 1024 ? "dialog-735-by-clicks" : nullptr);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], "E:\\Docs\\" + std::string(c.file));
        EXPECT_EQ(AnsiToUtf8(rows[0][2].c_str()), "修復されました");
        const std::string out = m_dir.File("t") + "/" + c.dest;
        EXPECT_EQ(RunTool("find '" + out + "' -type f | grep -q ."), 0) << "nothing written into " << out;
        EXPECT_EQ(RunTool("find '" + out + "' -name '_*' | grep -q ."), 1) << "the probe file was left";
        frame->DestroyWindow();
    }
}

// A folder without a document of the chosen kind says so in the page's
// message line, naming the folder and the kind; one with a document gives
// the line back.
TEST_F(OfficeFileListFlow, AFolderWithoutTheKindsDocumentsSaysSo)
{
    ASSERT_EQ(RunTool("set -e; cd '" + m_dir.File("e") + "'; mkdir -p Notes/Old Slides; echo x > Notes/notes.txt; "
                      "echo x > Notes/old.doc; head -c 2048 /dev/zero > Slides/deck.ppt"),
              0);
    COfficeFileListPage* page = OpenOfficeMode(1025);
    ASSERT_NE(page, nullptr);
    const std::string choose = MessageLine();
    EXPECT_EQ(choose, LoadStringText(51286)) << "the page starts with its own line";
    OpenFolder(page, 'E', {"Notes"});
    EXPECT_EQ(Names(page), std::vector<std::string>{"Old"});
    EXPECT_EQ(AnsiToUtf8(MessageLine().c_str()), "E:\\Notes\\ には PowerPoint ﾌｧｲﾙが見つかりませんでした。");
    Grab("page-243-no-document");
    OpenFolder(page, 'E', {"Slides"});
    EXPECT_EQ(MessageLine(), choose);
}

} // namespace
