// fsprobe save SOURCE FIRST-LAST[,FIRST-LAST...] OUT [--hex]: the sector save
// of the sector tools over the ranges of SOURCE, as a sector image or (with
// --hex) a hex dump, run as the progress dialog runs it. OUT is a host path.
// Messages go to stderr; questions answer No, so a full destination ends the
// save (no other file is chosen). With --hex, stderr names the dump offset
// each range starts at ("range<TAB>FIRST-LAST<TAB>at<TAB>OFFSET", the
// offset as the dump's offset column shows it). The exit code is 0 after a
// complete save.
#include "tools/fsprobe/Fsprobe.h"
#include "tools/fsprobe/FsprobePrompt.h"

#include "core/DiskVolume.h"
#include "core/SectorSave.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Prompt.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {
// "F-L,F-L,...": 32-bit first and last sectors as the sector tools fill them.
bool ParseRanges(const std::string& text, std::vector<SectorSaveRange>& out)
{
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        unsigned long long first = 0, last = 0;
        int used = 0;
        if (sscanf(part.c_str(), "%llu-%llu%n", &first, &last, &used) != 2 || used != (int)part.size() ||
            first > last || last > 0xFFFFFFFFull)
            return false;
        out.push_back(SectorSaveRange{(DWORD)first, (DWORD)last});
    }
    return !out.empty();
}
}

int RunSave(CCorvessaDoc& document, const std::string& ranges, const std::string& output, const std::string& option)
{
    std::vector<SectorSaveRange> list;
    if (!ParseRanges(ranges, list)) {
        fprintf(stderr, "fsprobe: %s: not a list of ranges FIRST-LAST\n", ranges.c_str());
        return 2;
    }
    if (!option.empty() && option != "--hex") {
        fprintf(stderr, "fsprobe: %s: unknown option\n", option.c_str());
        return 2;
    }
    if (output.empty())
        return 1;
    CProbePrompt prompt;
    document.m_volume = document.m_engine.GetVolume();
    CSectorSave save;
    save.m_document = &document;
    save.m_mode = option == "--hex" ? SECTOR_SAVE_HEX : SECTOR_SAVE_IMAGE;
    save.m_outputPath = output.c_str();
    save.m_rangeCount = (DWORD)list.size();
    save.m_ranges = list.data();
    if (!save.Prepare()) {
        fprintf(stderr, "fsprobe: no source to save from\n");
        return 1;
    }
    if (save.m_mode == SECTOR_SAVE_HEX) {
        // Every range starts a new block: B x sector size bytes per block.
        const ULONGLONG blockBytes = (ULONGLONG)save.m_sectorsPerBlock * save.m_volume->m_sectorSize;
        ULONGLONG offset = 0;
        for (const SectorSaveRange& r : list) {
            fprintf(stderr, "range\t%u-%u\tat\t%08" PRIX64 "\n", (unsigned)r.first, (unsigned)r.last,
                    (uint64_t)(offset & 0xFFFFFFFFull));
            const ULONGLONG sectors = (ULONGLONG)r.last - r.first + 1;
            offset += (sectors + save.m_sectorsPerBlock - 1) / save.m_sectorsPerBlock * blockBytes;
        }
    }
    int saved = save.RunSave();
    fprintf(stderr, "sectors\t%" PRIu64 "\nblock\t%u\nzero-filled\t%" PRIu64 "\n", (uint64_t)save.m_totalSectors,
            save.m_sectorsPerBlock, (uint64_t)save.m_zeroFilled);
    return saved && save.m_success ? 0 : 1;
}
