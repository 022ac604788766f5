/*
 * Serves WinINet-style calls with libcurl, running each request to its end on the calling thread.
 * A session leads either straight to a fetched URL, or through a connection and a request to
 * HttpSendRequest. Both ways end in Perform, which checks the fetch policy, drives the transfer
 * and fills the request's status, headers and body; HttpQueryInfo and InternetReadFile then only
 * read that stored answer. Handles are raw pointers kept in one locked set, so a closed or foreign
 * value is refused before it is dereferenced. Failures are reported through the calling thread's
 * last error.
 */
#include "platform/win32/Internet.h"

#include "platform/win32/LastError.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>

#include <strings.h>

namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr long kTransferTimeoutMs = 30000;
// A request polls its cancel flag at least this often.
constexpr int kPollMs = 50;

std::atomic<int> g_policy{FETCH_POLICY_NONE};
std::atomic<long long> g_attempts{0};
std::atomic<long> g_connectMs{0};
std::atomic<long> g_transferMs{0};

// Limits of the calling thread's requests, replaced by CInternetRequestScope. A null flag means no
// cancelling; the default body limit is 16 * 1048576 = 16777216 bytes.
thread_local const std::atomic<int>* t_cancel = nullptr;
thread_local size_t t_maxBytes = 16u << 20;

enum class Kind { Session, Connection, Request };

// One struct serves all three kinds, and kind tells which group of fields counts. The parent
// pointers are not owned, so they go through Lookup before use.
struct Handle {
    Kind kind;
    // Session.
    std::string agent;
    DWORD access = INTERNET_OPEN_TYPE_DIRECT;
    // Connection.
    std::string host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    const Handle* session = nullptr;
    // Request.
    std::string verb, path;
    const Handle* connection = nullptr;
    // Answer.
    long status = 0;
    bool hasLength = false, hasLocation = false;
    std::string contentLength, location;
    std::string body;
    // Offset of the next unread byte. It never passes body.size(), which the subtraction in
    // InternetReadFile relies on.
    size_t readAt = 0;
};

std::mutex g_handlesMutex;
std::set<Handle*> g_handles;

// Membership in g_handles is tested before kind is read, because a closed handle points at freed
// memory. Null always comes with the last error set.
Handle* Lookup(HINTERNET h, Kind kind)
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto* p = static_cast<Handle*>(h);
    if (!p || !g_handles.count(p)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (p->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return p;
}

Handle* Register(Handle* h)
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    g_handles.insert(h);
    return h;
}

// libcurl's calls, loaded on the first request: a process that never
// fetches does not map libcurl and the many libraries it needs.
struct CurlCalls {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// The loaded and initialised library's calls; null when it cannot be had.
const CurlCalls* Curl()
{
    // The static runs the lambda once, even when several threads arrive together. It remembers a
    // failure too: after a failed load, later calls return null without trying again.
    static const CurlCalls* const calls = []() -> const CurlCalls* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static CurlCalls c;
        bool all = true;
        // Stores one symbol with the type of the member it fills. A single missing symbol rejects
        // the whole table, so callers need not test members one by one.
        auto find = [&](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
            all = all && call;
        };
        find(c.global_init, "curl_global_init");
        find(c.easy_init, "curl_easy_init");
        find(c.easy_setopt, "curl_easy_setopt");
        find(c.easy_getinfo, "curl_easy_getinfo");
        find(c.easy_cleanup, "curl_easy_cleanup");
        find(c.multi_init, "curl_multi_init");
        find(c.multi_add_handle, "curl_multi_add_handle");
        find(c.multi_perform, "curl_multi_perform");
        find(c.multi_poll, "curl_multi_poll");
        find(c.multi_info_read, "curl_multi_info_read");
        find(c.multi_remove_handle, "curl_multi_remove_handle");
        find(c.multi_cleanup, "curl_multi_cleanup");
        find(c.slist_append, "curl_slist_append");
        find(c.slist_free_all, "curl_slist_free_all");
        if (!all)
            return nullptr;
        c.global_init(CURL_GLOBAL_DEFAULT);
        return &c;
    }();
    return calls;
}

