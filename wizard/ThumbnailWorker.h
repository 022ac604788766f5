// The list view's one thumbnail thread: it takes jobs from a bounded queue,
// draws each record's thumbnail into a new layer bitmap and hands the
// results back; a posted message tells the view's window, which alone
// writes record fields and the cache. Stop() ends and joins the thread.
#pragma once

#include "engine/FileRecord.h"
#include "platform/winui/Gdi.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class CCorvessaDoc;

class CThumbnailWorker {
public:
    // Jobs waiting at most; a job that finds the queue full is not queued.
    static const size_t kQueueLimit = 64;

    struct Job {
        const CFileRecord* record = nullptr; // identity only, never read by the thread
        CFileRecord copy;                    // what the thread reads
        int item = -1;
        unsigned generation = 0;
    };
    struct Result {
        const CFileRecord* record = nullptr;
        int item = -1;
        unsigned generation = 0;
        HBITMAP bitmap = nullptr; // null: the picture could not be drawn
    };

    CThumbnailWorker() = default;
    ~CThumbnailWorker() { Stop(); }
    CThumbnailWorker(const CThumbnailWorker&) = delete;
    CThumbnailWorker& operator=(const CThumbnailWorker&) = delete;

    // Results are announced by posting message to window.
    void SetTarget(HWND window, UINT message, CCorvessaDoc* document, int boxWidth, int boxHeight);
    // Queues the job (starting the thread on first use); false when full or stopped.
    bool Post(Job job);
    // Removes and answers the queued jobs not yet taken by the thread.
    std::vector<Job> TakeQueued();
    std::vector<Result> TakeResults();
    // Ends the thread after its current job and waits for it; results not
    // taken are deleted. Posting starts a new thread afterwards.
    void Stop();

    // Waits until no job is queued or being drawn; false after timeoutMs.
    bool WaitIdle(int timeoutMs);
    // Threads started so far, and the most jobs ever drawn at once.
    int ThreadsStarted() const { return m_threadsStarted; }
    int MostAtOnce() const { return m_mostAtOnce; }

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<Result> m_results;
    std::thread m_thread;
    bool m_stopping = false;
    HWND m_window = nullptr;
    UINT m_message = 0;
    CCorvessaDoc* m_document = nullptr;
    int m_boxWidth = 120;
    int m_boxHeight = 120;
    std::atomic<int> m_threadsStarted{0};
    std::atomic<int> m_running{0};
    std::condition_variable m_idle;
    std::atomic<int> m_mostAtOnce{0};
};
