// The format list dialog: the document's list edited through the signature
// editor, .CFL files loaded (replacing or appending, clashes asked one by one)
// and saved (a protected folder or a full disk keeps the previous file), and
// a format made here recognised by fsprobe from the saved file.
#include "filetypes/ui/CustomFormatDlg.h"

#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "filetypes/ui/CheckFileDialog.h"
#include "filetypes/ui/SignatureEditDlg.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/Files.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "resources/resource.h"
#include "sectortools/ui/SignatureEditorFields.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using savetest::ModalDriver;

namespace {

void Command(HWND dialog, int id)
{
    // SendMessage returns only when the handler is done, so a caller can check the outcome on its
    // next line. The message carries the id, BN_CLICKED and the button's handle, as a real click
    // does.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
    winui::test::PumpAll();
}

// For buttons that open another modal dialog: the click waits in the queue
// so that the next posted action meets the inner dialog.
void PostCommand(HWND dialog, int id)
{
    PostMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

void Type(HWND dialog, int id, const std::string& text)
{
    SetDlgItemText(dialog, id, text.c_str());
    winui::test::PumpAll();
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

std::vector<std::string> Lines(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_FORMAT_LIST);
    std::vector<std::string> lines;
    const int n = (int)SendMessage(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        // LB_GETTEXT is given no buffer size, so the names used in these tests must stay under 64
        // characters.
        char text[64] = {};
        SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        lines.push_back(text);
    }
    return lines;
}

void SelectLines(HWND dialog, std::initializer_list<int> lines)
{
    HWND list = GetDlgItem(dialog, IDC_FORMAT_LIST);
    // -1 clears the whole selection first, so the given lines end up as the only ones selected.
    SendMessage(list, LB_SETSEL, FALSE, (LPARAM)-1);
    for (int line : lines)
        SendMessage(list, LB_SETSEL, TRUE, (LPARAM)line);
    // Selecting by message sends no notification, so LBN_SELCHANGE is sent by hand to make
    // OnSelectionChange run.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_FORMAT_LIST, LBN_SELCHANGE), (LPARAM)list);
    winui::test::PumpAll();
}

CCustomFileFormat* Format(const char* name, const std::string& pattern, ULONGLONG size = 1048576)
{
    // Callers pass the new object straight to a list's Add or to SaveFile, which does the same, so
    // no test deletes it.
    auto* f = new CCustomFileFormat;
    std::snprintf(f->m_name, sizeof f->m_name, "%s", name);
    f->m_size = size;
    CCustomSignature s;
    // The length comes from the string, not from a terminator, so patterns may hold zero bytes;
    // they must fit m_pattern.
    std::memcpy(s.m_pattern, pattern.data(), pattern.size());
    s.m_length = (LONG)pattern.size();
    s.m_connective = CUSTOM_FIRST;
    s.m_offset = 0;
    f->AddSignature(s);
    return f;
}

std::vector<std::string> Names(const CCustomFormatList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetAt(i)->m_name);
    return names;
}

std::string Capture(const std::string& command)
{
    // The exit status is not reported: a command that cannot start or prints nothing gives an
    // empty string, which the callers' checks then catch.
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    // Empty fields between tabs are kept, which keeps column numbers right, while an empty one
    // after a last tab is dropped: "a\t\tb\t" gives a, an empty string and b.
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

// Protected: every path under a folder named "guarded".
int GuardedFolder(const char* path)
{
    return std::strstr(path, "\\guarded\\") ? 1 : 0;
}

// Joins a document, its format list, scripted answers and a scripted file dialog. Drive Q is
// mapped onto a temporary folder, so one file has two names: Q:\x for the code under test and
// m_dir.File("x") for direct checks from the host side.
class CustomFormatList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterSignatureEditorFields();
    }
    CustomFormatList() : m_drives(m_config.File("drives.txt"), "drive Q type=3 folder=\"" + m_dir.Path() + "\"")
    {
        m_doc.SetCustomFormats(&m_formats);
        prompt.AnswerAll(IDOK);
    }
    ~CustomFormatList() override { m_doc.SetCustomFormats(nullptr); }
    void TearDown() override { FinishWindowTest(); }

    std::vector<UINT> ShownIds() const
    {
        std::vector<UINT> ids;
        for (const ShownMessage& m : prompt.Shown())
            ids.push_back(m.stringId);
        return ids;
    }

