// The compare window of the list view over files that mcopy wrote to a
// mkfs.fat image: the difference ranges (the tail one file alone has as the
// last), stepping, the panes scrolling together, the text boxes, the search
// tool, command 1449 and the cleared list.
#include "wizard/CorvessaView.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/StringTable.h"
#include "sectortools/ui/SectorPaneForTest.h"
#include "sectortools/ui/SectorSearchDlg.h"
#include "testsupport/ScriptedPrompt.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using viewtest::CorvessaViewFixture;
using Ranges = std::vector<std::pair<ULONGLONG, ULONGLONG>>;

// Drops the colour so that marks can be compared with a plain list of pairs. Order is kept, and
// both ends are inclusive: bytes 10 to 12 are {10, 12}.
Ranges RangesOf(const std::vector<SectorMarkRange>& marks)
{
    Ranges out;
    for (const SectorMarkRange& m : marks)
        out.emplace_back(m.first, m.last);
    return out;
}

// The first byte shown (a sector's header line and its first row show the same).
ULONGLONG TopByte(CSectorEditWnd& pane)
{
    return pane.ByteOfLine(pane.m_topLine);
}

// No selection comes back as a pair of SECTOR_EDIT_NONE, so a test can compare it with == like a
// real range.
std::pair<ULONGLONG, ULONGLONG> SelectionOf(CSectorEditWnd& pane)
{
    ULONGLONG first = 0, last = 0;
    if (!pane.GetSelection(first, last))
        return {SECTOR_EDIT_NONE, SECTOR_EDIT_NONE};
    return {first, last};
}

// Counts the scroll notices it takes and the echoes it refuses.
class CCountingCompareDlg : public CSectorCompareDlg {
public:
    // The base class decides first. A nonzero result counts as taken and zero as refused, and the
    // result is passed on unchanged.
    int OnPaneScrolled(int paneId, ULONGLONG topByte) override
    {
        const int result = CSectorCompareDlg::OnPaneScrolled(paneId, topByte);
        ++(result ? taken : refused);
        return result;
    }
    // Running totals from the moment the dialog exists; a test sets both to zero just before the
    // scroll it wants to measure.
    int taken = 0;
    int refused = 0;
};

