// The Previewer over items made by real tools (ImageMagick, LibreOffice,
// zip, the licence texts and the Debian reference): each shows its
// information text and the view that fits it; the archive tree lists what
// unzip lists and opens a nested ZIP; the text view stops after about a
// megabyte; the layout follows the dialog's size; a hidden Previewer does
// nothing. Each case is saved under the build folder.
#include "preview/ui/PreviewerDlg.h"

#include "archives/ui/PreviewArchiveServices.h"
#include "engine/RecoveredFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Internet.h"
#include "platform/winui/ShellInfo.h"
#include "platform/winui/test/TestHooks.h"
#include "preview/PreviewFolderImage.h"
#include "preview/ui/PreviewWndTestSupport.h"
#include "preview/ui/PreviewerTestSupport.h"
#include "preview/ui/views/PreviewerViewClasses.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using previewertest::FixtureDir;
using previewertest::FoundItem;
using previewertest::WordDocumentsDir;

namespace {

std::string Utf8(const CString& text)
{
    return AnsiToUtf8(std::string_view(text.GetString(), (size_t)text.GetLength()));
}

std::string FileInfo(const char* kind, const std::string& name, size_t size)
{
    return std::string("ﾌｧｲﾙ種類 :  ") + kind + "\r\nﾌｧｲﾙ名 :  " + name + "\r\nﾌｧｲﾙｻｲｽﾞ :  " + std::to_string(size) +
           " ﾊﾞｲﾄ";
}

std::string ArchiveInfo(const char* kind, const std::string& name, size_t size)
{
    return std::string("ﾌｧｲﾙ種類 :  ") + kind + "\r\nﾌｧｲﾙ名 :  " + name + "\r\nﾌｧｲﾙｻｲｽﾞ :  " + std::to_string(size) +
           " ";
}

const char* const kUnsupported = "ﾌｧｲﾙﾌﾟﾚﾋﾞｭｰでｻﾎﾟｰﾄされていないﾌｧｲﾙ形式です。";

// The tree's items below item as "name" lines, folders ending in '/'.
void CollectTree(CTreeCtrl& tree, HTREEITEM item, const std::string& prefix, std::vector<std::string>& out)
{
    for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child)) {
        std::string name = prefix + std::string(tree.GetItemText(child));
        if (tree.ItemHasChildren(child)) {
            out.push_back(name + "/");
            CollectTree(tree, child, name + "/", out);
        } else {
            out.push_back(name);
        }
    }
}

class PreviewerDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterArchiveTreeServices();
        RegisterPreviewerViews();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.Create(IDD_WIZARD_FRAME, nullptr));
        m_parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(m_previewer.Create(CPreviewerDlg::IDD, &m_parent));
    }
    void TearDown() override
    {
        if (m_previewer.m_hWnd)
            m_previewer.DestroyWindow();
        m_parent.DestroyWindow();
        FinishWindowTest();
    }
    std::string Read(const std::string& name) { return ReadHostFile(FixtureDir() + "/" + name); }
    std::string RichText()
    {
        CString text;
        if (m_previewer.m_richView)
            m_previewer.m_richView->GetWindowText(text);
        return Utf8(text);
    }
    void Save(const std::string& name)
    {
        winui::test::PumpAll();
        winui::test::Grab(m_previewer.m_hWnd, winui::test::GrabPath("previewer-" + name));
    }

    // Items live until the Previewer is gone: its archive tree reads them.
    template <typename... Args>
    FoundItem& Item(Args&&... args)
    {
        m_items.push_back(std::make_unique<FoundItem>(std::forward<Args>(args)...));
        return *m_items.back();
    }

    previewtest::ScopedPreviewServices m_services;
    std::vector<std::unique_ptr<FoundItem>> m_items;
    CDialog m_parent{(UINT)IDD_WIZARD_FRAME, nullptr};
    CPreviewerDlg m_previewer{&m_parent};
};

