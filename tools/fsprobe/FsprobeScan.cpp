// fsprobe scan records|inodes|walk SOURCE: one walk core of the lost-data
// scans over the source with a scripted host (every question answered Yes),
// one line per find:
//   list<TAB>kind<TAB>status<TAB>location<TAB>record or inode number<TAB>name
// then "end<TAB>ok|cancel<TAB>counts". records walks the MFT records (-w
// runs the folder walk first), mail the mail file search and on NTFS the
// deleted mail-store scan,
// inodes runs the folder walk and then the inode scan, walk the folder scan
// (the folder walk on NTFS and UNIX), indexdat the INDEX.DAT file search and
// on NTFS the deleted INDEX.DAT scan.
#include "tools/fsprobe/Fsprobe.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "core/UnixVolumeServices.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/CodePage.h"
#include "resources/ProgramResources.h"
#include "scans/core/FolderTreeWalk.h"
#include "scans/core/LostInodeScan.h"
#include "scans/core/MftRecordScan.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {
bool g_walkFirst = false;

class CScriptedHost : public IFolderWalkHost, public IRecordScanHost {
public:
    // FSPROBE_NO_PUMP=1 leaves the pump out, to measure what it costs.
    CScriptedHost() : m_pump(!getenv("FSPROBE_NO_PUMP")) {}
    void ShowPosition(ULONGLONG) override {}
    void Pump() override
    {
        if (m_pump)
            PumpOneMessage(nullptr);
    }
    bool IsCancelRequested() override { return false; }
    void ShowMessage(UINT stringId) override { fprintf(stderr, "fsprobe: message %u\n", stringId); }
    void ShowCounts(const CFolderWalkCounts&) override {}
    void ShowFolder(const std::string&) override {}
    bool AskPassOverLongPath(const std::string& path) override
    {
        fprintf(stderr, "fsprobe: message 51249: %s\n", AnsiToUtf8(path).c_str());
        return true;
    }
    void ShowCounts(int, int) override {}
    void AddListLine(const std::string& line) override
    {
        ++lines;
        printf("line\t%s\n", AnsiToUtf8(line).c_str());
    }
    size_t lines = 0;

private:
    bool m_pump;
};

// Appends a tab and the number.
template <typename T> void AppendField(std::string& line, T value)
{
    char text[24];
    line += '\t';
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void PrintList(const char* label, const CFileRecordList& list)
{
    // A line built in place and written whole: the lists run to hundreds
    // of thousands of finds.
    std::string name;
    std::string line;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CFileRecord* r = list.GetAt(i);
        if (!r)
            continue;
        name = r->GetName() ? r->GetName() : "";
        if (!name.empty() && (BYTE)name[0] == 0xE5)
            name[0] = '_';
        line = label;
        AppendField(line, (unsigned)r->m_kind);
        AppendField(line, (long)r->m_status);
        AppendField(line, (uint64_t)r->m_location);
        AppendField(line, (uint64_t)r->m_recordNumber);
        line += '\t';
        line += AnsiToUtf8(name);
        line += '\n';
        fwrite(line.data(), 1, line.size(), stdout);
    }
}

void PrintFinds(CCorvessaDoc& doc)
{
    PrintList("folder", doc.m_deletedFolders);
    PrintList("file", doc.m_deletedFiles);
    PrintList("dbx", doc.m_dbxStores);
    PrintList("eudora", doc.m_eudoraStores);
    PrintList("netscape", doc.m_netscapeStores);
    PrintList("almail", doc.m_alMailStores);
    PrintList("pst", doc.m_pstStores);
    PrintList("bmf", doc.m_bmfStores);
    PrintList("indexdat", doc.m_indexDatFiles);
    PrintList("deletedindexdat", doc.m_deletedIndexDatFiles);
}

const char* ResultText(int result)
{
    return result == IDOK ? "ok" : "cancel";
}

int RunWalk(CCorvessaDoc& doc, CScriptedHost& host, CFolderWalkCounts& counts)
{
    const WORD fs = doc.m_volume->m_fsCode;
    FolderWalkKind kind = fs == FS_NTFS || IsUnixFsCode(fs) ? FolderWalkKind::Walk : FolderWalkKind::Scan;
    doc.ListRootForFlow();
    CString source;
    doc.m_engine.GetSourceDisplayName(source);
    CFolderTreeWalk walk(doc, host, kind);
    int result = walk.Run((const char*)source);
    counts = walk.Counts();
    return result;
}
} // namespace

