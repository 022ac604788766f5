#include "mail/stores/PstItem.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "mail/stores/PstNodeTree.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace {

enum Part { ITEM, MESSAGE, FOLDER, STORE, JOURNAL, APPOINTMENT, CONTACT };
// TIME: a FILETIME, kept only when the value holds its 8 bytes.
enum Kind { TEXT, BYTES, TIME, FLAG, FLAG32, U32, U16, AUTO_FORWARD, COPY24 };

struct Field {
    Part part;
    Kind kind;
    size_t offset;
    long sizeOffset;
};

#define MSG(member) offsetof(PstMessageFields, member)
#define ITM(member) offsetof(PstItem, member)

const std::unordered_map<DWORD, Field>& Fields()
{
    static const std::unordered_map<DWORD, Field> fields = [] {
        std::unordered_map<DWORD, Field> f;
        auto add = [&](DWORD id, Part part, Kind kind, size_t offset, long sizeOffset = -1) {
            f.emplace(id, Field{part, kind, offset, sizeOffset});
        };
        add(0x0E06, MESSAGE, TIME, MSG(arrivalTime));
        add(0x0002, MESSAGE, AUTO_FORWARD, MSG(autoForward));
        add(0x1000, MESSAGE, TEXT, MSG(body));
        add(0x0E03, MESSAGE, TEXT, MSG(ccText));
        add(0x3A0F, MESSAGE, TEXT, MSG(commonName));
        add(0x0071, MESSAGE, U32, MSG(conversationIndex));
        add(0x3A03, MESSAGE, FLAG, MSG(conversionProhibited));
        add(0x0E01, MESSAGE, FLAG, MSG(deleteAfterSubmit));
        add(0x0023, MESSAGE, FLAG, MSG(deliveryReport));
        add(0x6F04, MESSAGE, BYTES, MSG(body6F04), (long)MSG(body6F04Size));
        add(0x6F02, MESSAGE, BYTES, MSG(body6F02), (long)MSG(body6F02Size));
        add(0x0E07, MESSAGE, U32, MSG(messageFlags));
        add(0x007D, MESSAGE, TEXT, MSG(transportHeaders));
        add(0x1013, MESSAGE, TEXT, MSG(htmlBody));
        add(0x0017, MESSAGE, U32, MSG(importance));
        add(0x1042, MESSAGE, TEXT, MSG(inReplyTo));
        add(0x0058, MESSAGE, FLAG, MSG(ccMe));
        add(0x0059, MESSAGE, FLAG, MSG(recipMe));
        add(0x0057, MESSAGE, FLAG, MSG(toMe));
        add(0x1035, MESSAGE, TEXT, MSG(messageId));
        add(0x002E, MESSAGE, U32, MSG(origSensitivity));
        add(0x0051, MESSAGE, BYTES, MSG(receivedBySearchKey));
        add(0x0052, MESSAGE, BYTES, MSG(receivedRepresentingSearchKey));
        add(0x003B, MESSAGE, BYTES, MSG(sentRepresentingSearchKey));
        add(0x0042, MESSAGE, TEXT, MSG(sentRepresentingName));
        add(0x0C1D, MESSAGE, BYTES, MSG(senderSearchKey));
        add(0x0026, MESSAGE, U32, MSG(priority));
        add(0x0070, MESSAGE, TEXT, MSG(conversationTopic));
        add(0x0029, MESSAGE, FLAG, MSG(readReceipt));
        add(0x0075, MESSAGE, TEXT, MSG(receivedByAddrType));
        add(0x0076, MESSAGE, TEXT, MSG(receivedByAddress));
        add(0x0077, MESSAGE, TEXT, MSG(receivedRepresentingAddrType));
        add(0x0078, MESSAGE, TEXT, MSG(receivedRepresentingAddress));
        add(0x0C17, MESSAGE, FLAG, MSG(replyRequested));
        add(0x0050, MESSAGE, TEXT, MSG(replyRecipientNames));
        add(0x1046, MESSAGE, TEXT, MSG(text1046));
        add(0x1007, MESSAGE, U32, MSG(rtfSyncBodyCount));
        add(0x1006, MESSAGE, U32, MSG(rtfSyncBodyCrc));
        add(0x1008, MESSAGE, TEXT, MSG(rtfSyncBodyTag));
        add(0x1009, MESSAGE, BYTES, MSG(rtfCompressed), (long)MSG(rtfCompressedSize));
        add(0x0E1F, MESSAGE, FLAG, MSG(rtfInSync));
        add(0x1010, MESSAGE, U32, MSG(rtfPrefixCount));
        add(0x1011, MESSAGE, U32, MSG(rtfTrailingCount));
        add(0x0064, MESSAGE, TEXT, MSG(sentRepresentingAddrType));
        add(0x0065, MESSAGE, TEXT, MSG(sentRepresentingAddress));
        add(0x0C1E, MESSAGE, TEXT, MSG(senderAddrType));
        add(0x0C1F, MESSAGE, TEXT, MSG(senderAddress));
        add(0x0036, MESSAGE, U32, MSG(sensitivity));
        add(0x0039, MESSAGE, TIME, MSG(submitTime));
        add(0x0E0A, MESSAGE, BYTES, MSG(sentMailEntryId));
        add(0x0E04, MESSAGE, TEXT, MSG(displayTo));
        add(0x5D01, MESSAGE, TEXT, MSG(senderSmtpAddress));
        add(0x5D02, MESSAGE, TEXT, MSG(sentRepresentingSmtpAddress));

        add(0x3001, ITEM, TEXT, ITM(displayName));
        add(0x3004, ITEM, TEXT, ITM(comment));
        add(0x0E08, ITEM, U32, ITM(messageSize));
        add(0x8554, ITEM, TEXT, ITM(text8554));
        add(0x0FF9, ITEM, BYTES, ITM(recordKey), (long)ITM(recordKeySize));
        add(0x0063, ITEM, FLAG, ITM(responseRequested));
        add(0x3007, ITEM, TIME, ITM(creationTime));
        add(0x3008, ITEM, TIME, ITM(modificationTime));
        add(0x002B, ITEM, FLAG, ITM(reassignmentProhibited));

        add(0x3602, FOLDER, U32, offsetof(PstFolderFields, messageCount));
        add(0x3603, FOLDER, U32, offsetof(PstFolderFields, unreadCount));
        add(0x3617, FOLDER, U32, offsetof(PstFolderFields, associatedCount));
        add(0x360A, FOLDER, FLAG32, offsetof(PstFolderFields, hasSubfolders));

        add(0x35E3, STORE, BYTES, offsetof(PstStoreFields, deletedItemsEntryId),
            (long)offsetof(PstStoreFields, deletedItemsEntryIdSize));
        add(0x35E7, STORE, BYTES, offsetof(PstStoreFields, searchRootEntryId),
            (long)offsetof(PstStoreFields, searchRootEntryIdSize));
        add(0x35E0, STORE, BYTES, offsetof(PstStoreFields, topFolderEntryId),
            (long)offsetof(PstStoreFields, topFolderEntryIdSize));
        add(0x7C07, STORE, COPY24, offsetof(PstStoreFields, value7C07));
        add(0x35DF, STORE, U32, offsetof(PstStoreFields, validFolderMask));
        add(0x67FF, STORE, U32, offsetof(PstStoreFields, passwordChecksum));

        const DWORD journal[][2] = {{0x8708, 0}, {0x8706, 0}, {0x8700, 0x8712}};
        for (int i = 0; i < 3; ++i)
            for (DWORD id : journal[i])
                if (id)
                    add(id, JOURNAL, TEXT, offsetof(PstJournalFields, text) + (size_t)i * sizeof(char*));
        const DWORD appointment[] = {0x8236, 0x8208, 0x8560, 0x8235, 0x8234};
        for (int i = 0; i < 5; ++i)
            add(appointment[i], APPOINTMENT, TEXT, offsetof(PstAppointmentFields, text) + (size_t)i * sizeof(char*));
        add(0x8205, APPOINTMENT, U32, offsetof(PstAppointmentFields, value8205));
        add(0x8214, APPOINTMENT, U32, offsetof(PstAppointmentFields, value8214));

        static const DWORD contact[kPstContactFieldCount][2] = {
            {0x3A00, 0}, {0x3003, 0x8083}, {0x8084, 0}, {0x3002, 0x8082}, {0x8093, 0}, {0x8094, 0}, {0x8092, 0},
            {0x80A3, 0}, {0x80A4, 0}, {0x80A2, 0}, {0x3A30, 0}, {0x3A2E, 0}, {0x8535, 0}, {0x3A42, 0},
            {0x801B, 0}, {0x3A27, 0}, {0x3A26, 0}, {0x3A24, 0}, {0x3A51, 0}, {0x3A08, 0}, {0x3A1B, 0},
            {0x3A2B, 0}, {0x3A2A, 0}, {0x3A28, 0}, {0x3A29, 0}, {0x3A02, 0}, {0x3A1E, 0}, {0x3A57, 0},
            {0x3A16, 0}, {0x3A49, 0}, {0x3A4A, 0}, {0x3A15, 0}, {0x3A18, 0}, {0x3A45, 0}, {0x3A06, 0},
            {0x8530, 0}, {0x80D8, 0}, {0x3A4C, 0}, {0x8005, 0}, {0x3A4D, 0}, {0x3A07, 0}, {0x3A43, 0},
            {0x801A, 0}, {0x3A59, 0}, {0x3A5A, 0}, {0x3A25, 0}, {0x3A09, 0}, {0x3A2F, 0}, {0x3A5E, 0},
            {0x3A5B, 0}, {0x3A5C, 0}, {0x3A5D, 0}, {0x3A0A, 0}, {0x3A2D, 0}, {0x3A17, 0}, {0x3A0B, 0},
            {0x3A0C, 0}, {0x3A0D, 0}, {0x3A0E, 0}, {0x3A4E, 0}, {0x3A44, 0}, {0x8534, 0}, {0x3A1C, 0},
            {0x3A4F, 0}, {0x3A19, 0}, {0x3A10, 0}, {0x801C, 0}, {0x3A5F, 0}, {0x3A60, 0}, {0x3A1F, 0},
            {0x3A64, 0}, {0x3A61, 0}, {0x3A62, 0}, {0x3A63, 0}, {0x3A21, 0}, {0x3A50, 0}, {0x3A47, 0},
            {0x3A23, 0}, {0x3A1A, 0}, {0x3A46, 0}, {0x3A1D, 0}, {0x3A40, 0}, {0x3A48, 0}, {0x3A05, 0},
            {0x3A11, 0}, {0x3A2C, 0}, {0x3A20, 0}, {0x3A4B, 0}, {0x3A41, 0},
        };
        for (int i = 0; i < kPstContactFieldCount; ++i)
            for (DWORD id : contact[i]) {
                if (!id)
                    continue;
                if (id == 0x3A4D)
                    add(id, CONTACT, U16, offsetof(PstContactFields, value3A4D));
                else if (id == 0x3A0E)
                    add(id, CONTACT, FLAG, offsetof(PstContactFields, flag3A0E));
                else if (id == 0x3A40)
                    add(id, CONTACT, FLAG, offsetof(PstContactFields, flag3A40));
                else
                    add(id, CONTACT, TEXT, offsetof(PstContactFields, text) + (size_t)i * sizeof(char*));
            }
        return f;
    }();
    return fields;
}

