// LZNT1, the compression of NTFS attributes: a stream of chunks that each
// decode to at most 4,096 bytes.
#pragma once

#include "platform/win32/Win32Types.h"

const DWORD LZNT1_CHUNK_BYTES = 4096;

// Decodes input (inputLength bytes) into output (capacity bytes) until count
// bytes are produced or the stream ends (a zero chunk header or the end of
// the input); a compressed chunk that decodes short is filled up with zeros
// to its 4,096 bytes. FALSE on a malformed chunk: a chunk that runs past the
// input, a back-reference at a chunk's first byte, before its start or past
// its 4,096 bytes.
BOOL DecompressLznt1(BYTE* output, DWORD capacity, const BYTE* input, DWORD inputLength, DWORD count);
