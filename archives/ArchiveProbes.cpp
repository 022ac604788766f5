#include "archives/ArchiveProbes.h"

#include "archives/ArjMeasure.h"
#include "archives/GzipArchive.h"
#include "archives/LhaSizeScanner.h"
#include "archives/TarHeader.h"

namespace {
class CArchiveProbes : public IArchiveProbes {
public:
    int ProbeGzipMember(CEntryReader* reader, char* name, int nameSize, ULONGLONG* length, ULONGLONG sizeLimit,
                        int tarCheck) override
    {
        return ::ProbeGzipMember(reader, nullptr, name, nameSize, length, sizeLimit, tarCheck);
    }
    bool TarHeaderChecksumOk(const BYTE* header, unsigned long stored) override
    {
        return header && ::TarHeaderChecksumOk(header, stored);
    }
    bool IsArjHeaderId(const BYTE* header) override { return ::IsArjHeaderId(header); }
    bool MeasureArjArchive(CEntryReader* reader, ULONGLONG* length, char* name, int nameSize) override
    {
        return reader && nameSize > 0 && ::MeasureArjArchive(reader, length, name, (size_t)nameSize);
    }
    bool IsLhaHeader(const BYTE* header) override { return header && CLhaSizeScanner::IsHeader(header); }
    ULONGLONG MeasureLhaArchive(CEntryReader* reader, DWORD start) override
    {
        CLhaSizeScanner scanner;
        ULONGLONG end = 0;
        scanner.Measure(reader, &end, start);
        return end;
    }
};

CArchiveProbes theProbes;
}

IArchiveProbes* RegisterArchiveProbes()
{
    RegisterRecogniserService(SERVICE_ARCHIVES, &theProbes);
    return &theProbes;
}

void UnregisterArchiveProbes()
{
    if (FindRecogniserService(SERVICE_ARCHIVES) == &theProbes)
        RegisterRecogniserService(SERVICE_ARCHIVES, nullptr);
}
