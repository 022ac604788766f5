#include "core/ByteStream.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

ByteStream::ByteStream()
{
    InitState();
}

ByteStream::ByteStream(ULONGLONG bufferSize, ULONGLONG putBackSize, ULONGLONG tokenSize, ULONGLONG allocSize)
{
    InitState();
    SetSizes(bufferSize, putBackSize, tokenSize, allocSize);
}

ByteStream::~ByteStream()
{
    FreeBuffers();
}

void ByteStream::FreeBuffers()
{
    free(m_buffer);
    free(m_token);
    m_buffer = nullptr;
    m_token = nullptr;
    m_open = FALSE;
}

ULONGLONG ByteStream::ReadDirect(BYTE*, ULONGLONG count)
{
    return count;
}

void ByteStream::SeekRaw(ULONGLONG) {}

void ByteStream::SetSizes(ULONGLONG bufferSize, ULONGLONG putBackSize, ULONGLONG tokenSize, ULONGLONG allocSize)
{
    if (m_open)
        return;
    m_bufferSize = (DWORD)bufferSize;
    m_putBackSize = (DWORD)putBackSize;
    m_tokenSize = (DWORD)tokenSize;
    SetAllocSize(allocSize);
}

void ByteStream::SetBufferSize(ULONGLONG n)
{
    if (!m_open)
        m_bufferSize = (DWORD)n;
}

void ByteStream::SetPutBackSize(ULONGLONG n)
{
    if (!m_open)
        m_putBackSize = (DWORD)n;
}

void ByteStream::SetTokenSize(ULONGLONG n)
{
    if (!m_open)
        m_tokenSize = (DWORD)n;
}

void ByteStream::SetAllocSize(ULONGLONG n)
{
    if (!m_open)
        m_allocSize = (DWORD)n;
}

void ByteStream::InitState()
{
    m_readIndex = m_fillIndex = m_putBackSize;
    m_backLimit = m_putBackSize;
    m_sourceEnd = 0;
    m_windowStart = 0;
    m_windowIndex = m_putBackSize;
    m_buffer = nullptr;
    m_token = nullptr;
    m_open = FALSE;
    m_extraWordChar = 0;
}

void ByteStream::DiscardBuffer()
{
    m_readIndex = m_fillIndex = m_putBackSize;
    m_backLimit = m_putBackSize;
    m_windowStart = m_sourceEnd;
    m_windowIndex = m_putBackSize;
}

void ByteStream::Rewind()
{
    DiscardBuffer();
    m_sourceEnd = 0;
    m_windowStart = 0;
}

BOOL ByteStream::Open()
{
    if (m_open)
        return TRUE;
    // A buffer must hold at least one byte, and the allocation both areas.
    if (m_bufferSize == 0 || m_tokenSize < 2)
        return FALSE;
    ULONGLONG need = (ULONGLONG)m_bufferSize + m_putBackSize;
    if (need > 0x7FFFFFFFull)
        return FALSE;
    if (m_allocSize < need)
        m_allocSize = (DWORD)need;
    m_buffer = (BYTE*)calloc(m_allocSize, 1);
    if (!m_buffer)
        return FALSE;
    m_token = (char*)calloc(m_tokenSize, 1);
    if (!m_token) {
        free(m_buffer);
        m_buffer = nullptr;
        return FALSE;
    }
    m_open = TRUE;
    m_readIndex = m_fillIndex = m_putBackSize;
    m_backLimit = m_putBackSize;
    m_windowIndex = m_putBackSize;
    return TRUE;
}

DWORD ByteStream::Refill()
{
    if (!m_buffer)
        throw BYTESTREAM_END_OF_DATA;
    // The tail of the buffer stays in front of the new data, so a caller can
    // step back over bytes it has just read across a refill.
    ULONGLONG keep = std::min<ULONGLONG>(m_putBackSize, m_fillIndex > m_backLimit ? m_fillIndex - m_backLimit : 0);
    if (keep)
        memmove(m_buffer + m_putBackSize - keep, m_buffer + m_fillIndex - keep, (size_t)keep);
    BYTE* data = m_buffer + m_putBackSize;
    ULONGLONG got = ReadRaw(data, m_bufferSize);
    if (got > m_bufferSize)
        got = m_bufferSize;
    // Zeros after the data, as before a read.
    memset(data + got, 0, (size_t)(m_bufferSize - got));
    if (got == 0) {
        m_readIndex = m_fillIndex = m_putBackSize;
        m_backLimit = m_putBackSize - keep;
        m_windowStart = m_sourceEnd;
        m_windowIndex = m_putBackSize;
        throw BYTESTREAM_END_OF_DATA;
    }
    m_readIndex = m_putBackSize;
    m_fillIndex = m_putBackSize + got;
    m_backLimit = m_putBackSize - keep;
    m_windowStart = m_sourceEnd;
    m_windowIndex = m_putBackSize;
    m_sourceEnd += got;
    return (DWORD)got;
}

