// The message list over a document built by the test: the rows of every
// view code, the cells asked for while the list draws, deleted rows in red
// and records whose texts or indexes cannot be trusted.
#include "mail/recovery/MailListCtrl.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Dialog.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Enough records for several blocks and many pages of rows.
constexpr int kRecords = 3000;

// Records the rows the list is asked for and the colours it draws them in.
class RecordingList : public CMailListCtrl {
public:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (message == WM_NOTIFY && header && header->code == LVN_GETDISPINFO)
            asked.insert(reinterpret_cast<NMLVDISPINFO*>(lParam)->item.iItem);
        const BOOL taken = CMailListCtrl::OnChildNotify(message, wParam, lParam, result);
        if (message == WM_NOTIFY && header && header->code == NM_CUSTOMDRAW) {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
                colours[(int)draw->nmcd.dwItemSpec] = {taken, draw->clrText};
        }
        return taken;
    }
    std::set<int> asked;
    std::map<int, std::pair<BOOL, COLORREF>> colours;
};

bool IsDeleted(int i)
{
    return i % 3 == 0;
}

class MailList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        doc.SetMailModel(&model);
        auto record = std::make_unique<CMailMessageRecord>();
        for (int i = 0; i < kRecords; ++i) {
            record->Clear();
            snprintf(record->from, sizeof record->from, "sender%05d", (i * 7919) % kRecords);
            snprintf(record->subject, sizeof record->subject, "subject %d", i);
            snprintf(record->date, sizeof record->date, "2026/%02d/%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28,
                     i % 24, i % 60, (i * 13) % 60);
            record->size = (DWORD)(i % 50) * 1000;
            record->flags = IsDeleted(i) ? kMailFlagDeleted : 0;
            record->attachmentCount = i % 4 == 1 ? 2 : 0;
            model.messages.Add(*record);
        }
        // A live folder that also lists a deleted message and an index past
        // the records, and a deleted folder.
        CFolderIndexList* inbox = model.liveFolders.FindOrAdd("Inbox");
        for (DWORD i : {1u, 2u, 3u, 5u, (DWORD)kRecords + 4})
            inbox->Add(i);
        model.liveFolders.FindOrAdd("Inbox\\Archive")->Add(4);
        CFolderIndexList* trash = model.deletedFolders.FindOrAdd("Trash");
        for (DWORD i : {0u, 6u, 7u, 9u})
            trash->Add(i);
        for (DWORD i : {1u, 5u, 5u}) {
            CMailAttachmentRef ref;
            ref.messageIndex = i;
            ref.name.Format("file%lu.txt", (unsigned long)i);
            ref.sourceName = "Inbox";
            model.attachmentRefs.push_back(ref);
        }
        ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                                RECT{0, 0, 640, 300}, &host, 1060));
        const struct {
            UINT title;
            int kind, width;
        } columns[] = {{61416, 0, 150}, {51406, 1, 150}, {51407, 2, 220}, {51409, 3, 70},
                       {51408, 4, 150}, {61417, 5, 300}, {0, 6, 1}};
        for (const auto& c : columns)
            list.AddColumn(c.title, c.kind, c.width);
        host.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        host.DestroyWindow();
        FinishWindowTest();
        doc.SetMailModel(nullptr);
    }
    std::vector<DWORD> RowIndexes() const
    {
        std::vector<DWORD> out;
        for (const CMailAttachmentRef& row : list.Rows())
            out.push_back(row.messageIndex);
        return out;
    }
    std::string Cell(int row, int column)
    {
        char text[2048];
        memset(text, 'x', sizeof text);
        text[sizeof text - 1] = 0;
        NMLVDISPINFO info{};
        info.hdr.hwndFrom = list.m_hWnd;
        info.hdr.idFrom = 1060;
        info.hdr.code = LVN_GETDISPINFO;
        info.item.mask = LVIF_TEXT;
        info.item.iItem = row;
        info.item.iSubItem = column;
        info.item.pszText = text;
        info.item.cchTextMax = (int)sizeof text;
        host.SendMessage(WM_NOTIFY, 1060, (LPARAM)&info);
        return text;
    }

    CCorvessaDoc doc;
    CMailResultModel model;
    CDialog host;
    RecordingList list;
};

