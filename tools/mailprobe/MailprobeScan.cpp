// mailprobe scan FILE [--carved] [--raw] [--steps] | mailprobe scan SOURCE
// ID [--raw] [--steps]: the mail store
// in a host file (opened as a source whose whole data is the current
// record; --carved gives the record the status of a carved find) or in a
// record of a disk image (the id as fsprobe ls names it, deleted records
// too), scanned as the e-mail screen scans it (--raw sets the document's
// raw switch for Outlook Express 5/6 folder files; --steps reads it one
// message at a time through the step-wise message source and prints the
// messages as they are handed out). Prints, in UTF-8:
//   store<TAB>A<TAB>B             (store type, file kind; -1 / 0 unknown)
//   index<TAB>live|deleted<TAB>folder<TAB>date<TAB>from<TAB>to<TAB>subject
//        <TAB>size<TAB>offset<TAB>attachment names joined by |
//   total<TAB>live<TAB>deleted
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/EntryStream.h"
#include "engine/FatFolderReader.h"
#include "engine/FileRecord.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "engine/RecoveryEngine.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/MailStoreArchive.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/QuietMailReader.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "resources/ProgramResources.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "MailprobeSources.h"

std::string Field(const char* text)
{
    std::string s = AnsiToUtf8(text ? text : "");
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

bool ParseNumber(const char* text, unsigned long long& out, char stop)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    out = strtoull(text, &end, 10);
    return errno == 0 && *end == stop;
}

// A FAT record by "<sector>:<slot>" of its entry, an NTFS one by "mft:<n>".
bool FindRecord(CRecoveryEngine& engine, const char* id, CFileRecord& out)
{
    CDiskVolume* v = engine.GetVolume();
    unsigned long long n = 0, slot = 0;
    if (v->m_fsCode == FS_NTFS) {
        CNtfsInode inode;
        return strncmp(id, "mft:", 4) == 0 && ParseNumber(id + 4, n, 0) && FillRecordFromMft(inode, v, n, out) &&
               out.m_kind != 0;
    }
    const char* colon = strchr(id, ':');
    if (!colon || !ParseNumber(id, n, ':') || !ParseNumber(colon + 1, slot, 0))
        return false;
    if (v->m_sectorSize < FAT_ENTRY_SIZE || slot >= v->m_sectorSize / FAT_ENTRY_SIZE || n > v->GetLastSector())
        return false;
    std::vector<BYTE> sector(v->m_sectorSize);
    return v->ReadSectors(sector.data(), n, 1) == 1 &&
           engine.ParseFatEntryRun(sector.data() + slot * FAT_ENTRY_SIZE, 1, out) == 1;
}

namespace {

// Outlook stores: the folder of each stored message, and the attachment
// names the model keeps apart from the record.
struct StoredPlaces {
    std::vector<std::string> folders, refNames;
};

StoredPlaces PlacesOf(const CMailResultModel& model, bool pst)
{
    StoredPlaces out;
    out.folders.resize(model.messages.GetCount());
    out.refNames.resize(model.messages.GetCount());
    if (!pst)
        return out;
    for (const CMailFolderMap* map : {&model.liveFolders, &model.deletedFolders})
        for (int f = 0; f < map->GetCount(); ++f)
            if (const CFolderIndexList* list = map->GetList(f))
                for (int k = 0; k < list->GetCount(); ++k)
                    if (*list->GetAt(k) < out.folders.size())
                        out.folders[*list->GetAt(k)] = Field(map->GetName(f));
    for (const CMailAttachmentRef& ref : model.attachmentRefs)
        if (ref.messageIndex < out.refNames.size())
            out.refNames[ref.messageIndex] +=
                (out.refNames[ref.messageIndex].empty() ? "" : "|") + Field(ref.name.GetString());
    return out;
}

// One message line; stored is the message's index in the model, or -1.
void PrintMessage(int index, const CMailMessageRecord* m, const StoredPlaces& places, int stored)
{
    std::string names;
    for (int a = 0; a < m->attachmentCount && a < kMimeAttachmentSlots && m->attachments[a].name[0]; ++a)
        names += (a ? "|" : "") + Field(m->attachments[a].name);
    const bool known = stored >= 0 && (size_t)stored < places.folders.size();
    if (names.empty() && known)
        names = places.refNames[stored];
    printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\t%u\t%u\t%s\n", index, m->IsDeleted() ? "deleted" : "live",
           known ? places.folders[stored].c_str() : "", Field(m->date).c_str(), Field(m->from).c_str(),
           Field(m->to).c_str(), Field(m->subject).c_str(), m->size, m->offset, names.c_str());
}

