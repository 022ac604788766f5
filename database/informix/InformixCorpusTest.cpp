// Writes the corpora of the Informix fuzz targets into
// INFORMIX_CORPUS_DIR/<target>, made by the page builder.
#include "database/informix/test/InformixPageBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace ifxpage;

namespace {

void Write(const std::string& path, const Bytes& b)
{
    std::ofstream o(path, std::ios::binary);
    o.write((const char*)b.data(), (long)b.size());
}

Bytes Pages(const Bytes& image, int first, int count)
{
    return Bytes(image.begin() + (long)first * RootChunk::kPageSize,
                 image.begin() + (long)(first + count) * RootChunk::kPageSize);
}

} // namespace

TEST(InformixCorpus, WritesFuzzCorpus)
{
    const char* dir = std::getenv("INFORMIX_CORPUS_DIR");
    if (!dir)
        GTEST_SKIP() << "INFORMIX_CORPUS_DIR not set";
    std::string root = dir;
    for (int order : {1, 2}) {
        std::string o = order == 1 ? "le-" : "be-";
        RootChunk chunk("root.chunk", order);
        Bytes image = chunk.Image();
        // Pages: reserved, partition, catalogue and user rows, a damaged one.
        const struct {
            const char* name;
            int page;
        } pages[] = {{"dbspaces", 5}, {"chunks", 6}, {"partition", 18}, {"systables", 82},
                     {"syscolumns", 83}, {"customer", 100}, {"empty", 101}, {"damaged", 142}};
        for (const auto& p : pages)
            Write(root + "/InformixPage/" + o + p.name, Pages(image, p.page, 1));
        Write(root + "/InformixReservedPage/" + o + "reserved", Pages(image, 0, 13));
        Write(root + "/InformixReservedPage/" + o + "chunks", Pages(image, 6, 1));
        // The first pages: tblspace from page 0 as the partition walk reads it.
        Write(root + "/InformixPartition/" + o + "tblspace", Pages(image, 13, order == 1 ? 60 : 20));
        if (order == 1)
            Write(root + "/InformixChunk/" + o + "root", image);
        else
            Write(root + "/InformixChunk/" + o + "cut", Pages(image, 0, 40));
    }
}
