// The recovered-file list view in a frame over a FAT image made by mkfs.fat
// and mtools: columns, FAT-chain icons after the FAT copies are patched, the
// NTFS location column against istat, header sorting, type-ahead, rename checks, opening folders and the popup
// menu's enabling.
#include "wizard/CorvessaView.h"

#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "filetypes/FileTypeTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using viewtest::CorvessaViewFixture;
using viewtest::PatchFat16;

class CorvessaViewTest : public CorvessaViewFixture {
protected:
    bool MakeImage()
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v mdel >/dev/null") != 0)
            return false;
        return RunTool("cd '" + dir.File("src") +
                       "' && mkfs.fat -C -F 16 -s 1 f.img 32768 >/dev/null && mkdir o && "
                       "head -c 1500 /dev/urandom > o/live.bin && head -c 1500 /dev/urandom > o/first.bin && "
                       "head -c 1500 /dev/urandom > o/broken.bin && head -c 1500 /dev/urandom > o/both.bin && "
                       "head -c 1500 /dev/urandom > o/gone.bin && : > o/empty.txt && : > o/zero.txt && "
                       "mcopy -i f.img o/live.bin o/first.bin o/broken.bin o/both.bin o/gone.bin o/empty.txt "
                       "o/zero.txt ::/ && mmd -i f.img ::/sub && mcopy -i f.img o/live.bin ::/sub/inner.bin && "
                       "mdel -i f.img ::/gone.bin ::/zero.txt") == 0;
    }
};

TEST_F(CorvessaViewTest, ColumnsAndFatChainIconsAfterTheSecondCopyIsPatched)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    std::map<std::string, DWORD> firstCluster;
    for (int i = 0; i < records.GetCount(); ++i)
        firstCluster[records.GetAt(i)->GetName()] = records.GetAt(i)->GetFirstCluster();
    for (const char* name : {"live.bin", "first.bin", "broken.bin", "both.bin"})
        ASSERT_GT(firstCluster[name], 1u) << name;
    auto cluster = [&](const char* name) { return firstCluster[name]; };
    // The chain of each 1,500-byte file is three clusters long.
    PatchFat16(dir.File("src/f.img"), 1, cluster("first.bin"), 0);
    PatchFat16(dir.File("src/f.img"), 1, cluster("broken.bin") + 1, 0);
    PatchFat16(dir.File("src/f.img"), 0, cluster("both.bin") + 1, 0);
    PatchFat16(dir.File("src/f.img"), 1, cluster("both.bin") + 1, 0);
    ASSERT_TRUE(Open());
    ASSERT_EQ(doc.m_volume->GetFatCopiesInUse(), 2);
    ASSERT_TRUE(MakeFrame());

    // Files: the name and the six columns the document starts with.
    std::vector<int> shown;
    for (int i = 0; i < view->GetShownColumnCount(); ++i)
        shown.push_back(view->GetShownColumn(i));
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 3, 4, 6, 8, 9}));
    const int live = RowOf("live.bin");
    ASSERT_GE(live, 0);
    EXPECT_EQ(std::string(view->GetListCtrl().GetItemText(live, 2)), std::to_string(cluster("live.bin")));

    struct Case {
        const char* name;
        UINT icon;
    };
    const Case cases[] = {
        {"live.bin", 147},   // complete in both copies
        {"first.bin", 178},  // first cluster free in the second copy
        {"broken.bin", 203}, // chain broken in the second copy only
        {"both.bin", 201},   // chain broken in both copies
        {"empty.txt", 147},  // live and empty
        {"sub", 142},        // a folder
    };
    for (const Case& c : cases) {
        const int row = RowOf(c.name);
        ASSERT_GE(row, 0) << c.name;
        EXPECT_EQ(view->GetItemImage(view->GetListItem(row)), CCorvessaView::IconIndex(c.icon)) << c.name;
    }
    // Deleted entries: their clusters free in both copies.
    int deleted = 0;
    for (int i = 0; i < records.GetCount(); ++i) {
        const CFileRecord* r = view->GetListItem(i);
        if ((BYTE)r->m_shortName[0] == 0xE5) {
            EXPECT_EQ(view->GetItemImage(r), CCorvessaView::IconIndex(206)) << view->GetListCtrl().GetItemText(i, 0);
            ++deleted;
        }
    }
    EXPECT_EQ(deleted, 2);
    // The list asks the view for the same image.
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = RowOf("both.bin");
    ASSERT_TRUE(view->GetListCtrl().GetItem(&item));
    EXPECT_EQ(item.iImage, CCorvessaView::IconIndex(201));
    winui::test::Grab(frame->m_hWnd, winui::test::GrabPath("CorvessaView_FatDetails"));
    // The status and date columns hold their longest texts unclipped.
    CListCtrl& list = view->GetListCtrl();
    auto fits = [&](int column, const CString& text) { return list.GetStringWidth(text) + 12 <= list.GetColumnWidth(column); };
    for (UINT state : {51267u, 51268u, 51269u, 51270u, 51273u})
        EXPECT_TRUE(fits(1, LoadStringText(state).c_str())) << state;
    for (int i = 0; i < list.GetItemCount(); ++i)
        EXPECT_TRUE(fits(4, list.GetItemText(i, 4))) << list.GetItemText(i, 4).GetString();
    EXPECT_TRUE(fits(4, "2026/12/28 14:57:12"));

    // Database objects: 10, 11, 4 and 2, and 13 for engines 3 and 4.
    struct Kind {
        DWORD engine;
        std::vector<int> columns;
    };
    const Kind kinds[] = {{1, {0, 10, 11, 4, 2}}, {3, {0, 10, 11, 4, 2, 13}}, {4, {0, 10, 11, 4, 2, 13}}};
    for (const Kind& k : kinds) {
        doc.m_contentKind = 2;
        doc.m_dbEngine = k.engine;
        ASSERT_TRUE(MakeFrame());
        shown.clear();
        for (int i = 0; i < view->GetShownColumnCount(); ++i)
            shown.push_back(view->GetShownColumn(i));
        EXPECT_EQ(shown, k.columns) << k.engine;
    }
}

