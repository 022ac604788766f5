// The Office repair dialog and its results, offscreen, with the file list
// page as the host that opens each chosen file as the current source:
// workbooks written by xlwt, a damaged copy, packages written by
// xlsxwriter and python-docx (one with its central directory cut off), a
// text file and an empty one, repaired into a folder of another drive.
#include "wizard/OfficeFileListPage.h"

#include "core/RawArray.h"
#include "core/ui/ModalScriptForTest.h"
#include "engine/CorvessaDoc.h"
#include "office/RepairEntry.h"
#include "office/ui/OfficeRepairDlg.h"
#include "office/ui/OfficeRepairResultDlg.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/Registry.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "wizard/WizardFrameDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string FixtureDir(const char* script, const char* folder)
{
    std::string d = std::string(CORVESSA_BINARY_DIR) + "/" + folder;
    if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/office/" + script + "' '" + d +
                "' >/dev/null 2>&1") != 0)
        return std::string();
    return d;
}

// One finished run: its result entries, copied before the arrays go.
struct Result {
    int code;
    std::string file, text;
};

// The page as the host, with a hook run as each file is opened.
class HookedHost : public IOfficeRepairHost {
public:
    HookedHost(COfficeFileListPage* page, std::function<void(int)> onOpen) : m_page(page), m_onOpen(std::move(onOpen))
    {
    }
    int OpenFileAsSource(const char* path) override
    {
        m_onOpen(++opened);
        return m_page->OpenFileAsSource(path);
    }
    void CloseCurrentSource() override { m_page->CloseCurrentSource(); }
    CCorvessaDoc* GetRepairDocument() override { return m_page->GetRepairDocument(); }
    int opened = 0;

private:
    COfficeFileListPage* m_page;
    std::function<void(int)> m_onOpen;
};

class OfficeRepairFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        workbooks = FixtureDir("make-repair-workbooks.py", "office-fixtures/repair");
        packages = FixtureDir("make-ooxml-fixtures.py", "ooxml-fixtures");
        if (workbooks.empty() || packages.empty())
            GTEST_SKIP() << "the workbook or package fixtures cannot be made";
        SetRegistryFileForTest(m_dir.File("registry"));
        const std::string in = m_dir.File("e") + "/Docs";
        ASSERT_EQ(RunTool("set -e; mkdir -p '" + in + "' '" + m_dir.File("t") + "/Out'; cd '" + in + "'; cp '" +
                          workbooks + "/xlwt.xls' intact.xls; cp intact.xls damaged.xls; printf '\\0\\0\\0\\0\\0\\0\\0\\0'"
                          " | dd of=damaged.xls conv=notrunc status=none; cp '" + packages +
                          "/xlsxwriter.xlsx' book.xlsx; cp '" + packages + "/nocd-xlsxwriter.xlsx' cut.xlsx; cp '" +
                          packages + "/pydocx.docx' memo.docx; printf 'just text\\n' > notes.txt; : > empty.xls"),
                  0);
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.txt"),
                                                      "drive C type=fixed folder=" + m_dir.File("c") + " fs=NTFS\n"
                                                      "drive E type=fixed folder=" + m_dir.File("e") + " fs=NTFS\n"
                                                      "drive T type=fixed folder=" + m_dir.File("t") + " fs=NTFS\n");
        ASSERT_EQ(RunTool("mkdir -p '" + m_dir.File("c") + "'"), 0);
        doc = std::make_unique<CCorvessaDoc>();
        frame = std::make_unique<CWizardFrameDlg>(nullptr);
        ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
        frame->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        ClearFaults();
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        FinishWindowTest();
        doc.reset();
        m_drives.reset();
        SetRegistryFileForTest("/dev/null/corvessa-registry");
    }
    // The file list page of an Office mode, the repair's host.
    COfficeFileListPage* OpenMode(int mode)
    {
        frame->SendMessage(WM_COMMAND, 0, (LPARAM)1004);
        frame->SendMessage(WM_COMMAND, 0, (LPARAM)mode);
        winui::test::PumpAll();
        WizardPageEntry* entry = frame->GetCurrentEntry();
        return entry ? dynamic_cast<COfficeFileListPage*>(entry->page) : nullptr;
    }
    // Runs the dialog over names in E:\Docs into dest; the results by file.
    std::vector<Result> Run(COfficeFileListPage* page, int mode, const std::vector<std::string>& names,
                            const char* dest = "T:\\Out", IOfficeRepairHost* host = nullptr)
    {
        CRawArray results, inputs;
        results.Init(sizeof(CRepairEntry));
        inputs.Init(sizeof(CRepairEntry));
        for (const std::string& name : names) {
            CRepairEntry entry;
            entry.fileName = new CString(("E:\\Docs\\" + name).c_str());
            AddRepairEntry(&inputs, entry);
        }
        {
            COfficeRepairDlg dialog(dest, (DWORD)mode, page, host ? host : page, &results, &inputs);
            EXPECT_EQ(dialog.DoModal(), IDOK);
        }
        std::vector<Result> out;
        for (CRawArray* array : {&results, &inputs}) {
            for (int i = 0; CRepairEntry* entry = GetRepairEntryAt(array, i); ++i) {
                if (array == &results)
                    out.push_back({entry->code, entry->fileName ? (const char*)*entry->fileName : "",
                                   entry->text ? (const char*)*entry->text : ""});
                delete entry->fileName;
                delete entry->text;
            }
        }
        return out;
    }
    std::string Out(const std::string& name) { return m_dir.File("t") + "/Out/" + name; }

    std::string workbooks, packages;
    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
};

