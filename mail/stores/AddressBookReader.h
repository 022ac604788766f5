// Recovered address books: the Windows Address Book (kind 6), the big-endian
// layout with the header 00 0F 42 49 (kind 8) and a text export whose name
// holds "address" (kind 10), read into 640-byte records of name, e-mail
// address and two telephone numbers, and the comma-separated export text.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <string>
#include <vector>

class CEntryReader;

enum : int {
    ADDRESS_BOOK_NONE = 0,
    ADDRESS_BOOK_WAB = 6,
    ADDRESS_BOOK_NA2 = 8,
    ADDRESS_BOOK_TEXT = 10,
};

struct AddressRecord {
    char name[256];
    char email[256];
    char phoneA[64];
    char phoneB[64];
    void Clear();
};
static_assert(sizeof(AddressRecord) == 640, "the record is 640 bytes");

class CAddressBookReader {
public:
    // Records kept at most.
    static constexpr size_t kRecordLimit = 20000;
    // Where the tables begin.
    static constexpr DWORD kWabTableStart = 2224;
    static constexpr DWORD kNa2TableStart = 2850;

    CAddressBookReader();
    virtual ~CAddressBookReader();
    CAddressBookReader(const CAddressBookReader&) = delete;
    CAddressBookReader& operator=(const CAddressBookReader&) = delete;

    // The layout of the file open on reader: from its first bytes, else 10
    // when the name holds "address" in any case, else 0.
    static int DetectKind(CEntryReader* reader, const char* fileName);
    // The walk of a layout; every accepted record is stored and shown.
    void ReadAddresses(CEntryReader* reader, int kind);
    void ReadWabAddresses(CEntryReader* reader);
    void ReadNa2Addresses(CEntryReader* reader);
    void ReadTextAddresses(CEntryReader* reader);

    // The record length in the bytes of a table entry: up to the first of
    // the two 8-byte end marks from byte 6 on, else all of them.
    static size_t MeasureWabRecord(const BYTE* bytes, size_t count);
    static size_t MeasureNa2Record(const BYTE* bytes, size_t count);
    // Parses into the current record: 1 when an address was found.
    int ParseWabRecord(const BYTE* bytes, size_t length);
    int ParseNa2Record(const BYTE* bytes, size_t length);
    // One text line into the current record: 0 for a group or separator line.
    int ParseTextLine(const char* line, size_t length);

    // Copies the current record into a new one: 0 at the record limit or
    // when memory ran out (the walk then stops).
    virtual int AddRecord();
    virtual void ShowRecord(const AddressRecord& record);
    // Called once when a record is refused.
    virtual void OnRecordsRefused();

    const std::vector<AddressRecord>& Records() const { return m_records; }
    // The current record, cleared before each parse.
    AddressRecord m_record;
    // The code page names of the Windows Address Book are shown in.
    UINT m_codePage = 932;

protected:
    std::vector<AddressRecord> m_records;
    bool m_stopped = false;
};

// The data length of a Windows Address Book: the record offset read last
// in front of the zero that ends its table (complete 1); 0 and complete 0
// when the table cannot be read to its end.
DWORD GetWabDataLength(CEntryReader* reader, int* complete);

// The export text: one line "name,e-mail,telephone B,telephone A" per
// record; fields holding a comma, a double quote, CR or LF are quoted.
std::string AddressBookCsvText(const std::vector<AddressRecord>& records);
