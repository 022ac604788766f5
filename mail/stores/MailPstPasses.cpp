// The Outlook store passes of the mail reader base: the live items below
// the top folder, then the items of the deleted nodes found in free pages.
#include "mail/stores/MailRecoverBase.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "mail/stores/PstAttachmentCursor.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/DateFormat.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"

#include <cstring>
#include <new>

namespace {

constexpr int kLongDateChars = 40;
constexpr DWORD kHasAttachmentFlag = 0x10;

const char* const kDeletedClassSuffixes[kPstDeletedFolderCount - 1] = {
    ".Note", ".Appointment", ".Contact", ".Journal", ".StickyNote", ".Task",
};

void CopyText(char* to, size_t capacity, const char* from)
{
    if (!from)
        return;
    strncpy(to, from, capacity - 1);
    to[capacity - 1] = 0;
}

// The number of nodes below node (node itself not counted).
int CountDescendants(const PstNode* node)
{
    int count = 0;
    std::vector<const PstNode*> pending;
    for (const PstNode* c = node->firstChild; c; c = c->next)
        pending.push_back(c);
    while (!pending.empty()) {
        const PstNode* n = pending.back();
        pending.pop_back();
        ++count;
        for (const PstNode* c = n->firstChild; c; c = c->next)
            pending.push_back(c);
    }
    return count;
}

// Normal and associated message nodes.
bool IsMessageNodeId(ULONGLONG id)
{
    const ULONGLONG type = id & 0x1F;
    return type == 0x04 || type == 0x08;
}

// Whether pump asks to stop: it throws once the cancel flag is set.
bool PumpCancelled(CCancelPump* pump)
{
    if (!pump)
        return false;
    try {
        pump->PumpAndCheckCancel();
    } catch (CException* e) {
        e->Delete();
        return true;
    }
    return false;
}

} // namespace

void CMailRecoverBase::FreeCurrentItem()
{
    if (currentItem)
        FreePstItem(currentItem);
    currentItem = nullptr;
}

void CMailRecoverBase::ClearPstFolderStack()
{
    sourceName = "";
    siblingStack.clear();
    folderListStack.clear();
    pathStack.clear();
}