std::string Utf8(const std::string& text)
{
    return AnsiToUtf8(text.c_str());
}

// The Excel task over every kind of input: one entry per file it could
// handle, with the codes and texts of each road.
TEST_F(OfficeRepairFlow, ExcelTaskGradesRepairsAndSalvages)
{
    COfficeFileListPage* page = OpenMode(1024);
    ASSERT_NE(page, nullptr);
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDYES);
    // The dialog on the screen as it takes the third file.
    HookedHost host(page, [](int opened) {
        if (opened == 3)
            if (CDialog* dialog = CDialog::OutermostModal())
                winui::test::Grab(dialog->m_hWnd, winui::test::GrabPath("dialog-688-repairing"));
    });
    std::vector<Result> results =
        Run(page, 1024, {"intact.xls", "damaged.xls", "book.xlsx", "cut.xlsx", "notes.txt", "empty.xls", "memo.docx"},
            "T:\\Out\\\\", &host);
    std::map<std::string, Result> byFile;
    for (const Result& r : results)
        byFile[r.file] = r;
    // The Word package has no spreadsheet parts: no entry. The empty file
    // cannot be opened as a source: no entry either.
    EXPECT_EQ(byFile.count("E:\\Docs\\memo.docx"), 0u);
    ASSERT_EQ(byFile.count("E:\\Docs\\intact.xls"), 1u);
    EXPECT_EQ(byFile["E:\\Docs\\intact.xls"].code, 0);
    EXPECT_EQ(Utf8(byFile["E:\\Docs\\intact.xls"].text),
              "intact.xls ﾌｧｲﾙは破損していません。\nこのﾌｧｲﾙは、Microsoft Officeﾌﾟﾛｸﾞﾗﾑで開いてください。");
    ASSERT_EQ(byFile.count("E:\\Docs\\damaged.xls"), 1u);
    const int damaged = byFile["E:\\Docs\\damaged.xls"].code;
    EXPECT_TRUE(damaged == 1 || damaged == 2) << damaged;
    EXPECT_EQ(Utf8(byFile["E:\\Docs\\damaged.xls"].text), "修復されました");
    EXPECT_TRUE(HostFileExists(Out("damaged_rep.xls")) || HostFileExists(Out("damaged.xls")))
        << "the rebuilt workbook";
    ASSERT_EQ(byFile.count("E:\\Docs\\book.xlsx"), 1u);
    EXPECT_EQ(byFile["E:\\Docs\\book.xlsx"].code, 1);
    ASSERT_EQ(byFile.count("E:\\Docs\\cut.xlsx"), 1u);
    EXPECT_NE(byFile["E:\\Docs\\cut.xlsx"].code, 0);
    ASSERT_EQ(byFile.count("E:\\Docs\\notes.txt"), 1u);
    EXPECT_EQ(byFile["E:\\Docs\\notes.txt"].code, 5);
    EXPECT_EQ(Utf8(byFile["E:\\Docs\\notes.txt"].text),
              "未知のﾌｧｲﾙ種類であるか、notes.txt ﾌｧｲﾙの中身は既に上書きされています。");
    // The probe left nothing behind.
    EXPECT_FALSE(HostFileExists(Out("_notes.txt")));
    EXPECT_FALSE(HostFileExists(Out("_intact.xls")));
}

