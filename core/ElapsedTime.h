// A duration as text: "H:MM:SS", the hours without a limit on digits.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

// Room for any 32-bit count of seconds ("-596523:-14:-08" and the 0).
constexpr size_t kElapsedTimeTextSize = 32;

// Writes "%d:%02d:%02d" of seconds / 3600, seconds / 60 % 60 and seconds % 60
// (division truncating toward zero) into buffer (bufferSize bytes, cut to
// fit) and returns the characters written; 0 and an empty text without room.
int FormatElapsedTime(LONG seconds, char* buffer, size_t bufferSize = kElapsedTimeTextSize);
