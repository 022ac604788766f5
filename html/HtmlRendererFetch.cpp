// Fetching pages and pictures, posting forms, and collecting a form's
// values from its controls.
#include "html/HtmlRenderer.h"

#include "html/HtmlImageCache.h"

#include "platform/win32/Internet.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Modules.h"
#include "platform/win32/Resources.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/WinUser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

namespace {

constexpr DWORD kGetFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES;

// A header of the answer as text; empty when absent.
std::string QueryHeader(HINTERNET request, DWORD which)
{
    // The first try offers 64 bytes. When that is too small, the call puts the needed size,
    // terminator included, into length for a second try. After success length counts the text
    // without its terminator, which the final resize relies on.
    std::string value(64, '\0');
    DWORD length = (DWORD)value.size();
    if (!HttpQueryInfo(request, which, value.data(), &length, nullptr)) {
        // A header longer than four times the URL limit counts as absent, which bounds the
        // allocation below.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length > kInternetMaxUrlLength * 4)
            return std::string();
        value.assign(length, '\0');
        if (!HttpQueryInfo(request, which, value.data(), &length, nullptr))
            return std::string();
    }
    value.resize(length);
    return value;
}

// Reads the whole answer into an owned NUL-terminated buffer, at most limit
// bytes; progress after each read. The buffer grows geometrically.
template <typename Progress>
char* ReadAnswer(HINTERNET request, size_t limit, int* length, Progress progress)
{
    // One byte beyond capacity is reserved for the terminator and not offered to InternetReadFile.
    // With a limit of 3000 the capacity would go 1000, 2000, 3000.
    size_t capacity = 1000, received = 0;
    char* buffer = static_cast<char*>(malloc(capacity + 1));
    if (!buffer)
        return nullptr;
    while (received < limit) {
        if (received == capacity) {
            const size_t grown = capacity * 2 > limit ? limit : capacity * 2;
            char* bigger = static_cast<char*>(realloc(buffer, grown + 1));
            // A failed realloc leaves the old block valid, so the bytes read so far are still
            // returned.
            if (!bigger)
                break;
            buffer = bigger;
            capacity = grown;
        }
        DWORD got = 0;
        if (!InternetReadFile(request, buffer + received, (DWORD)(capacity - received), &got) || got == 0)
            break;
        received += got;
        progress((int)received);
    }
    buffer[received] = 0;
    *length = (int)received;
    return buffer;
}

const std::atomic<int>* LoaderCancelFlag()
{
    return GetFetchCancelFlag();
}

} // namespace

char* CHtmlRenderer::FetchResource(const char* url, bool navigation, int* length)
{
    HMODULE module = GetModuleHandle(nullptr);
    HRSRC found = FindResource(module, url + 6, RT_HTML);
    if (!found) {
        const char* slash = strrchr(url, '/');
        found = slash ? FindResource(module, slash + 1, RT_HTML) : nullptr;
    }
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return nullptr;
    const DWORD size = SizeofResource(module, found);
    char* out = static_cast<char*>(malloc((size_t)size + 1));
    if (!out)
        return nullptr;
    memcpy(out, bytes, size);
    out[size] = 0;
    *length = (int)size;
    if (navigation)
        SetCurrentUrl(url);
    return out;
}

// Makes one request without following a redirect. For a navigation the current URL moves to url
// before the Referer is built, so it sends its own URL; a picture sends the page's. Pictures also
// get their own size limit and watch the loader's cancel flag. A non-null location receives the
// Location header, or an empty string without one.
char* CHtmlRenderer::FetchOnce(const std::string& url, bool navigation, int* length, std::string* location)
{
    // Refused URLs (other schemes, file:, hosts the policy does not allow,
    // relative URLs without a base) fail before anything is opened.
    if (url.size() > kInternetMaxUrlLength || !IsFetchAllowed(url.c_str()))
        return nullptr;
    HINTERNET session = InternetOpen(kHtmlUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!session)
        return nullptr;
    if (navigation)
        SetCurrentUrl(url);
    // Line breaks in a URL of the page would start header lines of their own.
    std::string referer = GetCurrentUrl();
    referer.erase(std::remove_if(referer.begin(), referer.end(), [](char c) { return c == '\r' || c == '\n'; }),
                  referer.end());
    const std::string headers = "Referer: " + referer;
    const std::atomic<int>* cancel = navigation ? nullptr : LoaderCancelFlag();
    const size_t limit = navigation ? kHtmlMaxPageBytes : kHtmlMaxPictureBytes;
    // The scope has to exist before InternetOpenUrl, so that the cancel flag already works while
    // the request waits for its answer.
    CInternetRequestScope scope(cancel, limit);
    HINTERNET request = InternetOpenUrl(session, url.c_str(), headers.c_str(), (DWORD)-1, kGetFlags, 0);
    if (!request) {
        InternetCloseHandle(session);
        return nullptr;
    }
    // A missing header gives an empty string and so 0, which the progress text shows as an unknown
    // total.
    const int contentLength = atoi(QueryHeader(request, HTTP_QUERY_CONTENT_LENGTH).c_str());
    if (location)
        *location = QueryHeader(request, HTTP_QUERY_LOCATION);
    char* data = ReadAnswer(request, limit, length, [&](int received) { ShowReadProgress(received, contentLength); });
    // Zero bytes would end the page early for code that reads it as a C string. Pictures are
    // binary and stay as received.
    if (data && navigation)
        for (int i = 0; i < *length; ++i)
            if (data[i] == 0)
                data[i] = ' ';
    InternetCloseHandle(request);
    InternetCloseHandle(session);
    return data;
}

