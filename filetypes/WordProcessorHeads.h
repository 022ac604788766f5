// Tests shared by the Japanese word-processor recognisers: the header of the
// older plain format, the directory names of the OLE2 kinds, and the reads of
// their compound-file directory (the whole chain, or its first sector).
#pragma once

#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CEntryReader;

// "DOC", five zero bytes and eight spaces, then the version u32 at 16; the
// u32 at 40 is tested as zero (field40NonZero 0), not zero (1), or not at
// all (-1).
bool IsPlainWordProcessorHeader(const BYTE* header, DWORD version, int field40NonZero);

// Sets each flag whose stream one of the 128-byte entries of sectors (a
// positive multiple of 512 bytes) names; flags are never cleared. 0 for a bad
// length or a missing output, else 1.
int ScanIchitaroDirectory(const BYTE* sectors, DWORD length, int* summaryFound, int* lineMarkFound,
                          int* indexFound);

// The directory walk of the two summary-stream kinds over the candidate:
// 1 with the flags of every sector walked (stopping once the summary and
// line-mark streams were both seen); 0 when the content cannot be opened or
// a FAT or DIFAT sector is unreadable or beyond the header's bound. An
// impossible FAT count leaves kind 4 in the probe result and answers -1.
int WalkIchitaroDirectory(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                          const BYTE* header, int* summaryFound, int* lineMarkFound, int* indexFound);

// The kinds that read the first directory sector only: 1 when one of its four
// entries begins with the UTF-16LE form of prefix; size the header's bound
// ((F + D) x 65,536) | 512 then, else 0, and the probe's title with
// nameFormat into name when it has one.
int MatchFirstDirectoryEntry(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                             const BYTE* header, const char* prefix, DWORD* size, char* name,
                             const char* nameFormat);

// 1,024 bytes of directory entries: one entry name holding ".DOC" and another
// holding ".FMT", without case.
bool HasOasysDocumentStreams(const BYTE* buffer);
