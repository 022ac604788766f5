/*
 * Drives CFileDialog::DoModal with scripted answers in place of a user and checks both what the
 * dialog asks for and what its getters return. A temporary host folder is mapped as drive Q, so
 * chosen paths can be compared in "Q:\name" form. Each scripted answer is queued before the
 * DoModal that uses it, and the recorded requests are read afterwards. The second test adds a
 * derived dialog whose child template holds a check box, to follow data exchange, change notices
 * and a refused file.
 */
#include "platform/afx/ui/FileDialog.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(CFileDialogTest, SaveWithTheFrameworksFilterAndDefaultExtension)
{
    winui::test::EnsureApplication();
    TempDir dir;
    TempDir config;
    ASSERT_TRUE(WriteHostFile(dir.File("old.BUP"), "x"));
    ScopedDriveTable drives(config.File("drives.txt"), "drive Q folder=\"" + dir.Path() + "\"");
    winui::test::ScriptedFileDialog script;
    // The answer is tied to the save dialog's Japanese title, converted to the ANSI code page. It
    // has no extension: "Q:\out" with the default extension "DAT" must come back as "Q:\out.DAT".
    script.ChooseFor(Utf8ToAnsi("名前を付けて保存"), "Q:\\out", "cfiledialog_save");
    CFileDialog save(FALSE, "DAT", "sectors", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                     "Sector Save Files (*.DAT)|*.DAT|All Files (*.*)|*.*||");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(std::string(save.GetPathName()), "Q:\\out.DAT");
    EXPECT_EQ(std::string(save.GetFileName()), "out.DAT");
    EXPECT_EQ(std::string(save.GetFileExt()), "DAT");
    EXPECT_EQ(std::string(save.GetFileTitle()), "out");
    // For a file in the root the folder keeps its backslash, "Q:\", since "Q:" alone would not
    // name the root.
    EXPECT_EQ(std::string(save.GetFolderPath()), "Q:\\");
    ASSERT_EQ(script.Requests().size(), 1u);
    const FileDialogRequest& r = script.Requests()[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.fileName, "sectors");
    // Four '|'-separated fields make two pairs of label and pattern; the closing "||" must not add
    // a third.
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].first, "Sector Save Files (*.DAT)");
    EXPECT_EQ(r.filters[1].second, "*.*");
    EXPECT_TRUE(r.flags & OFN_EXPLORER);

    // Open with a file that must exist; the name's case is the host's.
    script.Choose("Q:\\old.BUP");
    CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE,
                     "Backup Files (*.BUP)|*.BUP|All Files (*.*)|*.*||");
    open.m_ofn.lpTemplateName = MAKEINTRESOURCE(195);
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(std::string(open.GetPathName()), "Q:\\old.BUP");
    EXPECT_EQ(std::string(open.GetFileTitle()), "old");

    // A pattern as the initial name; answered as the name it is asked again.
    script.Choose("*.EIF");
    script.Choose("results");
    CFileDialog results(FALSE, "EIF", "*.EIF", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        "Email Information File (*.EIF)|*.EIF|All Files (*.*)|*.*||");
    ASSERT_EQ(results.DoModal(), IDOK);
    EXPECT_EQ(std::string(results.GetPathName()), "Q:\\results.EIF");
    EXPECT_EQ(script.Requests().back().fileName, "*.EIF");
    // The last request is the second ask: the pattern is still offered as the initial name, and
    // the round has moved on to 1.
    EXPECT_EQ(script.Requests().back().round, 1);

    script.Cancel();
    CFileDialog cancelled(TRUE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(std::string(cancelled.GetPathName()), "");
    // Zero answers left shows that each queued step was used up by a dialog.
    EXPECT_EQ(script.Left(), 0u);
}

// A file dialog with a check box in child template 301, as a program derives it.
class CCheckedOpenDialog : public CFileDialog {
public:
    CCheckedOpenDialog()
        : CFileDialog(TRUE, "CFL", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                      "Custom File Format Files (*.CFL)|*.CFL|All Files (*.*)|*.*||")
    {
        // Set after the base constructor has filled m_ofn, and before DoModal reads it.
        m_ofn.Flags |= OFN_ENABLETEMPLATE;
        m_ofn.lpTemplateName = MAKEINTRESOURCE(301);
    }
    void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, 1391, m_add); }
    void OnFileNameChange() override { ++m_changes; }
    // Refuses as many times as m_refuse says. From 1, the first call sees 1 > 0 and answers TRUE,
    // the second sees 0 and lets the file through.
    BOOL OnFileNameOK() override { return m_refuse-- > 0; }
    int m_add = 1;
    int m_changes = 0;
    int m_refuse = 1;
};

// The lookup is a plain function with no context argument, so the template bytes reach it through
// this pointer. It refers to a local of the test and is valid only while that test runs.
std::vector<BYTE>* g_template = nullptr;
bool Lookup(HINSTANCE, LPCSTR name, const void** data, size_t* size)
{
    // An integer resource name is a number carried in the pointer, so it is compared as a pointer
    // and never read as text.
    if (name != MAKEINTRESOURCE(301))
        return false;
    *data = g_template->data();
    *size = g_template->size();
    return true;
}

TEST(CFileDialogTest, ChildTemplateExchangesItsData)
{
    winui::test::EnsureApplication();
    TempDir dir;
    TempDir config;
    ASSERT_TRUE(WriteHostFile(dir.File("formats.cfl"), "x"));
    ScopedDriveTable drives(config.File("drives.txt"), "drive Q folder=\"" + dir.Path() + "\"");
    DialogTemplateBuilder b(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 0, 0, 200, 20, "");
    b.Item("Button", "Add", 1391, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 60, 4, 120, 12);
    std::vector<BYTE> bytes = b.Bytes();
    g_template = &bytes;
    winui::SetDialogTemplateLookup(Lookup);
    winui::test::ScriptedFileDialog script;
    auto untick = [](const FileDialogRequest& r) {
        ASSERT_NE(r.child, nullptr);
        // The box shows the object's value; the user clears it.
        EXPECT_EQ(IsDlgButtonChecked(r.child, 1391), (UINT)BST_CHECKED);
        winui::test::Click(GetDlgItem(r.child, 1391), 5, 5);
        winui::test::PumpAll();
    };
    // Two answers for one DoModal: the first unticks the box and is refused by OnFileNameOK, the
    // second is accepted. That is also why m_changes ends at 2.
    script.Do(untick, "Q:\\formats.cfl");
    script.Choose("Q:\\formats.cfl");
    CCheckedOpenDialog dialog;
    INT_PTR result = dialog.DoModal();
    // Put back before the assertion on the result, because a failing ASSERT leaves the test at
    // once and Lookup would stay installed with a pointer to dead bytes.
    winui::SetDialogTemplateLookup(winui::FindDialogResource);
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(std::string(dialog.GetPathName()), "Q:\\formats.cfl");
    EXPECT_EQ(dialog.m_add, 0);
    EXPECT_EQ(dialog.m_changes, 2);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

} // namespace
