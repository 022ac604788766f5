// The title path of the file hex view from a folder path found on a medium:
// the first byte chooses the byte limit, the rest (up to a NUL) is the path.
// The title must fit the limit and hold only bytes of the path, in order.
#include "sectortools/ui/HexViewDlg.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t limit = data[0] * 5u;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::string path(text, strnlen(text, size - 1));
    const CString title = TitlePathText(path.c_str(), limit);
    const size_t n = strlen(title);
    if (n > limit || n > path.size())
        abort();
    // A subsequence of the path: only marks were left out.
    size_t j = 0;
    for (size_t i = 0; i < path.size() && j < n; ++i)
        if (path[i] == title[j])
            ++j;
    if (j != n)
        abort();
    return 0;
}
