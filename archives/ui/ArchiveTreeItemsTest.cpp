// The member trees as tree items offscreen (shell icons, folder images,
// item data), and the progress messages of extraction and the rebuilt
// archive, over archives made by zip at test time.
#include "archives/ArchiveEntry.h"
#include "archives/ArchiveFolderNode.h"
#include "archives/ArchiveTreeNode.h"
#include "archives/GzipArchive.h"
#include "archives/ZipArchive.h"
#include "archives/ZipRepair.h"
#include "archives/ui/ArchiveWindowSender.h"
#include "engine/FileRecord.h"
#include "engine/RecoveredFile.h"
#include "engine/StreamIO.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/TreeCtrl.h"
#include "platform/win32/DriveTable.h"
#include "platform/winui/ShellInfo.h"
#include "preview/PreviewFolderImage.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ResultFolderImages.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include <string>
#include <vector>

namespace {
std::string WinPath(const std::string& host)
{
    std::string w;
    EXPECT_TRUE(HostPathToWindowsPath(host, w)) << host;
    return w;
}

int ShellSmallIcon(const char* name, DWORD attributes)
{
    SHFILEINFO info{};
    SHGetFileInfo(name, attributes, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    return info.iIcon;
}

// One item as the test reads it back.
struct Shown {
    std::string path; // parent texts and own text joined with "/"
    int image;
    int selected;
    DWORD_PTR data;
    bool expanded;
};

void Collect(CTreeCtrl& tree, HTREEITEM item, const std::string& prefix, std::vector<Shown>& out)
{
    for (; item; item = tree.GetNextSiblingItem(item)) {
        int image = -2, selected = -2;
        tree.GetItemImage(item, image, selected);
        std::string path = prefix + (const char*)tree.GetItemText(item);
        out.push_back({path, image, selected, tree.GetItemData(item),
                       (tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0});
        Collect(tree, tree.GetChildItem(item), path + "/", out);
    }
}

// A tree of files made by zip: folder members come before their files.
std::string MakeZip(const TempDir& dir)
{
    std::string files = dir.File("files");
    std::string zip = dir.File("sample.zip");
    EXPECT_EQ(RunTool("mkdir -p '" + files + "/docs/img' '" + files + "/empty' && cd '" + files +
                      "' && printf 'read me' > docs/readme.txt && head -c 3000 /dev/urandom > docs/img/photo.jpg"
                      " && printf 'MZ' > setup.exe && printf 'plain' > notes && zip -q '" + zip +
                      "' docs/ docs/img/ docs/img/photo.jpg docs/readme.txt empty/ setup.exe notes"),
              0);
    return zip;
}

class ArchiveTreeItems : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        InstallArchiveWindowSender();
        WNDCLASS wc{};
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "ArchiveTreeHost";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_host.CreateEx(0, "ArchiveTreeHost", "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 260),
                                    nullptr, 0));
        ASSERT_TRUE(m_tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                  CRect(0, 0, 320, 260), &m_host, 1201));
        // As the Previewer prepares its tree: the system small icons, and
        // the folder's index among them.
        SHFILEINFO info{};
        auto list = (HIMAGELIST)SHGetFileInfo("folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                              SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
        ASSERT_NE(list, nullptr);
        m_tree.SetImageList(TemporaryImageList(list), TVSIL_NORMAL);
        FolderImageIndex = info.iIcon;
    }
    void TearDown() override
    {
        m_tree.SetImageList(nullptr, TVSIL_NORMAL);
        m_tree.DestroyWindow();
        m_host.DestroyWindow();
        FolderImageIndex = -1;
        FinishWindowTest();
    }
    CWnd m_host;
    CTreeCtrl m_tree;
};