void FreeHeaderList(curl_slist* list)
{
    if (list)
        Curl()->slist_free_all(list);
}

bool StartsNoCase(const std::string& s, const char* prefix)
{
    return strncasecmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

// The host of an http or https URL, brackets of an address removed; false
// for any other scheme or a URL without a host.
bool HostOf(const std::string& url, std::string& host)
{
    size_t at;
    if (StartsNoCase(url, "http://"))
        at = 7;
    else if (StartsNoCase(url, "https://"))
        at = 8;
    else
        return false;
    size_t end = url.find_first_of("/?#", at);
    std::string authority = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // User information is refused: it hides where the request goes.
    if (authority.find('@') != std::string::npos || authority.empty())
        return false;
    if (authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    return !host.empty();
}

bool IsLoopbackHost(const std::string& host)
{
    if (strcasecmp(host.c_str(), "localhost") == 0 || host == "::1")
        return true;
    // A dotted IPv4 literal in 127.0.0.0/8, four decimal parts.
    int parts = 0;
    size_t i = 0;
    int first = -1;
    while (i < host.size()) {
        size_t j = i;
        long value = 0;
        // At most three digits are taken. In 0127.0.0.1 the fourth digit then stands where a dot
        // must be, and the host is refused.
        while (j < host.size() && host[j] >= '0' && host[j] <= '9' && j - i < 3)
            value = value * 10 + (host[j++] - '0');
        if (j == i || value > 255)
            return false;
        if (parts == 0)
            first = (int)value;
        ++parts;
        if (j == host.size())
            break;
        if (host[j] != '.')
            return false;
        i = j + 1;
        if (i == host.size())
            return false;
    }
    return parts == 4 && first == 127;
}

// What OnBody needs for one transfer: where the bytes go, the most to keep (0 for no limit) and
// whether the limit was hit.
struct Transfer {
    Handle* answer;
    size_t limit;
    bool cut = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The body never exceeds the limit, so the subtraction cannot wrap. With a limit of 10, 8
    // bytes stored and 5 arriving, 2 are kept. Returning 0 instead of 5 makes libcurl stop with
    // CURLE_WRITE_ERROR, which Perform accepts as success because cut is set.
    if (t->limit && t->answer->body.size() + n > t->limit) {
        t->answer->body.append(data, t->limit - t->answer->body.size());
        t->cut = true;
        return 0;
    }
    // std::string grows geometrically.
    t->answer->body.append(data, n);
    return n;
}

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    return s.substr(b);
}

// libcurl hands over one complete header line per call without a terminating NUL, so the length
// comes from size * count.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* h = static_cast<Handle*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    if (StartsNoCase(line, "HTTP/")) {
        // A new answer (after 100 Continue): its headers only.
        h->hasLength = h->hasLocation = false;
        h->contentLength.clear();
        h->location.clear();
    } else if (StartsNoCase(line, "content-length:")) {
        h->hasLength = true;
        h->contentLength = Trim(line.substr(15));
    } else if (StartsNoCase(line, "location:")) {
        h->hasLocation = true;
        h->location = Trim(line.substr(9));
    }
    return n;
}

