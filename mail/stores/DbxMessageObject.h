// The text of one message of an Outlook Express 5/6 store, read along its
// chain of blocks.
#pragma once

#include "platform/win32/Win32Types.h"

class CCancelPump;
class CEntryReader;

class CDbxMessageObject {
public:
    static constexpr DWORD kBlockHeaderSize = 16;
    static constexpr DWORD kMaxBlockData = 512;
    static constexpr DWORD kFreeBlockSize = 0x1FC;

    // deleted 1 reads the blocks of the free chain; sizeLimit 0 reads the
    // whole chain; wholeText 0 ends one block after the first block that
    // holds an attachment header.
    CDbxMessageObject(CEntryReader* reader, DWORD address, DWORD deleted, DWORD sizeLimit, DWORD wholeText,
                      CCancelPump* pump);
    ~CDbxMessageObject();
    CDbxMessageObject(const CDbxMessageObject&) = delete;
    CDbxMessageObject& operator=(const CDbxMessageObject&) = delete;

    // The zero-terminated text, null when nothing was read.
    const char* GetText() const { return m_text; }
    DWORD GetNinthDword() const { return m_textLength; }
    void RemoveCarriageReturns();

private:
    void Clear();
    void ReadText(CEntryReader* reader, CCancelPump* pump);
    // The sum of the chain's data lengths; 0 when the chain cannot be read.
    ULONGLONG MeasureChain(CEntryReader* reader, DWORD shift, CCancelPump* pump) const;

    DWORD m_deleted;
    DWORD m_sizeLimit;
    DWORD m_wholeText;
    DWORD m_address;
    DWORD m_textLength;
    char* m_text;
};
