// The renderer on real windows against a loopback HTTP server of the tests
// (loopback_server.py, bounded in time and requests): navigation through
// redirects, limits, the one-picture page, history and scroll positions,
// picture loading, status texts, form controls and submission, and the
// fetch policy.
#include "html/HtmlRenderer.h"

#include "html/HtmlTestSupport.h"

#include "platform/win32/Internet.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Resources.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs a CHtmlRenderer in real windows and compares what it did with what a Python server in a
// child process recorded. The server logs its requests as JSON lines, and LoopbackServer::Log
// turns them into Request values. A test takes Logged before an action and Since after it to see
// the requests that the action caused. The server lives for the whole suite, while the windows and
// the renderer are made anew for each fixture test. RenderProc and StatusProc note paints,
// relayouts and status texts in g_seen. Some tests call the internet layer directly or run the
// htmlprobe program.
extern char** environ;

namespace {

const std::string kServerScript = std::string(CORVESSA_SOURCE_DIR) + "/html/loopback_server.py";
const std::string kHtmlprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/htmlprobe/htmlprobe";

// One request as the server logged it.
struct Request {
    std::string method, path, referer, agent, cookie, body, type;
    // How many requests the server had in hand at once, as it logged it; the picture test takes
    // its maximum.
    int atOnce = 0;
};

// The value of "key" in one JSON line of the server's log (strings and
// integers; \uXXXX escapes below 0x100 only, as the log writes Latin-1).
std::string JsonField(const std::string& line, const std::string& key)
{
    // The quotes and the colon belong to the tag. A quote inside a JSON string is written with a
    // backslash, so the tag cannot match within a value.
    const std::string tag = "\"" + key + "\": ";
    size_t at = line.find(tag);
    if (at == std::string::npos)
        return "";
    at += tag.size();
    // A number has no quotes and runs up to the next comma or closing brace.
    if (line[at] != '"') {
        size_t end = line.find_first_of(",}", at);
        return line.substr(at, end - at);
    }
    std::string out;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char c = line[++i];
            if (c == 'u' && i + 4 < line.size()) {
                out += (char)std::stoi(line.substr(i + 1, 4), nullptr, 16);
                i += 4;
            } else {
                out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            }
        } else {
            out += line[i];
        }
    }
    return out;
}