// Runs one request on the calling thread; false (with the last error) on
// failure or cancel. The answer's headers and body go into answer.
bool Perform(Handle* answer, const std::string& url, bool direct, const std::string& agent, curl_slist* headers,
             const std::string* postBody)
{
    if (url.size() > kInternetMaxUrlLength) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    if (!IsFetchAllowed(url.c_str())) {
        SetLastError(ERROR_INTERNET_POLICY_REFUSED);
        return false;
    }
    const CurlCalls* curl = Curl();
    CURL* easy = curl ? curl->easy_init() : nullptr;
    CURLM* multi = curl ? curl->multi_init() : nullptr;
    if (!easy || !multi) {
        if (easy)
            curl->easy_cleanup(easy);
        if (multi)
            curl->multi_cleanup(multi);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const bool loopbackOnly = GetFetchPolicy() != FETCH_POLICY_NETWORK;
    Transfer transfer{answer, t_maxBytes};
    const long connectMs = g_connectMs.load() ? g_connectMs.load() : kConnectTimeoutMs;
    const long transferMs = g_transferMs.load() ? g_transferMs.load() : kTransferTimeoutMs;
    curl->easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are left to the caller: the target comes back as a new request and meets the
    // policy check again, which a redirect followed inside libcurl would not.
    curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which would affect the process's other
    // threads.
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, transferMs);
    curl->easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl->easy_setopt(easy, CURLOPT_HEADERDATA, answer);
    // Null asks for no compression and no decoding, so the stored body matches the bytes
    // Content-Length counts.
    curl->easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
    // An explicit proxy setting keeps libcurl from taking one from the environment variables, as
    // it would with the option left unset.
    if (direct || loopbackOnly)
        curl->easy_setopt(easy, CURLOPT_PROXY, "");
    if (headers)
        curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer, so postBody must live until the transfer ends. The explicit
    // size lets the body hold NUL bytes. An empty body is still a non-null pointer and goes out as
    // a POST of 0 bytes.
    if (postBody) {
        curl->easy_setopt(easy, CURLOPT_POST, 1L);
        curl->easy_setopt(easy, CURLOPT_POSTFIELDS, postBody->c_str());
        curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)postBody->size());
    }
    // A request can be sent again. The old body must go first, or its bytes would count against
    // the limit and be read back with the new answer.
    answer->body.clear();
    answer->readAt = 0;
    g_attempts.fetch_add(1);
    curl->multi_add_handle(multi, easy);
    bool cancelled = false;
    int running = 1;
    // Each turn moves the transfer on, checks the cancel flag, then waits for socket activity for
    // at most kPollMs, so a cancel is seen even while the server is silent.
    while (running) {
        if (curl->multi_perform(multi, &running) != CURLM_OK)
            break;
        if (!running)
            break;
        if (t_cancel && t_cancel->load()) {
            cancelled = true;
            break;
        }
        curl->multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    CURLcode result = CURLE_OK;
    int left = 0;
    // The result must be fetched before the easy handle is removed, since removal discards its
    // message.
    while (CURLMsg* msg = curl->multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE)
            result = msg->data.result;
    // Here multi_perform itself failed, so no finished message exists and result would still read
    // CURLE_OK.
    if (!cancelled && running)
        result = CURLE_ABORTED_BY_CALLBACK;
    long status = 0;
    curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl->multi_remove_handle(multi, easy);
    curl->easy_cleanup(easy);
    curl->multi_cleanup(multi);
    // Stays 0 when no answer came, which HttpQueryInfo reports as header not found. An HTTP error
    // such as 404 is no failure here: Perform returns true and the caller reads the status.
    answer->status = status;
    if (cancelled) {
        SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
        return false;
    }
    if (result == CURLE_WRITE_ERROR && transfer.cut)
        return true;
    if (result != CURLE_OK) {
        // A timeout, a failed name lookup and a refused connection get their own codes; the rest,
        // such as a failed TLS handshake, count as an aborted connection.
        SetLastError(result == CURLE_OPERATION_TIMEDOUT    ? ERROR_INTERNET_TIMEOUT
                     : result == CURLE_COULDNT_RESOLVE_HOST ? ERROR_INTERNET_NAME_NOT_RESOLVED
                     : result == CURLE_COULDNT_CONNECT      ? ERROR_INTERNET_CANNOT_CONNECT
                                                            : ERROR_INTERNET_CONNECTION_ABORTED);
        return false;
    }
    return true;
}