void PrepareScan(CCorvessaDoc& doc, CMailResultModel& model)
{
    doc.SetMailModel(&model);
    RegisterProgramResources();
    RegisterMailStoreTests();
}

int Print(CCorvessaDoc& doc, CEntryReader& reader, int inputType)
{
    CMailResultModel& model = GetMailResultModel();
    PrepareScan(doc, model);
    int kind = 0;
    if (!DetectMailFileKind(reader, kind))
        kind = 0;
    CQuietMailReader screen(&doc);
    screen.DetectStoreType(&reader, inputType);
    printf("store\t%d\t%d\n", screen.storeType, kind);
    int32_t cancel = 0;
    screen.SetScanContext(&reader, nullptr, &cancel);
    doc.ClearMailResults();
    screen.ScanStore(nullptr);
    const StoredPlaces places = PlacesOf(model, screen.storeType == MAIL_STORE_PST);
    DWORD live = 0, deleted = 0;
    for (int i = 0; i < model.messages.GetCount(); ++i) {
        const CMailMessageRecord* m = model.messages.GetAt(i);
        (m->IsDeleted() ? deleted : live)++;
        PrintMessage(i, m, places, i);
    }
    printf("total\t%u\t%u\n", live, deleted);
    doc.SetMailModel(nullptr);
    return 0;
}

// The record read through the step-wise message source, as its owner reads
// it: live messages until the read gives 0 or less, then, when the folders
// open, the deleted ones. The messages as they are handed out.
int PrintSteps(CCorvessaDoc& doc, CFileRecord& record)
{
    CMailResultModel& model = GetMailResultModel();
    PrepareScan(doc, model);
    doc.ClearMailResults();
    CMailStoreArchive source(&record, &doc, nullptr);
    const int opened = source.Open();
    int kind = 0;
    if (!opened || !source.GetStream() || !DetectMailFileKind(*source.GetStream()->GetReader(), kind))
        kind = 0;
    printf("store\t%d\t%d\n", source.storeType, kind);
    struct Step {
        CMailMessageRecord record;
        int stored;
    };
    std::vector<Step> steps;
    auto take = [&] { steps.push_back({*source.GetCurrentRecord(), model.messages.GetCount() - 1}); };
    if (opened) {
        CString text;
        if (source.OpenStore())
            while (source.ReadNextLiveMessage(&text) > 0)
                take();
        source.CloseStore();
        if (source.OpenFolders() == 1)
            while (source.ReadNextDeletedMessage(&text) > 0)
                take();
        source.FinishStore();
    }
    const StoredPlaces places = PlacesOf(model, source.storeType == MAIL_STORE_PST);
    DWORD live = 0, deleted = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        (steps[i].record.IsDeleted() ? deleted : live)++;
        PrintMessage((int)i, &steps[i].record, places, steps[i].stored);
    }
    printf("total\t%u\t%u\n", live, deleted);
    doc.SetMailModel(nullptr);
    return opened ? 0 : 1;
}

} // namespace

bool OpenSource(CCorvessaDoc& doc, const char* host, DWORD kind)
{
    char resolved[PATH_MAX];
    std::string windows;
    if (!realpath(host, resolved) || !HostPathToWindowsPath(resolved, windows)) {
        fprintf(stderr, "mailprobe: %s: no such file\n", host);
        return false;
    }
    CRecoveryEngine& engine = doc.m_engine;
    if (!engine.Initialize()) {
        fprintf(stderr, "mailprobe: the engine did not start\n");
        return false;
    }
    CDiskVolume* volume = engine.GetVolume();
    engine.ResetSource();
    engine.SetSource((int)kind, -1, windows.c_str());
    volume->ResetSourceState(FALSE);
    if (!volume->OpenSource(windows.c_str(), kind) || (kind == SOURCE_DISK_IMAGE && !volume->LoadAllocationTables())) {
        fprintf(stderr, "mailprobe: %s: cannot open the source\n", host);
        return false;
    }
    doc.m_volume = volume;
    return true;
}

