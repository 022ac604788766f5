/*
 * Checks the filter in two layers. The plain tests call the parser, the name and date helpers and
 * the record tests directly, with a document filled by hand. The TypeFilterDialog tests open the
 * real dialog on a document of their own, click its controls by numeric ID, and then read what OK
 * wrote to that document. Where a refusal is expected, a ScriptedPrompt is set up before the first
 * call that may show a message, and the recorded message IDs tell which check refused.
 */
#include "ui/TypeFilterDlg.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Files.h"
#include "platform/win32/Time.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turned into std::string so that whole lists can be compared with literals and printed when a
// test fails.
std::vector<std::string> Strings(const std::vector<CString>& list)
{
    std::vector<std::string> out;
    for (const CString& s : list)
        out.emplace_back(s.GetString());
    return out;
}

SYSTEMTIME Date(int y, int m, int d, int hour = 0)
{
    SYSTEMTIME t{};
    t.wYear = (WORD)y;
    t.wMonth = (WORD)m;
    t.wDay = (WORD)d;
    t.wHour = (WORD)hour;
    return t;
}

// Builds times the way OnOK stores them, with SystemTimeToFileTime and no zone conversion, so the
// hour given here is the hour the filter reads.
FILETIME FileTime(int y, int m, int d, int hour = 0)
{
    SYSTEMTIME t = Date(y, m, d, hour);
    FILETIME f{};
    SystemTimeToFileTime(&t, &f);
    return f;
}

// Keeps the order of display, so a test can match each refusal with the check that caused it.
std::vector<UINT> ShownIds(const ScriptedPrompt& prompt)
{
    std::vector<UINT> ids;
    for (const ShownMessage& m : prompt.Shown())
        ids.push_back(m.stringId);
    return ids;
}

TEST(ExtensionParser, CasesOfTheFilterText)
{
    // The appended list matters only for accepted texts. A refused text may still leave parts
    // behind: "*." has its lone dot appended before AppendPart returns false.
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> appended;
    } cases[] = {
        {"*.DOC;*.BAK", true, {".DOC", ".BAK"}},
        {"*.DOC;*.BAK;", true, {".DOC", ".BAK"}},
        {";;*.txt", true, {".txt"}},
        {"  *.txt", true, {".txt"}},
        {"*.doc; *.xls", true, {".doc", ".xls"}},
        {"*x.DOC", true, {".DOC"}},
        {"*.tar.gz", true, {".tar.gz"}},
        {"*.Txt", true, {".Txt"}},
        {"", true, {}},
        {"*.txt ", false, {}},
        {"*.txt ;*.doc", false, {}},
        {"*.*", false, {}},
        {"*.", false, {}},
        {"doc", false, {}},
        {"*", false, {}},
        {";", false, {}},
        {" ; ;", false, {}},
        {"*.a?", false, {}},
        {"*.a/b", false, {}},
        {"*.a|b", false, {}},
        {"*.a\\b", false, {}},
        // Trail bytes 0x5C and 0x7C of double-byte characters are no separators.
        {"*.\x83\x5C", true, {".\x83\x5C"}},
        {"*.\x83\x7C\x83\x5C;*.\x95\x5C", true, {".\x83\x7C\x83\x5C", ".\x95\x5C"}},
    };
    for (const Case& c : cases) {
        std::vector<CString> list;
        EXPECT_EQ(ParseExtensionList(c.text, list), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(Strings(list), c.appended) << '"' << c.text << '"';
        }
    }
    // The parser appends to what is there.
    std::vector<CString> list{".keep"};
    EXPECT_TRUE(ParseExtensionList("*.new", list));
    EXPECT_EQ(Strings(list), (std::vector<std::string>{".keep", ".new"}));
}