TEST_F(ArchiveTreeItems, NodeTreeOfARealZipWithShellIcons)
{
    if (RunTool("command -v zip >/dev/null") != 0)
        GTEST_SKIP() << "zip missing";
    TempDir dir;
    std::string zip = MakeZip(dir);
    CStreamIO* io = new CStreamIO();
    ASSERT_TRUE(io->OpenFile(WinPath(zip).c_str(), "rb"));
    auto* reader = new CZipArchive();
    reader->SetOwnsStream(1);
    // The root names the previewed item; its name replaces the node's.
    CFileRecord record;
    record.SetName("backup.zip");
    CRecoveredFile item(nullptr, &record);
    CArchiveTreeNode* root = CArchiveTreeNode::CreateNode("placeholder");
    root->m_reader = reader;
    root->m_item = &item;
    ASSERT_EQ(reader->ListStreamIntoNodeTree(io, root), 1);
    root->InsertIntoTree(&m_tree, TVI_ROOT);
    EXPECT_EQ(root->m_name, CString("backup.zip"));

    std::vector<Shown> shown;
    Collect(m_tree, m_tree.GetRootItem(), "", shown);
    int folder = FolderImageIndex;
    ASSERT_EQ(folder, SHELL_IMAGE_FOLDER);
    int zipIcon = ShellSmallIcon("backup.zip", FILE_ATTRIBUTE_NORMAL);
    int txt = ShellSmallIcon("readme.txt", FILE_ATTRIBUTE_NORMAL);
    int jpg = ShellSmallIcon("photo.jpg", FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(txt, jpg);
    EXPECT_NE(txt, folder);
    struct Want {
        const char* path;
        int image;
        bool hasData;
        bool expanded;
    } wants[] = {
        {"backup.zip", zipIcon, false, true},
        {"backup.zip/docs", folder, false, true},             // a folder member with files below
        {"backup.zip/docs/img", folder, false, true},
        {"backup.zip/docs/img/photo.jpg", jpg, true, false},
        {"backup.zip/docs/readme.txt", txt, true, false},
        {"backup.zip/empty", folder, false, false},           // a folder member alone: folder image, no data
        {"backup.zip/setup.exe", SHELL_IMAGE_APPLICATION, true, false},
        {"backup.zip/notes", SHELL_IMAGE_FILE, true, false},
    };
    ASSERT_EQ(shown.size(), std::size(wants));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(wants[i].path);
        EXPECT_EQ(shown[i].path, wants[i].path);
        EXPECT_EQ(shown[i].image, wants[i].image);
        EXPECT_EQ(shown[i].selected, wants[i].image);
        EXPECT_EQ(shown[i].data != 0, wants[i].hasData);
        EXPECT_EQ(shown[i].expanded, wants[i].expanded);
    }
    // Item data leads back to the member and its reader.
    HTREEITEM readme = m_tree.GetNextSiblingItem(m_tree.GetChildItem(m_tree.GetChildItem(m_tree.GetRootItem())));
    auto* leaf = (CArchiveTreeNode*)m_tree.GetItemData(readme);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(leaf->m_entry, nullptr);
    EXPECT_EQ(leaf->m_entry->m_name, CString("docs/readme.txt"));
    EXPECT_EQ(leaf->m_entry->m_reader, reader);

    // The icons are drawn: the photo's icon cell holds more than the background.
    std::string png = winui::test::GrabPath("ArchiveTreeItems_NodeTree");
    ASSERT_TRUE(winui::test::Grab(m_host, png));
    QImage picture = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    CRect label;
    HTREEITEM photo = m_tree.GetChildItem(m_tree.GetChildItem(m_tree.GetChildItem(m_tree.GetRootItem())));
    ASSERT_TRUE(m_tree.GetItemRect(photo, &label, TRUE));
    int inked = 0;
    for (int y = label.top; y < label.bottom; ++y)
        for (int x = std::max(0, (int)label.left - 18); x < label.left - 1; ++x)
            inked += (picture.pixel(x, y) & 0xFFFFFF) != (GetSysColor(COLOR_WINDOW) & 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(inked, 10);

    root->DeleteChildren();
    delete root;
}

// Gzip members holding a TAR archive take the item's name without ".gz";
// a leaf without entry and a node named by a member with children get the
// folder image, as do folders when the Previewer has no folder index.
TEST_F(ArchiveTreeItems, GzipMemberNamesAndFolderImages)
{
    struct Case {
        const char* archive;
        const char* member;
        const char* shown;
    } cases[] = {
        {"backup.tar.GZ", "gzipfile", "backup.tar"},
        {"data.tgz", "gzipfile", "data.tgz"},
        {"logs.gz.gz", "gzipfile", "logs.gz"},
        {"x.gz", "other.tar", "other.tar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        m_tree.DeleteAllItems();
        CArchiveEntry entry;
        entry.m_name = c.member;
        entry.m_displayKind = 57;
        CArchiveTreeNode* root = CArchiveTreeNode::CreateNode(c.archive);
        ASSERT_EQ(root->AddPath(c.member, &entry), 1);
        root->InsertIntoTree(&m_tree, TVI_ROOT);
        HTREEITEM member = m_tree.GetChildItem(m_tree.GetRootItem());
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(std::string(m_tree.GetItemText(member)), c.shown);
        int image = -2, selected = -2;
        m_tree.GetItemImage(member, image, selected);
        EXPECT_EQ(image, FolderImageIndex);
        EXPECT_EQ(m_tree.GetItemData(member), (DWORD_PTR)root->m_firstChild);
        root->DeleteChildren();
        delete root;
    }
    // Without the Previewer's folder index folders get none (-1); a leaf
    // without an entry gets the folder image and no data.
    FolderImageIndex = -1;
    m_tree.DeleteAllItems();
    CArchiveEntry file;
    file.m_name = "a/b.txt";
    CArchiveTreeNode* root = CArchiveTreeNode::CreateNode("r.zip");
    root->AddPath("a/b.txt", &file);
    root->AddPath("bare", nullptr);
    root->InsertIntoTree(&m_tree, TVI_ROOT);
    std::vector<Shown> shown;
    Collect(m_tree, m_tree.GetRootItem(), "", shown);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1].path, "r.zip/a");
    EXPECT_EQ(shown[1].image, -1);
    EXPECT_EQ(shown[2].image, ShellSmallIcon("b.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(shown[3].path, "r.zip/bare");
    EXPECT_EQ(shown[3].image, -1);
    EXPECT_EQ(shown[3].data, 0u);
    root->DeleteChildren();
    delete root;
}

// tar czf output read by the gzip reader: its one member shows under the
// archive's name without ".gz" (data.tgz as it stands), with the folder image.
TEST_F(ArchiveTreeItems, RealTarGzMemberShownAsTheArchiveWithoutGz)
{
    if (RunTool("command -v tar >/dev/null") != 0)
        GTEST_SKIP() << "tar missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir t && seq 1 100 > t/a && tar czf backup.tar.GZ -C t a &&"
                      " cp backup.tar.GZ data.tgz"),
              0);
    for (const char* name : {"backup.tar.GZ", "data.tgz"}) {
        SCOPED_TRACE(name);
        m_tree.DeleteAllItems();
        std::string w;
        ASSERT_TRUE(HostPathToWindowsPath(dir.File(name), w));
        CStreamIO* stream = new CStreamIO();
        ASSERT_TRUE(stream->OpenFile(w.c_str(), "rb"));
        CGzipArchive* reader = new CGzipArchive();
        reader->SetOwnsStream(1);
        CArchiveTreeNode* root = CArchiveTreeNode::CreateNode(name);
        root->m_reader = reader;
        ASSERT_EQ(reader->ListStreamIntoNodeTree(stream, root), 1);
        ASSERT_NE(root->m_firstChild, nullptr);
        EXPECT_EQ(root->m_firstChild->m_entry->m_displayKind, 57);
        root->InsertIntoTree(&m_tree, TVI_ROOT);
        HTREEITEM member = m_tree.GetChildItem(m_tree.GetRootItem());
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(std::string(m_tree.GetItemText(member)), std::string(name) == "data.tgz" ? "data.tgz" : "backup.tar");
        int image = -2, selected = -2;
        m_tree.GetItemImage(member, image, selected);
        EXPECT_EQ(image, FolderImageIndex);
        root->DeleteChildren();
        delete root;
    }
}