    // Runs the list dialog with actions posted in turn (each on the
    // innermost modal dialog); the last one closes it.
    void Run(std::vector<std::function<void(HWND)>> actions)
    {
        // DoModal blocks, so all actions are queued before it. The last must send IDOK, which both
        // ends the dialog and gives the result checked below.
        ModalDriver driver;
        for (auto& action : actions)
            driver.Post(action);
        CCustomFormatDlg dlg;
        dlg.m_document = &m_doc;
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }

    void SaveFile(const std::string& name, std::initializer_list<CCustomFileFormat*> formats)
    {
        CCustomFormatList list;
        for (CCustomFileFormat* f : formats)
            list.Add(f);
        // An ASSERT in a helper returns from the helper alone, so a failed save is recorded but
        // the calling test goes on.
        ASSERT_EQ(SaveCflFile(list, ("Q:\\" + name).c_str()), 1);
    }

    // The load click with the check box 1391 set or clear.
    std::function<void(HWND)> Load(const std::string& name, bool add, const std::string& grab = {})
    {
        // The arguments are captured by value because the action runs later, when the caller's
        // strings are gone.
        return [this, name, add, grab](HWND d) {
            // The answer for the file dialog is set up first, since the command below does not
            // return until that dialog has closed.
            m_files.Do(
                [add](const FileDialogRequest& r) {
                    ASSERT_NE(r.child, nullptr);
                    EXPECT_EQ(IsDlgButtonChecked(r.child, IDC_CFL_ADD_TO_LIST), (UINT)BST_UNCHECKED);
                    if (add) {
                        // A mouse click, unlike setting the check state by message, notifies the
                        // dialog and so runs OnCheck.
                        winui::test::Click(GetDlgItem(r.child, IDC_CFL_ADD_TO_LIST), 4, 4);
                        winui::test::PumpAll();
                    }
                },
                "Q:\\" + name, grab);
            Command(d, IDC_FORMAT_LOAD);
        };
    }

    // The order matters: m_drives is built from the paths of m_dir and m_config, and members are
    // constructed in the order they are declared.
    TempDir m_dir;
    TempDir m_config;
    ScopedDriveTable m_drives;
    CCustomFormatList m_formats;
    CCorvessaDoc m_doc;
    ScriptedPrompt prompt;
    winui::test::ScriptedFileDialog m_files;
};

} // namespace

TEST(CheckFileDialog, AddsTheChildTemplateAndStartsClear)
{
    CCheckFileDialog dialog(TRUE, "CFL", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    EXPECT_EQ(dialog.m_check, 0);
    EXPECT_TRUE(dialog.m_ofn.Flags & OFN_ENABLETEMPLATE);
    EXPECT_TRUE(dialog.m_ofn.Flags & OFN_FILEMUSTEXIST);
    EXPECT_EQ(dialog.m_ofn.lpTemplateName, MAKEINTRESOURCE(IDD_OPEN_CFL_CHILD));
}

TEST_F(CustomFormatList, OpeningMarksTheListChangedAndShowsItsNames)
{
    // Empty: nothing to save.
    m_formats.ClearChanged();
    // Starts with the opposite of the expected value, so an action that never ran would fail the
    // test.
    bool saveEnabled = true;
    Run({[&](HWND d) {
        saveEnabled = Enabled(d, IDC_FORMAT_SAVE);
        EXPECT_TRUE(Lines(d).empty());
        Command(d, IDOK);
    }});
    EXPECT_FALSE(saveEnabled);
    EXPECT_EQ(m_formats.IsChanged(), 1) << "the next detection rebuilds the user-defined types";

    m_formats.Add(Format("beta", "BBBB"));
    m_formats.Add(Format("alpha", "AAAA"));
    // The registry takes the formats in; opening the dialog makes it do so again.
    CFileTypeRegistry registry;
    m_doc.SetFileTypeRegistry(&registry);
    // Asking for the count makes the registry take in the changed list and clears the mark, so a
    // mark seen later comes from opening the dialog.
    m_doc.GetFileTypeCount();
    ASSERT_EQ(m_formats.IsChanged(), 0);
    const int types = registry.GetCount();
    Run({[&](HWND d) {
        saveEnabled = Enabled(d, IDC_FORMAT_SAVE);
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"beta", "alpha"})) << "list order, not sorted";
        EXPECT_TRUE(winui::test::Grab(d, winui::test::GrabPath("custom-format-list")));
        Command(d, IDOK);
    }});
    EXPECT_TRUE(saveEnabled);
    EXPECT_EQ(m_formats.IsChanged(), 1);
    m_doc.GetFileTypeCount();
    EXPECT_EQ(m_formats.IsChanged(), 0) << "rebuilt at the next question";
    // An equal count shows that the rebuild replaced the user-defined types instead of adding them
    // a second time.
    EXPECT_EQ(registry.GetCount(), types);
    // The registry is a local that is destroyed before the fixture's document, so the pointer is
    // taken back first.
    m_doc.SetFileTypeRegistry(nullptr);
}

