// The folder file list over host folders mapped as drive letters, with `ls`
// as the reference for sizes and dates.
#include "ui/FolderFileList.h"

#include "core/TextFormat.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/TestDrives.h"
#include "platform/win32/Time.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/ShellInfo.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/FolderBrowseTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds both controls as members, so their objects outlive the windows that TearDown destroys.
class CListHost : public CDialog {
public:
    CListHost() : CDialog((UINT)IDD_WIZARD_FRAME, nullptr) {}
    void OnOK() override {}
    void OnCancel() override {}
    CFolderBrowseTree m_tree;
    CFolderFileList m_list;
};

struct LsEntry {
    bool folder = false;
    unsigned long long size = 0;
    std::string date; // "YYYY-MM-DD HH:MM:SS"
};

// `ls -l --time-style=full-iso` of a host folder, by name.
std::map<std::string, LsEntry> ListWithLs(const std::string& folder)
{
    std::map<std::string, LsEntry> entries;
    // The fixed locale and time style give every entry the same nine fields: mode, links, user,
    // group, size, day, clock, zone and name. The quotes keep a path with blanks together.
    std::string command = "LC_ALL=C ls -l --time-style=full-iso '" + folder + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return entries;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string mode, links, user, group, size, day, clock, zone, name;
        // The leading "total" line has too few words for the eight fields and is skipped here.
        if (!(in >> mode >> links >> user >> group >> size >> day >> clock >> zone))
            continue;
        // The rest of the line is the name, so names with blanks stay whole.
        std::getline(in >> std::ws, name);
        LsEntry e;
        e.folder = mode[0] == 'd';
        e.size = std::stoull(size);
        // The clock comes with fractions of a second, so "08:05:09.000000000" is cut to
        // "08:05:09".
        e.date = day + " " + clock.substr(0, 8);
        entries[name] = e;
    }
    pclose(pipe);
    return entries;
}

// The list's date text for an `ls` date: short date "yyyy/MM/dd" and time "H:mm:ss".
std::string ListDate(const std::string& lsDate)
{
    // For example "2004-11-09 08:05:09" becomes "2004/11/09 8:05:09". Only one leading zero goes,
    // so "00:05:09" turns into "0:05:09".
    std::string date = lsDate.substr(0, 10);
    for (char& c : date)
        if (c == '-')
            c = '/';
    std::string clock = lsDate.substr(11);
    if (clock[0] == '0')
        clock.erase(0, 1);
    return date + " " + clock;
}

