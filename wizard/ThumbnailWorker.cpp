/*
 * Renders thumbnails on one background thread, fed by a bounded queue. Post starts the thread when
 * needed, Run takes jobs from the front and stores results, and a posted message tells the target
 * window to collect them with TakeResults. The mutex guards the queue, the results and the target
 * settings, but is not held while a picture renders.
 */
#include "wizard/ThumbnailWorker.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/MessageQueue.h"
#include "platform/winui/WinUser.h"
#include "preview/ui/PreviewWnd.h"

#include <chrono>

// Run reads document and box size when it takes a job, but window and message when it stores the
// result, so a change made during a render affects only where that result is announced.
void CThumbnailWorker::SetTarget(HWND window, UINT message, CCorvessaDoc* document, int boxWidth, int boxHeight)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_window = window;
    m_message = message;
    m_document = document;
    m_boxWidth = boxWidth;
    m_boxHeight = boxHeight;
}

bool CThumbnailWorker::Post(Job job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping || m_jobs.size() >= kQueueLimit)
        return false;
    if (!m_thread.joinable()) {
        // The new thread blocks on the mutex held here, so it first looks at the queue after the
        // job is in it.
        m_thread = std::thread([this] { Run(); });
        ++m_threadsStarted;
    }
    m_jobs.push_back(std::move(job));
    m_wake.notify_one();
    return true;
}

// A job already being rendered is not among these and still delivers its result.
std::vector<CThumbnailWorker::Job> CThumbnailWorker::TakeQueued()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Job> jobs(std::make_move_iterator(m_jobs.begin()), std::make_move_iterator(m_jobs.end()));
    m_jobs.clear();
    return jobs;
}

// The caller takes over the bitmaps, and Stop no longer deletes them.
std::vector<CThumbnailWorker::Result> CThumbnailWorker::TakeResults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Result> results;
    results.swap(m_results);
    return results;
}

void CThumbnailWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    // Join without the lock: a render in progress needs the mutex to store its result before the
    // thread can see the flag and leave.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Result& result : m_results)
        if (result.bitmap)
            ::DeleteObject(result.bitmap);
    m_results.clear();
    // Lets a later Post start a fresh thread, as the joined one is no longer joinable.
    m_stopping = false;
}

// Returns false if work remains when the time runs out.
bool CThumbnailWorker::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_jobs.empty() && m_running == 0; });
}

void CThumbnailWorker::Run()
{
    for (;;) {
        Job job;
        CCorvessaDoc* document;
        int width, height;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Counted under the same lock that empties the queue, so WaitIdle cannot take a job in
            // hand for idleness.
            ++m_running;
            document = m_document;
            width = m_boxWidth;
            height = m_boxHeight;
        }
        const int running = m_running;
        // Raises the recorded peak: with 0 stored and 1 running it stores 1, and at 1 against 1 it
        // stops. A failed exchange reloads the stored value and tries again.
        for (int most = m_mostAtOnce; running > most && !m_mostAtOnce.compare_exchange_weak(most, running);) {
        }
        // A damaged picture only fails its own thumbnail.
        HBITMAP bitmap = nullptr;
        CDC memory;
        if (memory.CreateCompatibleDC(nullptr)) {
            CPreviewWnd preview;
            preview.m_document = document;
            CBitmap* made = nullptr;
            if (preview.RenderThumbnail(&job.copy, nullptr, &memory, &made, width, height, nullptr) && made)
                bitmap = (HBITMAP)made->Detach();
            // Detach has taken the handle out, so this deletes only the wrapper; after a failed
            // render it also frees any bitmap left inside.
            delete made;
        }
        HWND window;
        UINT message;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A failed render is stored too, with a null bitmap, so every job that is rendered
            // gets an answer.
            m_results.push_back({job.record, job.item, job.generation, bitmap});
            window = m_window;
            message = m_message;
        }
        // Posted before the job counts as done: once WaitIdle returns, the
        // window's message is in its queue.
        if (window)
            ::PostMessage(window, message, 0, 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
        }
        m_idle.notify_all();
    }
}
