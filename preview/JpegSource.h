// The JPEG decompressor's source manager over an entry reader, and the error
// record whose exit jumps back to the caller's recovery point.
#pragma once

#include "platform/win32/Win32Types.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

class CEntryReader;

// Input ends at a position above this.
const ULONGLONG JPEG_READ_LIMIT = 10485760;
// Input ends this far past the record's size, unless the record was carved.
const ULONGLONG JPEG_READ_PAST_SIZE = 10240;
// Bytes read by one fill.
const size_t JPEG_READ_UNIT = 4096;
// The most the decompressor may allocate (a 64 MP picture of four
// components as coefficients); a larger picture is an error, not a swap.
const long JPEG_MEMORY_LIMIT = 64L * 1024 * 1024 * 4 * 2;

struct JpegStreamSource {
    jpeg_source_mgr pub;
    CEntryReader* reader; // not owned
    JOCTET* buffer;       // JPEG_READ_UNIT bytes
    boolean startOfFile;  // until the first fill
    boolean ended;        // an end of image was supplied for missing input
};

// The standard error manager and the jump buffer of the routine's recovery
// point. Messages go to the debug sink.
struct JpegErrorRecord {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Fills the error record and returns its manager for cinfo.err.
jpeg_error_mgr* JpegErrorSetup(JpegErrorRecord* record);
void JpegErrorExit(j_common_ptr cinfo);

// Installs the source on the decompressor (allocated once per decompressor,
// from its permanent pool) and its memory limit; reading starts at the
// reader's position.
void JpegSourceFromStream(j_decompress_ptr cinfo, CEntryReader* reader);
