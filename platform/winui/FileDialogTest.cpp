#include "platform/winui/FileDialog.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileDialog>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using winui::test::ScriptedFileDialog;

const char kSectorFilter[] = "Sector Save Files (*.DAT)\0*.DAT\0All Files (*.*)\0*.*\0\0";

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winui::test::EnsureApplication();
        ASSERT_TRUE(WriteHostFile(m_dir.File("A.DAT"), "a"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("b.dat"), "b"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("c.txt"), "c"));
        m_drives = std::make_unique<ScopedDriveTable>(m_config.File("drives.txt"),
                                                      "drive P folder=\"" + m_dir.Path() + "\"");
        m_ofn = {};
        m_ofn.lStructSize = sizeof m_ofn;
        m_ofn.lpstrFilter = kSectorFilter;
        m_ofn.nFilterIndex = 1;
        m_ofn.lpstrFile = m_file;
        m_ofn.nMaxFile = sizeof m_file;
        m_ofn.lpstrFileTitle = m_title;
        m_ofn.nMaxFileTitle = sizeof m_title;
        m_ofn.lpstrInitialDir = "P:\\";
        m_file[0] = 0;
    }

    TempDir m_dir;
    TempDir m_config;
    std::unique_ptr<ScopedDriveTable> m_drives;
    OPENFILENAME m_ofn;
    char m_file[260];
    char m_title[64];
};

TEST_F(FileDialogTest, OpenListsMatchesInAnyCaseAndAnswersTheChosenPath)
{
    ScriptedFileDialog script;
    ScriptedPrompt prompt;
    script.Choose("b.dat", "filedialog_open");
    m_ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    ASSERT_TRUE(GetOpenFileName(&m_ofn));
    EXPECT_STREQ(m_file, "P:\\b.dat");
    EXPECT_STREQ(m_title, "b.dat");
    EXPECT_EQ(m_ofn.nFileOffset, 3);
    EXPECT_EQ(m_ofn.nFileExtension, 5);
    EXPECT_EQ(m_ofn.nFilterIndex, 1u);
    EXPECT_EQ(script.Listed(), (std::vector<std::string>{"A.DAT", "b.dat"}));
    ASSERT_EQ(script.Requests().size(), 1u);
    const FileDialogRequest& r = script.Requests()[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.caption, Utf8ToAnsi("開く"));
    EXPECT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[1].second, "*.*");
    EXPECT_TRUE(prompt.Shown().empty());
}

// As on Windows: "*.*" lists names without an extension too, and the
// dialog speaks Japanese.
TEST_F(FileDialogTest, EveryFileFilterListsNamesWithoutADotInAJapaneseDialog)
{
    ASSERT_TRUE(WriteHostFile(m_dir.File("README"), "r"));
    ScriptedFileDialog script;
    std::map<int, std::string> labels;
    script.Do(
        [&](const FileDialogRequest& r) {
            auto* dialog = qobject_cast<QFileDialog*>(r.dialog);
            ASSERT_NE(dialog, nullptr);
            for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Accept,
                               QFileDialog::Reject})
                labels[(int)label] = dialog->labelText(label).toStdString();
        },
        "README", "filedialog_every_file");
    m_ofn.nFilterIndex = 2;
    m_ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(GetOpenFileName(&m_ofn));
    EXPECT_STREQ(m_file, "P:\\README");
    EXPECT_EQ(script.Listed(), (std::vector<std::string>{"A.DAT", "README", "b.dat", "c.txt"}));
    EXPECT_EQ(labels, (std::map<int, std::string>{{(int)QFileDialog::LookIn, "ファイルの場所(&I):"},
                                                   {(int)QFileDialog::FileName, "ファイル名(&N):"},
                                                   {(int)QFileDialog::FileType, "ファイルの種類(&T):"},
                                                   {(int)QFileDialog::Accept, "開く(&O)"},
                                                   {(int)QFileDialog::Reject, "キャンセル"}}));
}