void SetModified(const std::string& path, time_t seconds)
{
    // Sets access and modification time alike, in whole seconds, which is as fine as the compared
    // texts get.
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

class FolderFileList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        // Sub.doc is a folder with a file's extension, to tell filtering by name from keeping
        // folders.
        for (const char* d : {"c/Windows", "e/Data/Old", "e/Empty", "e/Docs/Sub.doc"})
            fs::create_directories(m_dir.File(d));
        // The names in Docs probe the extension match: other cases, a longer extension, the
        // extension in the middle of a name, and a name without a dot.
        for (const char* f : {"e/Data/readme.txt", "e/Docs/A.DOC", "e/Docs/b.docx", "e/Docs/c.doc.txt",
                              "e/Docs/d.Doc", "e/Docs/doc"})
            ASSERT_TRUE(WriteHostFile(m_dir.File(f), "x"));
        MapDrives(true);
    }
    void MapDrives(bool withC)
    {
        // Without the reset, the new table would be built while the old one was still alive,
        // because an assignment destroys the old object last.
        m_drives.reset();
        std::string table = withC ? "drive C type=fixed folder=" + m_dir.File("c") + "\n" : std::string();
        table += "drive D type=cdrom\ndrive E type=fixed folder=" + m_dir.File("e") + "\n";
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.txt"), table);
    }
    void TearDown() override
    {
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        FinishWindowTest();
        // The sort state is static and outlives the list, so the next test would start with this
        // one's order. The last sorted column needs no reset, since the list's constructor does
        // that.
        CFolderFileList::s_sortColumn = 0;
        CFolderFileList::s_sortDirection = kSortAscending;
    }
    // The list alone (tree = false) or beside a linked tree.
    void Show(bool tree, char letter = 'E')
    {
        ASSERT_TRUE(m_host.Create((UINT)IDD_WIZARD_FRAME, nullptr));
        m_host.SetWindowPos(nullptr, 0, 0, 760, 420, SWP_NOZORDER);
        m_host.ShowWindow(SW_SHOW);
        int left = tree ? 220 : 10;
        ASSERT_TRUE(List().Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA |
                                      LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                  CRect(left, 10, 740, 400), &m_host, 1001));
        // Init runs right after Create and fills the list from "c:\", so a list shown without a
        // tree starts with the folders of drive C.
        ASSERT_EQ(List().Init(), 1);
        if (tree) {
            ASSERT_TRUE(Tree().Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                                          TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                                      CRect(10, 10, 210, 400), &m_host, 1000));
            // Both links are in place before the tree's Init, so that the drive it preselects
            // already reaches the list.
            Tree().SetLinkedList(&List());
            List().SetLinkedTree(&Tree());
            Tree().Init(letter);
        }
        winui::test::PumpAll();
    }
    CFolderFileList& List() { return m_host.m_list; }
    CFolderBrowseTree& Tree() { return m_host.m_tree; }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // Reads the names through the control, so they pass through the list's own display handler
        // and not just through its rows.
        for (int i = 0; i < List().GetItemCount(); ++i)
            names.emplace_back((const char*)List().GetItemText(i, 0));
        return names;
    }
    void ClickColumn(int column)
    {
        CHeaderCtrl* header = List().GetHeaderCtrl();
        ASSERT_NE(header, nullptr);
        RECT r{};
        ASSERT_TRUE(header->GetItemRect(column, &r));
        // Clicks the middle of the header cell, so the sort starts from the control's own
        // notification.
        winui::test::Click(header->m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    }
    void DoubleClickRow(int row)
    {
        RECT r{};
        ASSERT_TRUE(List().GetItemRect(row, &r, LVIR_LABEL));
        int x = r.left + 4, y = (r.top + r.bottom) / 2;
        // The first click selects the row, because the list opens a folder only when the row under
        // the mouse is also the selected one. The double click message is then sent directly.
        winui::test::Click(List().m_hWnd, x, y);
        winui::test::PumpAll();
        ::SendMessage(List().m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
        winui::test::PumpAll();
    }
    // Folders come first and each group is ordered by less(a, b).
    template <typename Less> void ExpectOrder(Less less, const char* what)
    {
        int folders = List().GetFolderRowCount();
        for (int i = 0; i < List().GetRowCount(); ++i) {
            bool folder = List().GetRow(i)->attributes & FILE_ATTRIBUTE_DIRECTORY;
            ASSERT_EQ(folder, i < folders) << what << " row " << i;
            // Comparing neighbours is enough to prove the order, and equal neighbours pass. The
            // pair at i == folders joins the last folder and the first file, which follow no
            // common order, so it is left out.
            if (i > 0 && i != folders)
                ASSERT_FALSE(less(*List().GetRow(i), *List().GetRow(i - 1))) << what << " row " << i;
        }
    }

    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    CListHost m_host;
};

TEST_F(FolderFileList, ListsEveryEntryOfALargeFolderAsLsGivesThem)
{
    namespace fs = std::filesystem;
    const std::string big = m_dir.File("e/Big");
    const char* extensions[] = {".txt", ".doc", ".jpg", ".zip", ""};
    const time_t base = 1100000000; // 2004-11
    fs::create_directory(big);
    // 2500 entries go well beyond the kFileListRowsStep rows that Fill reserves at first, so the
    // row vector has to grow.
    for (int i = 0; i < 2500; ++i) {
        char name[64];
        if (i % 10 == 0) {
            // Every tenth entry is a folder, 250 in all, with the first letter in changing case: 0
            // gives "Folder0000", 10 gives "folder0010".
            std::snprintf(name, sizeof name, "%s%04d", i % 20 ? "folder" : "Folder", i);
            fs::create_directory(big + "/" + name);
        } else {
            // 7919 shares no factor with 2500, so each number occurs once and the names are not
            // created in sorted order. For i = 1 the number is 7919 % 2500 = 419 and the name
            // "file0419.doc".
            std::snprintf(name, sizeof name, "%s%04d%s", i % 3 ? "file" : "FILE", (i * 7919) % 2500,
                          extensions[i % 5]);
            ASSERT_TRUE(WriteHostFile(big + "/" + name, std::string(static_cast<size_t>((i * 37) % 5000), 'x')));
        }
        // Set after the entry is written, since writing changes the time. The largest product,
        // 2499 * 104729 = 261717771, still fits an int.
        SetModified(big + "/" + name, base + static_cast<time_t>((i * 104729) % 100000000));
    }
    Show(false);
    List().ShowFolder("E:\\Big\\");
    std::map<std::string, LsEntry> ls = ListWithLs(big);
    ASSERT_EQ(ls.size(), 2500u);
    ASSERT_EQ(List().GetItemCount(), 2500);
    ASSERT_EQ(List().GetRowCount(), 2500);
    EXPECT_EQ(List().GetFolderRowCount(), 250);

    CString folderType;
    folderType.LoadString(IDS_FILE_LIST_FOLDER_TYPE);
    for (int i = 0; i < List().GetItemCount(); ++i) {
        std::string name = (const char*)List().GetItemText(i, 0);
        auto it = ls.find(name);
        ASSERT_NE(it, ls.end()) << name;
        const LsEntry& e = it->second;
        char size[64];
        // The list shows folders with the size text of 0, whatever size `ls` reports for them.
        FormatSizeText(e.folder ? 0 : e.size, size, sizeof size);
        EXPECT_STREQ(List().GetItemText(i, 1), size) << name;
        EXPECT_EQ((const char*)List().GetItemText(i, 3), ListDate(e.date)) << name;
        if (e.folder) {
            EXPECT_STREQ(List().GetItemText(i, 2), folderType) << name;
        } else {
            SHFILEINFO info{};
            // Asks by name and attributes only, as the list does, so both get the type from the
            // extension.
            SHGetFileInfo(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                          SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
            EXPECT_STREQ(List().GetItemText(i, 2), info.szTypeName) << name;
        }
        // Each match is removed, so a name listed twice fails the lookup above and a name left out
        // remains in the map at the end.
        ls.erase(it);
    }
    EXPECT_TRUE(ls.empty());

    using Row = CFolderFileList::Row;
    auto byName = [](const Row& a, const Row& b) { return _mbsicmp(a.name.c_str(), b.name.c_str()) < 0; };
    auto bySize = [](const Row& a, const Row& b) { return a.size < b.size; };
    auto byTime = [](const Row& a, const Row& b) {
        return CompareFileTime(&a.lastWrite, &b.lastWrite) < 0;
    };
    ExpectOrder(byName, "name ascending");
    EXPECT_EQ(Names().front(), "Folder0000");

    // The fill left the name column as the last sorted one, so this first click on size keeps the
    // ascending direction and the second one reverses it.
    ClickColumn(1);
    EXPECT_EQ(CFolderFileList::s_sortDirection, kSortAscending);
    ExpectOrder(bySize, "size ascending");
    ClickColumn(1);
    EXPECT_EQ(CFolderFileList::s_sortDirection, kSortDescending);
    // Descending order is checked by swapping the arguments of the ascending comparison.
    ExpectOrder([&](const Row& a, const Row& b) { return bySize(b, a); }, "size descending");
    EXPECT_TRUE(List().GetRow(0)->attributes & FILE_ATTRIBUTE_DIRECTORY);
    // A change of column keeps the direction, so the dates start out descending and only the next
    // click turns them round.
    ClickColumn(3);
    EXPECT_EQ(CFolderFileList::s_sortDirection, kSortDescending);
    ExpectOrder([&](const Row& a, const Row& b) { return byTime(b, a); }, "date descending");
    ClickColumn(3);
    ExpectOrder(byTime, "date ascending");
    ClickColumn(2);
    // Compares the stored type texts directly. They are filled for files by the sort, while
    // folders leave theirs empty and so count as equal among themselves.
    ExpectOrder([](const Row& a, const Row& b) { return _mbsicmp(a.type.c_str(), b.type.c_str()) < 0; },
                "type ascending");
    EXPECT_TRUE(winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("FolderFileList")));
}

TEST_F(FolderFileList, ExtensionListKeepsFoldersAndMatchesWithoutCase)
{
    Show(false);
    // The list keeps the pointer it is given, so these arrays must live as long as it is in use.
    // The last case passes null and leaves no pointer to them behind.
    const char* const docOnly[] = {".doc", nullptr};
    const char* const two[] = {".docx", ".TXT", nullptr};
    // With ".doc", "b.docx" is out because its last four characters are "docx", "c.doc.txt"
    // because it ends in ".txt", and "doc" because it is shorter than the extension.
    struct Case {
        const char* const* extensions;
        std::vector<std::string> names;
    } cases[] = {
        {docOnly, {"Sub.doc", "A.DOC", "d.Doc"}},
        {two, {"Sub.doc", "b.docx", "c.doc.txt"}},
        {nullptr, {"Sub.doc", "A.DOC", "b.docx", "c.doc.txt", "d.Doc", "doc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(List().SetExtensionList(c.extensions), 1);
        // Setting the extensions does not read the folder again, so the new filter shows only
        // after this call.
        List().ShowFolder("E:\\Docs\\");
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(List().GetFolderRowCount(), 1);
    }
}

TEST_F(FolderFileList, EmptyFoldersAndMissingMediumGiveEmptyLists)
{
    Show(false);
    EXPECT_STREQ(List().GetFolder(), "c:\\");
    EXPECT_EQ(Names(), std::vector<std::string>{"Windows"});
    // Four ways to have nothing to list: an empty folder, a drive without a medium, a missing
    // folder and a letter that is not mapped.
    for (const char* folder : {"E:\\Empty\\", "D:\\", "E:\\Missing\\", "Q:\\"}) {
        List().ShowFolder(folder);
        EXPECT_EQ(List().GetItemCount(), 0) << folder;
        // The result is 0 and not -1, which is kept for a list without system image lists.
        EXPECT_EQ(List().Fill(), 0) << folder;
    }
    // A folder with entries must still be listed after the empty ones.
    List().ShowFolder("E:\\");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Data", "Docs", "Empty"}));
}

TEST_F(FolderFileList, WithoutSystemImageListsShowsNothing)
{
    // Init asks for the system image lists through "c:\", so it fails once drive C is gone. Show
    // cannot be used here, as it insists that Init succeeds.
    MapDrives(false);
    ASSERT_TRUE(m_host.Create((UINT)IDD_WIZARD_FRAME, nullptr));
    ASSERT_TRUE(List().Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 300, 200), &m_host,
                              1001));
    EXPECT_EQ(List().Init(), 0);
    EXPECT_EQ(List().Fill(), -1);
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(FolderFileList, TreeSelectionShowsTheFolderAndDoubleClickDescends)
{
    std::filesystem::create_directories(m_dir.File("e/Data/\xC3\xA9mark"));
    Show(true);
    // The preselected drive is shown by the linked list.
    EXPECT_STREQ(Tree().m_currentPath, "E:\\");
    EXPECT_STREQ(List().GetFolder(), "E:\\");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Data", "Docs", "Empty"}));

    // Row 0 is Data. The list passes the name to the tree, and the tree's new selection comes back
    // to the list as the folder to show.
    DoubleClickRow(0);
    EXPECT_STREQ(Tree().m_currentPath, "E:\\Data\\");
    EXPECT_STREQ(List().GetFolder(), "E:\\Data\\");
    std::vector<std::string> names = Names();
    // The name in the middle is not compared with a fixed text; it is taken from the list and used
    // again below.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Old");
    EXPECT_EQ(names[2], "readme.txt");
    // A file row opens nothing.
    DoubleClickRow(2);
    // Row 2 comes after the two folder rows, so the double click is refused and the folder stays.
    EXPECT_STREQ(List().GetFolder(), "E:\\Data\\");
    EXPECT_TRUE(winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("FolderFileListWithTree")));

    // A host name outside the code page keeps a code of its own and opens.
    DoubleClickRow(1);
    // The tree must have the same converted name as the list, or it could not find the child to
    // select.
    EXPECT_EQ((const char*)Tree().m_currentPath, "E:\\Data\\" + names[1] + "\\");
    EXPECT_EQ((const char*)List().GetFolder(), "E:\\Data\\" + names[1] + "\\");
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(FolderFileList, DoubleClickWithoutTreeFillsTheFolder)
{
    Show(false);
    List().ShowFolder("E:\\");
    // With no tree linked, the list extends its own folder path and fills itself.
    DoubleClickRow(0);
    EXPECT_STREQ(List().GetFolder(), "E:\\Data\\");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Old", "readme.txt"}));
    // The second step works only if the first left a path ending in a backslash, to which "Old"
    // can be added.
    DoubleClickRow(0);
    EXPECT_STREQ(List().GetFolder(), "E:\\Data\\Old\\");
    EXPECT_EQ(List().GetItemCount(), 0);
}

} // namespace
