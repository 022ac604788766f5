// Fuzz target: the message renderer over any message text. The first byte
// chooses the HTML-to-text flag, the store type and the two attachment
// switches.
#include "mail/mime/MimeRenderer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    static const int kStores[] = {0, 2, 3, 6, 9, 5, 4, 1};
    const int flags = data[0];
    CString message((const char*)data + 1, (int)size - 1);
    // A counted length below the string's, now and then.
    int length = message.GetLength();
    if ((flags & 0x80) && length > 0)
        length -= length / 3;
    CMimeRenderer r(message, length, flags & 1, kStores[(flags >> 1) & 7], (flags >> 4) & 1, (flags >> 5) & 1);
    if (strlen(r.GetBody()) != (size_t)r.m_bodyLength || r.m_bodyLength > 2 * length)
        abort();
    if (r.m_attachmentCount < 0 || r.m_attachmentCount > kMimeAttachmentSlots)
        abort();
    if (((flags >> 5) & 1) && r.m_bodyLength != 0)
        abort();
    for (int i = 0; i < r.m_attachmentCount; ++i) {
        const MimeAttachmentSlot& slot = r.m_attachments[i];
        if ((uint64_t)slot.start + slot.length > (uint64_t)length || slot.encoding > 4)
            abort();
        if (!memchr(slot.name, 0, sizeof slot.name))
            abort();
    }
    return 0;
}
