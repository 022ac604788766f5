// The e-mail results file: a 39-byte header, then tagged records holding a
// scan's mail results (the mail file's name and size, the three 24-byte
// store entry lists, the message records, the live and deleted folders and
// the attachment list), little-endian.
//
// A load reads into a result set of its own: every count and length is
// checked against its record and what is left of the file before anything
// is allocated, and the document's results are replaced only when the
// whole file was read.
#pragma once

#include "mail/stores/MailResultModel.h"
#include "platform/win32/Win32Types.h"

#include <string>

enum : UINT {
    IDS_EIF_OTHER_NAME = 61426,
    IDS_EIF_OTHER_SIZE = 61427,
    IDS_EIF_NOT_A_RESULTS_FILE = 61428,
};

enum : DWORD {
    EIF_TAG_IDENTITY = 225,
    EIF_TAG_MESSAGES = 226,
    EIF_TAG_ENTRIES_1 = 227,
    EIF_TAG_ENTRIES_2 = 228,
    EIF_TAG_ENTRIES_3 = 229,
    EIF_TAG_LIVE_FOLDERS = 230,
    EIF_TAG_DELETED_FOLDERS = 231,
    EIF_TAG_ATTACHMENTS = 232,
    EIF_TAG_TEXT = 233,
};

constexpr size_t kEifHeaderSize = 39;
extern const BYTE kEifHeader[kEifHeaderSize];

// Where the records go: 1 when every byte was taken.
class IEifSink {
public:
    virtual ~IEifSink() = default;
    virtual int Write(const void* data, DWORD size) = 0;
};

// Where they come from: Read gives 1 only when all bytes were read.
class IEifSource {
public:
    virtual ~IEifSource() = default;
    virtual int Read(void* data, DWORD size) = 0;
    virtual ULONGLONG Remaining() const = 0;
};

// The header and the records of model for the mail file of that name and
// size; 0 when a write failed or the name is empty.
int WriteEifData(CMailResultModel& model, const char* mailName, ULONGLONG mailSize, IEifSink& out);

// Why a load failed: the message to show (0 for none) and, for tests and
// tools, which check refused it.
struct EifLoadError {
    UINT messageId = 0;
    std::string reason;
};

// The header and the records into result (emptied first); 1 when the whole
// source was read and belongs to the mail file of that name and size.
int ReadEifData(IEifSource& in, const char* mailName, ULONGLONG mailSize, CMailResultModel& result,
                EifLoadError* error);

// Creates or replaces path: 1 when every write succeeded (the file is
// closed in every case; a failed write leaves what was written).
int WriteEifFile(const char* path, CMailResultModel& model, const char* mailName, ULONGLONG mailSize);
// Reads path into a new result set that replaces target's results only on
// success; the refusal's message is shown. 0 without a message when the
// file cannot be opened.
int ReadEifFile(const char* path, CMailResultModel& target, const char* mailName, ULONGLONG mailSize,
                EifLoadError* error = nullptr);
