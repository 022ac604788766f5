#include "core/ElapsedTime.h"

#include <cstdio>

int FormatElapsedTime(LONG seconds, char* buffer, size_t bufferSize)
{
    if (!buffer || bufferSize == 0)
        return 0;
    int length = snprintf(buffer, bufferSize, "%d:%02d:%02d", (int)(seconds / 3600), (int)(seconds / 60 % 60),
                          (int)(seconds % 60));
    if (length < 0) {
        buffer[0] = 0;
        return 0;
    }
    return (size_t)length < bufferSize ? length : (int)bufferSize - 1;
}