// Each test builds its own image and then calls in this order: MakeImage, Open, MakeFrame,
// CompareRows. The compare window belongs to the view and is reached through Compare().
class CorvessaViewCompare : public CorvessaViewFixture {
protected:
    // The files of the tests: pairs for the ranges, two 40 KiB files with
    // four runs of differences, two UTF-16 texts.
    bool MakeImage()
    {
        // Without these tools the result is false, and the tests skip instead of failing.
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v python3 >/dev/null") !=
            0)
            return false;
        // The contents fix the expected ranges. In short.bin, bytes 70 to 79 are zero where
        // base.bin holds 70 to 79, and it ends at byte 80. The fixed seed 83 gives the same big
        // files on each run, and XOR with a nonzero value changes every byte it touches, so no run
        // has gaps. The two texts are 644 bytes long and differ in the last two.
        const std::string script = R"PY(
import random
base = bytes(range(100))
open('base.bin', 'wb').write(base)
open('same.bin', 'wb').write(base)
m = bytearray(base); m[10:13] = b'xyz'
open('mid.bin', 'wb').write(bytes(m))
open('plus5.bin', 'wb').write(base + b'12345')
s = bytearray(base[:80]); s[70:80] = bytes(10)
open('short.bin', 'wb').write(bytes(s))
r = random.Random(83)
big = bytearray(r.randrange(256) for _ in range(40960))
open('big1.bin', 'wb').write(bytes(big))
for first, last in ((100, 103), (600, 600), (5000, 5010), (30000, 30001)):
    for i in range(first, last + 1):
        big[i] ^= 0x5A
open('big2.bin', 'wb').write(bytes(big))
text = ('AB' + '日本語のﾃｷｽﾄ' * 40).encode('utf-16-le')
open('text1.bin', 'wb').write(text)
open('text2.bin', 'wb').write(text[:-2] + b'Z\x00')
)PY";
        if (!WriteHostFile(dir.File("src/make.py"), script))
            return false;
        // The script opens its files by relative name, so it must run inside src. The size is in
        // KiB: 16384 makes a 16 MiB image, and with one 512-byte sector per cluster a 40 KiB file
        // covers 80 clusters. The && chain makes a failure of one step the result of the whole
        // call.
        return RunTool("cd '" + dir.File("src") +
                       "' && python3 make.py && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                       "mcopy -i f.img base.bin same.bin mid.bin plus5.bin short.bin big1.bin big2.bin "
                       "text1.bin text2.bin ::/ && mmd -i f.img ::/dir") == 0;
    }
    // Sent, not posted, so the handler has finished when the call returns.
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    CSectorCompareDlg& Compare() { return view->GetCompareWindow(); }
    // Selects the two rows and runs the view's compare command.
    void CompareRows(const char* a, const char* b)
    {
        // Rows are looked up by name at the time of the call, so no test depends on the sort order
        // of the list. The tests expect the file named first in pane A and the second in pane B.
        Select({RowOf(a), RowOf(b)});
        Command(ID_LIST_COMPARE);
        winui::test::PumpAll();
    }
    bool StepButtonsEnabled()
    {
        // True only if both buttons are enabled; false means that at least one is disabled.
        return ::IsWindowEnabled(Compare().GetDlgItem(CSectorCompareDlg::kNext)->m_hWnd) &&
               ::IsWindowEnabled(Compare().GetDlgItem(CSectorCompareDlg::kPrevious)->m_hWnd);
    }
    void Click(UINT id)
    {
        // Only the notification goes to the dialog; the button itself is not pressed. A check box
        // therefore keeps its state, and callers set it with CheckDlgButton before they click.
        Compare().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                              (LPARAM)Compare().GetDlgItem((int)id)->m_hWnd);
        winui::test::PumpAll();
    }
    void ChooseInBox(UINT id, int row)
    {
        CWnd* box = Compare().GetDlgItem((int)id);
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
        // cause is sent by hand afterwards.
        box->SendMessage(CB_SETCURSEL, (WPARAM)row);
        Compare().SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)box->m_hWnd);
        winui::test::PumpAll();
    }
    // Stands in for the user at message boxes. An answer has to be queued before the command that
    // asks, and Shown() lists what was asked.
    ScriptedPrompt prompt;
};

