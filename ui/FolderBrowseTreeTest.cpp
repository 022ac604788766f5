// The folder tree over host folders mapped as drive letters.
#include "ui/FolderBrowseTree.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/CommCtrl.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Holds the tree and records the paths of its selection messages.
class CTreeHost : public CDialog {
public:
    // The frame template only serves as a parent window for the tree, so the tests need no dialog
    // resource of their own.
    CTreeHost() : CDialog((UINT)IDD_WIZARD_FRAME, nullptr) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The tree passes its path as a CString pointer in wParam. A null pointer is recorded as
        // "<null>", which keeps it apart from the empty path that the Network item sends.
        if (message == WM_FOLDER_TREE_SELECTED) {
            const auto* path = reinterpret_cast<const CString*>(wParam);
            m_paths.emplace_back(path ? (const char*)*path : "<null>");
            // Read while the message is being handled, so m_codes[i] belongs to the selection
            // recorded in m_paths[i].
            m_codes.push_back(m_tree.m_pathCode);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    // OnOK and OnCancel do nothing, because the CDialog versions would end the dialog on Enter or
    // Escape while a test still uses it.
    void OnOK() override {}
    void OnCancel() override {}
    CFolderBrowseTree m_tree;
    std::vector<std::string> m_paths;
    std::vector<DWORD> m_codes;
};

class FolderBrowseTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        // Data has subfolders, one of them nested deeper, while Old has none. G is a mapped drive
        // whose folder is empty.
        for (const char* d : {"c/Windows", "e/Data/Old", "e/Data/New/Deep", "e/Empty", "g"})
            fs::create_directories(m_dir.File(d));
        // The two files must not count as subfolders. Empty holds nothing but a file, so its item
        // must stay without an expand button.
        ASSERT_TRUE(WriteHostFile(m_dir.File("e/Data/file.txt"), "x"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("e/Empty/only-a-file.txt"), "x"));
        // Drive D gets no folder and so stands for a drive without a medium. The table is held as
        // a member to stay in force for the whole test.
        m_drives = std::make_unique<ScopedDriveTable>(
            m_dir.File("drives.txt"), "drive C type=fixed folder=" + m_dir.File("c") + "\n" +
                                          "drive D type=cdrom\n" + "drive E type=fixed folder=" + m_dir.File("e") +
                                          "\n" + "drive G type=removable folder=" + m_dir.File("g"));
    }
    void TearDown() override
    {
        // A test that stopped before Create has no window, so the handle is checked first.
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        FinishWindowTest();
    }
    // The network choice is made before Init, which takes the letter of the drive to preselect.
    // Pumping afterwards lets posted messages and painting finish before a test looks at the tree.
    // The ASSERT macros need a function that returns void.
    void Show(int showNetwork, char letter = 'C')
    {
        ASSERT_TRUE(m_host.Create((UINT)IDD_WIZARD_FRAME, nullptr));
        m_host.ShowWindow(SW_SHOW);
        ASSERT_TRUE(Tree().Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                                      TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                                  CRect(10, 10, 310, 400), &m_host, 1000));
        Tree().SetShowNetwork(showNetwork);
        Tree().Init(letter);
        winui::test::PumpAll();
    }
    CFolderBrowseTree& Tree() { return m_host.m_tree; }
    // Gives the names in sibling order, so comparing the result checks the sorting as well.
    // TVI_ROOT is a marker and no real item, hence the separate way to the first top item.
    // Children of a collapsed item are returned too.
    std::vector<std::string> Children(HTREEITEM item)
    {
        std::vector<std::string> names;
        for (HTREEITEM c = item == TVI_ROOT ? Tree().GetRootItem() : Tree().GetChildItem(item); c;
             c = Tree().GetNextSiblingItem(c))
            names.emplace_back((const char*)Tree().GetItemText(c));
        return names;
    }
    HTREEITEM Top(const char* text)
    {
        for (HTREEITEM c = Tree().GetRootItem(); c; c = Tree().GetNextSiblingItem(c))
            if (Tree().GetItemText(c) == CString(text))
                return c;
        return nullptr;
    }
    // Asks for the child flag that decides about the button, not for inserted children. An item
    // that has not been expanded yet can have a button while Children gives an empty list.
    bool HasButton(HTREEITEM item)
    {
        TVITEM info{};
        info.mask = TVIF_CHILDREN;
        info.hItem = item;
        return Tree().GetItem(&info) && info.cChildren > 0;
    }
    // The expand button of an item, found by the tree's own hit test.
    void ClickButton(HTREEITEM item)
    {
        // TRUE asks for the rectangle of the text alone. The button lies somewhere to its left, so
        // the loop tries each x from 0 up to the label at the label's middle height.
        RECT label{};
        ASSERT_TRUE(Tree().GetItemRect(item, &label, TRUE));
        int y = (label.top + label.bottom) / 2;
        for (int x = 0; x < label.left; ++x) {
            TVHITTESTINFO info{};
            info.pt = {x, y};
            // The item alone is not enough, because its indent and icon also hit it. Only the
            // button flag marks the right spot.
            if (Tree().HitTest(&info) == item && (info.flags & TVHT_ONITEMBUTTON)) {
                winui::test::Click(Tree().m_hWnd, x, y);
                winui::test::PumpAll();
                return;
            }
        }
        FAIL() << "no expand button";
    }
    int Image(HTREEITEM item)
    {
        int image = -1, selected = -1;
        Tree().GetItemImage(item, image, selected);
        return image;
    }

    // Members are destroyed in reverse order: the host first, then the drive table, and the folder
    // that both rely on last.
    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    CTreeHost m_host;
};