char* CHtmlRenderer::FetchUrl(const char* url, int* length)
{
    if (!url || !length)
        return nullptr;
    *length = 0;
    // The thread is compared too, because a picture thread may call this while the UI thread
    // navigates; its fetch must not move the current URL or follow redirects.
    const bool navigation = m_navigating && std::this_thread::get_id() == m_uiThread;
    if (strncasecmp(url, "res://", 6) == 0)
        return FetchResource(url, navigation, length);
    std::string target = url;
    for (int redirects = 0;; ++redirects) {
        std::string location;
        char* data = FetchOnce(target, navigation, length, navigation ? &location : nullptr);
        if (!data || !navigation || location.empty())
            return data;
        free(data);
        *length = 0;
        // The next hop, resolved against the URL that answered.
        std::string next = CHtmlDocument::JoinUrl(location.c_str(), target.c_str());
        SetCurrentUrl(next);
        // Tested after the hop was answered: with a maximum of 10, the first request and ten
        // redirects are sent, and the eleventh Location ends the fetch without a page.
        if (next.empty() || redirects + 1 > kHtmlMaxRedirects)
            return nullptr;
        target = next;
    }
}

char* CHtmlRenderer::PostForm(const char* url, const char* body, int* length)
{
    if (!url || !length)
        return nullptr;
    *length = 0;
    m_statusText.clear();
    std::string host, path;
    const char* scheme = strstr(url, "://");
    // Only the first "://" counts, compared without case ("://" has no letters).
    if (scheme) {
        const char* at = scheme + 3;
        const char* slash = strchr(at, '/');
        host.assign(at, slash ? (size_t)(slash - at) : strlen(at));
        if (slash)
            path = slash;
    }
    // The request goes to http://host/path; the policy decides first.
    const std::string target = "http://" + host + (path.empty() ? "/" : path);
    // The policy is asked about target, rebuilt from the host and path used below, and not about
    // the URL as it was passed in.
    if (host.empty() || strncasecmp(url, "http://", 7) != 0 || target.size() > kInternetMaxUrlLength ||
        !IsFetchAllowed(target.c_str()))
        return nullptr;
    HINTERNET session = InternetOpen(kHtmlUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session)
        return nullptr;
    HINTERNET connection =
        InternetConnect(session, host.c_str(), INTERNET_DEFAULT_HTTP_PORT, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1);
    LPCSTR accept[] = {"*/*", nullptr};
    HINTERNET request = connection ? HttpOpenRequest(connection, "POST", path.c_str(), nullptr, nullptr, accept,
                                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 1)
                                   : nullptr;
    static const char kType[] = "Content-Type: application/x-www-form-urlencoded";
    char* data = nullptr;
    CInternetRequestScope scope(nullptr, kHtmlMaxPageBytes);
    if (request && HttpSendRequest(request, kType, (DWORD)strlen(kType), (LPVOID)(body ? body : ""),
                                   (DWORD)strlen(body ? body : ""))) {
        const std::string contentLength = QueryHeader(request, HTTP_QUERY_CONTENT_LENGTH);
        data = ReadAnswer(request, kHtmlMaxPageBytes, length, [&](int received) {
            char text[96];
            snprintf(text, sizeof text, "Reading %d of %.40s", received, contentLength.c_str());
            if (m_statusWindow)
                SetWindowText(m_statusWindow, text);
        });
    }
    // Handles close from the innermost outwards. A step that failed leaves its handle null, and
    // data is then null as well.
    if (request)
        InternetCloseHandle(request);
    if (connection)
        InternetCloseHandle(connection);
    InternetCloseHandle(session);
    return data;
}