TEST_F(PreviewerDlgTest, TemplateBuildsTheFourControlsAndBothViews)
{
    EXPECT_EQ(Utf8([&] {
                  CString caption;
                  m_previewer.GetWindowText(caption);
                  return caption;
              }()),
              "ﾌﾟﾚﾋﾞｭｰｱ");
    const LONG style = GetWindowLong(m_previewer.m_hWnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    for (int id : {1011, 1925, 1923, 1924})
        EXPECT_NE(m_previewer.GetDlgItem(id), nullptr) << id;
    ASSERT_NE(m_previewer.m_htmlView, nullptr);
    ASSERT_NE(m_previewer.m_richView, nullptr);
    EXPECT_STREQ(m_previewer.ShownViewName(), "none");
    // The preview area is shared: every view lies over the preview window.
    RECT area, view;
    m_previewer.m_preview.GetWindowRect(&area);
    for (CWnd* wnd : {m_previewer.m_htmlView, m_previewer.m_richView, (CWnd*)&m_previewer.m_tree}) {
        wnd->GetWindowRect(&view);
        EXPECT_TRUE(EqualRect(&area, &view));
    }
    // The tree draws folders with the Windows folder's system icon.
    SHFILEINFO folder{};
    SHGetFileInfo("C:\\WINDOWS", FILE_ATTRIBUTE_DIRECTORY, &folder, sizeof folder,
                  SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    EXPECT_GE(FolderImageIndex, 0);
    EXPECT_EQ(FolderImageIndex, folder.iIcon);
}

TEST_F(PreviewerDlgTest, EachItemShowsItsTextAndView)
{
    ASSERT_FALSE(FixtureDir().empty()) << "ImageMagick, LibreOffice or zip missing";
    internet::test::ResetNetworkAttempts();
    struct Case {
        const char* file;
        std::string info;
        const char* view;
    } cases[] = {
        {"PHOTO.JPG", "ﾌｧｲﾙ種類 :  JPEG\r\n横幅 :  160\r\n長さ :  120", "picture"},
        {"LETTER.RTF", FileInfo("rtf", "LETTER.RTF", Read("LETTER.RTF").size()), "rich-edit"},
        {"INDEX.HTML", FileInfo("Html", "INDEX.HTML", Read("INDEX.HTML").size()), "html"},
        {"ch01.en.html", FileInfo("Html", "ch01.en.html", Read("ch01.en.html").size()), "html"},
        {"ARCHIVE.ZIP", ArchiveInfo("ZIP", "ARCHIVE.ZIP", Read("ARCHIVE.ZIP").size()), "tree"},
        {"BLOB.BIN", kUnsupported, "picture"},
        {"EMPTY.DAT", kUnsupported, "picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FoundItem& item = Item(Read(c.file), c.file);
        item.ShowIn(m_previewer);
        EXPECT_EQ(Utf8(m_previewer.GetInfoText()), c.info);
        EXPECT_STREQ(m_previewer.ShownViewName(), c.view);
        Save(c.file);
    }
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);

    // The RTF is shown formatted, not as its source.
    FoundItem& rtf = Item(Read("LETTER.RTF"), "LETTER.RTF");
    rtf.ShowIn(m_previewer);
    EXPECT_NE(RichText().find("Recovered letter"), std::string::npos);
    EXPECT_EQ(RichText().find("\\rtf"), std::string::npos);

    // A record of size 0 over readable bytes is not looked into.
    FoundItem& sizeless = Item(Read("LETTER.RTF"), "LETTER.RTF", 0);
    sizeless.ShowIn(m_previewer);
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()), kUnsupported);
    EXPECT_STREQ(m_previewer.ShownViewName(), "picture");
}

TEST_F(PreviewerDlgTest, PlainTextStopsAfterAboutAMegabyte)
{
    ASSERT_FALSE(FixtureDir().empty());
    const std::string bytes = Read("BIG.TXT");
    ASSERT_EQ(bytes.size(), 3145728u);
    FoundItem& item = Item(bytes, "BIG.TXT");
    item.ShowIn(m_previewer);
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()), FileInfo("Text", "BIG.TXT", bytes.size()));
    EXPECT_STREQ(m_previewer.ShownViewName(), "rich-edit");
    // Whole 64 KB chunks up to the one that crosses 1,048,576 characters
    // (the view counts a line end as CR LF).
    std::string shown = RichText();
    for (size_t at; (at = shown.find("\r\n")) != std::string::npos;)
        shown.erase(at, 1);
    ASSERT_EQ(shown.size() % CPreviewerDlg::kTextChunk, 0u);
    EXPECT_EQ(shown, bytes.substr(0, shown.size()));
    auto viewLength = [&](size_t bytesShown) {
        const std::string part = bytes.substr(0, bytesShown);
        return (long)(part.size() + std::count(part.begin(), part.end(), '\n'));
    };
    EXPECT_EQ(m_previewer.GetRichTextLength(), viewLength(shown.size()));
    EXPECT_GE(viewLength(shown.size()), CPreviewerDlg::kTextViewLimit);
    EXPECT_LT(viewLength(shown.size() - CPreviewerDlg::kTextChunk), CPreviewerDlg::kTextViewLimit);
    EXPECT_EQ(m_previewer.m_progress.GetPos(), 0);
    Save("text");
}

