#include "wizard/saving/SaveHelpers.h"

#include "engine/DocumentServices.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DateFormat.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/win32/Time.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "ui/ModalDriverForTest.h"
#include "ui/TextProgressCtrl.h"
#include "wizard/saving/OverwriteDialogs.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using savetest::ModalDriver;

std::string DlgText(HWND dialog, int id)
{
    char text[512] = {};
    GetDlgItemText(dialog, id, text, (int)sizeof text);
    return text;
}

void ClickButton(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    winui::test::Click(button, 4, 4);
}

class SaveHelpersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"),
                                                   "drive E folder=" + dir.Path() + "\ndrive F type=5 folder=" +
                                                       dir.Path());
    }
    void TearDown() override
    {
        ClearFaults();
        FinishWindowTest();
    }
    std::string Host(const std::string& name) const { return dir.File(name); }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    ScriptedPrompt prompt;
};

// ---- the two dialogs ----

TEST_F(SaveHelpersTest, FileDialogAnswersAndTheDoNotAskBox)
{
    struct Case {
        const char* name;
        int button; // 0: Escape, -1: close box
        int answer;
        int flag; // with the box ticked
    } cases[] = {
        {"yes", IDYES, IDYES, 1},
        {"no", IDNO, IDNO, 1},
        {"save-as", IDC_OVERWRITE_SAVE_AS, IDC_OVERWRITE_SAVE_AS, 1},
        {"cancel", IDCANCEL, IDCANCEL, 0},
        {"escape", 0, IDCANCEL, 0},
        {"close-box", -1, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COverwriteFileDlg dialog;
        dialog.m_fileName = "report.txt";
        dialog.m_questionText = "question";
        dialog.m_newFileText = "new";
        dialog.m_existingFileText = "old";
        ModalDriver driver;
        std::string question, existing;
        driver.Post([&](HWND hwnd) {
            question = DlgText(hwnd, IDC_OVERWRITE_QUESTION);
            existing = DlgText(hwnd, IDC_OVERWRITE_EXISTING_INFO);
            ClickButton(hwnd, IDC_OVERWRITE_DONT_ASK);
            if (c.button == IDYES) {
                EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath("overwrite-file-dialog")));
            }
            if (c.button > 0)
                ClickButton(hwnd, c.button);
            else if (c.button == 0)
                winui::test::Key(hwnd, VK_ESCAPE);
            else
                winui::test::CloseBox(hwnd);
        });
        INT_PTR result = dialog.DoModal();
        EXPECT_EQ(result, c.answer == IDCANCEL ? IDCANCEL : IDOK);
        EXPECT_EQ(question, "question");
        EXPECT_EQ(existing, "old");
        EXPECT_EQ(dialog.m_answer, c.answer);
        EXPECT_EQ(dialog.m_doNotAsk, c.flag);
    }
}

