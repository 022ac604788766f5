// arcprobe: lists, prints and extracts archive members through the archive
// readers, one line per member, UTF-8.
//   arcprobe list ARCHIVE
//   arcprobe tree ARCHIVE [--nested]
//   arcprobe cat ARCHIVE MEMBER
//   arcprobe extract ARCHIVE DEST [MEMBER...]
//   arcprobe repair ARCHIVE list|extract DEST|rebuild OUT
//   arcprobe measure lha|gzip|tar|arj SOURCE ID
// ARCHIVE and DEST are host paths; they reach the readers as drive paths.
// ARCHIVE can also be SOURCE ID: the record ID (as fsprobe ls names it) of
// the disk image SOURCE, read through the entry reader.
#include "tools/arcprobe/Arcprobe.h"
#include "tools/common/SourceRecord.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveFactory.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveTreeNode.h"
#include "engine/StreamIO.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "resources/ProgramResources.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

std::string ArcprobeDrivePath(const std::string& host)
{
    char resolved[PATH_MAX];
    if (!realpath(host.c_str(), resolved))
        return std::string();
    std::string windows;
    if (!HostPathToWindowsPath(resolved, windows))
        return std::string();
    return windows;
}

namespace {
int Usage()
{
    fprintf(stderr, "usage: arcprobe list ARCHIVE | tree ARCHIVE [--nested] | cat ARCHIVE MEMBER |"
                    " extract ARCHIVE DEST [MEMBER...] | repair ARCHIVE list|extract DEST|rebuild OUT |"
                    " measure lha|gzip|tar|arj SOURCE ID\n"
                    "       ARCHIVE is a file or SOURCE ID, a record of a disk image\n");
    return 2;
}

bool IsHostFile(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsHostFolder(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether argv[2] argv[3] are SOURCE ID for this command.
bool IsSourceForm(const std::string& command, int argc, char** argv)
{
    if (argc < 4 || !IsRecordId(argv[3]) || !IsHostFile(argv[2]))
        return false;
    std::string next = argc > 4 ? argv[4] : "";
    if (command == "list")
        return argc == 4;
    if (command == "tree")
        return argc == 4 || (argc == 5 && next == "--nested");
    if (command == "cat")
        return argc == 5;
    if (command == "extract")
        return argc >= 5 && !IsHostFolder(argv[3]);
    if (command == "repair")
        return argc >= 5;
    return false;
}

std::string DrivePath(const std::string& host) { return ArcprobeDrivePath(host); }

std::string Utf8(const char* text) { return AnsiToUtf8(text ? text : ""); }

// The reader a stream holds, by its signature; null when none knows it.
CArchiveReader* ReaderFor(CStreamIO* stream)
{
    unsigned char magic[4] = {0};
    stream->Seek(0, 0);
    DWORD got = stream->Read(magic, 4);
    stream->Seek(0, 0);
    if (got == 4 && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 && magic[3] == 4)
        return GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_ZIP);
    if (got == 4 && magic[1] == 'a' && magic[2] == 'r' && magic[3] == '!')
        return GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_RAR);
    if (CArchiveReader* other = ArcprobeOtherReader(stream))
        return other;
    if (got >= 2 && magic[0] == 0x1F && magic[1] == 0x8B)
        return GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_GZIP);
    if (IsTarStream(stream))
        return GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_TAR);
    return nullptr;
}

