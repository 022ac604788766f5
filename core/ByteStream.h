// ByteStream: the buffered reader under every sequential scan. A subclass
// supplies the raw read of its source; the base keeps a 32 KB buffer with a
// small put-back area in front of it, reads bytes, blocks and lines, skips,
// hands out random-access windows for pattern searches and reads simple
// tokens. End of data is the integer exception BYTESTREAM_END_OF_DATA,
// raised by Refill; Read, Skip and GetWindow catch it and report a short
// count, false or null.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

// The value thrown (as an int) when a refill finds no more data.
const int BYTESTREAM_END_OF_DATA = 2;

class ByteStream {
public:
    ByteStream();
    // Buffer, put-back, token and allocation sizes (the low 32 bits count).
    ByteStream(ULONGLONG bufferSize, ULONGLONG putBackSize, ULONGLONG tokenSize, ULONGLONG allocSize);
    virtual ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Virtual operations, in slot order.
    // Up to count bytes of the source at its raw position; 0 at the end.
    virtual ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) = 0;
    // A read past the buffer; the base reads nothing and answers count.
    virtual ULONGLONG ReadDirect(BYTE* buffer, ULONGLONG count);
    // Moves the raw position; the base does nothing.
    virtual void SeekRaw(ULONGLONG position);
    // Allocates the buffers; TRUE at once when already open.
    virtual BOOL Open();
    // The next byte; raises end of data.
    virtual BYTE ReadByte();

    // Sizes: only before Open. An allocation size of 0 (or one too small
    // for buffer and put-back) means buffer + put-back.
    void SetSizes(ULONGLONG bufferSize, ULONGLONG putBackSize, ULONGLONG tokenSize, ULONGLONG allocSize);
    void SetBufferSize(ULONGLONG n);
    void SetPutBackSize(ULONGLONG n);
    void SetTokenSize(ULONGLONG n);
    void SetAllocSize(ULONGLONG n);
    DWORD GetBufferSize() const { return m_bufferSize; }
    DWORD GetPutBackSize() const { return m_putBackSize; }
    DWORD GetTokenSize() const { return m_tokenSize; }
    BOOL IsOpen() const { return m_open; }

    void InitState();
    // Empties the buffer; the source offsets stay.
    void DiscardBuffer();
    // Empties the buffer and sets both source offsets to 0.
    void Rewind();

    // Reads the next bufferSize bytes of the source; raises end of data.
    DWORD Refill();
    // Bytes copied; fewer at the end of data.
    ULONGLONG Read(void* buffer, ULONGLONG count);
    // Forward over count bytes (false when the source ends first), or back
    // over -count bytes still in the buffer (false, and nothing moves, when
    // they are not).
    BOOL Skip(LONGLONG count);
    // Steps back one byte and stores b there. Without room in front of the
    // read index the unread bytes move up; FALSE when they fill the buffer.
    BOOL UngetByte(BYTE b);
    // One line without its end (CR, LF, CR LF or LF CR), NUL-terminated and
    // cut to capacity - 1 bytes; the count stored. Raises end of data.
    ULONGLONG ReadLine(char* buffer, ULONGLONG capacity);
    // length bytes at a source position: a pointer into the buffer, the
    // buffer reloaded around it (see FillWindow) when the range is not all
    // buffered. Null at the end of data or past the source length, for a
    // length above the buffer size, or with requireFull when fewer than
    // length bytes are there. The read index stays.
    const BYTE* GetWindow(ULONGLONG position, ULONGLONG length, BOOL fromStart, BOOL requireFull);
    const BYTE* GetWindowAt(ULONGLONG position, ULONGLONG length) { return GetWindow(position, length, TRUE, FALSE); }
    // Reloads the buffer to begin at position (fromStart) or to end at
    // position + length; raises end of data.
    void FillWindow(ULONGLONG position, ULONGLONG length, BOOL fromStart);
    // First position at or after from where the pattern occurs; -1 when none.
    LONGLONG Find(const BYTE* pattern, ULONGLONG length, ULONGLONG from);
    // Bytes of the source (Find stops there); unknown in the base: no bound.
    virtual ULONGLONG GetSourceLength();
    // The position at which ReadByte raises end of data although bytes may
    // be buffered (a stream limited to a part of its source); none in the
    // base. Readers that take bytes from GetReadPointer stop there.
    virtual ULONGLONG GetReadLimit() const { return ~0ULL; }
    // Reads straight from the source at position (SeekRaw, then ReadDirect);
    // the count ReadDirect gives.
    ULONGLONG ReadDirectAt(BYTE* buffer, ULONGLONG count, ULONGLONG position);

    // Position of the next byte to read.
    ULONGLONG Tell() const { return m_sourceEnd - (m_fillIndex - m_readIndex); }
    DWORD GetUnreadInBuffer() const { return (DWORD)(m_fillIndex - m_readIndex); }
    // The next unread byte in the buffer (null before Open).
    const BYTE* GetReadPointer() const { return m_buffer ? m_buffer + m_readIndex : nullptr; }

    // Token reader.
    BOOL IsWordChar(BYTE c) const;
    static BOOL IsBlank(BYTE c) { return c <= 32; }
    void SkipBlanks();
    char* ReadToken();
    BOOL IsTokenEmpty() const { return !m_token || m_token[0] == 0; }
    char* GetTokenBuffer() const { return m_token; }
    // Reads a token, upper-cases it in place and compares it with text.
    BOOL TokenEquals(const char* text);
    // The current token against text as it stands.
    BOOL TokenIs(const char* text) const;
    BOOL TokenHasRoom(ULONGLONG index) const { return index + 2 < m_tokenSize; }
    // The same three token forms from a NUL-terminated text; buffer holds
    // the token size.
    void ReadTokenFromText(const char*& text, char* buffer) const;
    BOOL TextTokenEquals(const char*& text, const char* expected);
    void SetExtraWordChar(char c) { m_extraWordChar = c; }

protected:
    DWORD m_bufferSize = 32768;
    DWORD m_putBackSize = 30;
    DWORD m_tokenSize = 2048;
    DWORD m_allocSize = 32798;
    BOOL m_open = FALSE;
    BYTE* m_buffer = nullptr;
    char* m_token = nullptr;
    ULONGLONG m_readIndex = 0;
    ULONGLONG m_fillIndex = 0;
    ULONGLONG m_sourceEnd = 0;
    ULONGLONG m_windowStart = 0;
    // Buffer index of the byte at m_windowStart (the put-back size after a
    // refill; 0 for bytes filled in at the very start).
    ULONGLONG m_windowIndex = 30;
    char m_extraWordChar = 0;
    // Lowest buffer index that still holds bytes of the source (the tail of
    // the previous buffer is kept in the put-back area); Skip moves back to it.
    ULONGLONG m_backLimit = 0;

    void FreeBuffers();
};

// Advances over bytes 1 to 32; true when the end of the text is reached.
bool SkipBlanksInText(const char*& text);
// The first decimal digit becomes the terminator.
void TruncateAtFirstDigit(char* text);
