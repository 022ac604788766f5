#include "mail/stores/PstAttachment.h"

#include "core/CheckedAlloc.h"
#include "core/FileNames.h"
#include "mail/mime/MimeDecoder.h"

#include <cstring>
#include <new>

PstAttachment* NewPstAttachment()
{
    void* at = CheckedMalloc(sizeof(PstAttachment));
    return new (at) PstAttachment();
}

void PstAttachment::Rewind()
{
    cursor = this;
}

PstAttachment* PstAttachment::Next()
{
    PstAttachment* at = cursor;
    if (at)
        cursor = at->next;
    return at;
}

bool PstAttachment::IsUnusable() const
{
    return !(data && size != 0 && (shortName || longName));
}

CString PstAttachment::GetName(CString* out) const
{
    CString name;
    // The long name where the store has one: the 8.3 name is its stand-in.
    if (longName && *longName)
        name = SanitizeFileNameStrictString(CString(longName));
    else if (shortName)
        name = SanitizeFileNameStrictString(CString(shortName));
    else
        name = "NoName";
    if (out)
        *out = name;
    return name;
}

const BYTE* PstAttachment::DecodeData(DWORD* outLength)
{
    const DWORD length = size < dataLength ? size : dataLength;
    int kind = 0;
    CMimeDecoder decoder;
    if (mimeType)
        kind = decoder.GetTransferEncodingKind(CString(mimeType));
    MemFree(decodedData);
    decodedData = nullptr;
    if (kind == MIME_ENCODING_BASE64 || kind == MIME_ENCODING_QP) {
        const size_t capacity = kind == MIME_ENCODING_BASE64 ? (size_t)length / 50 + (size_t)length / 3 * 4 + 5
                                                             : (size_t)length * 3 + 1;
        if (AllocationShouldFail(capacity))
            return nullptr;
        decodedData = static_cast<BYTE*>(malloc(capacity));
        if (!decodedData)
            return nullptr;
        int n = 0;
        if (kind == MIME_ENCODING_BASE64)
            decoder.DecodeBase64((const char*)data, (int)length, (int)capacity, decodedData, &n);
        else
            decoder.DecodeQuotedPrintable((const char*)data, (int)length, (char*)decodedData, (int)capacity, &n);
        if (outLength)
            *outLength = (DWORD)(n < 0 ? 0 : n);
        return decodedData;
    }
    if (outLength)
        *outLength = length;
    return data;
}

void PstAttachment::FreeDecodedData()
{
    MemFree(decodedData);
    decodedData = nullptr;
}

const BYTE* PstAttachment::FindAndDecode(const char* name, DWORD* outSize)
{
    for (PstAttachment* a = this; a; a = a->next) {
        if (a->IsUnusable() || !(a->GetName() == name))
            continue;
        if (outSize)
            *outSize = a->size;
        return a->DecodeData(nullptr);
    }
    return nullptr;
}

bool PstHasUsableAttachment(const PstAttachment* list)
{
    for (; list; list = list->next)
        if (!list->IsUnusable())
            return true;
    return false;
}

void FreePstAttachmentList(PstAttachment* list)
{
    while (list) {
        PstAttachment* next = list->next;
        MemFree(list->shortName);
        MemFree(list->longName);
        MemFree(list->mimeType);
        MemFree(list->data);
        list->~PstAttachment();
        MemFree(list);
        list = next;
    }
}
