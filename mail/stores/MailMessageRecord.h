// One found message reduced to a fixed record: the form the mail result
// model keeps and the results file stores byte for byte.
#pragma once

#include "mail/mime/MimeRenderer.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdint>

constexpr int kMailTextSize = 256;
constexpr int kMailDateSize = 64;
constexpr DWORD kMailFlagDeleted = 1;

class CMailMessageRecord {
public:
    char from[kMailTextSize];
    char to[kMailTextSize];
    char subject[kMailTextSize];
    char date[kMailDateSize];
    DWORD size;
    DWORD offset;
    DWORD flags;
    int32_t attachmentCount;
    MimeAttachmentSlot attachments[kMimeAttachmentSlots];

    static constexpr size_t kStoredSize = 38096;

    void Clear();
    // The fields and the slots the count covers: what a message stores.
    size_t UsedSize() const;
    // Zeroes UsedSize bytes. The writers of slots write each slot they count
    // whole, so a record cleared so and filled again holds only the new
    // message within its UsedSize.
    void ClearUsed();
    // The renderer's attachment count (clamped to the slots) and slots, each
    // name kept terminated.
    void TakeAttachments(const CMimeRenderer& renderer);
    bool IsDeleted() const { return (flags & kMailFlagDeleted) != 0; }
    // Little-endian, field by field, into kStoredSize bytes.
    void Store(BYTE* out) const;
    // From kStoredSize bytes; texts are kept terminated and the count within
    // the slots whatever the bytes say.
    void Load(const BYTE* in);
};

static_assert(sizeof(MimeAttachmentSlot) == 1164);
static_assert(sizeof(CMailMessageRecord) == CMailMessageRecord::kStoredSize);
static_assert(offsetof(CMailMessageRecord, size) == 832);
static_assert(offsetof(CMailMessageRecord, attachments) == 848);
