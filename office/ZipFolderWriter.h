// Writes a folder tree into a new zip file: every file deflated, named by
// its path below the folder with "/" between the folder names.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstdio>
#include <string>
#include <vector>

class CZipFolderWriter {
public:
    ~CZipFolderWriter();
    // False when the zip cannot be written; files that cannot be read
    // (or are empty) are left out.
    bool WriteFolder(const char* folder, const char* zipPath);
    int GetEntryCount() const { return (int)m_entries.size(); }

private:
    struct Entry {
        std::string name;
        DWORD crc, compressed, uncompressed, offset;
    };
    void Walk(const CString& folder);
    bool AddFile(const CString& path);
    bool Put(const void* data, size_t size);
    bool Finish();

    FILE* m_file = nullptr;
    CString m_root;
    CString m_zipPath;
    ULONGLONG m_written = 0;
    bool m_failed = false;
    std::vector<Entry> m_entries;
};