// Owns the server process. The constructor returns once the server has told its port, and the
// destructor ends the process and waits for it. If the start fails the port stays 0, which SetUp
// turns into a failed test.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::string& log) : m_log(log)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes into the pipe as its standard output and closes the read end, which it
        // does not use.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Named strings, because argv holds pointers into them until the process has been spawned.
        const std::string seconds = "120", requests = "3000";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(kServerScript.c_str()),
                        const_cast<char*>(log.c_str()), const_cast<char*>(seconds.c_str()),
                        const_cast<char*>(requests.c_str()), nullptr};
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go before the read loop. While it is open, a
        // child that died without printing would leave read waiting forever instead of reporting
        // the end of the pipe.
        close(fds[1]);
        std::string line;
        char c;
        // The first line of output is the port. Reading it also waits until the server has got
        // that far; an early end leaves the line short or empty, and an empty one gives port 0.
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(fds[0]);
        m_port = atoi(line.c_str());
    }
    ~LoopbackServer()
    {
        if (m_pid > 0) {
            // SIGTERM asks the process to end, and waitpid then collects it, so that no zombie is
            // left behind.
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Reads the whole file afresh on every call, so the result is a snapshot and an index into it
    // stays valid for later, longer snapshots.
    std::vector<Request> Log() const
    {
        std::vector<Request> out;
        std::ifstream in(m_log);
        std::string line;
        while (std::getline(in, line)) {
            Request r;
            r.method = JsonField(line, "method");
            r.path = JsonField(line, "path");
            r.referer = JsonField(line, "referer");
            r.agent = JsonField(line, "agent");
            r.cookie = JsonField(line, "cookie");
            r.body = JsonField(line, "body");
            r.type = JsonField(line, "type");
            const std::string n = JsonField(line, "at_once");
            r.atOnce = n.empty() ? 0 : atoi(n.c_str());
            out.push_back(r);
        }
        return out;
    }

private:
    std::string m_log;
    pid_t m_pid = -1;
    int m_port = 0;
};

// What the test windows saw.
struct Seen {
    int paints = 0;
    int relayouts = 0;
    std::vector<std::string> statusTexts;
};
// Shared by both window procedures and emptied in SetUp, so the counts and texts belong to the
// current test.
Seen g_seen;

// Stands in for a real render window. BeginPaint and EndPaint validate the window, without which
// WM_PAINT would keep coming. HTML_RELAYOUT is counted and swallowed, so no layout follows from
// it.
LRESULT CALLBACK RenderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        ++g_seen.paints;
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (message == HTML_RELAYOUT) {
        ++g_seen.relayouts;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Notes the text and still passes the message on, so that the window keeps it as its caption.
LRESULT CALLBACK StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT && lParam)
        g_seen.statusTexts.emplace_back(reinterpret_cast<const char*>(lParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND MakeWindow(const char* className, WNDPROC proc, DWORD style, HWND parent, int x, int y, int w, int h)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    // The result is not looked at: from the second test on the class name is already registered,
    // and CreateWindowEx uses that class.
    RegisterClass(&wc);
    return CreateWindowEx(0, className, "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// The fixture: an owner with a render window, a status line, an address field and a Back button,
// and a renderer on top of them. Server and directory are static and shared by the suite.
class HtmlRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        s_dir = std::make_unique<TempDir>();
        // The directory comes first, as the server's log lies in it; TearDownTestSuite goes the
        // other way round.
        s_server = std::make_unique<LoopbackServer>(s_dir->File("requests.log"));
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_dir.reset();
    }

    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test's body, so no test runs against port 0.
        ASSERT_GT(s_server->Port(), 0) << "the loopback server did not start";
        // Loopback is the widest policy needed here: the server is reachable and other hosts are
        // refused.
        SetFetchPolicy(FETCH_POLICY_LOOPBACK);
        internet::test::ResetNetworkAttempts();
        g_seen = Seen();
        m_owner = MakeWindow("HtmlTestOwner", DefWindowProc, WS_OVERLAPPEDWINDOW, nullptr, 0, 0, 700, 560);
        m_render = MakeWindow("HtmlTestRender", RenderProc, WS_CHILD | WS_VISIBLE, m_owner, 0, 40, 640, 400);
        m_status = MakeWindow("HtmlTestStatus", StatusProc, WS_CHILD | WS_VISIBLE, m_owner, 0, 450, 640, 20);
        m_address = CreateWindowEx(0, "edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 640, 20, m_owner, nullptr, nullptr,
                                   nullptr);
        m_back = CreateWindowEx(0, "button", "Back", WS_CHILD | WS_VISIBLE, 0, 20, 60, 20, m_owner, nullptr, nullptr,
                                nullptr);
        ShowWindow(m_owner, SW_SHOW);
        m_renderer = std::make_unique<CHtmlRenderer>(m_render, m_owner, m_status, m_address, m_back);
    }
    // Also runs after a failed ASSERT, so a policy or timeouts that a test set do not reach the
    // next one. The renderer goes before the windows whose handles it was given.
    void TearDown() override
    {
        m_renderer.reset();
        DestroyWindow(m_owner);
        winui::test::PumpAll();
        SetFetchPolicy(FETCH_POLICY_NONE);
        internet::test::SetTimeouts(0, 0);
    }

    static std::string Text(HWND hwnd)
    {
        char buffer[4096] = {};
        GetWindowText(hwnd, buffer, sizeof buffer);
        return buffer;
    }
    // Pumps until done() holds or seconds pass.
    template <typename Done>
    static bool PumpUntil(Done done, double seconds = 20)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds((long)(seconds * 1000));
        // The condition is tested before the clock, so a result that is there at the last moment
        // still counts. The short sleep leaves time to the picture threads, whose reports need the
        // pumping.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            winui::test::PumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    static std::vector<Request> Since(size_t from)
    {
        std::vector<Request> all = s_server->Log();
        // A from beyond the end gives an empty list and not an invalid range.
        return std::vector<Request>(all.begin() + (long)std::min(from, all.size()), all.end());
    }
    static size_t Logged() { return s_server->Log().size(); }
    HWND Control(int row) const
    {
        // Cell 0 of a controls row is the window handle as decimal text, read the same way as in
        // SubmitForm. It has to be asked again after a load, which makes new windows.
        return reinterpret_cast<HWND>(
            (uintptr_t)strtoull(m_renderer->GetControls().GetCell(row, 0), nullptr, 10));
    }

    static std::unique_ptr<TempDir> s_dir;
    static std::unique_ptr<LoopbackServer> s_server;
    HWND m_owner = nullptr, m_render = nullptr, m_status = nullptr, m_address = nullptr, m_back = nullptr;
    std::unique_ptr<CHtmlRenderer> m_renderer;
};

std::unique_ptr<TempDir> HtmlRendererTest::s_dir;
std::unique_ptr<LoopbackServer> HtmlRendererTest::s_server;

} // namespace

// Navigate returns when the page is there, so the checks follow without pumping. One history row
// for two requests shows that the redirect itself is not recorded.
TEST_F(HtmlRendererTest, NavigationFollowsARedirectAndRecordsItsTarget)
{
    const size_t before = Logged();
    m_renderer->Navigate(s_server->Url("/redirect?to=/page").c_str());
    const std::string target = s_server->Url("/page");
    ASSERT_EQ(m_renderer->GetHistory().GetRowCount(), 1);
    EXPECT_EQ(std::string(m_renderer->GetHistory().GetCell(0, 0)), target);
    EXPECT_NE(std::string(m_renderer->GetHistory().GetCell(0, 1)).find("hello from the page"), std::string::npos);
    EXPECT_EQ(Text(m_address), target);
    EXPECT_EQ(m_renderer->GetCurrentUrl(), target);
    EXPECT_EQ(Text(m_owner), "Loopback page");
    std::vector<Request> seen = Since(before);
    ASSERT_EQ(seen.size(), 2u);
    // A navigation's Referer is its own URL; one agent text; no cookies.
    EXPECT_EQ(seen[0].referer, s_server->Url("/redirect?to=/page"));
    EXPECT_EQ(seen[1].referer, target);
    EXPECT_EQ(seen[0].agent, kHtmlUserAgent);
    EXPECT_EQ(seen[1].cookie, "");
    // Back needs an earlier row, so it is enabled by the second navigation and not by the first.
    EXPECT_FALSE(IsWindowEnabled(m_back)) << "nothing to go back to yet";
    m_renderer->Navigate(s_server->Url("/page").c_str());
    EXPECT_TRUE(IsWindowEnabled(m_back));
}

