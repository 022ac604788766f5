// Length measures of found pictures, registered for the recognisers as
// their picture measures (RegisterPictureMeasures).
#pragma once

#include "filetypes/PictureMeasures.h"
#include "platform/win32/Win32Types.h"
#include "preview/PsdReader.h"

#include <cstddef>

class CEntryReader;

// Longest JPEG the marker walk follows; a walk that reaches it reports it
// as the length of a complete file.
const ULONGLONG JPEG_MEASURE_LIMIT = 10485760;

// The marker walk to the start of scan, then the entropy-coded data to the
// first end-of-image marker (complete 1 when it was found).
ULONGLONG MeasureJpegLength(CEntryReader* reader, int* complete);
// Header, run-length rows and the 256-colour block of a version 5 file.
int MeasurePcxLength(CEntryReader* reader, unsigned* length);

// Paint Shop Pro files: the 32-byte signature and the walk of the block
// chain. Blocks weigh 3 (identifier 0), 2 (1 to 3), 1 (4) or 0 (5 to 23);
// a file is accepted when they add up to 3 or more, and any identifier
// above 23 refuses it.
const size_t PSP_SIGNATURE_BYTES = 32;
const DWORD PSP_MAX_BLOCK_ID = 23;
int IsPspSignature(const BYTE* head);
// The block's weight, -1 for an identifier that is not accepted.
int PspBlockWeight(DWORD identifier);
// 1 when the file is accepted; position receives where the last block
// walked ends (the file's length when the reader starts at 0).
int MeasurePspLength(CEntryReader* reader, unsigned* position);

// Registers the measures (null unregisters); returns the service.
IPictureMeasures* RegisterPictureMeasures();
void UnregisterPictureMeasures();