TEST_F(FolderBrowseTree, DrivesWithNetworkSortedAmongThemAndThePreselectedDriveReported)
{
    Show(1);
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::string>{"C:\\", "D:\\", "E:\\", "G:\\", "Network"}));
    EXPECT_EQ(Image(Top("C:\\")), 0);
    EXPECT_EQ(Image(Top("D:\\")), 8);
    EXPECT_EQ(Image(Top("G:\\")), 9);
    EXPECT_EQ(Image(Top("Network")), 5);
    EXPECT_EQ(Tree().GetSelectedItem(), Top("C:\\"));
    EXPECT_STREQ(Tree().m_currentPath, "C:\\");
    // Preselecting the drive in Init must send exactly one message, so a repeated one would fail
    // here.
    ASSERT_EQ(m_host.m_paths.size(), 1u);
    EXPECT_EQ(m_host.m_paths[0], "C:\\");
    EXPECT_EQ(m_host.m_codes[0], kFolderPathCode);
    // D has a button although it has no folders to show, so the button of a top item does not
    // promise children.
    for (const char* drive : {"C:\\", "D:\\", "E:\\", "Network"})
        EXPECT_TRUE(HasButton(Top(drive))) << drive;

    // No network: expanding it finds nothing.
    HTREEITEM network = Top("Network");
    Tree().Expand(network, TVE_EXPAND);
    EXPECT_TRUE(Children(network).empty());
    Tree().SelectItem(network);
    EXPECT_EQ(m_host.m_paths.back(), "");
    EXPECT_TRUE(winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("FolderBrowseTree")));
}

TEST_F(FolderBrowseTree, WithoutNetworkAndPreselectedE)
{
    // The lower-case letter must find the drive "E:\" as well.
    Show(0, 'e');
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::string>{"C:\\", "D:\\", "E:\\", "G:\\"}));
    EXPECT_STREQ(Tree().m_currentPath, "E:\\");
}

