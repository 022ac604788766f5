// Length measures of found pictures, registered for the recognisers as
// their picture measures (RegisterPictureMeasures).
#pragma once

#include "filetypes/PictureMeasures.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;

// Longest JPEG the marker walk follows; a walk that reaches it reports it
// as the length of a complete file.
const ULONGLONG JPEG_MEASURE_LIMIT = 10485760;

// The marker walk to the start of scan, then the entropy-coded data to the
// first end-of-image marker (complete 1 when it was found).
ULONGLONG MeasureJpegLength(CEntryReader* reader, int* complete);
// Header, run-length rows and the 256-colour block of a version 5 file.
int MeasurePcxLength(CEntryReader* reader, unsigned* length);
int IsPspSignature(const BYTE* head);
DWORD MeasurePspLength(CEntryReader* reader);

class CPsdReader {
public:
    // 0 until the Photoshop reader measures: the default size applies.
    static DWORD MeasureLength(CEntryReader* reader, int* valid);
};

// Registers the measures (null unregisters); returns the service.
IPictureMeasures* RegisterPictureMeasures();
void UnregisterPictureMeasures();