// The server redirects without end. FetchUrl answers null at the eleventh Location, so there are
// eleven requests, no history row and no new address.
TEST_F(HtmlRendererTest, ARedirectLoopStopsAfterTenRedirects)
{
    const size_t before = Logged();
    m_renderer->Navigate(s_server->Url("/loop/0").c_str());
    std::vector<Request> seen = Since(before);
    EXPECT_EQ(seen.size(), 11u) << "the first request and ten redirects";
    EXPECT_EQ(m_renderer->GetHistory().GetRowCount(), 0);
    EXPECT_EQ(Text(m_address), "");
}

TEST_F(HtmlRendererTest, PictureFetchesKeepTheRedirectsOwnBody)
{
    std::string body;
    int length = -1;
    // The second thread is what makes this a picture fetch: FetchUrl treats a call as a navigation
    // on the UI thread alone. So the redirect's own body comes back, and its target is not
    // requested.
    std::thread loader([&] {
        char* data = m_renderer->FetchUrl(s_server->Url("/img-redirect").c_str(), &length);
        if (data)
            body.assign(data, (size_t)length);
        free(data);
    });
    loader.join();
    EXPECT_EQ(body, "REDIRECT-BODY");
    // A picture fetch keeps zero bytes; a navigation turns them into blanks.
    std::thread zeros([&] {
        char* data = m_renderer->FetchUrl(s_server->Url("/zeros").c_str(), &length);
        if (data)
            body.assign(data, (size_t)length);
        free(data);
    });
    zeros.join();
    // The length is given because the literal contains zero bytes: 3 + 2 + 1 + 2 + 2 + 1 + 4 = 15.
    EXPECT_EQ(body, std::string("<p>ab\0cd\0\0e</p>", 15));
    // A picture stops at 10 MB.
    std::thread big([&] {
        char* data = m_renderer->FetchUrl(s_server->Url("/big").c_str(), &length);
        free(data);
    });
    big.join();
    // The length equals the limit exactly, as ReadAnswer does not grow its buffer beyond it.
    EXPECT_EQ((size_t)length, kHtmlMaxPictureBytes);
    // The same bytes as a navigation: three zeros have become three blanks, one after ab and two
    // after cd.
    m_renderer->Navigate(s_server->Url("/zeros").c_str());
    int n = 0;
    const char* page = m_renderer->GetHistory().GetCell(0, 1, &n);
    EXPECT_EQ(std::string(page, (size_t)n), "<p>ab cd  e</p>");
}

// A chunked answer has no Content-Length, so the total is 0 and the texts leave out the "of" part.
// The last count has to equal the length of the stored page.
TEST_F(HtmlRendererTest, AChunkedAnswerShowsReadingCounts)
{
    m_renderer->Navigate(s_server->Url("/chunked").c_str());
    ASSERT_EQ(m_renderer->GetHistory().GetRowCount(), 1);
    std::vector<std::string> reading;
    for (const std::string& t : g_seen.statusTexts)
        if (t.rfind("Reading ", 0) == 0)
            reading.push_back(t);
    // Two texts at least show that progress is reported during the reading and not just at its
    // end.
    ASSERT_GE(reading.size(), 2u);
    for (const std::string& t : reading)
        EXPECT_EQ(t.find(" of "), std::string::npos) << t;
    EXPECT_EQ(g_seen.statusTexts.front(), "From Internet");
    int n = 0;
    m_renderer->GetHistory().GetCell(0, 1, &n);
    EXPECT_EQ(reading.back(), "Reading " + std::to_string(n));
}

TEST_F(HtmlRendererTest, SlowAnswersTimeOutAndBigPagesAreCut)
{
    // Both limits lie below the 3 seconds the server takes to answer, and the 2900 ms checked
    // below prove that the timeout ended the request and not the answer.
    internet::test::SetTimeouts(500, 1000);
    const auto start = std::chrono::steady_clock::now();
    m_renderer->Navigate(s_server->Url("/slow").c_str());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(m_renderer->GetHistory().GetRowCount(), 0) << "a failed fetch shows an empty page";
    EXPECT_LT(took, std::chrono::milliseconds(2900)) << "ended before the server answered";
    // Reset before the big page, whose transfer must not be stopped by the short limits.
    internet::test::SetTimeouts(0, 0);

    m_renderer->Navigate(s_server->Url("/big").c_str());
    ASSERT_EQ(m_renderer->GetHistory().GetRowCount(), 1);
    int n = 0;
    m_renderer->GetHistory().GetCell(0, 1, &n);
    EXPECT_EQ((size_t)n, kHtmlMaxPageBytes);
}