bool IsPassedOver(DWORD id)
{
    switch (id) {
    case 0x0003: case 0x003F: case 0x0040: case 0x0041: case 0x0043: case 0x0044: case 0x004F: case 0x0C19:
    case 0x0C1A: case 0x300B: case 0x3A01: case 0x3A12: case 0x3A13: case 0x3A14: case 0x3A22: case 0x3A58:
    case 0x8085: case 0x8095: case 0x80A5: case 0x8516: case 0x8517:
        return true;
    default:
        return false;
    }
}

bool IsAttachmentProperty(DWORD id)
{
    switch (id) {
    case 0x0E20: case 0x3701: case 0x3704: case 0x3705: case 0x3707: case 0x370B: case 0x370E: case 0x3710:
    case 0x67F2:
        return true;
    default:
        return false;
    }
}

template <typename T> T* NewPart()
{
    T* part = (T*)CheckedMalloc(sizeof(T));
    memset(part, 0, sizeof(T));
    return part;
}

void* PartOf(PstItem* item, Part part)
{
    switch (part) {
    case ITEM: return item;
    case MESSAGE: return item->message ? item->message : (item->message = NewPart<PstMessageFields>());
    case FOLDER: return item->folder ? item->folder : (item->folder = NewPart<PstFolderFields>());
    case STORE: return item->store ? item->store : (item->store = NewPart<PstStoreFields>());
    case JOURNAL: return item->journal ? item->journal : (item->journal = NewPart<PstJournalFields>());
    case APPOINTMENT:
        return item->appointment ? item->appointment : (item->appointment = NewPart<PstAppointmentFields>());
    case CONTACT: return item->contact ? item->contact : (item->contact = NewPart<PstContactFields>());
    }
    return nullptr;
}

