// arcprobe measure: the carving scan's length finders over an entry reader
// on a record of a disk image, as the scan calls them on a found file.
// Prints "length\tNAME" (gzip: the stored name, then whether a TAR archive
// is inside; ARJ: the archive name of the main header). The gzip member is
// measured to the end of its deflate stream, without a size limit.
#include "tools/arcprobe/Arcprobe.h"

#include "archives/ArjMeasure.h"
#include "archives/GzipArchive.h"
#include "archives/TarHeader.h"
#include "engine/EntryReader.h"
#include "engine/StreamIO.h"
#include "platform/win32/CodePage.h"

#include <cstdio>
#include <memory>
#include <string>

bool IsTarStream(CStreamIO* stream)
{
    BYTE block[kTarBlock];
    stream->Seek(0, 0);
    DWORD got = stream->Read(block, kTarBlock);
    stream->Seek(0, 0);
    return got == kTarBlock && IsValidTarHeader(block);
}

int RunMeasure(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: arcprobe measure lha|gzip|tar|arj SOURCE ID\n");
        return 2;
    }
    std::string kind = argv[2];
    if (kind == "lha")
        return RunMeasureLha(argc, argv);
    if (kind != "gzip" && kind != "tar" && kind != "arj") {
        fprintf(stderr, "arcprobe: %s: no length finder of that name\n", argv[2]);
        return 2;
    }
    std::unique_ptr<CEntryReader> reader(OpenSourceEntryReader(argv[3], argv[4]));
    if (!reader)
        return 1;
    if (kind == "gzip") {
        char name[100];
        ULONGLONG length = 0;
        int probe = ProbeGzipMember(reader.get(), nullptr, name, sizeof name, nullptr, 0, 0);
        if (!probe) {
            fprintf(stderr, "arcprobe: not a gzip header\n");
            return 1;
        }
        reader->Seek(0);
        int tar = ProbeGzipMember(reader.get(), nullptr, name, sizeof name, &length, 0, 1);
        printf("%llu\t%s\t%s\n", (unsigned long long)length, AnsiToUtf8(name).c_str(), tar ? "tar" : "-");
        return length ? 0 : 1;
    }
    if (kind == "tar") {
        int done = 0;
        ULONGLONG length = MeasureTarArchive(nullptr, 0, reader.get(), &done);
        printf("%llu\n", (unsigned long long)length);
        return length ? 0 : 1;
    }
    char name[100];
    ULONGLONG length = 0;
    bool ok = MeasureArjArchive(reader.get(), &length, name, sizeof name);
    printf("%llu\t%s\n", (unsigned long long)length, ok ? AnsiToUtf8(name).c_str() : "");
    return ok ? 0 : 1;
}
