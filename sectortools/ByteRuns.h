// Runs of printable bytes of a source (the sector editor's copy-text
// commands): a run starts only where its first minRun + 1 bytes hold no
// control byte, and runs are separated by one CRLF.
#pragma once

#include "platform/win32/Win32Types.h"

#include <functional>

class ByteStream;

enum ByteRunKind : int {
    // Every byte that is not a control byte.
    BYTE_RUNS_PRINTABLE = 0,
    // Only 32 to 128; other bytes are skipped.
    BYTE_RUNS_ASCII = 1,
};

// The bytes produced (or counted with countOnly); the text is stored from
// buffer[0] when a buffer is given. cancelled is asked before every byte;
// when it answers true the result is 0. The end of the source ends the runs.
int CollectByteRuns(ByteStream& source, char* buffer, int countOnly, int minRun, ByteRunKind kind,
                    const std::function<bool()>& cancelled = nullptr);