TEST_F(CustomFormatList, TwoSelectedLinesDisableEditAndDeleteRemovesBoth)
{
    m_formats.Add(Format("one", "1111"));
    m_formats.Add(Format("two", "2222"));
    m_formats.Add(Format("three", "3333"));
    Run({[&](HWND d) {
        SelectLines(d, {0});
        EXPECT_TRUE(Enabled(d, IDC_FORMAT_EDIT));
        SelectLines(d, {0, 2});
        // A command sent straight to the dialog gets past the disabled button, so the next step
        // reaches OnEdit's own check of the selection count.
        EXPECT_FALSE(Enabled(d, IDC_FORMAT_EDIT));
        // Edit does nothing with two lines, even when clicked.
        Command(d, IDC_FORMAT_EDIT);
        Command(d, IDC_FORMAT_DELETE);
        EXPECT_EQ(Lines(d), std::vector<std::string>{"two"});
        EXPECT_TRUE(Enabled(d, IDC_FORMAT_SAVE));
        SelectLines(d, {0});
        Command(d, IDC_FORMAT_DELETE);
        EXPECT_TRUE(Lines(d).empty());
        EXPECT_FALSE(Enabled(d, IDC_FORMAT_SAVE));
        EXPECT_FALSE(Enabled(d, IDC_FORMAT_EDIT));
        Command(d, IDOK);
    }});
    EXPECT_EQ(m_formats.GetCount(), 0);
}

TEST_F(CustomFormatList, AddAndEditThroughTheSignatureEditor)
{
    m_formats.Add(Format("kept", "KEPT"));
    // Actions alternate between the list dialog and the editor. Those that open the editor post
    // their click, so they return and the following action finds the editor on top.
    Run({
        [&](HWND d) { PostCommand(d, IDC_FORMAT_ADD); },
        [&](HWND editor) {
            Type(editor, IDC_SIG_NAME, "newfmt");
            Type(editor, IDC_SIG_TEXT, "NEWF");
            Command(editor, IDC_SIG_ADD);
            Command(editor, IDOK);
        },
        // A second add cancelled leaves the list alone.
        [&](HWND d) {
            EXPECT_EQ(Lines(d), (std::vector<std::string>{"kept", "newfmt"}));
            PostCommand(d, IDC_FORMAT_ADD);
        },
        [&](HWND editor) {
            Type(editor, IDC_SIG_NAME, "dropped");
            Type(editor, IDC_SIG_TEXT, "DROP");
            Command(editor, IDC_SIG_ADD);
            Command(editor, IDCANCEL);
        },
        // Edit renames the first one: its line goes to the end.
        [&](HWND d) {
            EXPECT_EQ(Lines(d), (std::vector<std::string>{"kept", "newfmt"}));
            SelectLines(d, {0});
            PostCommand(d, IDC_FORMAT_EDIT);
        },
        [&](HWND editor) {
            EXPECT_EQ(SendMessage(GetDlgItem(editor, IDC_SIG_LIST), LVM_GETITEMCOUNT, 0, 0), 1);
            Type(editor, IDC_SIG_NAME, "renamed");
            Type(editor, IDC_SIG_TEXT, "MORE");
            Command(editor, IDC_SIG_ADD);
            Command(editor, IDOK);
        },
        // An edit cancelled changes nothing, not even the signatures added.
        [&](HWND d) {
            EXPECT_EQ(Lines(d), (std::vector<std::string>{"newfmt", "renamed"}));
            SelectLines(d, {0});
            PostCommand(d, IDC_FORMAT_EDIT);
        },
        [&](HWND editor) {
            Type(editor, IDC_SIG_TEXT, "LOST");
            Command(editor, IDC_SIG_ADD);
            Command(editor, IDCANCEL);
        },
        [&](HWND d) { Command(d, IDOK); },
    });
    EXPECT_TRUE(prompt.Shown().empty());
    ASSERT_EQ(Names(m_formats), (std::vector<std::string>{"renamed", "newfmt"}));
    // The original KEPT plus MORE added in the editor. The other format still has one, because
    // LOST was added to a copy that was thrown away.
    EXPECT_EQ(m_formats.GetAt(0)->GetSignatureCount(), 2);
    EXPECT_EQ(m_formats.GetAt(1)->GetSignatureCount(), 1);
    EXPECT_EQ(std::string((const char*)m_formats.GetAt(1)->GetSignaturePtr(0)->m_pattern, 4), "NEWF");
}

