// The probe result set from a FAT count alone.
#include "filetypes/Ole2Probe.h"

#include <gtest/gtest.h>

TEST(Ole2Probe, SizeFromTheFatCount)
{
    struct Case {
        DWORD fatSectors;
        DWORD size;
    } cases[] = {
        {0, 0},
        {1, 65536},
        {1599, 1599u * 65536},
        {1600, 0}, // 104,857,600 bytes
        {0x20000, 0},
        {0xFFFFFFFF, 0}, // no wrap to a small size
    };
    for (const Case& c : cases) {
        ResetOle2Probe();
        SetOle2ProbeFromFatCount(c.fatSectors);
        EXPECT_EQ(GetOle2Probe().kind, OLE2_KIND_WORD) << c.fatSectors;
        EXPECT_EQ(GetOle2Probe().size, c.size) << c.fatSectors;
    }
    ResetOle2Probe();
}
