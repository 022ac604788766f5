// The address-book dialog offscreen over books written by
// make-address-books.py (from the layouts the reader follows) as found
// files of a document: the posted start, the list's rows and columns, the
// export read back by Python's csv module, the overwrite question with
// scripted answers, names from the medium kept inside the destination, and
// a full destination that leaves the old file whole.
#include "mail/stores/ui/AddressBookDlg.h"

#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "filetypes/FileTypeTestSupport.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/DestinationDialogs.h"
#include "ui/ModalDriverForTest.h"
#include "wizard/saving/OverwriteDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace filetypetest;
using savetest::ModalDriver;

namespace {

using Row = std::vector<std::string>;

// Cuts tab-separated text into rows of four fields, one per list column. std::getline yields no
// field after a final tab, so a row with empty fields at its end comes out short and resize pads
// it: "Ann\ta@x\t\t" gives three fields and then a fourth, empty one. Expected and exported rows
// both pass through here, so they compare in the same shape.
std::vector<Row> Tsv(const std::string& text)
{
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Row row;
        std::istringstream f(line);
        std::string field;
        while (std::getline(f, field, '\t'))
            row.push_back(field);
        row.resize(4);
        rows.push_back(row);
    }
    return rows;
}

void ClickButton(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    winui::test::Click(button, 4, 4);
}

