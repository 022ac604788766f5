// The check that an MFT record still holds a deleted file's name and parent,
// and the empty record made in its place, over an input taken as one record
// of 1,024 bytes (shorter inputs zero-filled, longer ones cut).
#include "core/DiskVolumeFields.h"
#include "engine/EmptyMftRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> record(1024, 0);
    memcpy(record.data(), data, size < record.size() ? size : record.size());
    MftRecordHoldsName(record.data(), (DWORD)record.size(), "gone-small.txt", 64);
    MftRecordHoldsName(record.data(), 48, "", 0);
    std::vector<BYTE> before = record;
    if (MakeEmptyMftRecord(record.data(), (DWORD)record.size())) {
        const WORD first = GetLe16(record.data() + 20);
        if (GetLe32(record.data()) != 0x454C4946 || GetLe32(record.data() + first) != 0xFFFFFFFF ||
            GetLe32(record.data() + 24) != first + 8u || MftRecordHoldsName(record.data(), 1024, "gone-small.txt", 64))
            abort();
    } else if (record != before) {
        abort(); // a refused record is left as it was
    }
    return 0;
}
