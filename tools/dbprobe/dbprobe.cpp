// dbprobe: opens a source the way the wizard's database road does and runs
// a database engine's page scan over it, printing the found objects.
//
//   dbprobe scan [--fs] SOURCE ENGINE [FIRST LAST]
//
// SOURCE: an image file, opened as a flat file (one sector per cluster; with
// --fs as a disk image, whose file system gives the clusters), or a drive
// "X:" of the drive table. ENGINE: 1 Oracle (the engine types of the
// database recovery). FIRST and LAST: the cluster range, both inclusive
// (default the whole volume).
//
// scan prints one line per object: name (N00001 live, D00001 deleted),
// object id, kind byte, pages, sectors, rows, largest column count, byte
// order, definition ("-" without one); then "hits", "candidates" and
// "result" (1 OK, 2 Cancel) lines.
#include "core/DiskVolume.h"
#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/scan/DbPageScan.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Usage()
{
    fprintf(stderr, "usage: dbprobe scan [--fs] SOURCE ENGINE [FIRST LAST]\n");
    return 2;
}

// Puts the image's folder on a free drive letter; the Windows path of the image.
class CImageDrive {
public:
    ~CImageDrive()
    {
        if (!m_tablePath.empty())
            unlink(m_tablePath.c_str());
    }
    std::string Present(const std::string& image)
    {
        char resolved[PATH_MAX];
        if (!realpath(image.c_str(), resolved)) {
            fprintf(stderr, "dbprobe: %s: %s\n", image.c_str(), strerror(errno));
            return "";
        }
        std::string full = resolved;
        size_t slash = full.rfind('/');
        std::string folder = slash == 0 ? "/" : full.substr(0, slash);
        std::string name = full.substr(slash + 1);
        char letter = 0;
        for (char c = 'Z'; c >= 'D'; --c)
            if (!LookupDrive(c)) {
                letter = c;
                break;
            }
        if (!letter) {
            fprintf(stderr, "dbprobe: no free drive letter\n");
            return "";
        }
        std::string table;
        if (const char* old = getenv("CORVESSA_DRIVES")) {
            std::ifstream in(old);
            std::stringstream text;
            text << in.rdbuf();
            table = text.str() + "\n";
        }
        table += std::string("drive ") + letter + " type=3 folder=\"" + folder + "\"\n";
        char path[] = "/tmp/dbprobe-drives-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0 || write(fd, table.data(), table.size()) != (ssize_t)table.size()) {
            fprintf(stderr, "dbprobe: cannot write the drive table\n");
            if (fd >= 0)
                close(fd);
            return "";
        }
        close(fd);
        m_tablePath = path;
        setenv("CORVESSA_DRIVES", path, 1);
        ReloadDriveTablesForTest();
        return std::string(1, letter) + ":\\" + Utf8ToAnsi(name);
    }

private:
    std::string m_tablePath;
};

bool IsDriveName(const std::string& s)
{
    return s.size() == 2 && isalpha((unsigned char)s[0]) && s[1] == ':';
}

bool ParseNumber(const std::string& s, unsigned long long& out)
{
    if (s.empty() || !isdigit((unsigned char)s[0]))
        return false;
    char* end = nullptr;
    errno = 0;
    out = strtoull(s.c_str(), &end, 10);
    return errno == 0 && *end == 0;
}

bool OpenSource(CCorvessaDoc& doc, CImageDrive& drive, const std::string& source, bool fileSystem)
{
    CRecoveryEngine& engine = doc.m_engine;
    if (!engine.Initialize()) {
        fprintf(stderr, "dbprobe: the engine did not start\n");
        return false;
    }
    std::string path;
    DWORD kind;
    if (IsDriveName(source)) {
        path = source.substr(0, 2) + "\\";
        kind = SOURCE_LOGICAL;
    } else {
        path = drive.Present(source);
        kind = fileSystem ? SOURCE_DISK_IMAGE : SOURCE_FLAT_FILE;
        if (path.empty())
            return false;
    }
    CDiskVolume* volume = engine.GetVolume();
    engine.ResetSource();
    engine.SetSource((int)kind, -1, path.c_str());
    volume->ResetSourceState(FALSE);
    if (!volume->OpenSource(path.c_str(), kind)) {
        fprintf(stderr, "dbprobe: %s: cannot open the source\n", source.c_str());
        return false;
    }
    if (kind != SOURCE_FLAT_FILE && !volume->LoadAllocationTables()) {
        fprintf(stderr, "dbprobe: %s: cannot load the allocation tables\n", source.c_str());
        return false;
    }
    doc.m_volume = volume;
    return true;
}

class CConsoleHost : public IDbPageScanHost {
public:
    void SetText(int, const char*) override {}
    void SetProgress(int) override {}
    void Pump() override {}
    bool IsCancelRequested() override { return false; }
    void ShowMessage(int message) override
    {
        if (message == DB_SCAN_MESSAGE_GEOMETRY)
            fprintf(stderr, "dbprobe: the sector size is larger than the page size\n");
        else
            fprintf(stderr, "dbprobe: out of memory\n");
    }
};

void PrintObjects(const CDbObjectPagesArray& objects, char letter, int byteOrder)
{
    ULONGLONG spp = g_dbGeometry.sectorsPerPage ? g_dbGeometry.sectorsPerPage : 1;
    for (int i = 0; i < objects.GetCount(); ++i) {
        const CDbObjectPages* o = objects.GetAt(i);
        const char* def = o->tableDef.name[0] ? o->tableDef.name : "-";
        printf("%c%05d\t%d\t%u\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%d\t%d\t%s\n", letter, i + 1, o->objectId,
               o->objectKind, (uint64_t)(o->sectorCount / spp), (uint64_t)o->sectorCount, (uint64_t)o->rowCount,
               o->maxColumns, byteOrder, AnsiToUtf8(def).c_str());
    }
}

int RunScan(const std::vector<std::string>& args, bool fileSystem)
{
    if (args.size() != 2 && args.size() != 4)
        return Usage();
    unsigned long long engineType = 0, first = 0, last = 0;
    if (!ParseNumber(args[1], engineType) || engineType < 1 || engineType > 6)
        return Usage();
    CCorvessaDoc doc;
    RegisterDatabaseCore(&doc);
    CImageDrive drive;
    if (!OpenSource(doc, drive, args[0], fileSystem))
        return 1;
    CDiskVolume& volume = *doc.m_volume;
    if (args.size() == 4) {
        if (!ParseNumber(args[2], first) || !ParseNumber(args[3], last) || first > last || last > 0xFFFFFFFFull)
            return Usage();
    } else {
        first = volume.GetFirstClusterNumber();
        last = volume.GetLastClusterNumber();
    }
    doc.m_dbEngine = (DWORD)engineType;
    CConsoleHost host;
    DbPageScanStats stats;
    int result = RunDbPageScan(doc, volume, (DWORD)first, (DWORD)last, host, &stats);
    doc.AddDbObjectRecords();
    PrintObjects(GetDbNormalObjects(), 'N', (int)doc.m_dbByteOrder);
    PrintObjects(GetDbDeletedObjects(), 'D', (int)doc.m_dbByteOrder);
    printf("hits\t%" PRIu64 "\n", (uint64_t)stats.hits);
    printf("candidates\t%" PRIu64 "\n", (uint64_t)stats.candidates);
    printf("result\t%d\n", result);
    doc.m_volume = nullptr;
    return result == 1 ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    bool fileSystem = false;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--fs") == 0)
            fileSystem = true;
        else
            args.push_back(argv[i]);
    }
    if (command == "scan")
        return RunScan(args, fileSystem);
    return Usage();
}
