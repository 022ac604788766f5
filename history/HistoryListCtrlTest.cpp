// The history list over the entries of a generated index file: the default
// filters, patterns, the column click cycle, groups and their rows, the
// columns' widths and headers, and what choosing a row asks of the viewer.
#include "history/HistoryListCtrl.h"

#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "history/HistoryOptionDialogs.h"
#include "history/IndexDatReader.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/CodePage.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A viewer that records what the list asks of it; cached files are found
// by name in a set the test fills.
class FakeViewer : public IHistoryListOwner {
public:
    HistoryViewOptions& GetHistoryOptions() override { return options; }
    CCorvessaDoc* GetHistoryDocument() override { return document; }
    bool IsBrowserPaneVisible() override { return paneVisible; }
    void ShowCachedFile(const CFileRecord& file) override { shown.push_back("file:" + std::string(file.GetName())); }
    void ShowUrlText(const char* url) override { shown.push_back("text:" + std::string(url)); }
    void SetTitleFromRecord(const CFileRecord* record) override { titles.push_back(record); }
    void ShowRecordInFileHex(const CFileRecord* record, ULONGLONG position) override
    {
        hex.push_back({record, position});
    }
    int FindCachedFile(const UrlCacheEntry& entry, CFileRecord* out) override
    {
        if (!folderKnown)
            return CACHED_FILE_NO_FOLDER;
        const std::string dir = CacheDirText(entry);
        if (dir.empty() || !entry.m_hasFileName || !IsSafeCacheName(dir.data(), dir.size()) ||
            !IsSafeCacheName(entry.m_fileName.data(), entry.m_fileName.size()) || !present.count(entry.m_fileName))
            return CACHED_FILE_MISSING;
        if (out)
            out->SetName(entry.m_fileName.c_str());
        return CACHED_FILE_FOUND;
    }

    HistoryViewOptions options;
    CCorvessaDoc* document = nullptr;
    bool paneVisible = true;
    bool folderKnown = true;
    std::set<std::string> present;
    std::vector<std::string> shown;
    std::vector<const CFileRecord*> titles;
    std::vector<std::pair<const CFileRecord*, ULONGLONG>> hex;
};

std::vector<UrlCacheEntry> GeneratedEntries(const CFileRecord* record)
{
    TempDir dir;
    const std::string file = dir.File("index.dat");
    EXPECT_EQ(RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-indexdat.py' '" + file + "' viewer"),
              0);
    const std::string bytes = ReadHostFile(file);
    std::vector<UrlCacheEntry> entries;
    CIndexDatMemory memory(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    EXPECT_EQ(ReadIndexDatEntries(memory, record, bytes.size(), entries), 1);
    return entries;
}

void ClearHideFlags(HistoryViewOptions& o)
{
    for (int* flag : {&o.m_hideGif, &o.m_hideJpg, &o.m_hideClass, &o.m_hideCss, &o.m_hideCab, &o.m_hideJs,
                      &o.m_hideHtc, &o.m_hideSwf, &o.m_hideHost, &o.m_hideFile, &o.m_hideHcp, &o.m_hideHttps,
                      &o.m_hideJavascript, &o.m_hideAbout, &o.m_hideCookie})
        *flag = 0;
}

class HistoryList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        indexRecord.SetName("index.dat");
        viewer.document = &doc;
        ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, RECT{0, 0, 640, 300}, &host, 1060));
        list.Init();
        host.ShowWindow(SW_SHOW);
        generated = GeneratedEntries(&indexRecord);
        ASSERT_EQ(generated.size(), 18u);
        list.AllEntries() = generated;
    }
    void TearDown() override
    {
        host.DestroyWindow();
        FinishWindowTest();
    }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        for (const UrlCacheEntry& e : list.FilteredEntries())
            out.push_back(e.GetDisplayUrl());
        return out;
    }
    std::string Cell(int row, int column)
    {
        char text[300];
        list.GetCellText(row, column, text, (int)sizeof text);
        return text;
    }

    CCorvessaDoc doc;
    CFileRecord indexRecord;
    FakeViewer viewer;
    CDialog host;
    CHistoryListCtrl list{viewer};
    std::vector<UrlCacheEntry> generated;
};

} // namespace

