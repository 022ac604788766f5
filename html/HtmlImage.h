// One registered picture of a page: its URL, the bytes a loader fetched
// for it and, once asked for, the bitmap decoded from them.
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/winui/Gdi.h"

#include <atomic>

class CHtmlImageCache;
class CHtmlRendererBase;

class CHtmlImage {
public:
    CHtmlImage(const char* url, CHtmlRendererBase* host, CHtmlImageCache* cache, int background);
    ~CHtmlImage();
    CHtmlImage(const CHtmlImage&) = delete;
    CHtmlImage& operator=(const CHtmlImage&) = delete;

    // 1 when the entry has a bitmap afterwards, 0 while its fetch is not over.
    int Decode(int waitFlag);
    void FitSize(int* width, int* height) const;
    void Draw(HDC dc, int x, int y, int w, int h) const;
    void DrawStretched(HDC dc, int x, int y, int w, int h) const;
    void FreeBitmap();

    bool HasBitmap() const { return m_bitmap != nullptr; }
    bool IsFinished() const { return m_finished.load(std::memory_order_acquire) != 0; }
    bool IsBackground() const { return m_background != 0; }
    int GetState() const { return m_state; }
    const char* GetUrl() const { return m_url; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool HasNewFrame() const { return false; }

    // Loader side: fetches through the host (nothing when cancelled), then
    // signals the ready event and sets the finished flag.
    void Load(bool cancelled);

private:
    void DrawBitmap(HDC dc, int x, int y, int w, int h, bool stretch) const;

    int m_state;
    HBITMAP m_bitmap;
    char* m_url;
    char* m_bytes;
    int m_length;
    HANDLE m_ready;
    int m_width;
    int m_height;
    CHtmlRendererBase* m_host;
    CHtmlImageCache* m_cache;
    std::atomic<int> m_finished;
    int m_background;
};