BYTE ByteStream::ReadByte()
{
    if (m_readIndex >= m_fillIndex)
        Refill();
    return m_buffer[m_readIndex++];
}

ULONGLONG ByteStream::Read(void* buffer, ULONGLONG count)
{
    BYTE* out = (BYTE*)buffer;
    ULONGLONG done = 0;
    for (;;) {
        ULONGLONG take = std::min<ULONGLONG>(count - done, m_fillIndex - m_readIndex);
        if (take) {
            if (out)
                memcpy(out + done, m_buffer + m_readIndex, (size_t)take);
            m_readIndex += take;
            done += take;
        }
        if (done >= count)
            return done;
        if (out && m_buffer && count - done >= m_bufferSize) {
            // Whole buffers go straight to the caller; the tail stays in the
            // put-back area as after a refill.
            ULONGLONG want = (count - done) / m_bufferSize * m_bufferSize;
            ULONGLONG got = ReadRaw(out + done, want);
            if (got > want)
                got = want;
            if (got == 0)
                return done;
            ULONGLONG keep = std::min<ULONGLONG>(m_putBackSize, got);
            memcpy(m_buffer + m_putBackSize - keep, out + done + got - keep, (size_t)keep);
            m_readIndex = m_fillIndex = m_putBackSize;
            m_backLimit = m_putBackSize - keep;
            m_sourceEnd += got;
            m_windowStart = m_sourceEnd;
            m_windowIndex = m_putBackSize;
            done += got;
            continue;
        }
        try {
            Refill();
        } catch (int) {
            return done;
        }
    }
}

BOOL ByteStream::Skip(LONGLONG count)
{
    if (count < 0) {
        ULONGLONG back = (ULONGLONG)(-(count + 1)) + 1;
        if (m_readIndex < m_backLimit || m_readIndex - m_backLimit < back)
            return FALSE;
        m_readIndex -= back;
        return TRUE;
    }
    ULONGLONG rest = (ULONGLONG)count;
    for (;;) {
        ULONGLONG unread = m_fillIndex - m_readIndex;
        if (rest < unread) {
            m_readIndex += rest;
            return TRUE;
        }
        rest -= unread;
        m_readIndex = m_fillIndex;
        try {
            Refill();
        } catch (int) {
            return FALSE;
        }
    }
}

BOOL ByteStream::UngetByte(BYTE b)
{
    if (!m_buffer)
        return FALSE;
    if (m_readIndex == 0) {
        // No room in front: move the unread bytes up, if the buffer has room.
        ULONGLONG room = m_allocSize - m_fillIndex;
        if (room == 0)
            return FALSE;
        ULONGLONG shift = std::min<ULONGLONG>(room, m_putBackSize ? m_putBackSize : 1);
        memmove(m_buffer + shift, m_buffer, (size_t)m_fillIndex);
        m_readIndex += shift;
        m_fillIndex += shift;
        m_backLimit += shift;
        m_windowIndex += shift;
    }
    m_buffer[--m_readIndex] = b;
    if (m_readIndex < m_backLimit)
        m_backLimit = m_readIndex;
    return TRUE;
}

ULONGLONG ByteStream::ReadLine(char* buffer, ULONGLONG capacity)
{
    ULONGLONG n = 0;
    BYTE c;
    for (;;) {
        c = ReadByte();
        if (c == 13 || c == 10)
            break;
        if (n + 1 < capacity)
            buffer[n++] = (char)c;
    }
    if (capacity)
        buffer[n] = 0;
    BYTE next = ReadByte();
    if ((next != 13 && next != 10) || next == c)
        UngetByte(next);
    return n;
}

const BYTE* ByteStream::GetWindow(ULONGLONG position, ULONGLONG length, BOOL fromStart, BOOL requireFull)
{
    if (!m_buffer || length > m_bufferSize || position + length < position)
        return nullptr;
    // Nothing lies at or past the source's length (a memory stream, whose
    // bytes cannot be read again, is never reloaded for it).
    ULONGLONG known = GetSourceLength();
    if (position >= known || (requireFull && position + length > known))
        return nullptr;
    auto buffered = [&](ULONGLONG end) {
        return position >= m_windowStart && end >= position && end - m_windowStart <= m_fillIndex - m_windowIndex;
    };
    if (!buffered(position + length) && !(buffered(position) && position + length > known)) {
        try {
            FillWindow(position, length, fromStart);
        } catch (int) {
            return nullptr;
        }
    }
    // The range must lie inside the buffer (bytes past the fill are zeros).
    if (position < m_windowStart || position + length - m_windowStart > m_bufferSize ||
        m_windowIndex + (position + length - m_windowStart) > m_allocSize)
        return nullptr;
    if (requireFull && !buffered(position + length))
        return nullptr;
    return m_buffer + m_windowIndex + (position - m_windowStart);
}

