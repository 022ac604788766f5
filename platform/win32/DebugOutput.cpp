// The debug sink behind OutputDebugStringA.
#include "platform/win32/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::mutex g_lock;
bool g_collect = false;
std::string g_text;
}

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    // Held during the write to standard error too, so texts from several threads do not mix.
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_collect)
        g_text += text;
    // Read on every call, so a change takes effect at once.
    const char* flag = getenv("CORVESSA_DEBUG");
    if (flag && strcmp(flag, "1") == 0)
        fputs(text, stderr);
}

void SetDebugOutputCollect(bool on)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_collect = on;
    if (!on)
        g_text.clear();
}

std::string TakeDebugOutput()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::string out;
    // The swap empties g_text, so each text is handed out once.
    out.swap(g_text);
    return out;
}
