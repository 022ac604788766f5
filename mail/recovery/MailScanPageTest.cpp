// The mail scan page in a frame of the test's own: the animation at most
// one frame per second of the layer's clock, a bar that never passes its
// total and is not redrawn for an equal position, Cancel and a file that is
// no store still hand over to the next page, and damaged stores (cut
// mailboxes, an Outlook store and an Outlook Express folder cut in half)
// end without a hang with what could be read.
#include "mail/recovery/MailScanPage.h"
#include "mail/recovery/EmailScreenTestHost.h"

#include "engine/CorvessaDoc.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/PstFile.h"
#include "mail/stores/PstReaderService.h"
#include "platform/afx/ui/Dialog.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace mailscreentest;

namespace {

std::string Mailbox(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "From - Mon Jan  1 10:00:00 2024\r\nX-Mozilla-Status: 0001\r\nFrom: a" + std::to_string(i) +
                "@example.jp\r\nSubject: message " + std::to_string(i) + "\r\n\r\nbody " + std::to_string(i) +
                "\r\n\r\n";
    return text;
}

// The frame: records the page protocol's commands.
class CFrameForTest : public CDialog {
public:
    std::vector<LPARAM> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (wParam == 0) {
            commands.push_back(lParam);
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

// The page with the layer's clock moved on by every count report, and a
// check of the bar after every progress report.
class CTimedScanPage : public CMailScanPage {
public:
    CTimedScanPage(winui::test::TestClock& clock, ULONGLONG step) : m_clock(clock), m_step(step) {}
    void OnMessageCounts(DWORD live, DWORD deleted) override
    {
        m_clock.Advance(m_step);
        elapsed += m_step;
        CMailScanPage::OnMessageCounts(live, deleted);
    }
    void OnProgress(ULONGLONG done, ULONGLONG total) override
    {
        CMailScanPage::OnProgress(done, total);
        int lower = 0, upper = 0;
        m_progress.GetRange(lower, upper);
        barPastTotal = barPastTotal || m_progress.GetPos() > upper;
        ++progressReports;
    }
    ULONGLONG elapsed = 0;
    bool barPastTotal = false;
    int progressReports = 0;

private:
    winui::test::TestClock& m_clock;
    ULONGLONG m_step;
};

const SYSTEMTIME kStart{2026, 1, 1, 5, 9, 0, 0, 0};

class MailScanPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterMailStoreTests();
        RegisterPstReader();
    }
    void TearDown() override
    {
        if (page && page->m_hWnd)
            page->DestroyWindow();
        page.reset();
        if (frame.m_hWnd)
            frame.DestroyWindow();
        file.reset();
        FinishWindowTest();
    }
    // The store as the document's chosen mail file, opened as the store
    // list page opens it.
    void Choose(const std::string& bytes)
    {
        file = std::make_unique<MailMedium>(bytes);
        CCorvessaDoc& doc = file->medium.doc;
        doc.m_currentRecord = file->record;
        doc.m_entryReader.SetVolume(&file->medium.volume);
        ASSERT_TRUE(doc.m_entryReader.Open(&doc.m_currentRecord, FALSE, TRUE));
        ASSERT_TRUE(frame.Create(IDD_WIZARD_FRAME, nullptr));
        frame.ShowWindow(SW_SHOW);
    }
    // Shows the page and runs its scan; the frame's commands after it.
    void Run(CMailScanPage& scan, winui::test::TestClock& clock)
    {
        if (!scan.m_hWnd)
            ASSERT_TRUE(scan.Create(CMailScanPage::IDD, &frame));
        scan.ShowWindow(SW_SHOW);
        for (int n = 0; n < 100 && frame.commands.empty(); ++n) {
            clock.Advance(1);
            winui::test::PumpAll();
        }
    }

    // The page's scan over bytes as the chosen store, Cancel pressed first
    // when asked; EndScan takes the page, the frame and the store away.
    void Scan(const std::string& bytes, bool cancel = false)
    {
        frame.commands.clear();
        Choose(bytes);
        winui::test::TestClock clock(kStart);
        page = std::make_unique<CMailScanPage>();
        ASSERT_TRUE(page->Create(CMailScanPage::IDD, &frame));
        if (cancel)
            page->SendMessage(WM_COMMAND, MAKEWPARAM(CMailScanPage::IDC_CANCEL_SCAN, BN_CLICKED), 0);
        Run(*page, clock);
    }
    void EndScan()
    {
        page->DestroyWindow();
        page.reset();
        frame.DestroyWindow();
        file.reset();
    }