TEST_F(CustomFormatList, LoadReplacesOrAppendsAndAsksPerClash)
{
    // The digit in each pattern tells which version survives a clash, since the names alone would
    // look alike.
    SaveFile("two.cfl", {Format("alpha", "A1"), Format("beta", "B1")});
    SaveFile("clash.cfl", {Format("ALPHA", "A2"), Format("gamma", "G2"), Format("beta", "B2")});
    SaveFile("twice.cfl", {Format("same", "S1"), Format("same", "S2")});
    m_formats.Add(Format("old", "OLD"));

    // Clear: the file replaces the list.
    Run({Load("two.cfl", false), [&](HWND d) {
             EXPECT_EQ(Lines(d), (std::vector<std::string>{"alpha", "beta"}));
             EXPECT_TRUE(Enabled(d, IDC_FORMAT_SAVE));
             Command(d, IDOK);
         }});
    EXPECT_EQ(Names(m_formats), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_TRUE(prompt.Shown().empty());

    // Set: appended; "ALPHA" clashes without regard to case. Yes drops the
    // later one, No the earlier.
    prompt.Clear();
    // Two answers for two clashes, ALPHA first and beta second; gamma is new and asks nothing.
    prompt.Answer(IDYES);
    prompt.Answer(IDNO);
    Run({Load("clash.cfl", true, "open-cfl-with-check-box"), [&](HWND d) {
             EXPECT_EQ(Lines(d), (std::vector<std::string>{"alpha", "gamma", "beta"}));
             Command(d, IDOK);
         }});
    ASSERT_EQ(ShownIds(), (std::vector<UINT>{IDS_FORMAT_NAME_TWICE, IDS_FORMAT_NAME_TWICE}));
    // The question shows the later format's spelling, as the name is taken from the format being
    // added.
    EXPECT_NE(prompt.Shown()[0].text.find("'ALPHA'"), std::string::npos) << prompt.Shown()[0].text;
    EXPECT_EQ((prompt.Shown()[0].style & MB_TYPEMASK), (UINT)MB_YESNO);
    EXPECT_EQ(Names(m_formats), (std::vector<std::string>{"alpha", "gamma", "beta"}));
    EXPECT_EQ(std::string((const char*)m_formats.GetAt(0)->GetSignaturePtr(0)->m_pattern, 2), "A1");
    EXPECT_EQ(std::string((const char*)m_formats.GetAt(2)->GetSignaturePtr(0)->m_pattern, 2), "B2");

    // One file holding a name twice asks for the second.
    prompt.Clear();
    prompt.Answer(IDNO);
    Run({Load("twice.cfl", false), [&](HWND d) {
             EXPECT_EQ(Lines(d), std::vector<std::string>{"same"});
             Command(d, IDOK);
         }});
    EXPECT_EQ(ShownIds(), std::vector<UINT>{IDS_FORMAT_NAME_TWICE});
    ASSERT_EQ(Names(m_formats), std::vector<std::string>{"same"});
    EXPECT_EQ(std::string((const char*)m_formats.GetAt(0)->GetSignaturePtr(0)->m_pattern, 2), "S2");

    // A damaged file keeps what was read before it and says so.
    ASSERT_TRUE(WriteHostFile(m_dir.File("cut.cfl"), ReadHostFile(m_dir.File("two.cfl")).substr(0, 4 + 32 + 532 + 40)));
    prompt.Clear();
    Run({Load("cut.cfl", true), [&](HWND d) {
             // same stays from the load before because the box is set; alpha was read whole, and
             // the cut falls before the end of beta.
             EXPECT_EQ(Lines(d), (std::vector<std::string>{"same", "alpha"}));
             Command(d, IDOK);
         }});
    EXPECT_EQ(ShownIds(), std::vector<UINT>{51500});
}

TEST_F(CustomFormatList, SaveRoundTripsAndKeepsThePreviousFileWhenRefusedOrFull)
{
    m_formats.Add(Format("first", "FIRST", 4096));
    // The zero byte needs the explicit length of 3, since a plain C string would end there. The
    // size, 2 to the power of 40, shows that values beyond 32 bits survive the file.
    m_formats.Add(Format("second", std::string("\x00\xFF\x10", 3), 1099511627776ull));
    Run({[&](HWND d) {
        m_files.Choose("Q:\\formats.cfl");
        Command(d, IDC_FORMAT_SAVE);
        Command(d, IDOK);
    }});
    ASSERT_EQ(m_files.Requests().size(), 1u);
    EXPECT_TRUE(m_files.Requests()[0].save);
    EXPECT_TRUE(m_files.Requests()[0].flags & OFN_OVERWRITEPROMPT);
    CCustomFormatList reloaded;
    ASSERT_EQ(LoadCflFile(reloaded, "Q:\\formats.cfl"), 1);
    ASSERT_EQ(Names(reloaded), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(reloaded.GetAt(1)->m_size, 1099511627776ull);
    EXPECT_EQ(std::string((const char*)reloaded.GetAt(1)->GetSignaturePtr(0)->m_pattern, 3), std::string("\x00\xFF\x10", 3));
    const std::string saved = ReadHostFile(m_dir.File("formats.cfl"));

    // Onto an existing file in a protected folder: 51830, nothing written.
    ASSERT_EQ(mkdir(m_dir.File("guarded").c_str(), 0700), 0);
    ASSERT_TRUE(WriteHostFile(m_dir.File("guarded/formats.cfl"), "previous"));
    DeleteProtectionTest before = SetDeleteProtectionTest(GuardedFolder);
    m_formats.Add(Format("third", "THIRD"));
    // The save dialog asks before replacing a file; the user says yes.
    prompt.Answer(IDYES);
    Run({[&](HWND d) {
        m_files.Choose("Q:\\guarded\\formats.cfl");
        Command(d, IDC_FORMAT_SAVE);
        // A new file there is not a file of the folder that is being kept.
        m_files.Choose("Q:\\guarded\\new.cfl");
        Command(d, IDC_FORMAT_SAVE);
        Command(d, IDOK);
    }});
    SetDeleteProtectionTest(before);
    // Id 0 is the file dialog's own question about replacing the file; the refusal follows from
    // OnSave. new.cfl does not exist yet, so it causes neither.
    ASSERT_EQ(ShownIds(), (std::vector<UINT>{0, IDS_PROTECTED_DESTINATION}));
    EXPECT_NE(prompt.Shown()[1].text.find("Q:\\guarded\\formats.cfl"), std::string::npos);
    EXPECT_EQ(ReadHostFile(m_dir.File("guarded/formats.cfl")), "previous");
    EXPECT_TRUE(HostFileExists(m_dir.File("guarded/new.cfl")));

    // A read-only file is replaced.
    ASSERT_TRUE(WriteHostFile(m_dir.File("readonly.cfl"), "old"));
    ASSERT_TRUE(SetFileAttributes("Q:\\readonly.cfl", FILE_ATTRIBUTE_READONLY));
    prompt.Clear();
    prompt.Answer(IDYES);
    m_formats.Add(Format("fourth", "FOURTH"));
    Run({[&](HWND d) {
        m_files.Choose("Q:\\readonly.cfl");
        Command(d, IDC_FORMAT_SAVE);
        Command(d, IDOK);
    }});
    EXPECT_EQ(ShownIds(), std::vector<UINT>{0});
    CCustomFormatList four;
    ASSERT_EQ(LoadCflFile(four, "Q:\\readonly.cfl"), 1);
    EXPECT_EQ(four.GetCount(), 4);
    // The higher index goes first so that 2 still means third; first and second remain.
    m_formats.RemoveAt(3);
    m_formats.RemoveAt(2);

    // A full disk: the previous file stays whole.
    prompt.Clear();
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 100;
    full.error = ENOSPC;
    // The fault is tied to formats.cfl.new, the temporary file that the save writes before
    // replacing the real one, so formats.cfl is not hit directly.
    InjectFaultForPath(m_dir.File("formats.cfl.new"), full);
    prompt.Answer(IDYES);
    Run({[&](HWND d) {
        m_files.Choose("Q:\\formats.cfl");
        Command(d, IDC_FORMAT_SAVE);
        Command(d, IDOK);
    }});
    // The fault is lifted before the next file access so that it cannot affect the checks or later
    // tests.
    ClearFaults();
    EXPECT_EQ(ShownIds(), (std::vector<UINT>{0, 51244}));
    EXPECT_EQ(ReadHostFile(m_dir.File("formats.cfl")), saved);
}

TEST_F(CustomFormatList, AFormatMadeInTheEditorIsRecognisedFromTheSavedFile)
{
    // Checked once at the start, but used only before the image part, so the identification checks
    // also run where the tools are missing.
    const bool haveFat = std::system("command -v mkfs.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") == 0;
    Run({
        [&](HWND d) { PostCommand(d, IDC_FORMAT_ADD); },
        [&](HWND editor) {
            Type(editor, IDC_SIG_NAME, "zqx");
            Type(editor, IDC_SIG_SIZE, "4096");
            Type(editor, IDC_SIG_TEXT, "ZQXFMT");
            Type(editor, IDC_SIG_OFFSET, "0");
            Command(editor, IDC_SIG_ADD);
            // A second signature somewhere in the first sector, joined by AND.
            SendMessage(GetDlgItem(editor, IDC_SIG_AND), BM_CLICK, 0, 0);
            winui::test::PumpAll();
            Type(editor, IDC_SIG_HEX, "DE AD BE EF");
            Command(editor, IDC_SIG_ADD);
            Command(editor, IDOK);
        },
        [&](HWND d) {
            m_files.Choose("Q:\\user.cfl");
            Command(d, IDC_FORMAT_SAVE);
            Command(d, IDOK);
        },
    });
    ASSERT_EQ(m_formats.GetCount(), 1);
    ASSERT_EQ(m_formats.GetAt(0)->GetSignatureCount(), 2);
    EXPECT_EQ(m_formats.GetAt(0)->GetSignaturePtr(1)->m_connective, CUSTOM_AND);

    // The header is 13 bytes and the spaces 100, so the second pattern lies at offsets 113 to 116,
    // inside the first 512-byte sector. Filling up to 8000 bytes makes the file longer than the
    // format's size of 4096.
    std::string body = "ZQXFMT header";
    body += std::string(100, ' ');
    body += "\xDE\xAD\xBE\xEF";
    body += std::string(8000 - body.size(), 'x');
    ASSERT_TRUE(WriteHostFile(m_dir.File("sample.zqx"), body));
    // Only the first signature: the AND one is missing.
    ASSERT_TRUE(WriteHostFile(m_dir.File("half.zqx"), "ZQXFMT only" + std::string(600, 'y')));
    const std::string fsprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
    // fsprobe runs as a separate process and knows the format only from user.cfl. The single
    // quotes keep paths with spaces in one piece.
    std::stringstream out(Capture(fsprobe + " identify -f '" + m_dir.File("user.cfl") + "' '" +
                                  m_dir.File("sample.zqx") + "' '" + m_dir.File("half.zqx") + "'"));
    std::string line;
    std::getline(out, line);
    std::vector<std::string> f = Fields(line);
    ASSERT_GE(f.size(), 4u) << line;
    EXPECT_EQ(f[2], ".zqx") << line;
    EXPECT_EQ(f[3], "4096") << line;
    std::getline(out, line);
    // The second line belongs to half.zqx, as the results follow the order of the arguments. The
    // file begins with ZQXFMT, so only the missing AND pattern keeps it from being recognised.
    f = Fields(line);
    ASSERT_GE(f.size(), 3u) << line;
    EXPECT_NE(f[2], ".zqx") << line;

    // In a FAT image made by mkfs.fat and mcopy, the sector walk finds it.
    if (!haveFat)
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    const std::string image = m_dir.File("disk.img");
    // -C creates the image with 2048 blocks of 1024 bytes, which is 2 MiB, and "::" names the root
    // directory inside it.
    ASSERT_EQ(std::system(("mkfs.fat -C '" + image + "' 2048 >/dev/null && mcopy -i '" + image + "' '" +
                           m_dir.File("sample.zqx") + "' ::SAMPLE.ZQX")
                              .c_str()),
              0);
    const std::string carved = Capture(fsprobe + " carve -f '" + m_dir.File("user.cfl") + "' '" + image + "'");
    int finds = 0;
    std::stringstream lines(carved);
    while (std::getline(lines, line)) {
        f = Fields(line);
        // The type is in column 1 here, not column 2 as in the identify output. Finds of other
        // types are ignored.
        if (f.size() >= 4 && f[1] == ".zqx") {
            ++finds;
            // The size is the one typed in the editor, not the sample's 8000 bytes.
            EXPECT_EQ(f[3], "4096") << line;
        }
    }
    EXPECT_EQ(finds, 1) << carved;
}