TEST_F(HistoryList, FiltersAndPatterns)
{
    const std::vector<std::string> plainPages = {
        "http://www.example.com/index.html",     "http://www.example.com/Page.HTM",
        "https://secure.example.com/login.html", "http://www.example.com/readme",
        "http://www.example.net/Doc.Html",       "http://www.example.net/a.html",
        "[LEAK]http://www.example.net/leaked.html", "[REAR]http://go.example.com/fwlink/?LinkId=1"};
    std::vector<std::string> all;
    for (const UrlCacheEntry& e : generated)
        all.push_back(e.GetDisplayUrl());
    struct Case {
        const char* name;
        bool clearFlags;
        const char* include;
        const char* exclude;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        // Pictures, styles, scripts (".jsp" too), cookies, host, file,
        // about and javascript entries hidden; pages stay, https ones too.
        {"defaults", false, "", "", plainPages},
        {"nothing hidden", true, "", "", all},
        {"include html in any case", true, "*.html;*.htm", "",
         {"http://www.example.com/index.html", "http://www.example.com/Page.HTM",
          "https://secure.example.com/login.html", "http://www.example.net/Doc.Html", "http://www.example.net/a.html",
          "[LEAK]http://www.example.net/leaked.html"}},
        {"include and defaults", false, "*.HTML;*.htm", "",
         {"http://www.example.com/index.html", "http://www.example.com/Page.HTM",
          "https://secure.example.com/login.html", "http://www.example.net/Doc.Html",
          "http://www.example.net/a.html", "[LEAK]http://www.example.net/leaked.html"}},
        {"exclude one host", false, "", "*example.net*",
         {"http://www.example.com/index.html", "http://www.example.com/Page.HTM",
          "https://secure.example.com/login.html", "http://www.example.com/readme",
          "[REAR]http://go.example.com/fwlink/?LinkId=1"}},
        // The word before ".*" also matches alone; an empty pattern only an
        // empty location.
        {"word and dot star", true, "about:blank.*;;nothing", "", {"about:blank"}},
    };
    for (const Case& c : cases) {
        viewer.options = HistoryViewOptions();
        if (c.clearFlags)
            ClearHideFlags(viewer.options);
        viewer.options.m_includePatterns = c.include;
        viewer.options.m_excludePatterns = c.exclude;
        list.ApplyFilters();
        EXPECT_EQ(Shown(), c.shown) << c.name;
        EXPECT_EQ(list.GetItemCount(), (int)c.shown.size()) << c.name;
    }
}