// A task kind the dialog does not know gives code 11; no input ends the
// run at once; a probe name left in the folder does not stop the run.
TEST_F(OfficeRepairFlow, UnknownTaskEmptyInputAndLeftoverProbeFile)
{
    COfficeFileListPage* page = OpenMode(1024);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(RunTool("touch '" + Out("_intact.xls") + "'"), 0);
    std::vector<Result> unknown = Run(page, 2014, {"intact.xls"});
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].code, 11);
    EXPECT_EQ(Utf8(unknown[0].text), "intact.xls のﾌｧｲﾙ種類を識別できません。");
    EXPECT_TRUE(HostFileExists(Out("_intact.xls"))) << "a file of the user's is never removed";
    EXPECT_TRUE(Run(page, 1024, {}).empty());
}

// A destination that refuses new files shows 63640 and ends the run; a
// Cancel while the second file is taken ends it after the first.
TEST_F(OfficeRepairFlow, RefusedDestinationAndCancel)
{
    COfficeFileListPage* page = OpenMode(1024);
    ASSERT_NE(page, nullptr);
    {
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        FaultSpec refuse;
        refuse.op = FaultOp::Open;
        refuse.error = EROFS;
        InjectFaultForPath(Out("_intact.xls"), refuse);
        EXPECT_TRUE(Run(page, 1024, {"intact.xls", "damaged.xls"}).empty());
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 63640u);
        EXPECT_EQ(Utf8(prompt.Shown()[0].text).substr(0, 1), "T");
        ClearFaults();
    }
    // The host posts Cancel as it opens the second file.
    HookedHost host(page, [](int opened) {
        if (opened == 2)
            if (CDialog* dialog = CDialog::OutermostModal())
                dialog->PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    std::vector<Result> results = Run(page, 1024, {"intact.xls", "notes.txt", "book.xlsx"}, "T:\\Out", &host);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].file, "E:\\Docs\\intact.xls");
    EXPECT_EQ(host.opened, 2);

    // Cancel clicked while the second file is repaired (at its overwrite
    // question): that file gets its entry, the rest none.
    class CancellingPrompt : public IUserPrompt {
    public:
        CancellingPrompt() : m_previous(GetUserPrompt()) { SetUserPrompt(this); }
        ~CancellingPrompt() override { SetUserPrompt(m_previous); }
        int ShowMessageBox(UINT stringId, const std::string&, const std::string&, UINT) override
        {
            asked.push_back(stringId);
            if (CDialog* dialog = CDialog::OutermostModal())
                dialog->PostMessage(WM_COMMAND, IDCANCEL, 0);
            return IDYES;
        }
        std::vector<UINT> asked;

    private:
        IUserPrompt* m_previous;
    } prompt;
    ASSERT_EQ(RunTool("touch '" + Out("damaged.xls") + "'"), 0);
    results = Run(page, 1024, {"intact.xls", "damaged.xls", "notes.txt", "book.xlsx"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].file, "E:\\Docs\\damaged.xls");
    EXPECT_FALSE(prompt.asked.empty());
}

