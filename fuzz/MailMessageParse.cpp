// Fuzz target: one found message parsed into a message record. The first
// byte chooses the store type.
#include "mail/stores/MailMessageParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    // Exactly the message bytes, no terminator behind them.
    std::vector<char> text(data + 1, data + size);
    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    int result = ParseMessageIntoRecord(data[0] % 10, text.data(), (int)text.size(), record.get());
    if (result != 0 && result != 1)
        abort();
    if (memchr(record->from, 0, sizeof record->from) == nullptr ||
        memchr(record->to, 0, sizeof record->to) == nullptr ||
        memchr(record->subject, 0, sizeof record->subject) == nullptr ||
        memchr(record->date, 0, sizeof record->date) == nullptr)
        abort();
    if (record->attachmentCount < 0 || record->attachmentCount > kMimeAttachmentSlots)
        abort();
    return 0;
}