DWORD First32(const PstProperty& p)
{
    DWORD v = 0;
    if (p.value)
        memcpy(&v, p.value, p.size < 4 ? p.size : 4);
    return v;
}

WORD First16(const PstProperty& p)
{
    return (WORD)(First32(p) & (p.size >= 2 ? 0xFFFF : 0xFF));
}

// Takes the value's buffer into a field, freeing what the field held.
void TakeBuffer(void* where, PstProperty& p)
{
    BYTE** slot = (BYTE**)where;
    MemFree(*slot);
    *slot = p.value;
    p.value = nullptr;
}

void Store(PstItem* item, const Field& f, PstProperty& p)
{
    BYTE* part = (BYTE*)PartOf(item, f.part);
    void* where = part + f.offset;
    switch (f.kind) {
    case TEXT:
    case BYTES:
        if (!p.value)
            return;
        if (f.sizeOffset >= 0)
            *(DWORD*)(part + f.sizeOffset) = p.size;
        TakeBuffer(where, p);
        return;
    case TIME:
        if (p.value && p.size >= sizeof(FILETIME)) {
            TakeBuffer(where, p);
            return;
        }
        break;
    case FLAG: *(int*)where = First16(p) != 0; break;
    case FLAG32: *(int*)where = First32(p) != 0; break;
    case U32: *(DWORD*)where = First32(p); break;
    case U16: *(DWORD*)where = First16(p); break;
    case AUTO_FORWARD: *(LONG*)where = First16(p) != 0 ? 1 : -1; break;
    case COPY24:
        memset(where, 0, 24);
        if (p.value)
            memcpy(where, p.value, p.size < 24 ? p.size : 24);
        break;
    }
    MemFree(p.value);
    p.value = nullptr;
}

