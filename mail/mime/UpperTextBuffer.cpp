#include "mail/mime/UpperTextBuffer.h"

#include <cstdlib>
#include <cstring>

int CUpperTextBuffer::SetText(const char* text, int length)
{
    if (!text)
        length = 0;
    if (!Allocate(length))
        return 0;
    memcpy(m_data, text, (size_t)length);
    m_data[length] = 0;
    return 1;
}

int CUpperTextBuffer::Allocate(int length)
{
    Free();
    m_length = length;
    if (length <= 0)
        return 0;
    m_data = (char*)malloc((size_t)length + 1);
    if (!m_data)
        return 0;
    m_data[length] = 0;
    return 1;
}

void CUpperTextBuffer::MakeUpper()
{
    if (!m_data)
        return;
    // Without a branch, so that the loop runs over whole vectors.
    for (int i = 0; i < m_length; ++i) {
        const unsigned char c = (unsigned char)m_data[i];
        m_data[i] = (char)(c - ((unsigned)(c - 'a') < 26u ? 32 : 0));
    }
}

int CUpperTextBuffer::Find(const char* text) const
{
    if (!m_data || !text)
        return -1;
    const char* at = strstr(m_data, text);
    return at ? (int)(at - m_data) : -1;
}

int CUpperTextBuffer::GetLength() const
{
    return m_data ? (int)strlen(m_data) : 0;
}

void CUpperTextBuffer::Free()
{
    free(m_data);
    m_data = nullptr;
}