TEST_F(MailList, EveryViewCodeChoosesItsRows)
{
    std::vector<DWORD> all, deleted, live;
    for (int i = 0; i < kRecords; ++i) {
        all.push_back((DWORD)i);
        (IsDeleted(i) ? deleted : live).push_back((DWORD)i);
    }
    const struct {
        DWORD view;
        std::vector<DWORD> rows;
    } cases[] = {
        {kMailViewAll, all},
        {kMailViewDeleted, deleted},
        {kMailViewLive, live},
        {kMailViewNone, {}},
        {kMailViewAttachments, {1, 5, 5}},
        // Live messages of the live folder only, in stored order.
        {kMailViewLiveFolder + 0, {1, 2, 5}},
        {kMailViewLiveFolder + 1, {4}},
        {kMailViewLiveFolder + 2, {}},
        {kMailViewDeletedFolder + 0, {0, 6, 9}},
        {kMailViewDeletedFolder + 1, {}},
        // Both folder bits: a live folder.
        {kMailViewLiveFolder | kMailViewDeletedFolder, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(list.SetView(c.view), (int)c.rows.size());
        EXPECT_EQ(list.GetView(), c.view);
        EXPECT_EQ(RowIndexes(), c.rows);
        EXPECT_EQ(list.GetItemCount(), (int)c.rows.size());
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), c.rows.empty() ? -1 : 0);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), c.rows.empty() ? -1 : 0);
    }
    // Unknown codes answer 0 and leave the item count alone.
    list.SetView(kMailViewLive);
    for (DWORD unknown : {5u, 0x12345u, 0x3FFFFFFFu}) {
        EXPECT_EQ(list.SetView(unknown), 0) << unknown;
        EXPECT_EQ(list.GetItemCount(), (int)live.size()) << unknown;
    }
    // The attachment rows keep their names and folders.
    list.SetView(kMailViewAttachments);
    EXPECT_EQ(Cell(2, 0), "file5.txt");
    EXPECT_EQ(Cell(2, 5), "Inbox");
    EXPECT_EQ(Cell(2, 2), "subject 5");
}

