// fsprobe scan clusters|signatures|mailstores|examine SOURCE [FIRST LAST]:
// a cluster scan core over the range (the volume's whole range by default)
// with a scripted host, after the folder scan that the flows run first
// (not before the signature scan of a volume without a file system). One
// line per find (the folder walk on NTFS and UNIX volumes, as there):
//   line<TAB>text              a list line as the dialog shows it
//   lost|folder|record<TAB>kind<TAB>location<TAB>name
//   found<TAB>type<TAB>location<TAB>size<TAB>name
//   store<TAB>list<TAB>location<TAB>name
// then "end<TAB>ok|cancel<TAB>counters". Questions are answered Yes, or No
// with FSPROBE_ANSWER_NO=1; FSPROBE_NO_PUMP=1 leaves the pump out.
#include "tools/fsprobe/Fsprobe.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "core/UnixVolumeServices.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/CodePage.h"
#include "resources/ProgramResources.h"
#include "scans/core/ClusterFileScan.h"
#include "scans/core/ClusterScan.h"
#include "scans/core/FolderTreeWalk.h"
#include "scans/core/MailStoreClusterScan.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

class CScriptedClusterHost : public IClusterScanHost, public IFolderWalkHost {
public:
    CScriptedClusterHost() : m_pump(!getenv("FSPROBE_NO_PUMP")), m_no(getenv("FSPROBE_ANSWER_NO") != nullptr) {}
    void ShowPosition(ULONGLONG) override {}
    void Pump() override
    {
        ++pumps;
        if (m_pump)
            PumpOneMessage(nullptr);
    }
    bool IsCancelRequested() override { return false; }
    void ShowMessage(UINT stringId) override { fprintf(stderr, "fsprobe: message %u\n", stringId); }
    void ShowStep(const CClusterScanStep&) override {}
    void ShowCounters(ULONGLONG, ULONGLONG) override {}
    void AddListLine(const std::string& line) override { printf("line\t%s\n", AnsiToUtf8(line).c_str()); }
    bool AskGoOn(ULONGLONG cluster) override
    {
        fprintf(stderr, "fsprobe: cluster %" PRIu64 " could not be examined\n", (uint64_t)cluster);
        return !m_no;
    }
    void ShowReadFailure(ULONGLONG cluster) override
    {
        fprintf(stderr, "fsprobe: cluster %" PRIu64 " could not be read\n", (uint64_t)cluster);
    }
    void ShowCounts(const CFolderWalkCounts&) override {}
    void ShowFolder(const std::string&) override {}
    bool AskPassOverLongPath(const std::string&) override { return true; }
    unsigned long long pumps = 0;

private:
    bool m_pump;
    bool m_no;
};

std::string NameOf(const CFileRecord& r)
{
    std::string name = r.GetName() ? r.GetName() : "";
    if (!name.empty() && (BYTE)name[0] == 0xE5)
        name[0] = '_';
    return AnsiToUtf8(name);
}

void PrintRecords(const char* label, const CFileRecordList& list)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (const CFileRecord* r = list.GetAt(i))
            printf("%s\t%u\t%" PRIu64 "\t%s\n", label, r->m_kind, (uint64_t)r->m_location, NameOf(*r).c_str());
}

void PrintFinds(CCorvessaDoc& doc)
{
    PrintRecords("lost", doc.m_lostItems);
    PrintRecords("folder", doc.m_foundFolders);
    PrintRecords("record", doc.m_foundMftFiles);
    IFileTypeRegistry& types = doc.GetFileTypes();
    for (int t = 0; t < types.GetTypeCount(); ++t) {
        CFileRecordList* found = types.GetFoundList(t);
        for (int i = 0; found && i < found->GetCount(); ++i) {
            const CFileRecord* r = found->GetAt(i);
            printf("found\t%s\t%" PRIu64 "\t%" PRIu64 "\t%s\n", types.GetTypeName(doc, t), (uint64_t)r->m_location,
                   (uint64_t)r->m_size, NameOf(*r).c_str());
        }
    }
    const std::pair<const char*, CFileRecordList*> stores[] = {
        {"oe4", &doc.m_oe4Stores},         {"dbx", &doc.m_dbxStores}, {"netscape", &doc.m_netscapeStores},
        {"eudora", &doc.m_eudoraStores},   {"almail", &doc.m_alMailStores}, {"pst", &doc.m_pstStores},
        {"bmf", &doc.m_bmfStores}};
    for (const auto& store : stores)
        for (int i = 0; i < store.second->GetCount(); ++i) {
            const CFileRecord* r = store.second->GetAt(i);
            printf("store\t%s\t%" PRIu64 "\t%s\n", store.first, (uint64_t)r->m_location, NameOf(*r).c_str());
        }
}

} // namespace

