// Any bytes as a run of 4 KB reserved pages of a root chunk, in either byte
// order: the copies and their stamps, continuation ranges, the dbspace and
// chunk entries in every row layout, and the chunk path rebasing. Nothing
// may read outside a page, and no rebased path may leave the folder.
#include "database/informix/InformixRootInfo.h"
#include "engine/CorvessaDoc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// A ".." between separators (a name like "..data" stays in its folder).
bool HasParentStep(const char* path)
{
    for (const char* p = path; (p = std::strstr(p, "..")) != nullptr; p += 2) {
        const bool starts = p == path || p[-1] == '\\' || p[-1] == '/';
        const bool ends = p[2] == 0 || p[2] == '\\' || p[2] == '/';
        if (starts && ends)
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (64u << 10))
        return 0;
    CCorvessaDoc doc;
    CInformixRootInfo& info = GetInformixRootInfo();
    for (int order : {1, 2}) {
        doc.m_dbScanByteOrder = (DWORD)order;
        info.Clear();
        info.byteOrder = order;
        ResetReservedPageRanges();
        for (size_t at = 0; at == 0 || at < size; at += INFORMIX_PAGE_SIZE) {
            std::vector<uint8_t> page(INFORMIX_PAGE_SIZE, 0);
            std::memcpy(page.data(), data + at, std::min(size - at, (size_t)INFORMIX_PAGE_SIZE));
            ParseInformixReservedPage(doc, page.data());
        }
        for (int layout = INFORMIX_LAYOUT_A; layout <= INFORMIX_LAYOUT_D; ++layout)
            info.StoreDbspace(3, data, (int)size, layout);
        for (const InformixDbspace* d = (info.RewindDbspaces(), info.NextDbspace()); d; d = info.NextDbspace())
            if (!std::memchr(d->name, 0, sizeof d->name) || !std::memchr(d->secondName, 0, sizeof d->secondName))
                std::abort();
        RebaseInformixChunkPaths("Q:\\data\\root.chunk");
        info.RewindChunks();
        while (InformixChunk* c = info.NextChunk()) {
            if (!std::memchr(c->path, 0, sizeof c->path) || std::strncmp(c->path, "Q:\\data\\", 8) != 0 ||
                HasParentStep(c->path) || std::strchr(c->path + 2, ':'))
                std::abort();
        }
    }
    info.Clear();
    return 0;
}