// Pumps until the dialog's walk has shown rows (the start is posted after
// a 100 ms timer).
bool WaitForRows(CAddressBookDlg& dialog)
{
    // 300 rounds of 10 ms allow about three seconds before giving up. The first row ends the wait,
    // so a caller that compares the whole count right afterwards depends on the walk having
    // finished within the pumping done here.
    for (int i = 0; i < 300; ++i) {
        winui::test::PumpAll();
        if (dialog.m_list.GetItemCount() > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Sets up books in dir/books, a folder e that the drive table serves as E:, and a host window with
// a result list to open the dialog from. A test calls Present, builds the dialog on Doc() and
// enters DoModal. Where the dialog stays open, a ModalDriver handler queued beforehand runs while
// DoModal blocks, and has to close it.
class AddressBookDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterProgramResources();
    }
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which is why TearDown looks
        // at medium and the host window before using them.
        ASSERT_EQ(RunTool("python3 '" CORVESSA_SOURCE_DIR "/mail/stores/make-address-books.py' '" + dir.File("books") +
                          "'"),
                  0);
        std::filesystem::create_directories(dir.File("e"));
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"),
                                                    "drive E type=fixed folder=" + dir.File("e") + "\n");
        prompt.AnswerAll(IDOK);
        ASSERT_TRUE(m_host.Create(IDD_WIZARD_FRAME, nullptr));
        ASSERT_TRUE(m_results.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                     RECT{0, 0, 300, 200}, &m_host, 1027));
        m_results.InsertColumn(0, "name");
    }
    void TearDown() override
    {
        ClearFaults();
        // The document still points at records, a member declared after medium and so destroyed
        // before it; the pointer is cleared while both exist.
        if (medium)
            medium->doc.m_currentList = nullptr;
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        FinishWindowTest();
    }
    // The books as found files of the document, one per 64 KB, named as
    // given; the result list shows them, the one at select selected.
    void Present(const std::vector<std::pair<std::string, std::string>>& books, int select)
    {
        // Each book gets 128 sectors of 512 bytes, that is 65536 bytes: book 1 is put at byte
        // 65536 and its record says sector 128. The size check below keeps a book out of the next
        // one's place. Assigning the new medium destroys the one before, so a pointer from Doc()
        // holds only until the next Present.
        medium = std::make_unique<MemoryMedium>(books.size() * 128 + 2);
        records.RemoveAll();
        m_results.DeleteAllItems();
        for (size_t i = 0; i < books.size(); ++i) {
            const std::string bytes = ReadHostFile(dir.File("books/" + books[i].first));
            ASSERT_LT(bytes.size(), 65536u);
            medium->Put(i * 65536, bytes);
            CFileRecord record;
            record.m_kind = RECORD_KIND_STORE_ADDRESS_BOOK;
            record.m_location = i * 128;
            record.m_size = bytes.size();
            record.SetName(Utf8ToAnsi(books[i].second).c_str());
            ASSERT_TRUE(records.Add(record));
            m_results.InsertItem((int)i, record.GetName());
        }
        medium->doc.m_currentList = &records;
        m_results.SetItemState(select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    CCorvessaDoc* Doc() { return &medium->doc; }
    std::string Host(const std::string& name) { return dir.File("e/" + name); }
    // The file read back by Python's csv module, as rows.
    std::vector<Row> CsvRows(const std::string& name)
    {
        // The export is decoded as code page 932 and passed on as UTF-8, the encoding of the
        // expected files. Tabs and line breaks separate the fields and rows of the intermediate
        // text, so a field in the fixtures must hold neither.
        const std::string out = dir.File("rows.tsv");
        EXPECT_EQ(RunTool("python3 -c 'import csv,sys\n"
                          "rows=list(csv.reader(open(sys.argv[1],newline=\"\",encoding=\"cp932\")))\n"
                          "open(sys.argv[2],\"w\",encoding=\"utf-8\").write(\"\".join(\"\\t\".join(r)+\"\\n\" for r in "
                          "rows))' '" +
                          Host(name) + "' '" + out + "'"),
                  0);
        return Tsv(ReadHostFile(out));
    }
    // In the dialog: the export to E:\, with the overwrite question (when it
    // comes) answered by answer and the do-not-ask box as given.
    void Export(ModalDriver& driver, HWND dialog, int answer = 0, bool doNotAsk = false)
    {
        // Handlers are queued before the command is sent, in the order the dialogs come up: the
        // folder tree, then the question. SendMessage returns only when the export and its modal
        // dialogs are over, so a handler queued after it would come too late.
        driver.Post([](HWND folder) {
            auto* dialog = dynamic_cast<CFolderTreeDialog*>(CWnd::FromHandlePermanent(folder));
            ASSERT_NE(dialog, nullptr);
            for (HTREEITEM item = dialog->m_tree.GetRootItem(); item; item = dialog->m_tree.GetNextSiblingItem(item))
                if (dialog->m_tree.GetItemText(item) == CString("E:\\"))
                    dialog->m_tree.SelectItem(item);
            winui::test::PumpAll();
            ::SendMessage(folder, WM_COMMAND, IDOK, 0);
        });
        // A handler for the question is queued only when one is expected. If the export then asks
        // nothing, it stays in the queue, which the caller can see from driver.Left().
        if (answer)
            driver.Post([answer, doNotAsk](HWND question) {
                // The box is ticked first because the answer button ends the question.
                if (doNotAsk)
                    ClickButton(question, IDC_OVERWRITE_DONT_ASK);
                ClickButton(question, answer);
            });
        ::SendMessage(dialog, WM_COMMAND, IDC_ADDRESS_EXPORT, 0);
        winui::test::PumpAll();
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
    ScriptedPrompt prompt;
    CDialog m_host;
    CListCtrl m_results;
    std::unique_ptr<MemoryMedium> medium;
    CFileRecordList records;
};

} // namespace

// Runs one dialog per layout. The list and the controls are checked in the handler, while the
// window exists; m_kind can wait until after DoModal because it belongs to the dialog object, not
// to its window.
TEST_F(AddressBookDialog, PostedStartFillsTheListOfEachLayout)
{
    const struct {
        const char* file;
        const char* name;
        int kind;
    } cases[] = {{"book.wab", "book.wab", ADDRESS_BOOK_WAB},
                 {"book.na2", "book.na2", ADDRESS_BOOK_NA2},
                 {"address.txt", "My address.txt", ADDRESS_BOOK_TEXT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Present({{c.file, c.name}}, 0);
        const std::vector<Row> want = Tsv(ReadHostFile(dir.File(std::string("books/") + c.file + ".expect.tsv")));
        CAddressBookDlg dialog(&m_host, Doc(), &m_results);
        ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            // Nothing is read before the timer posts the start.
            EXPECT_EQ(dialog.m_list.GetItemCount(), 0);
            ASSERT_TRUE(WaitForRows(dialog));
            ASSERT_EQ(dialog.m_list.GetItemCount(), (int)want.size());
            for (int r = 0; r < (int)want.size(); ++r) {
                Row got;
                for (int col = 0; col < 4; ++col)
                    got.push_back(AnsiToUtf8(dialog.m_list.GetItemText(r, col).GetString()));
                EXPECT_EQ(got, want[r]) << r;
                EXPECT_EQ(dialog.m_list.GetItemState(r, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
            }
            const int widths[] = {150, 230, 100, 100};
            const UINT headings[] = {51546, 51548, 51550, 51552};
            for (int col = 0; col < 4; ++col) {
                EXPECT_EQ(dialog.m_list.GetColumnWidth(col), widths[col]);
                char text[64] = {};
                LVCOLUMN column{};
                column.mask = LVCF_TEXT;
                column.pszText = text;
                column.cchTextMax = sizeof text;
                ASSERT_TRUE(dialog.m_list.GetColumn(col, &column));
                EXPECT_EQ(std::string(text), LoadStringText(headings[col]));
            }
            EXPECT_TRUE(dialog.m_list.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
            // The masked type is compared as a whole: LVS_LIST is 3 and contains the bit of
            // LVS_REPORT, 1, so testing that bit alone would accept the wrong view.
            EXPECT_EQ(dialog.m_list.GetStyle() & LVS_TYPEMASK, (DWORD)LVS_REPORT);
            char count[16] = {};
            GetDlgItemText(hwnd, IDC_ADDRESS_COUNT, count, sizeof count);
            EXPECT_EQ(std::string(count), std::to_string(want.size()));
            char name[64] = {};
            GetDlgItemText(hwnd, IDC_ADDRESS_FILE_NAME, name, sizeof name);
            EXPECT_EQ(AnsiToUtf8(name), c.name);
            EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath(std::string("AddressBookDlg-") + c.file)));
            ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.m_kind, c.kind);
    }
    EXPECT_TRUE(prompt.Shown().empty());
}

// The same bytes pass as a book in other tests under the name "My address.txt"; as "notes.txt"
// they are refused, so here the record's name decides. No handler is queued: the dialog has to end
// by itself, with 0, after one message.
TEST_F(AddressBookDialog, NoLayoutEndsWithTheMessage)
{
    Present({{"address.txt", "notes.txt"}}, 0);
    CAddressBookDlg dialog(&m_host, Doc(), &m_results);
    EXPECT_EQ(dialog.DoModal(), 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_ADDRESS_NOT_MAIL_FILE);
}

// One dialog serves the first export and the five steps, since the remembered answer lives in the
// dialog. The first export meets an empty folder and so raises no question.
TEST_F(AddressBookDialog, ExportAndTheOverwriteQuestion)
{
    Present({{"address.txt", "My address.txt"}}, 0);
    const std::vector<Row> want = Tsv(ReadHostFile(dir.File("books/address.txt.expect.tsv")));
    CAddressBookDlg dialog(&m_host, Doc(), &m_results);
    ModalDriver driver;
    driver.Post([&](HWND hwnd) {
        ASSERT_TRUE(WaitForRows(dialog));
        Export(driver, hwnd);
        EXPECT_EQ(CsvRows("My address.csv"), want);
        // The order matters for the last two steps: the fourth answers yes with the box ticked,
        // and the fifth relies on that to replace the file without a question.
        struct Step {
            const char* what;
            int answer; // 0: no question
            bool doNotAsk;
            bool replaced;
            const char* newFile;
        } steps[] = {
            {"no keeps the file", IDNO, false, false, nullptr},
            {"cancel keeps the file", IDCANCEL, false, false, nullptr},
            {"another name", IDC_OVERWRITE_SAVE_AS, false, false, "My address~1.csv"},
            {"yes, and do not ask again", IDYES, true, true, nullptr},
            {"yes remembered: no question", 0, false, true, nullptr},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            // Each step starts from a file that holds just "old", so a kept file and a replaced
            // one cannot be confused, whatever the step before did.
            ASSERT_TRUE(WriteHostFile(Host("My address.csv"), "old"));
            Export(driver, hwnd, s.answer, s.doNotAsk);
            EXPECT_EQ(driver.Left(), 0u);
            if (s.replaced)
                EXPECT_EQ(CsvRows("My address.csv"), want);
            else
                EXPECT_EQ(ReadHostFile(Host("My address.csv")), "old");
            if (s.newFile) {
                EXPECT_EQ(CsvRows(s.newFile), want);
            }
        }
        // Nothing else was left in the destination.
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("e"))) {
            (void)entry;
            ++files;
        }
        // The two are My address.csv and My address~1.csv, the second from the save-as step; a
        // temporary file left behind would make three.
        EXPECT_EQ(files, 2);
        ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(AddressBookDialog, NamesFromTheMediumStayInsideTheDestination)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"..\\..\\x.wab", ".csv"}, {"a/b.wab", "a_b.csv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case so that the listing at the end holds that case's
        // output alone. It is made again under the same path, the one the drive table names for
        // E:.
        std::filesystem::remove_all(dir.File("e"));
        std::filesystem::create_directories(dir.File("e"));
        Present({{"book.wab", c.name}}, 0);
        CAddressBookDlg dialog(&m_host, Doc(), &m_results);
        ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            ASSERT_TRUE(WaitForRows(dialog));
            Export(driver, hwnd);
            ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        });
        dialog.DoModal();
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("e")))
            names.push_back(entry.path().filename().string());
        // The whole listing is compared, so a wrong name and an extra file both fail: "a/b.wab"
        // must give a_b.csv and nothing else. The next two checks look one level above E:, and for
        // a folder made from the part before the slash.
        EXPECT_EQ(names, std::vector<std::string>{c.file});
        EXPECT_FALSE(std::filesystem::exists(dir.File("x.csv")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("e/a")));
    }
}