TEST_F(HistoryList, ColumnClicksCycleTheSort)
{
    ClearHideFlags(viewer.options);
    list.ApplyFilters();
    std::vector<std::string> ascending = Shown();
    std::sort(ascending.begin(), ascending.end());
    std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    ASSERT_EQ(list.GetColumnKind(0), HISTORY_COLUMN_URL);
    const std::vector<std::string>* expected[] = {&ascending, &descending, &ascending};
    const int states[] = {1, 2, 1};
    for (int click = 0; click < 3; ++click) {
        NMLISTVIEW note{};
        note.hdr.hwndFrom = list.m_hWnd;
        note.hdr.idFrom = 1060;
        note.hdr.code = LVN_COLUMNCLICK;
        note.iSubItem = 0;
        host.SendMessage(WM_NOTIFY, 1060, (LPARAM)&note);
        EXPECT_EQ(Shown(), *expected[click]) << "click " << click + 1;
        EXPECT_EQ(list.GetSortState(HISTORY_COLUMN_URL), states[click]);
    }
    // Another column starts ascending and clears the first.
    ASSERT_EQ(list.GetColumnKind(1), HISTORY_COLUMN_LAST_ACCESSED);
    list.ClickColumn(1);
    EXPECT_EQ(list.GetSortState(HISTORY_COLUMN_LAST_ACCESSED), 1);
    EXPECT_EQ(list.GetSortState(HISTORY_COLUMN_URL), 0);
    for (size_t i = 1; i < list.FilteredEntries().size(); ++i) {
        const FILETIME& a = list.FilteredEntries()[i - 1].m_lastAccessed;
        const FILETIME& b = list.FilteredEntries()[i].m_lastAccessed;
        EXPECT_LE(((ULONGLONG)a.dwHighDateTime << 32 | a.dwLowDateTime),
                  ((ULONGLONG)b.dwHighDateTime << 32 | b.dwLowDateTime));
    }
    // Columns past the last and the folder kind leave the order alone.
    const std::vector<std::string> before = Shown();
    list.ClickColumn(11);
    EXPECT_EQ(Shown(), before);
    std::vector<UrlCacheEntry> copy = generated;
    list.SortEntries(copy, HISTORY_COLUMN_FOLDER, 1);
    for (size_t i = 0; i < copy.size(); ++i)
        EXPECT_EQ(copy[i].m_recordPos, generated[i].m_recordPos);
    // Sort keys are gone after a sort.
    for (const UrlCacheEntry& e : list.FilteredEntries())
        EXPECT_FALSE(e.m_hasSortKey);
}

