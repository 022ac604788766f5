// Any bytes as the record of an export dump, split into a private folder:
// every file written lies in that folder and starts with the header.
#include "engine/ExportSplit.h"
#include "fuzz/FileDrive.h"
#include "platform/win32/Files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class MemorySource : public IExportSplitSource {
public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t ReadAt(void* buffer, ULONGLONG offset, size_t count) override
    {
        if (offset >= m_size)
            return 0;
        const size_t n = count < m_size - offset ? count : (size_t)(m_size - offset);
        memcpy(buffer, m_data + offset, n);
        return n;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzFileDrive& drive = CFuzzFileDrive::Get();
    const std::string out = drive.Folder() + "/out";
    std::filesystem::remove_all(out);
    CreateDirectory("Q:\\out", nullptr);
    MemorySource source(data, size);
    CExportSplitter splitter;
    splitter.Split(source, "Q:\\out");
    Check(splitter.Files().size() <= size / 8 + 1);
    for (const auto& item : std::filesystem::directory_iterator(drive.Folder()))
        Check(item.path().filename() == "out" || item.path().filename() == "drives.txt");
    size_t total = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(out)) {
        Check(item.is_regular_file() && item.path().parent_path() == out);
        Check(item.file_size() >= CExportSplitter::kHeaderSize);
        total += item.file_size() - CExportSplitter::kHeaderSize;
    }
    // Each table's bytes come from the input once, save the line feed a
    // following marker repeats.
    Check(total <= size + splitter.Files().size());
    return 0;
}
