// Any bytes as a found gzip member on a medium: the member probe runs over
// an entry reader with and without the TAR check, and the gzip, tar.gz,
// ZIP and RAR recognisers measure the same bytes. Nothing may fault, hang
// or write a name longer than its buffer.
#include "archives/ArchiveProbes.h"
#include "archives/GzipArchive.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/GzipFileType.h"
#include "filetypes/RarFileType.h"
#include "filetypes/TarGzFileType.h"
#include "filetypes/ZipFileType.h"
#include "fuzz/InputVolume.h"

#include <cstdlib>
#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegisterArchiveProbes();
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size + 511) / 512 + 1;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    doc.m_foundFileSize = 65536;
    for (int tarCheck = 0; tarCheck < 2; ++tarCheck) {
        CEntryReader reader(&volume);
        if (!reader.OpenAtCluster(doc.m_foundFileSize, 0, 0))
            return 0;
        char name[100];
        memset(name, 0x5A, sizeof name);
        ULONGLONG length = 0;
        ProbeGzipMember(&reader, nullptr, name, sizeof name, &length, doc.m_foundFileSize, tarCheck);
        Check(memchr(name, 0, sizeof name) != nullptr);
    }
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, data, size < sizeof header ? size : sizeof header);
    CGzipFileType gz;
    CTarGzFileType tgz;
    CZipFileType zip;
    CRarFileType rar;
    CFileTypeBase* types[] = {&gz, &tgz, &zip, &rar};
    for (CFileTypeBase* type : types) {
        char name[FILETYPE_NAME_BYTES + 1];
        memset(name, 0, sizeof name);
        name[FILETYPE_NAME_BYTES] = 0x5A;
        DWORD found = 0;
        if (type->Match(&doc, nullptr, 0, 0, header, &found, 1, name))
            Check(strlen(name) < FILETYPE_NAME_BYTES);
        Check(name[FILETYPE_NAME_BYTES] == 0x5A);
    }
    doc.m_volume = nullptr;
    return 0;
}
