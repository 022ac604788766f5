#include "html/HtmlImageCache.h"

#include "html/HtmlImage.h"
#include "html/HtmlRendererBase.h"

#include "platform/win32/MessageQueue.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr UINT kImagesLoadedMessage = WM_APP + 0x152;
const char kReportClass[] = "CorvessaHtmlImageReports";

thread_local const std::atomic<int>* t_cancelFlag = nullptr;

LRESULT CALLBACK ReportProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kImagesLoadedMessage) {
        auto* cache = reinterpret_cast<CHtmlImageCache*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        if (cache)
            cache->DeliverReport((int)wParam, (int)lParam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A message-only window on the UI thread that receives the loaders'
// reports; null off the UI thread (no host is called then).
HWND CreateReportWindow()
{
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = ReportProc;
        wc.lpszClassName = kReportClass;
        return RegisterClass(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowEx(0, kReportClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

HBITMAP MakePlaceholder()
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 40);
    if (bitmap) {
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all = {0, 0, 60, 40};
        FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, 59, 0);
        LineTo(dc, 59, 39);
        LineTo(dc, 0, 39);
        LineTo(dc, 0, 0);
        LineTo(dc, 59, 39);
        MoveToEx(dc, 59, 0, nullptr);
        LineTo(dc, 0, 39);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}

} // namespace

const std::atomic<int>* GetFetchCancelFlag()
{
    return t_cancelFlag;
}

CHtmlImageCache::CHtmlImageCache(CHtmlRendererBase* host)
    : m_entries(nullptr), m_count(0), m_host(host), m_document(nullptr), m_placeholder(MakePlaceholder()),
      m_fetching(0), m_stop(0), m_finishedCount(0), m_reportWindow(nullptr)
{
    if (m_host) {
        m_reportWindow = CreateReportWindow();
        if (m_reportWindow)
            SetWindowLongPtr(m_reportWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
}

CHtmlImageCache::~CHtmlImageCache()
{
    CancelLoads();
    if (m_reportWindow)
        DestroyWindow(m_reportWindow);
    for (int i = 0; i < m_count; ++i)
        delete m_entries[i];
    free(m_entries);
    if (m_placeholder)
        DeleteObject(m_placeholder);
}

void CHtmlImageCache::CancelLoads()
{
    std::deque<CHtmlImage*> dropped;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_cancel.store(1);
        dropped.swap(m_queue);
    }
    m_wake.notify_all();
    for (CHtmlImage* image : dropped)
        image->Load(true);
    for (std::thread& loader : m_loaders)
        if (loader.joinable())
            loader.join();
    m_loaders.clear();
}

void CHtmlImageCache::StartLoaders()
{
    while ((int)m_loaders.size() < kHtmlImageLoaders && m_loaders.size() < m_queue.size() + m_fetching)
        m_loaders.emplace_back([this] { LoaderMain(); });
}

int CHtmlImageCache::AddImage(const char* url, int background)
{
    int index = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_count == INT32_MAX)
            return -1;
        auto* entries = static_cast<CHtmlImage**>(realloc(m_entries, sizeof(CHtmlImage*) * ((size_t)m_count + 1)));
        if (!entries)
            return -1;
        m_entries = entries;
        auto* image = new CHtmlImage(url, m_host, this, background);
        index = m_count;
        m_entries[index] = image;
        m_count = index + 1;
        if (m_cancel.load()) {
            image->Load(true);
        } else {
            m_queue.push_back(image);
            StartLoaders();
        }
    }
    m_wake.notify_one();
    if (m_count % 10 == 0)
        for (int i = 0; i < m_count; ++i)
            if (!m_entries[i]->IsFinished())
                m_entries[i]->Decode(0);
    return index;
}

CHtmlImage* CHtmlImageCache::GetImage(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_entries[index];
}

bool CHtmlImageCache::WaitForLoaderSlot(CHtmlImage** image)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_cancel.load() || (!m_queue.empty() && m_fetching < kHtmlImageLoaders); });
    if (m_cancel.load() || m_queue.empty())
        return false;
    *image = m_queue.front();
    m_queue.pop_front();
    ++m_fetching;
    return true;
}

void CHtmlImageCache::OnLoaderDone()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        --m_fetching;
        const int finished = ++m_finishedCount;
        // Posted under the lock, so the reports arrive in order.
        if (m_host && m_reportWindow)
            PostMessage(m_reportWindow, kImagesLoadedMessage, (WPARAM)finished, (LPARAM)m_count);
    }
    m_wake.notify_one();
}

void CHtmlImageCache::DeliverReport(int finished, int total)
{
    if (m_host)
        m_host->OnImagesLoaded(finished, total);
}

void CHtmlImageCache::LoaderMain()
{
    t_cancelFlag = &m_cancel;
    CHtmlImage* image = nullptr;
    while (WaitForLoaderSlot(&image)) {
        image->Load(false);
        OnLoaderDone();
    }
    t_cancelFlag = nullptr;
}