TEST_F(FileDialogTest, MissingFileIsRefusedAndTheDialogAskedAgain)
{
    ScriptedFileDialog script;
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    script.Choose("P:\\nothere.dat");
    script.Choose("P:\\nofolder\\x.dat");
    script.Choose("P:\\A.DAT");
    m_ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    ASSERT_TRUE(GetOpenFileName(&m_ofn));
    EXPECT_STREQ(m_file, "P:\\A.DAT");
    ASSERT_EQ(script.Requests().size(), 3u);
    EXPECT_EQ(script.Requests()[2].round, 2);
    EXPECT_EQ(script.Requests()[0].call, script.Requests()[2].call);
    EXPECT_EQ(prompt.Shown().size(), 2u);
}

TEST_F(FileDialogTest, SaveAddsTheExtensionAndAsksBeforeOverwriting)
{
    ScriptedFileDialog script;
    ScriptedPrompt prompt;
    m_ofn.lpstrDefExt = "DAT";
    m_ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    m_ofn.lpstrTitle = "Save sectors";
    struct Case {
        const char* chosen;
        int filterIndex;
        const char* expected;
    } cases[] = {
        {"out", 1, "P:\\out.DAT"},
        {"out", 2, "P:\\out.DAT"},
        {"out.bin", 1, "P:\\out.bin"},
    };
    for (const Case& c : cases) {
        script.ChooseFor("Save sectors", c.chosen, "", c.filterIndex);
        strcpy(m_file, "sectors");
        ASSERT_TRUE(GetSaveFileName(&m_ofn)) << c.chosen;
        EXPECT_STREQ(m_file, c.expected);
        EXPECT_EQ(m_ofn.nFilterIndex, (DWORD)c.filterIndex);
    }
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(script.Requests()[0].fileName, "sectors");

    // An existing file: "no" asks again, "yes" takes it.
    prompt.Answer(IDNO);
    prompt.Answer(IDYES);
    script.Choose("A", "filedialog_save");
    script.Choose("A.DAT");
    m_ofn.nFilterIndex = 1;
    ASSERT_TRUE(GetSaveFileName(&m_ofn));
    EXPECT_STREQ(m_file, "P:\\A.DAT");
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_NE(prompt.Shown()[0].text.find("P:\\A.DAT"), std::string::npos);
    EXPECT_EQ(prompt.Shown()[0].style & MB_TYPEMASK, (UINT)MB_YESNO);
}

TEST_F(FileDialogTest, CancelAndErrors)
{
    ScriptedFileDialog script;
    script.Cancel();
    strcpy(m_file, "keep");
    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(m_file, "keep");

    // The path does not fit: the size needed is put in the buffer.
    char small[6] = {};
    m_ofn.lpstrFile = small;
    m_ofn.nMaxFile = sizeof small;
    script.Choose("A.DAT");
    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
    EXPECT_EQ((BYTE)small[0] | ((BYTE)small[1] << 8), 9);

    m_ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_INITIALIZATION);

    // A dialog the test did not expect fails it.
    m_ofn.lpstrFile = m_file;
    m_ofn.nMaxFile = sizeof m_file;
    EXPECT_NONFATAL_FAILURE(GetOpenFileName(&m_ofn), "unexpected file dialog");
    script.ChooseFor("Other", "A.DAT");
    EXPECT_NONFATAL_FAILURE(GetOpenFileName(&m_ofn), "was expected");
}

