// The RAR extraction layer: checks a member's file header, hands libarchive
// a spliced source (the archive up to the end of its main header, then the
// member's block header and data) read through the reader's CStreamIO, so
// the member is libarchive's first entry, and writes its data to exactly
// the path the caller gives, with the overwrite and create rules, progress
// and a CRC-32 check of our own.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

class CStreamIO;
class CWnd;

struct RarOptions {
    // 0 ask (taken as "always", then 1), 1 always, 2 never.
    int overwriteMode = 0;
    bool answerAll = false;
    // Output bytes between two progress steps.
    DWORD flushSize = 4u << 20;
};

// A file header's fields, each read within the header's size.
struct RarFileHeader {
    USHORT flags = 0;
    DWORD headerSize = 0;
    ULONGLONG packedSize = 0;
    ULONGLONG size = 0;
    DWORD crc = 0;
    BYTE version = 0;
    BYTE method = 0;
    USHORT nameSize = 0;
    DWORD nameOffset = 0;
};

// Parses a whole block header (its 7 leading bytes included) of type 0x74;
// false when a field lies outside it.
bool ParseRarFileHeader(const BYTE* header, DWORD size, RarFileHeader& out);
// Why the layer does not hand a member to libarchive, or null.
const char* RarMemberRefusal(const RarFileHeader& header);

// Result codes of the layer.
enum : int {
    RAR_OK = 0,
    RAR_READ_ERROR = 1,
    RAR_CRC_ERROR = 3,
    RAR_CREATE_ERROR = 9,
};

class CRarExtractor {
public:
    CRarExtractor() = default;
    ~CRarExtractor() = default;
    CRarExtractor(const CRarExtractor&) = delete;
    CRarExtractor& operator=(const CRarExtractor&) = delete;

    // Extracts the member whose block header lies at headerOffset in
    // archive (the main header ends at mainEnd) to path. written gets the
    // name written, only when the file exists and passed its checks.
    bool ExtractCurrentFile(RarOptions& options, CStreamIO* archive, ULONGLONG mainEnd, ULONGLONG headerOffset,
                            const char* path, CString& written, int allowCreate, CWnd* progress, CWnd* pumpDialog);

    int GetErrorCode() const { return m_errorCode; }
    const CString& GetReason() const { return m_reason; }

    // Creates path anew after the create and overwrite rules; false with
    // rejected set when the rules leave it alone.
    static bool FileCreate(RarOptions& options, CStreamIO& file, const char* path, bool& rejected, int allowCreate);

private:
    bool Fail(int code, const char* reason);

    int m_errorCode = RAR_OK;
    CString m_reason;
};