TEST_F(PreviewerDlgTest, ArchiveTreeListsWhatUnzipListsAndOpensANestedZip)
{
    ASSERT_FALSE(FixtureDir().empty());
    FoundItem& item = Item(Read("ARCHIVE.ZIP"), "ARCHIVE.ZIP");
    item.ShowIn(m_previewer);
    CTreeCtrl& tree = m_previewer.m_tree;
    HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(tree.GetItemText(root)), "ARCHIVE.ZIP");
    std::vector<std::string> listed;
    CollectTree(tree, root, "", listed);
    const std::vector<std::string> unzip = {"docs/", "docs/deep/", "docs/deep/b.txt", "docs/a.txt", "nested.zip"};
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), std::set<std::string>(unzip.begin(), unzip.end()));
    // Folders carry the folder icon.
    HTREEITEM docs = tree.GetChildItem(root);
    while (docs && std::string(tree.GetItemText(docs)) != "docs")
        docs = tree.GetNextSiblingItem(docs);
    ASSERT_NE(docs, nullptr);
    int image = -2, selected = -2;
    tree.GetItemImage(docs, image, selected);
    EXPECT_EQ(image, FolderImageIndex);

    // The nested ZIP opens below its member.
    HTREEITEM nested = tree.GetChildItem(root);
    while (nested && std::string(tree.GetItemText(nested)) != "nested.zip")
        nested = tree.GetNextSiblingItem(nested);
    ASSERT_NE(nested, nullptr);
    tree.SelectItem(nested);
    m_previewer.OpenNestedArchive();
    ASSERT_TRUE(tree.ItemHasChildren(nested));
    EXPECT_EQ(std::string(tree.GetItemText(tree.GetChildItem(nested))), "c.txt");
    tree.GetItemImage(nested, image, selected);
    EXPECT_EQ(image, FolderImageIndex);
    Save("nested-zip");

    // A member that is no archive is not opened.
    HTREEITEM a = tree.GetChildItem(docs);
    while (a && std::string(tree.GetItemText(a)) != "a.txt")
        a = tree.GetNextSiblingItem(a);
    ASSERT_NE(a, nullptr);
    tree.SelectItem(a);
    m_previewer.OpenNestedArchive();
    EXPECT_FALSE(tree.ItemHasChildren(a));

    // The next preview starts from an empty tree.
    FoundItem& blob = Item(Read("BLOB.BIN"), "BLOB.BIN");
    blob.ShowIn(m_previewer);
    EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(PreviewerDlgTest, DamagedZipListsItsLocalEntries)
{
    ASSERT_FALSE(FixtureDir().empty());
    std::string bytes = Read("ARCHIVE.ZIP");
    // The central directory gone: only the local entries are left.
    const size_t end = bytes.size() - 22;
    ASSERT_EQ(bytes.compare(end, 4, "PK\x05\x06"), 0);
    const size_t directory = (BYTE)bytes[end + 16] | (BYTE)bytes[end + 17] << 8 | (BYTE)bytes[end + 18] << 16 |
                             (size_t)(BYTE)bytes[end + 19] << 24;
    bytes = bytes.substr(0, directory);
    FoundItem& item = Item(bytes, "BROKEN.ZIP");
    item.ShowIn(m_previewer);
    CRecoveredFile file(&item.medium.doc, &item.record);
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(m_previewer.ShowZipRepairTree(&file), 1);
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()), ArchiveInfo("zip", "BROKEN.ZIP", bytes.size()));
    EXPECT_STREQ(m_previewer.ShownViewName(), "tree");
    std::vector<std::string> listed;
    CollectTree(m_previewer.m_tree, TVI_ROOT, "", listed);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "docs/deep/b.txt"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "nested.zip"), listed.end());

    FoundItem& text = Item(Read("INDEX.HTML"), "INDEX.HTML");
    CRecoveredFile plain(&text.medium.doc, &text.record);
    ASSERT_TRUE(plain.Open());
    EXPECT_EQ(m_previewer.ShowZipRepairTree(&plain), 0);
}