int RunClusterScan(CCorvessaDoc& doc, const std::string& what, const std::vector<std::string>& range)
{
    RegisterProgramResources();
    CFileTypeRegistry registry;
    doc.SetFileTypeRegistry(&registry);
    doc.m_volume = doc.m_engine.GetVolume();
    registry.RebuildTypeList(doc);
    CDiskVolume* volume = doc.m_volume;
    // Sectors for the signature scan, clusters for the others.
    const bool bySector = ChooseClusterScan(volume->m_fsCode) == ClusterScanKind::Signatures || what == "signatures";
    ULONGLONG first = bySector ? 0 : volume->GetFirstClusterNumber();
    ULONGLONG last = bySector ? volume->GetTotalSectors() - 1 : volume->GetLastClusterNumber();
    if (range.size() == 2) {
        first = strtoull(range[0].c_str(), nullptr, 0);
        last = strtoull(range[1].c_str(), nullptr, 0);
    }
    CScriptedClusterHost host;
    const bool signatures = what == "signatures";
    if (!signatures || ChooseClusterScan(volume->m_fsCode) != ClusterScanKind::Signatures) {
        doc.ListRootForFlow();
        CString source;
        doc.m_engine.GetSourceDisplayName(source);
        const WORD fs = volume->m_fsCode;
        CFolderTreeWalk walk(doc, host, fs == FS_NTFS || IsUnixFsCode(fs) ? FolderWalkKind::Walk : FolderWalkKind::Scan);
        if (walk.Run((const char*)source) != IDOK)
            fprintf(stderr, "fsprobe: the folder scan stopped\n");
    }
    PrepareClusterScan(doc);
    int result = IDCANCEL;
    char counters[200] = "";
    if (what == "clusters" || signatures) {
        CClusterScan scan(doc, host, first, last);
        result = signatures ? scan.Run(ClusterScanKind::Signatures) : scan.Run();
        snprintf(counters, sizeof counters, "seen %" PRIu64 "\ttrees %" PRIu64 "\twalked %" PRIu64 "\tfiles %" PRIu64
                 "\tfinds %" PRIu64, (uint64_t)scan.Seen(), (uint64_t)scan.Trees(), (uint64_t)scan.Walked(),
                 (uint64_t)scan.Files(), (uint64_t)scan.Finds());
    } else if (what == "mailstores") {
        // The e-mail types tell the stores.
        doc.m_recoveryKind = 3;
        CMailStoreClusterScan scan(doc, host, first, last);
        result = scan.Run();
        snprintf(counters, sizeof counters, "finds %" PRIu64, (uint64_t)scan.Finds());
    } else if (what == "examine") {
        CClusterFileScan scan(doc, host, first, last);
        result = scan.Run();
        if (result == IDOK)
            doc.AddFileTypeFolders();
        snprintf(counters, sizeof counters, "examined %" PRIu64, (uint64_t)scan.Examined());
    } else {
        doc.SetFileTypeRegistry(nullptr);
        return -1;
    }
    PrintFinds(doc);
    PrintRecords("typefolder", doc.m_fileTypeFolders);
    printf("end\t%s\t%s\tpumps %llu\n", result == IDOK ? "ok" : "cancel", counters, host.pumps);
    fflush(stdout);
    doc.SetFileTypeRegistry(nullptr);
    return 0;
}
