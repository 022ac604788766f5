// mailprobe scan FILE [--carved] [--raw] | mailprobe scan SOURCE ID [--raw]:
// the mail store
// in a host file (opened as a source whose whole data is the current
// record; --carved gives the record the status of a carved find) or in a
// record of a disk image (the id as fsprobe ls names it, deleted records
// too), scanned as the e-mail screen scans it (--raw sets the document's
// raw switch for Outlook Express 5/6 folder files). Prints, in UTF-8:
//   store<TAB>A<TAB>B             (store type, file kind; -1 / 0 unknown)
//   index<TAB>live|deleted<TAB>folder<TAB>date<TAB>from<TAB>to<TAB>subject
//        <TAB>size<TAB>offset<TAB>attachment names joined by |
//   total<TAB>live<TAB>deleted
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FatFolderReader.h"
#include "engine/FileRecord.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "engine/RecoveryEngine.h"
#include "mail/stores/MailResultModel.h"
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

int Print(CCorvessaDoc& doc, CEntryReader& reader, int inputType)
{
    CMailResultModel& model = GetMailResultModel();
    doc.SetMailModel(&model);
    RegisterProgramResources();
    RegisterMailStoreTests();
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
    // Outlook stores: the folder of each message, and the attachment names
    // the model keeps apart from the record.
    const bool pst = screen.storeType == MAIL_STORE_PST;
    std::vector<std::string> folders(model.messages.GetCount());
    std::vector<std::string> refNames(model.messages.GetCount());
    for (const CMailFolderMap* map : {&model.liveFolders, &model.deletedFolders})
        for (int f = 0; pst && f < map->GetCount(); ++f)
            if (const CFolderIndexList* list = map->GetList(f))
                for (int k = 0; k < list->GetCount(); ++k)
                    if (list->GetAt(k) < folders.size())
                        folders[list->GetAt(k)] = Field(map->GetName(f));
    for (const CMailAttachmentRef& ref : model.attachmentRefs)
        if (pst && ref.messageIndex < refNames.size())
            refNames[ref.messageIndex] += (refNames[ref.messageIndex].empty() ? "" : "|") + Field(ref.name.GetString());
    DWORD live = 0, deleted = 0;
    for (int i = 0; i < model.messages.GetCount(); ++i) {
        const CMailMessageRecord* m = model.messages.GetAt(i);
        std::string names;
        for (int a = 0; a < m->attachmentCount && a < kMimeAttachmentSlots && m->attachments[a].name[0]; ++a)
            names += (a ? "|" : "") + Field(m->attachments[a].name);
        if (names.empty())
            names = refNames[i];
        (m->IsDeleted() ? deleted : live)++;
        printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\t%u\t%u\t%s\n", i, m->IsDeleted() ? "deleted" : "live", folders[i].c_str(),
               Field(m->date).c_str(), Field(m->from).c_str(), Field(m->to).c_str(), Field(m->subject).c_str(), m->size, m->offset,
               names.c_str());
    }
    printf("total\t%u\t%u\n", live, deleted);
    doc.SetMailModel(nullptr);
    return 0;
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

int ScanHostFile(const char* host, bool carved)
{
    static CCorvessaDoc* doc = new CCorvessaDoc();
    static CEntryReader reader(nullptr);
    if (!OpenHostFileReader(*doc, host, reader))
        return 1;
    doc->m_rawDbxScan = g_rawDbxScan;
    return Print(*doc, reader, carved ? RECORD_STATUS_FOUND : RECORD_STATUS_NORMAL);
}

int ScanRecord(const char* source, const char* id)
{
    static CCorvessaDoc* doc = new CCorvessaDoc();
    static CFileRecord record;
    static CEntryReader reader(nullptr);
    if (!OpenRecordReader(*doc, source, id, record, reader))
        return 1;
    doc->m_rawDbxScan = g_rawDbxScan;
    return Print(*doc, reader, (int)reader.GetEntryStatus());
}

} // namespace

int ScanCommand(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[argc - 1], "--raw") == 0) {
        g_rawDbxScan = 1;
        --argc;
    }
    if (argc == 3 || (argc == 4 && strcmp(argv[3], "--carved") == 0))
        return ScanHostFile(argv[2], argc == 4);
    if (argc == 4)
        return ScanRecord(argv[2], argv[3]);
    fprintf(stderr, "usage: mailprobe scan FILE [--carved] [--raw] | mailprobe scan SOURCE ID [--raw]\n");
    return 2;
}
