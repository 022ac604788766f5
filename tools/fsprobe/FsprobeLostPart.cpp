#include "tools/fsprobe/FsprobeLostPart.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "engine/RecoveryEngine.h"
#include "scans/core/LostPartitionSearch.h"
#include "tools/fsprobe/FsprobeFindParts.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// Refuses every candidate and prints it; pumps like the dialog does.
class CRefusingHost : public ILostPartitionHost {
public:
    // FSPROBE_NO_PUMP=1 leaves the pump out, to measure what it costs.
    CRefusingHost() : m_pump(!getenv("FSPROBE_NO_PUMP")) {}
    void ShowPosition(ULONGLONG) override {}
    void Pump() override
    {
        if (m_pump)
            PumpOneMessage(nullptr);
    }
    bool IsCancelRequested() override { return false; }
    void ShowMessage(UINT stringId) override { fprintf(stderr, "fsprobe: message %u\n", stringId); }
    int AskCandidate(CLostPartCandidate& c) override
    {
        const char* kind = c.kind == LOSTPART_FAT ? "fat" : c.kind == LOSTPART_NTFS ? "ntfs" : "boot:";
        printf("%s%s\t%" PRIu64 "\t%u\t%u\t%" PRIu64 "\n", kind,
               c.kind == LOSTPART_BOOT && c.entry ? c.entry->m_fsName : "", (uint64_t)c.start,
               (unsigned)c.sectorsPerCluster, (unsigned)c.recordSize, (uint64_t)c.foundAt);
        return IDCANCEL;
    }

private:
    bool m_pump;
};

bool ParseSector(const std::string& text, ULONGLONG& out)
{
    char* end = nullptr;
    out = strtoull(text.c_str(), &end, 10);
    return !text.empty() && end && *end == 0;
}

} // namespace

int RunLostPart(const std::vector<std::string>& args)
{
    if (args.size() != 1 && args.size() != 3) {
        fprintf(stderr, "usage: fsprobe lostpart DISK [FIRST LAST]\n");
        return 2;
    }
    CRecoveryEngine engine;
    CDiskVolume* volume = OpenWholeDrive(engine, args[0]);
    if (!volume)
        return 1;
    ULONGLONG first = volume->GetPartitionStart(), last = volume->GetLastSector();
    if (args.size() == 3 && (!ParseSector(args[1], first) || !ParseSector(args[2], last))) {
        fprintf(stderr, "fsprobe: bad sector range\n");
        volume->Close();
        return 2;
    }
    CRefusingHost host;
    CLostPartitionSearch search(&engine, *volume, host);
    int result = search.Search(first, last);
    volume->Close();
    printf("end\t%s\t%zu\n", result == IDOK ? "ok" : "cancel", search.Refused().size());
    fflush(stdout);
    return 0;
}