void ByteStream::FillWindow(ULONGLONG position, ULONGLONG length, BOOL fromStart)
{
    ULONGLONG begin = position;
    if (!fromStart)
        begin = position + length > m_bufferSize ? position + length - m_bufferSize : 0;
    SeekRaw(begin);
    DiscardBuffer();
    m_sourceEnd = begin;
    m_windowStart = begin;
    m_backLimit = m_putBackSize;
    m_fillIndex = m_readIndex = m_putBackSize;
    Refill();
}

ULONGLONG ByteStream::GetSourceLength()
{
    return ~0ull;
}

LONGLONG ByteStream::Find(const BYTE* pattern, ULONGLONG length, ULONGLONG from)
{
    if (!pattern || length == 0 || length > m_bufferSize)
        return -1;
    ULONGLONG sourceLength = GetSourceLength();
    ULONGLONG p = from;
    while (p + length >= p && p + length <= sourceLength) {
        const BYTE* w = GetWindow(p, length, TRUE, FALSE);
        if (!w)
            return -1;
        // Every candidate whose bytes are already buffered is tried here,
        // before the window has to move.
        ULONGLONG valid = m_windowStart + (m_fillIndex - m_windowIndex);
        ULONGLONG last = std::min(valid, sourceLength);
        if (last < p + length)
            return -1;
        ULONGLONG candidates = last - length - p + 1;
        const BYTE* q = w;
        const BYTE* end = w + candidates;
        while (q < end) {
            q = (const BYTE*)memchr(q, pattern[0], (size_t)(end - q));
            if (!q)
                break;
            if (memcmp(q, pattern, (size_t)length) == 0)
                return (LONGLONG)(p + (ULONGLONG)(q - w));
            ++q;
        }
        p += candidates;
    }
    return -1;
}

// Tokens ----------------------------------------------------------------------

BOOL ByteStream::IsWordChar(BYTE c) const
{
    return isalnum(c) && c < 0x80 ? TRUE : (c == '/' || c == '\\' || c == '_' || c == (BYTE)m_extraWordChar);
}

void ByteStream::SkipBlanks()
{
    BYTE c;
    do
        c = ReadByte();
    while (c != 0 && c <= 32);
    UngetByte(c);
}

char* ByteStream::ReadToken()
{
    if (!m_token)
        throw BYTESTREAM_END_OF_DATA;
    SkipBlanks();
    ULONGLONG n = 0;
    BYTE c = ReadByte();
    if (c == '"') {
        for (;;) {
            c = ReadByte();
            if (c == '"')
                break;
            if (!TokenHasRoom(n))
                break;
            m_token[n++] = (char)c;
        }
    } else if (IsWordChar(c)) {
        m_token[n++] = (char)c;
        for (;;) {
            c = ReadByte();
            if (!IsWordChar(c)) {
                UngetByte(c);
                break;
            }
            if (!TokenHasRoom(n))
                break;
            m_token[n++] = (char)c;
        }
    } else if (!IsBlank(c)) {
        m_token[n++] = (char)c;
    }
    m_token[n] = 0;
    return m_token;
}

BOOL ByteStream::TokenEquals(const char* text)
{
    ReadToken();
    for (char* p = m_token; *p; ++p)
        *p = (char)toupper((unsigned char)*p);
    return strcmp(m_token, text) == 0;
}

BOOL ByteStream::TokenIs(const char* text) const
{
    return m_token && strcmp(m_token, text) == 0;
}

void ByteStream::ReadTokenFromText(const char*& text, char* buffer) const
{
    ULONGLONG n = 0;
    while (*text && (BYTE)*text <= 32)
        ++text;
    BYTE c = (BYTE)*text;
    if (c == '"') {
        ++text;
        while (*text && *text != '"' && TokenHasRoom(n))
            buffer[n++] = *text++;
        if (*text == '"')
            ++text;
    } else if (c != 0 && IsWordChar(c)) {
        while (*text && IsWordChar((BYTE)*text) && TokenHasRoom(n))
            buffer[n++] = *text++;
    } else if (c != 0) {
        buffer[n++] = *text++;
    }
    buffer[n] = 0;
}

BOOL ByteStream::TextTokenEquals(const char*& text, const char* expected)
{
    if (!m_token)
        return FALSE;
    ReadTokenFromText(text, m_token);
    for (char* p = m_token; *p; ++p)
        *p = (char)toupper((unsigned char)*p);
    return strcmp(m_token, expected) == 0;
}

bool SkipBlanksInText(const char*& text)
{
    while (*text && (BYTE)*text <= 32)
        ++text;
    return *text == 0;
}

void TruncateAtFirstDigit(char* text)
{
    for (; *text; ++text)
        if (*text >= '0' && *text <= '9') {
            *text = 0;
            return;
        }
}

ULONGLONG ByteStream::ReadDirectAt(BYTE* buffer, ULONGLONG count, ULONGLONG position)
{
    SeekRaw(position);
    return ReadDirect(buffer, count);
}
