// The result folder tree over real volumes: a FAT image made with mkfs.fat
// and mtools, the shared NTFS fixture, and lost-data results by type.
#include "ui/ResultFolderTree.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/DocumentServices.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/TestDrives.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A page that holds the tree (control 1053 of the lost-file page) and
// counts the tree's list-changed messages.
class CTreeHost : public CDialog {
public:
    CTreeHost() : CDialog((UINT)IDD_PAGE_LOST_RESULT, nullptr) {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_tree.SubclassDlgItem(1053, this);
        m_tree.SetWindowPos(nullptr, 10, 10, 300, 400, SWP_NOZORDER);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_RESULT_TREE_LIST_CHANGED) {
            ++m_changed;
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    void OnOK() override {}
    void OnCancel() override {}
    CResultFolderTree m_tree;
    int m_changed = 0;
};

class CFrameDialog : public CDialog {
public:
    CFrameDialog() : CDialog((UINT)IDD_WIZARD_FRAME, nullptr) {}
    void OnOK() override {}
    void OnCancel() override {}
};

// Found lists by type index for the lost-data mode.
class CFoundTypes : public IFileTypeRegistry {
public:
    std::map<int, CFileRecordList> m_found;
    std::map<int, std::string> m_names;
    int GetTypeCount() const override { return 8; }
    int GetBuiltinCount(const CCorvessaDoc&) const override { return 8; }
    int DetectFileType(CCorvessaDoc&, CEntryReader*, ULONGLONG, const BYTE*, ULONGLONG&, int, char*, size_t) override
    {
        return -1;
    }
    const char* GetTypeName(const CCorvessaDoc&, int type) const override
    {
        auto it = m_names.find(type);
        return it == m_names.end() ? "" : it->second.c_str();
    }
    CFileRecordList* GetFoundList(int type) override
    {
        auto it = m_found.find(type);
        return it == m_found.end() ? nullptr : &it->second;
    }
    void ClearFoundLists() override { m_found.clear(); }
    int MatchTypeAt(int, CCorvessaDoc&, CEntryReader&, BYTE*) override { return 0; }
    int HasFoundFiles() const override
    {
        for (const auto& [type, list] : m_found)
            if (list.GetCount() > 0)
                return 1;
        return 0;
    }
};

CString SourceTextForTest()
{
    return CString("TEST DISK");
}

class ResultFolderTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        SetResultTreeSourceText(SourceTextForTest);
        ASSERT_TRUE(m_doc.OnNewDocument());
    }
    void TearDown() override
    {
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
        FinishWindowTest();
        m_doc.SetCurrentList(nullptr, 0);
        m_doc.SetFileTypeRegistry(nullptr);
        SetResultTreeSourceText(nullptr);
    }
    // The image as drive E, opened and its root listed as the drive page does.
    void OpenDrive(const std::string& image, const char* fs)
    {
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.txt"),
                                                      "drive E type=fixed image=" + image + " fs=" + fs);
        CRecoveryEngine& engine = m_doc.m_engine;
        engine.SetSource(SOURCE_LOGICAL, 'E', "E:\\");
        m_doc.m_volume = engine.GetVolume();
        ASSERT_NE(m_doc.m_volume, nullptr);
        m_doc.m_volume->ResetSourceState(FALSE);
        ASSERT_EQ(m_doc.m_volume->OpenSource("E:\\", SOURCE_LOGICAL), 1);
        m_doc.m_volume->LoadAllocationTables();
        engine.ListFolderInto(m_doc.m_volume->m_rootLocation, m_doc.m_rootEntries);
    }
    void Show()
    {
        ASSERT_TRUE(m_frame.Create((UINT)IDD_WIZARD_FRAME, nullptr));
        m_frame.ShowWindow(SW_SHOW);
        ASSERT_TRUE(m_host.Create((UINT)IDD_PAGE_LOST_RESULT, &m_frame));
        m_host.ShowWindow(SW_SHOW);
        Tree().CreateImageList();
        Tree().FillRoot();
        winui::test::PumpAll();
    }
    CResultFolderTree& Tree() { return m_host.m_tree; }
    std::vector<std::string> Children(HTREEITEM item)
    {
        std::vector<std::string> names;
        for (HTREEITEM c = Tree().GetChildItem(item); c; c = Tree().GetNextSiblingItem(c))
            names.emplace_back((const char*)Tree().GetItemText(c));
        return names;
    }
    HTREEITEM Child(HTREEITEM item, const char* name) { return Tree().FindChildByName(item, name); }
    std::set<std::string> CurrentNames()
    {
        std::set<std::string> names;
        for (int i = 0; m_doc.m_currentList && i < m_doc.m_currentList->GetCount(); ++i)
            names.insert(m_doc.GetDisplayName(m_doc.m_currentList->GetAt(i)));
        return names;
    }
    // The expand button of an item, found by the tree's own hit test.
    void ClickButton(HTREEITEM item)
    {
        RECT label{};
        ASSERT_TRUE(Tree().GetItemRect(item, &label, TRUE));
        int y = (label.top + label.bottom) / 2;
        for (int x = 0; x < label.left; ++x) {
            TVHITTESTINFO info{};
            info.pt = {x, y};
            if (Tree().HitTest(&info) == item && (info.flags & TVHT_ONITEMBUTTON)) {
                winui::test::Click(Tree().m_hWnd, x, y);
                winui::test::PumpAll();
                return;
            }
        }
        FAIL() << "no expand button";
    }
    const CFileRecord* FindRecord(CFileRecordList& list, const char* name)
    {
        for (int i = 0; i < list.GetCount(); ++i)
            if (std::string(m_doc.GetDisplayName(list.GetAt(i))) == name)
                return list.GetAt(i);
        return nullptr;
    }

    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    ScriptedPrompt m_prompt;
    CCorvessaDoc m_doc;
    CFrameDialog m_frame;
    CTreeHost m_host;
};