TEST_F(HistoryList, GroupsByExtension)
{
    ClearHideFlags(viewer.options);
    list.ApplyFilters();
    list.SetGroupMode(HISTORY_GROUP_EXTENSION);
    ASSERT_EQ(list.GetColumnKind(0), HISTORY_COLUMN_EXPANDER);
    EXPECT_EQ(list.GetColumnWidthOf(0), 12);
    std::vector<std::string> names;
    for (const HistoryGroup& g : list.Groups()) {
        names.push_back(g.m_name);
        EXPECT_EQ(g.m_state, '+');
    }
    const std::vector<std::string> expected = {"", "HTM", "Html", "JPG", "com", "css", "gif", "html", "js", "jsp", "txt"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list.GetItemCount(), (int)expected.size());
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_EQ(Cell(2, 1), "Html");
    EXPECT_EQ(list.GetCellImage(0, 0), 0); // collapsed
    EXPECT_EQ(list.GetCellImage(0, 1), -1);
    EXPECT_EQ(list.EntryOfRow(0), nullptr);
    // The empty-named group opens below itself.
    const size_t members = list.Groups()[0].m_entries.size();
    ASSERT_GT(members, 1u);
    list.ClickRow(0);
    EXPECT_EQ(list.GetCellImage(0, 0), 1); // expanded
    EXPECT_EQ(list.GetItemCount(), (int)(expected.size() + members));
    for (size_t i = 0; i < members; ++i) {
        const UrlCacheEntry* e = list.EntryOfRow((int)i + 1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Cell((int)i + 1, 1), list.Groups()[0].m_entries[i].GetDisplayUrl());
        EXPECT_EQ(list.GetCellImage((int)i + 1, 0), -1);
    }
    EXPECT_EQ(Cell((int)members + 1, 1), "HTM");
    EXPECT_EQ(list.Groups()[1].m_firstRow, (int)members + 1);
    // A row past the last is empty.
    EXPECT_EQ(Cell(1000, 1), "");
    // Closing again, then flat.
    list.ClickRow(0);
    EXPECT_EQ(list.GetItemCount(), (int)expected.size());
    list.SetGroupMode(HISTORY_GROUP_NONE);
    EXPECT_EQ(list.GetColumnKind(0), HISTORY_COLUMN_URL);
    EXPECT_EQ(list.GetItemCount(), (int)generated.size());
    // ClearAll resets group mode and sort states.
    list.SetGroupMode(HISTORY_GROUP_HOST);
    list.ClickColumn(1);
    list.ClearAll();
    EXPECT_EQ(list.GetGroupMode(), HISTORY_GROUP_NONE);
    EXPECT_EQ(list.GetSortState(HISTORY_COLUMN_URL), 0);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(HistoryList, GroupsByHostSortWithinEachGroup)
{
    ClearHideFlags(viewer.options);
    list.ApplyFilters();
    list.SetGroupMode(HISTORY_GROUP_HOST);
    std::vector<std::string> names;
    for (const HistoryGroup& g : list.Groups())
        names.push_back(g.m_name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    list.ClickColumn(1); // the URL column after the expander
    list.ClickColumn(1);
    for (const HistoryGroup& g : list.Groups())
        for (size_t i = 1; i < g.m_entries.size(); ++i)
            EXPECT_GE(std::string(g.m_entries[i - 1].GetDisplayUrl()), g.m_entries[i].GetDisplayUrl());
}

TEST_F(HistoryList, ColumnsWidthsAndHeaders)
{
    struct Case {
        const char* name;
        int flags[9]; // last modified, last accessed, local file, extension, host, user, scheme, prefix, folder
        std::vector<std::pair<int, int>> columns;
    };
    const Case cases[] = {
        {"defaults", {0, 1, 1, 0, 0, 0, 0, 0, 0}, {{1, 470}, {3, 180}, {4, 180}}},
        {"none", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {{1, 830}}},
        {"all",
         {1, 1, 1, 1, 1, 1, 1, 1, 1},
         {{1, 100}, {2, 180}, {3, 180}, {4, 180}, {5, 50}, {6, 140}, {7, 90}, {8, 60}, {9, 90}, {10, 300}}},
        {"later kinds add nothing", {0, 0, 0, 0, 0, 1, 0, 0, 1}, {{1, 830}, {7, 90}, {10, 300}}},
    };
    for (const Case& c : cases) {
        HistoryViewOptions& o = viewer.options;
        int* flags[] = {&o.m_showLastModified, &o.m_showLastAccessed, &o.m_showLocalFile,
                        &o.m_showExtension,    &o.m_showHost,         &o.m_showUser,
                        &o.m_showScheme,       &o.m_showPrefix,       &o.m_showFolder};
        for (int i = 0; i < 9; ++i)
            *flags[i] = c.flags[i];
        list.RebuildColumns();
        std::vector<std::pair<int, int>> columns;
        for (int i = 0; i < list.GetColumnCount(); ++i) {
            columns.push_back({list.GetColumnKind(i), list.GetColumnWidthOf(i)});
            EXPECT_EQ(list.GetColumnWidth(i), list.GetColumnWidthOf(i)) << c.name;
        }
        EXPECT_EQ(columns, c.columns) << c.name;
    }
    // Header texts from the string table.
    int* all[] = {&viewer.options.m_showLastModified, &viewer.options.m_showLastAccessed, &viewer.options.m_showLocalFile,
                  &viewer.options.m_showExtension,    &viewer.options.m_showHost,         &viewer.options.m_showUser,
                  &viewer.options.m_showScheme,       &viewer.options.m_showPrefix,       &viewer.options.m_showFolder};
    for (int* flag : all)
        *flag = 1;
    list.RebuildColumns();
    char text[64] = {};
    LVCOLUMN column{};
    column.mask = LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = (int)sizeof text;
    ASSERT_TRUE(list.SendMessage(LVM_GETCOLUMN, 0, (LPARAM)&column));
    EXPECT_EQ(std::string(text), Utf8ToAnsi("名前"));
    ASSERT_TRUE(list.SendMessage(LVM_GETCOLUMN, 9, (LPARAM)&column));
    EXPECT_EQ(std::string(text), Utf8ToAnsi("ﾌｫﾙﾀﾞ"));
}

TEST_F(HistoryList, CellsOfAnEntry)
{
    viewer.options.m_showExtension = viewer.options.m_showHost = viewer.options.m_showScheme = 1;
    viewer.options.m_showPrefix = viewer.options.m_showUser = 1;
    list.RebuildColumns();
    ClearHideFlags(viewer.options);
    list.ApplyFilters();
    viewer.present = {"index[1].html"};
    // Row 0 is index.html in directory 0; the cookie row has a user.
    std::vector<std::string> cells;
    for (int c = 0; c < list.GetColumnCount(); ++c)
        cells.push_back(Cell(0, c));
    EXPECT_EQ(cells[0], "http://www.example.com/index.html");
    EXPECT_FALSE(cells[1].empty()); // last accessed
    EXPECT_EQ(cells[2], "ENG3X4ZR\\index[1].html");
    EXPECT_EQ(cells[3], "html");
    EXPECT_EQ(cells[4], "example.com");
    EXPECT_EQ(cells[5], ""); // user
    EXPECT_EQ(cells[6], "http");
    EXPECT_EQ(cells[7], ""); // prefix
    // Missing or refused cached files are marked; entries without one are empty.
    struct Case {
        const char* url;
        const char* localFile;
    };
    const Case cases[] = {
        {"http://www.example.com/Page.HTM", "#5ZBG4UOD\\Page[1].htm"},
        {"http://www.example.net/Doc.Html", "#F4MAMNDH\\..\\Doc[1].html"},
        {"http://www.example.net/a.html", "#ENG3X4ZR\\a:b[1].html"},
        {"http://www.example.com/run.jsp", ""},
    };
    for (const Case& c : cases) {
        const auto& rows = list.FilteredEntries();
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const UrlCacheEntry& e) { return std::string(e.GetDisplayUrl()) == c.url; });
        ASSERT_NE(it, rows.end()) << c.url;
        EXPECT_EQ(Cell((int)(it - rows.begin()), 2), c.localFile) << c.url;
    }
    // A cookie row's user and prefix; a cut request buffer.
    const auto& rows = list.FilteredEntries();
    auto cookie = std::find_if(rows.begin(), rows.end(), [](const UrlCacheEntry& e) { return e.HasUserPart() && e.m_url[0] == 'C'; });
    ASSERT_NE(cookie, rows.end());
    const int row = (int)(cookie - rows.begin());
    EXPECT_EQ(Cell(row, 5), "user");
    EXPECT_EQ(Cell(row, 7), "Cookie");
    char small[5];
    list.GetCellText(0, 0, small, (int)sizeof small);
    EXPECT_STREQ(small, "http");
    // Unknown folder: no local file text at all.
    viewer.folderKnown = false;
    EXPECT_EQ(Cell(0, 2), "");
}

