// The debug output sink: texts are dropped unless CORVESSA_DEBUG=1, then they
// go to standard error. Tests may read what was sent.
#pragma once

#include <string>

void OutputDebugStringA(const char* text);
inline void OutputDebugString(const char* text)
{
    OutputDebugStringA(text);
}
// Everything sent since the last call (kept only while collecting is on).
void SetDebugOutputCollect(bool on);
std::string TakeDebugOutput();
