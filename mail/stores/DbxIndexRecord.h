// The indexed-info object of one message in an Outlook Express 5/6 store:
// up to 32 indexed values, and the summary the mail result model takes.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CCancelPump;
class CEntryReader;

// Laid out like the head of the mail message record.
struct CDbxSummary {
    char from[256];
    char to[256];
    char subject[256];
    char date[64];
    DWORD size;
    DWORD offset;
    DWORD flags;
    int32_t attachmentCount;
};
static_assert(sizeof(CDbxSummary) == 848);

class CDbxIndexRecord {
public:
    static constexpr int kIndexCount = 32;
    enum EntryType { TYPE_OTHER = 0, TYPE_NUMBER = 1, TYPE_FILETIME = 2, TYPE_TEXT = 4, TYPE_STRUCTURE = 8 };

    // freeLayout 1 reads the layout of a message on the deleted-item chain.
    CDbxIndexRecord(CEntryReader* reader, DWORD address, int freeLayout, CCancelPump* pump);
    ~CDbxIndexRecord();
    CDbxIndexRecord(const CDbxIndexRecord&) = delete;
    CDbxIndexRecord& operator=(const CDbxIndexRecord&) = delete;

    // The entry's value inside the body and its length; null when absent.
    const BYTE* GetEntry(DWORD n, DWORD* length) const;
    // The entry's value as a number (cut to its length when shorter than 4).
    DWORD GetValue(DWORD n) const;
    static const char* GetEntryName(DWORD n);
    static int GetEntryType(DWORD n);
    static std::string FileTimeToText(const FILETIME& time);
    void DumpToDebugger() const;

    const CDbxSummary& Summary() const { return m_summary; }
    DWORD GetIndexMask() const { return m_indexMask; }
    DWORD GetAddress() const { return m_address; }
    DWORD GetBodyLength() const { return m_bodyLength; }
    BYTE GetEntryCount() const { return m_entryCount; }
    BYTE GetCounter() const { return m_counter; }
    // The result of FillSummary (0: a text too long, or nothing read).
    int GetSummaryResult() const { return m_summaryResult; }

private:
    void Clear();
    void ReadLiveLayout(CEntryReader* reader, CCancelPump* pump);
    void ReadFreeLayout(CEntryReader* reader, CCancelPump* pump);
    bool ReadBody(CEntryReader* reader, ULONGLONG from);
    BYTE CountFreeEntries(CCancelPump* pump) const;
    void WalkEntries(int freeLayout, CCancelPump* pump);
    int FillSummary(CCancelPump* pump);
    // The entry's text, ended at its zero or its length.
    std::string EntryText(DWORD n) const;

    DWORD m_address;
    DWORD m_bodyLength;
    WORD m_objectSize;
    BYTE m_entryCount;
    BYTE m_counter;
    CDbxSummary m_summary;
    DWORD m_indexMask;
    BYTE* m_body;
    // Offsets into the body (kNoEntry: absent) and lengths.
    DWORD m_entryOffset[kIndexCount];
    DWORD m_entryLength[kIndexCount];
    int m_summaryResult = 0;

    static constexpr DWORD kNoEntry = 0xFFFFFFFFu;
};
