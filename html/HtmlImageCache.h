// The pictures a page names, one entry per URL and background flag. A pool
// of eleven loader threads fetches them through the host; each finished
// fetch is reported on the UI thread.
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class CHtmlDocument;
class CHtmlImage;
class CHtmlRendererBase;

// At most this many fetches run at once.
constexpr int kHtmlImageLoaders = 11;

// On a loader thread during CHtmlRendererBase::FetchUrl: the flag that asks
// the fetch to end (non-zero), polled at least every 200 ms. Null elsewhere.
const std::atomic<int>* GetFetchCancelFlag();

class CHtmlImageCache {
public:
    explicit CHtmlImageCache(CHtmlRendererBase* host);
    ~CHtmlImageCache();
    CHtmlImageCache(const CHtmlImageCache&) = delete;
    CHtmlImageCache& operator=(const CHtmlImageCache&) = delete;

    void SetDocument(CHtmlDocument* document) { m_document = document; }
    int AddImage(const char* url, int background);
    int GetCount() const { return m_count; }
    CHtmlImage* GetImage(int index) const;
    HBITMAP GetPlaceholder() const { return m_placeholder; }
    // No picture of this system animates, so no ticker runs; kept for the
    // document's shutdown order.
    void StopTicker() {}
    // Queued loads are dropped and running fetches asked to end; returns when
    // every loader has stopped.
    void CancelLoads();

    // Loader side.
    bool WaitForLoaderSlot(CHtmlImage** image);
    void OnLoaderDone();
    // UI side: the report a loader posted.
    void DeliverReport(int finished, int total);

private:
    void StartLoaders();
    void LoaderMain();

    CHtmlImage** m_entries;
    int m_count;
    CHtmlRendererBase* m_host;
    CHtmlDocument* m_document;
    HBITMAP m_placeholder;
    int m_fetching;
    std::recursive_mutex m_mutex;
    int m_stop;

    std::condition_variable_any m_wake;
    std::deque<CHtmlImage*> m_queue;
    std::vector<std::thread> m_loaders;
    std::atomic<int> m_cancel{0};
    int m_finishedCount;
    HWND m_reportWindow;
};
