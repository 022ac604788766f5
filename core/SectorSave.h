// Saving chosen sector ranges of the current volume into a file, as a sector
// image or as a hex text dump, block by block, with recovery from a full or
// write-protected destination. Window-free: the progress dialog and the test
// tool host it through ISectorSaveHost.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <memory>
#include <vector>

class CDiskVolume;
class CBinImageHandleFile;
class CBinImageWriter;

// What the save needs of the application document.
class ISectorSaveDocument {
public:
    virtual ~ISectorSaveDocument() = default;
    // The engine's current volume, or null.
    virtual CDiskVolume* GetSaveVolume() = 0;
    virtual BOOL IsSourceSet() const = 0;
    virtual int IsDeleteProtectedDestination(const char* path) = 0;
    // 1, after its message, when the path lies on the scanned source.
    virtual int RefuseSameDriveDestination(const char* path) = 0;
};

// What the save asks of its window.
class ISectorSaveHost {
public:
    virtual ~ISectorSaveHost() = default;
    virtual void ShowFileText(const CString&) {}
    virtual void ShowTotalText(const CString&) {}
    virtual void SetProgress(int) {}
    // Dispatches one pending window message.
    virtual void PumpOne() {}
    // The save-file dialog for another output; false when none was chosen.
    virtual bool ChooseOtherFile(CString&) { return false; }
    // Characters the file text can show.
    virtual int GetDisplayWidth() { return 30; }
};

enum : DWORD {
    SECTOR_SAVE_IMAGE = 0,
    SECTOR_SAVE_HEX = 1,
};

// One range as the sector tools fill it: first and last sector, inclusive.
struct SectorSaveRange {
    DWORD first;
    DWORD last;
};

// Bytes of one hex dump line.
const size_t HEX_DUMP_LINE_BYTES = 78;

class CSectorSave {
public:
    CSectorSave();
    ~CSectorSave();
    CSectorSave(const CSectorSave&) = delete;
    CSectorSave& operator=(const CSectorSave&) = delete;

    // Takes the volume from the document and sizes the block buffer; FALSE
    // (success flag cleared) without a volume, a source or memory.
    BOOL Prepare();
    // The whole save, started again after the user picked another file; 1
    // when every range was saved.
    int RunSave();
    BOOL CreateOutputFile();
    // Nothing without a file; 0 (success cleared) when the keep flag is clear.
    BOOL CloseOutputFile();
    // Mode 1: count bytes as dump lines (count a multiple of 16), written set
    // to count; mode 0: the bytes as they are. 0 and written 0 on failure.
    BOOL WriteHexDumpBlock(const BYTE* buffer, DWORD count, DWORD& written);
    // Message 51801 or 51800 for a FAT16 or FAT32 destination that still has
    // free space; TRUE when it was shown.
    BOOL ReportFatDestinationFailure();
    void RequestCancel()
    {
        m_success = 0;
        m_cancel = 1;
    }
    // Frees the block buffer and closes the file.
    void Release();

    // Set by the caller.
    ISectorSaveDocument* m_document = nullptr;
    ISectorSaveHost* m_host = nullptr;
    DWORD m_mode = SECTOR_SAVE_IMAGE;
    CString m_outputPath;
    DWORD m_rangeCount = 0;
    const SectorSaveRange* m_ranges = nullptr;

    // State, readable by the window and the tests.
    DWORD m_success = 1;
    DWORD m_keep = 1;
    DWORD m_cancel = 0;
    DWORD m_protected = 0;
    DWORD m_refused = 0; // the destination lies on the scanned source
    DWORD m_sectorsPerBlock = 0;
    ULONGLONG m_totalSectors = 0;
    ULONGLONG m_remaining = 0;
    ULONGLONG m_dumpOffset = 0;
    // Sectors saved as zeros because the volume could not read them.
    ULONGLONG m_zeroFilled = 0;
    // The system error of the failed create or write.
    DWORD m_lastError = 0;
    CDiskVolume* m_volume = nullptr;
    HANDLE m_file = INVALID_HANDLE_VALUE;

private:
    void Fail() { m_success = 0; }
    BOOL SaveRanges();
    void ShowFailure();
    void DeleteOutput();
    ULONGLONG DumpExtent() const;

    std::vector<BYTE> m_block;
    std::vector<BYTE> m_chunk; // source sectors of several small blocks
    size_t m_blockBytes = 0;
    std::vector<char> m_lines;
    std::unique_ptr<CBinImageHandleFile> m_imageFile;
    std::unique_ptr<CBinImageWriter> m_writer;
    bool m_created = false; // this save made the file at the output path
};
