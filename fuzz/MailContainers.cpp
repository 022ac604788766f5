// Any bytes loaded into the mail result containers from a flat copy: the
// first byte chooses the element size (38,096-byte messages, 24-byte store
// entries, 32-bit indexes) and how often the array's own copy is reloaded;
// the rest are the elements. Every load must keep exactly the bytes given.
#include "mail/stores/MailResultModel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

template <class Array, class Element> void Run(const uint8_t* data, size_t size, int reloads)
{
    Array array;
    const size_t elementSize = (size_t)array.GetElementSize();
    const int n = (int)(size / elementSize);
    // Whole elements only, copied so a read past them shows.
    std::vector<uint8_t> elements(data, data + (size_t)n * elementSize);
    const Element* source = reinterpret_cast<const Element*>(elements.data());
    Check(array.LoadFromFlat(n ? source : nullptr, n) == 1);
    for (int r = 0; r <= reloads; ++r) {
        Check(array.GetCount() == n && array.GetAt(n) == nullptr);
        auto* flat = array.Flatten();
        Check((flat == nullptr) == (n == 0));
        if (!flat)
            return;
        Check(memcmp(flat, elements.data(), elements.size()) == 0);
        const std::vector<uint8_t> zeros(elementSize, 0);
        Check(memcmp(reinterpret_cast<const uint8_t*>(flat) + elements.size(), zeros.data(), elementSize) == 0);
        Check(array.LoadFromFlat(flat, n) == 1);
        Check(array.GetFlatCopy() == nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 3;
    const int reloads = (data[0] / 3) % 4;
    ++data;
    --size;
    if (kind == 0)
        Run<CMailMessageArray, CMailMessageRecord>(data, size, reloads);
    else if (kind == 1)
        Run<CMailEntryArray, BYTE>(data, size, reloads);
    else
        Run<CFolderIndexList, DWORD>(data, size, reloads);
    return 0;
}
