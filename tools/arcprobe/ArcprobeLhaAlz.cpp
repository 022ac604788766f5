// arcprobe: recognising LHA and ALZ archives.
#include "Arcprobe.h"

#include "archives/ArchiveFactory.h"
#include "archives/LhaArchive.h"
#include "archives/LhaSizeScanner.h"
#include "engine/EntryReader.h"
#include "engine/RecoveredFile.h"
#include "engine/StreamIO.h"

#include <cstdio>
#include <string>
#include <vector>

CArchiveReader* ArcprobeOtherReader(CStreamIO* stream)
{
    std::vector<BYTE> head(CLhaArchive::kSearchSpan + 21);
    stream->Seek(0, 0);
    DWORD got = stream->Read(head.data(), (DWORD)head.size());
    stream->Seek(0, 0);
    if (got >= 4 && head[0] == 'A' && head[1] == 'L' && head[2] == 'Z' && head[3] == 1)
        return GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_ALZ);
    for (DWORD offset = 0; offset + 22 <= got && offset < (DWORD)CLhaArchive::kSearchSpan; ++offset)
        if (CLhaArchive::IsMemberHeader(head.data() + offset))
            return GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_LHA);
    return nullptr;
}

int RunMeasureLha(int argc, char** argv)
{
    if (argc != 5 || std::string(argv[2]) != "lha") {
        fprintf(stderr, "usage: arcprobe measure lha SOURCE ID\n");
        return 2;
    }
    CRecoveredFile* file = OpenSourceRecord(argv[3], argv[4]);
    if (!file)
        return 1;
    CEntryReader* reader = file->GetReader();
    if (!reader) {
        fprintf(stderr, "arcprobe: %s: no reader\n", argv[4]);
        return 1;
    }
    CLhaSizeScanner scanner;
    ULONGLONG end = 0;
    scanner.Measure(reader, &end, 0);
    printf("%llu\n", (unsigned long long)end);
    return 0;
}