int CMailRecoverBase::OpenPst(CCancelPump* progress)
{
    try {
        OpenPstFile(&pst, stream, nullptr, progress, cancelFlag);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return pst.isOpen;
}

int CMailRecoverBase::OpenPstLivePass(CEntryReader* reader, CCancelPump* pump)
{
    ClearPstFolderStack();
    FreeCurrentItem();
    OnStatusText(IDS_MAIL_RESTORING_FILE, 0);
    CMailResultModel* model = Model();
    if (!reader || !model)
        return 0;
    try {
        if (!OpenPstFile(&pst, reader, nullptr, pump, cancelFlag))
            return 0;
        pst.index = &model->entryList3;
        pst.index->RemoveAll();
        if (PstLoadIndex(&pst, pump) != 1 || PstScanFreePages(&pst, pump) != 1) {
            ClosePstFile(&pst);
            return 0;
        }
        PstItem* store = pst.nodeTreeHead ? PstReadItem(&pst, pst.nodeTreeHead, pump) : nullptr;
        PstNode* top = PstGetTopFolder(&pst, store);
        if (store)
            FreePstItem(store);
        if (!top)
            return 0;
        topCursor = top->firstChild;
        subCursor = nullptr;
        liveState = 0;
        pst.itemsBelowTop = 0;
        for (PstNode* c = top->firstChild; c; c = c->next)
            pst.itemsBelowTop += CountDescendants(c);
        pst.itemsVisited = 0;
        pst.liveStored = 0;
        pst.deletedStored = 0;
        return 1;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    ClosePstFile(&pst);
    return 0;
}

int CMailRecoverBase::StorePstLiveMessage(const PstNode* node)
{
    ULONGLONG triple[3] = {node->id, node->dataEntry ? node->dataEntry->blockId : 0,
                           node->subnodeEntry ? node->subnodeEntry->blockId : 0};
    memcpy(pendingEntry.bytes, triple, sizeof triple);
    ++pst.itemsVisited;
    const int index = AddTreeEntry(pendingEntry);
    PstItemToRecord(0, index);
    CPstAttachmentCursor attachments(currentItem->attachments, false);
    if (index < 0 || !AddMessage(&attachments, currentFolderList)) {
        FreeCurrentItem();
        return -1;
    }
    ++pst.liveStored;
    OnMessageCounts((DWORD)pst.liveStored, (DWORD)pst.deletedStored);
    return 1;
}

int CMailRecoverBase::ReadNextPstLiveMessage(CEntryReader*, CCancelPump* pump)
{
    // The walk resumes where the last stored message left it.
    enum { Top, TopFolder, Subtree, SubtreeNext, NextTop } step;
    if (liveState == 1)
        step = TopFolder;
    else if (liveState == 2)
        step = SubtreeNext;
    else {
        if (!topCursor)
            return 0;
        OnStatusText(IDS_MAIL_FINDING_LIVE, 0);
        step = Top;
    }
    // After a stored message its item is still wanted: its display name.
    if (liveState == 0)
        FreeCurrentItem();
    CString folderName;
    bool itemRead = false;
    try {
        for (;;) {
            switch (step) {
            case Top:
                OnProgress((ULONGLONG)pst.itemsVisited, (ULONGLONG)pst.itemsBelowTop);
                if (PumpCancelled(pump))
                    return -1;
                sourceName = "";
                currentItem = PstReadItem(&pst, topCursor, pump);
                if (currentItem) {
                    if (IsPstHiddenItemClass(currentItem->classText)) {
                        FreeCurrentItem();
                        step = NextTop;
                        break;
                    }
                    if (IsPstMessageItem(currentItem)) {
                        currentFolderList = AddFolder("");
                        if (!currentFolderList || StorePstLiveMessage(topCursor) < 0)
                            return -1;
                        liveState = 1;
                        return 1;
                    }
                    sourceName = currentItem->displayName ? currentItem->displayName : "";
                    FreeCurrentItem();
                }
                step = TopFolder;
                break;
            case TopFolder:
                if (liveState == 1) {
                    // The message just stored is entered as a folder too.
                    liveState = 0;
                    sourceName = currentItem && currentItem->displayName ? currentItem->displayName : "";
                    FreeCurrentItem();
                }
                currentFolderList = AddFolder(sourceName);
                if (!currentFolderList)
                    return -1;
                if (!topCursor->firstChild) {
                    step = NextTop;
                    break;
                }
                subCursor = topCursor->firstChild;
                step = Subtree;
                break;
            case Subtree:
                OnProgress((ULONGLONG)pst.itemsVisited, (ULONGLONG)pst.itemsBelowTop);
                if (PumpCancelled(pump))
                    return -1;
                currentItem = PstReadItemWithAttachments(&pst, subCursor, pump);
                itemRead = currentItem != nullptr;
                if (currentItem && IsPstMessageItem(currentItem)) {
                    if (StorePstLiveMessage(subCursor) < 0)
                        return -1;
                    liveState = 2;
                    return 1;
                }
                step = SubtreeNext;
                break;
            case SubtreeNext:
                if (liveState == 2) {
                    liveState = 0;
                    itemRead = currentItem != nullptr;
                }
                folderName = "";
                if (itemRead && currentItem && subCursor->firstChild && currentItem->displayName)
                    folderName = currentItem->displayName;
                FreeCurrentItem();
                if (subCursor->firstChild) {
                    if (subCursor->next) {
                        siblingStack.push_back(subCursor->next);
                        folderListStack.push_back(currentFolderList);
                        pathStack.push_back(sourceName);
                    }
                    subCursor = subCursor->firstChild;
                    sourceName = sourceName + "\\" + folderName;
                    currentFolderList = AddFolder(sourceName);
                    if (!currentFolderList)
                        return -1;
                    step = Subtree;
                    break;
                }
                if (subCursor->next) {
                    subCursor = subCursor->next;
                    step = Subtree;
                    break;
                }
                if (!siblingStack.empty()) {
                    subCursor = siblingStack.back();
                    currentFolderList = folderListStack.back();
                    sourceName = pathStack.back();
                    siblingStack.pop_back();
                    folderListStack.pop_back();
                    pathStack.pop_back();
                    step = Subtree;
                    break;
                }
                step = NextTop;
                break;
            case NextTop:
                topCursor = topCursor->next;
                if (!topCursor)
                    return 0;
                step = Top;
                break;
            }
        }
    } catch (CException* e) {
        // A cancel inside the reader, or memory running out.
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    FreeCurrentItem();
    return -1;
}

void CMailRecoverBase::ClosePstLivePass(CEntryReader*)
{
    ClearPstFolderStack();
}

int CMailRecoverBase::OpenPstDeletedPass(CEntryReader*)
{
    pst.deletedRead = 0;
    deletedPassOpen = 1;
    FreeCurrentItem();
    OnStatusText(IDS_MAIL_FINDING_DELETED, 0);
    return 1;
}

int CMailRecoverBase::PstDeletedFolderSlot(const char* messageClass)
{
    if (messageClass)
        for (int slot = 0; slot < kPstDeletedFolderCount - 1; ++slot)
            if (strstr(messageClass, kDeletedClassSuffixes[slot]))
                return slot;
    return kPstDeletedFolderCount - 1;
}

int CMailRecoverBase::ReadNextPstDeletedMessage(CEntryReader*, CCancelPump* pump)
{
    if (PstHasNoDeletedNodes(&pst))
        return -1;
    try {
        for (int slot = 0; slot < kPstDeletedFolderCount; ++slot) {
            // Found again when the document already has them.
            deletedFolderLists[slot] = AddDeletedFolder(LoadStringText(IDS_MAIL_DELETED_NOTE + slot).c_str());
            if (!deletedFolderLists[slot])
                return -1;
        }
        for (;;) {
            OnProgress((ULONGLONG)pst.deletedRead, (ULONGLONG)pst.deletedFound);
            if (cancelFlag && *cancelFlag == 1)
                return 0;
            FreeCurrentItem();
            if (pst.deletedRead >= pst.deletedFound)
                return 0;
            PstNodeEntry* entry = PstGetDeletedNode(&pst, pst.deletedRead);
            ++pst.deletedRead;
            // Only message nodes: the item of a folder's contents table
            // reads as its first row, a message already found live.
            if (!entry || !IsMessageNodeId(entry->nodeId))
                continue;
            // The blocks of a deleted node may be older copies found in free pages.
            pst.preferScanned = 1;
            const PstNode node = PstNodeFromEntry(&pst, *entry);
            try {
                currentItem = PstReadItemAttachmentList(&pst, &node, pump);
            } catch (CException* e) {
                e->Delete();
                currentItem = nullptr;
            }
            pst.preferScanned = 0;
            if (!currentItem || !IsPstMessageItem(currentItem))
                continue;
            memcpy(pendingEntry.bytes, entry, sizeof pendingEntry.bytes);
            const int index = AddTreeEntryUnique(pendingEntry);
            PstItemToRecord(1, index);
            if (index == -2)
                continue;
            const int slot = PstDeletedFolderSlot(currentItem->classText);
            CPstAttachmentCursor attachments(currentItem->attachments, false);
            if (index >= 0 && AddMessage(&attachments, deletedFolderLists[slot])) {
                ++pst.deletedStored;
                OnMessageCounts((DWORD)pst.liveStored, (DWORD)pst.deletedStored);
                return 1;
            }
            FreeCurrentItem();
            return -1;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    pst.preferScanned = 0;
    FreeCurrentItem();
    return -1;
}

void CMailRecoverBase::ClosePstDeletedPass(CEntryReader*)
{
    FreeCurrentItem();
    sourceName = "";
    ClosePstFile(&pst);
}

int CMailRecoverBase::ScanPstLive(CCancelPump* pump)
{
    if (!OpenPstLivePass(stream, pump))
        return 0;
    int result;
    do {
        result = ReadNextPstLiveMessage(stream, pump);
        ++messagesRead;
    } while (result > 0);
    ClosePstLivePass(stream);
    return result == 0 ? 1 : 0;
}

int CMailRecoverBase::ScanPstDeleted(CCancelPump* pump)
{
    if (!OpenPstDeletedPass(stream))
        return 0;
    int result;
    do
        result = ReadNextPstDeletedMessage(stream, pump);
    while (result > 0);
    ClosePstDeletedPass(stream);
    return result == 0 ? 1 : 0;
}

int CMailRecoverBase::ScanPstStore(CCancelPump* pump)
{
    if (!stream)
        return 0;
    ScanPstLive(pump);
    if (!pst.isOpen)
        return 0;
    ScanPstDeleted(pump);
    return 1;
}

void CMailRecoverBase::PstItemToRecord(int deleted, int value)
{
    current.Clear();
    current.offset = (DWORD)value;
    const PstItem* item = currentItem;
    if (!item)
        return;
    const PstMessageFields* m = item->message;
    if (m) {
        if (m->subject)
            CopyText(current.subject, sizeof current.subject, m->subject->text);
        CopyText(current.from, sizeof current.from, m->sentRepresentingName);
        CopyText(current.to, sizeof current.to, m->displayTo);
        if (m->submitTime) {
            FILETIME fileTime;
            memcpy(&fileTime, m->submitTime, sizeof fileTime);
            SYSTEMTIME date;
            char text[kLongDateChars + 1] = {0};
            if (FileTimeToSystemTime(&fileTime, &date) &&
                GetDateFormat(LOCALE_SYSTEM_DEFAULT, DATE_LONGDATE, &date, nullptr, text, kLongDateChars) > 0)
                CopyText(current.date, sizeof current.date, text);
        }
        if (m->htmlBody && *m->htmlBody)
            current.size = (DWORD)strlen(m->htmlBody);
        else if (m->body)
            current.size = (DWORD)strlen(m->body);
        if (m->messageFlags & kHasAttachmentFlag)
            current.attachmentCount = 1;
    }
    if (deleted)
        current.flags = kMailFlagDeleted;
}
