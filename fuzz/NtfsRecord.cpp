// An MFT record and what it leads to: the input's first 1,024 bytes are the
// record (at sector 0 of a small volume made of the input), its attributes are
// read (plain, sparse and compressed), the unnamed $DATA found, a folder's
// index is walked, and the whole input is decoded as LZNT1.
#include "core/DiskVolumeFields.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/NtfsCompression.h"
#include "engine/NtfsInode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<BYTE> out(65536);
    DecompressLznt1(out.data(), (DWORD)out.size(), data, (DWORD)std::min<size_t>(size, 0x7FFFFFFF), (DWORD)out.size());
    if (size < 1024)
        return 0;

    TestEngine engine;
    CMemoryVolume volume(&engine, 128);
    for (size_t i = 0; i < volume.m_data.size(); ++i)
        volume.m_data[i] = data[i % size];
    volume.m_fsCode = FS_NTFS;
    volume.m_sectorsPerCluster = 1;
    volume.m_clusterSize = 512;
    volume.m_ntfsRecordBytes = 1024;
    volume.m_ntfsRecordSectors = 2;
    volume.m_ntfsIndexRecordBytes = 1024;
    volume.m_clusterCount = 1 << 16; // more than the source holds: reads past it fail
    volume.m_firstRecords.assign(10240, 0);

    CNtfsInode inode;
    if (!inode.LoadAtSector(&volume, 0))
        return 0;
    std::vector<BYTE> buffer(40000);
    for (const CNtfsAttribute& a : inode.GetAttributes()) {
        CNtfsAttribute copy = a;
        inode.ReadAttributeAt(copy, 0, buffer.data(), (DWORD)buffer.size());
        inode.ReadAttributeAt(copy, 7777, buffer.data(), 9000);
        if (!copy.IsResident() && copy.IsCompressed()) {
            inode.ReadChunkedStream(copy, 100, buffer.data(), 5000);
            inode.ReadChunkedStream(copy, 70000, buffer.data(), 9000);
            inode.ReadChunkedStream(copy, 30000, buffer.data(), 5000);
        }
    }
    // The unnamed $DATA, as the record scans take it.
    if (CNtfsAttribute* data = inode.FindDataAttribute()) {
        if (data->m_type != 128 || !data->m_name.empty() || inode.GetDataAttribute() != data->m_header)
            abort();
        inode.ReadAttributeAt(*data, 0, buffer.data(), 4096);
    } else if (inode.GetDataAttribute()) {
        abort();
    }
    inode.GetRecordSector(3);
    inode.GetDataLcn(5);
    if (inode.BeginIndexWalk()) {
        for (int i = 0; i < 5000 && inode.NextIndexEntry(buffer.data(), (DWORD)buffer.size()); ++i) {
        }
        ULONGLONG position = 0;
        for (int i = 0; i < 200 && inode.GetIndexEntryAtPosition(position, buffer.data(), (DWORD)buffer.size()); ++i) {
        }
        inode.FindIndexEntryByName("name", 4, buffer.data(), (DWORD)buffer.size());
    }
    return 0;
}
