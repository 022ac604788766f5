#include "mail/stores/MailMessageRecord.h"

#include <algorithm>
#include <cstring>

namespace {
void PutDword(BYTE*& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        *out++ = (BYTE)(value >> (8 * i));
}

DWORD GetDword(const BYTE*& in)
{
    DWORD value = 0;
    for (int i = 0; i < 4; ++i)
        value |= (DWORD)*in++ << (8 * i);
    return value;
}

void PutText(BYTE*& out, const char* text, size_t size)
{
    memcpy(out, text, size);
    out += size;
}

void GetText(const BYTE*& in, char* text, size_t size)
{
    memcpy(text, in, size);
    text[size - 1] = '\0';
    in += size;
}
} // namespace

void CMailMessageRecord::Clear()
{
    memset(this, 0, sizeof *this);
}

size_t CMailMessageRecord::UsedSize() const
{
    const int count = std::clamp((int)attachmentCount, 0, kMimeAttachmentSlots);
    return offsetof(CMailMessageRecord, attachments) + (size_t)count * sizeof(MimeAttachmentSlot);
}

void CMailMessageRecord::ClearUsed()
{
    memset(this, 0, UsedSize());
}

void CMailMessageRecord::TakeAttachments(const CMimeRenderer& renderer)
{
    const int count = std::clamp((int)renderer.m_attachmentCount, 0, kMimeAttachmentSlots);
    attachmentCount = count;
    for (int i = 0; i < count; ++i) {
        attachments[i] = renderer.m_attachments[i];
        attachments[i].name[kMimeAttachmentNameSize - 1] = '\0';
    }
}

void CMailMessageRecord::Store(BYTE* out) const
{
    PutText(out, from, sizeof from);
    PutText(out, to, sizeof to);
    PutText(out, subject, sizeof subject);
    PutText(out, date, sizeof date);
    PutDword(out, size);
    PutDword(out, offset);
    PutDword(out, flags);
    PutDword(out, (DWORD)attachmentCount);
    for (const MimeAttachmentSlot& slot : attachments) {
        PutText(out, slot.name, sizeof slot.name);
        PutDword(out, slot.start);
        PutDword(out, slot.length);
        PutDword(out, slot.encoding);
    }
}

void CMailMessageRecord::Load(const BYTE* in)
{
    GetText(in, from, sizeof from);
    GetText(in, to, sizeof to);
    GetText(in, subject, sizeof subject);
    GetText(in, date, sizeof date);
    size = GetDword(in);
    offset = GetDword(in);
    flags = GetDword(in);
    attachmentCount = (int32_t)GetDword(in);
    if (attachmentCount < 0)
        attachmentCount = 0;
    if (attachmentCount > kMimeAttachmentSlots)
        attachmentCount = kMimeAttachmentSlots;
    for (MimeAttachmentSlot& slot : attachments) {
        GetText(in, slot.name, sizeof slot.name);
        slot.start = GetDword(in);
        slot.length = GetDword(in);
        slot.encoding = GetDword(in);
    }
}