// One window goes through all pairs, so each compare must replace the ranges, marks and button
// states of the pair before it.
TEST_F(CorvessaViewCompare, DifferenceRangesOfFilePairs)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools or python3 missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    // For base.bin and short.bin the differing bytes 70 to 79 touch the tail 80 to 99, yet they
    // stay two ranges: a tail is never merged with the run in front of it.
    struct Case {
        const char* a;
        const char* b;
        Ranges want;
    } cases[] = {
        {"base.bin", "same.bin", {}},
        {"base.bin", "mid.bin", {{10, 12}}},
        // The tail only one file has is the last range.
        {"base.bin", "plus5.bin", {{100, 104}}},
        {"base.bin", "short.bin", {{70, 79}, {80, 99}}},
        {"big1.bin", "big2.bin", {{100, 103}, {600, 600}, {5000, 5010}, {30000, 30001}}},
    };
    for (const Case& c : cases) {
        CompareRows(c.a, c.b);
        ASSERT_TRUE(Compare().IsCreated());
        EXPECT_TRUE(Compare().IsWindowVisible());
        // Compared by pointer: the window refers to the very records the list holds, not to
        // copies.
        EXPECT_EQ(Compare().m_recordA, view->GetListItem(RowOf(c.a))) << c.a;
        EXPECT_EQ(Compare().m_recordB, view->GetListItem(RowOf(c.b))) << c.b;
        EXPECT_EQ(RangesOf(Compare().m_differences), c.want) << c.a << " / " << c.b;
        // Both panes get the full list, even where one file has no such bytes: base.bin ends at
        // byte 99, but its pane still carries the mark 100 to 104.
        EXPECT_EQ(RangesOf(Compare().m_paneA.m_marks), c.want) << c.a << " / " << c.b;
        EXPECT_EQ(RangesOf(Compare().m_paneB.m_marks), c.want) << c.a << " / " << c.b;
        for (const SectorMarkRange& m : Compare().m_differences)
            EXPECT_EQ(m.color, 0xFF0000u);
        // Next and Previous have nowhere to go in equal files, so an empty range list must disable
        // them.
        EXPECT_EQ(StepButtonsEnabled(), !c.want.empty()) << c.a << " / " << c.b;
        EXPECT_EQ(Compare().m_shown, 1);
    }
    // The titles above the panes are the display names.
    char title[256] = {};
    ::GetDlgItemText(Compare().m_hWnd, CSectorCompareDlg::kTitleA, title, sizeof title);
    // These names are left from the last pair of the loop; a new pair added at the end changes
    // what is expected here.
    EXPECT_STREQ(title, "big1.bin");
    ::GetDlgItemText(Compare().m_hWnd, CSectorCompareDlg::kTitleB, title, sizeof title);
    EXPECT_STREQ(title, "big2.bin");
    // The caret is moved first so that the third run is in view and selected when the picture is
    // taken.
    Compare().m_paneA.GoToByte(5000);
    Compare().m_paneA.SetSelection(5000, 5010, 1);
    winui::test::PumpAll();
    winui::test::Grab(Compare().m_hWnd, winui::test::GrabPath("CorvessaView_SectorCompare"));
    // Enter does not close it; Cancel hides it until the next compare.
    Compare().SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Compare().IsWindowVisible());
    Compare().SendMessage(WM_COMMAND, IDCANCEL, 0);
    winui::test::PumpAll();
    EXPECT_FALSE(Compare().IsWindowVisible());
    EXPECT_EQ(Compare().m_shown, 0);
    // Cancel only hid the window, so the next compare shows it again and m_shown returns to 1.
    CompareRows("base.bin", "mid.bin");
    EXPECT_TRUE(Compare().IsWindowVisible());
    EXPECT_EQ(Compare().m_shown, 1);
    // Covers the whole test: neither equal files nor files of different length may raise a
    // message.
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(CorvessaViewCompare, NextAndPreviousFromTheCaret)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools or python3 missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    CompareRows("big1.bin", "big2.bin");
    CSectorEditWnd& a = Compare().m_paneA;
    CSectorEditWnd& b = Compare().m_paneB;
    using Sel = std::pair<ULONGLONG, ULONGLONG>;
    // The value SelectionOf gives for a pane without a selection.
    const Sel none{SECTOR_EDIT_NONE, SECTOR_EDIT_NONE};

    // A caret inside a run selects that run, then the next ones; past the
    // last run nothing changes. Both panes follow while they scroll together.
    a.GoToByte(600);
    // The first Next finds the caret at 600 with nothing selected and takes the run it stands in.
    // With that run selected, the second Next goes on to 5000. At either end the repeated step
    // keeps the last selection instead of wrapping round or clearing it.
    const struct {
        UINT button;
        Sel want;
    } steps[] = {
        {CSectorCompareDlg::kNext, {600, 600}},     {CSectorCompareDlg::kNext, {5000, 5010}},
        {CSectorCompareDlg::kNext, {30000, 30001}}, {CSectorCompareDlg::kNext, {30000, 30001}},
        {CSectorCompareDlg::kPrevious, {5000, 5010}}, {CSectorCompareDlg::kPrevious, {600, 600}},
        {CSectorCompareDlg::kPrevious, {100, 103}}, {CSectorCompareDlg::kPrevious, {100, 103}},
    };
    for (const auto& s : steps) {
        Click(s.button);
        EXPECT_EQ(SelectionOf(a), s.want);
        EXPECT_EQ(SelectionOf(b), s.want);
        // A step leaves the caret on the first byte of the run, which is where the next step
        // starts from.
        EXPECT_EQ(a.GetCaretByte(), s.want.first);
    }
    // From a caret between runs, and beyond them, without a selection.
    const struct {
        // Byte 7000 lies between the runs ending at 5010 and starting at 30000. Byte 50 has no run
        // before it and 35000 none after it, so those steps select nothing. From 5005, inside a
        // run and without a selection, Previous takes that same run rather than the one before.
        ULONGLONG caret;
        UINT button;
        Sel want;
    } fromCaret[] = {
        {7000, CSectorCompareDlg::kPrevious, {5000, 5010}},
        {7000, CSectorCompareDlg::kNext, {30000, 30001}},
        {50, CSectorCompareDlg::kNext, {100, 103}},
        {50, CSectorCompareDlg::kPrevious, none},
        {35000, CSectorCompareDlg::kNext, none},
        {35000, CSectorCompareDlg::kPrevious, {30000, 30001}},
        {5005, CSectorCompareDlg::kPrevious, {5000, 5010}},
    };
    for (const auto& s : fromCaret) {
        // GoToByte must also drop the selection of the previous row, or the rows that expect none
        // would still see the old one.
        a.GoToByte(s.caret);
        b.GoToByte(s.caret);
        Click(s.button);
        EXPECT_EQ(SelectionOf(a), s.want) << s.caret;
    }

    // Scroll-together off: pane B, made active by a click, alone moves.
    Compare().CheckDlgButton(CSectorCompareDlg::kScrollTogether, BST_UNCHECKED);
    // CheckDlgButton changes the box without a notification, so the click is what tells the dialog
    // about the new state.
    Click(CSectorCompareDlg::kScrollTogether);
    a.GoToByte(0);
    // The carets are set apart so that the result shows whose was used: from byte 4000 the next
    // run is 5000 to 5010, from byte 0 it would be 100 to 103.
    b.GoToByte(4000);
    EXPECT_EQ(Compare().OnPaneClicked(1), 1);
    EXPECT_EQ(Compare().m_activePane, 1);
    Click(CSectorCompareDlg::kNext);
    EXPECT_EQ(SelectionOf(b), (Sel{5000, 5010}));
    EXPECT_EQ(SelectionOf(a), none);
    EXPECT_EQ(a.GetCaretByte(), 0u);
    // The panes are 0 and 1. Any other id is refused, and the active pane stays as it was.
    EXPECT_EQ(Compare().OnPaneClicked(2), 0);
    EXPECT_EQ(Compare().m_activePane, 1);
}