TEST_F(MailList, CellsOfEveryKindAndTheImage)
{
    list.SetView(kMailViewAll);
    const struct {
        int row, column;
        std::string text;
    } cells[] = {
        {1, 1, "sender01919"}, {1, 2, "subject 1"}, {1, 3, "1000"}, {1, 4, "2026/02/02 01:01:13"},
        {49, 3, "49000"},      {50, 3, "0"},         {1, 0, ""},    {1, 5, ""},
        {1, 6, ""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(Cell(c.row, c.column), c.text) << c.row << " " << c.column;

    // Cut to the buffer, always terminated.
    char small[5] = "zzzz";
    CMailListCtrl::SetCellText(small, sizeof small, "subject");
    EXPECT_STREQ(small, "subj");
    CMailListCtrl::SetCellText(small, 1, "subject");
    EXPECT_STREQ(small, "");

    // The paper clip for messages with attachments, but not in the
    // attachment view.
    auto image = [&](int row) {
        NMLVDISPINFO info{};
        info.hdr.hwndFrom = list.m_hWnd;
        info.hdr.idFrom = 1060;
        info.hdr.code = LVN_GETDISPINFO;
        info.item.mask = LVIF_IMAGE;
        info.item.iItem = row;
        info.item.iImage = 77;
        host.SendMessage(WM_NOTIFY, 1060, (LPARAM)&info);
        return info.item.iImage;
    };
    EXPECT_EQ(image(1), 0);
    EXPECT_EQ(image(2), I_IMAGENONE);
    EXPECT_EQ(image(kRecords), 77) << "no row: left as it came";
    list.SetView(kMailViewAttachments);
    EXPECT_EQ(image(0), I_IMAGENONE);
}

TEST_F(MailList, DrawingAsksOnlyForShownRowsAndPaintsDeletedOnesRed)
{
    list.SetView(kMailViewAll);
    for (int target : {0, 1700, kRecords - 1}) {
        SCOPED_TRACE(target);
        list.EnsureVisible(target, FALSE);
        list.asked.clear();
        list.colours.clear();
        ASSERT_TRUE(winui::test::Grab(host.m_hWnd, winui::test::GrabPath("mail_list_1060_row" + std::to_string(target))));
        const int top = list.GetTopIndex();
        const int page = list.GetCountPerPage();
        ASSERT_GT(page, 5);
        ASSERT_FALSE(list.asked.empty());
        EXPECT_GE(*list.asked.begin(), top);
        EXPECT_LE(*list.asked.rbegin(), top + page);
        EXPECT_TRUE(list.asked.count(target));
        ASSERT_FALSE(list.colours.empty());
        for (const auto& [row, drawn] : list.colours) {
            EXPECT_TRUE(drawn.first) << row;
            EXPECT_EQ(drawn.second == RGB(255, 0, 0), IsDeleted(row)) << row;
        }
    }
}

TEST_F(MailList, UntrustedRecordsAndRowsAreReadInsideTheirFields)
{
    // A sender filling its field without a terminator, followed by text.
    CMailMessageRecord* record = model.messages.GetAt(2);
    memset(record->from, 'A', sizeof record->from);
    memset(record->subject, 'S', sizeof record->subject);
    memset(record->date, 'D', sizeof record->date);
    strcpy(record->to, "after the sender");
    record->attachmentCount = 100000;
    list.SetView(kMailViewAll);
    EXPECT_EQ(Cell(2, 1), std::string(sizeof record->from, 'A'));
    EXPECT_EQ(Cell(2, 2), std::string(sizeof record->subject, 'S'));
    EXPECT_EQ(Cell(2, 4), std::string(sizeof record->date, 'D'));

    // Rows past the records are left unanswered and drawn plainly.
    list.Rows().clear();
    list.AddMessageRow((DWORD)kRecords);
    list.AddMessageRow(0xFFFFFFFFu);
    list.AddMessageRow(0);
    list.SetItemCountEx(3, 0);
    const std::string untouched(2047, 'x');
    EXPECT_EQ(Cell(0, 1), untouched);
    EXPECT_EQ(Cell(1, 2), untouched);
    EXPECT_EQ(Cell(-1, 2), untouched);
    EXPECT_EQ(Cell(7, 2), untouched);
    EXPECT_EQ(Cell(2, 2), "subject 0");
    list.colours.clear();
    ASSERT_TRUE(winui::test::Grab(host.m_hWnd, winui::test::GrabPath("mail_list_1060_untrusted")));
    EXPECT_FALSE(list.colours.at(0).first);
    EXPECT_FALSE(list.colours.at(1).first);
    EXPECT_TRUE(list.colours.at(2).first);
    EXPECT_EQ(list.colours.at(2).second, RGB(255, 0, 0));
}

TEST_F(MailList, ComparisonByEveryKindAndDirection)
{
    auto row = [](DWORD index, const char* name, const char* folder) {
        CMailAttachmentRef r;
        r.messageIndex = index;
        r.name = name;
        r.sourceName = folder;
        return r;
    };
    // Record 1: sender01919, size 1000; record 2: sender00838, size 2000;
    // record 51: size 1000 as well.
    const CMailAttachmentRef one = row(1, "b.txt", "Inbox"), two = row(2, "a.txt", "\x83\x41"),
                             same = row(51, "b.txt", "Inbox"), none = row(kRecords, "", "");
    const struct {
        int kind;
        const CMailAttachmentRef &a, &b;
        int ascending;
    } cases[] = {
        {0, one, two, 1},   {5, one, two, -1}, {1, one, two, 1},  {2, one, two, -1}, {4, one, two, -1},
        {3, one, two, -1},  {3, one, same, 0}, {6, one, two, 0},  {9, one, two, 0},  {3, none, one, -1},
        {2, one, none, 1},
    };
    for (const auto& c : cases) {
        g_mailSortKind = c.kind;
        g_mailSortDirection = 1;
        const int up = CompareMailRows(c.a, c.b);
        EXPECT_EQ(up < 0 ? -1 : (up > 0 ? 1 : 0), c.ascending) << c.kind;
        g_mailSortDirection = 2;
        const int down = CompareMailRows(c.a, c.b);
        if (&c.a != &none && &c.b != &none)
            EXPECT_EQ(down < 0 ? -1 : (down > 0 ? 1 : 0), -c.ascending) << c.kind;
    }
}

// The sort a column click runs gives the comparison's order for every
// kind and direction, rows without a record first.
TEST_F(MailList, SortedRowsFollowTheComparison)
{
    for (int kind = MAIL_COLUMN_ATTACHMENT; kind <= MAIL_COLUMN_FOLDER; ++kind)
        for (int direction : {1, 2}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(direction));
            list.SetView(kind == MAIL_COLUMN_ATTACHMENT || kind == MAIL_COLUMN_FOLDER ? kMailViewAttachments
                                                                                        : kMailViewAll);
            std::vector<CMailAttachmentRef>& rows = list.Rows();
            for (DWORD past : {(DWORD)kRecords, (DWORD)kRecords + 7}) {
                CMailAttachmentRef row;
                row.messageIndex = past;
                rows.insert(rows.begin() + (ptrdiff_t)(rows.size() / 2), row);
            }
            const size_t count = rows.size();
            SortMailRows(rows, kind, direction);
            ASSERT_EQ(rows.size(), count);
            EXPECT_EQ(g_mailSortKind, kind);
            EXPECT_EQ(g_mailSortDirection, direction);
            for (size_t i = 1; i < rows.size(); ++i)
                ASSERT_LE(CompareMailRows(rows[i - 1], rows[i]), 0) << i;
            if (kind != MAIL_COLUMN_ATTACHMENT && kind != MAIL_COLUMN_FOLDER) {
                EXPECT_GE(rows[0].messageIndex, (DWORD)kRecords);
                EXPECT_GE(rows[1].messageIndex, (DWORD)kRecords);
            }
        }
}

TEST_F(MailList, ClearingAndDestroyingEmptyTheDocumentsResults)
{
    list.SetView(kMailViewAll);
    list.Clear();
    EXPECT_TRUE(list.Rows().empty());
    EXPECT_TRUE(model.messages.IsEmpty());
    EXPECT_EQ(model.liveFolders.GetCount(), 0);
    EXPECT_TRUE(model.attachmentRefs.empty());
    EXPECT_EQ(list.SetView(kMailViewAll), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);

    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    model.messages.Add(*record);
    {
        CMailListCtrl other;
        EXPECT_EQ(other.GetMailDocument(), &doc);
    }
    EXPECT_TRUE(model.messages.IsEmpty());
}

} // namespace