curl_slist* HeaderList(LPCSTR headers, DWORD length)
{
    const CurlCalls* curl = Curl();
    if (!headers || !curl)
        return nullptr;
    std::string text = length == (DWORD)-1 ? std::string(headers) : std::string(headers, strnlen(headers, length));
    curl_slist* list = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        // Either character ends a line, and the empty piece between CR and LF is skipped. In "A:
        // 1\r\nB: 2" the pieces start at 0, 5 and 6, and the one at 5 is empty. The caller frees
        // the list after the transfer, since libcurl does not copy it.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty())
            list = curl->slist_append(list, line.c_str());
        start = end + 1;
    }
    return list;
}

} // namespace

// A value outside the three levels is ignored and the old policy stays.
void SetFetchPolicy(int policy)
{
    if (policy >= FETCH_POLICY_NONE && policy <= FETCH_POLICY_NETWORK)
        g_policy.store(policy);
}

int GetFetchPolicy()
{
    return g_policy.load();
}

bool IsFetchAllowed(const char* url)
{
    if (!url)
        return false;
    const int policy = GetFetchPolicy();
    if (policy == FETCH_POLICY_NONE)
        return false;
    std::string host;
    if (!HostOf(url, host))
        return false;
    return policy == FETCH_POLICY_NETWORK || IsLoopbackHost(host);
}

// Scopes nest: each keeps the values it found and puts them back, so they must end in reverse
// order on the thread that made them. The cancel flag must outlive the scope.
CInternetRequestScope::CInternetRequestScope(const std::atomic<int>* cancel, size_t maxBytes)
    : m_savedCancel(t_cancel), m_savedMax(t_maxBytes)
{
    t_cancel = cancel;
    t_maxBytes = maxBytes;
}

CInternetRequestScope::~CInternetRequestScope()
{
    t_cancel = m_savedCancel;
    t_maxBytes = m_savedMax;
}

HINTERNET InternetOpen(LPCSTR agent, DWORD accessType, LPCSTR, LPCSTR, DWORD)
{
    auto* h = new Handle{Kind::Session};
    h->agent = agent ? agent : "";
    h->access = accessType;
    return Register(h);
}

HINTERNET InternetOpenUrl(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD, DWORD_PTR)
{
    Handle* session = Lookup(internet, Kind::Session);
    if (!session)
        return nullptr;
    if (!url) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    // Stays out of g_handles until the answer is in, so a failed request can simply be deleted.
    auto* request = new Handle{Kind::Request};
    curl_slist* list = HeaderList(headers, headersLength);
    const bool ok = Perform(request, url, session->access == INTERNET_OPEN_TYPE_DIRECT, session->agent, list, nullptr);
    FreeHeaderList(list);
    if (!ok) {
        const DWORD error = GetLastError();
        delete request;
        SetLastError(error);
        return nullptr;
    }
    return Register(request);
}

HINTERNET InternetConnect(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR, LPCSTR, DWORD service,
                          DWORD, DWORD_PTR)
{
    Handle* session = Lookup(internet, Kind::Session);
    if (!session)
        return nullptr;
    if (service != INTERNET_SERVICE_HTTP || !server || !*server) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Nothing is connected yet. The server is kept as given, and HttpSendRequest later sorts out a
    // port written inside it.
    auto* h = new Handle{Kind::Connection};
    h->session = session;
    h->host = server;
    h->port = port ? port : INTERNET_DEFAULT_HTTP_PORT;
    return Register(h);
}

HINTERNET HttpOpenRequest(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR, LPCSTR, LPCSTR*, DWORD,
                          DWORD_PTR)
{
    Handle* c = Lookup(connection, Kind::Connection);
    if (!c)
        return nullptr;
    auto* h = new Handle{Kind::Request};
    h->connection = c;
    h->verb = verb && *verb ? verb : "GET";
    h->path = object && *object ? object : "/";
    // The path is appended straight after the port, so without the slash an object x on port 80
    // would give host:80x.
    if (h->path[0] != '/')
        h->path.insert(h->path.begin(), '/');
    return Register(h);
}