char* Text(PstProperty& p)
{
    char* t = (char*)p.value;
    p.value = nullptr;
    return t;
}

void StoreAttachment(PstAttachment* a, PstProperty& p)
{
    switch (p.id) {
    case 0x0E20:
        a->size = First32(p);
        break;
    case 0x3701:
        if (p.value) {
            MemFree(a->data);
            a->data = p.value;
            a->size = a->dataLength = p.size;
            p.value = nullptr;
        } else {
            a->subnodeId = (LONG)p.type;
        }
        break;
    case 0x3704: if (p.value) { MemFree(a->shortName); a->shortName = Text(p); } break;
    case 0x3705: a->method = First32(p); break;
    case 0x3707: if (p.value) { MemFree(a->longName); a->longName = Text(p); } break;
    case 0x370B: a->renderingPosition = First32(p); break;
    case 0x370E: if (p.value) { MemFree(a->mimeType); a->mimeType = Text(p); } break;
    case 0x3710: a->mimeSequence = First32(p); break;
    case 0x67F2: a->subnodeId = (LONG)First32(p); break;
    }
    MemFree(p.value);
    p.value = nullptr;
}

PstItem* NewItem()
{
    return NewPart<PstItem>();
}

// Rows of a recipient table that are read.
constexpr int kMaxRecipients = 0x10000;

