// The OLE2 family's shared directory walk: the compound file's FAT and
// directory read through an entry reader, the document kind told by the
// names of its streams, and the probe result that the walker leaves for the
// kind members asked after it in the same detection pass.
#pragma once

#include "platform/win32/Win32Types.h"

#include <functional>
#include <vector>

class CEntryReader;

// Kinds the walk stores.
enum Ole2Kind : int {
    OLE2_KIND_NONE = -1,
    OLE2_KIND_WORD = 1,
    OLE2_KIND_EXCEL = 2,
    OLE2_KIND_POWERPOINT = 3,
    OLE2_KIND_OTHER = 4,
    OLE2_KIND_HWP5 = 6,
    OLE2_KIND_GUL = 8,
    OLE2_KIND_CONTENTS = 12,
    OLE2_KIND_FDM_INDEX = 13,
    OLE2_KIND_HINT = 14,
    OLE2_KIND_ESCHER = 15,
    OLE2_KIND_VISIO = 16,
};

struct Ole2ProbeResult {
    int kind = OLE2_KIND_NONE;
    // The kind as the walk found it; -1 when it found no known stream.
    int walkKind = OLE2_KIND_NONE;
    DWORD size = 0;
    int hasTitle = 0;
    char title[256] = {};
};

// The one probe result of the process.
Ole2ProbeResult& GetOle2Probe();
// Forgets the last walk; the registry calls it as a detection pass starts.
void ResetOle2Probe();
// A Word document of fatSectors FAT sectors: its size as their sectors' span,
// 0 from 100 MiB on.
void SetOle2ProbeFromFatCount(DWORD fatSectors);

DWORD ReadLe16At(const BYTE* p);
DWORD ReadLe32At(const BYTE* p);
ULONGLONG ReadLe64At(const BYTE* p);

// True when the 24 bytes are the compound-file signature and a zero class id.
bool IsOle2Header(const BYTE* header);

// F (FAT sectors) is at most what the header and the D DIFAT sectors list.
bool IsOle2FatCountPossible(const BYTE* header);

// The kind member's test: 1 when the probe's kind is the member's, with size
// the probe's when sizesApply, else 0; the title with nameFormat into name
// when the probe has one. Otherwise size 0 and 0.
int MatchOle2Kind(int kind, int sizesApply, DWORD* size, char* name, const char* nameFormat);

// The preview's kind of the document reader reads: 1 Word, 2 Excel,
// 3 PowerPoint, 6 HWP 5, or 0. Keeps no shared state.
int DetectOle2DocumentKind(CEntryReader* reader);

// The walk CBiffFileType runs over an open reader whose first 512 bytes are
// header: fills the probe result; 1 when the FAT count is impossible.
int ProbeOle2Document(CEntryReader* reader, const BYTE* header);

enum Ole2WalkResult {
    OLE2_WALK_FAILED,
    // A FAT or DIFAT sector lies beyond the bound (F + D) x 65,536 + 512.
    OLE2_WALK_TABLE_BEYOND,
    // The directory chain reached a sector beyond the bound.
    OLE2_WALK_DIRECTORY_BEYOND,
    OLE2_WALK_DONE,
};

// The family's one directory walk over an open reader whose first 512 bytes
// are header (F and D already checked): loads the FAT through the header and
// the DIFAT sectors, then hands each directory sector of the chain to visit
// until it returns true. The chain ends at an end value, a repeated sector,
// a sector number past the table, or after (F + D) x 128 sectors. With
// strict, a short read or a sector beyond the bound fails the walk. fat (or
// null) receives the FAT entries read.
Ole2WalkResult WalkOle2Directory(CEntryReader* reader, const BYTE* header, bool strict,
                                 const std::function<bool(const BYTE* sector)>& visit,
                                 std::vector<DWORD>* fat = nullptr);
// The end of the last sector the FAT marks in use ((n + 2) x 512 for the
// highest entry n that is not free); 0 when none is.
ULONGLONG Ole2UsedLength(const std::vector<DWORD>& fat);
