// Any bytes as an ARJ archive found by the carving scan: the length finder
// walks its headers. Nothing may fault or hang; the length never passes
// the data.
#include "archives/ArjMeasure.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
class MemorySource : public IArjByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t ReadAt(ULONGLONG offset, void* buffer, size_t count) override
    {
        if (offset >= m_size)
            return 0;
        size_t n = count < m_size - offset ? count : (size_t)(m_size - offset);
        memcpy(buffer, m_data + offset, n);
        return n;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    ULONGLONG length = 0;
    char name[100];
    MeasureArjSource(source, &length, name, sizeof name);
    if (length > size || strlen(name) >= sizeof name)
        std::abort();
    if (size >= 2)
        IsArjHeaderId(data);
    return 0;
}