// A text value as a 0-terminated copy, or null.
char* TextCopy(const PstProperty& p)
{
    if (!p.value)
        return nullptr;
    const size_t n = strnlen((const char*)p.value, p.size);
    char* text = (char*)CheckedMalloc(n + 1);
    memcpy(text, p.value, n);
    text[n] = 0;
    return text;
}

void FreeRecipients(PstRecipient* list)
{
    for (int guard = 0; list && guard <= kMaxRecipients; ++guard) {
        PstRecipient* next = list->next;
        MemFree(list->displayName);
        MemFree(list->emailAddress);
        MemFree(list->addressType);
        MemFree(list->smtpAddress);
        MemFree(list);
        list = next;
    }
}

// The recipient table (sub-node 0x692): one record per row, in row order.
void ReadRecipients(PstFile* file, const PstSubnode* subnodes, PstItem* item, CCancelPump* pump)
{
    PstIndexEntry* table = PstFindSubnode(subnodes, 0x692);
    if (!table)
        return;
    PstPropertyRow* rows = PstParseBlock(file, table->blockId, subnodes, pump);
    if (!rows)
        return;
    PstResourceHolder holder;
    holder.SetRows(rows);
    int count = 0;
    // The block's last row comes first: prepending gives row order.
    for (PstPropertyRow* row = rows; row && count < kMaxRecipients; row = row->next, ++count) {
        PstRecipient* r = NewPart<PstRecipient>();
        r->next = item->recipients;
        item->recipients = r;
        for (int v = 0; v < row->valueCount; ++v) {
            PstPump(pump);
            const PstProperty& p = row->values[v];
            char** slot = p.id == 0x3001   ? &r->displayName
                          : p.id == 0x3003 ? &r->emailAddress
                          : p.id == 0x3002 ? &r->addressType
                          : p.id == 0x39FE ? &r->smtpAddress
                                           : nullptr;
            if (slot && !*slot)
                *slot = TextCopy(p);
            else if (p.id == 0x0C15)
                r->recipientType = First32(p);
        }
    }
}

enum ReadDepth { PLAIN, ATTACHMENT_LIST, WITH_ATTACHMENTS };

PstItem* ReadItem(PstFile* file, const PstNode* node, CCancelPump* pump, ReadDepth depth)
{
    PstResourceHolder holder;
    try {
        PstSubnode* subnodes = nullptr;
        if (node->subnodeEntry) {
            subnodes = PstBuildSubnodeList(file, node->subnodeEntry, nullptr, pump);
            holder.SetSubnodes(subnodes);
        }
        if (!node->dataEntry)
            return nullptr;
        PstPropertyRow* rows = PstParseBlock(file, node->dataEntry->blockId, subnodes, pump);
        if (!rows)
            return nullptr;
        PstResourceHolder rowHolder;
        rowHolder.SetRows(rows);
        PstItem* item = NewItem();
        holder.SetItem(item);
        PstProcessItem(rows, item, pump);
        rowHolder.Release();
        if (depth != PLAIN) {
            ReadRecipients(file, subnodes, item, pump);
            if (PstIndexEntry* table = PstFindSubnode(subnodes, 0x671)) {
                PstPropertyRow* tableRows = PstParseBlock(file, table->blockId, subnodes, pump);
                if (tableRows) {
                    rowHolder.SetRows(tableRows);
                    for (int i = 0; i < tableRows->rowCount && i < 0x10000; ++i) {
                        PstAttachment* a = NewPstAttachment();
                        a->next = item->attachments;
                        item->attachments = a;
                    }
                    item->currentAttachment = item->attachments;
                    PstProcessItem(tableRows, item, pump);
                    rowHolder.Release();
                }
            }
        }
        if (depth == WITH_ATTACHMENTS) {
            for (PstAttachment* a = item->attachments; a; a = a->next) {
                PstIndexEntry* object = PstFindSubnode(subnodes, a->subnodeId);
                if (!object)
                    continue;
                PstPropertyRow* objectRows = PstParseBlock(file, object->blockId, subnodes, pump);
                if (!objectRows)
                    continue;
                rowHolder.SetRows(objectRows);
                item->currentAttachment = a;
                PstProcessItem(objectRows, item, pump);
                rowHolder.Release();
                if (PstIndexEntry* again = PstFindSubnode(subnodes, a->subnodeId))
                    a->dataBlockId = (DWORD)again->blockId;
            }
        }
        item->currentAttachment = item->attachments;
        holder.SetItem(nullptr);
        return item;
    } catch (CFinishException* e) {
        e->Delete();
        return nullptr;
    }
}

} // namespace