// A FAT16 image: A holds SUB and a file, SUB a file only, B files only, C
// holds D; GONE is a deleted folder.
std::string MakeFatTree(TempDir& dir)
{
    std::string image = dir.File("tree.img");
    int status = RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -n TREE tree.img 20000 >/dev/null && "
                         "echo a > f.txt && export MTOOLS_SKIP_CHECK=1 && mmd -i tree.img ::/A ::/A/SUB ::/B ::/C "
                         "::/C/D ::/GONE && mcopy -i tree.img f.txt ::/A/f.txt && mcopy -i tree.img f.txt "
                         "::/A/SUB/deep.txt && mcopy -i tree.img f.txt ::/B/b1.txt && mcopy -i tree.img f.txt "
                         "::/B/b2.txt && mcopy -i tree.img f.txt ::/r.txt && mrd -i tree.img ::/GONE");
    return status == 0 ? image : std::string();
}

TEST_F(ResultFolderTree, FoldersOnlyShownOnesAndButtonsOnlyWhereSubfoldersAre)
{
    std::string image = MakeFatTree(m_dir);
    if (image.empty())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    ASSERT_NO_FATAL_FAILURE(OpenDrive(image, "FAT"));
    struct Case {
        int listDeleted;
        std::vector<std::string> rootChildren;
    } cases[] = {
        // Sorted by name; no "." or "..", no file.
        {1, {"#ONE", "A", "B", "C"}},
        // Deleted entries hidden: the deleted folder is no item.
        {0, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listDeleted);
        m_doc.m_engine.m_listDeleted = c.listDeleted;
        if (!m_host.GetSafeHwnd())
            Show();
        else
            Tree().FillRoot();
        HTREEITEM root = Tree().GetRootItem();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Tree().GetNormalRoot(), root);
        EXPECT_STREQ(Tree().GetItemText(root), "TEST DISK");
        EXPECT_EQ(Tree().GetItemState(root, TVIS_BOLD) & TVIS_BOLD, (UINT)TVIS_BOLD);
        EXPECT_EQ(Tree().GetSelectedItem(), root);
        EXPECT_EQ(m_doc.m_currentList, &m_doc.m_rootEntries);
        EXPECT_STREQ(m_doc.m_selectedFolderPath, "TEST DISK");
        EXPECT_EQ(Children(root), c.rootChildren);
    }
    HTREEITEM root = Tree().GetRootItem();
    // A and C hold folders: a placeholder gives them a button; B holds files only.
    EXPECT_TRUE(Tree().ItemHasChildren(Child(root, "A")));
    EXPECT_EQ(Children(Child(root, "A")), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(Tree().ItemHasChildren(Child(root, "C")));
    EXPECT_FALSE(Tree().ItemHasChildren(Child(root, "B")));
    // Expanding A reads SUB, which holds a file only.
    ClickButton(Child(root, "A"));
    HTREEITEM a = Child(root, "A");
    EXPECT_EQ(Children(a), (std::vector<std::string>{"SUB"}));
    EXPECT_FALSE(Tree().ItemHasChildren(Child(a, "SUB")));
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("result-folder-tree"));
}