TEST_F(FolderBrowseTree, ExpansionOnDemandPathsAndCollapseReadsAgain)
{
    Show(1);
    HTREEITEM e = Top("E:\\");
    EXPECT_TRUE(Children(e).empty()); // nothing read before expanding
    Tree().Expand(e, TVE_EXPAND);
    EXPECT_EQ(Children(e), (std::vector<std::string>{"Data", "Empty"}));
    // Both lookups use another case than the folders on the host, so they pass only if names are
    // compared without regard to case.
    HTREEITEM data = Tree().FindChildByName(e, "DATA");
    HTREEITEM empty = Tree().FindChildByName(e, "empty");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(HasButton(data));
    EXPECT_FALSE(HasButton(empty)); // only a file inside
    EXPECT_EQ(Image(data), 6);
    Tree().Expand(empty, TVE_EXPAND);
    EXPECT_TRUE(Children(empty).empty());

    Tree().Expand(data, TVE_EXPAND);
    EXPECT_EQ(Children(data), (std::vector<std::string>{"New", "Old"}));
    HTREEITEM old = Tree().FindChildByName(data, "Old");
    EXPECT_FALSE(HasButton(old));
    Tree().SelectItem(old);
    EXPECT_EQ(m_host.m_paths.back(), "E:\\Data\\Old\\");
    // Old is still selected here, so the path must come from the item passed in and not from the
    // selection.
    EXPECT_STREQ(Tree().GetItemPath(e), "E:\\");
    Tree().SelectItem(e);
    EXPECT_EQ(m_host.m_paths.back(), "E:\\");

    // A folder made meanwhile shows up when the node is collapsed.
    std::filesystem::create_directories(m_dir.File("e/Data/Added"));
    // Data is expanded, so a mouse click on its button collapses it the way a user would.
    ClickButton(data);
    EXPECT_FALSE(Tree().GetItemState(data, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(Children(data), (std::vector<std::string>{"Added", "New", "Old"}));

    // SelectPath reads the selected node again and selects the named child.
    Tree().SelectItem(data);
    std::filesystem::create_directories(m_dir.File("e/Data/Made"));
    // The argument is the name of a child below the selected node, not a full path. The recorded
    // path carries the folder's own spelling, "Made" for "made".
    EXPECT_EQ(Tree().SelectPath("made"), 1);
    EXPECT_EQ(m_host.m_paths.back(), "E:\\Data\\Made\\");
    EXPECT_EQ(Tree().SelectPath(""), 0);

    // A drive without medium has no folders.
    HTREEITEM d = Top("D:\\");
    Tree().Expand(d, TVE_EXPAND);
    EXPECT_TRUE(Children(d).empty());
}

// GrowFolder is installed as a plain function that receives only the tree's path, so the host
// folder is handed over here.
std::string g_growFolder;

// Folders made after the count, sorting before and after the counted ones.
void GrowFolder(const CString& path)
{
    if (path != CString("E:\\Data\\"))
        return;
    for (const char* name : {"/Aa", "/Zz"})
        std::filesystem::create_directories(g_growFolder + name);
}

TEST_F(FolderBrowseTree, AFolderThatGrowsBetweenTheSearchesAddsNoMoreThanCounted)
{
    Show(1);
    g_growFolder = m_dir.File("e/Data");
    CFolderBrowseTree::s_afterCountForTest = GrowFolder;
    HTREEITEM e = Top("E:\\");
    Tree().Expand(e, TVE_EXPAND);
    HTREEITEM data = Tree().FindChildByName(e, "Data");
    ASSERT_NE(data, nullptr);
    Tree().Expand(data, TVE_EXPAND);
    // The hook is static and would stay in force for later trees. It must also be gone before the
    // click below, so that counting and reading see the same four folders.
    CFolderBrowseTree::s_afterCountForTest = nullptr;
    // Two folders were counted (New, Old); the reading search finds four.
    EXPECT_EQ(Children(data).size(), 2u);
    ClickButton(data); // collapsing reads again, now without growth
    EXPECT_EQ(Children(data), (std::vector<std::string>{"Aa", "New", "Old", "Zz"}));
}

TEST_F(FolderBrowseTree, HasSubfolders)
{
    // The calls need no window. A missing folder and a drive without a medium count as having no
    // subfolders, and so does a folder that holds only a file.
    struct Case {
        const char* path;
        bool result;
    } cases[] = {
        {"E:\\", true}, {"E:\\Data\\", true}, {"E:\\Empty\\", false}, {"E:\\Data\\Old\\", false},
        {"E:\\Missing\\", false}, {"D:\\", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFolderBrowseTree::HasSubfolders(c.path), c.result) << c.path;
}

} // namespace