PstItem* PstReadItem(PstFile* file, const PstNode* node, CCancelPump* pump)
{
    return ReadItem(file, node, pump, PLAIN);
}

PstItem* PstReadItemAttachmentList(PstFile* file, const PstNode* node, CCancelPump* pump)
{
    return ReadItem(file, node, pump, ATTACHMENT_LIST);
}

PstItem* PstReadItemWithAttachments(PstFile* file, const PstNode* node, CCancelPump* pump)
{
    return ReadItem(file, node, pump, WITH_ATTACHMENTS);
}

int PstCompareNoCaseN(const char* pattern, const char* text, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const int a = tolower((unsigned char)pattern[i]);
        const int b = tolower((unsigned char)text[i]);
        if (!a || !b)
            return 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

int PstCompareNoCase(const char* pattern, const char* text)
{
    for (size_t i = 0;; ++i) {
        const int a = tolower((unsigned char)pattern[i]);
        const int b = tolower((unsigned char)text[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (!a)
            return 0;
    }
}

int PstTypeCodeOfMessageClass(const char* text)
{
    if (PstCompareNoCaseN("IPM.Note", text, 8) == 0 || PstCompareNoCase("IPM", text) == 0)
        return 1;
    if (PstCompareNoCaseN("IPM.Contact", text, 11) == 0)
        return 9;
    if (PstCompareNoCaseN("REPORT.IPM.Note", text, 15) == 0)
        return 14;
    if (PstCompareNoCaseN("IPM.Activity", text, 12) == 0)
        return 10;
    if (PstCompareNoCaseN("IPM.Appointment", text, 15) == 0)
        return 8;
    return 13;
}

int PstTypeCodeOfContainerClass(const char* text)
{
    static const struct {
        const char* prefix;
        int code;
    } classes[] = {{"IPF.Note", 1},     {"IPF.Appointment", 8}, {"IPF.Contact", 9},
                   {"IPF.Journal", 10}, {"IPF.StickyNote", 11}, {"IPF.Task", 12}};
    for (const auto& c : classes)
        if (strncmp(text, c.prefix, strlen(c.prefix)) == 0)
            return c.code;
    return 13;
}

int PstProcessItem(PstPropertyRow* rows, PstItem* item, CCancelPump* pump)
{
    if (!item)
        return -1;
    const auto& fields = Fields();
    bool firstRow = true;
    for (PstPropertyRow* row = rows; row; row = row->next, firstRow = false) {
        bool moved = firstRow;
        for (int v = 0; v < row->valueCount; ++v) {
            PstPump(pump);
            PstProperty& p = row->values[v];
            if (IsAttachmentProperty(p.id)) {
                if (!moved) {
                    moved = true;
                    if (item->currentAttachment)
                        item->currentAttachment = item->currentAttachment->next;
                }
                if (item->currentAttachment)
                    StoreAttachment(item->currentAttachment, p);
                continue;
            }
            if (p.id == 0x0037) {
                PstMessageFields* m = (PstMessageFields*)PartOf(item, MESSAGE);
                if (!m->subject)
                    m->subject = NewPart<PstSubject>();
                if (p.value && p.size) {
                    PstSubject* s = m->subject;
                    MemFree(s->text);
                    s->text = nullptr;
                    if (p.value[0] < 0x20 && p.size >= 2) {
                        s->prefix1 = p.value[0];
                        s->prefix2 = p.value[1];
                        s->text = (char*)CheckedMalloc(p.size - 1);
                        memcpy(s->text, p.value + 2, p.size - 2);
                        s->text[p.size - 2] = 0;
                    } else {
                        s->prefix1 = s->prefix2 = 0;
                        s->text = Text(p);
                    }
                }
                MemFree(p.value);
                p.value = nullptr;
                continue;
            }
            if (p.id == 0x001A || p.id == 0x3613) {
                if (p.value) {
                    MemFree(item->classText);
                    item->classText = Text(p);
                    item->typeCode = p.id == 0x001A ? PstTypeCodeOfMessageClass(item->classText)
                                                    : PstTypeCodeOfContainerClass(item->classText);
                }
                continue;
            }
            if (p.id == 0x65E3) {
                if (p.value && p.size >= 17) {
                    MemFree(item->recordKey);
                    item->recordKey = nullptr;
                    item->recordKey = (BYTE*)CheckedMalloc(17);
                    memcpy(item->recordKey, p.value + 1, 16);
                    item->recordKey[16] = 0;
                    item->recordKeySize = 16;
                }
                MemFree(p.value);
                p.value = nullptr;
                continue;
            }
            auto f = fields.find(p.id);
            if (f != fields.end() && !IsPassedOver(p.id)) {
                Store(item, f->second, p);
                continue;
            }
            if (!IsPassedOver(p.id)) {
                MemFree(p.value);
                p.value = nullptr;
            }
        }
    }
    return 0;
}

int FreePstItem(PstItem* item)
{
    if (!item)
        return 0;
    const auto& fields = Fields();
    for (const auto& [id, f] : fields) {
        if (f.kind != TEXT && f.kind != BYTES && f.kind != TIME)
            continue;
        BYTE* part = nullptr;
        switch (f.part) {
        case ITEM: part = (BYTE*)item; break;
        case MESSAGE: part = (BYTE*)item->message; break;
        case FOLDER: part = (BYTE*)item->folder; break;
        case STORE: part = (BYTE*)item->store; break;
        case JOURNAL: part = (BYTE*)item->journal; break;
        case APPOINTMENT: part = (BYTE*)item->appointment; break;
        case CONTACT: part = (BYTE*)item->contact; break;
        }
        if (!part)
            continue;
        BYTE** slot = (BYTE**)(part + f.offset);
        MemFree(*slot);
        *slot = nullptr;
    }
    if (item->message && item->message->subject) {
        MemFree(item->message->subject->text);
        MemFree(item->message->subject);
    }
    MemFree(item->message);
    MemFree(item->folder);
    MemFree(item->store);
    MemFree(item->journal);
    MemFree(item->appointment);
    MemFree(item->contact);
    MemFree(item->classText);
    FreePstAttachmentList(item->attachments);
    FreeRecipients(item->recipients);
    MemFree(item);
    return 0;
}

int IsPstHiddenItemClass(const char* text)
{
    return text && (strncmp(text, "IPM.Microsoft", 13) == 0 || PstCompareNoCaseN("IPM.Configuration.", text, 18) == 0);
}

int IsPstMessageItem(const PstItem* item)
{
    if (!item || !item->message || !item->classText)
        return 0;
    if (IsPstHiddenItemClass(item->classText))
        return 0;
    const PstMessageFields* m = item->message;
    if ((m->body && *m->body) || (m->htmlBody && *m->htmlBody))
        return 1;
    return m->subject && m->subject->text && *m->subject->text ? 1 : 0;
}

const char* PstFileTimeToText(const BYTE* fileTime)
{
    struct tm t;
    static thread_local char text[64];
    if (!PstFileTimeToUtc(fileTime, &t))
        return "";
    time_t seconds = timegm(&t);
    struct tm local;
    if (!localtime_r(&seconds, &local) || !asctime_r(&local, text))
        return "";
    return text;
}

bool PstFileTimeToUtc(const BYTE* fileTime, struct tm* out)
{
    if (!fileTime)
        return false;
    ULONGLONG ticks;
    memcpy(&ticks, fileTime, 8);
    const LONGLONG seconds = (LONGLONG)(ticks / 10000000ull) - 11644473600LL;
    time_t t = (time_t)seconds;
    return gmtime_r(&t, out) != nullptr;
}

char* PstNarrowWide(const BYTE* wide, size_t bytes)
{
    char* out = (char*)CheckedMalloc(bytes / 2 + 1);
    for (size_t i = 0; i < bytes / 2; ++i)
        out[i] = (char)wide[2 * i];
    out[bytes / 2] = 0;
    return out;
}
