#include "mail/stores/TextStoreFields.h"

#include <cstring>
#include <string_view>

namespace {
constexpr DWORD kMozillaExpunged = 0x0008;
constexpr DWORD kBeckyEncoding = 5;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The rest of the line at [at, length) without leading or trailing blanks.
std::string_view TrimmedRestOfLine(const char* text, int length, int at)
{
    int end = at;
    while (end < length && text[end] != '\r' && text[end] != '\n' && text[end] != '\0')
        ++end;
    while (at < end && IsBlank(text[at]))
        ++at;
    while (end > at && IsBlank(text[end - 1]))
        --end;
    return std::string_view(text + at, (size_t)(end - at));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

int IsMozillaStatusDeleted(const char* text, int length)
{
    static constexpr std::string_view kKeyword = "X-Mozilla-Status:";
    if (!text || length <= 0)
        return 0;
    // Only a field of the header block counts: lines up to the first empty
    // one (a body may quote the field).
    int at = -1;
    for (int line = 0; line < length;) {
        int end = line;
        while (end < length && text[end] != '\n' && text[end] != '\0')
            ++end;
        const int content = end > line && text[end - 1] == '\r' ? end - line - 1 : end - line;
        if (content == 0 && line > 0)
            break;
        if ((size_t)content >= kKeyword.size() && std::string_view(text + line, kKeyword.size()) == kKeyword) {
            at = line;
            break;
        }
        if (end >= length || text[end] == '\0')
            break;
        line = end + 1;
    }
    if (at < 0)
        return 0;
    std::string_view value = TrimmedRestOfLine(text, length, at + (int)kKeyword.size());
    DWORD status = 0;
    // The flags are 16 bits wide; more digits than that are not a status.
    for (size_t i = 0; i < value.size() && i < 8 && HexValue(value[i]) >= 0; ++i)
        status = status * 16 + (DWORD)HexValue(value[i]);
    return (status & kMozillaExpunged) ? 1 : 0;
}

void FindBeckyAttachments(const char* text, int length, CMailMessageRecord* record)
{
    static constexpr std::string_view kKeyword = "X-Becky-Attachment-File:";
    if (!record)
        return;
    record->attachmentCount = 0;
    if (!text)
        return;
    const int keyword = (int)kKeyword.size();
    for (int i = 0; i < length - keyword && record->attachmentCount < kMimeAttachmentSlots; ++i) {
        if (text[i] != 'X' || std::string_view(text + i, (size_t)keyword) != kKeyword)
            continue;
        i += keyword;
        std::string_view name = TrimmedRestOfLine(text, length, i);
        MimeAttachmentSlot& slot = record->attachments[record->attachmentCount++];
        memset(&slot, 0, sizeof slot);
        size_t n = name.size() < sizeof slot.name - 1 ? name.size() : sizeof slot.name - 1;
        memcpy(slot.name, name.data(), n);
        slot.encoding = kBeckyEncoding;
        i += (int)name.size() - 1;
    }
}