TEST_F(AddressBookDialog, FullDestinationLeavesTheOldFileWhole)
{
    Present({{"address.txt", "My address.txt"}}, 0);
    ASSERT_TRUE(WriteHostFile(Host("My address.csv"), "the old export"));
    // The write fails for lack of space on the temporary file that the export fills first. The
    // path must match that file's name exactly: otherwise the fault is never met, the export
    // succeeds and the old text is replaced.
    FaultSpec full;
    full.op = FaultOp::Write;
    full.error = ENOSPC;
    InjectFaultForPath(Host("My address.csv~1.tmp"), full);
    CAddressBookDlg dialog(&m_host, Doc(), &m_results);
    ModalDriver driver;
    driver.Post([&](HWND hwnd) {
        ASSERT_TRUE(WaitForRows(dialog));
        // Yes permits the replacement, so it is the failed write, not the answer, that has to
        // leave the old file in place.
        Export(driver, hwnd, IDYES);
        ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    EXPECT_EQ(ReadHostFile(Host("My address.csv")), "the old export");
    EXPECT_FALSE(std::filesystem::exists(Host("My address.csv~1.tmp")));
    // The failed write was reported.
    ASSERT_EQ(prompt.Shown().size(), 1u);
    // The message is recognised by its words for "free space", after conversion from the ANSI code
    // page.
    EXPECT_NE(AnsiToUtf8(prompt.Shown()[0].text).find("空き領域"), std::string::npos);
}
