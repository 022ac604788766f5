// A host for the html tests: records every callback, serves picture bytes
// from memory and can hold fetches at a gate while counting how many run.
#pragma once

#include "html/HtmlImageCache.h"
#include "html/HtmlRendererBase.h"
#include "html/HtmlStringTable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace htmltest {

// Fetches may run on several threads at once, so the fetch log, the image reports and the running
// counters are guarded by m_mutex and read through methods that return copies. The other records
// are written without the lock, so tests must not read them while another thread may be calling
// back. A test can close the gate, start fetches, wait until they are held, then release them one
// by one or open the gate.
class RecordingHost : public CHtmlRendererBase {
public:
    // Holds copied strings, so a record outlives the pointers passed to the callback; selected
    // stays -1 for controls other than a select list.
    struct Control {
        std::string kind;
        int width = 0, height = 0;
        std::string text, name;
        int form = -1;
        int limit = 0, maxLength = 0;
        bool multiLine = false, password = false;
        int selected = -1;
        std::vector<std::pair<std::string, std::string>> options;
    };

    void ShowParseProgress(int, int position, int total) override
    {
        ++progressCalls;
        lastProgress = position;
        lastTotal = total;
    }
    void Navigate(const char* url) override { navigated.push_back(url); }
    void ShowLinkStatus(BOOL over, const char* url) override { linkStatus.emplace_back(over != 0, url); }
    void SetTitle(const char* text) override { titles.push_back(text); }
    char* FetchUrl(const char* url, int* length) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            fetched.push_back(url);
            // With the gate open, running rises and falls again within one hold of the lock, so
            // WaitRunning can count on seeing a fetch only while the gate is closed.
            ++running;
            m_changed.notify_all();
            if (running > maxRunning)
                maxRunning = running;
            // Held at the gate until it opens or the fetch is cancelled.
            const std::atomic<int>* cancel = GetFetchCancelFlag();
            // The 10 ms timeout makes the loop look at the cancel flag again even when nothing
            // signals m_changed.
            while (gateClosed && releases == 0 && !(cancel && cancel->load()))
                m_changed.wait_for(lock, std::chrono::milliseconds(10));
            // Uses up one release, so with 3 fetches held and one ReleaseOne, one goes on and 2
            // stay held.
            if (gateClosed && releases > 0)
                --releases;
            --running;
            ++completed;
        }
        m_changed.notify_all();
        // Read after the lock is dropped, so a test must fill bytes before fetches start.
        auto it = bytes.find(url);
        if (it == bytes.end())
            return nullptr;
        // The zero after the data is extra and not counted in *length. The host keeps no pointer
        // to the block, so the caller has to release it with free.
        char* out = static_cast<char*>(malloc(it->second.size() + 1));
        memcpy(out, it->second.data(), it->second.size());
        out[it->second.size()] = 0;
        *length = (int)it->second.size();
        return out;
    }
    void OnImagesLoaded(int finished, int total) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reports.emplace_back(finished, total);
    }
    int BeginForm(const char* action, const char* method) override
    {
        forms.emplace_back(action, method);
        // Ids count up from nextForm: 0 for the first form, then 1, matching the positions in
        // forms while tests leave nextForm alone.
        return nextForm++;
    }
    HWND CreateEditControl(int limit, int maxLength, int width, int height, const char* text, BOOL multiLine,
                           const char* name, int form, BOOL password) override
    {
        Control c;
        c.kind = "edit";
        c.limit = limit;
        c.maxLength = maxLength;
        c.width = width;
        c.height = height;
        c.text = text;
        c.multiLine = multiLine != 0;
        c.name = name;
        c.form = form;
        c.password = password != 0;
        return Add(c);
    }
    HWND CreateSubmitButton(int width, int height, const char* label, const char* name, int form) override
    {
        return Add(Simple("submit", width, height, label, name, form));
    }
    HWND CreateRadioButton(int width, int height, const char* value, const char* name, int form) override
    {
        return Add(Simple("radio", width, height, value, name, form));
    }
    HWND CreateCheckBox(int width, int height, const char* value, const char* name, int form) override
    {
        return Add(Simple("checkbox", width, height, value, name, form));
    }
    HWND CreateSelectList(int width, int height, CHtmlStringTable* options, int selected, const char* name,
                          int form) override
    {
        Control c = Simple("select", width, height, "", name, form);
        c.selected = selected;
        // Columns 0 and 1 of each row are copied during the call; a missing cell gives an empty
        // string.
        for (int r = 0; r < options->GetRowCount(); ++r)
            c.options.emplace_back(options->GetCell(r, 0), options->GetCell(r, 1));
        return Add(c);
    }
    void MoveControl(HWND, int, int) override {}
    void InvalidateDocRect(const RECT* r) override { invalidated.push_back(*r); }

    void OpenGate()
    {
        {
            // Changed under the lock so that a fetch between its check and its wait cannot miss
            // the wake-up.
            std::lock_guard<std::mutex> lock(m_mutex);
            gateClosed = false;
        }
        m_changed.notify_all();
    }
    // Lets one held fetch through.
    void ReleaseOne()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Releases add up: one made before a fetch arrives is kept and lets that fetch through
            // the closed gate.
            ++releases;
        }
        m_changed.notify_all();
    }
    // Waits (bounded) until n fetches have started.
    bool WaitFetched(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counts finished fetches too, as the log is not trimmed; gives false if 20 seconds pass
        // first.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return fetched.size() >= n; });
    }
    // Waits (bounded) until n fetches are held at the gate.
    bool WaitRunning(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return running >= n; }) ||
               running >= n;
    }
    int Running()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return running;
    }
    int MaxRunning()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return maxRunning;
    }
    std::vector<std::string> Fetched()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return fetched;
    }
    std::vector<std::pair<int, int>> Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return reports;
    }

    int progressCalls = 0, lastProgress = -1, lastTotal = -1;
    std::vector<std::string> navigated, titles;
    std::vector<std::pair<bool, std::string>> linkStatus;
    std::vector<RECT> invalidated;
    std::vector<std::pair<std::string, std::string>> forms;
    int nextForm = 0;
    std::vector<Control> controls;
    std::map<std::string, std::string> bytes;
    // Set it before fetches start, as they read it under the lock; OpenGate clears it with the
    // lock held.
    bool gateClosed = false;

private:
    static Control Simple(const char* kind, int width, int height, const char* text, const char* name, int form)
    {
        Control c;
        c.kind = kind;
        c.width = width;
        c.height = height;
        c.text = text;
        c.name = name;
        c.form = form;
        return c;
    }
    HWND Add(const Control& c)
    {
        controls.push_back(c);
        // A made-up, distinct, non-null handle, 0x5001 for the first control; no window stands
        // behind it, so it must not reach window functions.
        return reinterpret_cast<HWND>((uintptr_t)(0x5000 + controls.size()));
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> fetched;
    std::vector<std::pair<int, int>> reports;
    int running = 0, maxRunning = 0, completed = 0, releases = 0;
};

} // namespace htmltest
