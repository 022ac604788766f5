// The Sybase geometry detector: two page headers in the volume's first
// 512 KB whose page numbers and distance give a page size of 2, 4, 8 or
// 16 KB fix the page size, byte order and the offset of page 0.
#include "core/DiskVolume.h"
#include "database/DbTableExtractor.h"
#include "database/sybase/SybaseCatalog.h"
#include "database/sybase/SybaseExtractor.h"

#include <algorithm>
#include <vector>

namespace {

const int kDetectBytes = 0x80000;
const int kMaxPageSize = 16384;
// With 2,048-byte pages and page 0 at the volume's start, page 256 begins at 524,288, just where
// the searched range ends.
const DWORD kMaxDetectPage = 256;

WORD Word(const BYTE* p, int order)
{
    return OrderWord(order, (WORD)(p[0] | p[1] << 8));
}

DWORD Dword(const BYTE* p, int order)
{
    return OrderDword(order, (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24);
}

} // namespace

bool IsSybasePageSize(int size)
{
    return size == 2048 || size == 4096 || size == 8192 || size == 16384;
}

// Needs 32 readable bytes. The page number is written on success alone, so a caller's variable
// keeps its value when the header is refused.
int TestSybaseHeader(const BYTE* page, int byteOrder, DWORD* pageNumber)
{
    if (!page)
        return 0;
    int minimum = Word(page + 30, byteOrder);
    if ((Word(page + 28, byteOrder) & 1) == 0 || Word(page + 26, byteOrder) >= SYBASE_DATA_LIMIT || page[22] != 0 ||
        page[23] != 0 || Word(page + 20, byteOrder) > SYBASE_MAX_ROWS || minimum < SYBASE_MIN_ROW_LENGTH ||
        minimum > SYBASE_MAX_ROW_LENGTH)
        return 0;
    DWORD number = Dword(page, byteOrder);
    if (Dword(page + 12, byteOrder) == 0 || number < 1 || number > kMaxDetectPage)
        return 0;
    if (pageNumber)
        *pageNumber = number;
    return 1;
}

// Order 1 is tried first, so a header that passes in both orders is reported as order 1.
int DetectSybaseHeaderOrder(const BYTE* page, int* byteOrder, DWORD* pageNumber)
{
    for (int order : {1, 2}) {
        if (TestSybaseHeader(page, order, pageNumber)) {
            if (byteOrder)
                *byteOrder = order;
            return 1;
        }
    }
    return 0;
}

// Compares the page's last word with the low half of the value at offset 16, so all pageSize bytes
// must be readable.
int GetSybasePageVersion(const BYTE* page, int pageSize, int byteOrder)
{
    return Word(page + pageSize - 2, byteOrder) == (Dword(page + 16, byteOrder) & 0xFFFF) ? 3 : 2;
}

int DetectSybaseGeometry(CDiskVolume* volume, SybaseGeometry* geometry)
{
    if (!volume || !geometry)
        return 0;
    WORD sectorSize = volume->m_sectorSize ? volume->m_sectorSize : 512;
    // The first 512 KB, and room for a whole last page after them.
    std::vector<BYTE> bytes((size_t)kDetectBytes + kMaxPageSize, 0);
    ULONGLONG sectors = std::min<ULONGLONG>(volume->GetTotalSectors(), bytes.size() / sectorSize);
    for (ULONGLONG s = 0; s < sectors;) {
        int n = (int)std::min<ULONGLONG>(sectors - s, 128);
        // A short read ends the loading but not the search. Bytes that were never filled stay
        // zero, and a zero header fails the test.
        if (volume->ReadSectors(bytes.data() + s * sectorSize, s, n) != n)
            break;
        s += (ULONGLONG)n;
    }
    bool haveReference = false;
    int refOrder = 0;
    DWORD refPage = 0;
    ULONGLONG refOffset = 0;
    for (ULONGLONG offset = 0; offset + 32 <= (ULONGLONG)kDetectBytes; offset += 512) {
        const BYTE* page = bytes.data() + offset;
        int order = 0;
        DWORD number = 0;
        if (!DetectSybaseHeaderOrder(page, &order, &number))
            continue;
        if (haveReference && number > refPage && offset >= refOffset + 2048 && order == refOrder) {
            ULONGLONG distance = offset - refOffset;
            ULONGLONG pages = number - refPage;
            ULONGLONG size = distance / pages;
            // Page 3 at offset 6144 and page 5 at 10240 are 4096 bytes and 2 pages apart, which
            // gives 2048-byte pages and page 0 at 6144 - 3 * 2048 = 0. The last condition keeps
            // that unsigned subtraction from wrapping below zero.
            if (distance % pages == 0 && IsSybasePageSize((int)std::min<ULONGLONG>(size, 1u << 20)) &&
                refOffset >= (ULONGLONG)refPage * size) {
                geometry->pageSize = (int)size;
                geometry->byteOrder = order;
                geometry->baseOffset = refOffset - (ULONGLONG)refPage * size;
                geometry->version = GetSybasePageVersion(page, (int)size, order);
                return 1;
            }
        }
        // A pair that gives no valid size makes the newer header the reference, so one chance
        // match cannot spoil the comparisons after it.
        haveReference = true;
        refOrder = order;
        refPage = number;
        refOffset = offset;
    }
    return 0;
}