    std::unique_ptr<MailMedium> file;
    CFrameForTest frame;
    std::unique_ptr<CMailScanPage> page;
};

TEST_F(MailScanPageTest, TheAnimationMovesAtMostOnceASecondAndTheBarStaysWithinItsTotal)
{
    // An Outlook Express folder: its walks report the counts per message.
    TempDir dir;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/testsupport/make-dbx.py' '" +
                      dir.File("f.dbx") + "' >/dev/null"),
              0);
    Choose(ReadHostFile(dir.File("f.dbx")));
    winui::test::TestClock clock(kStart);
    // 0.6 s between count reports.
    auto* timed = new CTimedScanPage(clock, 600);
    page.reset(timed);
    Run(*page, clock);
    ASSERT_EQ(frame.commands, std::vector<LPARAM>{1028});
    EXPECT_EQ(file->model.storeType, MAIL_STORE_DBX);
    EXPECT_GT(file->model.messages.GetCount(), 4);
    ASSERT_GE(timed->elapsed, 2000u);
    EXPECT_GT(timed->m_framesShown, 0);
    EXPECT_LE((ULONGLONG)timed->m_framesShown, timed->elapsed / 1000 + 1);
    EXPECT_FALSE(timed->barPastTotal);
    EXPECT_TRUE(winui::test::Grab(page->m_hWnd, winui::test::GrabPath("page-249-after-scan")));

    // Positions past the total are cut to it; an equal position draws nothing.
    const struct {
        ULONGLONG done, total;
        bool update;
        int pos;
    } cases[] = {{50, 100, true, 50}, {50, 100, false, 50}, {150, 100, true, 100},
                 {160, 100, false, 100}, {7, 0, false, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.done);
        const int before = page->m_barUpdates;
        page->OnProgress(c.done, c.total);
        EXPECT_EQ(page->m_barUpdates - before, c.update ? 1 : 0);
        EXPECT_EQ(page->m_progress.GetPos(), c.pos);
    }
}

TEST_F(MailScanPageTest, CancelAndAFileThatIsNoStoreStillHandOver)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "no store");
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        Scan(cancel ? Mailbox(30) : std::string(6000, '\x5a'), cancel);
        EXPECT_EQ(frame.commands, std::vector<LPARAM>{1028});
        if (cancel) {
            EXPECT_TRUE(prompt.Shown().empty());
            EXPECT_LT(file->model.messages.GetCount(), 30) << "stopped at the first cancel check";
        } else {
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, 51412u);
        }
        EndScan();
    }
}

TEST_F(MailScanPageTest, DamagedStoresEndWithWhatCouldBeRead)
{
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> stores;
    const std::string box = Mailbox(20);
    stores.push_back({"mailbox cut inside a message", box.substr(0, box.size() / 2 + 7)});
    // Attachment headers that lie about their parts and lengths.
    std::string lying = "From - Mon Jan  1 10:00:00 2024\r\nX-Mozilla-Status: 0001\r\nFrom: x@example.jp\r\n"
                        "Subject: lying\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
                        "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
                        "Content-Transfer-Encoding: base64\r\nContent-Length: 999999999\r\n"
                        "Content-Disposition: attachment; filename=\"../../a.bin\"\r\n\r\nQUJD\r\n--B";
    stores.push_back({"lying attachment headers", lying + "\r\n" + Mailbox(2)});
    const std::string pst = SharedFixturePath("real/mail/sample1.pst");
    if (!pst.empty()) {
        const std::string bytes = ReadHostFile(pst);
        stores.push_back({"Outlook store cut in half", bytes.substr(0, bytes.size() / 2)});
    }
    if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/testsupport/make-dbx.py' '" +
                dir.File("f.dbx") + "' >/dev/null") == 0) {
        const std::string bytes = ReadHostFile(dir.File("f.dbx"));
        stores.push_back({"Outlook Express folder cut in half", bytes.substr(0, bytes.size() / 2)});
    }
    for (const auto& [what, bytes] : stores) {
        SCOPED_TRACE(what);
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        Scan(bytes);
        EXPECT_EQ(frame.commands, std::vector<LPARAM>{1028});
        // Every message stored lies inside the bytes that are there.
        for (int i = 0; i < file->model.messages.GetCount(); ++i) {
            const CMailMessageRecord* m = file->model.messages.GetAt(i);
            if (file->model.storeType != MAIL_STORE_PST)
                EXPECT_LE((ULONGLONG)m->offset + m->size, bytes.size()) << i;
        }
        if (what == "mailbox cut inside a message")
            EXPECT_GE(file->model.messages.GetCount(), 10);
        EndScan();
    }
}

} // namespace

namespace {
// An Outlook Express folder file with its header and nothing else: no
// message in the tree, none on the deleted chain, no block to find.
std::string EmptyDbxFolder()
{
    std::string bytes(9728, '\0');
    const unsigned char signature[20] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F, 0x66, 0xE3,
                                         0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0, 0x4F, 0xA3, 0x09, 0xD4};
    memcpy(&bytes[0], signature, sizeof signature);
    const DWORD size = (DWORD)bytes.size();
    memcpy(&bytes[124], &size, sizeof size);
    return bytes;
}
} // namespace

// A store read to its end that gives no message says so once, naming the
// file; a cancelled scan says nothing.
TEST_F(MailScanPageTest, AStoreWithNoMessageSaysSoOnce)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "read");
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        Scan(EmptyDbxFolder(), cancel);
        EXPECT_EQ(frame.commands, std::vector<LPARAM>{1028});
        EXPECT_EQ(file->model.messages.GetCount(), 0);
        if (cancel) {
            EXPECT_TRUE(prompt.Shown().empty());
        } else {
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, CMailScanPage::IDS_NO_MESSAGE_IN_STORE);
            EXPECT_NE(prompt.Shown()[0].text.find(file->record.GetName()), std::string::npos);
        }
        EndScan();
    }
}
