// arcprobe: recognising LHA and ALZ archives.
#include "Arcprobe.h"

#include "archives/ArchiveFactory.h"
#include "archives/LhaArchive.h"
#include "archives/LhaSizeScanner.h"
#include "engine/StreamIO.h"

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
        if (CLhaSizeScanner::IsHeader(head.data() + offset))
            return GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_LHA);
    return nullptr;
}
