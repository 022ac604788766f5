// Any bytes as a serialised page map: the map is read only when it states
// its own size and every entry fits in it; what is read serialises back to
// the same bytes.
#include "database/DbFileSet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CDbFileExtentListArray map;
    if (!map.Deserialize((int)size, data))
        return 0;
    std::vector<BYTE> again = map.Serialize();
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
        std::abort();
    map.GetTotalPages();
    return 0;
}
