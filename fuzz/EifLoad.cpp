// Any bytes loaded as an e-mail results file of the mail file "Outlook.pst"
// of 271,360 bytes. A file that loads must write back to bytes that load to
// the same results.
#include "mail/recovery/EifFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kName = "Outlook.pst";
const ULONGLONG kSize = 271360;

class MemorySource : public IEifSource {
public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int Read(void* out, DWORD n) override
    {
        if (n > m_size - m_at)
            return 0;
        memcpy(out, m_data + m_at, n);
        m_at += n;
        return 1;
    }
    ULONGLONG Remaining() const override { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class StringSink : public IEifSink {
public:
    int Write(const void* data, DWORD size) override
    {
        bytes.append(static_cast<const char*>(data), size);
        return 1;
    }
    std::string bytes;
};

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMailResultModel loaded;
    MemorySource source(data, size);
    if (!ReadEifData(source, kName, kSize, loaded, nullptr))
        return 0;
    StringSink first;
    Check(WriteEifData(loaded, kName, kSize, first) == 1);
    CMailResultModel again;
    MemorySource reread((const uint8_t*)first.bytes.data(), first.bytes.size());
    Check(ReadEifData(reread, kName, kSize, again, nullptr) == 1);
    StringSink second;
    Check(WriteEifData(again, kName, kSize, second) == 1);
    Check(first.bytes == second.bytes);
    return 0;
}
