// The walk over presentation records shared by the repair and the salvage.
#pragma once

#include "office/Ole2Reader.h"

#include <vector>

namespace pptwalk {

// One walk over the records from start: containers entered, other known
// records passed whole; unknownWhole also passes unknown records that end
// inside the buffer. A record of a type neither table knows ends the walk at
// the top level and its container inside one (the writers' program tags hold
// such records). visit(offset, type, length) sees every known record and
// answers a Step.
enum class Step { Stop, Default, Pass, Enter };

template <class Visit>
bool WalkPptRecords(const BYTE* buffer, DWORD length, DWORD start, bool unknownWhole, Visit visit)
{
    std::vector<ULONGLONG> ends;
    ULONGLONG at = start;
    while (at + 8 <= length) {
        while (!ends.empty() && at >= ends.back())
            ends.pop_back();
        const BYTE* h = buffer + at;
        WORD type = ReadLe16(h + 2);
        DWORD size = ReadLe32(h + 4);
        if (type == 0 && size == 0) {
            at += 4;
            continue;
        }
        int kind = COle2Reader::PptRecordKind(h);
        if (kind == 0) {
            if (unknownWhole && at + 8 + size <= length) {
                at += 8 + (ULONGLONG)size;
                continue;
            }
            if (ends.empty())
                return false;
            at = ends.back();
            ends.pop_back();
            continue;
        }
        Step step = visit((DWORD)at, type, size, kind);
        if (step == Step::Stop)
            return false;
        if (step == Step::Enter || (step == Step::Default && kind == 1)) {
            ends.push_back(at + 8 + (ULONGLONG)size);
            at += 8;
        } else {
            at += 8 + (ULONGLONG)size;
        }
    }
    return true;
}
}