TEST_F(HistoryList, ChoosingARowShowsTheCachedFileOrTheUrl)
{
    ClearHideFlags(viewer.options);
    list.ApplyFilters();
    viewer.present = {"index[1].html", "leaked[1].html"};
    auto rowOf = [&](const char* url) {
        const auto& rows = list.FilteredEntries();
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::string(rows[i].GetDisplayUrl()) == url)
                return (int)i;
        ADD_FAILURE() << url;
        return -1;
    };
    struct Case {
        const char* url;
        bool pane;
        bool folderKnown;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"http://www.example.com/index.html", true, true, {"file:index[1].html"}},
        // A LEAK record keeps the cached file of the URL record it was.
        {"[LEAK]http://www.example.net/leaked.html", true, true, {"file:leaked[1].html"}},
        // Not on the volume, refused names, no cached file: the URL as text.
        {"http://www.example.com/Page.HTM", true, true, {"text:http://www.example.com/Page.HTM"}},
        {"http://www.example.net/Doc.Html", true, true, {"text:http://www.example.net/Doc.Html"}},
        {"javascript:void(0)", true, true, {"text:javascript:void(0)"}},
        {"[REAR]http://go.example.com/fwlink/?LinkId=1", true, true, {"text:http://go.example.com/fwlink/?LinkId=1"}},
        // Without a pane or a folder only the title changes.
        {"http://www.example.com/index.html", false, true, {}},
        {"http://www.example.com/index.html", true, false, {}},
    };
    for (const Case& c : cases) {
        viewer.shown.clear();
        viewer.titles.clear();
        viewer.paneVisible = c.pane;
        viewer.folderKnown = c.folderKnown;
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetItemState(rowOf(c.url), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        EXPECT_EQ(viewer.shown, c.shown) << c.url;
        ASSERT_EQ(viewer.titles.size(), 1u) << c.url;
        EXPECT_EQ(viewer.titles[0], &indexRecord);
    }
    // Without a document nothing happens.
    viewer.document = nullptr;
    viewer.titles.clear();
    list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(viewer.titles.empty());
    // The record of the focused row in the file hex view.
    list.ShowRecordOfSelection();
    ASSERT_EQ(viewer.hex.size(), 1u);
    EXPECT_EQ(viewer.hex[0].first, &indexRecord);
    EXPECT_EQ(viewer.hex[0].second, list.FilteredEntries()[0].m_recordPos);
    EXPECT_GE(viewer.hex[0].second, 0x4000u);
    // In group mode a group's own row shows nothing.
    viewer.document = &doc;
    list.SetGroupMode(HISTORY_GROUP_HOST);
    list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    viewer.titles.clear();
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(viewer.titles.empty());
    list.ShowRecordOfSelection();
    EXPECT_EQ(viewer.hex.size(), 1u);
}

