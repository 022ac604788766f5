// mailprobe almail SOURCE: every folder of the disk image whose name holds
// "account" is read as an AL-Mail account, as the mail pages read it.
// Prints, in UTF-8:
//   account<TAB>folder path<TAB>1 when a trash.box was read, else 0
//   box<TAB>pseudo record name<TAB>size<TAB>status
//   trash<TAB>message name<TAB>size
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "mail/stores/AlMailReader.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/CodePage.h"
#include "resources/ProgramResources.h"
#include "tools/mailprobe/MailprobeSources.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Folders deeper than this are not walked; a folder met twice is walked once.
constexpr size_t kMaxDepth = 32;

void PrintNew(CCorvessaDoc& doc, int& boxes, int& trashed)
{
    for (; boxes < doc.m_alMailBoxFolders.GetCount(); ++boxes) {
        const CFileRecord* r = doc.m_alMailBoxFolders.GetAt(boxes);
        printf("box\t%s\t%llu\t%ld\n", Field(r->GetName()).c_str(), (unsigned long long)r->m_size, (long)r->m_status);
    }
    for (; trashed < doc.m_alMailBoxMessages.GetCount(); ++trashed) {
        const CFileRecord* r = doc.m_alMailBoxMessages.GetAt(trashed);
        printf("trash\t%s\t%llu\n", Field(r->GetName()).c_str(), (unsigned long long)r->m_size);
    }
}

struct Folder {
    std::unique_ptr<CFileRecordList> list;
    std::string path;
    size_t depth;
};

} // namespace

int AlMailCommand(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: mailprobe almail SOURCE\n");
        return 2;
    }
    RegisterProgramResources();
    static CCorvessaDoc* doc = new CCorvessaDoc();
    if (!OpenSource(*doc, argv[2], SOURCE_DISK_IMAGE))
        return 1;
    auto root = std::make_unique<CFileRecordList>();
    if (doc->FillFolderList(doc->m_volume->m_rootLocation, *root) != 1) {
        fprintf(stderr, "mailprobe: %s: the root folder cannot be read\n", argv[2]);
        return 1;
    }
    std::vector<Folder> pending;
    pending.push_back({std::move(root), "", 0});
    std::set<ULONGLONG> seen;
    int boxes = 0, trashed = 0;
    while (!pending.empty()) {
        Folder folder = std::move(pending.back());
        pending.pop_back();
        for (int i = folder.list->GetCount() - 1; i >= 0; --i) {
            const CFileRecord* entry = folder.list->GetAt(i);
            const std::string name = entry->GetName() ? entry->GetName() : "";
            if (!entry->IsDirectory() || name == "." || name == ".." || folder.depth >= kMaxDepth ||
                !seen.insert(entry->m_location).second)
                continue;
            CFileRecordList* listed = doc->m_engine.ListEntryFolder(*entry);
            if (!listed)
                continue;
            std::unique_ptr<CFileRecordList> list(listed);
            const std::string path = folder.path + "\\" + name;
            CString lower(name.c_str());
            lower.MakeLower();
            if (std::string(lower.GetString()).find("account") != std::string::npos) {
                CAlMailReader reader((CWnd*)nullptr, doc, (DWORD)entry->m_size);
                int trash = 0;
                reader.AddFolderRecords(*list, name.c_str(), &trash);
                printf("account\t%s\t%d\n", Field(path.c_str()).c_str(), trash);
                PrintNew(*doc, boxes, trashed);
            }
            pending.push_back({std::move(list), path, folder.depth + 1});
        }
    }
    return 0;
}
