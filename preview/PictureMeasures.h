// Length measures of found pictures, registered for the recognisers as
// their picture measures (RegisterPictureMeasures).
#pragma once

#include "filetypes/PictureMeasures.h"
#include "platform/win32/Win32Types.h"
#include "preview/PsdReader.h"

#include <cstddef>

class CEntryReader;

// Decodes the JPEG from the start of the reader to learn where it ends: the
// reader's position after decoding (read-ahead included). complete is 1 when
// the length can be trusted.
ULONGLONG MeasureJpegLength(CEntryReader* reader, int* complete);
// 1 and the decoder's output size, 0 when the JPEG cannot be read.
int JpegImageSize(CEntryReader* reader, int* width, int* height);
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