TEST_F(CorvessaViewTest, DeletedFileWhoseChainIsStillLinkedGets209)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    DWORD gone = 0;
    for (int i = 0; i < records.GetCount(); ++i) {
        const CFileRecord* r = records.GetAt(i);
        if ((BYTE)r->m_shortName[0] == 0xE5 && r->m_size == 1500)
            gone = r->GetFirstCluster();
    }
    ASSERT_GT(gone, 1u);
    // gone.bin's three clusters linked again in both copies, as when the
    // entry alone was marked deleted.
    for (int copy = 0; copy < 2; ++copy) {
        PatchFat16(dir.File("src/f.img"), copy, gone, (WORD)(gone + 1));
        PatchFat16(dir.File("src/f.img"), copy, gone + 1, (WORD)(gone + 2));
        PatchFat16(dir.File("src/f.img"), copy, gone + 2, 0xFFFF);
    }
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    int checked = 0;
    for (int i = 0; i < records.GetCount(); ++i) {
        const CFileRecord* r = view->GetListItem(i);
        if ((BYTE)r->m_shortName[0] != 0xE5)
            continue;
        // The empty deleted file keeps 206; the linked one is deleted and whole.
        EXPECT_EQ(view->GetItemImage(r), CCorvessaView::IconIndex(r->m_size ? 209 : 206))
            << view->GetListCtrl().GetItemText(i, 0);
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

TEST_F(CorvessaViewTest, NtfsLocationColumnIsTheFirstDataCluster)
{
    const std::string fixture = SharedFixturePath("ntfs-basic.img");
    if (fixture.empty() || RunTool("command -v istat >/dev/null") != 0)
        GTEST_SKIP() << "ntfs-basic.img or The Sleuth Kit missing";
    ASSERT_EQ(RunTool("cp '" + fixture + "' '" + dir.File("src/f.img") + "'"), 0);
    ASSERT_TRUE(Open());
    ULONGLONG docs = 0;
    for (int i = 0; i < records.GetCount(); ++i)
        if (records.GetAt(i)->IsDirectory() && strcmp(records.GetAt(i)->GetName(), "docs") == 0)
            docs = records.GetAt(i)->m_recordNumber; // NTFS folders go by record number
    ASSERT_NE(docs, 0u);
    CFileRecordList folder;
    ASSERT_EQ(doc.FillFolderList(docs, folder), 1);
    doc.SetCurrentList(&folder, 0);
    ASSERT_TRUE(MakeFrame());
    // frag-a.bin's data is non-resident: istat's first cluster of it.
    const int row = RowOf("frag-a.bin");
    ASSERT_GE(row, 0);
    const std::string first = filetypetest::Capture(
        "istat '" + dir.File("src/f.img") + "' 76 | sed -n '/^Type: \\$DATA (128-2)/{n;p;q}' | awk '{print $1}'");
    ASSERT_GT(first.size(), 1u);
    EXPECT_EQ(std::string(view->GetListCtrl().GetItemText(row, 2)) + "\n", first);
    // A resident file has no data cluster: its record's place stands there.
    const int keep = RowOf("keep.txt");
    ASSERT_GE(keep, 0);
    EXPECT_NE(std::string(view->GetListCtrl().GetItemText(keep, 2)), "0");
    CloseFrame(); // the rows point into the folder's list
    doc.SetCurrentList(&records, 0);
}

TEST_F(CorvessaViewTest, SortingTogglesOnTheSameListAndColumnOnly)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    // The records' own names after the folder, which stays first in either direction.
    auto files = [&] {
        EXPECT_EQ(Names().front(), "sub");
        std::vector<std::string> names;
        for (int i = 1; i < view->GetListCtrl().GetItemCount(); ++i)
            names.push_back(view->GetListItem(i)->GetName());
        return names;
    };
    const std::vector<std::string> ascending = files();
    ASSERT_GE(ascending.size(), 5u);
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end())) << ::testing::PrintToString(ascending);

    ClickHeader(0);
    EXPECT_EQ(CCorvessaView::SortDirection(), 2);
    EXPECT_EQ(files(), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
    ClickHeader(0);
    EXPECT_EQ(CCorvessaView::SortDirection(), 1);
    EXPECT_EQ(files(), ascending);

    // Another column: sorted by it, the direction kept.
    ClickHeader(4);
    EXPECT_EQ(CCorvessaView::SortColumn(), 4);
    EXPECT_EQ(CCorvessaView::SortDirection(), 1);
    for (int i = 2; i < view->GetListCtrl().GetItemCount(); ++i)
        EXPECT_LE(view->GetListItem(i - 1)->m_size, view->GetListItem(i)->m_size) << i;
    ClickHeader(4);
    EXPECT_EQ(CCorvessaView::SortDirection(), 2);

    // A replaced list: the first click keeps the direction.
    CFileRecordList other;
    doc.FillFolderList(doc.m_volume->m_rootLocation, other);
    doc.SetCurrentList(&other, 0);
    document.UpdateAllViews(nullptr, 0);
    ClickHeader(0);
    EXPECT_EQ(CCorvessaView::SortColumn(), 0);
    EXPECT_EQ(CCorvessaView::SortDirection(), 2);
    ClickHeader(0);
    EXPECT_EQ(CCorvessaView::SortDirection(), 1);
    doc.SetCurrentList(&records, 0);
    document.UpdateAllViews(nullptr, 0);
}