TEST_F(PreviewerDlgTest, OfficeDocumentsShowTheirSummaryAndText)
{
    const std::string office = filetypetest::OfficeDocumentsDir();
    const std::string word = WordDocumentsDir();
    ASSERT_FALSE(office.empty() || word.empty()) << "LibreOffice missing";
    struct Case {
        std::string file;
        const char* text;
    } cases[] = {
        {word + "/plain.doc", "First paragraph of plain text"},
        {office + "/sheet.xls", "apples"},
        {office + "/slides.ppt", "First slide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file.substr(c.file.rfind('/') + 1);
        FoundItem& item = Item(ReadHostFile(c.file), name.c_str());
        item.ShowIn(m_previewer);
        ASSERT_EQ(m_previewer.m_preview.m_kind, PREVIEW_OFFICE);
        const std::string info = Utf8(m_previewer.GetInfoText());
        if (m_previewer.m_preview.m_hasSummary)
            EXPECT_EQ(info.rfind("ﾌｧｲﾙ種類 :  ", 0), 0u) << info;
        else
            EXPECT_EQ(info, kUnsupported);
        if (m_previewer.m_preview.m_officeKind == PREVIEW_POWERPOINT && m_previewer.m_preview.m_hasThumbnail) {
            EXPECT_STREQ(m_previewer.ShownViewName(), "picture");
        } else {
            EXPECT_STREQ(m_previewer.ShownViewName(), "rich-edit");
            EXPECT_NE(RichText().find(c.text), std::string::npos) << RichText();
        }
        Save(name);
    }
    // A zip-based document is an archive for the Previewer.
    const std::string docx = ReadHostFile(office + "/letter.docx");
    FoundItem& item = Item(docx, "letter.docx");
    item.ShowIn(m_previewer);
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()), ArchiveInfo("ZIP", "letter.docx", docx.size()));
    EXPECT_STREQ(m_previewer.ShownViewName(), "tree");
    EXPECT_GT(m_previewer.m_tree.GetCount(), 1u);
    Save("docx");
}

// The summary lines name the document's kind when the summary names no
// program, and a document without a summary stream shows nothing of the one
// shown before it.
TEST_F(PreviewerDlgTest, SummaryLinesBelongToTheDocumentShown)
{
    const std::string office = filetypetest::OfficeDocumentsDir();
    const std::string word = WordDocumentsDir();
    ASSERT_FALSE(office.empty() || word.empty()) << "LibreOffice missing";
    FoundItem& sheet = Item(ReadHostFile(office + "/sheet.xls"), "sheet.xls");
    sheet.ShowIn(m_previewer);
    ASSERT_EQ(m_previewer.m_preview.m_kind, PREVIEW_OFFICE);
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()).rfind("ﾌｧｲﾙ種類 :  XLS\r\n", 0), 0u) << Utf8(m_previewer.GetInfoText());

    const std::string titled = ReadHostFile(word + "/plain.doc");
    FoundItem& first = Item(titled, "plain.doc");
    first.ShowIn(m_previewer);
    ASSERT_NE(Utf8(m_previewer.GetInfoText()).find("Plain title"), std::string::npos);
    // The same document with its summary stream renamed.
    std::string untitled = titled;
    const std::string stream = std::string("\x05\0S\0u\0m\0m\0a\0r\0y\0", 16);
    const size_t at = untitled.find(stream);
    ASSERT_NE(at, std::string::npos);
    untitled[at] = 'X';
    FoundItem& second = Item(untitled, "untitled.doc");
    second.ShowIn(m_previewer);
    ASSERT_EQ(m_previewer.m_preview.m_kind, PREVIEW_OFFICE);
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()).find("Plain title"), std::string::npos) << Utf8(m_previewer.GetInfoText());
    Save("summary-after-titled");
}