// The repair's folder tree: folders first with the result folder tree's
// two images, then files with their shell icons and no item data.
TEST_F(ArchiveTreeItems, RepairFolderTreeOfACutZip)
{
    if (RunTool("command -v zip >/dev/null") != 0)
        GTEST_SKIP() << "zip missing";
    TempDir dir;
    std::string zip = MakeZip(dir);
    // Garbage before it and no central directory.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && head -c 700 /dev/urandom > cut.zip && head -c $(( $(stat -c %s "
                      "sample.zip) - 300 )) sample.zip >> cut.zip"),
              0);
    CStreamIO io;
    ASSERT_TRUE(io.OpenFile(WinPath(dir.File("cut.zip")).c_str(), "rb"));
    CZipRepair repair;
    ASSERT_TRUE(repair.ScanEntries(&io));
    CArchiveFolderNode root;
    ASSERT_EQ(repair.BuildFolderTree(&root), 1);
    ResultFolderImages().closedFolder = 5;
    ResultFolderImages().openFolder = 6;
    root.InsertFolderTree(&m_tree, TVI_ROOT);
    std::vector<Shown> shown;
    Collect(m_tree, m_tree.GetRootItem(), "", shown);
    ResultFolderImages().closedFolder = ResultFolderImages().openFolder = -1;
    struct Want {
        const char* path;
        int image;
        int selected;
    } wants[] = {
        {"docs", 5, 6},
        {"docs/img", 5, 6},
        {"docs/img/photo.jpg", ShellSmallIcon("photo.jpg", 0), -1},
        {"docs/readme.txt", ShellSmallIcon("readme.txt", 0), -1},
        {"empty", 5, 6},
        {"setup.exe", SHELL_IMAGE_APPLICATION, -1},
        {"notes", SHELL_IMAGE_FILE, -1},
    };
    ASSERT_EQ(shown.size(), std::size(wants));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(wants[i].path);
        EXPECT_EQ(shown[i].path, wants[i].path);
        EXPECT_EQ(shown[i].image, wants[i].image);
        EXPECT_EQ(shown[i].selected, wants[i].selected == -1 ? wants[i].image : wants[i].selected);
        EXPECT_EQ(shown[i].data, 0u);
    }
    io.Close();
}