TEST_F(HtmlRendererTest, PictureUrlsGetTheOnePicturePage)
{
    struct Case {
        std::string url;
        bool picture;
    } cases[] = {
        {s_server->Url("/pic/photo.JPG"), true},
        {s_server->Url("/photo.jpg?size=2"), false},
        {"http://127.0.0.1:" + std::to_string(s_server->Port()), false},
        {s_server->Url("/pic/x.gif\"><b>injected</b><x a=\".png"), true},
    };
    for (const Case& c : cases) {
        // The row count before the navigation is the index of the row it adds.
        const int rows = m_renderer->GetHistory().GetRowCount();
        m_renderer->Navigate(c.url.c_str());
        const std::string page = m_renderer->GetHistory().GetCell(rows, 1);
        if (c.picture) {
            EXPECT_EQ(page.rfind("<body bgcolor=ffff00><img src=\"", 0), 0u) << c.url;
            EXPECT_EQ(std::string(m_renderer->GetHistory().GetCell(rows, 0)), c.url);
            EXPECT_EQ(Text(m_address), c.url);
            EXPECT_EQ(page.find("<b>"), std::string::npos) << "the URL is escaped: " << page;
            // The first and the last match are at the same place, so there is exactly one picture.
            EXPECT_EQ(page.find("<img"), page.rfind("<img")) << "one picture: " << page;
        } else {
            EXPECT_EQ(page.find("<body bgcolor=ffff00>"), std::string::npos) << c.url;
        }
    }
    // Row 1 is the second case: its page is the server's own answer, which repeats the request
    // line.
    EXPECT_EQ(std::string(m_renderer->GetHistory().GetCell(1, 1)).find("GET /photo.jpg?size=2"), 15u);
}

// GoBack does nothing without an earlier row, first with an empty history and then with a single
// one. After that a position of 345 has to come back with the page.
TEST_F(HtmlRendererTest, GoBackRestoresThePageAndItsScrollPosition)
{
    m_renderer->GoBack();
    EXPECT_EQ(m_renderer->GetHistoryIndex(), -1) << "nothing to go back to";
    m_renderer->Navigate(s_server->Url("/long").c_str());
    // The range has to exceed 345, or the position set below would be clamped and the later
    // comparison fail.
    ASSERT_GT(m_renderer->ScrollMessage(m_render, HTML_GET_VRANGE, 0, 0), 500);
    m_renderer->GoBack();
    EXPECT_EQ(m_renderer->GetHistoryIndex(), 0) << "one row: nothing happens";
    m_renderer->ScrollMessage(m_render, HTML_SET_VSCROLL, 0, 345);
    m_renderer->Navigate(s_server->Url("/page").c_str());
    EXPECT_EQ(m_renderer->ScrollMessage(m_render, HTML_GET_VSCROLL, 0, 0), 0);
    // Leaving a page writes its vertical position as text into cell 2 of its row, which is where
    // GoBack finds it again.
    EXPECT_EQ(std::string(m_renderer->GetHistory().GetCell(0, 2)), "345");
    m_renderer->GoBack();
    EXPECT_EQ(m_renderer->GetHistoryIndex(), 0);
    EXPECT_EQ(m_renderer->ScrollMessage(m_render, HTML_GET_VSCROLL, 0, 0), 345);
    EXPECT_EQ(Text(m_address), s_server->Url("/long"));
}

// The pictures load on other threads and report through messages, so the test pumps until the
// status says Ready. The server's own count shows how many requests ran side by side.
TEST_F(HtmlRendererTest, ThirtyPicturesLoadElevenAtATime)
{
    const size_t before = Logged();
    m_renderer->Navigate(s_server->Url("/pictures?n=30").c_str());
    ASSERT_TRUE(PumpUntil([&] { return std::string(m_renderer->GetStatusText()).rfind("Ready", 0) == 0; }));
    int most = 0, pictures = 0;
    for (const Request& r : Since(before))
        if (r.path.rfind("/pic/", 0) == 0) {
            ++pictures;
            most = std::max(most, r.atOnce);
            EXPECT_EQ(r.referer, s_server->Url("/pictures?n=30")) << "pictures send the page as Referer";
        }
    EXPECT_EQ(pictures, 30);
    EXPECT_LE(most, 11);
    // More than one at a time, so a loader that went strictly one after another would fail here.
    EXPECT_GE(most, 2);
    EXPECT_EQ(std::string(m_renderer->GetStatusText()), "Ready, items:30, images:30, links:0, level:0");
    EXPECT_EQ(g_seen.statusTexts.back(), m_renderer->GetStatusText());
}