void SetScanWalkFirst()
{
    g_walkFirst = true;
}

int RunScan(CCorvessaDoc& doc, const std::string& what)
{
    // The labels and questions come from the string table.
    RegisterProgramResources();
    CFileTypeRegistry registry;
    doc.SetFileTypeRegistry(&registry);
    doc.m_volume = doc.m_engine.GetVolume();
    registry.RebuildTypeList(doc);
    CScriptedHost host;
    int status = 0;
    if (what == "walk") {
        CFolderWalkCounts c;
        int result = RunWalk(doc, host, c);
        PrintFinds(doc);
        printf("end\t%s\tlive folders %d\tlive files %d\tdeleted folders %d\tdeleted files %d\n", ResultText(result),
               c.liveFolders, c.liveFiles, c.deletedFolders, c.deletedFiles);
    } else if (what == "indexdat") {
        // The file search, then on NTFS the deleted-record scan, as the flow runs them.
        doc.ListRootForFlow();
        CString source;
        doc.m_engine.GetSourceDisplayName(source);
        CFolderTreeWalk search(doc, host, FolderWalkKind::IndexDat);
        int result = search.Run((const char*)source);
        if (result == IDOK && doc.m_volume->m_fsCode == FS_NTFS) {
            CMftRecordScan scan(doc, host, RecordScanKind::IndexDat);
            result = scan.Run();
        }
        PrintFinds(doc);
        const CFolderWalkCounts& c = search.Counts();
        printf("end\t%s\tlive %d\tdeleted %d\tchecked %d\tlines %zu\n", ResultText(result), c.indexDatLive,
               c.indexDatDeleted, c.checked, host.lines);
    } else if (what == "mail") {
        // The mail file search, then on NTFS the deleted mail-store scan.
        doc.ListRootForFlow();
        CString source;
        doc.m_engine.GetSourceDisplayName(source);
        CFolderTreeWalk search(doc, host, FolderWalkKind::MailStores);
        int result = search.Run((const char*)source);
        if (result == IDOK && doc.m_volume->m_fsCode == FS_NTFS) {
            CMftRecordScan scan(doc, host, RecordScanKind::MailStores);
            result = scan.Run();
        }
        PrintFinds(doc);
        PrintList("almailfolder", doc.m_alMailFolders);
        const CFolderWalkCounts& c = search.Counts();
        printf("end\t%s\tfound %d\tdeleted %d\tchecked %d\tlines %zu\n", ResultText(result), c.mailFound,
               c.mailDeleted, c.checked, host.lines);
    } else if (what == "records") {
        CFolderWalkCounts c;
        if (g_walkFirst)
            RunWalk(doc, host, c);
        RecordScanKind kind = what == "records" ? RecordScanKind::LostRecords
                              : what == "mail"  ? RecordScanKind::MailStores
                                                : RecordScanKind::IndexDat;
        CMftRecordScan scan(doc, host, kind);
        int result = scan.Run();
        PrintFinds(doc);
        printf("end\t%s\tfolders %d\tfiles %d\tread %" PRIu64 "\n", ResultText(result), scan.Folders(), scan.Files(),
               (uint64_t)scan.RecordsRead());
    } else if (what == "inodes") {
        CFolderWalkCounts c;
        if (RunWalk(doc, host, c) != IDOK)
            fprintf(stderr, "fsprobe: the folder walk stopped\n");
        CLostInodeScan scan(doc, host);
        int result = scan.Run();
        PrintFinds(doc);
        printf("end\t%s\tfolders %d\tfiles %d\tloaded %" PRIu64 "\n", ResultText(result), scan.Folders(), scan.Files(),
               (uint64_t)scan.InodesLoaded());
    } else {
        fprintf(stderr, "usage: fsprobe scan records|inodes|walk|mail|indexdat SOURCE\n");
        status = 2;
    }
    fflush(stdout);
    doc.SetFileTypeRegistry(nullptr);
    return status;
}