// Mnemonics answer the question from the keyboard: Alt and the key, or the
// key alone (no control there takes characters). "&C" is on two controls:
// each press moves the focus between them and presses neither.
TEST_F(SaveHelpersTest, FileDialogAnswersByMnemonic)
{
    struct Case {
        const char* name;
        const char* keys; // '!' before a key: with Alt; '\r': Enter
        int answer;
        int flag;
    } cases[] = {
        {"alt-y", "!y", IDYES, 0},
        {"n alone", "n", IDNO, 0},
        {"alt-a", "!A", IDC_OVERWRITE_SAVE_AS, 0},
        {"c from the box, then enter", "c\r", IDCANCEL, 0},
        {"c twice comes back to the box", "cc\r", IDYES, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COverwriteFileDlg dialog;
        dialog.m_fileName = "report.txt";
        ModalDriver driver;
        int firstFocus = 0;
        RECT placed{};
        driver.Post([&](HWND hwnd) {
            ::GetWindowRect(hwnd, &placed);
            // Should the keys answer nothing, the question still ends (and the test fails).
            struct Fallback {
                static void CALLBACK End(HWND dialog, UINT, UINT_PTR id, DWORD)
                {
                    ::KillTimer(dialog, id);
                    ::EndDialog(dialog, IDABORT);
                }
            };
            ::SetTimer(hwnd, 0x5A5A, 5000, Fallback::End);
            // Posted as typed; the modal loop's dialog manager takes them in turn.
            HWND focus = ::GetFocus();
            firstFocus = ::GetDlgCtrlID(focus);
            for (const char* k = c.keys; *k; ++k) {
                if (*k == '!') {
                    ++k;
                    ::PostMessage(focus, WM_SYSCHAR, (WPARAM)(BYTE)*k, 1 << 29);
                } else if (*k == '\r') {
                    winui::test::Key(focus, VK_RETURN);
                } else {
                    winui::test::Type(focus, std::string(1, *k));
                }
            }
        });
        dialog.DoModal();
        EXPECT_EQ(dialog.m_answer, c.answer);
        EXPECT_EQ(dialog.m_doNotAsk, c.flag);
        EXPECT_EQ(firstFocus, IDC_OVERWRITE_DONT_ASK) << "the first tab stop has the focus from the start";
        // Without an owner the question opens centred on the screen.
        EXPECT_NEAR((placed.left + placed.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2, 1);
        EXPECT_NEAR((placed.top + placed.bottom) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    }
}

TEST_F(SaveHelpersTest, FolderDialogAnswers)
{
    const int buttons[] = {IDYES, IDNO, IDC_OVERWRITE_SAVE_AS, IDCANCEL};
    for (int button : buttons) {
        COverwriteFolderDlg dialog;
        dialog.m_questionText = LoadStringText(IDS_OVERWRITE_FOLDER_QUESTION).c_str();
        ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            ClickButton(hwnd, IDC_OVERWRITE_DONT_ASK);
            if (button == IDYES) {
                EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath("overwrite-folder-dialog")));
            }
            ClickButton(hwnd, button);
        });
        dialog.DoModal();
        EXPECT_EQ(dialog.m_answer, button == IDC_OVERWRITE_SAVE_AS ? IDC_OVERWRITE_SAVE_AS : button) << button;
        EXPECT_EQ(dialog.m_doNotAsk, button == IDCANCEL ? 0 : 1) << button;
    }
}

// ---- the question about an existing file ----

TEST_F(SaveHelpersTest, NewFileRowShowsTheLocalDateAndTime)
{
    ASSERT_TRUE(WriteHostFile(Host("a.txt"), std::string(3000, 'x')));
    // 2026-03-01 15:30:05 UTC is already 2 March in Tokyo.
    SYSTEMTIME utc = {2026, 3, 0, 1, 15, 30, 5, 0};
    winui::test::TestClock clock(utc, "JST-9");
    // The existing file was last written 2025-12-31 20:00:00 UTC (1 January local).
    SYSTEMTIME written = {2025, 12, 0, 31, 20, 0, 0, 0};
    FILETIME writtenTime;
    ASSERT_TRUE(SystemTimeToFileTime(&written, &writtenTime));
    HANDLE file = CreateFile("E:\\a.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &writtenTime));
    CloseHandle(file);

    struct Case {
        int size;
        const char* sizeText;
    } cases[] = {{1024, "1024 bytes"}, {1536, "1.5 KB"}, {0, "0 bytes"}};
    for (const Case& c : cases) {
        ModalDriver driver;
        std::string newRow, oldRow, question;
        driver.Post([&](HWND hwnd) {
            newRow = DlgText(hwnd, IDC_OVERWRITE_NEW_INFO);
            oldRow = DlgText(hwnd, IDC_OVERWRITE_EXISTING_INFO);
            question = DlgText(hwnd, IDC_OVERWRITE_QUESTION);
            if (c.size == 1024) {
                EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath("overwrite-existing-file")));
            }
            ClickButton(hwnd, IDNO);
        });
        int flag = -1, answer = -1;
        EXPECT_EQ(AskOverwriteExistingFile("E:\\a.txt", "a.txt", c.size, &flag, &answer), 1);
        EXPECT_EQ(answer, IDNO);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(newRow, Utf8ToAnsi("ｻｲｽﾞ : ") + c.sizeText + Utf8ToAnsi("\n更新日時 : 2026年3月2日、0:30:05"));
        EXPECT_EQ(oldRow, Utf8ToAnsi("ｻｲｽﾞ : 2.9KB\n更新日時 : 2026年1月1日、5:00:00"));
        EXPECT_EQ(question, Utf8ToAnsi("このﾌｫﾙﾀﾞには既に 'a.txt' ﾌｧｲﾙが存在します。"));
    }
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(SaveHelpersTest, FileThatCannotBeExaminedIsNotAsked)
{
    prompt.AnswerAll(IDOK);
    int flag = 0, answer = 0;
    EXPECT_EQ(AskOverwriteExistingFile("E:\\missing.txt", "missing.txt", 10, &flag, &answer), 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_SAVE_CANNOT_ACCESS);
    EXPECT_EQ(prompt.Shown()[0].text, Utf8ToAnsi("E:\\missing.txtにｱｸｾｽできません。"));
}

