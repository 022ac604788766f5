// A plain object of an Outlook Express 5/6 store: length bytes at an address.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

class CEntryReader;

class CDbxObject {
public:
    CDbxObject(CEntryReader* reader, DWORD address, DWORD length);
    ~CDbxObject();
    CDbxObject(const CDbxObject&) = delete;
    CDbxObject& operator=(const CDbxObject&) = delete;

    // The text from byte 261 on of a 1,560-byte object, else null.
    const char* GetEmbeddedText() const;
    // The FILETIME at the start of a 264-byte object as text, else "".
    std::string GetTimeText() const;
    // Local time as "yyyy/mm/dd hh:mm:ss", or the text of what failed.
    static std::string FileTimeToText(const FILETIME& time);

    DWORD GetAddress() const { return m_address; }
    DWORD GetLength() const { return m_length; }
    const BYTE* GetData() const { return m_data; }

private:
    void Clear();
    void Read(CEntryReader* reader);

    DWORD m_address;
    DWORD m_length;
    BYTE* m_data = nullptr;
};