// Calls OnImagesLoaded directly, without pictures. Of 25, the reports 10, 20 and 25 ask for a
// relayout and the others just repaint; of 7, each one asks for a relayout.
TEST_F(HtmlRendererTest, PictureReportsInvalidateOrAskForARelayout)
{
    struct Case {
        int total;
        std::vector<int> relayoutAfter;
    } cases[] = {{25, {10, 20, 25}}, {7, {1, 2, 3, 4, 5, 6, 7}}};
    for (const Case& c : cases) {
        for (int k = 1; k <= c.total; ++k) {
            winui::test::PumpAll();
            // A copy taken after pumping, so that leftovers of the previous round do not count
            // towards this one.
            const Seen was = g_seen;
            m_renderer->OnImagesLoaded(k, c.total);
            // The relayout and the paint arrive later as messages, so several rounds are pumped
            // before counting.
            for (int i = 0; i < 3; ++i) {
                winui::test::PumpAll();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            const bool relayout = std::find(c.relayoutAfter.begin(), c.relayoutAfter.end(), k) != c.relayoutAfter.end();
            EXPECT_EQ(g_seen.relayouts - was.relayouts, relayout ? 1 : 0) << k << " of " << c.total;
            // At least one, since the number of paints that a report leads to is not fixed.
            if (!relayout)
                EXPECT_GE(g_seen.paints - was.paints, 1) << k << " of " << c.total;
            EXPECT_EQ(g_seen.statusTexts.back(), k < c.total ? "Loaded Image " + std::to_string(k) + " of " +
                                                                   std::to_string(c.total)
                                                             : std::string("Ready, items:0, images:0, links:0, level:0"));
        }
    }
    m_renderer->ShowReadProgress(5, 0);
    EXPECT_EQ(g_seen.statusTexts.back(), "Reading 5");
    m_renderer->ShowReadProgress(5, 9);
    EXPECT_EQ(g_seen.statusTexts.back(), "Reading 5 of 9");
    const size_t shown = g_seen.statusTexts.size();
    // A count of -1 leaves the status text alone.
    m_renderer->ShowReadProgress(-1, 9);
    EXPECT_EQ(g_seen.statusTexts.size(), shown);
}

// Each case loads a form, fills its controls, submits it and compares the request that arrived.
// Together they cover escaping, an action with its own query, repeated names, unchecked buttons,
// an option's value in place of its text, and a form without controls.
TEST_F(HtmlRendererTest, FormsAreSentAsTheServerReceivesThem)
{
    const std::string base = s_server->Url("/forms.html");
    struct Case {
        std::string html;
        std::function<void(CHtmlRenderer&)> fill;
        std::string method, path, body;
    } cases[] = {
        {"<form action=\"/echo\"><input name=q><input type=submit value=Go></form>",
         [&](CHtmlRenderer&) { SetWindowText(Control(0), "a b&c"); }, "GET", "/echo?q=a+b%26c", ""},
        {"<form action=\"/echo\"><input name=q></form>",
         [&](CHtmlRenderer&) { SetWindowText(Control(0), "\x82\xa0.-_*"); }, "GET", "/echo?q=%82%a0%2e%2d%5f%2a", ""},
        {"<form action=\"/echo?x=1\"><input name=q value=v></form>", nullptr, "GET", "/echo?x=1&q=v", ""},
        {"<form action=\"/echo\"><input type=checkbox name=c value=1><input type=checkbox name=c value=2>"
         "<input type=checkbox name=d value=3><input type=radio name=r value=on></form>",
         [&](CHtmlRenderer&) {
             // Both checked boxes share the name c and are sent one after the other; the unchecked
             // d and r are missing from the query.
             SendMessage(Control(0), BM_SETCHECK, BST_CHECKED, 0);
             SendMessage(Control(1), BM_SETCHECK, BST_CHECKED, 0);
         },
         "GET", "/echo?c=1&c=2", ""},
        {"<form action=\"/echo\" method=post><input name=q><select name=s><option value=a>Apple"
         "<option value=b selected>Pear</select></form>",
         [&](CHtmlRenderer&) { SetWindowText(Control(0), "a b&c"); }, "POST", "/echo", "q=a+b%26c&s=b"},
        {"<form action=\"/echo\"></form>", nullptr, "GET", "/echo", ""},
    };
    for (const Case& c : cases) {
        // Makes new controls for the case, which is why fill runs afterwards and looks them up by
        // row.
        m_renderer->LoadHtmlText(c.html.c_str(), base.c_str());
        if (c.fill)
            c.fill(*m_renderer);
        const size_t before = Logged();
        const int rows = m_renderer->GetHistory().GetRowCount();
        const std::string address = Text(m_address);
        // The form number is given, so SubmitForm does not look at the two button arguments.
        m_renderer->SubmitForm(0, nullptr, 0);
        std::vector<Request> seen = Since(before);
        ASSERT_EQ(seen.size(), 1u) << c.html;
        EXPECT_EQ(seen[0].method, c.method) << c.html;
        EXPECT_EQ(seen[0].path, c.path) << c.html;
        EXPECT_EQ(seen[0].body, c.body) << c.html;
        EXPECT_EQ(m_renderer->GetHistory().GetRowCount(), rows + 1) << c.html;
        if (c.method == "POST") {
            EXPECT_EQ(seen[0].type, "application/x-www-form-urlencoded");
            EXPECT_EQ(std::string(m_renderer->GetHistory().GetCell(rows, 0)), s_server->Url("/echo"));
            EXPECT_EQ(Text(m_address), address) << "a post leaves the address alone";
        }
    }
    // "Submit(0)" as a link target submits the form and adds no row itself.
    m_renderer->LoadHtmlText("<form action=\"/echo\"><input name=q value=z></form>", base.c_str());
    size_t before = Logged();
    const int rows = m_renderer->GetHistory().GetRowCount();
    m_renderer->Navigate("Submit(0)");
    ASSERT_EQ(Since(before).size(), 1u);
    EXPECT_EQ(Since(before)[0].path, "/echo?q=z");
    EXPECT_EQ(m_renderer->GetHistory().GetRowCount(), rows + 1);

    // A clicked button that is not a form's submit button sends nothing.
    m_renderer->LoadHtmlText("<form action=\"/echo\"><input name=q value=z><input type=submit value=Go></form>",
                             base.c_str());
    before = Logged();
    // Row 0 is a text field and m_back is not in the table at all, so in both calls the form stays
    // -1 and SubmitForm returns.
    m_renderer->SubmitForm(-1, Control(0), GetDlgCtrlID(Control(0)));
    m_renderer->SubmitForm(-1, m_back, 0);
    EXPECT_EQ(Since(before).size(), 0u);
    // The submit button finds its form but adds nothing to the query itself, as kind 1 is skipped.
    m_renderer->SubmitForm(-1, Control(1), GetDlgCtrlID(Control(1)));
    ASSERT_EQ(Since(before).size(), 1u);
    EXPECT_EQ(Since(before)[0].path, "/echo?q=z");
}

TEST_F(HtmlRendererTest, FormControlsAreRealWindowsNumberedFromOne)
{
    const char* page = "<form action=\"/echo\"><input name=a value=x><input type=password name=p value=secret>"
                       "<textarea name=t cols=20 rows=3>text</textarea><select name=s><option value=a>Apple"
                       "<option value=b>Pear</select><input type=radio name=r value=yes></form>";
    // The second round shows that the numbers start from 1 again after a reload and do not go on
    // from 6.
    for (int round = 0; round < 2; ++round) {
        m_renderer->LoadHtmlText(page, s_server->Url("/").c_str());
        const CHtmlStringTable& controls = m_renderer->GetControls();
        ASSERT_EQ(controls.GetRowCount(), 5);
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(GetDlgCtrlID(Control(r)), r + 1) << "round " << round;
        EXPECT_EQ(m_renderer->GetForms().GetRowCount(), 1);
        EXPECT_EQ(std::string(m_renderer->GetForms().GetCell(0, 0)), s_server->Url("/echo"));
        EXPECT_EQ(std::string(controls.GetCell(3, 3)), "4");
        EXPECT_EQ(std::string(controls.GetCell(4, 4)), "yes");
        // SubmitForm relies on this, as it reads the value of a checked radio button from its
        // window text.
        EXPECT_EQ(Text(Control(4)), "yes") << "a radio button's text is its value";
    }
    HWND password = Control(1), area = Control(2), list = Control(3);
    EXPECT_TRUE(GetWindowLong(password, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(Text(password), "secret");
    EXPECT_TRUE(GetWindowLong(area, GWL_STYLE) & ES_MULTILINE);
    EXPECT_TRUE(GetWindowLong(area, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ((HGDIOBJ)SendMessage(area, WM_GETFONT, 0, 0), GetStockObject(ANSI_FIXED_FONT));
    EXPECT_EQ((HGDIOBJ)SendMessage(password, WM_GETFONT, 0, 0), GetStockObject(ANSI_VAR_FONT));
    EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 2);
    // The item data is the option's value, which SubmitForm sends in place of the visible text.
    EXPECT_STREQ(reinterpret_cast<const char*>(SendMessage(list, CB_GETITEMDATA, 1, 0)), "b");
    // Layout placed and showed every control at its element.
    EXPECT_TRUE(IsWindowVisible(password));
    int placed = 0;
    // A std::function, because the lambda calls itself for the children.
    std::function<void(CHtmlElement* const*, int)> walk = [&](CHtmlElement* const* list, int count) {
        for (int i = 0; i < count; ++i) {
            const CHtmlElement* e = list[i];
            // An id of -1 marks an element without a control.
            if (e->m_controlId != -1) {
                RECT r{}, origin{};
                GetWindowRect(e->m_control, &r);
                GetWindowRect(m_render, &origin);
                // Both rectangles are in screen coordinates, so the difference is the place within
                // the render window, which has to match the layout.
                EXPECT_EQ(r.left - origin.left, e->m_x) << e->m_controlId;
                EXPECT_EQ(r.top - origin.top, e->m_y) << e->m_controlId;
                EXPECT_EQ(GetDlgCtrlID(e->m_control), e->m_controlId);
                ++placed;
            }
            walk(e->m_children, e->m_childCount);
        }
    };
    walk(m_renderer->GetDocument()->GetElements(), m_renderer->GetDocument()->GetElementCount());
    // Without this count the walk could pass by finding no controls at all.
    EXPECT_EQ(placed, 5);
    winui::test::Grab(m_owner, winui::test::GrabPath("HtmlRenderer_FormControls"));
    // The option copies are freed once, also when the lists died before.
    DestroyWindow(list);
    m_renderer->DestroyControls();
    EXPECT_EQ(m_renderer->GetControls().GetRowCount(), 0);
    EXPECT_EQ(m_renderer->GetForms().GetRowCount(), 0);
    EXPECT_FALSE(IsWindow(password));
}

// The probe reports the redirect itself, with the 5 bytes of its body and the Location as sent. A
// host that is not loopback gives no output.
TEST_F(HtmlRendererTest, TheProbeFetchesUnderTheLoopbackPolicy)
{
    const std::string out = htmltest::CommandOutput(kHtmlprobe + " fetch '" + s_server->Url("/redirect?to=/x") + "'");
    EXPECT_EQ(out, "status 302\nlength 5\nlocation /x\n");
    EXPECT_EQ(htmltest::CommandOutput(kHtmlprobe + " fetch http://host.invalid/ 2>/dev/null"), "");
}

// libcurl and the libraries it needs are loaded by the first request only: a
// page laid out or dumped without one never maps them.
TEST_F(HtmlRendererTest, OnlyAFetchLoadsTheTransferLibrary)
{
    const std::string page = s_dir->File("plain.html");
    {
        std::ofstream(page) << "<p>one <a href=\"http://127.0.0.1/x\">two</a><img src=\"http://127.0.0.1/i.gif\">";
    }
    // LD_DEBUG=files makes the dynamic linker name the libraries it loads on standard error.
    const std::string loads = "LD_DEBUG=files " + kHtmlprobe;
    // The order of the redirections matters: standard error goes into the pipe first, and then
    // standard output is thrown away, so grep sees the linker's lines alone.
    const std::string curl = " 2>&1 >/dev/null | grep -q 'file=libcurl' && echo loaded || echo not loaded";
    EXPECT_EQ(htmltest::CommandOutput(loads + " text '" + page + "' --width 300" + curl), "not loaded\n");
    EXPECT_EQ(htmltest::CommandOutput(loads + " dump '" + page + "'" + curl), "not loaded\n");
    EXPECT_EQ(htmltest::CommandOutput(loads + " fetch '" + s_server->Url("/redirect?to=/x") + "'" + curl), "loaded\n");
}

TEST_F(HtmlRendererTest, UnderNoneNothingIsFetchedAndFileUrlsNeverAre)
{
    SetFetchPolicy(FETCH_POLICY_NONE);
    std::string page = "<html><body background=\"http://a.invalid/back.gif\"><frameset><frame src=\"http://b.invalid/"
                       "f.html\"></frameset>";
    for (int i = 0; i < 50; ++i)
        page += "<img src=\"http://p" + std::to_string(i) + ".invalid/i.gif\">";
    page += "<a href=\"file:///etc/hostname\">local</a><a href=\"/etc/passwd\">relative</a>"
            "<form action=\"http://f.invalid/post\" method=post><input name=q value=1></form></body></html>";
    m_renderer->LoadHtmlText(page.c_str(), "");
    // Refused pictures have to count as finished, or the status would not reach Ready.
    ASSERT_TRUE(PumpUntil([&] { return std::string(m_renderer->GetStatusText()).rfind("Ready", 0) == 0; }));
    m_renderer->SubmitForm(0, nullptr, 0);
    for (const char* url : {"http://x.invalid/", "https://127.0.0.1/", "ftp://127.0.0.1/", "file:///etc/hostname",
                            "relative.html", "/etc/passwd", "about:blank"}) {
        m_renderer->Navigate(url);
        EXPECT_EQ(m_renderer->GetHistory().GetRowCount(), 0) << url;
    }
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);

    // res:// pages come from the program's own RT_HTML resources.
    static const char kAbout[] = "<html><title>About</title><body>built in</body></html>";
    static const ResourceEntry kResources[] = {
        {RT_HTML, "ABOUT.HTM", 0, reinterpret_cast<const BYTE*>(kAbout), (DWORD)strlen(kAbout)}};
    RegisterResourceTable(kResources, 1);
    // The resource is named ABOUT.HTM, so the look-up has to ignore case.
    m_renderer->Navigate("res://about.htm");
    // Can go at once, because FetchResource handed out a copy and not the table's own bytes.
    UnregisterResourceTable(kResources);
    ASSERT_EQ(m_renderer->GetHistory().GetRowCount(), 1);
    EXPECT_EQ(std::string(m_renderer->GetHistory().GetCell(0, 0)), "res://about.htm");
    EXPECT_EQ(Text(m_owner), "About");
    m_renderer->Navigate("res://missing.htm");
    EXPECT_EQ(m_renderer->GetHistory().GetRowCount(), 1);

    // file: is refused at every level, and loopback stays on loopback.
    for (int policy : {FETCH_POLICY_NONE, FETCH_POLICY_LOOPBACK, FETCH_POLICY_NETWORK}) {
        SetFetchPolicy(policy);
        for (const char* url : {"file:///etc/hostname", "FILE:///etc/hostname", "file://localhost/etc/hostname"}) {
            EXPECT_FALSE(IsFetchAllowed(url)) << url;
            m_renderer->Navigate(url);
            EXPECT_EQ(m_renderer->GetHistory().GetRowCount(), 1) << url << " under " << policy;
        }
    }
    SetFetchPolicy(FETCH_POLICY_LOOPBACK);
    // These only resemble loopback: user information before the real host, a shortened address, a
    // private address, and a name that merely begins like the address.
    for (const char* url : {"http://example.invalid/", "http://127.0.0.1@example.invalid/", "http://127.1/",
                            "http://10.0.0.1/", "http://127.0.0.1.invalid/"})
        EXPECT_FALSE(IsFetchAllowed(url)) << url;
    for (const char* url : {"http://127.0.0.1/", "http://127.3.4.5:99/x", "http://localhost/", "http://[::1]:80/"})
        EXPECT_TRUE(IsFetchAllowed(url)) << url;
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);
    // Over-long URLs fail as fetches.
    m_renderer->Navigate(s_server->Url("/page?" + std::string(2100, 'q')).c_str());
    EXPECT_EQ(m_renderer->GetHistory().GetRowCount(), 1);
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);
}

// Needs no window, since UrlEncode is static. The bytes from 0x80 up show that they are read
// unsigned, and the line feed that a small value keeps its leading zero: %0a.
TEST(HtmlRendererUrlEncode, LettersAndDigitsStayBlanksBecomePlus)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b&c", "a+b%26c"}, {"AZaz09", "AZaz09"}, {"", ""}, {"\x82\xa0", "%82%a0"}, {"x.y-z_*", "x%2ey%2dz%5f%2a"},
        {"\xff\n", "%ff%0a"},
    };
    for (const Case& c : cases) {
        char* encoded = CHtmlRenderer::UrlEncode(c.in);
        EXPECT_STREQ(encoded, c.out) << c.in;
        free(encoded);
    }
}

