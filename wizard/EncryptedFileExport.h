// Encrypted NTFS files: the raw stream that the system's raw encrypted-file
// import takes (header, the "$EFS" metadata, then the still-encrypted data in
// segments of 65,536 plain bytes), the plausibility test of an "$EFS" value,
// and the binding of the three raw encrypted-file functions. On this system
// the functions do not exist: opening an import context fails with
// ERROR_NOT_SUPPORTED, so an encrypted file is reported as not restorable.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <vector>

// Bytes of the build buffer: the headers, an "$EFS" value of up to
// EFS_MAX_VALUE_BYTES and one full data segment.
constexpr size_t EFS_BUILD_BUFFER_BYTES = 73728;
constexpr size_t EFS_MAX_VALUE_BYTES = 7614;
constexpr DWORD EFS_SEGMENT_PLAIN_BYTES = 65536;

// 1 when the bytes look like an "$EFS" attribute value; every read stays
// inside [value, value + length).
int IsValidEfsAttribute(const BYTE* value, ULONGLONG length);

// What the stream is built from: the file's "$EFS" value and its encrypted
// data, read from the start on.
class IEfsRawSource {
public:
    virtual ~IEfsRawSource() = default;
    // False when the file has no "$EFS" attribute (or it cannot be read).
    virtual bool GetEfsValue(std::vector<BYTE>& value) = 0;
    // Reads up to count bytes of encrypted data at the current position and
    // advances; bytes read.
    virtual size_t ReadData(BYTE* buffer, size_t count) = 0;
    // Called once per built segment with the percentage done; true stops.
    virtual bool Progress(int percent) { (void)percent; return false; }
};

// The export state of one file and the callback that hands the stream out.
class CEfsRawStreamBuilder {
public:
    CEfsRawStreamBuilder(IEfsRawSource& source, ULONGLONG fileSize);

    // Hands out at most *length bytes into destination; *length receives the
    // count. 0 while the stream goes on (a 0 length ends it), 1 on refusal
    // (no or implausible "$EFS", oversized value, unreadable data, stop).
    DWORD Callback(BYTE* destination, ULONG* length);

    // Test view: the segments built so far (plain and stored lengths).
    struct Segment {
        ULONGLONG fileOffset;
        DWORD plainLength;
        DWORD storedLength;
        DWORD segmentLength;
    };
    const std::vector<Segment>& Segments() const { return m_segments; }
    bool Failed() const { return m_failed; }

private:
    DWORD Refuse(ULONG* length);
    bool Build();

    IEfsRawSource& m_source;
    std::vector<BYTE> m_buffer;
    ULONGLONG m_fileSize;
    ULONGLONG m_remaining;
    ULONGLONG m_written = 0;
    ULONGLONG m_blockOffset = 0;
    size_t m_built = 0;
    size_t m_handOut = 0;
    int m_phase = 1;
    bool m_failed = false;
    std::vector<Segment> m_segments;
};

// The import callback shape: context is a CEfsRawStreamBuilder.
DWORD ExportEfsRawCallback(BYTE* destination, void* context, ULONG* length);

// The raw encrypted-file functions, bound on first use. On this system they
// are absent: Open fails with ERROR_NOT_SUPPORTED and sets no context, Write
// fails the same way, Close does nothing.
typedef DWORD (*EfsImportCallback)(BYTE* destination, void* context, ULONG* length);
DWORD OpenEncryptedFileRawStub(LPCSTR path, ULONG flags, void** context);
DWORD WriteEncryptedFileRawStub(EfsImportCallback callback, void* callbackContext, void* context);
void CloseEncryptedFileRawStub(void* context);