bool OpenHostFileReader(CCorvessaDoc& doc, const char* host, CEntryReader& reader)
{
    struct stat st {};
    if (stat(host, &st) != 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "mailprobe: %s: no such file\n", host);
        return false;
    }
    if (!OpenSource(doc, host, SOURCE_FLAT_FILE))
        return false;
    // The file is no volume: its bytes are read as one found item.
    CDiskVolume* volume = doc.m_volume;
    volume->m_fsCode = FS_NONE;
    volume->m_sectorSize = 512;
    volume->m_clusterSize = 512;
    volume->m_sectorsPerCluster = 1;
    reader.SetVolume(volume);
    if (!reader.OpenAtCluster((ULONGLONG)st.st_size, 0, 0)) {
        fprintf(stderr, "mailprobe: %s: cannot read the file\n", host);
        return false;
    }
    return true;
}

bool OpenRecordReader(CCorvessaDoc& doc, const char* source, const char* id, CFileRecord& record,
                      CEntryReader& reader)
{
    if (!OpenSource(doc, source, SOURCE_DISK_IMAGE))
        return false;
    if (!FindRecord(doc.m_engine, id, record) || record.IsDirectory()) {
        fprintf(stderr, "mailprobe: %s: no such record\n", id);
        return false;
    }
    reader.SetVolume(doc.m_volume);
    if (!reader.Open(&record, doc.m_engine.m_freeTestFatCopy, TRUE)) {
        fprintf(stderr, "mailprobe: %s: the record cannot be read\n", id);
        return false;
    }
    return true;
}

namespace {

int g_rawDbxScan = 0;
bool g_steps = false;

int ScanHostFile(const char* host, bool carved)
{
    static CCorvessaDoc* doc = new CCorvessaDoc();
    static CEntryReader reader(nullptr);
    static CFileRecord record;
    if (!OpenHostFileReader(*doc, host, reader))
        return 1;
    doc->m_rawDbxScan = g_rawDbxScan;
    const LONG status = carved ? RECORD_STATUS_FOUND : RECORD_STATUS_NORMAL;
    if (g_steps) {
        // The whole file as one found item from the volume's first cluster.
        record.m_kind = 147;
        record.m_location = 0;
        record.m_size = reader.GetSize();
        record.m_status = status;
        const char* slash = strrchr(host, '/');
        record.SetName(slash ? slash + 1 : host);
        reader.Close();
        return PrintSteps(*doc, record);
    }
    return Print(*doc, reader, status);
}

int ScanRecord(const char* source, const char* id)
{
    static CCorvessaDoc* doc = new CCorvessaDoc();
    static CFileRecord record;
    static CEntryReader reader(nullptr);
    if (!OpenRecordReader(*doc, source, id, record, reader))
        return 1;
    doc->m_rawDbxScan = g_rawDbxScan;
    if (g_steps) {
        reader.Close();
        return PrintSteps(*doc, record);
    }
    return Print(*doc, reader, (int)reader.GetEntryStatus());
}

} // namespace

int ScanCommand(int argc, char** argv)
{
    for (bool more = true; more && argc >= 4;) {
        more = false;
        if (strcmp(argv[argc - 1], "--raw") == 0) {
            g_rawDbxScan = 1;
            --argc;
            more = true;
        } else if (strcmp(argv[argc - 1], "--steps") == 0) {
            g_steps = true;
            --argc;
            more = true;
        }
    }
    if (argc == 3 || (argc == 4 && strcmp(argv[3], "--carved") == 0))
        return ScanHostFile(argv[2], argc == 4);
    if (argc == 4)
        return ScanRecord(argv[2], argv[3]);
    fprintf(stderr, "usage: mailprobe scan FILE [--carved] [--raw] [--steps] | mailprobe scan SOURCE ID [--raw] [--steps]\n");
    return 2;
}
