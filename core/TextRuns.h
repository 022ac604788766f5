// Runs of readable text copied out of arbitrary bytes by the rules of a code
// page, into a file, a buffer, or only counted.
#pragma once

#include "platform/win32/Win32Types.h"

class ByteStream;
class CCheckedFile;

struct TextRunOptions {
    LONG codePage = 932;
    LONG acceptHangul = 0;
    LONG acceptHanja = 0;
    LONG acceptJamo = 0;
};

// The bytes produced (or counted), or -1 when a write to the file failed.
// A run is kept once it has more than minRun characters; each ends with CRLF.
int ExtractTextRuns(ByteStream* source, char* buffer, CCheckedFile* file, int countOnly, int minRun,
                    const TextRunOptions& options);
