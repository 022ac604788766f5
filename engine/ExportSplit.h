// Splitting a database export dump into one "<table>.dmp" file per table:
// each file is the export header followed by the dump from its table marker
// up to the next marker or the end marker. Names come from the dump and are
// made safe; every file lies inside the chosen folder.
#pragma once

#include "platform/win32/Win32Types.h"

#include <functional>
#include <string>
#include <vector>

// The bytes of the record being split.
class IExportSplitSource {
public:
    virtual ~IExportSplitSource() = default;
    // Bytes read at offset (fewer at the end of the data).
    virtual size_t ReadAt(void* buffer, ULONGLONG offset, size_t count) = 0;
};

class CExportSplitter {
public:
    static constexpr size_t kBlockSize = 5120;
    static constexpr size_t kBufferSize = 6144;
    static constexpr size_t kHeaderSize = 128;
    // Bytes a block keeps for the next one, so a marker across two is found.
    static constexpr size_t kOverlap = 512;
    // The table name ends at most this many bytes after its marker.
    static constexpr size_t kNameWindow = 30;

    enum class End {
        NoMarker,     // no table marker: no file made
        EndMarker,    // the end marker closed the last file
        EndOfData,    // the data ended inside the last table
        NoName,       // a marker without its quote
        Protected,    // an existing file under a protected folder (51830 shown)
        CreateFailed, // a file could not be made
        WriteFailed,  // a file could not be written
        Refused,      // the file's path would not lie inside the folder
    };

    // isProtected: true for an existing path that must not be replaced.
    explicit CExportSplitter(std::function<bool(const char* path)> isProtected = nullptr);

    End Split(IExportSplitSource& source, const char* folder);

    // The files written, in order (drive paths).
    const std::vector<std::string>& Files() const { return m_files; }

    // The 128-byte header every file starts with.
    static const BYTE* Header();

private:
    // The name after the marker at offset, lower-cased; false without a quote.
    bool ReadTableName(IExportSplitSource& source, ULONGLONG offset, std::string& name);
    // Copies one table from its marker on; next is set to a further marker.
    End CopyTable(IExportSplitSource& source, ULONGLONG offset, void* file, ULONGLONG& next);

    std::function<bool(const char*)> m_isProtected;
    std::vector<std::string> m_files;
    std::vector<BYTE> m_buffer;
};