void PrintTree(CArchiveTreeNode* node, int depth, bool nested)
{
    for (CArchiveTreeNode* child = node->m_firstChild; child; child = child->m_nextSibling) {
        if (nested && child->m_entry && !child->m_firstChild && child->m_entry->m_reader) {
            CStreamIO* member = child->m_entry->m_reader->OpenEntryStream(child->m_entry);
            if (member) {
                CArchiveReader* inner = ReaderFor(member);
                if (inner) {
                    inner->SetOwnsStream(1);
                    child->m_reader = inner;
                    child->m_entry->m_displayKind = 1;
                    inner->ListStreamIntoNodeTree(member, child);
                } else {
                    member->Delete(1);
                }
            }
        }
        printf("%*s%s%s\n", depth * 2, "", Utf8(child->m_name).c_str(),
               child->m_firstChild || (child->m_entry && child->m_entry->m_displayKind == 1) ? "/" : "");
        PrintTree(child, depth + 1, nested);
    }
}
}

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "measure") {
        RegisterProgramResources();
        return RunMeasure(argc, argv);
    }
    if (argc < 3)
        return Usage();
    RegisterProgramResources();
    std::string command = argv[1];
    std::vector<char*> args(argv, argv + argc);
    CStreamIO* stream = nullptr;
    CRecoveredFile* record = nullptr;
    if (IsSourceForm(command, argc, argv)) {
        record = OpenSourceRecord(argv[2], argv[3]);
        stream = record ? OpenRecordStream(record) : nullptr;
        if (!stream)
            return 1;
        // From here on the record stands where ARCHIVE stands.
        args.erase(args.begin() + 3);
        argc = (int)args.size();
        argv = args.data();
    } else {
        std::string archive = DrivePath(argv[2]);
        stream = new CStreamIO();
        if (archive.empty() || !stream->OpenFile(archive.c_str(), "rb")) {
            fprintf(stderr, "arcprobe: %s: cannot open\n", argv[2]);
            delete stream;
            return 1;
        }
    }
    if (command == "repair") {
        int result = RunRepair(stream, record, argc, argv);
        stream->Delete(1);
        return result == 2 ? Usage() : result;
    }
    CArchiveReader* found = ReaderFor(stream);
    if (!found)
        found = GetArchiveFactory()->CreateArchiveReader(ARCHIVE_KIND_ZIP);
    found->SetOwnsStream(1);

    if (command == "tree") {
        bool nested = argc > 3 && std::string(argv[3]) == "--nested";
        CArchiveTreeNode* root = CArchiveTreeNode::CreateNode(argv[2]);
        root->m_reader = found;
        found->ListStreamIntoNodeTree(stream, root);
        PrintTree(root, 0, nested);
        root->DeleteChildren();
        delete root;
        return 0;
    }
    std::unique_ptr<CArchiveReader> reader(found);
    reader->AttachStream(stream);
    // These read every member they name: no decoding just for its size.
    if (command == "cat" || command == "extract")
        reader->SetSizesLearntOnRead(true);
    reader->BuildEntryList();
    int count = reader->GetEntryCount();
    // An archive the reader refuses lists nothing and says why.
    if (!count && !reader->GetLastReason().IsEmpty() && (command == "list" || command == "extract")) {
        fprintf(stderr, "arcprobe: %s\n", (const char*)reader->GetLastReason());
        return 1;
    }
    if (command == "list") {
        for (int i = 0; i < count; ++i) {
            CArchiveEntry* e = reader->GetEntry(i);
            printf("%s\t%llu\t%llu\t%u\t%llu\t%u%s\n", Utf8(e->m_name).c_str(), (unsigned long long)e->m_size,
                   (unsigned long long)e->m_packedSize, (unsigned)e->m_method, (unsigned long long)e->m_dataOffset,
                   (unsigned)e->m_displayKind, e->m_encrypted ? "\tencrypted" : "");
        }
        return 0;
    }
    if (command == "cat" && argc == 4) {
        std::string wanted = Utf8ToAnsi(argv[3]);
        CArchiveEntry* e = reader->FindEntry(wanted.c_str(), nullptr);
        if (!e) {
            fprintf(stderr, "arcprobe: %s: no such member\n", argv[3]);
            return 1;
        }
        CStreamIO* member = reader->OpenEntryStream(e);
        if (!member && e->m_size != 0) {
            fprintf(stderr, "arcprobe: %s: %s\n", argv[3], reader->GetLastReason().IsEmpty()
                                                               ? "cannot be opened"
                                                               : (const char*)reader->GetLastReason());
            return 1;
        }
        std::vector<char> buffer(65536);
        ULONGLONG total = 0;
        while (member) {
            DWORD got = member->Read(buffer.data(), (DWORD)buffer.size());
            if (!got)
                break;
            fwrite(buffer.data(), 1, got, stdout);
            total += got;
        }
        if (member)
            member->Delete(1);
        if (total != e->m_size) {
            fprintf(stderr, "arcprobe: %s: %s\n", argv[3], reader->GetLastReason().IsEmpty()
                                                               ? "read failed"
                                                               : (const char*)reader->GetLastReason());
            return 1;
        }
        return 0;
    }
    if (command == "extract" && argc >= 4) {
        std::string dest = DrivePath(argv[3]);
        if (dest.empty()) {
            fprintf(stderr, "arcprobe: %s: no such folder\n", argv[3]);
            return 1;
        }
        if (dest.back() != '\\')
            dest += '\\';
        reader->SetOutputFolder(dest.c_str());
        std::vector<CArchiveEntry*> members;
        if (argc == 4) {
            for (int i = 0; i < count; ++i)
                members.push_back(reader->GetEntry(i));
        } else {
            for (int a = 4; a < argc; ++a) {
                CArchiveEntry* e = reader->FindEntry(Utf8ToAnsi(argv[a]).c_str(), nullptr);
                if (!e)
                    printf("failed\t%s\tno such member\n", argv[a]);
                else
                    members.push_back(e);
            }
        }
        int failures = 0;
        for (CArchiveEntry* e : members) {
            if (e->m_displayKind == 1 && reader->GetKind() != ARCHIVE_KIND_LHA)
                continue;
            reader->SetOutputName(e->m_name);
            const char* path = reader->ExtractEntry(e, nullptr);
            if (path) {
                printf("ok\t%s\t%s\n", Utf8(e->m_name).c_str(), Utf8(path).c_str());
            } else {
                printf("failed\t%s\t%s\n", Utf8(e->m_name).c_str(), (const char*)reader->GetLastReason());
                ++failures;
            }
        }
        return failures ? 1 : 0;
    }
    return Usage();
}
