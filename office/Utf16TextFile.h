// A text file in UTF-16LE after the byte order mark FF FE, on a Windows path.
#pragma once

#include <cstdio>

class CUtf16TextFile {
public:
    ~CUtf16TextFile() { Close(); }
    // mode as fopen takes it ("wb"); writes the byte order mark.
    bool Open(const char* path, const char* mode);
    bool PutChar(char16_t c);
    bool PutText(const char16_t* text);
    // False when buffered text could not be written.
    bool Close();

private:
    FILE* m_file = nullptr;
};
