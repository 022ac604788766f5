#include "database/DbPageGeometry.h"

#include "core/DbSectorSize.h"
#include "database/DatabaseCore.h"

#include <gtest/gtest.h>

namespace {

struct GeometryReset {
    GeometryReset() { SetDbPageSize(8192, 512); }
    ~GeometryReset() { SetDbPageSize(8192, 512); }
};

TEST(DbPageGeometryTest, SectorAndEngineSizes)
{
    GeometryReset reset;
    RegisterDatabaseCore(nullptr);
    EXPECT_EQ(g_dbGeometry.pageSize, 8192u);
    EXPECT_EQ(g_dbGeometry.blockSize, 131072u);
    struct Step {
        const char* what;
        void (*apply)();
        ULONGLONG pageSize, sectorsPerPage, sectorsPerBlock;
    } steps[] = {
        // The volume's call through the core: 0 changes nothing.
        {"SetDbSectorSize(0)", [] { SetDbSectorSize(0); }, 8192, 16, 256},
        {"SetDbSectorSize(2048)", [] { SetDbSectorSize(2048); }, 8192, 4, 64},
        {"SetDbEnginePageSize(7, 512)", [] { SetDbEnginePageSize(7, 512); }, 8192, 4, 64},
        {"SetDbEnginePageSize(0, 512)", [] { SetDbEnginePageSize(0, 512); }, 8192, 4, 64},
        {"SetDbEnginePageSize(3, 512)", [] { SetDbEnginePageSize(3, 512); }, 2048, 4, 256},
        {"SetDbEnginePageSize(5, 1024)", [] { SetDbEnginePageSize(5, 1024); }, 4096, 4, 128},
        {"SetDbEnginePageSize(6, 512)", [] { SetDbEnginePageSize(6, 512); }, 4096, 8, 256},
        {"SetDbEnginePageSize(1, 4096)", [] { SetDbEnginePageSize(1, 4096); }, 8192, 2, 32},
    };
    for (const Step& s : steps) {
        s.apply();
        EXPECT_EQ(g_dbGeometry.pageSize, s.pageSize) << s.what;
        EXPECT_EQ(g_dbGeometry.sectorsPerPage, s.sectorsPerPage) << s.what;
        EXPECT_EQ(g_dbGeometry.sectorsPerBlock, s.sectorsPerBlock) << s.what;
        EXPECT_TRUE(IsDbGeometryUsable()) << s.what;
    }
    for (int type = 1; type <= 6; ++type)
        EXPECT_GT(GetDbEngineDefaultPageSize(type), 0u);
    EXPECT_EQ(GetDbEngineDefaultPageSize(7), 0u);
}

TEST(DbPageGeometryTest, PagesSmallerThanASectorAreRefused)
{
    GeometryReset reset;
    // 2,048-byte pages on 4,096-byte sectors: no whole sector per page.
    SetDbEnginePageSize(3, 4096);
    EXPECT_EQ(g_dbGeometry.sectorsPerPage, 0u);
    EXPECT_FALSE(IsDbGeometryUsable());
    SetDbEnginePageSize(3, 2048);
    EXPECT_TRUE(IsDbGeometryUsable());
}

} // namespace
