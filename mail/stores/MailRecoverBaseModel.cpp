// What a mail store reader puts into the document's mail result model: the
// messages, their attachment references and folders, the Outlook store
// entry lists, and the attachment list's sort order.
#include "mail/stores/MailRecoverBase.h"

#include "engine/CorvessaDoc.h"
#include "engine/DocumentServices.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/Mbcs.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
int g_sortColumn = 0;
int g_sortDirection = 1;

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}
} // namespace

int CMailRecoverBase::AddMessage(IPstAttachmentList* pstItem, CFolderIndexList* folderList)
{
    CMailResultModel* model = Model();
    if (!model)
        return 0;
    try {
        model->messages.AddUsed(current);
        AddAttachmentRefs((DWORD)model->messages.GetLastIndex(), pstItem, folderList);
        return 1;
    } catch (CException* e) {
        e->Delete();
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void CMailRecoverBase::AddAttachmentRefs(DWORD messageIndex, IPstAttachmentList* pstItem, CFolderIndexList* folderList)
{
    CMailResultModel* model = Model();
    if (!model)
        return;
    CMailAttachmentRef ref;
    ref.sourceName = sourceName;
    ref.messageIndex = messageIndex;
    if (folderList) {
        folderList->Add(messageIndex);
        if (pstItem) {
            pstItem->Rewind();
            while (pstItem->Next()) {
                const char* name = pstItem->GetShortName();
                if (!name || !*name)
                    name = pstItem->GetLongName();
                ref.name = name && *name ? name : "NoName";
                model->attachmentRefs.push_back(ref);
            }
            return;
        }
    }
    const int used = std::min<int>(current.attachmentCount, kMimeAttachmentSlots);
    for (int i = 0; i < used && current.attachments[i].name[0]; ++i) {
        ref.name = current.attachments[i].name;
        model->attachmentRefs.push_back(ref);
    }
}

void CMailRecoverBase::RemoveAttachmentRefs(DWORD messageIndex)
{
    CMailResultModel* model = Model();
    if (!model)
        return;
    std::erase_if(model->attachmentRefs,
                  [messageIndex](const CMailAttachmentRef& ref) { return ref.messageIndex == messageIndex; });
}

int CMailRecoverBase::UpdateLastMessage()
{
    CMailResultModel* model = Model();
    if (!model)
        return 0;
    const int last = model->messages.GetLastIndex();
    if (last < 0)
        return 0;
    model->messages.ReplaceAt(last, current);
    RemoveAttachmentRefs((DWORD)last);
    AddAttachmentRefs((DWORD)last, nullptr, nullptr);
    return 1;
}

int CMailRecoverBase::HasMessageAt(DWORD offset)
{
    CMailResultModel* model = Model();
    if (!model)
        return 0;
    return model->messages.HasOffset(offset) ? 1 : 0;
}

int CMailRecoverBase::AddTreeEntry(MailStoreEntry entry)
{
    CMailResultModel* model = Model();
    if (!model)
        return -1;
    try {
        return model->entryList1.Add(entry.bytes);
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

int CMailRecoverBase::AddTreeEntryB(const BYTE* record20)
{
    CMailResultModel* model = Model();
    if (!model || !record20)
        return -1;
    // Four 32-bit and two 16-bit words, then four zero bytes.
    MailStoreEntry entry = {};
    memcpy(entry.bytes, record20, 20);
    try {
        return model->entryList3.Add(entry.bytes);
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

int CMailRecoverBase::AddTreeEntryUnique(MailStoreEntry entry)
{
    CMailResultModel* model = Model();
    if (!model)
        return -1;
    if (model->entryList1.Contains(entry.bytes) || model->entryList2.Contains(entry.bytes))
        return -2;
    try {
        return model->entryList2.Add(entry.bytes);
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

CFolderIndexList* CMailRecoverBase::AddFolder(CString name)
{
    CMailResultModel* model = Model();
    return model ? model->liveFolders.FindOrAdd(name) : nullptr;
}

CFolderIndexList* CMailRecoverBase::AddDeletedFolder(CString name)
{
    CMailResultModel* model = Model();
    return model ? model->deletedFolders.FindOrAdd(name) : nullptr;
}

void CMailRecoverBase::SetAttachmentSortOrder(int column, int direction)
{
    g_sortColumn = column;
    g_sortDirection = direction;
}

int CMailRecoverBase::CompareAttachmentRefs(const void* left, const void* right)
{
    const auto* a = static_cast<const CMailAttachmentRef*>(left);
    const auto* b = static_cast<const CMailAttachmentRef*>(right);
    CCorvessaDoc* document = ::GetDocument();
    if (!document || !a || !b)
        return 0;
    auto* model = dynamic_cast<CMailResultModel*>(&document->GetMailModel());
    if (!model)
        return 0;
    const CMailMessageRecord* ma = model->messages.GetAt((int)a->messageIndex);
    const CMailMessageRecord* mb = model->messages.GetAt((int)b->messageIndex);
    const bool messages = ma && mb;
    int result = 0;
    switch (g_sortColumn) {
    case 0:
        result = Sign(_mbscmp(a->name, b->name));
        break;
    case 1:
        result = messages ? Sign(strcmp(ma->from, mb->from)) : 0;
        break;
    case 2:
        result = messages ? Sign(strcmp(ma->subject, mb->subject)) : 0;
        break;
    case 3:
        result = !messages || ma->size == mb->size ? 0 : ma->size > mb->size ? 1 : -1;
        break;
    case 4:
        result = messages ? Sign(strcmp(ma->date, mb->date)) : 0;
        break;
    case 5:
        result = Sign(_mbscmp(a->sourceName, b->sourceName));
        break;
    default:
        break;
    }
    return g_sortDirection == 1 ? result : -result;
}