// The results dialog: a row per entry with its level, line feeds as
// blanks; the report's bytes, continuation lines indented under the text.
TEST_F(OfficeRepairFlow, ResultsListAndReport)
{
    CRawArray results;
    results.Init(sizeof(CRepairEntry));
    const struct {
        int code;
        const char* file;
        const char* text;
    } rows[] = {{0, "E:\\a.xls", "first\nsecond"}, {2, "E:\\b.xls", "ok"}, {9, "E:\\c.xls", "x"},
                {7, "E:\\d.xls", "x"},             {4, "E:\\e.xls", "x"},  {5, "E:\\f.xls", "x"},
                {12, "E:\\g.xls", "x"}};
    for (const auto& r : rows) {
        CRepairEntry entry;
        entry.code = r.code;
        entry.fileName = new CString(r.file);
        entry.text = new CString(r.text);
        AddRepairEntry(&results, entry);
    }
    const char* levels[] = {"L0", "L1", "L1", "L2", "L3", "L4", "-"};
    const std::string report = MakeRepairReport(&results);
    const std::string status = Utf8("\t ") + "ｽﾃｰﾀｽ : ";
    std::string expected = "E:\\a.xls\r\n\t 破損率 : L0\r\n" + status + "first\r\n\t " + std::string(5 + 3, ' ') +
                           "second\r\n\r\n";
    EXPECT_EQ(Utf8(report).substr(0, expected.size()), expected);

    winui::test::ScriptedFileDialog files;
    files.Choose("T:\\report.txt");
    COfficeRepairResultDlg dialog(&results, frame.get());
    ModalScript script;
    std::vector<std::vector<std::string>> shown;
    script.Then([&](CDialog& d) {
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("dialog-735-results"));
        auto& list = static_cast<COfficeRepairResultDlg&>(d).GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            shown.push_back({(const char*)list.GetItemText(i, 0), (const char*)list.GetItemText(i, 1),
                             (const char*)list.GetItemText(i, 2)});
        ClickControl(d, COfficeRepairResultDlg::IDC_SAVE_REPORT);
    });
    script.Then([](CDialog& d) { ClickControl(d, IDOK); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(shown.size(), 7u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i][0], rows[i].file);
        EXPECT_EQ(shown[i][1], levels[i]) << rows[i].code;
    }
    EXPECT_EQ(shown[0][2], "first second");
    EXPECT_EQ(ReadHostFile(m_dir.File("t") + "/report.txt"), report);

    // A report that cannot be written whole is reported with its path.
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 40;
    full.error = ENOSPC;
    InjectFaultForPath(m_dir.File("t") + "/full.txt", full);
    files.Choose("T:\\full.txt");
    COfficeRepairResultDlg again(&results, frame.get());
    ModalScript script2;
    script2.Then([](CDialog& d) { ClickControl(d, COfficeRepairResultDlg::IDC_SAVE_REPORT); });
    script2.Then([](CDialog& d) { ClickControl(d, IDOK); });
    again.DoModal();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51221u);
    for (int i = 0; CRepairEntry* entry = GetRepairEntryAt(&results, i); ++i) {
        delete entry->fileName;
        delete entry->text;
    }
}

TEST(OfficeRepairCodePage, CharsetsGiveTheirCodePages)
{
    const struct {
        BYTE charset;
        UINT codePage;
    } cases[] = {{128, 932}, {129, 949}, {130, 949}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254},
                 {177, 1255}, {178, 1256}, {186, 1257}, {222, 874}, {238, 1250}, {0, 1252}, {204, 1252}};
    for (const auto& c : cases)
        EXPECT_EQ(RepairCodePageOfCharset(c.charset), c.codePage) << (int)c.charset;
}

} // namespace
