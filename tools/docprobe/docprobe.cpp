// docprobe: prints what the compound-file reader finds in a host file.
//   docprobe streams FILE          index, type, size and name of each entry, then the kind
//   docprobe cat FILE NAME [--byname]   a stream's bytes (storage and chain stream, or by name)
//   docprobe summary FILE          title, author, application, times, thumbnail
//   docprobe scan FILE             what salvage finds: directory start and count,
//                                  directory-like and FAT-like sectors
//   docprobe ppttext FILE          the PowerPoint text
//   docprobe text FILE             the Word text (CP932 written as UTF-8)
//   docprobe wordinfo FILE         the Word version, text part lengths and header fields
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/Ole2ChainStream.h"
#include "engine/RecoveredFile.h"
#include "engine/RecoveryEngine.h"
#include "office/DocSummary.h"
#include "office/Ole2Reader.h"
#include "office/Ole2Storage.h"
#include "office/Ole2Summary.h"
#include "office/PptTextExtractor.h"
#include "platform/win32/DriveTable.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

int WordTextCommand(CRecoveredFile* file);
int WordInfoCommand(CRecoveredFile* file);

namespace {

int Usage()
{
    fprintf(stderr, "usage: docprobe streams|summary|scan|ppttext|text|wordinfo FILE | docprobe cat FILE NAME [--byname]\n");
    return 2;
}

// The host file as a disk-image source on a drive of its own, read whole
// as one found item.
class CDocSource {
public:
    ~CDocSource()
    {
        if (!m_table.empty())
            unlink(m_table.c_str());
    }
    bool Open(const std::string& host)
    {
        char resolved[PATH_MAX];
        struct stat st;
        if (!realpath(host.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) {
            fprintf(stderr, "docprobe: %s: no such file\n", host.c_str());
            return false;
        }
        std::string full = resolved;
        size_t slash = full.rfind('/');
        std::string folder = slash == 0 ? "/" : full.substr(0, slash);
        char path[] = "/tmp/docprobe-drives-XXXXXX";
        int fd = mkstemp(path);
        std::string table = "replace\ndrive Y type=3 folder=\"" + folder + "\"\n";
        if (fd < 0 || write(fd, table.data(), table.size()) != (ssize_t)table.size()) {
            if (fd >= 0)
                close(fd);
            fprintf(stderr, "docprobe: cannot write the drive table\n");
            return false;
        }
        close(fd);
        m_table = path;
        setenv("CORVESSA_DRIVES", path, 1);
        ReloadDriveTablesForTest();
        std::string windows = "Y:\\" + full.substr(slash + 1);
        if (!m_engine.Initialize()) {
            fprintf(stderr, "docprobe: the engine did not start\n");
            return false;
        }
        CDiskVolume* volume = m_engine.GetVolume();
        m_engine.ResetSource();
        m_engine.SetSource(SOURCE_FLAT_FILE, -1, windows.c_str());
        volume->ResetSourceState(FALSE);
        if (!volume->OpenSource(windows.c_str(), SOURCE_FLAT_FILE)) {
            fprintf(stderr, "docprobe: %s: cannot open the source\n", host.c_str());
            return false;
        }
        // A document is no volume: its bytes are read as one found item.
        volume->m_fsCode = FS_NONE;
        volume->m_sectorSize = 512;
        volume->m_clusterSize = 512;
        volume->m_sectorsPerCluster = 1;
        m_doc.m_volume = volume;
        m_record.m_status = RECORD_STATUS_FOUND;
        m_record.m_recordNumber = RECORD_NO_NUMBER;
        m_record.m_size = (ULONGLONG)st.st_size;
        m_record.m_location = 0;
        m_reader = std::make_unique<CEntryReader>(volume);
        if (!m_reader->OpenAtCluster((ULONGLONG)st.st_size, 0, 0)) {
            fprintf(stderr, "docprobe: %s: cannot read the file\n", host.c_str());
            return false;
        }
        m_file.SetEntry(&m_doc, &m_record);
        if (!m_file.Open()) {
            fprintf(stderr, "docprobe: %s: cannot open the file\n", host.c_str());
            return false;
        }
        return true;
    }
    CEntryReader* Reader() { return m_reader.get(); }
    CRecoveredFile* File() { return &m_file; }

private:
    std::string m_table;
    CRecoveryEngine m_engine;
    CCorvessaDoc m_doc;
    CFileRecord m_record;
    std::unique_ptr<CEntryReader> m_reader;
    CRecoveredFile m_file;
};

int Streams(CDocSource& source)
{
    COle2Storage storage(source.File());
    if (!storage.OpenIteration()) {
        fprintf(stderr, "docprobe: no compound file directory\n");
        return 1;
    }
    while (const COle2StorageEntry* e = storage.NextEntry())
        if (e->type)
            printf("%d\t%u\t%u\t%s\n", e->index, e->type, e->size, e->name);
    storage.CloseIteration();
    printf("kind\t%d\n", OleKindOf(storage));
    return 0;
}

int Cat(CDocSource& source, const std::string& name, bool byName)
{
    if (byName) {
        std::u16string wide(name.begin(), name.end());
        COle2Reader r;
        BYTE* buffer = nullptr;
        DWORD size = 0;
        int kind = 0;
        if (!r.ReadStreamByName(source.Reader(), wide.data(), (int)wide.size() * 2, &buffer, &size, &kind, 0)) {
            fprintf(stderr, "docprobe: %s: no such stream\n", name.c_str());
            return 1;
        }
        fwrite(buffer, 1, size, stdout);
        free(buffer);
        return 0;
    }
    COle2Storage storage(source.File());
    const COle2StorageEntry* found = storage.FindStream(name.c_str());
    if (!found) {
        fprintf(stderr, "docprobe: %s: no such stream\n", name.c_str());
        return 1;
    }
    COle2StorageEntry e = *found;
    if (e.size == 0)
        return 0;
    COle2ChainStream stream;
    if (!stream.Open(source.File(), e.size, e.startSector, &storage)) {
        fprintf(stderr, "docprobe: %s: its chain cannot be followed\n", name.c_str());
        return 1;
    }
    std::vector<char> piece(1 << 20);
    ULONGLONG done = 0;
    while (done < e.size) {
        ULONGLONG n = stream.Read(piece.data(), std::min<ULONGLONG>(piece.size(), e.size - done));
        if (n == 0)
            break;
        fwrite(piece.data(), 1, (size_t)n, stdout);
        done += n;
    }
    return done == e.size ? 0 : 1;
}

std::string TimeText(const SYSTEMTIME& t)
{
    char b[40];
    snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return t.wYear ? b : "";
}

int Summary(CDocSource& source)
{
    CDocSummary summary;
    int width = 0, height = 0, has = 0;
    COle2Thumbnail format;
    int kind = COle2Reader::GetThumbnailSize(&summary, source.Reader(), &width, &height, &has, &format);
    printf("kind\t%d\n", kind);
    printf("title\t%s\n", summary.m_title.GetString());
    printf("author\t%s\n", summary.m_author.GetString());
    printf("application\t%s\n", summary.m_application.GetString());
    printf("created\t%s\n", TimeText(summary.m_created).c_str());
    printf("saved\t%s\n", TimeText(summary.m_lastSaved).c_str());
    if (has)
        printf("thumbnail\t%s\t%d\t%d\n",
               format.format == OLE2_CF_METAFILEPICT ? "metafile" : format.format == OLE2_CF_DIB ? "dib" : "other",
               width, height);
    return 0;
}

int Scan(CDocSource& source)
{
    CEntryReader* reader = source.Reader();
    ULONGLONG size = reader->GetSize();
    COle2Reader r;
    ULONGLONG start = 0;
    DWORD count = 0;
    if (r.FindDirectoryStart(reader, size, &start, &count))
        printf("directory\t%llu\t%u\n", (unsigned long long)start, count);
    else
        printf("directory\tnone\n");
    BYTE* found = nullptr;
    DWORD foundSize = 0;
    printf("directory_sectors\t%u\n", r.CollectDirectorySectors(reader, size, &found, &foundSize) ? foundSize / 512 : 0);
    free(found);
    found = nullptr;
    foundSize = 0;
    printf("fat_sectors\t%u\n", r.ScanFatSectors(reader, size, &found, &foundSize) ? foundSize / 512 : 0);
    free(found);
    return 0;
}

int PptText(CDocSource& source)
{
    CPptTextExtractor extractor(source.File());
    CString text;
    extractor.ExtractPowerPointText(text);
    fwrite(text.GetString(), 1, (size_t)text.GetLength(), stdout);
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    CDocSource source;
    if (command == "streams" || command == "summary" || command == "ppttext" || command == "scan") {
        if (argc != 3 || !source.Open(argv[2]))
            return argc != 3 ? Usage() : 1;
        if (command == "scan")
            return Scan(source);
        return command == "streams" ? Streams(source) : command == "summary" ? Summary(source) : PptText(source);
    }
    if (command == "text" || command == "wordinfo") {
        if (argc != 3 || !source.Open(argv[2]))
            return argc != 3 ? Usage() : 1;
        return command == "text" ? WordTextCommand(source.File()) : WordInfoCommand(source.File());
    }
    if (command == "cat") {
        bool byName = argc == 5 && strcmp(argv[4], "--byname") == 0;
        if ((argc != 4 && !byName) || !source.Open(argv[2]))
            return (argc != 4 && !byName) ? Usage() : 1;
        return Cat(source, argv[3], byName);
    }
    return Usage();
}