TEST_F(CorvessaViewCompare, PanesScrollTogetherOnceWithoutEcho)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools or python3 missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    CompareRows("big1.bin", "big2.bin");
    CSectorEditWnd& a = Compare().m_paneA;
    CSectorEditWnd& b = Compare().m_paneB;
    // The panes are painted before the first scroll, and the assert below ends the test if no
    // lines are visible.
    PaintLogged(a);
    PaintLogged(b);
    ASSERT_GT(a.m_visibleLines, 0);

    // A second compare window over the same files scrolls on its own.
    CCountingCompareDlg second;
    // The view supplies only its own window, so this one is filled by hand: document, view and
    // both records first, then the window, then LoadSources.
    second.m_document = &doc;
    second.m_view = view;
    second.m_recordA = Compare().m_recordA;
    second.m_recordB = Compare().m_recordB;
    ASSERT_TRUE(second.CreateModeless(view));
    second.LoadSources();
    second.ShowWindow(SW_SHOW);
    winui::test::PumpAll();
    PaintLogged(second.m_paneA);
    PaintLogged(second.m_paneB);
    ASSERT_GT(second.m_paneB.m_visibleLines, 0);

    for (int code : {1, 3, 3, 0}) {
        a.Scroll(code);
        // The echo state is static and so shared by all compare windows; a value left over after a
        // scroll would reach the second window too.
        EXPECT_EQ(CSectorCompareDlg::s_scrollEcho, 0);
        EXPECT_GT(a.m_topLine, 0u);
        EXPECT_EQ(TopByte(b), TopByte(a)) << "scroll " << code;
        // The second window shows the same records, yet a scroll in the first must not reach it.
        EXPECT_EQ(second.m_paneA.m_topLine, 0u);
        EXPECT_EQ(second.m_paneB.m_topLine, 0u);
    }
    const ULONGLONG top = a.m_topLine;
    // Pane B scrolls pane A back the same way.
    b.Scroll(2);
    EXPECT_EQ(TopByte(a), TopByte(b));
    EXPECT_LT(b.m_topLine, top);
    const ULONGLONG aTop = a.m_topLine;
    // Cleared here so that only the notices of the one scroll below are counted.
    second.taken = second.refused = 0;
    second.m_paneB.Scroll(3);
    // One notice moves pane A; pane A's own notice is the echo, refused.
    EXPECT_EQ(second.taken, 1);
    EXPECT_EQ(second.refused, 1);
    EXPECT_EQ(TopByte(second.m_paneA), TopByte(second.m_paneB));
    EXPECT_GT(TopByte(second.m_paneA), 0u);
    // The reverse check: the scroll in the second window left the first one alone.
    EXPECT_EQ(a.m_topLine, aTop);
    // Echoes of unknown panes are refused.
    EXPECT_EQ(Compare().OnPaneScrolled(2, 0), 0);

    // Scroll-together off: the other pane stays.
    Compare().CheckDlgButton(CSectorCompareDlg::kScrollTogether, BST_UNCHECKED);
    Click(CSectorCompareDlg::kScrollTogether);
    // Read after the click, so that only the two scrolls below could change it.
    const ULONGLONG bTop = b.m_topLine;
    a.Scroll(3);
    a.Scroll(3);
    EXPECT_NE(TopByte(a), TopByte(b));
    EXPECT_EQ(b.m_topLine, bTop);
    // On again: the next scroll of A moves B too.
    Compare().CheckDlgButton(CSectorCompareDlg::kScrollTogether, BST_CHECKED);
    Click(CSectorCompareDlg::kScrollTogether);
    a.Scroll(1);
    // The panes were two scrolls apart, and one scroll of A brings them level. B is set to A's top
    // byte and does not merely move by the same step.
    EXPECT_EQ(TopByte(b), TopByte(a));
    // The dialog object is local, so its window is destroyed before the object goes out of scope.
    second.DestroyWindow();
}

