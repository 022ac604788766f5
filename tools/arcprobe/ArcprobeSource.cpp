// arcprobe's SOURCE ID form: an archive that is a record of a disk image,
// found by the id fsprobe ls gives it (deleted records too), opened on the
// image's volume and read through the entry reader as the Previewer reads
// recovered items.
#include "tools/arcprobe/Arcprobe.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/RecoveredFile.h"
#include "engine/StreamIO.h"
#include "tools/common/SourceRecord.h"

#include <cstdio>
#include <memory>

namespace {
struct SourceState {
    CCorvessaDoc document;
    CFileRecord record;
    std::unique_ptr<CRecoveredFile> file;
};
}

CRecoveredFile* OpenSourceRecord(const std::string& source, const char* id)
{
    static SourceState* state = new SourceState();
    if (!OpenImageDocument(state->document, source, "arcprobe"))
        return nullptr;
    if (!FindSourceRecord(state->document.m_engine, id, state->record) || state->record.IsDirectory()) {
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
