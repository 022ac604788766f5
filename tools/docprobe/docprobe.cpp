// docprobe: prints what the compound-file reader finds in a host file.
//   docprobe streams FILE          index, type, size and name of each entry, then the kind
//   docprobe cat FILE NAME [--byname]   a stream's bytes (storage and chain stream, or by name)
//   docprobe summary FILE          title, author, application, times, thumbnail
//   docprobe scan FILE             what salvage finds: directory start and count,
//                                  directory-like and FAT-like sectors
//   docprobe ppttext FILE          the PowerPoint text
//   docprobe assess --task word|excel|ppt FILE     the damage assessment code
//   docprobe repair --task word|excel|ppt FILE DEST [--yes] [--code=N]
//                                  repairs into DEST; one line per file written
//                                  below it (path, size), then the result;
//                                  --code runs the entry with that assessment
//   docprobe formula --biff5|--biff8 HEX   the formula text of the token bytes
//   docprobe sheets FILE           the raw scans: worksheet offsets, shared-string bytes
//   docprobe text FILE             the preview text: Excel table, PowerPoint or Word text (as UTF-8)
//   docprobe hwp FILE [--clusters IMAGE COUNT]   the walk of an HWP 2.x/3.x document
//   docprobe wordinfo FILE         the Word version, text part lengths and header fields
//   docprobe fs-tree FILE | fs-cat FILE /PATH... | fs-encode OUT NAME=FILE...
//                                  the compound-file library: tree, one stream, a new file
#include "tools/common/ProbeDrives.h"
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
#include "office/OoxmlRepairers.h"
#include "office/PptTextExtractor.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Prompt.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <algorithm>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

int WordTextCommand(CRecoveredFile* file);
int WordInfoCommand(CRecoveredFile* file);
int DocumentTextCommand(CRecoveredFile* file);
int HwpCommand(int argc, char** argv);
int FsCommand(int argc, char** argv);
int ZipCommand(int argc, char** argv);