TEST_F(ResultFolderTree, SelectionCollapseAndTheOpenAndRootMessages)
{
    std::string image = MakeFatTree(m_dir);
    if (image.empty())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    ASSERT_NO_FATAL_FAILURE(OpenDrive(image, "FAT"));
    m_doc.m_engine.m_listDeleted = 0;
    Show();
    HTREEITEM root = Tree().GetRootItem();
    int changed = m_host.m_changed;
    EXPECT_GE(changed, 1) << "the root's selection sends 1149";

    // Every selection shows the folder's list, stores its path and sends 1149.
    HTREEITEM a = Child(root, "A");
    Tree().SelectItem(a);
    EXPECT_EQ(m_host.m_changed, ++changed);
    EXPECT_EQ(CurrentNames(), (std::set<std::string>{"SUB", "f.txt"}));
    EXPECT_EQ(m_doc.m_ownsCurrentList, 1u);
    EXPECT_STREQ(m_doc.m_selectedFolderPath, "TEST DISK\\A");
    ClickButton(a);
    HTREEITEM sub = Child(a, "SUB");
    ASSERT_NE(sub, nullptr);
    Tree().SelectItem(sub);
    EXPECT_EQ(m_host.m_changed, ++changed);
    EXPECT_EQ(CurrentNames(), (std::set<std::string>{"deep.txt"}));
    EXPECT_STREQ(m_doc.m_selectedFolderPath, "TEST DISK\\A\\SUB");

    // Collapsing A with SUB selected moves the selection to A and shows A's list;
    // A keeps its child and its button.
    ClickButton(a);
    EXPECT_EQ(Tree().GetSelectedItem(), a);
    EXPECT_EQ(m_host.m_changed, ++changed);
    EXPECT_EQ(CurrentNames(), (std::set<std::string>{"SUB", "f.txt"}));
    EXPECT_EQ(Tree().GetItemState(a, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(Children(a), (std::vector<std::string>{"SUB"}));

    // 1147 with a subfolder of C that is not in the tree yet: C is expanded
    // first and D selected.
    HTREEITEM c = Child(root, "C");
    Tree().SelectItem(c);
    ++changed;
    EXPECT_EQ(Children(c), (std::vector<std::string>{"1"}));
    CFileRecordList cList;
    ASSERT_EQ(m_doc.FillFolderList(CResultFolderTree::GetFolderId(m_doc, *FindRecord(m_doc.m_rootEntries, "C")), cList), 1);
    const CFileRecord* d = FindRecord(cList, "D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_OPEN_FOLDER, 0, (LPARAM)d), 1);
    EXPECT_EQ(Children(c), (std::vector<std::string>{"D"}));
    EXPECT_STREQ(Tree().GetItemText(Tree().GetSelectedItem()), "D");
    EXPECT_EQ(m_host.m_changed, ++changed);
    EXPECT_STREQ(m_doc.m_selectedFolderPath, "TEST DISK\\C\\D");
    // A record whose id matches no child leaves the selection alone.
    HTREEITEM selected = Tree().GetSelectedItem();
    CFileRecord stranger = *d;
    stranger.m_location = 123456;
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_OPEN_FOLDER, 0, (LPARAM)&stranger), 1);
    EXPECT_EQ(Tree().GetSelectedItem(), selected);
    EXPECT_EQ(m_host.m_changed, changed);
    // Without a record the selected folder is read again and 1149 sent.
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_OPEN_FOLDER, 0, 0), 1);
    EXPECT_EQ(Tree().GetSelectedItem(), selected);
    EXPECT_GT(m_host.m_changed, changed);
    changed = m_host.m_changed;

    // 1148: back to the root, its list shown.
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_GO_TO_ROOT, 0, 0), 1);
    EXPECT_EQ(Tree().GetSelectedItem(), root);
    EXPECT_EQ(m_doc.m_currentList, &m_doc.m_rootEntries);
    EXPECT_GT(m_host.m_changed, changed);

    // Without a source, selecting changes nothing in the document and sends nothing.
    m_doc.m_engine.ResetSource();
    changed = m_host.m_changed;
    Tree().SelectItem(a);
    EXPECT_EQ(m_host.m_changed, changed);
    EXPECT_EQ(m_doc.m_currentList, &m_doc.m_rootEntries);
}