// ---- where a file goes ----

TEST_F(SaveHelpersTest, PrepareSaveTargetByAnswer)
{
    struct Case {
        const char* name;
        int button;
        int result;
        const char* path; // afterwards
        bool oldKept;
    } cases[] = {
        {"yes", IDYES, 1, "E:\\b.txt", false},
        {"no", IDNO, 0, "E:\\b.txt", true},
        {"save-as", IDC_OVERWRITE_SAVE_AS, 1, "E:\\b~1.txt", true},
        {"cancel", IDCANCEL, 0, "E:\\b.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteHostFile(Host("b.txt"), "old"));
        // Read-only: examined and, on Yes, deleted after its attributes are cleared.
        ASSERT_EQ(chmod(Host("b.txt").c_str(), 0444), 0);
        ModalDriver driver;
        driver.Post([&](HWND hwnd) { ClickButton(hwnd, c.button); });
        CString path = "E:\\b.txt";
        int flag = 0, answer = 0;
        EXPECT_EQ(PrepareSaveTarget(path, "b.txt", 5, &flag, &answer), c.result);
        EXPECT_EQ(std::string(path), c.path);
        EXPECT_EQ(HostFileExists(Host("b.txt")), c.oldKept);
        EXPECT_EQ(flag, 0);
        chmod(Host("b.txt").c_str(), 0644);
    }
    // No file: no question.
    CString fresh = "E:\\fresh.txt";
    int flag = 0, answer = 0;
    EXPECT_EQ(PrepareSaveTarget(fresh, "fresh.txt", 5, &flag, &answer), 1);
    EXPECT_EQ(std::string(fresh), "E:\\fresh.txt");
}

TEST_F(SaveHelpersTest, DoNotAskAgainKeepsTheAnswerAndCancelDoesNotSetIt)
{
    ASSERT_TRUE(WriteHostFile(Host("c.txt"), "old"));
    int flag = 0, answer = 0;
    CString path = "E:\\c.txt";
    {
        // Ticked and cancelled: the flag stays clear, the next file asks again.
        ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            ClickButton(hwnd, IDC_OVERWRITE_DONT_ASK);
            ClickButton(hwnd, IDCANCEL);
        });
        EXPECT_EQ(PrepareSaveTarget(path, "c.txt", 3, &flag, &answer), 0);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(answer, IDCANCEL);
    }
    {
        // Ticked with No: this and every later existing file is skipped unasked.
        ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            ClickButton(hwnd, IDC_OVERWRITE_DONT_ASK);
            ClickButton(hwnd, IDNO);
        });
        EXPECT_EQ(PrepareSaveTarget(path, "c.txt", 3, &flag, &answer), 0);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(answer, IDNO);
    }
    ASSERT_TRUE(WriteHostFile(Host("d.txt"), "old"));
    CString other = "E:\\d.txt";
    EXPECT_EQ(PrepareSaveTarget(other, "d.txt", 3, &flag, &answer), 0); // no dialog: the driver has none posted
    EXPECT_TRUE(HostFileExists(Host("d.txt")));

    // A kept Save as renames, a kept Yes deletes, both without asking.
    answer = IDC_OVERWRITE_SAVE_AS;
    EXPECT_EQ(PrepareSaveTarget(other, "d.txt", 3, &flag, &answer), 1);
    EXPECT_EQ(std::string(other), "E:\\d~1.txt");
    other = "E:\\d.txt";
    answer = IDYES;
    EXPECT_EQ(PrepareSaveTarget(other, "d.txt", 3, &flag, &answer), 1);
    EXPECT_FALSE(HostFileExists(Host("d.txt")));
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(SaveHelpersTest, PathBufferFormTakesTheNewNameOnlyWhenItFits)
{
    ASSERT_TRUE(WriteHostFile(Host("e.txt"), "old"));
    int flag = 1, answer = IDC_OVERWRITE_SAVE_AS;
    char path[64] = "E:\\e.txt";
    EXPECT_EQ(PrepareSaveTarget(path, sizeof path, "e.txt", 3, &flag, &answer), 1);
    EXPECT_STREQ(path, "E:\\e~1.txt");
    char small[9] = "E:\\e.txt";
    EXPECT_EQ(PrepareSaveTarget(small, sizeof small, "e.txt", 3, &flag, &answer), 0);
    EXPECT_STREQ(small, "E:\\e.txt");
}

