// mailprobe pst FILE|SOURCE ID [--deleted] [--load] [--attachment NODE N OUT]:
// a personal-folder store read in place, in UTF-8:
//   format<TAB>F<TAB>encoding<TAB>E<TAB>intervals<TAB>I<TAB>index<TAB>P1<TAB>P2
//   node<TAB>depth<TAB>id<TAB>parent<TAB>type<TAB>class<TAB>subject or name
//       <TAB>sender<TAB>usable attachments as list-position:name:size:long name
//       joined by |
// then, with --deleted, "deleted<TAB>count" and one line per deleted node
// in the same form (depth -1, the parent id of its entry). --attachment
// writes attachment N (from 0, in list order) of node NODE to OUT, decoded;
// --load stops after the first line (open, index, tree and free pages).
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"

#include "MailprobeSources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string AttachmentList(PstAttachment* list)
{
    std::string out;
    int n = 0;
    for (PstAttachment* a = list; a; a = a->next, ++n) {
        if (a->IsUnusable())
            continue;
        DWORD length = 0;
        a->DecodeData(&length);
        a->FreeDecodedData();
        CString longName = a->longName ? SanitizeFileNameStrictString(CString(a->longName)) : CString();
        out += (out.empty() ? "" : "|") + std::to_string(n) + ":" + Field(a->GetName().GetString()) + ":" +
               std::to_string(length) + ":" + Field(longName.GetString());
    }
    return out;
}

void PrintNode(PstFile& file, const PstNode& node, int depth, ULONGLONG parent)
{
    PstItem* item = PstReadItemWithAttachments(&file, &node, nullptr);
    std::string name, sender, cls, attachments;
    int type = 0;
    if (item) {
        type = item->typeCode;
        cls = Field(item->classText);
        if (item->message && item->message->subject && item->message->subject->text)
            name = Field(item->message->subject->text);
        else
            name = Field(item->displayName);
        if (item->message)
            sender = Field(item->message->sentRepresentingName);
        attachments = AttachmentList(item->attachments);
        FreePstItem(item);
    }
    printf("node\t%d\t%#llx\t%#llx\t%d\t%s\t%s\t%s\t%s\n", depth, (unsigned long long)node.id,
           (unsigned long long)parent, type, cls.c_str(), name.c_str(), sender.c_str(), attachments.c_str());
}

void PrintTree(PstFile& file, const PstNode* node, int depth)
{
    // Iterative pre-order: a deep tree needs no deep stack.
    std::vector<std::pair<const PstNode*, int>> pending;
    for (; node; node = node->next)
        pending.emplace_back(node, depth);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        auto [at, d] = pending.back();
        pending.pop_back();
        PrintNode(file, *at, d, at->parent ? at->parent->id : 0);
        std::vector<std::pair<const PstNode*, int>> children;
        for (const PstNode* c = at->firstChild; c; c = c->next)
            children.emplace_back(c, d + 1);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

int WriteAttachment(PstFile& file, const char* nodeText, const char* indexText, const char* out)
{
    ULONGLONG id = strtoull(nodeText, nullptr, 0);
    long n = strtol(indexText, nullptr, 10);
    PstNode* node = PstFindNode(&file, id);
    PstNode found{};
    if (!node) {
        // A deleted node by its id.
        for (int i = 0; PstNodeEntry* e = PstGetDeletedNode(&file, i); ++i)
            if (e->nodeId == id) {
                found = PstNodeFromEntry(&file, *e);
                node = &found;
                break;
            }
    }
    if (!node) {
        fprintf(stderr, "mailprobe: no node %s\n", nodeText);
        return 1;
    }
    PstItem* item = PstReadItemWithAttachments(&file, node, nullptr);
    PstAttachment* a = item ? item->attachments : nullptr;
    for (long i = 0; a && i < n; ++i)
        a = a->next;
    if (!a || n < 0) {
        fprintf(stderr, "mailprobe: node %s has no attachment %s\n", nodeText, indexText);
        FreePstItem(item);
        return 1;
    }
    DWORD length = 0;
    const BYTE* data = a->DecodeData(&length);
    FILE* f = fopen(out, "wb");
    bool ok = f && (!length || (data && fwrite(data, 1, length, f) == length));
    if (f)
        ok = fclose(f) == 0 && ok;
    a->FreeDecodedData();
    FreePstItem(item);
    if (!ok)
        fprintf(stderr, "mailprobe: cannot write %s\n", out);
    return ok ? 0 : 1;
}

} // namespace

int PstCommand(int argc, char** argv)
{
    std::vector<const char*> args;
    bool deleted = false, loadOnly = false;
    const char* attachment[3] = {};
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--deleted") == 0)
            deleted = true;
        else if (strcmp(argv[i], "--load") == 0)
            loadOnly = true;
        else if (strcmp(argv[i], "--attachment") == 0 && i + 3 < argc) {
            attachment[0] = argv[i + 1];
            attachment[1] = argv[i + 2];
            attachment[2] = argv[i + 3];
            i += 3;
        } else
            args.push_back(argv[i]);
    }
    if (args.empty() || args.size() > 2) {
        fprintf(stderr, "usage: mailprobe pst FILE|SOURCE ID [--deleted] [--load] [--attachment NODE N OUT]\n");
        return 2;
    }
    static CCorvessaDoc* doc = new CCorvessaDoc();
    static CFileRecord record;
    static CEntryReader reader(nullptr);
    if (args.size() == 1 ? !OpenHostFileReader(*doc, args[0], reader)
                         : !OpenRecordReader(*doc, args[0], args[1], record, reader))
        return 1;
    static PstFile file;
    static CMailEntryArray index;
    if (!OpenPstFile(&file, &reader, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "mailprobe: not a personal-folder store of a known format\n");
        return 1;
    }
    const BYTE headerEncoding = file.encoding;
    file.index = &index;
    if (!PstLoadIndex(&file, nullptr))
        fprintf(stderr, "mailprobe: the index could not be loaded whole\n");
    const ULONGLONG treeEntries = file.treeEntryCount;
    PstScanFreePages(&file, nullptr);
    printf("format\t%d\tencoding\t%d\tintervals\t%d\tindex\t%llu\t%llu\n", file.format, headerEncoding,
           file.pageMapChunks, (unsigned long long)treeEntries,
           (unsigned long long)((ULONGLONG)index.GetCount() - treeEntries));
    if (attachment[0])
        return WriteAttachment(file, attachment[0], attachment[1], attachment[2]);
    if (loadOnly)
        return 0;
    PrintTree(file, file.nodeTreeHead, 0);
    if (deleted) {
        printf("deleted\t%d\n", file.deletedFound);
        file.preferScanned = 1;
        for (int i = 0; PstNodeEntry* e = PstGetDeletedNode(&file, i); ++i) {
            PstNode node = PstNodeFromEntry(&file, *e);
            PrintNode(file, node, -1, e->parentId);
        }
        file.preferScanned = 0;
    }
    return 0;
}