TEST_F(HtmlRendererTest, ACancelledFetchEndsWithinAFewPolls)
{
    // The layer directly: a request whose flag is raised while it waits.
    std::atomic<int> cancel{0};
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = 1;
    });
    const auto start = std::chrono::steady_clock::now();
    HINTERNET session = InternetOpen(kHtmlUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET request;
    {
        // The inner block ends the scope with the request, while cancel is still alive.
        CInternetRequestScope scope(&cancel, 0);
        request = InternetOpenUrl(session, s_server->Url("/slow").c_str(), nullptr, 0, 0, 0);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    raiser.join();
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_OPERATION_CANCELLED);
    // The flag goes up after 100 ms; the rest is room for the layer to notice it, still far below
    // the server's 3 seconds.
    EXPECT_LT(took, std::chrono::milliseconds(100 + 200 + 300)) << "the server answers after 3 s";
    EXPECT_TRUE(InternetCloseHandle(session));
    EXPECT_FALSE(InternetCloseHandle(session)) << "a closed handle fails safely";

    // The renderer: deleting it while a picture loads ends the fetch.
    const std::string page = "<img src=\"" + s_server->Url("/slow") + "\">";
    const size_t before = Logged();
    m_renderer->LoadHtmlText(page.c_str(), "");
    // The server has logged the request, so the fetch is certainly waiting for its answer when the
    // renderer is deleted.
    ASSERT_TRUE(PumpUntil([&] { return Since(before).size() == 1; }, 5));
    const auto gone = std::chrono::steady_clock::now();
    m_renderer.reset();
    // Deleting the renderer must not wait for the 3 seconds of the answer, so the loader's cancel
    // flag has to take effect.
    EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::milliseconds(1500));
}