// Counts first, then writes: letters, digits and blanks take one byte, other bytes three. For "a
// b&c" that is 1+1+1+3+1 = 7 bytes and the text a+b%26c. A null text counts as empty; the caller
// frees the result.
char* CHtmlRenderer::UrlEncode(const char* text)
{
    if (!text)
        text = "";
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        n += ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == ' ') ? 1 : 3;
    char* out = static_cast<char*>(malloc(n + 1));
    if (!out)
        return nullptr;
    char* w = out;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))
            *w++ = (char)*p;
        else if (*p == ' ')
            *w++ = '+';
        else
            w += snprintf(w, 4, "%%%02x", *p);
    }
    *w = 0;
    return out;
}

// Sends the given form or, for -1, the form of the submit button matching both control and
// controlId; without a match nothing is sent. In a controls row, cell 0 is the window handle as
// decimal text, cell 1 the name, cell 2 the form number and cell 3 the kind, where 1 is a submit
// button.
void CHtmlRenderer::SubmitForm(int form, HWND control, int controlId)
{
    const int rows = m_controls.GetRowCount();
    auto windowOf = [this](int row) {
        return reinterpret_cast<HWND>((uintptr_t)strtoull(m_controls.GetCell(row, 0), nullptr, 10));
    };
    if (form == -1) {
        for (int r = 0; r < rows && form == -1; ++r)
            if (windowOf(r) == control && control && GetDlgCtrlID(control) == controlId &&
                strcmp(m_controls.GetCell(r, 3), "1") == 0)
                form = atoi(m_controls.GetCell(r, 2));
        if (form == -1)
            return;
    }
    std::string query;
    for (int r = 0; r < rows; ++r) {
        if (atoi(m_controls.GetCell(r, 2)) != form)
            continue;
        const int kind = atoi(m_controls.GetCell(r, 3));
        HWND window = windowOf(r);
        if (kind == 1)
            continue;
        // An unchecked check box or radio button adds nothing to the query, not even its name.
        if ((kind == 2 || kind == 3) && (!window || SendMessage(window, BM_GETCHECK, 0, 0) == 0))
            continue;
        std::string value;
        if (kind == 4) {
            const LRESULT item = window ? SendMessage(window, CB_GETCURSEL, 0, 0) : CB_ERR;
            if (item != CB_ERR) {
                const LRESULT data = SendMessage(window, CB_GETITEMDATA, (WPARAM)item, 0);
                // The item data points to the option's value; without one the visible text is
                // sent.
                if (data && data != CB_ERR) {
                    value = reinterpret_cast<const char*>(data);
                } else {
                    const LRESULT n = SendMessage(window, CB_GETLBTEXTLEN, (WPARAM)item, 0);
                    if (n > 0) {
                        value.assign((size_t)n + 1, '\0');
                        SendMessage(window, CB_GETLBTEXT, (WPARAM)item, (LPARAM)value.data());
                        value.resize(strlen(value.c_str()));
                    }
                }
            }
        } else if (window) {
            const int n = GetWindowTextLength(window);
            value.assign((size_t)n + 1, '\0');
            GetWindowText(window, value.data(), n + 1);
            value.resize(strlen(value.c_str()));
        }
        char* encoded = UrlEncode(value.c_str());
        query += query.empty() ? "?" : "&";
        query += m_controls.GetCell(r, 1);
        query += "=";
        query += encoded ? encoded : "";
        free(encoded);
    }
    // Copied, because DestroyControls empties m_forms while LoadPage still needs the action.
    const std::string action = m_forms.GetCell(form, 0);
    const std::string method = m_forms.GetCell(form, 1);
    if (strcasecmp(method.c_str(), "get") != 0) {
        int length = 0;
        char* response = PostForm(action.c_str(), query.empty() ? "" : query.c_str() + 1, &length);
        if (response) {
            AppendHistory(action.c_str(), response);
            DestroyControls();
            LoadPage(response, action.c_str());
            Relayout();
            free(response);
        }
        return;
    }
    std::string url = action;
    // The query starts with a question mark, which would be the second one here: /echo?x=1 and
    // ?q=v become /echo?x=1&q=v. A post skips that first character instead.
    if (!query.empty() && action.find('?') != std::string::npos)
        query[0] = '&';
    url += query;
    Navigate(url.c_str());
}
