// Showing found messages: the stored bytes and their rendering for each
// text store, the preview's limit against the viewer's whole text, the
// attachment lines of dot-terminated messages, the viewer's previous and
// next steps with their focus rules, and records that lie.
#include "mail/recovery/EmailRecoverUI.h"
#include "mail/recovery/EmailScreenTestHost.h"

#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/PstReaderService.h"
#include "testsupport/Fixtures.h"
#include "platform/win32/CodePage.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace mailscreentest;

namespace {

std::vector<std::vector<std::string>> TsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (line.size() && line.back() == '\t')
            fields.push_back("");
        rows.push_back(fields);
    }
    return rows;
}

std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return out;
}

std::string Text(const CString& text)
{
    return std::string(text.GetString(), (size_t)text.GetLength());
}

std::string WindowText(CWnd& window)
{
    CString text;
    window.GetWindowText(text);
    return Text(text);
}

// Dispatches what is pending as the application's loop does.
void RunLoop()
{
    MSG msg;
    for (int n = 0; n < 2000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (AfxPreTranslateMessage(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// A store file opened and scanned in a shown host.
struct Screen {
    explicit Screen(const std::string& bytes) : file(bytes), host(&file.medium.doc, &file.record)
    {
        made = host.Create(IDD_WIZARD_FRAME, nullptr) && host.opened == 1;
        if (!made)
            return;
        host.ShowWindow(SW_SHOW);
        host.Start();
    }
    ~Screen()
    {
        host.CloseMailStore();
        if (host.m_hWnd)
            host.DestroyWindow();
        FinishWindowTest();
    }
    void Select(int row)
    {
        const int old = host.m_list.GetNextItem(-1, LVNI_SELECTED);
        if (old >= 0)
            host.m_list.SetItemState(old, 0, LVIS_SELECTED);
        host.m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    int Selected() { return host.m_list.GetNextItem(-1, LVNI_SELECTED); }
    HWND Focus() { return ::GetFocus(); }

    MailMedium file;
    TestHost host;
    bool made = false;
};

class MessageDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterMailStoreTests();
        s_dir = new TempDir();
        const std::string here = std::string(CORVESSA_SOURCE_DIR) + "/mail/stores/";
        const std::string dir = "'" + s_dir->Path() + "'";
        s_made = RunTool("/usr/bin/python3 '" + here + "make-mail-messages.py' " + dir + " >/dev/null 2>&1 && " +
                         "/usr/bin/python3 '" + here + "make-mailboxes.py' " + dir + " " + dir + " && " +
                         "/usr/bin/python3 '" + here + "make-scan-expectations.py' " + dir) == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string File(const std::string& name) { return ReadHostFile(s_dir->File(name)); }

    static TempDir* s_dir;
    static bool s_made;
};
TempDir* MessageDisplay::s_dir = nullptr;
bool MessageDisplay::s_made = false;

// The bytes the store holds at a message's place, with their rendering.
TEST_F(MessageDisplay, EachTextStoreGivesTheStoredBytesAndTheirRendering)
{
    ASSERT_TRUE(s_made);
    int beckyMessages = 0;
    for (const char* name : {"netscape.mbox", "eudora.mbx", "messages.bmf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = File(name);
        const auto expected = TsvRows(File(std::string(name) + ".expect.tsv"));
        Screen screen(bytes);
        ASSERT_TRUE(screen.made);
        CMailResultModel& model = screen.file.model;
        ASSERT_EQ(model.messages.GetCount(), (int)expected.size());
        ASSERT_EQ(screen.host.m_list.GetItemCount(), (int)expected.size());
        for (int row = 0; row < (int)expected.size(); ++row) {
            SCOPED_TRACE(row);
            const DWORD index = screen.host.m_list.Rows()[(size_t)row].messageIndex;
            const CMailMessageRecord* record = model.messages.GetAt((int)index);
            const auto& want = expected[index];
            const size_t offset = std::stoul(want[0]), size = std::stoul(want[1]);
            ASSERT_EQ(record->offset, offset);
            ASSERT_EQ(record->size, size);
            screen.host.current.Clear();
            ASSERT_EQ(screen.host.ShowMessage(row, 1, 0), 1);
            const CMessageViewDlg& viewer = screen.host.m_viewer;
            EXPECT_EQ(Text(viewer.m_originalText), bytes.substr(offset, size));
            const CString raw(bytes.data() + offset, (int)size);
            CMimeRenderer renderer(raw, (int)size, 1, screen.host.storeType, 1, 0);
            EXPECT_EQ(std::string(viewer.m_bodyText.GetString()), std::string(renderer.GetBody()));
            EXPECT_EQ(viewer.m_from, CString(record->from));
            EXPECT_EQ(viewer.m_subject, CString(record->subject));
            EXPECT_EQ(viewer.m_size, record->size);
            // Dot-terminated messages without parts: the attachment lines
            // name the files of the working record.
            if (std::string(name) == "messages.bmf" && renderer.m_attachmentCount == 0 && want.size() > 7 &&
                !want[7].empty()) {
                std::vector<std::string> names;
                std::istringstream parts(want[7]);
                for (std::string part; std::getline(parts, part, '|');)
                    names.push_back(FromHex(part));
                std::vector<std::string> got;
                for (int i = 0; i < screen.host.current.attachmentCount; ++i)
                    got.push_back(screen.host.current.attachments[i].name);
                EXPECT_EQ(got, names);
                ++beckyMessages;
            }
        }
    }
    EXPECT_GE(beckyMessages, 3);
}

// An Outlook Express 4 mailbox: its 84-byte file header, then each message
// behind a 16-byte marked header that gives the text's length.
TEST_F(MessageDisplay, Oe4MailboxGivesTheTextBehindEachHeader)
{
    auto le32 = [](DWORD v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; };
    const std::vector<std::string> texts = {
        "From: a@example.com\r\nSubject: one\r\n\r\nfirst body\r\n",
        "From: b@example.com\r\nSubject: two\r\nContent-Type: text/plain\r\n\r\nsecond body\r\n"};
    std::string file = "JMF6" + le32(0) + le32((DWORD)texts.size());
    file.resize(84, '\0');
    std::vector<size_t> places;
    for (const std::string& text : texts) {
        file += le32(0x7F007F00) + le32(0) + le32(0) + le32((DWORD)text.size());
        places.push_back(file.size());
        file += text;
    }
    file.replace(16, 4, le32((DWORD)file.size()));
    Screen screen(file);
    ASSERT_TRUE(screen.made);
    ASSERT_EQ(screen.host.storeType, MAIL_STORE_OE4);
    ASSERT_EQ(screen.host.m_list.GetItemCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const DWORD index = screen.host.m_list.Rows()[(size_t)row].messageIndex;
        ASSERT_EQ(screen.host.ShowMessage(row, 1, 0), 1);
        EXPECT_EQ(Text(screen.host.m_viewer.m_originalText), texts[index]);
        EXPECT_EQ(screen.file.model.messages.GetAt((int)index)->offset, places[index]);
        CMimeRenderer renderer(CString(texts[index].c_str()), (int)texts[index].size(), 1, MAIL_STORE_OE4, 1, 0);
        EXPECT_STREQ(screen.host.m_viewer.m_bodyText.GetString(), renderer.GetBody());
    }
}

// A file that is one message: one live message, the whole file.
TEST_F(MessageDisplay, ASingleMessageFileIsOneLiveMessage)
{
    ASSERT_TRUE(s_made);
    const std::string bytes = File("attach.eml");
    Screen screen(bytes);
    ASSERT_TRUE(screen.made);
    ASSERT_EQ(screen.host.storeType, MAIL_STORE_MESSAGE);
    ASSERT_EQ(screen.file.model.messages.GetCount(), 1);
    EXPECT_EQ(screen.host.liveCount, 1u);
    EXPECT_EQ(screen.host.deletedCount, 0u);
    ASSERT_EQ(screen.host.ShowMessage(0, 1, 0), 1);
    EXPECT_TRUE(Text(screen.host.m_viewer.m_originalText) == bytes);
    ASSERT_EQ(screen.host.m_viewer.m_attachmentCount, 2);
    EXPECT_STREQ(screen.host.m_viewer.m_attachments[0].name, "chart.png");
    EXPECT_STREQ(screen.host.m_viewer.m_attachments[1].name, "data.zip");
}

// A message longer than the preview's limit: the preview shows its start,
// the viewer all of it.
TEST_F(MessageDisplay, PreviewStopsAtItsLimitAndTheViewerShowsTheWhole)
{
    std::string body;
    for (int i = 0; body.size() < 70000; ++i)
        body += "line " + std::to_string(i) + " of a long message body\r\n";
    const std::string message = "From - Mon Jan  1 00:00:00 2024\r\nFrom: a@example.com\r\nSubject: long\r\n\r\n" + body;
    Screen screen(message + "From - Mon Jan  1 00:00:01 2024\r\nFrom: b@example.com\r\nSubject: short\r\n\r\nx\r\n");
    ASSERT_TRUE(screen.made);
    ASSERT_EQ(screen.host.m_list.GetItemCount(), 2);
    const int longRow = screen.host.m_list.Rows()[0].messageIndex == 0 ? 0 : 1;
    screen.Select(longRow);
    ASSERT_EQ(Text(screen.host.m_viewer.m_originalText).size(), (size_t)CEmailRecoverUI::kPreviewLimit);
    const CString raw(message.data(), (int)message.size());
    CMimeRenderer renderer(raw, raw.GetLength(), 1, screen.host.storeType, 1, 0);
    const std::string rendered = renderer.GetBody();
    ASSERT_GT(rendered.size(), (size_t)CEmailRecoverUI::kPreviewLimit);
    const std::string preview = WindowText(screen.host.m_preview);
    EXPECT_EQ(preview.size(), (size_t)CEmailRecoverUI::kPreviewLimit);
    EXPECT_TRUE(preview == rendered.substr(0, CEmailRecoverUI::kPreviewLimit));

    screen.host.ViewSelectedMessage();
    RunLoop();
    CMessageViewDlg& viewer = screen.host.m_viewer;
    ASSERT_TRUE(viewer.m_hWnd);
    EXPECT_TRUE(viewer.IsWindowVisible());
    // The rich edit keeps no empty last line.
    const std::string original = WindowText(viewer.m_original.m_richEdit);
    EXPECT_EQ(original.size(), message.size() - 2);
    EXPECT_TRUE(original == message.substr(0, message.size() - 2));
    const std::string shownBody = WindowText(viewer.m_general.m_bodyEdit);
    EXPECT_EQ(shownBody.size(), rendered.size());
    EXPECT_TRUE(shownBody == rendered);
}

// Five messages stepped through in the viewer: which buttons are enabled
// and focused at the ends, Enter on the last, and a new selection while the
// viewer is shown.
TEST_F(MessageDisplay, PreviousAndNextFollowTheRowsAndReachTheHost)
{
    std::string store;
    for (int i = 0; i < 5; ++i)
        store += "From - Mon Jan  1 00:00:0" + std::to_string(i) + " 2024\r\nFrom: m" + std::to_string(i) +
                 "@example.com\r\nTo: t@example.com\r\nSubject: message " + std::to_string(i) + "\r\n\r\nbody " +
                 std::to_string(i) + "\r\n";
    Screen screen(store);
    ASSERT_TRUE(screen.made);
    TestHost& host = screen.host;
    CMessageViewDlg& viewer = host.m_viewer;
    ASSERT_EQ(host.m_list.GetItemCount(), 5);
    auto subjectOf = [&](int row) {
        const DWORD index = host.m_list.Rows()[(size_t)row].messageIndex;
        return CString(screen.file.model.messages.GetAt((int)index)->subject);
    };
    auto steps = [&] {
        std::vector<std::string> heard;
        for (const std::string& call : host.calls)
            if (call.rfind("1149 ", 0) == 0 || call.rfind("1150 ", 0) == 0)
                heard.push_back(call);
        host.calls.clear();
        return heard;
    };
    struct State {
        int row;
        bool previous, next;
        CImageButton* focus;
    };
    auto check = [&](const State& want) {
        SCOPED_TRACE(want.row);
        EXPECT_EQ(screen.Selected(), want.row);
        EXPECT_EQ(viewer.m_general.m_subject, subjectOf(want.row));
        const std::string body = "\r\nbody " + std::string(subjectOf(want.row).Right(1)) + "\r\n";
        EXPECT_EQ(WindowText(viewer.m_general.m_bodyEdit), body);
        EXPECT_EQ(viewer.m_previousButton.IsWindowEnabled() != 0, want.previous);
        EXPECT_EQ(viewer.m_nextButton.IsWindowEnabled() != 0, want.next);
        EXPECT_EQ(screen.Focus(), want.focus->m_hWnd);
    };

    // The first row: Previous off, Next focused.
    screen.Select(0);
    host.ViewSelectedMessage();
    RunLoop();
    ASSERT_TRUE(viewer.m_hWnd);
    EXPECT_TRUE(viewer.IsWindowVisible());
    EXPECT_EQ(steps(), (std::vector<std::string>{"1150 1"}));
    check({0, false, true, &viewer.m_nextButton});
    // Next through the middle (the exit button focused) to the last row.
    for (int row = 1; row <= 3; ++row) {
        viewer.SendMessage(WM_COMMAND, IDC_VIEW_NEXT, 0);
        RunLoop();
        EXPECT_EQ(steps(), (std::vector<std::string>{"1149 1"}));
        check({row, true, true, &viewer.m_exitButton});
    }
    viewer.SendMessage(WM_COMMAND, IDC_VIEW_NEXT, 0);
    RunLoop();
    check({4, true, false, &viewer.m_previousButton});
    // Enter on the last row goes back one message.
    host.calls.clear();
    viewer.SendMessage(WM_COMMAND, IDOK, 0);
    RunLoop();
    EXPECT_EQ(steps(), (std::vector<std::string>{"1149 0"}));
    check({3, true, true, &viewer.m_exitButton});
    for (int row = 2; row >= 1; --row) {
        viewer.SendMessage(WM_COMMAND, IDC_VIEW_PREVIOUS, 0);
        RunLoop();
        check({row, true, true, &viewer.m_exitButton});
    }
    viewer.SendMessage(WM_COMMAND, IDC_VIEW_PREVIOUS, 0);
    RunLoop();
    check({0, false, true, &viewer.m_nextButton});
    ASSERT_TRUE(winui::test::Grab(viewer.m_hWnd, winui::test::GrabPath("mail_viewer_from_screen")));

    // A new selection while the viewer is shown: the preview follows, the
    // viewer's steps wait until it shows a message again.
    screen.Select(2);
    EXPECT_EQ(WindowText(host.m_preview), "\r\nbody " + std::string(subjectOf(2).Right(1)) + "\r\n");
    EXPECT_FALSE(viewer.m_previousButton.IsWindowEnabled());
    EXPECT_FALSE(viewer.m_nextButton.IsWindowEnabled());
    host.ViewSelectedMessage();
    check({2, true, true, &viewer.m_exitButton});
    // Sorting waits while the viewer is shown.
    EXPECT_TRUE(host.IsViewerShown());
    host.calls.clear();
    viewer.SendMessage(WM_COMMAND, IDC_VIEW_EXIT, 0);
    RunLoop();
    EXPECT_FALSE(viewer.IsWindowVisible());
    EXPECT_FALSE(host.IsViewerShown());
    // Said by the exit button and again as the window hides.
    EXPECT_EQ(steps(), (std::vector<std::string>{"1150 0", "1150 0"}));
}

// Records and rows written by the test that lie: a place past the file, a
// row past the records, texts without their ends, attachment counts past
// the slots.
TEST_F(MessageDisplay, LyingRecordsAreShownInsideTheirFieldsOrRefused)
{
    const std::string store = "From - Mon Jan  1 00:00:00 2024\r\nFrom: a@example.com\r\nSubject: s\r\n\r\nbody\r\n";
    Screen screen(store);
    ASSERT_TRUE(screen.made);
    TestHost& host = screen.host;
    CMailResultModel& model = screen.file.model;
    ASSERT_EQ(model.messages.GetCount(), 1);
    CMailMessageRecord lying = *model.messages.GetAt(0);
    memset(lying.from, 'F', sizeof lying.from);
    memset(lying.subject, 'S', sizeof lying.subject);
    memset(lying.date, 'D', sizeof lying.date);
    lying.attachmentCount = 1000;
    for (MimeAttachmentSlot& slot : lying.attachments)
        memset(slot.name, 'N', sizeof slot.name);
    model.messages.Add(lying); // 1: texts without ends, a lying count
    lying.offset = (DWORD)store.size() - 2;
    model.messages.Add(lying); // 2: its size runs past the file
    lying.offset = 0xFFFFFFF0;
    model.messages.Add(lying); // 3: it starts past the file
    std::vector<CMailAttachmentRef>& rows = host.m_list.Rows();
    rows.clear();
    for (DWORD index : {1u, 2u, 3u, 999u}) {
        CMailAttachmentRef row;
        row.messageIndex = index;
        rows.push_back(row);
    }

    ASSERT_EQ(host.ShowMessage(0, 1, 0), 1);
    EXPECT_EQ(host.m_viewer.m_from.GetLength(), kMailTextSize);
    EXPECT_EQ(host.m_viewer.m_subject.GetLength(), kMailTextSize);
    EXPECT_EQ(host.m_viewer.m_date.GetLength(), kMailDateSize);
    EXPECT_EQ(Text(host.m_viewer.m_originalText), store);
    EXPECT_GE(host.m_viewer.m_attachmentCount, 0);
    EXPECT_LE(host.m_viewer.m_attachmentCount, kMimeAttachmentSlots);
    for (int row : {1, 2}) {
        host.m_viewer.m_originalText = "kept";
        EXPECT_EQ(host.ShowMessage(row, 1, 0), 0) << row;
        EXPECT_EQ(Text(host.m_viewer.m_originalText), "kept") << "nothing read for row " << row;
    }
    EXPECT_EQ(host.ShowMessage(3, 1, 0), 0) << "an index past the records";
    EXPECT_EQ(host.ShowMessage(4, 1, 0), 0) << "a row past the list";
    EXPECT_EQ(host.ShowMessage(-1, 1, 0), 0);

    // The viewer shows a record whose count lies, held to the slots.
    CMailMessageRecord* stored = model.messages.GetAt(1);
    stored->attachmentCount = 1000;
    host.m_viewer.m_attachmentCount = stored->attachmentCount;
    memcpy(host.m_viewer.m_attachments, stored->attachments, sizeof host.m_viewer.m_attachments);
    host.m_viewer.m_attachments[0].length = 1;
    host.m_viewer.FillGeneralPage();
    EXPECT_EQ(host.m_viewer.m_general.m_attachmentCount, kMimeAttachmentSlots);
    EXPECT_EQ(strlen(host.m_viewer.m_general.m_attachments[31].name), (size_t)kMimeAttachmentNameSize - 1);
}

// A personal-folder message in the viewer: its pages are "Text" and
// "Html", the plain-text body on the first, the HTML body as it stands on
// the second, and the save button follows the message's attachment list.
TEST_F(MessageDisplay, PersonalFolderMessageShowsItsTextAndHtmlPages)
{
    const std::string path = SharedFixturePath("real/mail/sample1.pst");
    if (path.empty())
        GTEST_SKIP() << "no sample personal-folder store";
    const std::string bytes = ReadHostFile(path);
    RegisterPstReader();
    Screen screen(bytes);
    ASSERT_TRUE(screen.made);
    TestHost& host = screen.host;
    ASSERT_EQ(host.storeType, MAIL_STORE_PST);
    ASSERT_EQ(host.m_list.GetItemCount(), 1);
    ASSERT_EQ(host.OpenPst(nullptr), 1);
    screen.Select(0);
    host.ViewSelectedMessage();
    RunLoop();
    CMessageViewDlg& viewer = host.m_viewer;
    ASSERT_TRUE(viewer.m_hWnd);
    EXPECT_EQ(std::string(viewer.m_tabs.TabText(0).GetString()), "Text");
    EXPECT_EQ(std::string(viewer.m_tabs.TabText(1).GetString()), "Html");
    EXPECT_EQ(std::string(viewer.m_general.m_subject.GetString()), "Here is a sample message");
    const std::string body = WindowText(viewer.m_general.m_bodyEdit);
    EXPECT_EQ(body.rfind("With a sample attachment.", 0), 0u) << body;
    const std::string html = WindowText(viewer.m_original.m_richEdit);
    EXPECT_EQ(html.rfind("<html", 0), 0u);
    EXPECT_NE(html.find("</html>"), std::string::npos);
    EXPECT_NE(viewer.m_pstAttachments, nullptr);
    EXPECT_TRUE(viewer.m_general.m_saveButton.IsWindowEnabled());
    ASSERT_TRUE(winui::test::Grab(viewer.m_hWnd, winui::test::GrabPath("mail_viewer_pst_text_tab")));
    winui::test::Key(viewer.m_exitButton.m_hWnd, VK_TAB, false, true);
    RunLoop();
    EXPECT_EQ(viewer.m_tabs.GetCurSel(), 1);
    ASSERT_TRUE(winui::test::Grab(viewer.m_hWnd, winui::test::GrabPath("mail_viewer_pst_html_tab")));
}

} // namespace
