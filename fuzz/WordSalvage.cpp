// Any bytes as a damaged Word file: the text splitting over them, the text of
// a file information block at every block, and the whole raw salvage over a
// memory source into a private folder. Every text stays within its bounds
// and every output lies below that folder.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/FileDrive.h"
#include "fuzz/InputVolume.h"
#include "office/Ole2Reader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (2u << 20))
        return 0;
    CFuzzFileDrive& drive = CFuzzFileDrive::Get();
    for (BOOL farEast : {FALSE, TRUE}) {
        DWORD count = (DWORD)std::min<size_t>(size, 65536);
        std::vector<char> out((size_t)count + 256);
        DWORD length = 0;
        Check(COle2Reader::SplitWordText(farEast, data, count, out.data(), &length));
        Check(length <= count + 256);
    }
    CInputVolume volume(data, size);
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, 0, 0))
        return 0;
    for (ULONGLONG at = 0; at < size && at < 64 * 512; at += 512) {
        reader.Seek(at);
        char* text = nullptr;
        DWORD length = 0;
        ULONGLONG end = 0;
        if (COle2Reader::ExtractWordText(&reader, &text, &length, &end))
            Check(text && end <= size && length <= end - at + 256);
        free(text);
    }
    CFileRecord record;
    record.SetName("fuzz.doc");
    COle2Reader r;
    r.SalvageWord("Q:\\", &record, &reader, nullptr, 932);
    std::error_code error;
    // Outputs only in the record's folder (and the cut presentation).
    for (const auto& entry : std::filesystem::directory_iterator(drive.Folder(), error)) {
        std::string name = entry.path().filename().string();
        Check(name == "drives.txt" || name == "fuzz");
    }
    std::filesystem::remove_all(drive.Folder() + "/fuzz", error);
    return 0;
}