BOOL HttpSendRequest(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength)
{
    Handle* r = Lookup(request, Kind::Request);
    // A request made by InternetOpenUrl has no connection and already holds its answer, so it
    // cannot be sent.
    if (!r || !r->connection) {
        if (r)
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    // Either parent may have been closed since the request was opened; looking both up again
    // catches that before they are read.
    Handle* c = Lookup(const_cast<Handle*>(r->connection), Kind::Connection);
    Handle* s = c ? Lookup(const_cast<Handle*>(c->session), Kind::Session) : nullptr;
    if (!s)
        return FALSE;
    // A host with its own port keeps it.
    std::string authority = c->host;
    const bool bracketed = !authority.empty() && authority[0] == '[';
    const size_t colon = authority.rfind(':');
    // An unbracketed host has a port only when it holds exactly one colon. With a port of 80,
    // example:8080 stays as it is, while ::1 and [::1] both become [::1]:80.
    const bool hasPort = bracketed ? authority.find("]:") != std::string::npos
                                   : colon != std::string::npos && authority.find(':') == colon;
    if (!hasPort) {
        if (!bracketed && authority.find(':') != std::string::npos)
            authority = "[" + authority + "]";
        authority += ":" + std::to_string(c->port);
    }
    const std::string url = "http://" + authority + r->path;
    curl_slist* list = HeaderList(headers, headersLength);
    std::string body;
    if (optional && optionalLength)
        body.assign(static_cast<const char*>(optional), optionalLength);
    const bool post = strcasecmp(r->verb.c_str(), "POST") == 0;
    if (!post && !body.empty()) {
        FreeHeaderList(list);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool ok = Perform(r, url, s->access == INTERNET_OPEN_TYPE_DIRECT, s->agent, list, post ? &body : nullptr);
    FreeHeaderList(list);
    return ok ? TRUE : FALSE;
}

BOOL HttpQueryInfo(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD length, LPDWORD)
{
    Handle* r = Lookup(request, Kind::Request);
    if (!r)
        return FALSE;
    if (!length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string value;
    // WinINet puts modifier flags in the high half of infoLevel. They are masked off, and the
    // answer is text whatever they ask.
    switch (infoLevel & 0xFFFF) {
    case HTTP_QUERY_CONTENT_LENGTH:
        if (!r->hasLength) {
            SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
            return FALSE;
        }
        value = r->contentLength;
        break;
    case HTTP_QUERY_LOCATION:
        if (!r->hasLocation) {
            SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
            return FALSE;
        }
        value = r->location;
        break;
    case HTTP_QUERY_STATUS_CODE:
        if (!r->status) {
            SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
            return FALSE;
        }
        value = std::to_string(r->status);
        break;
    default:
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    // A status of 200 needs 4 bytes with its NUL. A smaller or null buffer sets *length to 4 and
    // fails; a fitting one sets it to 3, the text without the NUL.
    if (!buffer || *length < value.size() + 1) {
        *length = (DWORD)(value.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(buffer, value.c_str(), value.size() + 1);
    *length = (DWORD)value.size();
    return TRUE;
}

// Never waits for the network. A body of 10 bytes read 4 at a time gives 4, 4, 2 and then 0 with
// TRUE, which is how the end shows.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read)
{
    Handle* r = Lookup(file, Kind::Request);
    if (!r || !read || (!buffer && toRead)) {
        if (r)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const size_t n = std::min<size_t>(toRead, r->body.size() - r->readAt);
    if (n)
        memcpy(buffer, r->body.data() + r->readAt, n);
    r->readAt += n;
    *read = (DWORD)n;
    return TRUE;
}

// Erase and delete share one lock, so a second close finds nothing to erase and fails. Only this
// handle goes; children keep their pointer, which Lookup then refuses.
BOOL InternetCloseHandle(HINTERNET handle)
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto* p = static_cast<Handle*>(handle);
    if (!p || !g_handles.erase(p)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete p;
    return TRUE;
}

namespace internet::test {
long long NetworkAttempts()
{
    return g_attempts.load();
}
void ResetNetworkAttempts()
{
    g_attempts.store(0);
}
void SetTimeouts(long connectMs, long transferMs)
{
    g_connectMs.store(connectMs);
    g_transferMs.store(transferMs);
}
} // namespace internet::test
