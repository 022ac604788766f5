#include "archives/ArchiveFactory.h"

#include "archives/AlzArchive.h"
#include "archives/LhaArchive.h"
#include "archives/GzipArchive.h"
#include "archives/TarArchive.h"
#include "archives/ZipArchive.h"
#include "archives/rar/RarArchive.h"

#include <new>

namespace {
CArchiveFactory* g_factory = nullptr;

struct ReaderRow {
    int kind;
    CArchiveReader* (*create)();
};

const ReaderRow kReaders[] = {
    {ARCHIVE_KIND_ZIP, []() -> CArchiveReader* { return new (std::nothrow) CZipArchive(); }},
    {ARCHIVE_KIND_RAR, []() -> CArchiveReader* { return new (std::nothrow) CRarArchive(); }},
    {ARCHIVE_KIND_ALZ, []() -> CArchiveReader* { return new (std::nothrow) CAlzArchive(); }},
    {ARCHIVE_KIND_LHA, []() -> CArchiveReader* { return new (std::nothrow) CLhaArchive(); }},
    {ARCHIVE_KIND_GZIP, []() -> CArchiveReader* { return new (std::nothrow) CGzipArchive(); }},
    {ARCHIVE_KIND_TAR, []() -> CArchiveReader* { return new (std::nothrow) CTarArchive(); }},
};
}

CArchiveReader* CArchiveFactory::CreateArchiveReader(int kind)
{
    for (const ReaderRow& row : kReaders)
        if (row.kind == kind)
            return row.create();
    return nullptr;
}

CArchiveFactory* GetArchiveFactory()
{
    if (!g_factory)
        g_factory = new (std::nothrow) CArchiveFactory();
    return g_factory;
}

void ReleaseArchiveFactory()
{
    delete g_factory;
    g_factory = nullptr;
}