TEST_F(PreviewerDlgTest, WithoutTheServicesNothingIsListedOrConverted)
{
    ASSERT_FALSE(FixtureDir().empty());
    IPreviewArchiveServices* archives = RegisterPreviewArchiveServices(nullptr);
    FoundItem& zip = Item(Read("ARCHIVE.ZIP"), "ARCHIVE.ZIP");
    zip.ShowIn(m_previewer);
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()), ArchiveInfo("ZIP", "ARCHIVE.ZIP", Read("ARCHIVE.ZIP").size()));
    EXPECT_STREQ(m_previewer.ShownViewName(), "tree");
    EXPECT_EQ(m_previewer.m_tree.GetCount(), 0u);
    RegisterPreviewArchiveServices(archives);
}

TEST_F(PreviewerDlgTest, HiddenPreviewerDoesNothingAndReopens)
{
    ASSERT_FALSE(FixtureDir().empty());
    FoundItem& item = Item(Read("PHOTO.JPG"), "PHOTO.JPG");
    m_previewer.m_preview.m_record = &item.record;
    m_previewer.m_preview.m_document = &item.medium.doc;
    m_previewer.ShowItemPreview();
    EXPECT_TRUE(m_previewer.GetInfoText().IsEmpty());
    EXPECT_EQ(m_previewer.m_preview.m_kind, 0);

    item.ShowIn(m_previewer);
    EXPECT_EQ(m_previewer.m_preview.m_kind, PREVIEW_JPEG);
    ::SendMessage(m_previewer.m_hWnd, WM_CLOSE, 0, 0);
    winui::test::PumpAll();
    EXPECT_FALSE(m_previewer.IsWindowVisible());
    EXPECT_EQ(m_previewer.m_open, 0);
    FoundItem& text = Item(Read("INDEX.HTML"), "INDEX.HTML");
    text.ShowIn(m_previewer);
    EXPECT_TRUE(m_previewer.IsWindowVisible());
    EXPECT_EQ(m_previewer.m_open, 1);
    EXPECT_STREQ(m_previewer.ShownViewName(), "html");
}

TEST_F(PreviewerDlgTest, ClusterListGoesToThePreviewWindow)
{
    ASSERT_FALSE(FixtureDir().empty());
    const std::string bytes = Read("PHOTO.JPG");
    // The picture from sector 1 on: cluster 0 would be a hole in the list.
    FoundItem& item = Item(bytes, "PHOTO.JPG", bytes.size(), 1);
    std::vector<DWORD> clusters;
    for (DWORD c = 1; c <= (bytes.size() + 511) / 512; ++c)
        clusters.push_back(c);
    m_previewer.m_open = 1;
    m_previewer.m_preview.m_record = &item.record;
    m_previewer.m_preview.m_document = &item.medium.doc;
    m_previewer.ShowWindow(SW_SHOW);
    m_previewer.PreviewClusterList((int)clusters.size(), clusters.data());
    EXPECT_EQ(m_previewer.m_preview.m_extentCount, (int)clusters.size());
    EXPECT_EQ(m_previewer.m_preview.m_extents, clusters.data());
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()), "ﾌｧｲﾙ種類 :  JPEG\r\n横幅 :  160\r\n長さ :  120");
    EXPECT_STREQ(m_previewer.ShownViewName(), "picture");
    m_previewer.m_preview.ClearItem();
}

TEST_F(PreviewerDlgTest, WindowMadeAgainBuildsNewViews)
{
    ASSERT_FALSE(FixtureDir().empty());
    m_previewer.DestroyWindow();
    EXPECT_EQ(m_previewer.m_open, 0);
    ASSERT_TRUE(m_previewer.Create(CPreviewerDlg::IDD, &m_parent));
    ASSERT_NE(m_previewer.m_htmlView, nullptr);
    ASSERT_NE(m_previewer.m_richView, nullptr);
    EXPECT_NE(m_previewer.m_richView->m_hWnd, nullptr);
    FoundItem& item = Item(Read("LETTER.RTF"), "LETTER.RTF");
    item.ShowIn(m_previewer);
    EXPECT_STREQ(m_previewer.ShownViewName(), "rich-edit");
    EXPECT_NE(RichText().find("Recovered letter"), std::string::npos);
}

