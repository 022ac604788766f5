// Base64 text for attachments of written messages, with a process-wide
// progress registration that the encoder reports to and takes its cancel
// flag from.
#pragma once

#include "core/BlockBuffer.h"
#include "core/ProgressTarget.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

#define IDS_BASE64_CONVERTING 61434 // "%s を BASE64 に変換中"

class CTransferCodec {
public:
    virtual ~CTransferCodec() = default;
    virtual int Decode(const char* text, BYTE* out) = 0;
    virtual int Encode(const char* name, const BYTE* data, int length, int lineLength, CBlockBuffer& out) = 0;
};

class CBase64Codec : public CTransferCodec {
public:
    // Appends the text in lines of lineLength characters, each ended by CR LF;
    // 0 and nothing appended for no data. Throws CFinishException* when the
    // registered flag holds 1, CMemoryException* when a block cannot be had.
    int Encode(const char* name, const BYTE* data, int length, int lineLength, CBlockBuffer& out) override;
    // The same text appended to a string, in one piece.
    int Encode(const char* name, const BYTE* data, int length, int lineLength, CString& out);
    // Unbroken base64 text into out (room for strlen(text) + 1 bytes); the
    // byte count, 0 for no text or a character outside the alphabet.
    int Decode(const char* text, BYTE* out) override;

    // n bits of the input; *size gets the group's size (short at the end).
    DWORD TakeBits(int n, int* size, int* consumed);
    void PutBits(DWORD value, int n, BYTE* out, int* count);

private:
    // Lines up to this length are encoded a line at a time.
    static constexpr int kLongestFastLine = 256;
    template <class Run>
    int EncodeTo(const char* name, const BYTE* data, int length, int lineLength, Run& run);

    int32_t m_inputLength = 0;
    int32_t m_bitCount = 0;
    DWORD m_accumulator = 0;
    const BYTE* m_input = nullptr;
};

// The progress registration: a second call replaces the first.
void SetBase64Progress(CProgressTarget* bar, int32_t* cancelFlag, int enable);
void ClearBase64Progress();