TEST_F(CorvessaViewCompare, ViewModeAndCodePageBoxes)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools or python3 missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    CompareRows("text1.bin", "text2.bin");
    CComboBox& modes = Compare().m_viewMode;
    CComboBox& pages = Compare().m_codePage;
    ASSERT_EQ(modes.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        CString text;
        modes.GetLBText(i, text);
        // The row index and the string id run in step: row 0 is 51315 and row 2 is 51317.
        EXPECT_EQ(std::string(text), LoadStringText((UINT)(51315 + i)));
    }
    ASSERT_EQ(pages.GetCount(), 14);
    for (int i = 0; i < 14; ++i) {
        CString text;
        pages.GetLBText(i, text);
        EXPECT_EQ(std::string(text), LoadStringText((UINT)(51366 + i)));
    }
    EXPECT_EQ(modes.GetCurSel(), 0);
    // The box starts on the row of the pane's own locale index, though it stays disabled while the
    // first mode is chosen.
    EXPECT_EQ(pages.GetCurSel(), Compare().m_paneA.m_localeIndex);
    EXPECT_FALSE(pages.IsWindowEnabled());

    // The third mode enables the code page; the first two do not.
    for (int mode : {2, 1, 0, 2}) {
        ChooseInBox(CSectorCompareDlg::kViewMode, mode);
        EXPECT_EQ(pages.IsWindowEnabled() != FALSE, mode == 2) << mode;
        // The pane keeps the string id of the mode, not the row: mode 2 is stored as 51317.
        EXPECT_EQ(Compare().m_paneA.m_textMode, 51315 + mode);
        EXPECT_EQ(Compare().m_paneB.m_textMode, 51315 + mode);
    }
    // Code page 932 shows the UTF-16 text as its characters; row 1151
    // (no conversion) shows plain ASCII.
    ChooseInBox(CSectorCompareDlg::kCodePage, 1);
    EXPECT_EQ(Compare().m_paneA.m_codePage, 932);
    EXPECT_EQ(Compare().m_paneB.m_codePage, 932);
    std::vector<std::string> lines = LineTexts(PaintLogged(Compare().m_paneA));
    ASSERT_GE(lines.size(), 2u);
    // The painted lines are in the ANSI code page, so the UTF-8 literal is converted before the
    // search. The two characters are bytes 4 to 7 of the file, right after the four bytes of "AB".
    const std::string nihon = Utf8ToAnsi("日本");
    EXPECT_NE(lines[1].find(nihon), std::string::npos) << lines[1];
    winui::test::Grab(Compare().m_hWnd, winui::test::GrabPath("CorvessaView_SectorCompare_932"));
    ChooseInBox(CSectorCompareDlg::kCodePage, 5);
    EXPECT_EQ(Compare().m_paneA.m_codePage, 1151);
    lines = LineTexts(PaintLogged(Compare().m_paneA));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].find(nihon), std::string::npos) << lines[1];
    // "A.B." of the UTF-16 "AB" at the start of the text column, bytes only below 0x80.
    EXPECT_NE(lines[1].find("A.B."), std::string::npos) << lines[1];
    // Read as unsigned char, since a byte from 0x80 up could be negative as a plain char and would
    // then pass the comparison.
    for (unsigned char c : lines[1])
        EXPECT_LT(c, 0x80u) << lines[1];
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(CorvessaViewCompare, OneSearchToolAndItsClosingNotice)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools or python3 missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    CompareRows("big1.bin", "big2.bin");
    Click(CSectorCompareDlg::kSearch);
    CSectorSearchDlg* search = Compare().m_search;
    ASSERT_NE(search, nullptr);
    ASSERT_NE(search->m_hWnd, nullptr);
    // The cast gives the address of the interface part of the dialog, which may differ from the
    // address of the dialog itself.
    EXPECT_EQ(search->m_host, static_cast<ISectorPaneHost*>(&Compare()));
    EXPECT_EQ(search->m_hostKind, 2);
    EXPECT_EQ(search->m_record, Compare().m_recordA);
    Click(CSectorCompareDlg::kSearch);
    // A second click brings back the same tool instead of opening another.
    EXPECT_EQ(Compare().m_search, search);
    EXPECT_TRUE(search->IsWindowVisible());
    // Its Cancel posts 1149: the compare window deletes and forgets it.
    search->SendMessage(WM_COMMAND, IDCANCEL, 0);
    // The notice is posted, so the tool goes away only while messages are pumped. After that the
    // local pointer search is dangling and must not be used.
    winui::test::PumpAll();
    EXPECT_EQ(Compare().m_search, nullptr);
    // A search over pane B's file once B is the active pane.
    Compare().OnPaneClicked(1);
    Click(CSectorCompareDlg::kSearch);
    ASSERT_NE(Compare().m_search, nullptr);
    // The new tool takes its record from the pane active at the click, here B; the first tool took
    // A's.
    EXPECT_EQ(Compare().m_search->m_record, Compare().m_recordB);
    EXPECT_EQ(Compare().GetDataSize(), 40960u);
}