namespace {

int Usage()
{
    fprintf(stderr, "usage: docprobe streams|summary|scan|ppttext|text|wordinfo FILE | docprobe cat FILE NAME [--byname] | docprobe zip FILE\n"
                    "       docprobe assess --task word|excel|ppt FILE\n"
                    "       docprobe repair --task word|excel|ppt FILE DEST [--yes] [--code=N]\n"
                    "       docprobe formula --biff5|--biff8 HEX | docprobe sheets FILE\n"
                    "       docprobe hwp FILE [--clusters IMAGE COUNT]\n"
                    "       docprobe fs-tree FILE | fs-cat FILE /PATH... | fs-encode OUT NAME=FILE...\n");
    return 2;
}

// The host file as a disk-image source on a drive of its own, read whole
// as one found item.
class CDocSource {
public:
    bool Open(const std::string& host, const std::string& dest = std::string())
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
        std::string table = "replace\ndrive Y type=3 folder=\"" + folder + "\"\n";
        if (!dest.empty())
            table += "drive X type=3 folder=\"" + dest + "\"\n";
        if (!m_table.Install(table, true))
            return false;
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
        m_record.SetName(full.substr(slash + 1).c_str());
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
    const CFileRecord* Record() { return &m_record; }

private:
    CProbeDriveTable m_table;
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

int Sheets(CDocSource& source)
{
    CEntryReader* reader = source.Reader();
    LONGLONG size = (LONGLONG)reader->GetSize();
    ULONGLONG at = 0, found = 0;
    WORD version = 0;
    while (COle2Reader::FindNextWorksheet(reader, size, at, &found, &version)) {
        printf("sheet\t%llu\t%04x\n", (unsigned long long)found, version);
        at = found + 4;
    }
    BYTE* strings = nullptr;
    DWORD length = 0;
    if (COle2Reader::FindSharedStrings(reader, size, &strings, &length))
        printf("strings\t%u\n", length);
    else
        printf("strings\tnone\n");
    free(strings);
    return 0;
}

int TaskKind(const std::string& name)
{
    return name == "word" ? 1 : name == "excel" ? 2 : name == "ppt" ? 3 : -1;
}

// Overwrite questions answer Yes only with --yes.
class CScriptedPrompt : public IUserPrompt {
public:
    explicit CScriptedPrompt(bool yes) : m_yes(yes) { SetUserPrompt(this); }
    ~CScriptedPrompt() override { SetUserPrompt(nullptr); }
    int ShowMessageBox(UINT, const std::string&, const std::string&, UINT) override { return m_yes ? IDYES : IDNO; }

private:
    bool m_yes;
};

// Relative path -> (size, modification time) of the files below the folder.
void ListFolderInto(const std::string& folder, const std::string& prefix,
                    std::map<std::string, std::pair<long long, long long>>& out)
{
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
                continue;
            struct stat st;
            std::string path = folder + "/" + e->d_name;
            if (lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                ListFolderInto(path, prefix + e->d_name + "/", out);
            else if (S_ISREG(st.st_mode))
                out[prefix + e->d_name] = {(long long)st.st_size,
                                           (long long)st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec};
        }
        closedir(d);
    }
}

std::map<std::string, std::pair<long long, long long>> ListFolder(const std::string& folder)
{
    std::map<std::string, std::pair<long long, long long>> out;
    ListFolderInto(folder, "", out);
    return out;
}

// Zip-based documents by their name go through the package handlers.
int RepairPackageFile(CDocSource& source, int task, const std::string& dest)
{
    auto before = ListFolder(dest);
    std::unique_ptr<COoxmlRepairer> handler = MakePackageRepairer(task);
    PackageRepairResult result;
    std::string path = std::string("Y:\\") + source.Record()->GetName();
    if (!handler || !handler->OpenFile(path.c_str()) || !RepairPackage(task, handler.get(), "X:\\", result)) {
        printf("no entry\n");
        return 0;
    }
    for (const auto& [name, info] : ListFolder(dest)) {
        auto it = before.find(name);
        if (it == before.end() || it->second != info)
            printf("%s/%s\t%lld\n", dest.c_str(), name.c_str(), info.first);
    }
    printf("code\t%d\nwritten\t%d\n", result.code, result.written);
    return 0;
}

int Repair(CDocSource& source, int task, const std::string& dest, bool yes, int forcedCode)
{
    CEntryReader* reader = source.Reader();
    if (IsOoxmlFileName(source.Record()->GetName()))
        return RepairPackageFile(source, task, dest);
    int code = forcedCode >= 0 ? forcedCode : COle2Reader::AssessDamage(reader, reader->GetSize(), task);
    auto before = ListFolder(dest);
    CScriptedPrompt prompt(yes);
    COle2Reader r;
    int written = 0;
    int result = 0;
    if (code != 0 && code != 5 && code != 11 && code != 12) {
        volatile LONG cancel = 0;
        result = r.RepairDocument(reader, source.Record(), code, task, 932, "X:\\", 1, &cancel, nullptr, nullptr,
                                  nullptr, &written);
    }
    for (const auto& [name, info] : ListFolder(dest)) {
        auto it = before.find(name);
        if (it == before.end() || it->second != info)
            printf("%s/%s\t%lld\n", dest.c_str(), name.c_str(), info.first);
    }
    printf("code\t%d\nresult\t%d\nwritten\t%d\n", code, result, written);
    return 0;
}

int Formula(bool biff8, const std::string& hex)
{
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back((BYTE)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    char text[1024];
    if (bytes.empty() ||
        !COle2Reader::FormulaToText(bytes.data(), (int)bytes.size(), text, sizeof text, biff8 ? 0x0600 : 0x0500,
                                    (int)bytes.size())) {
        printf("fails\n");
        return 1;
    }
    printf("%s\n", text);
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    if (command.rfind("fs-", 0) == 0) {
        int result = FsCommand(argc, argv);
        return result == -1 ? Usage() : result;
    }
    CDocSource source;
    if (command == "streams" || command == "summary" || command == "ppttext" || command == "scan" ||
        command == "sheets") {
        if (argc != 3 || !source.Open(argv[2]))
            return argc != 3 ? Usage() : 1;
        if (command == "sheets")
            return Sheets(source);
        if (command == "scan")
            return Scan(source);
        return command == "streams" ? Streams(source) : command == "summary" ? Summary(source) : PptText(source);
    }
    if ((command == "assess" && argc == 5) || (command == "repair" && argc >= 6 && argc <= 9)) {
        int task = strcmp(argv[2], "--task") == 0 ? TaskKind(argv[3]) : -2;
        bool yes = false;
        int forcedCode = -1;
        for (int i = 6; i < argc; ++i) {
            if (strcmp(argv[i], "--yes") == 0)
                yes = true;
            else if (strncmp(argv[i], "--code=", 7) == 0)
                forcedCode = atoi(argv[i] + 7);
            else
                task = -2;
        }
        if (task == -2)
            return Usage();
        std::string dest;
        if (command == "repair") {
            char resolved[PATH_MAX];
            if (!realpath(argv[5], resolved)) {
                fprintf(stderr, "docprobe: %s: no such folder\n", argv[5]);
                return 1;
            }
            dest = resolved;
        }
        if (!source.Open(argv[4], dest))
            return 1;
        if (command == "assess") {
            printf("%d\n", COle2Reader::AssessDamage(source.Reader(), source.Reader()->GetSize(), task));
            return 0;
        }
        return Repair(source, task, dest, yes, forcedCode);
    }
    if (command == "formula" && argc == 4) {
        if (strcmp(argv[2], "--biff5") != 0 && strcmp(argv[2], "--biff8") != 0)
            return Usage();
        return Formula(strcmp(argv[2], "--biff8") == 0, argv[3]);
    }
    if (command == "text" || command == "wordinfo") {
        if (argc != 3 || !source.Open(argv[2]))
            return argc != 3 ? Usage() : 1;
        return command == "text" ? DocumentTextCommand(source.File()) : WordInfoCommand(source.File());
    }
    if (command == "hwp")
        return HwpCommand(argc, argv);
    if (command == "zip") {
        int result = ZipCommand(argc, argv);
        return result == -1 ? Usage() : result;
    }
    if (command == "cat") {
        bool byName = argc == 5 && strcmp(argv[4], "--byname") == 0;
        if ((argc != 4 && !byName) || !source.Open(argv[2]))
            return (argc != 4 && !byName) ? Usage() : 1;
        return Cat(source, argv[3], byName);
    }
    return Usage();
}
