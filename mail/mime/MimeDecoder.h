// Decoding of stored mail: RFC 2047 header words, base64 and quoted-printable
// bodies, transfer-encoding names, conversions to the ANSI code page, and the
// Japanese converters (which use none of the decoder's fields).
#pragma once

#include "core/ProgressTarget.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

// Transfer-encoding kinds.
enum : int {
    MIME_ENCODING_NONE = 0,
    MIME_ENCODING_BASE64 = 1,
    MIME_ENCODING_QP = 2,
    MIME_ENCODING_UUENCODE = 3,
    MIME_ENCODING_BINHEX = 4,
};

// Charset kinds.
enum : int {
    JAPANESE_PLAIN = 0,
    JAPANESE_EUC = 1,
    JAPANESE_SJIS = 2,
    JAPANESE_JIS = 3,
    JAPANESE_UTF8 = 4,
    JAPANESE_OTHER = 5,
};

// The base64 value of a byte: 0-63, -1 for "=", -2 for anything else.
int Base64CharValue(BYTE c);
// A hexadecimal digit's value, -1 for another byte below 128, -2 above.
int QpHexValue(BYTE c);

class CMimeDecoder {
public:
    CMimeDecoder();
    ~CMimeDecoder();

    // Every encoded word of a header value decoded, the text between kept;
    // 0 on a malformed word or when the result and its NUL do not fit.
    int DecodeEncodedWords(const char* text, char* out, int capacity);
    int DecodeWordText(const char* word, int length, char* out, int capacity);
    int GetTransferEncodingKind(CString name);
    int FindEncodedWordStart(CString text);

    // out holds capacity + 1 bytes; 1 when done, 0 on overflow or cancel.
    int DecodeBase64(const char* text, int length, int capacity, BYTE* out, int* outLength);
    // capacity counts the NUL; 0 when done (also on cancel), -1 on overflow,
    // a null argument or a malformed escape (the output is complete then).
    int DecodeQuotedPrintable(const char* text, int length, char* out, int capacity, int* outLength);
    // Only LF ends a line; out must hold 2 * strlen(text) + 1 bytes.
    void DecodeQuotedPrintableUnbounded(const char* text, char* out, int* outLength);

    // Japanese text to Shift_JIS. Buffer forms write a NUL-terminated text
    // of at most twice the input length plus one bytes.
    int DetectJapaneseEncoding(const char* text);
    int JisToSjisBuffer(const char* text, char* dest);
    int EucJpToSjisBuffer(const char* text, char* dest);
    int Utf8ToSjisBuffer(const char* text, char* dest);
    int JisToSjisString(const char* text, CString& out);
    int EucJpToSjisString(const char* text, CString& out);
    int Utf8ToSjisString(const char* text, CString& out);

    int m_transferKind;
    int m_charsetKind;
    BYTE m_quad[4];
    CProgressTarget* m_progress;
    int32_t* m_cancelFlag;
};

// Base64 in lines of 76 characters with CR LF; 0 on a null argument or a
// capacity (which counts the NUL) too small.
int EncodeBase64Lines(const BYTE* data, int length, int capacity, char* out, int* outLength);

// A text in codePage to the ANSI code page. *out may point to a buffer of
// capacity bytes; when null, a buffer of the size + 4 bytes is allocated
// with malloc (the caller frees it). 1 when converted.
int ConvertCodePageToAnsi(const char* text, int length, char** out, int* outLength, int capacity, UINT codePage);
int ConvertUtf8ToAnsi(const char* text, int length, char** out, int* outLength, int capacity);
int ConvertUtf7ToAnsi(const char* text, int length, char** out, int* outLength, int capacity);
int ConvertWideToAnsi(const WCHAR* text, int length, char** out, int* outLength, int capacity);

// Registers DecodeEncodedWords as the header-text choice of the text views.
void RegisterEncodedWordsConverter();