// ---- writing ----

TEST_F(SaveHelpersTest, WriteBufferWritesEverythingWithProgress)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "Static", "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 80), nullptr, 0));
    CTextProgressCtrl fileProgress, overallProgress;
    ASSERT_TRUE(fileProgress.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 20), &host, 1));
    ASSERT_TRUE(overallProgress.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 300, 50), &host, 2));
    std::vector<BYTE> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (BYTE)(i * 7);
    EXPECT_EQ(WriteBufferToFile("E:\\out.bin", data.data(), (int)data.size(), 200, 50, &fileProgress,
                                &overallProgress, &host, nullptr),
              1);
    EXPECT_EQ(ReadHostFile(Host("out.bin")), std::string(data.begin(), data.end()));
    EXPECT_EQ(fileProgress.GetPos(), 100);
    EXPECT_EQ(overallProgress.GetPos(), 25); // weight 50 of 200
    // An empty buffer makes an empty file; no progress controls are needed.
    EXPECT_EQ(WriteBufferToFile("E:\\empty.bin", nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(HostFileExists(Host("empty.bin")));
    host.DestroyWindow();
}

TEST_F(SaveHelpersTest, FullDestinationIsReportedAndLeavesNoFile)
{
    prompt.AnswerAll(IDOK);
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 8192; // the disk fills up inside the third piece
    full.error = ENOSPC;
    InjectFaultForPath(Host("big.bin"), full);
    std::vector<BYTE> data(20000, 0x5A);
    EXPECT_EQ(WriteBufferToFile("E:\\big.bin", data.data(), (int)data.size(), 1, 1, nullptr, nullptr, nullptr,
                                nullptr),
              0);
    EXPECT_FALSE(HostFileExists(Host("big.bin")));
    ASSERT_FALSE(prompt.Shown().empty());
    EXPECT_NE(prompt.Shown()[0].text.find(GetSystemErrorText(ERROR_DISK_FULL)), std::string::npos);

    // The save's own report of the same failure names the drive.
    prompt.Clear();
    SetLastError(ERROR_DISK_FULL);
    EXPECT_EQ(ReportSaveError("E:\\big.bin", 1), 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_SAVE_DRIVE_FULL);
}

TEST_F(SaveHelpersTest, MissingFolderFailsTheOpen)
{
    prompt.AnswerAll(IDOK);
    BYTE byte = 1;
    EXPECT_EQ(WriteBufferToFile("E:\\no\\such\\x.bin", &byte, 1, 1, 1, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(prompt.Shown().empty());
}

TEST_F(SaveHelpersTest, StopAskedByDoubleClickEndsTheWriteAndRemovesThePart)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "Static", "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 40), nullptr, 0));
    CTextProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 20), &host, 1));
    int cancel = 0;
    progress.SetCancelFlag(&cancel);
    progress.SetCancelQuestion(Utf8ToAnsi("中止しますか？").c_str());
    prompt.Answer(IDYES);
    // The double click waits in the queue; the writer passes it on between pieces.
    PostMessage(progress.m_hWnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
    std::vector<BYTE> data(50000, 1);
    EXPECT_EQ(WriteBufferToFile("E:\\part.bin", data.data(), (int)data.size(), 1, 1, &progress, nullptr, &host,
                                &cancel),
              0);
    EXPECT_EQ(cancel, 1);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text, Utf8ToAnsi("中止しますか？"));
    EXPECT_EQ(prompt.Shown()[0].style & 0xF, (UINT)MB_YESNO);
    EXPECT_FALSE(HostFileExists(Host("part.bin")));
    host.DestroyWindow();
}

// ---- the failure report ----

