// Buffered C streams on Windows paths. The path of win_fopen and win_remove
// reaches the host through the drive table as CreateFile's does (Files.h);
// only files under a drive's folder can be opened, never a raw volume or
// disk. The streams are the C library's own FILE objects: the other calls
// forward to it and set the last error from errno when they fail. The names
// carry a prefix so that they stand beside <cstdio>'s.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdio>

// Mode letters as the C library takes them ("rb", "wb", "r+b", "ab", ...).
// Null with the last error set when the path cannot be mapped or opened.
FILE* win_fopen(const char* windowsPath, const char* mode);
size_t win_fread(void* buffer, size_t size, size_t count, FILE* file);
size_t win_fwrite(const void* buffer, size_t size, size_t count, FILE* file);
// 64-bit offsets; origin SEEK_SET, SEEK_CUR or SEEK_END. 0 on success.
int win_fseek(FILE* file, LONGLONG offset, int origin);
// -1 on failure.
LONGLONG win_ftell(FILE* file);
// Flushes and closes; EOF when buffered data could not be written (the
// stream is closed all the same).
int win_fclose(FILE* file);
// Deletes a file (folders are refused, as DeleteFile refuses them); 0 on success.
int win_remove(const char* windowsPath);