TEST_F(PreviewerDlgTest, LayoutFollowsTheDialogSize)
{
    ASSERT_FALSE(FixtureDir().empty());
    FoundItem& item = Item(Read("PHOTO.JPG"), "PHOTO.JPG");
    item.ShowIn(m_previewer);
    RECT edit0, area0;
    auto client = [&](CWnd& wnd, RECT& r) {
        wnd.GetWindowRect(&r);
        ::MapWindowPoints(nullptr, m_previewer.m_hWnd, (POINT*)&r, 2);
    };
    client(m_previewer.m_infoEdit, edit0);
    client(m_previewer.m_preview, area0);
    for (int width : {400, 700, 1000}) {
        const int height = width * 3 / 4;
        m_previewer.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        RECT c, edit, area, bar, html;
        m_previewer.GetClientRect(&c);
        const int w = c.right, h = c.bottom;
        client(m_previewer.m_infoEdit, edit);
        client(m_previewer.m_preview, area);
        client(m_previewer.m_progress, bar);
        const int top = edit0.top, barHeight = bar.bottom - bar.top;
        EXPECT_EQ(edit.right - edit.left, w - 2 * edit0.left) << width;
        EXPECT_EQ(edit.bottom - edit.top, edit0.bottom - edit0.top);
        EXPECT_EQ(area.left, area0.left);
        EXPECT_EQ(area.top, area0.top);
        EXPECT_EQ(area.right - area.left, w - 2 * area0.left);
        EXPECT_EQ(area.bottom - area.top, std::max(0, h - top - barHeight - (int)area0.top));
        EXPECT_EQ(bar.top, h - top - barHeight);
        EXPECT_EQ(bar.left, area0.left);
        EXPECT_EQ(bar.right - bar.left, w - 2 * area0.left);
        client(*m_previewer.m_htmlView, html);
        EXPECT_TRUE(EqualRect(&html, &area));
        Save("layout-" + std::to_string(width));
    }
}

TEST_F(PreviewerDlgTest, PicturesAreDrawnInThePreviewArea)
{
    TempDir dir;
    if (RunTool("cd '" + dir.Path() +
                "' && convert -size 200x150 xc:red -fill blue -draw 'rectangle 50,40 150,110' -quality 95 p.jpg && "
                "convert -size 200x150 xc:red -fill blue -draw 'rectangle 50,40 150,110' p.png") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    for (const char* name : {"p.jpg", "p.png"}) {
        SCOPED_TRACE(name);
        FoundItem& item = Item(ReadHostFile(dir.File(name)), name);
        item.ShowIn(m_previewer);
        ASSERT_STREQ(m_previewer.ShownViewName(), "picture");
        winui::test::PumpAll();
        const std::string shot = winui::test::GrabPath(std::string("previewer-picture-") + name);
        ASSERT_TRUE(winui::test::Grab(m_previewer.m_hWnd, shot));
        const QImage grab(QString::fromStdString(shot));
        ASSERT_FALSE(grab.isNull());
        RECT area;
        m_previewer.m_preview.GetClientRect(&area);
        ::MapWindowPoints(m_previewer.m_preview.m_hWnd, m_previewer.m_hWnd, (POINT*)&area, 2);
        // The picture at the area's top left, unscaled, white beside it.
        auto at = [&](int x, int y) { return grab.pixelColor(area.left + x, area.top + y); };
        for (auto [x, y] : {std::pair{10, 10}, std::pair{190, 140}}) {
            EXPECT_GT(at(x, y).red(), 200) << x << "," << y;
            EXPECT_LT(at(x, y).blue(), 60) << x << "," << y;
        }
        EXPECT_GT(at(100, 75).blue(), 200);
        EXPECT_LT(at(100, 75).red(), 60);
        EXPECT_EQ(at(260, 75), QColor(Qt::white));
    }
}

} // namespace