TEST_F(ResultFolderTree, LostDataModeShowsOneFolderPerTypeAndIgnoresTheRootMessage)
{
    std::string image = MakeFatTree(m_dir);
    if (image.empty())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    ASSERT_NO_FATAL_FAILURE(OpenDrive(image, "FAT"));
    CFoundTypes types;
    m_doc.SetFileTypeRegistry(&types);
    m_doc.m_mode = 1016;

    // No finds: the tree stays empty.
    Show();
    EXPECT_EQ(Tree().GetRootItem(), nullptr);
    EXPECT_EQ(Tree().GetCount(), 0u);

    types.m_names = {{2, ".JPG"}, {5, ".BMP"}};
    for (int i = 0; i < 3; ++i) {
        CFileRecord r;
        r.SetName(("#" + std::to_string(100 + i) + (i < 2 ? ".JPG" : ".BMP")).c_str());
        r.m_location = 100 + i;
        r.m_status = RECORD_STATUS_FOUND;
        ASSERT_TRUE(types.m_found[i < 2 ? 2 : 5].Add(r));
    }
    m_doc.AddFileTypeFolders();
    ASSERT_EQ(m_doc.m_fileTypeFolders.GetCount(), 2);
    m_doc.SetCurrentList(&m_doc.m_fileTypeFolders, 0);
    int changed = m_host.m_changed;
    Tree().FillRoot();
    HTREEITEM root = Tree().GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Tree().GetLostDataRoot(), root);
    EXPECT_EQ(Tree().GetNormalRoot(), nullptr);
    EXPECT_EQ((int)(DWORD)Tree().GetItemData(root), ResultFolderImages().lostDataRoot);
    EXPECT_EQ(m_doc.m_currentList, &m_doc.m_fileTypeFolders);
    EXPECT_GT(m_host.m_changed, changed);
    EXPECT_EQ(Children(root), (std::vector<std::string>{".BMP", ".JPG"}));
    HTREEITEM jpg = Child(root, ".JPG");
    EXPECT_TRUE(Tree().IsTypeFolder(jpg));
    EXPECT_FALSE(Tree().IsTypeFolder(root));
    EXPECT_FALSE(Tree().ItemHasChildren(jpg)) << "finds are no folders";
    EXPECT_EQ((int)(DWORD)Tree().GetItemData(jpg), 2);

    // Selecting a type folder shows its finds (not owned by the document).
    Tree().SelectItem(jpg);
    EXPECT_EQ(m_doc.m_currentList, &types.m_found[2]);
    EXPECT_EQ(m_doc.m_ownsCurrentList, 0u);
    EXPECT_STREQ(m_doc.m_selectedFolderPath, "TEST DISK\\.JPG");
    // 1147 from the root with the type folder's record opens it.
    Tree().SelectItem(root);
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_OPEN_FOLDER, 0, (LPARAM)m_doc.m_fileTypeFolders.GetAt(0)), 1);
    EXPECT_STREQ(Tree().GetItemText(Tree().GetSelectedItem()), ".BMP");
    EXPECT_EQ(m_doc.m_currentList, &types.m_found[5]);

    // 1148 has no normal root to go to.
    changed = m_host.m_changed;
    HTREEITEM selected = Tree().GetSelectedItem();
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_GO_TO_ROOT, 0, 0), 1);
    EXPECT_EQ(Tree().GetSelectedItem(), selected);
    EXPECT_EQ(m_host.m_changed, changed);
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("result-folder-tree-lost-data"));
    m_doc.m_mode = 0;
}

// On NTFS a folder's id is its record number: folders that share a location
// are still told apart.
TEST_F(ResultFolderTree, NtfsFoldersAreToldApartByRecordNumber)
{
    std::string image = SharedFixturePath("ntfs-basic.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    ASSERT_NO_FATAL_FAILURE(OpenDrive(image, "NTFS"));
    ASSERT_EQ(m_doc.m_volume->m_fsCode, FS_NTFS);
    // Two folders of the root given one location, as resident folders share one.
    CFileRecord* docs = const_cast<CFileRecord*>(FindRecord(m_doc.m_rootEntries, "docs"));
    CFileRecord* many = const_cast<CFileRecord*>(FindRecord(m_doc.m_rootEntries, "many"));
    ASSERT_NE(docs, nullptr);
    ASSERT_NE(many, nullptr);
    many->m_location = docs->m_location;
    Show();
    HTREEITEM root = Tree().GetRootItem();
    // Record numbers as The Sleuth Kit lists them.
    std::map<std::string, DWORD> expected = {{"docs", 64}, {"compressed", 67}, {"many", 69}};
    for (const auto& [name, number] : expected) {
        HTREEITEM item = Child(root, name.c_str());
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ((DWORD)Tree().GetItemData(item), number) << name;
    }
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_OPEN_FOLDER, 0, (LPARAM)many), 1);
    EXPECT_STREQ(Tree().GetItemText(Tree().GetSelectedItem()), "many");
    EXPECT_EQ(CurrentNames().count("f001.txt"), 1u);
    EXPECT_EQ(CurrentNames().count("keep.txt"), 0u);
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_GO_TO_ROOT, 0, 0), 1);
    EXPECT_EQ(Tree().SendMessage(WM_RESULT_TREE_OPEN_FOLDER, 0, (LPARAM)docs), 1);
    EXPECT_STREQ(Tree().GetItemText(Tree().GetSelectedItem()), "docs");
    EXPECT_EQ(CurrentNames().count("keep.txt"), 1u);
}

} // namespace