// The two long names sit on either side of one rule: a tail of 100 or more characters, dot
// included, is passed over. In the second, the last dot has a tail of 121 and the earlier one 142,
// so neither counts and the result is empty.
TEST(ExtensionParser, ExtensionOfNameAndKindTables)
{
    struct Case {
        std::string name;
        std::string extension;
    } cases[] = {
        {"report.doc", ".doc"},
        {"archive.tar.gz", ".gz"},
        {".profile", ".profile"}, // no dot after the first character: the whole name
        {"README", "README"},
        {"a." + std::string(120, 'x'), ""},
        {"a." + std::string(20, 'y') + "." + std::string(120, 'x'), ""},
        {std::string(1024, 'n'), ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the cases expecting an empty result also prove that the old
        // content is cleared.
        CString out("stale");
        GetExtensionOfName(c.name.c_str(), out);
        EXPECT_EQ(std::string(out.GetString()), c.extension) << c.name.substr(0, 40);
    }
    // Numbers of entries in kind order, without the closing nullptr. Repeated entries count too,
    // so adding or removing a table line means changing the number here.
    size_t sizes[] = {65, 51, 19, 25, 17, 17};
    for (int k = 0; k < FILTER_KIND_COUNT; ++k) {
        std::vector<CString> list;
        AppendNameTable(GetFilterKindTable(k), list);
        EXPECT_EQ(list.size(), sizes[k]) << k;
    }
    EXPECT_EQ(GetFilterKindTable(6), nullptr);
}

TEST(DateChecks, RangeAndOrderWithTheirMessages)
{
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    // Both limits belong to the range; the refusals below each miss it by a single step in one
    // field.
    EXPECT_TRUE(CheckDateValue(Date(1900, 1, 1)));
    EXPECT_TRUE(CheckDateValue(Date(2050, 12, 31)));
    EXPECT_FALSE(CheckDateValue(Date(1899, 12, 31)));
    EXPECT_FALSE(CheckDateValue(Date(2051, 1, 1)));
    EXPECT_FALSE(CheckDateValue(Date(2020, 13, 1)));
    EXPECT_FALSE(CheckDateValue(Date(2020, 0, 1)));
    EXPECT_FALSE(CheckDateValue(Date(2020, 1, 0)));
    // One message for each of the five refused dates, and none for the two accepted ones.
    EXPECT_EQ(ShownIds(prompt), (std::vector<UINT>(5, 51584)));
    // Drops the recorded range messages so that the next comparison sees only those of
    // CheckDateOrder.
    prompt.Clear();
    EXPECT_TRUE(CheckDateOrder(Date(2020, 5, 5, 23), Date(2020, 5, 5, 1))); // times of day ignored
    EXPECT_TRUE(CheckDateOrder(Date(2019, 12, 31), Date(2020, 1, 1)));
    // Month and day alone would put 1 January before 31 December; the year outweighs them, with
    // 20210101 against 20201231.
    EXPECT_FALSE(CheckDateOrder(Date(2021, 1, 1), Date(2020, 12, 31)));
    EXPECT_FALSE(CheckDateOrder(Date(2020, 6, 1), Date(2020, 5, 31)));
    EXPECT_FALSE(CheckDateOrder(Date(2020, 5, 2), Date(2020, 5, 1)));
    EXPECT_EQ(ShownIds(prompt), (std::vector<UINT>(3, 51631)));
}

TEST(FilterTests, TypeAndDateOfRecords)
{
    CCorvessaDoc doc;
    CFileRecord text, upper, folder, none;
    text.SetName("notes.txt");
    text.m_modified = FileTime(2024, 3, 10, 23);
    upper.SetName("MINUTES.TXT");
    upper.m_modified = FileTime(2024, 3, 11);
    folder.SetName("photos.jpg");
    folder.m_attributes = FILE_ATTRIBUTE_DIRECTORY;
    folder.m_modified = FileTime(2024, 3, 12);
    none.SetName("Makefile");
    none.m_modified = FileTime(2024, 3, 9);
    EXPECT_FALSE(IsFilterActive(doc));
    for (const CFileRecord* r : {&text, &upper, &folder, &none})
        EXPECT_TRUE(PassesTypeFilter(doc, *r) && PassesDateFilter(doc, *r));

    doc.m_filterWords[0] = 1;
    // The entries are set by hand, bypassing the parser. Their case differs from that of two names
    // on purpose: "MINUTES.TXT" has to match ".txt" and "photos.jpg" has to match ".JPG".
    doc.m_filterNames = {"", ".txt", ".JPG"};
    EXPECT_TRUE(IsFilterActive(doc));
    EXPECT_TRUE(PassesTypeFilter(doc, text));
    EXPECT_TRUE(PassesTypeFilter(doc, upper));
    EXPECT_TRUE(PassesTypeFilter(doc, folder)); // a folder passes by its name's extension
    EXPECT_FALSE(PassesTypeFilter(doc, none));  // no extension never matches the empty entry

    doc.m_filterDateMode = 1;
    // 08:00 against the record's 23:00 shows that only the day is compared.
    doc.m_filterDates[0] = FileTime(2024, 3, 10, 8);
    EXPECT_TRUE(PassesDateFilter(doc, text));
    EXPECT_FALSE(PassesDateFilter(doc, upper));
    doc.m_filterDateMode = 2;
    // The period covers the keys 20240310 to 20240311. The records of 9 and 12 March fall one day
    // outside it on either side.
    doc.m_filterDates[0] = FileTime(2024, 3, 10, 12);
    doc.m_filterDates[1] = FileTime(2024, 3, 11, 0);
    EXPECT_TRUE(PassesDateFilter(doc, text));  // both ends included, whatever the time of day
    EXPECT_TRUE(PassesDateFilter(doc, upper));
    EXPECT_FALSE(PassesDateFilter(doc, folder));
    EXPECT_FALSE(PassesDateFilter(doc, none));
}

// Holds a fresh document and a dialog bound to it. m_doc is declared first because m_dialog takes
// its address and must not outlive it. Settings placed in m_doc before Open appear in the
// controls, since OnInitDialog reads them when the window is created.
class TypeFilterDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void TearDown() override
    {
        // A test may end with the window still there, or without one if creation failed, hence the
        // check of the handle.
        if (m_dialog.GetSafeHwnd())
            m_dialog.DestroyWindow();
        FinishWindowTest();
    }
    // Creates the dialog modeless, because a modal loop would not return to the test until the
    // dialog was closed.
    void Open()
    {
        ASSERT_TRUE(m_dialog.Create(CTypeFilterDlg::IDD, nullptr));
        m_dialog.ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    HWND Item(int id) { return ::GetDlgItem(m_dialog.m_hWnd, id); }
    // Pumps the messages before returning, so the button's handler has run and its effects can be
    // checked on the next line.
    void Click(int id)
    {
        winui::test::Click(Item(id), 5, 5);
        winui::test::PumpAll();
    }
    // Sets the picker directly by message, which allows values that would be awkward to enter
    // through the interface.
    void SetDate(int id, const SYSTEMTIME& t) { ::SendMessage(Item(id), DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&t); }
    void SetText(const char* text) { ::SetWindowText(Item(1051), text); }

    CCorvessaDoc m_doc;
    CTypeFilterDlg m_dialog{nullptr, &m_doc};
};

TEST_F(TypeFilterDialog, ListedTypesWithExtensionsAndOneDateAreStored)
{
    Open();
    // All types and all dates at start: the boxes, the edit and the pickers are off.
    EXPECT_EQ(m_dialog.IsDlgButtonChecked(1042), (UINT)BST_CHECKED);
    EXPECT_EQ(m_dialog.IsDlgButtonChecked(1896), (UINT)BST_CHECKED);
    // 1044 and 1049 are the first and last kind boxes and stand for the row between them.
    for (int id : {1044, 1049, 1051, 1139, 1190, 1191})
        EXPECT_FALSE(::IsWindowEnabled(Item(id))) << id;
    Click(1043);
    EXPECT_EQ(m_dialog.m_typeMode, 1);
    EXPECT_TRUE(::IsWindowEnabled(Item(1044)));
    EXPECT_TRUE(::IsWindowEnabled(Item(1051)));
    // Kind 1, so OnOK sets m_filterWords[2]; word 0 holds the type mode.
    Click(1045); // graphic
    SetText("*.DOC;*.BAK;");
    Click(1897);
    EXPECT_TRUE(::IsWindowEnabled(Item(1139)));
    EXPECT_FALSE(::IsWindowEnabled(Item(1190)));
    SetDate(1139, Date(2024, 3, 10));
    winui::test::Grab(m_dialog.m_hWnd, winui::test::GrabPath("type-filter-dialog"));
    Click(IDOK);
    EXPECT_EQ(m_doc.m_filterWords[0], 1u);
    EXPECT_EQ(m_doc.m_filterWords[2], 1u);
    EXPECT_EQ(m_doc.m_filterWords[1], 0u);
    EXPECT_STREQ(m_doc.m_filterExtension, "*.DOC;*.BAK;");
    // The 51 graphic entries come first, at 0 to 50, and the two parsed ones follow at 51 and 52.
    // The trailing semicolon adds nothing.
    ASSERT_EQ(m_doc.m_filterNames.size(), 51u + 2u);
    EXPECT_STREQ(m_doc.m_filterNames.front(), ".bmp");
    EXPECT_STREQ(m_doc.m_filterNames[51], ".DOC");
    EXPECT_STREQ(m_doc.m_filterNames[52], ".BAK");
    EXPECT_EQ(m_doc.m_filterDateMode, 1u);
    SYSTEMTIME stored{};
    FileTimeToSystemTime(&m_doc.m_filterDates[0], &stored);
    EXPECT_EQ(stored.wYear, 2024);
    EXPECT_EQ(stored.wMonth, 3);
    EXPECT_EQ(stored.wDay, 10);
}

TEST_F(TypeFilterDialog, RefusedOkLeavesTheSettingsAsTheyWere)
{
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    // Recognisable old values, so that any write by a refused OK would show.
    m_doc.m_filterNames = {".old"};
    m_doc.m_filterExtension = "*.old";
    Open();
    Click(1043);
    SetText("");
    Click(IDOK); // nothing checked and no text
    SetText("*.txt ");
    Click(IDOK); // trailing blank
    SetText("*.txt");
    Click(1900);
    // The start gives 20240502 and the end 20240501. Both are in range, so it is the order check
    // that refuses.
    SetDate(1190, Date(2024, 5, 2));
    SetDate(1191, Date(2024, 5, 1));
    Click(IDOK); // the period runs backwards
    // The end date stays as it was. The start fails the range check, which comes before the order
    // check, so 51584 is shown alone.
    SetDate(1190, Date(1899, 5, 1));
    Click(IDOK); // before 1900
    EXPECT_EQ(ShownIds(prompt), (std::vector<UINT>{51243, 51242, 51631, 51584}));
    EXPECT_EQ(m_doc.m_filterWords[0], 0u);
    EXPECT_EQ(m_doc.m_filterDateMode, 0u);
    EXPECT_EQ(Strings(m_doc.m_filterNames), (std::vector<std::string>{".old"}));
    EXPECT_STREQ(m_doc.m_filterExtension, "*.old");
    // A refused OK returns before EndDialog, so the window remains for another try.
    EXPECT_TRUE(::IsWindowVisible(m_dialog.m_hWnd));
    // A period in order is taken, and the extension list is only the text's.
    SetDate(1190, Date(2024, 4, 30));
    Click(IDOK);
    EXPECT_EQ(m_doc.m_filterDateMode, 2u);
    // The new list replaces ".old" instead of adding to it.
    EXPECT_EQ(Strings(m_doc.m_filterNames), (std::vector<std::string>{".txt"}));
    SYSTEMTIME start{}, end{};
    FileTimeToSystemTime(&m_doc.m_filterDates[0], &start);
    FileTimeToSystemTime(&m_doc.m_filterDates[1], &end);
    EXPECT_EQ(start.wMonth * 100 + start.wDay, 430);
    EXPECT_EQ(end.wMonth * 100 + end.wDay, 501);
}

TEST_F(TypeFilterDialog, AllTypesStoresAMalformedTextAndEmptiesTheList)
{
    m_doc.m_filterWords[0] = 1;
    // Word 3 is kind 2, multimedia, whose box is 1044 + 2 = 1046.
    m_doc.m_filterWords[3] = 1;
    m_doc.m_filterExtension = "*.bak";
    m_doc.m_filterNames = {".bak"};
    m_doc.m_filterDateMode = 2;
    m_doc.m_filterDates[0] = FileTime(2023, 1, 2);
    m_doc.m_filterDates[1] = FileTime(2023, 2, 3);
    Open();
    // The dialog opens on the stored settings.
    EXPECT_EQ(m_dialog.IsDlgButtonChecked(1043), (UINT)BST_CHECKED);
    EXPECT_EQ(m_dialog.IsDlgButtonChecked(1046), (UINT)BST_CHECKED);
    EXPECT_EQ(m_dialog.IsDlgButtonChecked(1900), (UINT)BST_CHECKED);
    SYSTEMTIME shown{};
    ::SendMessage(Item(1191), DTM_GETSYSTEMTIME, 0, (LPARAM)&shown);
    // Month times 100 plus day: 3 February gives 203, the second stored date.
    EXPECT_EQ(shown.wMonth * 100 + shown.wDay, 203);
    Click(1042);
    // With listed types this text would be refused, having no leading star. Here the edit is
    // disabled, yet OnOK still reads and stores its text.
    SetText("doc");
    Click(1896);
    Click(IDOK);
    EXPECT_EQ(m_doc.m_filterWords[0], 0u);
    EXPECT_EQ(m_doc.m_filterWords[3], 1u); // the boxes are stored as they stand
    EXPECT_STREQ(m_doc.m_filterExtension, "doc");
    EXPECT_TRUE(m_doc.m_filterNames.empty());
    EXPECT_EQ(m_doc.m_filterDateMode, 0u);
    // The dates of another mode stay.
    SYSTEMTIME kept{};
    FileTimeToSystemTime(&m_doc.m_filterDates[1], &kept);
    EXPECT_EQ(kept.wMonth * 100 + kept.wDay, 203);
}

} // namespace
