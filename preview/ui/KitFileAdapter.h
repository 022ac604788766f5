// The imaging kit's file interface over the program's streams, so the kit
// decodes straight from a recovered entry; and the stream callbacks of the
// MPEG module over an entry reader. Neither owns its source.
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/winui/CxFile.h"

class CEntryReader;
class CStreamIO;

class CKitFileAdapter : public CxFile {
public:
    // Rewinds the source when it is given.
    explicit CKitFileAdapter(CStreamIO* stream);
    explicit CKitFileAdapter(CEntryReader* reader);
    ~CKitFileAdapter() override = default;

    bool Close() override { return true; }
    // Bytes read (size x count asked), not elements.
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // True when the position reached is not 0.
    bool Seek(LONG offset, int origin) override;
    LONG Tell() override;
    LONG Size() override;
    bool Flush() override { return true; }
    bool Eof() override;
    LONG Error() override { return 0; }
    bool PutC(BYTE c) override { return Write(&c, 1, 1) == 1; }
    LONG GetC() override;
    // Up to n - 1 bytes or through a line feed; null as soon as the end is met.
    char* GetS(char* string, int n) override;
    LONG Scanf(const char*, void*) override { return 0; }

private:
    CStreamIO* m_stream = nullptr;
    CEntryReader* m_reader = nullptr;
};

// The MPEG module's callbacks; the stream handle is a CEntryReader.
void* MpegStreamReset(void* stream);
int MpegStreamRead(void* stream, void* buffer, DWORD count, DWORD* read);
DWORD MpegStreamSeek(void* stream, LONG offset, DWORD high, int origin);
DWORD MpegStreamSize(void* stream, DWORD* shifted);
int MpegStreamClose(void* stream);
