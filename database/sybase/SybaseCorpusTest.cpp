// Writes the corpora of the Sybase fuzz targets (pages, catalogue volumes)
// and of the chain builder's into SYBASE_CORPUS_DIR/<target>, made by the
// project's page builder.
#include "database/sybase/test/SybaseDatabaseImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace sybpage;

namespace {

void Write(const std::string& path, const Bytes& b)
{
    std::ofstream o(path, std::ios::binary);
    o.write((const char*)b.data(), (long)b.size());
}

} // namespace

TEST(SybaseCorpus, WritesFuzzCorpus)
{
    const char* dir = std::getenv("SYBASE_CORPUS_DIR");
    if (!dir)
        GTEST_SKIP() << "SYBASE_CORPUS_DIR not set";
    std::string root = dir;
    struct Shape {
        const char* name;
        int version, order, pageSize;
        uint64_t base;
        uint8_t selector; // the page target's first byte
    } shapes[] = {{"v0-le-2k", 0, 1, 2048, 0, 0x00}, {"v3-be-4k", 3, 2, 4096, 1536, 0x15}, {"v2-le-2k", 2, 1, 2048, 512, 0x08}};
    for (const Shape& s : shapes) {
        DatabaseOptions o;
        o.version = s.version;
        o.order = s.order;
        o.pageSize = s.pageSize;
        o.base = s.base;
        SybaseDatabase db(o);
        Bytes image = db.Image();
        Write(root + "/SybaseCatalog/" + s.name, image);
        // Page 1 (sysobjects), a text page, the first data page of each user table.
        std::vector<std::pair<std::string, uint32_t>> pages = {{"sysobjects", 1}, {"text", 2}};
        for (const UserTable& t : db.Tables())
            pages.push_back({t.name, t.pages[0]});
        for (const auto& [name, n] : pages) {
            Bytes page = {s.selector};
            auto at = image.begin() + (long)(s.base + (uint64_t)n * (uint64_t)s.pageSize);
            page.insert(page.end(), at, at + s.pageSize);
            Write(root + "/SybasePage/" + s.name + "-" + name, page);
        }
    }
    // Entries: a clean chain, a cycle, repeated ids, a chain broken by a back link.
    auto entry = [](Bytes& b, int object, int page, int next, int previous, int rows) {
        Bytes e = {(uint8_t)object, (uint8_t)page, (uint8_t)(page >> 8), (uint8_t)next, (uint8_t)(next >> 8),
                   (uint8_t)previous, (uint8_t)(previous >> 8), (uint8_t)rows, 0, 3};
        b.insert(b.end(), e.begin(), e.end());
    };
    Bytes chains;
    entry(chains, 0, 5, 6, 0, 10);
    entry(chains, 0, 6, 7, 5, 10);
    entry(chains, 0, 7, 0, 6, 10);
    entry(chains, 1, 1, 2, 3, 1);
    entry(chains, 1, 2, 3, 1, 1);
    entry(chains, 1, 3, 1, 2, 1);
    entry(chains, 2, 8, 0, 0, 4);
    entry(chains, 2, 8, 0, 0, 4);
    entry(chains, 3, 9, 10, 0, 2);
    entry(chains, 3, 10, 0, 44, 2);
    Write(root + "/DbPageChains/mixed", chains);
}