TEST_F(FileDialogTest, OffscreenWithoutAScriptIsCancelledNotWaitedFor)
{
    EXPECT_FALSE(GetSaveFileName(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// A child template 301 with one check box, found through the template lookup.
std::vector<BYTE>* g_template = nullptr;
bool LookupChildTemplate(HINSTANCE, LPCSTR name, const void** data, size_t* size)
{
    if (!g_template || name != MAKEINTRESOURCE(301))
        return false;
    *data = g_template->data();
    *size = g_template->size();
    return true;
}

struct HookLog {
    OPENFILENAME* initParam = nullptr;
    std::vector<UINT> codes;
    std::vector<std::string> files;
    int refuseFileOk = 1;
    UINT checkedAtOk = 0;
    std::string pathAsked;
} g_hook;

UINT_PTR CALLBACK ChildHook(HWND child, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        g_hook.initParam = (OPENFILENAME*)lParam;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* n = (OFNOTIFY*)lParam;
        g_hook.codes.push_back(n->hdr.code);
        g_hook.files.push_back(n->pszFile ? n->pszFile : "");
        if (n->hdr.code == CDN_FILEOK) {
            g_hook.checkedAtOk = IsDlgButtonChecked(child, 1391);
            char path[MAX_PATH] = "";
            SendMessage(GetParent(child), CDM_GETFILEPATH, sizeof path, (LPARAM)path);
            g_hook.pathAsked = path;
            if (g_hook.refuseFileOk-- > 0)
                SetWindowLongPtr(child, DWLP_MSGRESULT, 1);
        }
        return TRUE;
    }
    return FALSE;
}

TEST_F(FileDialogTest, ChildTemplateUnderTheListWithItsHook)
{
    DialogTemplateBuilder b(WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_3DLOOK, 0, 0, 0, 200, 20, "");
    b.Item("Button", "Add to the list", 1391, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 60, 4, 120, 12);
    std::vector<BYTE> bytes = b.Bytes();
    g_template = &bytes;
    winui::SetDialogTemplateLookup(LookupChildTemplate);
    ScriptedFileDialog script;
    script.Do(
        [](const FileDialogRequest& r) {
            ASSERT_NE(r.child, nullptr);
            HWND check = GetDlgItem(r.child, 1391);
            ASSERT_NE(check, nullptr);
            winui::test::Click(check, 5, 5);
            winui::test::PumpAll();
        },
        "A.DAT", "filedialog_child_template");
    script.Choose("b.dat");
    m_ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(301);
    m_ofn.lpfnHook = ChildHook;
    g_hook = HookLog{};
    BOOL ok = GetOpenFileName(&m_ofn);
    winui::SetDialogTemplateLookup(winui::FindDialogResource);
    g_template = nullptr;
    ASSERT_TRUE(ok);
    // The hook refused A.DAT once; b.dat was then taken.
    EXPECT_STREQ(m_file, "P:\\b.dat");
    EXPECT_EQ(g_hook.initParam, &m_ofn);
    EXPECT_EQ(g_hook.checkedAtOk, (UINT)BST_CHECKED);
    EXPECT_EQ(g_hook.pathAsked, "P:\\b.dat");
    ASSERT_GE(g_hook.codes.size(), 5u);
    EXPECT_EQ(g_hook.codes.front(), (UINT)CDN_INITDONE);
    EXPECT_EQ(g_hook.codes.back(), (UINT)CDN_FILEOK);
    EXPECT_EQ(std::count(g_hook.codes.begin(), g_hook.codes.end(), (UINT)CDN_FILEOK), 2);
    EXPECT_EQ(g_hook.files.back(), "P:\\b.dat");
    EXPECT_EQ(script.Requests()[1].round, 1);
}

TEST(FileDialogFilter, PatternsMatchLettersInAnyCase)
{
    struct Case {
        const char* patterns;
        const char* name;
        bool match;
    } cases[] = {
        {"*.DAT", "a.dat", true},     {"*.DAT", "A.DAT", true},      {"*.DAT", "a.dat.txt", false},
        {"*.BUP;*.CFL", "x.cfl", true}, {"*.BUP;*.CFL", "x.cf", false}, {"*.*", "noext", true},
        {"?.D?T", "a.DbT", true},     {"?.D?T", "ab.DAT", false},    {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameMatchesFilter(c.patterns, c.name), c.match) << c.patterns << " " << c.name;
    auto pairs = ParseFileDialogFilter("Backup Files (*.BUP)\0*.BUP\0All Files (*.*)\0*.*\0\0");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "Backup Files (*.BUP)");
    EXPECT_EQ(pairs[0].second, "*.BUP");
    EXPECT_TRUE(ParseFileDialogFilter("Lone\0\0").empty());
}

} // namespace
