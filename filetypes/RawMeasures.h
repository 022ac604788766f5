// Helpers of the camera RAW recognisers: the camera metadata of a found
// file through the picture measures, marker searches over its first
// clusters, and the date texts of raw headers.
#pragma once

#include "filetypes/PictureMeasures.h"
#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CEntryReader;

// Opens the content and reads its metadata into info; size receives the
// metadata length plus 1 % when one was found and is left alone otherwise.
// 0 when the content cannot be opened or no measures are registered.
int ReadRawMetadata(
    CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, CPhotoMetaInfo* info, DWORD* size);

// The file offset of marker (4 bytes) within the first limit bytes, read a
// cluster at a time; -1 when absent or the content cannot be opened.
// cluster receives the cluster size.
LONGLONG FindRawMarker(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const char* marker,
    ULONGLONG limit, DWORD* cluster);

// "%d:%d:%d %d:%d:%d" into year, month, day, hour, minute and second; the
// other fields, and those the text does not give, are 0.
void ParseRawDate(const char* text, size_t length, SYSTEMTIME* out);