TEST_F(CorvessaViewCompare, CommandOfTheWindowNeedsTwoSelectedRows)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools or python3 missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    CompareRows("base.bin", "mid.bin");
    // Kept to prove that a refused command leaves the pair of the earlier compare in place.
    const CFileRecord* a = Compare().m_recordA;
    const CFileRecord* b = Compare().m_recordB;
    // One row or three: 51513 and nothing changes.
    for (const std::vector<const char*>& rows :
         {std::vector<const char*>{"big1.bin"}, std::vector<const char*>{"big1.bin", "big2.bin", "same.bin"}}) {
        CListCtrl& list = view->GetListCtrl();
        // Item -1 stands for all rows, so the old selection is gone before the new rows are added
        // one by one.
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (const char* name : rows)
            list.SetItemState(RowOf(name), LVIS_SELECTED, LVIS_SELECTED);
        prompt.Clear();
        // The answer is queued after Clear and before the click, because the message comes up
        // while the click is being handled.
        prompt.Answer(IDOK);
        Click(CSectorCompareDlg::kCompareSelected);
        ASSERT_EQ(prompt.Shown().size(), 1u) << rows.size();
        EXPECT_EQ(prompt.Shown()[0].stringId, 51513u);
        EXPECT_EQ(Compare().m_recordA, a);
        EXPECT_EQ(Compare().m_recordB, b);
        // Still the range of base.bin and mid.bin, so the refusal comes before any loaded data is
        // touched.
        EXPECT_EQ(RangesOf(Compare().m_differences), (Ranges{{10, 12}}));
    }
    // The view's own command says the same.
    Select({RowOf("big1.bin")});
    prompt.Clear();
    prompt.Answer(IDOK);
    Command(ID_LIST_COMPARE);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51513u);
    // Two rows: the window compares them.
    CListCtrl& list = view->GetListCtrl();
    list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    list.SetItemState(RowOf("base.bin"), LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(RowOf("short.bin"), LVIS_SELECTED, LVIS_SELECTED);
    // No answer is queued this time, since two selected rows must not lead to a message.
    prompt.Clear();
    Click(CSectorCompareDlg::kCompareSelected);
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(Compare().m_recordA, view->GetListItem(RowOf("base.bin")));
    EXPECT_EQ(Compare().m_recordB, view->GetListItem(RowOf("short.bin")));
    EXPECT_EQ(RangesOf(Compare().m_differences), (Ranges{{70, 79}, {80, 99}}));
}

