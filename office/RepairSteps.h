// The steps the Word, Excel and PowerPoint repair entries share: the main
// stream of each kind, the buffers read, and the road up to the main
// stream's validation.
#pragma once

#include "office/Ole2Reader.h"

#include <algorithm>
#include <cstdlib>

namespace repairsteps {
struct MainStream {
    const char* names[2];
    int kind;
    int flag;
    DWORD margin;
};

inline const MainStream* MainStreamOf(int kind)
{
    static const MainStream word = {{"WordDocument", nullptr}, OLE2_STREAM_WORD, 0, 512};
    static const MainStream excel = {{"Workbook", "Book"}, OLE2_STREAM_WORKBOOK, 1, 512};
    static const MainStream ppt = {{"PowerPoint Document", nullptr}, OLE2_STREAM_POWERPOINT, 1, 4096};
    return kind == 1 ? &word : kind == 2 ? &excel : kind == 3 ? &ppt : nullptr;
}

inline bool FindMain(const MainStream* m, const BYTE* dir, DWORD dirSize, COle2DirRecord* rec)
{
    for (const char* name : m->names)
        if (name && COle2Reader::FindDirectoryEntry(name, dir, dirSize, rec))
            return true;
    return false;
}

// Room for a stream copy: its size plus the margin, and never less than
// the whole sectors plus one that the copy may fill.
inline BYTE* AllocateStream(DWORD size, DWORD margin)
{
    ULONGLONG room = std::max<ULONGLONG>((ULONGLONG)size + margin, ((ULONGLONG)size + 511) / 512 * 512 + 512);
    return (BYTE*)calloc(1, (size_t)room);
}

struct Buffers {
    BYTE* dir = nullptr;
    DWORD dirSize = 0;
    BYTE* fat = nullptr;
    DWORD fatSize = 0;
    BYTE* stream = nullptr;
    void FreeAll()
    {
        free(dir);
        free(fat);
        free(stream);
        dir = fat = stream = nullptr;
        dirSize = fatSize = 0;
    }
    ~Buffers() { FreeAll(); }
};

inline LONG ClampSize(ULONGLONG size)
{
    return size > 0x7FFFFFFFull ? 0x7FFFFFFF : (LONG)size;
}

// What the shared steps leave for the kind's own steps.
enum class Road { Finish, Validated, Salvage };

struct SharedResult {
    Road road = Road::Finish;
    COle2DirRecord rec{};
    bool passes = false;
};

// The steps up to the validation of the main stream; b holds what was read.
SharedResult RunSharedSteps(COle2Reader& r, CEntryReader* reader, ULONGLONG fileSize, const BYTE* header, int code,
                            const MainStream* m, const volatile LONG* cancel, IRepairProgress* progress, Buffers& b,
                            void (*stage)(COle2Reader&, IRepairProgress*, UINT), IRepairProgress* status);
void StageThunk(COle2Reader& r, IRepairProgress* status, UINT id);
}