TEST_F(SaveHelpersTest, ReportSaveErrorByKindAndSystemError)
{
    prompt.AnswerAll(IDOK);
    struct Case {
        const char* path;
        int kind;
        DWORD error;
        UINT shown; // 0: none
        int result;
        const char* text; // UTF-8, "" to skip
    } cases[] = {
        {"E:\\x.txt", SAVE_ERROR_SILENT, ERROR_DISK_FULL, 0, 0, ""},
        {"E:\\x.txt", SAVE_ERROR_DRIVE, 0, IDS_SAVE_DRIVE_FULL, 0, ""},
        {"E:\\x.txt", SAVE_ERROR_CANNOT_CREATE, 0, IDS_SAVE_CANNOT_CREATE, 0, " E:\\x.txtを作成できません。"},
        {"E:\\x.txt", 3, ERROR_DISK_FULL, IDS_SAVE_DRIVE_FULL, 0, ""},
        {"E:\\x.txt", 3, ERROR_WRITE_PROTECT, IDS_SAVE_WRITE_PROTECTED, 0, ""},
        {"E:\\x.txt", 3, ERROR_FILE_EXISTS, IDS_SAVE_WRITE_PROTECTED, 0, ""},
        {"F:\\x.txt", 3, ERROR_ACCESS_DENIED, IDS_SAVE_READ_ONLY_MEDIUM, 0, ""},
        {"E:\\x.txt", 3, ERROR_ACCESS_DENIED, IDS_SAVE_CANNOT_MAKE, 0, "E:\\x.txtを作れません。"},
        {"E:\\x.txt", 3, ERROR_SUCCESS, 0, 1, ""},
    };
    for (const Case& c : cases) {
        prompt.Clear();
        SetLastError(c.error);
        EXPECT_EQ(ReportSaveError(c.path, c.kind), c.result) << c.kind << " " << c.error;
        if (!c.shown) {
            EXPECT_TRUE(prompt.Shown().empty()) << c.kind << " " << c.error;
            continue;
        }
        ASSERT_EQ(prompt.Shown().size(), 1u) << c.kind << " " << c.error;
        EXPECT_EQ(prompt.Shown()[0].stringId, c.shown) << c.kind << " " << c.error;
        EXPECT_EQ(prompt.Shown()[0].style, (UINT)MB_OK);
        if (c.text[0]) {
            EXPECT_EQ(prompt.Shown()[0].text, Utf8ToAnsi(c.text));
        }
        if (c.shown == IDS_SAVE_DRIVE_FULL || c.shown == IDS_SAVE_READ_ONLY_MEDIUM) {
            EXPECT_NE(prompt.Shown()[0].text.find(c.path[0]), std::string::npos);
        }
    }
}

TEST(SaveDateTexts, CalendarFieldsUnchanged)
{
    SYSTEMTIME st = {2024, 2, 0, 29, 23, 59, 58, 0};
    FILETIME time;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &time));
    char date[kSaveDateTextSize], clock[kSaveDateTextSize];
    EXPECT_TRUE(FileTimeToDateText(&time, date));
    EXPECT_TRUE(FileTimeToTimeText(&time, clock));
    EXPECT_EQ(std::string(date), Utf8ToAnsi("2024年2月29日"));
    EXPECT_EQ(std::string(clock), "23:59:58");
    FILETIME bad = {0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_FALSE(FileTimeToDateText(&bad, date));
    EXPECT_STREQ(date, "");
}

// A PST message's attachments as the mail reader lists them.
class ListedAttachments : public IPstAttachmentList {
public:
    struct One {
        DWORD size;
        bool unusable;
    };
    explicit ListedAttachments(std::vector<One> items) : m_items(std::move(items)) {}
    void Rewind() override { m_at = -1; }
    bool Next() override { return ++m_at < (int)m_items.size(); }
    bool IsUnusable() const override { return m_items[(size_t)m_at].unusable; }
    DWORD GetSize() const override { return m_items[(size_t)m_at].size; }
    const char* GetLongName() const override { return ""; }
    const char* GetShortName() const override { return ""; }

private:
    std::vector<One> m_items;
    int m_at = 5; // not rewound yet: the sum must rewind first
};

TEST(SaveHelpers, UsableAttachmentSizesAreSummedIn64Bits)
{
    EXPECT_EQ(SumUsableAttachmentSizes(nullptr), 0u);
    ListedAttachments none({});
    EXPECT_EQ(SumUsableAttachmentSizes(&none), 0u);
    ListedAttachments mixed({{100, false}, {7, true}, {0xFFFFFFFFu, false}, {0xFFFFFFFFu, false}, {5, true}});
    EXPECT_EQ(SumUsableAttachmentSizes(&mixed), 100ull + 2ull * 0xFFFFFFFFull);
    // A second sum walks the list from its first attachment again.
    EXPECT_EQ(SumUsableAttachmentSizes(&mixed), 100ull + 2ull * 0xFFFFFFFFull);
}

} // namespace