TEST_F(CorvessaViewTest, TypeAheadRenameAndOpeningFolders)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);

    // Type-ahead: the longest shared prefix wins; none keeps the focus.
    Select({RowOf("live.bin")});
    struct Find {
        const char* typed;
        const char* row;
    };
    const Find finds[] = {{"br", "broken.bin"}, {"BOTH", "both.bin"}, {"e", "empty.txt"}, {"qqq", "live.bin"}};
    for (const Find& f : finds) {
        NMLVFINDITEM find{};
        find.iStart = 0;
        find.lvfi.flags = LVFI_STRING | LVFI_PARTIAL;
        find.lvfi.psz = f.typed;
        EXPECT_EQ(Notify(LVN_ODFINDITEM, find.hdr), RowOf(f.row)) << f.typed;
    }

    // Rename: 1 to 255 characters of a valid name.
    const int row = RowOf("live.bin");
    struct Rename {
        std::string text;
        bool accepted;
    };
    const Rename renames[] = {
        {std::string(256, 'n'), false}, {"a:b", false}, {"", false}, {std::string(255, 'n'), true}};
    for (const Rename& r : renames) {
        std::vector<char> text(r.text.begin(), r.text.end());
        text.push_back(0);
        NMLVDISPINFO edit{};
        edit.item.iItem = row;
        edit.item.pszText = text.data();
        EXPECT_EQ(Notify(LVN_ENDLABELEDIT, edit.hdr) != 0, r.accepted) << r.text.size();
        EXPECT_EQ(std::string(view->GetListItem(row)->GetName()), r.accepted ? r.text : "live.bin") << r.text.size();
    }
    NMLVDISPINFO cancelled{};
    cancelled.item.iItem = row;
    EXPECT_EQ(Notify(LVN_ENDLABELEDIT, cancelled.hdr), 0);

    // Opening: a folder goes to the tree; files do nothing.
    Select({RowOf("both.bin")});
    view->OpenFocused(false);
    EXPECT_TRUE(tree->opened.empty());
    const int sub = RowOf("sub");
    Select({sub});
    NMITEMACTIVATE click{};
    click.iItem = sub;
    Notify(NM_DBLCLK, click.hdr);
    ASSERT_EQ(tree->opened.size(), 1u);
    EXPECT_EQ(tree->opened[0], view->GetListItem(sub));

    // A folder that cannot be opened: 51254 with its name, nothing sent.
    CFileRecord bad;
    bad.SetName("lost");
    bad.m_attributes = RECORD_ATTR_FOLDER;
    bad.m_kind = RECORD_KIND_FOLDER;
    bad.m_location = 0xFFFFF0;
    CFileRecordList badList;
    badList.Add(bad);
    doc.SetCurrentList(&badList, 0);
    document.UpdateAllViews(nullptr, 0);
    Select({0});
    prompt.Clear();
    view->OpenFocused(false);
    EXPECT_EQ(tree->opened.size(), 1u);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51254u);
    EXPECT_NE(prompt.Shown()[0].text.find("lost"), std::string::npos);
    doc.SetCurrentList(&records, 0);
    document.UpdateAllViews(nullptr, 0);
}

