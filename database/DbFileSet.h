// A database's own container files, opened by name read-only, with the
// position of page 0 in each; and page maps: runs of pages per container
// file, numbered 0, 1, 2, ... over all runs, serialisable. A page map read
// from a buffer or built from a medium is checked against its size and
// against the pages the files hold.
#pragma once

#include "platform/win32/Win32Types.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Names of the container files in order; a missing name is a missing file.
class CDbFileNameList {
public:
    void Add(const char* name) { m_names.push_back(name ? std::optional<std::string>(name) : std::nullopt); }
    int GetCount() const { return (int)m_names.size(); }
    const char* GetAt(int i) const
    {
        return i >= 0 && i < GetCount() && m_names[(size_t)i] ? m_names[(size_t)i]->c_str() : nullptr;
    }
    void Free() { m_names.clear(); }

private:
    std::vector<std::optional<std::string>> m_names;
};

// Page 0 of a raw logical volume that begins with a control block.
const ULONGLONG DB_AIX_LVCB_START = 4096;

class CDbFileSet {
public:
    CDbFileSet() = default;
    ~CDbFileSet() { Close(); }
    CDbFileSet(const CDbFileSet&) = delete;
    CDbFileSet& operator=(const CDbFileSet&) = delete;

    // Opens every named file for reading, sharing reading and writing.
    bool Open(const CDbFileNameList& names);
    void Close();
    int GetCount() const { return (int)m_files.size(); }
    // index from 0.
    ULONGLONG GetStartOffset(int index) const;
    bool IsOpen(int index) const;
    // Whole pages after the start offset; 0 for an index out of range or an unreadable size.
    ULONGLONG GetPageCount(int index, int pageSize) const;
    // Bytes of file index (from 0) at a position after its start offset; false on a short read.
    bool Read(int index, ULONGLONG position, BYTE* buffer, DWORD size, DWORD* got = nullptr) const;

private:
    struct File {
        ULONGLONG start = 0;
        HANDLE handle = nullptr;
    };
    std::vector<File> m_files;
};

struct CDbFileExtentList {
    DWORD objectId = 0;
    int fileNo = 0; // from 1
    std::vector<std::pair<DWORD, DWORD>> extents; // (first page, page count)
    ULONGLONG GetPages() const;
};

class CDbFileExtentListArray {
public:
    // Moves the entry in (the source is left empty); false when it has no runs.
    bool AddList(CDbFileExtentList& list);
    const CDbFileExtentList* GetAt(int index) const;
    int GetCount() const { return (int)m_lists.size(); }
    ULONGLONG GetTotalPages() const;
    // 32-bit values in the machine's order: total size, entry count, then
    // per entry object id, file number, run count and the runs.
    std::vector<BYTE> Serialize() const;
    bool Deserialize(int size, const BYTE* buffer);
    void RemoveAll() { m_lists.clear(); }
    // Every run lies in a file of the set and inside the pages it holds.
    bool FitsFiles(const CDbFileSet& files, int pageSize) const;

private:
    std::vector<CDbFileExtentList> m_lists;
};
