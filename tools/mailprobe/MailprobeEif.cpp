// mailprobe eif-save FILE OUT: scans the mail file as the e-mail screen does
// and writes its results file to OUT. mailprobe eif-load FILE EIF: opens the
// mail file without scanning and loads EIF into the screen. Both then print
// the document's mail results, in UTF-8:
//   the message lines of mailprobe list,
//   record<TAB>index<TAB>FNV-1a of the record's 38,096 stored bytes
//   entry<TAB>list<TAB>index<TAB>hex of the 24 bytes
//   folder<TAB>live|deleted<TAB>name<TAB>indexes separated by ","
//   attachment<TAB>source<TAB>name<TAB>message index
// and the folder tree. Exit 1 when the file cannot be written or loaded
// (the screen's message on standard error).
#include "tools/mailprobe/MailprobeScreen.h"

#include "mail/recovery/EifFile.h"
#include "mail/stores/MailResultModel.h"

#include <cstdio>
#include <string>
#include <vector>

#include "MailprobeSources.h"

namespace {

unsigned long long Fnv(const BYTE* data, size_t n)
{
    unsigned long long h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

void PrintFolders(const CMailFolderMap& folders, const char* kind)
{
    for (int f = 0; f < folders.GetCount(); ++f) {
        std::string indexes;
        const CFolderIndexList* list = folders.GetList(f);
        for (int i = 0; list && i < list->GetCount(); ++i)
            indexes += (i ? "," : "") + std::to_string(*list->GetAt(i));
        printf("folder\t%s\t%s\t%s\n", kind, Field(folders.GetName(f)).c_str(), indexes.c_str());
    }
}

void PrintResults(ProbeHost& screen, const CMailResultModel& model)
{
    PrintMessageLines(model);
    std::vector<BYTE> stored(CMailMessageRecord::kStoredSize);
    for (int i = 0; i < model.messages.GetCount(); ++i) {
        model.messages.GetAt(i)->Store(stored.data());
        printf("record\t%d\t%016llx\n", i, Fnv(stored.data(), stored.size()));
    }
    for (int list = 1; list <= 3; ++list) {
        const CMailEntryArray* entries = model.EntryList(list);
        for (int i = 0; i < entries->GetCount(); ++i) {
            std::string hex;
            char two[3];
            for (int b = 0; b < CMailEntryArray::kEntrySize; ++b) {
                snprintf(two, sizeof two, "%02x", entries->GetAt(i)[b]);
                hex += two;
            }
            printf("entry\t%d\t%d\t%s\n", list, i, hex.c_str());
        }
    }
    PrintFolders(model.liveFolders, "live");
    PrintFolders(model.deletedFolders, "deleted");
    for (const CMailAttachmentRef& ref : model.attachmentRefs)
        printf("attachment\t%s\t%s\t%u\n", Field(ref.sourceName).c_str(), Field(ref.name).c_str(),
               ref.messageIndex);
    PrintTree(screen.m_tree, TVI_ROOT, 0);
}

} // namespace

int EifSaveCommand(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const char* out = argv[3];
    return RunOnMailScreen(argv[2], true, [out](ProbeHost& screen, CCorvessaDoc&, CMailResultModel& model) {
        std::string windows;
        if (!HostToWindowsPath(out, windows) || !screen.WriteEifFile(windows.c_str())) {
            fprintf(stderr, "mailprobe: %s: not written\n", out);
            return 1;
        }
        PrintResults(screen, model);
        return 0;
    });
}

int EifLoadCommand(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const char* eif = argv[3];
    return RunOnMailScreen(argv[2], false, [eif](ProbeHost& screen, CCorvessaDoc&, CMailResultModel& model) {
        std::string windows;
        if (!HostToWindowsPath(eif, windows) || !screen.ReadEifFile(windows.c_str())) {
            fprintf(stderr, "mailprobe: %s: not loaded\n", eif);
            return 1;
        }
        screen.RefreshTree();
        PrintResults(screen, model);
        return 0;
    });
}