TEST_F(HistoryList, OptionDialogsThenTheList)
{
    savetest::ModalDriver driver;
    // Clear all, then OK: every entry the patterns let through.
    viewer.options.m_excludePatterns = "*.gif";
    list.ApplyFilters();
    const size_t before = list.FilteredEntries().size();
    driver.Post([](HWND dialog) {
        SendMessage(dialog, WM_COMMAND, IDC_HIDE_CLEAR_ALL, 0);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(EditHiddenKinds(&host, viewer.options));
    list.ApplyFilters();
    list.Regroup();
    EXPECT_EQ(list.FilteredEntries().size(), generated.size() - 1);
    EXPECT_LT(before, list.FilteredEntries().size());
    // Cancel: the list as it was.
    driver.Post([](HWND dialog) {
        SendMessage(dialog, WM_COMMAND, IDC_HIDE_SET_ALL, 0);
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(EditHiddenKinds(&host, viewer.options));
    EXPECT_EQ(list.FilteredEntries().size(), generated.size() - 1);
    // Every column box cleared: only the URL column, 830 pixels wide.
    driver.Post([](HWND dialog) {
        for (int id : {IDC_SHOW_LAST_MODIFIED, IDC_SHOW_LAST_ACCESSED, IDC_SHOW_LOCAL_FILE, IDC_SHOW_EXTENSION,
                       IDC_SHOW_HOST, IDC_SHOW_USER, IDC_SHOW_SCHEME, IDC_SHOW_PREFIX, IDC_SHOW_FOLDER})
            CheckDlgButton(dialog, id, BST_UNCHECKED);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(EditShownColumns(&host, viewer.options));
    list.RebuildColumns();
    ASSERT_EQ(list.GetColumnCount(), 1);
    EXPECT_EQ(list.GetColumnKind(0), HISTORY_COLUMN_URL);
    EXPECT_EQ(list.GetColumnWidth(0), 830);
}

TEST(CachedFileNames, UnsafeNamesAreNeverLookedUp)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"index[1].html", true}, {"ENG3X4ZR", true}, {"a.b.c", true}, {"", false},
        {"..", false},           {"..\\x", false},   {"a/b", false},  {"a\\b", false},
        {"c:x", false},          {"a\x01" "b", false}, {"a\x7f", false}, {"x..y", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeCacheName(c.name, strlen(c.name)), c.safe) << c.name;
    // A zero inside the stated length is refused too.
    EXPECT_FALSE(IsSafeCacheName("ab\0cd", 5));
}