TEST_F(CorvessaViewTest, ListMenuEnablingForAFolderAFileAndSeveralRows)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MENU_LIST_POPUP));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    const UINT ids[] = {ID_LIST_OPEN_WITH,       ID_LIST_RECOVER_ALL,    ID_LIST_REPAIR_ZIP,       ID_LIST_FILE_HEX,
                        ID_LIST_PREVIEW, ID_LIST_DETAILS, ID_LIST_RECOVER_SELECTED, ID_LIST_RENAME};
    struct Case {
        std::vector<int> rows;
        std::vector<bool> enabled; // in the order of ids
    };
    const Case cases[] = {
        {{RowOf("sub")}, {false, false, false, false, false, false, true, true}},
        {{RowOf("live.bin")}, {false, false, true, true, true, true, true, true}},
        {{RowOf("live.bin"), RowOf("both.bin")}, {false, false, false, false, false, false, true, false}},
    };
    for (const Case& c : cases) {
        Select({});
        for (int row : c.rows)
            view->GetListCtrl().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        view->PrepareListMenu(*popup);
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ((popup->GetMenuState(ids[i], MF_BYCOMMAND) & MF_GRAYED) == 0, c.enabled[i])
                << ids[i] << " rows " << c.rows.size();
    }
}

} // namespace

namespace {

TEST_F(CorvessaViewTest, FolderColumnShowsADeletedFolderWithItsMarkReplaced)
{
    if (!MakeImage() || RunTool("cd '" + dir.File("src") +
                                "' && mmd -i f.img ::/old && mcopy -i f.img o/live.bin ::/old/kept.bin && "
                                "mdeltree -i f.img ::/old") != 0)
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    const CFileRecord* old = nullptr;
    for (int i = 0; i < records.GetCount(); ++i)
        if (records.GetAt(i)->IsDirectory() && (BYTE)records.GetAt(i)->GetName()[0] == 0xE5)
            old = records.GetAt(i);
    ASSERT_NE(old, nullptr);
    CFileRecordList inside;
    doc.FillEntryFolderList(*old, inside);
    const CFileRecord* kept = nullptr;
    for (int i = 0; i < inside.GetCount(); ++i)
        if (!inside.GetAt(i)->IsDirectory())
            kept = inside.GetAt(i);
    ASSERT_NE(kept, nullptr);
    char text[300];
    view->GetColumnText(kept, 9, text, (int)sizeof text);
    EXPECT_STREQ(text, "\\#ld");
    view->GetColumnText(kept, 0, text, (int)sizeof text);
    EXPECT_STREQ(text, "#ept.bin");
}

} // namespace
