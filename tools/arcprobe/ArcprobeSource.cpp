// arcprobe's SOURCE ID form: an archive that is a record of a disk image,
// found by the id fsprobe ls gives it (deleted records too), opened on the
// image's volume and read through the entry reader as the Previewer reads
// recovered items.
#include "tools/arcprobe/Arcprobe.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FatFolderReader.h"
#include "engine/FileRecord.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "engine/RecoveredFile.h"
#include "engine/StreamIO.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
struct SourceState {
    CCorvessaDoc document;
    CFileRecord record;
    std::unique_ptr<CRecoveredFile> file;
};

bool ParseNumber(const char* text, unsigned long long& out, char stop)
{
    if (!isdigit((unsigned char)*text))
        return false;
    char* end = nullptr;
    errno = 0;
    out = strtoull(text, &end, 10);
    return errno == 0 && *end == stop;
}

bool FindRecord(CRecoveryEngine& engine, const char* id, CFileRecord& out)
{
    CDiskVolume* v = engine.GetVolume();
    unsigned long long n = 0;
    if (v->m_fsCode == FS_NTFS) {
        if (strncmp(id, "mft:", 4) != 0 || !ParseNumber(id + 4, n, 0))
            return false;
        CNtfsInode inode;
        return FillRecordFromMft(inode, v, n, out) && out.m_kind != 0;
    }
    unsigned long long slot = 0;
    const char* colon = strchr(id, ':');
    if (!colon || !ParseNumber(id, n, ':') || !ParseNumber(colon + 1, slot, 0))
        return false;
    if (v->m_sectorSize < FAT_ENTRY_SIZE || slot >= v->m_sectorSize / FAT_ENTRY_SIZE || n > v->GetLastSector())
        return false;
    std::vector<BYTE> sector(v->m_sectorSize);
    if (v->ReadSectors(sector.data(), n, 1) != 1)
        return false;
    return engine.ParseFatEntryRun(sector.data() + slot * FAT_ENTRY_SIZE, 1, out) == 1;
}
}

bool IsRecordId(const char* text)
{
    unsigned long long n = 0;
    if (strncmp(text, "mft:", 4) == 0)
        return ParseNumber(text + 4, n, 0);
    const char* colon = strchr(text, ':');
    return colon && ParseNumber(text, n, ':') && ParseNumber(colon + 1, n, 0);
}

CRecoveredFile* OpenSourceRecord(const std::string& source, const char* id)
{
    static SourceState* state = new SourceState();
    std::string path = ArcprobeDrivePath(source);
    if (path.empty()) {
        fprintf(stderr, "arcprobe: %s: cannot open\n", source.c_str());
        return nullptr;
    }
    CRecoveryEngine& engine = state->document.m_engine;
    if (!engine.Initialize()) {
        fprintf(stderr, "arcprobe: the engine did not start\n");
        return nullptr;
    }
    CDiskVolume* volume = engine.GetVolume();
    engine.ResetSource();
    engine.SetSource(SOURCE_DISK_IMAGE, -1, path.c_str());
    volume->ResetSourceState(FALSE);
    if (!volume->OpenSource(path.c_str(), SOURCE_DISK_IMAGE) || !volume->LoadAllocationTables()) {
        fprintf(stderr, "arcprobe: %s: cannot open the source\n", source.c_str());
        return nullptr;
    }
    state->document.m_volume = volume;
    if (!FindRecord(engine, id, state->record) || state->record.IsDirectory()) {
        fprintf(stderr, "arcprobe: %s: no such record\n", id);
        return nullptr;
    }
    state->file = std::make_unique<CRecoveredFile>(&state->document, &state->record);
    if (!state->file->Open()) {
        fprintf(stderr, "arcprobe: %s: the record cannot be read\n", id);
        return nullptr;
    }
    return state->file.get();
}

CStreamIO* OpenRecordStream(CRecoveredFile* file)
{
    auto* stream = new CStreamIO();
    stream->OverHolderItem(file);
    if (!stream->GetBackEnd()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

CEntryReader* OpenSourceEntryReader(const std::string& source, const char* id)
{
    CRecoveredFile* file = OpenSourceRecord(source, id);
    if (!file)
        return nullptr;
    auto* reader = new CEntryReader(file->GetReader()->GetVolume());
    if (!reader->Open(file->GetRecord(), 0, FALSE)) {
        fprintf(stderr, "arcprobe: %s: the record cannot be read\n", id);
        delete reader;
        return nullptr;
    }
    return reader;
}
