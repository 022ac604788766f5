// A small browser on one window of its host: it owns the document, the
// history of the pages shown, the form controls of the current page and the
// scroll state, fetches pages and pictures under the fetch policy and sends
// forms. The owner, status, address and back windows may be absent.
#pragma once

#include "html/HtmlDocument.h"
#include "html/HtmlRendererBase.h"
#include "html/HtmlStringTable.h"

#include "platform/win32/Win32Types.h"
#include "platform/winui/WinUser.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Requests of the scroll state (the window's messages of the same codes).
#define HTML_SET_CONTENT_SIZE (WM_USER + 1)
#define HTML_SET_HSCROLL (WM_USER + 2)
#define HTML_SET_VSCROLL (WM_USER + 3)
#define HTML_GET_HSCROLL (WM_USER + 4)
#define HTML_GET_VSCROLL (WM_USER + 5)
#define HTML_GET_HRANGE (WM_USER + 6)
#define HTML_GET_VRANGE (WM_USER + 7)
#define HTML_CONTENT_MOVED (WM_USER + 9)
#define HTML_RELAYOUT (WM_USER + 22)

// Most bytes of a page and of a picture a fetch takes.
constexpr size_t kHtmlMaxPageBytes = 16u << 20;
constexpr size_t kHtmlMaxPictureBytes = 10u << 20;
// Redirects one navigation follows.
constexpr int kHtmlMaxRedirects = 10;

// The User-Agent text of every request.
extern const char kHtmlUserAgent[];

struct CHtmlScrollState {
    int m_hRange;
    int m_vRange;
    int m_hPos;
    int m_vPos;
    int m_hThumbScale;
    int m_vThumbScale;
    int m_hLine;
    int m_vLine;
    int m_contentWidth;
    int m_contentHeight;
    int m_busy;
    HWND m_window;
    int m_drag;
};

class CHtmlRenderer : public CHtmlRendererBase {
public:
    CHtmlRenderer(HWND renderWindow, HWND ownerWindow, HWND statusWindow, HWND addressWindow, HWND backButton);
    ~CHtmlRenderer() override;
    CHtmlRenderer(const CHtmlRenderer&) = delete;
    CHtmlRenderer& operator=(const CHtmlRenderer&) = delete;

    // The fourteen host slots.
    void ShowParseProgress(int kind, int position, int total) override;
    void Navigate(const char* url) override;
    void ShowLinkStatus(BOOL overLink, const char* url) override;
    void SetTitle(const char* text) override;
    char* FetchUrl(const char* url, int* length) override;
    void OnImagesLoaded(int finished, int total) override;
    int BeginForm(const char* action, const char* method) override;
    HWND CreateEditControl(int limit, int maxLength, int width, int height, const char* text, BOOL multiLine,
                           const char* name, int form, BOOL password) override;
    HWND CreateSubmitButton(int width, int height, const char* label, const char* name, int form) override;
    HWND CreateRadioButton(int width, int height, const char* value, const char* name, int form) override;
    HWND CreateCheckBox(int width, int height, const char* value, const char* name, int form) override;
    HWND CreateSelectList(int width, int height, CHtmlStringTable* options, int selected, const char* name,
                          int form) override;
    void MoveControl(HWND control, int x, int y) override;
    void InvalidateDocRect(const RECT* rect) override;

    void LoadHtmlText(const char* text, const char* baseUrl);
    void GoBack();
    int GetHistoryIndex() const { return m_history.GetRowCount() - 1; }
    void Relayout();
    void CopySelection();
    void ShowReadProgress(int received, int total);
    // Every message of the render window: 0 asks the host for its default
    // processing, anything else is the message's result.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The scroll state machine of a window (its requests HTML_SET_CONTENT_SIZE
    // to HTML_GET_VRANGE, the bars, the wheel, drag scrolling); a null window
    // and zeros delete every state.
    LRESULT ScrollMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The scroll state of a window, if it has one.
    const CHtmlScrollState* GetScrollState(HWND window) { return FindState(window, false); }
    // Sets a bar's page (1 to 99 percent); answers the thumb scale, 100 - page.
    static int SetScrollPage(HWND window, int bar, int page);

    // Form submission; form -1: the form of the submit button control with
    // the given id.
    void SubmitForm(int form, HWND control, int controlId);
    char* PostForm(const char* url, const char* body, int* length);
    // Letters and digits kept, blank to "+", every other byte "%xx".
    static char* UrlEncode(const char* text);
    void DestroyControls();

    CHtmlDocument* GetDocument() { return m_document; }
    const CHtmlStringTable& GetHistory() const { return m_history; }
    const CHtmlStringTable& GetControls() const { return m_controls; }
    const CHtmlStringTable& GetForms() const { return m_forms; }
    std::string GetCurrentUrl() const;
    const char* GetStatusText() const { return m_statusText.c_str(); }

private:
    void LoadPage(const char* text, const char* baseUrl);
    void AppendHistory(const char* url, const char* page);
    int ScrollPosition(bool vertical);
    void SetScrollPosition(bool vertical, int position);
    CHtmlScrollState* FindState(HWND window, bool create);
    CHtmlScrollState* AppendState(HWND window);
    void DropStates(HWND window);
    // Recomputes the ranges, bars and pages for a client size.
    void SizeState(CHtmlScrollState* s, int clientWidth, int clientHeight);
    // WM_USER+9 and ScrollWindow by (dx, dy).
    void MoveContent(CHtmlScrollState* s, int dx, int dy);
    // Selection drags: automatic scrolling against the client rectangle.
    void AutoScroll(HWND window);
    void ReplaceBackBuffer(HWND window);
    void SetCurrentUrl(const std::string& url);
    // Sets the status window's text; from another thread the text is posted.
    void ShowStatus(const char* text);
    HWND AddControl(const char* className, DWORD exStyle, DWORD style, const char* text, int width, int height,
                    const char* name, int form, const char* kind, const char* value);
    // One request; Location (unresolved) in *location for navigations.
    char* FetchOnce(const std::string& url, bool navigation, int* length, std::string* location);
    char* FetchResource(const char* url, bool navigation, int* length);

    HWND m_renderWindow;
    HWND m_ownerWindow;
    HWND m_statusWindow;
    HWND m_addressWindow;
    HWND m_backButton;
    std::string m_currentUrl;
    std::string m_statusText;
    CHtmlStringTable m_history;
    CHtmlDocument* m_document;
    HBITMAP m_backBuffer;
    int m_anchorX, m_anchorY, m_pointX, m_pointY;
    CHtmlStringTable m_controls;
    CHtmlStringTable m_forms;
    char* m_hoveredLink;
    int m_navigating;
    int m_fontHeight;
    char m_fontFace[52];
    CHtmlScrollState** m_scrollStates;
    int m_scrollStateCount;

    // The current URL is read by loader threads for the Referer.
    mutable std::mutex m_urlMutex;
    std::thread::id m_uiThread;
    // Receives status texts posted from loader threads.
    HWND m_statusPoster;
    // The option values of the select lists, each freed once.
    std::vector<char*> m_optionValues;
};

// The text with '"', '<', '>' and '&' as character references: safe as page
// text and inside a quoted attribute.
std::string EscapeHtmlMarkup(const char* text);

// A progress callback: ShowReadProgress on the renderer; answers 1.
int ReadProgressCallback(int received, int total, CHtmlRenderer* renderer);