// ExtractEntry sets the bar's range to the member's size and moves it every
// 32,768 bytes; the rebuilt archive moves it per member copied.
TEST_F(ArchiveTreeItems, ProgressOfExtractionAndRebuild)
{
    if (RunTool("command -v zip >/dev/null") != 0)
        GTEST_SKIP() << "zip missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && head -c 100000 /dev/urandom > big.bin && printf abc > a.txt &&"
                      " printf def > b.txt && zip -q -0 stored.zip big.bin a.txt b.txt && zip -q deflated.zip big.bin"
                      " a.txt b.txt && mkdir out1 out2"),
              0);
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 20), &m_host, 7));
    int n = 1;
    for (const char* name : {"stored.zip", "deflated.zip"}) {
        SCOPED_TRACE(name);
        CStreamIO io;
        ASSERT_TRUE(io.OpenFile(WinPath(dir.File(name)).c_str(), "rb"));
        CZipArchive reader;
        reader.AttachStream(&io);
        reader.BuildEntryList();
        CArchiveEntry* big = reader.FindEntry("big.bin", nullptr);
        ASSERT_NE(big, nullptr);
        bar.SetRange32(0, 1);
        bar.SetPos(0);
        std::string out = WinPath(dir.File("out" + std::to_string(n++))) + "\\";
        reader.SetOutputFolder(out.c_str());
        reader.SetOutputName("big.bin");
        ASSERT_NE(reader.ExtractEntry(big, &bar), nullptr) << (const char*)reader.GetLastReason();
        int lower = -1, upper = -1;
        bar.GetRange(lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, 100000);
        EXPECT_EQ(bar.GetPos(), 98304); // the last position sent before the last piece
        io.Close();
    }
    CStreamIO io;
    ASSERT_TRUE(io.OpenFile(WinPath(dir.File("stored.zip")).c_str(), "rb"));
    CZipRepair repair;
    ASSERT_TRUE(repair.ScanEntries(&io));
    ASSERT_EQ(repair.GetEntryCount(), 3);
    bar.SetRange32(0, 100);
    bar.SetPos(0);
    ASSERT_TRUE(repair.WriteRepairedArchive(WinPath(dir.File("rebuilt.zip")).c_str(), &bar));
    EXPECT_EQ(bar.GetPos(), 2 * 100 / 3);
    EXPECT_EQ(RunTool("unzip -tqq '" + dir.File("rebuilt.zip") + "'"), 0);
    bar.DestroyWindow();
    io.Close();
}
} // namespace
