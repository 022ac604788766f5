// The viewer's option dialogs on screen: each shows the options it was
// given, writes them back on OK only, and the filter dialog's set-all and
// clear-all buttons leave the patterns alone.
#include "history/HistoryOptionDialogs.h"

#include "history/HistoryListCtrl.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using savetest::ModalDriver;

namespace {

std::string ItemText(HWND dialog, int id)
{
    char text[600] = {};
    GetDlgItemText(dialog, id, text, (int)sizeof text);
    return text;
}

std::vector<int> Checks(HWND dialog, const std::vector<int>& ids)
{
    std::vector<int> out;
    for (int id : ids)
        out.push_back(IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0);
    return out;
}

std::vector<int> HideFlags(const HistoryViewOptions& o)
{
    return {o.m_hideGif,  o.m_hideJpg, o.m_hideClass, o.m_hideCss,   o.m_hideCab,
            o.m_hideJs,   o.m_hideHtc, o.m_hideSwf,   o.m_hideHost,  o.m_hideFile,
            o.m_hideHcp,  o.m_hideHttps, o.m_hideAbout, o.m_hideJavascript, o.m_hideCookie};
}

std::vector<int> HideIds()
{
    std::vector<int> ids;
    for (int id = IDC_HIDE_GIF; id <= IDC_HIDE_COOKIE; ++id)
        ids.push_back(id);
    return ids;
}

const std::vector<int> kColumnIds = {IDC_SHOW_LAST_MODIFIED, IDC_SHOW_LAST_ACCESSED, IDC_SHOW_LOCAL_FILE,
                                     IDC_SHOW_EXTENSION,     IDC_SHOW_HOST,          IDC_SHOW_USER,
                                     IDC_SHOW_SCHEME,        IDC_SHOW_PREFIX,        IDC_SHOW_FOLDER};

std::vector<int> ColumnFlags(const HistoryViewOptions& o)
{
    return {o.m_showLastModified, o.m_showLastAccessed, o.m_showLocalFile, o.m_showExtension, o.m_showHost,
            o.m_showUser,         o.m_showScheme,       o.m_showPrefix,    o.m_showFolder};
}

class HistoryOptionDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
};

} // namespace

TEST_F(HistoryOptionDialogs, Defaults)
{
    const HistoryViewOptions o;
    // Everything hidden but https pages.
    std::vector<int> hidden(15, 1);
    hidden[11] = 0;
    EXPECT_EQ(HideFlags(o), hidden);
    EXPECT_EQ(ColumnFlags(o), (std::vector<int>{0, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(o.m_includePatterns.IsEmpty());
    EXPECT_TRUE(o.m_excludePatterns.IsEmpty());
    EXPECT_TRUE(COptionChecksDlg().m_excludePatterns.IsEmpty());
    EXPECT_TRUE(CUrlPatternDlg().m_includePatterns.IsEmpty());
}

TEST_F(HistoryOptionDialogs, FilterDialogClearAllThenOk)
{
    HistoryViewOptions options;
    options.m_hideJs = 0;
    options.m_excludePatterns = "*ads*";
    std::vector<int> shown, cleared, set;
    std::string patterns;
    ModalDriver driver;
    driver.Post([&](HWND dialog) {
        shown = Checks(dialog, HideIds());
        EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("history-filter")));
        SetDlgItemText(dialog, IDC_EXCLUDE_PATTERNS, "*ads*;*.swf");
        SendMessage(dialog, WM_COMMAND, IDC_HIDE_SET_ALL, 0);
        set = Checks(dialog, HideIds());
        SendMessage(dialog, WM_COMMAND, IDC_HIDE_CLEAR_ALL, 0);
        cleared = Checks(dialog, HideIds());
        patterns = ItemText(dialog, IDC_EXCLUDE_PATTERNS);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(EditHiddenKinds(nullptr, options));
    std::vector<int> expected(15, 1);
    expected[5] = 0;
    expected[11] = 0;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(set, std::vector<int>(15, 1));
    EXPECT_EQ(cleared, std::vector<int>(15, 0));
    EXPECT_EQ(patterns, "*ads*;*.swf");
    EXPECT_EQ(HideFlags(options), std::vector<int>(15, 0));
    EXPECT_STREQ(options.m_excludePatterns.GetString(), "*ads*;*.swf");
}

TEST_F(HistoryOptionDialogs, CancelLeavesTheOptions)
{
    HistoryViewOptions options;
    options.m_includePatterns = "*.html";
    options.m_excludePatterns = "*ads*";
    const std::vector<int> hide = HideFlags(options), columns = ColumnFlags(options);
    ModalDriver driver;
    driver.Post([&](HWND dialog) {
        SendMessage(dialog, WM_COMMAND, IDC_HIDE_CLEAR_ALL, 0);
        SetDlgItemText(dialog, IDC_EXCLUDE_PATTERNS, "");
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(EditHiddenKinds(nullptr, options));
    driver.Post([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_INCLUDE_PATTERNS), "*.html");
        SetDlgItemText(dialog, IDC_INCLUDE_PATTERNS, "*.gif");
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(EditIncludePatterns(nullptr, options));
    driver.Post([&](HWND dialog) {
        for (int id : kColumnIds)
            CheckDlgButton(dialog, id, BST_CHECKED);
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(EditShownColumns(nullptr, options));
    EXPECT_EQ(HideFlags(options), hide);
    EXPECT_EQ(ColumnFlags(options), columns);
    EXPECT_STREQ(options.m_includePatterns.GetString(), "*.html");
    EXPECT_STREQ(options.m_excludePatterns.GetString(), "*ads*");
}

TEST_F(HistoryOptionDialogs, IncludePatternsOnOk)
{
    HistoryViewOptions options;
    ModalDriver driver;
    driver.Post([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_INCLUDE_PATTERNS), "");
        EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("history-include")));
        SetDlgItemText(dialog, IDC_INCLUDE_PATTERNS, "*.html;*.htm");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(EditIncludePatterns(nullptr, options));
    EXPECT_STREQ(options.m_includePatterns.GetString(), "*.html;*.htm");
}

TEST_F(HistoryOptionDialogs, ColumnDialogEachBoxItsFlag)
{
    // One box at a time, so that a box bound to the wrong flag shows.
    for (size_t k = 0; k < kColumnIds.size(); ++k) {
        HistoryViewOptions options;
        options.m_showLastAccessed = options.m_showLocalFile = 0;
        ModalDriver driver;
        driver.Post([&](HWND dialog) {
            EXPECT_EQ(Checks(dialog, kColumnIds), std::vector<int>(9, 0));
            if (k == 0) {
                EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("history-columns")));
            }
            CheckDlgButton(dialog, kColumnIds[k], BST_CHECKED);
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
        });
        EXPECT_TRUE(EditShownColumns(nullptr, options));
        std::vector<int> expected(9, 0);
        expected[k] = 1;
        EXPECT_EQ(ColumnFlags(options), expected) << "control " << kColumnIds[k];
    }
}