TEST(SniffArchiveKindTest, SignatureRowsInOrderThenTheTarChecksum)
{
    RegisterArchiveTreeServices();
    auto head = [](const std::string& start) {
        std::string h(512, '\0');
        h.replace(0, start.size(), start);
        return h;
    };
    // A TAR header whose checksum field holds the sum with blanks in its place.
    auto tar = [&](const std::string& start) {
        std::string h = head(start);
        h.replace(148, 8, "        ");
        unsigned sum = 0;
        for (unsigned char c : h)
            sum += c;
        char field[8];
        snprintf(field, sizeof field, "%06o", sum);
        h.replace(148, 7, std::string(field, 6) + '\0');
        return h;
    };
    struct Case {
        std::string head;
        int kind;
    } cases[] = {
        {head("ALZ\x01\x0A"), 70},
        {head("ALZ\x01\x0B"), 0},
        {head("PK\x03\x04"), 15},
        {head("PK\x05\x06"), 0},
        {head("Rar!\x1A\x07"), 72},
        {head("Rar!\x1A\x07\x01"), 0},
        {head("Rar!\x1A\x08"), 0},
        {head("RE~^"), 72},
        {head("\x1F\x8B"), 57},
        {head("\x1F\x8C"), 0},
        {tar("file.txt"), 11},
        {tar("PK\x03\x04"), 15},
        {tar("\x1F\x8B"), 57},
        {head("plain text"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SniffArchiveKind((const BYTE*)c.head.data()), c.kind) << c.head.substr(0, 8);
    std::string broken = tar("file.txt");
    broken[0] = 'g';
    EXPECT_EQ(SniffArchiveKind((const BYTE*)broken.data()), 0);

    IPreviewArchiveServices* before = RegisterPreviewArchiveServices(nullptr);
    EXPECT_EQ(SniffArchiveKind((const BYTE*)tar("file.txt").data()), 0);
    RegisterPreviewArchiveServices(before);

    for (int kind : {70, 11, 57, 72, 15, 0, 300})
        EXPECT_STREQ(ArchiveKindName(kind), kind == 70   ? "ALZIP"
                                            : kind == 11 ? "TAR"
                                            : kind == 57 ? "GZIP"
                                            : kind == 72 ? "RAR"
                                            : kind == 15 ? "ZIP"
                                                         : "Unknown");
}

TEST(SummaryClockHourTest, TwelveHourClockWithZeroKept)
{
    const int hours[][2] = {{0, 0}, {1, 1}, {11, 11}, {12, 12}, {13, 1}, {23, 11}};
    for (const auto& h : hours)
        EXPECT_EQ(SummaryClockHour(h[0]), h[1]) << h[0];
}

namespace {

// The real services with a summary of fixed texts and times.
class CFixedSummary : public CPreviewDocumentServices {
public:
    int DrawSummary(CEntryReader*, HDC__*, int, int, CPreviewSummary* summary) override
    {
        summary->m_title = "Title";
        summary->m_author = "Author";
        summary->m_application = "Writer";
        summary->m_created = SYSTEMTIME{2024, 1, 0, 2, m_createdHour, 5, 6, 0};
        summary->m_saved = SYSTEMTIME{2025, 11, 0, 30, m_savedHour, 7, 8, 0};
        return m_result;
    }
    WORD m_createdHour = 0;
    WORD m_savedHour = 0;
    int m_result = 1;
};

} // namespace

TEST_F(PreviewerDlgTest, SummaryTextOnATwelveHourClock)
{
    const std::string word = WordDocumentsDir();
    ASSERT_FALSE(word.empty());
    CFixedSummary summary;
    IPreviewDocumentServices* before = RegisterPreviewDocumentServices(&summary);
    struct Case {
        WORD created, saved;
        const char* times;
    } cases[] = {
        {0, 12, "2024-01-02 00:05:06 am  更新日時 : 2025-11-30 12:07:08 pm"},
        {13, 11, "2024-01-02 01:05:06 pm  更新日時 : 2025-11-30 11:07:08 am"},
        {23, 1, "2024-01-02 11:05:06 pm  更新日時 : 2025-11-30 01:07:08 am"},
    };
    FoundItem& item = Item(ReadHostFile(word + "/plain.doc"), "plain.doc");
    for (const Case& c : cases) {
        summary.m_createdHour = c.created;
        summary.m_savedHour = c.saved;
        item.ShowIn(m_previewer);
        EXPECT_EQ(Utf8(m_previewer.GetInfoText()),
                  std::string("ﾌｧｲﾙ種類 :  Writer\r\nﾀｲﾄﾙ :  Title (作成者 : Author)\r\n作成日時 : ") + c.times);
    }
    // A summary that cannot be read: the unsupported text, the text still shown.
    summary.m_result = 0;
    item.ShowIn(m_previewer);
    EXPECT_EQ(Utf8(m_previewer.GetInfoText()), kUnsupported);
    EXPECT_NE(RichText().find("First paragraph"), std::string::npos);
    RegisterPreviewDocumentServices(before);
}