// Covers the calls that QueryHeader and ReadAnswer build on: the size reported for a small buffer,
// the length after success, and reading until a call succeeds with zero bytes.
TEST_F(HtmlRendererTest, TheLayerAnswersHeadersAsTextAndReadsInPieces)
{
    HINTERNET session = InternetOpen("probe", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET request =
        InternetOpenUrl(session, s_server->Url("/redirect?to=../there/x").c_str(), "Referer: r\r\n", (DWORD)-1, 0, 0);
    ASSERT_NE(request, nullptr);
    char small[4];
    DWORD n = sizeof small;
    EXPECT_FALSE(HttpQueryInfo(request, HTTP_QUERY_LOCATION, small, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    // After the failure n is the size needed, terminator included: 10 characters and 1. After the
    // success below it is 10, which the resize uses.
    EXPECT_EQ(n, strlen("../there/x") + 1);
    std::string location(n, '\0');
    ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_LOCATION, location.data(), &n, nullptr));
    location.resize(n);
    EXPECT_EQ(location, "../there/x") << "as sent, unresolved";
    char length[32];
    // Set again before each query, because the call overwrites it with the length of its result.
    n = sizeof length;
    ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_CONTENT_LENGTH, length, &n, nullptr));
    EXPECT_STREQ(length, "5");
    std::string body;
    char piece[2];
    DWORD got = 0;
    while (InternetReadFile(request, piece, sizeof piece, &got) && got)
        body.append(piece, got);
    EXPECT_EQ(body, "moved");
    EXPECT_FALSE(InternetReadFile(session, piece, sizeof piece, &got)) << "a session is no request";
    InternetCloseHandle(request);
    // A chunked answer has no length.
    request = InternetOpenUrl(session, s_server->Url("/chunked").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(request, nullptr);
    n = sizeof length;
    EXPECT_FALSE(HttpQueryInfo(request, HTTP_QUERY_CONTENT_LENGTH, length, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_HEADER_NOT_FOUND);
    InternetCloseHandle(request);
    InternetCloseHandle(session);
    // The last request was made without headers, so the Referer of the first one must not have
    // stayed with the session.
    EXPECT_EQ(s_server->Log().back().referer, "");
}

// The current URL is set through a navigation with a line break in it. A picture fetch from
// another thread then sends that URL as Referer, which has to arrive as a single line and without
// a cookie.
TEST_F(HtmlRendererTest, LineBreaksInTheCurrentUrlMakeNoHeaderLines)
{
    m_renderer->Navigate(s_server->Url("/page\r\nCookie: injected").c_str());
    // Counted after the navigation, so that just the picture fetch is looked at.
    const size_t before = Logged();
    std::thread loader([&] {
        int length = 0;
        free(m_renderer->FetchUrl(s_server->Url("/page").c_str(), &length));
    });
    loader.join();
    std::vector<Request> seen = Since(before);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cookie, "");
    EXPECT_EQ(seen[0].referer.find('\n'), std::string::npos);
}
