/*
 * Loads pages into one document and keeps the windows around it in step: history, address and
 * status texts, scroll position and cursor. A load destroys the old controls, parses the text and
 * lays it out for the client area; a scroll position, where one is set, comes after that. A
 * history row holds the URL, the page text and, once Navigate has moved on from it, the vertical
 * scroll position, so GoBack needs no fetch. The current URL is shared between threads under a
 * mutex, and status texts from other threads reach the UI thread through a message-only window.
 */
#include "html/HtmlRenderer.h"

#include "html/HtmlText.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

const char kHtmlUserAgent[] = "Corvessa HTML Preview/1.0";

namespace {

// "ＭＳ ゴシック" in code page 932.
const char kRendererFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kPosterClass[] = "CorvessaHtmlStatusPoster";
constexpr UINT kPostedStatus = WM_USER + 100;

// Runs on the thread that made the poster. wParam carries a malloc'd text that now belongs to this
// procedure, so it is freed even when the status window has gone in the meantime.
LRESULT CALLBACK PosterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPostedStatus) {
        char* text = reinterpret_cast<char*>(wParam);
        HWND status = reinterpret_cast<HWND>(lParam);
        if (text && IsWindow(status))
            SetWindowText(status, text);
        free(text);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND CreatePoster()
{
    // The class is registered once per process, by the first call; later renderers reuse the
    // result. After a failed registration no poster is made, and ShowStatus then drops texts from
    // other threads.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = PosterProc;
        wc.lpszClassName = kPosterClass;
        return RegisterClass(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowEx(0, kPosterClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}


} // namespace

// The constructing thread is remembered as the UI thread: ShowStatus and ScrollPosition compare
// against it, so a renderer must be made on the thread that owns its windows.
CHtmlRenderer::CHtmlRenderer(HWND renderWindow, HWND ownerWindow, HWND statusWindow, HWND addressWindow,
                             HWND backButton)
    : m_renderWindow(renderWindow), m_ownerWindow(ownerWindow), m_statusWindow(statusWindow),
      m_addressWindow(addressWindow), m_backButton(backButton), m_document(nullptr), m_backBuffer(nullptr),
      m_anchorX(0), m_anchorY(0), m_pointX(0), m_pointY(0), m_hoveredLink(nullptr), m_navigating(0),
      m_fontHeight(15), m_fontFace{}, m_scrollStates(nullptr), m_scrollStateCount(0),
      m_uiThread(std::this_thread::get_id()), m_statusPoster(nullptr)
{
    m_document = new CHtmlDocument(this, 0);
    strcpy(m_fontFace, kRendererFace);
    if (m_statusWindow)
        m_statusPoster = CreatePoster();
}

CHtmlRenderer::~CHtmlRenderer()
{
    DestroyControls();
    if (m_backBuffer)
        DeleteObject(m_backBuffer);
    // Stops the loaders and waits for them.
    delete m_document;
    m_document = nullptr;
    free(m_hoveredLink);
    ScrollMessage(nullptr, 0, 0, 0);
    if (m_statusPoster) {
        // Texts still on their way are dropped.
        MSG msg;
        // The document is gone by now, so its loaders can post nothing more. Each queued text is
        // owned by its message and would leak if the window were destroyed with the message
        // unread.
        while (PeekMessage(&msg, m_statusPoster, kPostedStatus, kPostedStatus, PM_REMOVE))
            free(reinterpret_cast<char*>(msg.wParam));
        DestroyWindow(m_statusPoster);
    }
}

// Answers a copy made under the lock, so the caller's string stays valid while another thread sets
// a new URL.
std::string CHtmlRenderer::GetCurrentUrl() const
{
    std::lock_guard<std::mutex> lock(m_urlMutex);
    return m_currentUrl;
}

void CHtmlRenderer::SetCurrentUrl(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_urlMutex);
    m_currentUrl = url;
}

// The text must not be null. Another thread posts a copy, since its own buffer may be gone before
// the message is handled; the copy passes to PosterProc, or is freed here when it cannot be
// posted.
void CHtmlRenderer::ShowStatus(const char* text)
{
    if (!m_statusWindow)
        return;
    if (std::this_thread::get_id() == m_uiThread) {
        SetWindowText(m_statusWindow, text);
        return;
    }
    char* copy = strdup(text);
    if (!copy)
        return;
    if (!m_statusPoster || !PostMessage(m_statusPoster, kPostedStatus, (WPARAM)copy, (LPARAM)m_statusWindow))
        free(copy);
}

// Leaves the control and form tables alone, so callers run DestroyControls first; otherwise the
// new page's forms would be numbered after the old ones.
void CHtmlRenderer::LoadPage(const char* text, const char* baseUrl)
{
    m_document->LoadHtml(text ? text : "", m_fontFace, m_fontHeight, 0, baseUrl ? baseUrl : "");
}

void CHtmlRenderer::AppendHistory(const char* url, const char* page)
{
    const int row = m_history.AppendRow() - 1;
    m_history.AddToRow(row, url ? url : "");
    m_history.AddToRow(row, page ? page : "");
}

void CHtmlRenderer::ShowParseProgress(int kind, int position, int total)
{
    if (kind != 0)
        return;
    char text[64];
    snprintf(text, sizeof text, "%s %d of %d", "Parsing", position, total);
    ShowStatus(text);
}

void CHtmlRenderer::Navigate(const char* url)
{
    if (!url)
        url = "";
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // Cleared so that ShowLinkStatus does not bring back the previous page's summary while the new
    // one loads.
    m_statusText.clear();
    // The form index follows the seven characters of the prefix, so "Submit(2)" sends form 2. This
    // returns before the history is touched.
    if (strncasecmp(url, "Submit(", 7) == 0) {
        SubmitForm(atoi(url + 7), nullptr, 0);
        return;
    }
    // Keeps the scroll position of the page being left in cell 2 of its row. A row left for the
    // first time has two cells and gets a third; one reached again through GoBack already has it,
    // and it is overwritten.
    if (m_history.GetRowCount() > 0) {
        const int last = m_history.GetRowCount() - 1;
        const std::string position = std::to_string(ScrollPosition(true));
        if (m_history.GetRow(last)->GetCount() == 2)
            m_history.AddToRow(last, position.c_str());
        else
            m_history.SetCell(last, 2, position.c_str());
    }
    // Only the text after the last dot counts: "a.JPG" is shown as a picture, while "a.jpg?x=1"
    // ends in "jpg?x=1" and is fetched as a page.
    const char* dot = strrchr(url, '.');
    if (dot && (strcasecmp(dot + 1, "jpg") == 0 || strcasecmp(dot + 1, "gif") == 0 ||
                strcasecmp(dot + 1, "png") == 0)) {
        if (m_addressWindow)
            SetWindowText(m_addressWindow, url);
        // The picture gets a small page of its own. Escaping keeps a quote in the URL from ending
        // the src attribute early.
        const std::string page =
            std::string("<body bgcolor=ffff00><img src=\"") + EscapeHtmlMarkup(url) + "\"></body>";
        AppendHistory(url, page.c_str());
        DestroyControls();
        LoadPage(page.c_str(), "");
    } else {
        if (m_statusWindow)
            SetWindowText(m_statusWindow, "From Internet");
        const std::string copy = url;
        int length = 0;
        m_navigating = 1;
        char* data = FetchUrl(copy.c_str(), &length);
        m_navigating = 0;
        if (data) {
            // Read after the fetch, so that the history, the base for relative links and the
            // address window all get the same value.
            const std::string current = GetCurrentUrl();
            AppendHistory(current.c_str(), data);
            if (m_backButton)
                EnableWindow(m_backButton, m_history.GetRowCount() > 1);
            DestroyControls();
            LoadPage(data, current.c_str());
            if (m_addressWindow)
                SetWindowText(m_addressWindow, current.c_str());
            free(data);
        } else {
            // A failed fetch shows an empty page and adds no history row.
            DestroyControls();
            LoadPage("", "");
            if (m_addressWindow)
                SetWindowText(m_addressWindow, "");
        }
    }
    // The layout comes first because it reports the new content size to the scroll state; only
    // then are both bars put back to the start.
    Relayout();
    SetScrollPosition(false, 0);
    SetScrollPosition(true, 0);
    if (m_renderWindow) {
        SetFocus(m_renderWindow);
        InvalidateRect(m_renderWindow, nullptr, FALSE);
        UpdateWindow(m_renderWindow);
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void CHtmlRenderer::GoBack()
{
    if (m_history.GetRowCount() < 2)
        return;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The last row is the page on show, so the target is the one before it: with three rows, row 1
    // is loaded and row 2 removed.
    const int row = m_history.GetRowCount() - 2;
    const std::string page = m_history.GetCell(row, 1);
    const std::string url = m_history.GetCell(row, 0);
    DestroyControls();
    LoadPage(page.c_str(), url.c_str());
    if (m_addressWindow)
        SetWindowText(m_addressWindow, url.c_str());
    Relayout();
    // Cell 2 was written when Navigate left this page. It is applied after Relayout, when the
    // scroll state has the restored page's size.
    SetScrollPosition(true, atoi(m_history.GetCell(row, 2)));
    m_history.RemoveRow(m_history.GetRowCount() - 1);
    if (m_renderWindow) {
        InvalidateRect(m_renderWindow, nullptr, FALSE);
        UpdateWindow(m_renderWindow);
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void CHtmlRenderer::LoadHtmlText(const char* text, const char* baseUrl)
{
    DestroyControls();
    LoadPage(text, baseUrl);
    Relayout();
}

void CHtmlRenderer::Relayout()
{
    // The rectangle goes into Layout as the client area, and its right and bottom edges are then
    // passed on as the content size. Without a render window it starts out empty.
    RECT rect{0, 0, 0, 0};
    if (m_renderWindow)
        GetClientRect(m_renderWindow, &rect);
    m_document->Layout(&rect);
    ScrollMessage(m_renderWindow, HTML_SET_CONTENT_SIZE, (WPARAM)rect.right, (LPARAM)rect.bottom);
}

void CHtmlRenderer::CopySelection()
{
    m_document->CopySelection();
}

void CHtmlRenderer::ShowReadProgress(int received, int total)
{
    if (received < 0)
        return;
    char text[64];
    // Without a positive total the length is unknown, and only the bytes received so far are
    // shown.
    if (total > 0)
        snprintf(text, sizeof text, "Reading %d of %d", received, total);
    else
        snprintf(text, sizeof text, "Reading %d", received);
    ShowStatus(text);
}

int ReadProgressCallback(int received, int total, CHtmlRenderer* renderer)
{
    if (renderer)
        renderer->ShowReadProgress(received, total);
    return 1;
}

void CHtmlRenderer::ShowLinkStatus(BOOL overLink, const char* url)
{
    if (!url)
        url = "";
    // The old link is repainted before its text is freed, and only when the URL changes. A null
    // URL counts as the empty one.
    if (!m_hoveredLink || strcmp(m_hoveredLink, url) != 0) {
        if (m_hoveredLink) {
            m_document->RepaintLink(m_hoveredLink);
            free(m_hoveredLink);
        }
        m_hoveredLink = strdup(url);
    }
    if (overLink) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        m_document->RepaintLink(url);
        ShowStatus(url);
    } else {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        ShowStatus(m_statusText.c_str());
    }
}

void CHtmlRenderer::SetTitle(const char* text)
{
    if (m_ownerWindow)
        SetWindowText(m_ownerWindow, text ? text : "");
}

void CHtmlRenderer::OnImagesLoaded(int finished, int total)
{
    // Finds the largest power of ten below the total, at least 1, to space out the costly layouts.
    // With 250 pictures step runs 10, 100, 1000 and ends at 100, so layouts follow pictures 100,
    // 200 and 250 and the others only repaint; with 10 or fewer each one brings a layout. The
    // INT_MAX test keeps the multiplication from overflowing.
    int step = 10;
    while (step < total && step <= INT_MAX / 10)
        step *= 10;
    step /= 10;
    if (finished < total && finished % step != 0) {
        if (m_renderWindow)
            InvalidateRect(m_renderWindow, nullptr, FALSE);
    } else if (m_renderWindow) {
        PostMessage(m_renderWindow, HTML_RELAYOUT, 0, 0);
    }
    char text[160];
    if (finished < total) {
        snprintf(text, sizeof text, "Loaded Image %d of %d", finished, total);
        ShowStatus(text);
    } else {
        int items = 0, images = 0, links = 0, level = 0;
        m_document->GetStatistics(&items, &images, &links, &level);
        snprintf(text, sizeof text, "Ready, items:%d, images:%d, links:%d, level:%d", items, images, links, level);
        // Kept so that ShowLinkStatus can restore the summary when the mouse leaves a link.
        m_statusText = text;
        ShowStatus(text);
    }
}

void CHtmlRenderer::InvalidateDocRect(const RECT* rect)
{
    if (!rect || !m_renderWindow)
        return;
    // Document coordinates less the scroll position give window coordinates: a top edge of 500
    // with the page scrolled by 480 lands at 20.
    const int h = ScrollPosition(false), v = ScrollPosition(true);
    RECT r{rect->left - h, rect->top - v, rect->right - h, rect->bottom - v};
    InvalidateRect(m_renderWindow, &r, FALSE);
}

int CHtmlRenderer::ScrollPosition(bool vertical)
{
    // The scroll states are read on the UI thread only; other threads get 0.
    if (std::this_thread::get_id() != m_uiThread)
        return 0;
    return (int)ScrollMessage(m_renderWindow, vertical ? HTML_GET_VSCROLL : HTML_GET_HSCROLL, 0, 0);
}

void CHtmlRenderer::SetScrollPosition(bool vertical, int position)
{
    ScrollMessage(m_renderWindow, vertical ? HTML_SET_VSCROLL : HTML_SET_HSCROLL, 0, (LPARAM)position);
}

// Works byte by byte, which is sound for code page 932 too: its trail bytes start at 0x40, above
// all four characters replaced here. Null gives an empty string.
std::string EscapeHtmlMarkup(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += *p;
        }
    }
    return out;
}
