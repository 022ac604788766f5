// Any bytes as a table-definition file read from memory: a read either
// fails and leaves the list as it was, or gives definitions whose names fit
// their fields and which write and read back the same.
#include "database/DbTableDef.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* in = fmemopen(copy.data(), copy.size(), "rb");
    if (!in)
        return 0;
    CDbTableList list;
    list.m_engineType = 77;
    list.Add(new CDbTableDef);
    bool ok = list.ReadTableDefStream(in);
    long used = std::ftell(in);
    std::fclose(in);
    if (!ok) {
        Check(list.GetCount() == 1 && list.m_engineType == 77);
        return 0;
    }
    for (int i = 0; i < list.GetCount(); ++i) {
        const CDbTableDef* def = list.GetAt(i);
        Check(std::strlen(def->name) < (size_t)DB_NAME_SIZE);
        for (int c = 0; c < def->GetColumnCount(); ++c)
            Check(std::strlen(def->GetColumn(c)->name) < (size_t)DB_NAME_SIZE);
    }
    // What was read writes and reads back the same.
    char* out = nullptr;
    size_t outSize = 0;
    FILE* w = open_memstream(&out, &outSize);
    if (!w)
        return 0;
    Check(list.WriteTableDefStream(w));
    std::fclose(w);
    FILE* again = fmemopen(out, outSize, "rb");
    Check(again != nullptr);
    CDbTableList second;
    Check(second.ReadTableDefStream(again));
    std::fclose(again);
    Check(second.GetCount() == list.GetCount() && second.m_engineType == list.m_engineType);
    for (int i = 0; i < list.GetCount(); ++i) {
        Check(std::strcmp(second.GetAt(i)->name, list.GetAt(i)->name) == 0);
        Check(second.GetAt(i)->GetColumnCount() == list.GetAt(i)->GetColumnCount());
    }
    (void)used;
    std::free(out);
    return 0;
}