TEST_F(CorvessaViewCompare, ClearedListLeavesBothPanesEmpty)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools or python3 missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    CompareRows("big1.bin", "big2.bin");
    // Pane A has to show text beforehand, or the empty lines checked after the clearing would
    // prove nothing.
    ASSERT_FALSE(LineTexts(PaintLogged(Compare().m_paneA)).empty());
    doc.SetCurrentList(nullptr, 0);
    // A null sender means that no view is left out of the update. It must follow SetCurrentList,
    // since it is the update that makes the view and its compare window drop the old records.
    document.UpdateAllViews(nullptr);
    winui::test::PumpAll();
    EXPECT_EQ(Compare().m_recordA, nullptr);
    EXPECT_EQ(Compare().m_recordB, nullptr);
    // Each pane holds its own record and marks, so clearing the two pointers of the dialog is not
    // enough.
    for (CFileSectorEditWnd* pane : {&Compare().m_paneA, &Compare().m_paneB}) {
        EXPECT_EQ(pane->m_record, nullptr);
        EXPECT_EQ(pane->GetDisplaySize(), 0u);
        EXPECT_TRUE(pane->m_marks.empty());
        EXPECT_TRUE(LineTexts(PaintLogged(*pane)).empty());
    }
    EXPECT_FALSE(StepButtonsEnabled());
    char title[64] = {};
    ::GetDlgItemText(Compare().m_hWnd, CSectorCompareDlg::kTitleA, title, sizeof title);
    EXPECT_STREQ(title, "");
    // No focused row does the same through the focus following.
    ASSERT_TRUE(Open());
    // Opening again fills the list, and the view needs the update before RowOf can find the names.
    document.UpdateAllViews(nullptr);
    CompareRows("base.bin", "mid.bin");
    // Makes sure a pair is loaded again, so that the null pointers below come from the lost focus
    // and not from the clearing above.
    ASSERT_NE(Compare().m_recordA, nullptr);
    view->GetListCtrl().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // Called directly after selection and focus are removed, so the check does not depend on when
    // the view would follow by itself.
    view->FollowFocus();
    EXPECT_EQ(Compare().m_recordA, nullptr);
    EXPECT_EQ(Compare().m_paneB.m_record, nullptr);
}

} // namespace
