/*
 * Writes text as UTF-16 code units, low byte first whatever the host's byte order. Open has to
 * succeed before PutChar or PutText, which return false without a file.
 */
#include "office/Utf16TextFile.h"

#include "platform/win32/StdioFiles.h"

bool CUtf16TextFile::Open(const char* path, const char* mode)
{
    // Ends an earlier file first, so a second Open does not lose its handle.
    Close();
    m_file = path && mode ? win_fopen(path, mode) : nullptr;
    if (!m_file)
        return false;
    static const unsigned char mark[2] = {0xFF, 0xFE};
    return win_fwrite(mark, 1, 2, m_file) == 2;
}

bool CUtf16TextFile::PutChar(char16_t c)
{
    unsigned char bytes[2] = {(unsigned char)(c & 0xFF), (unsigned char)(c >> 8)};
    return m_file && win_fwrite(bytes, 1, 2, m_file) == 2;
}

bool CUtf16TextFile::PutText(const char16_t* text)
{
    if (!text)
        return false;
    for (; *text; ++text)
        if (!PutChar(*text))
            return false;
    return true;
}

bool CUtf16TextFile::Close()
{
    if (!m_file)
        return true;
    bool ok = win_fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
}
