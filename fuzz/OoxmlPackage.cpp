// Any bytes as a zip-based package on a memory source: the record scan
// (whole and stopping early), every part extracted to memory and to a file,
// the grading of the three handlers and the Word handler's salvage into a
// private folder. Nothing written may leave that folder.
#include "fuzz/FileDrive.h"
#include "office/OoxmlRepairers.h"
#include "platform/win32/Files.h"
#include "platform/win32/StdioFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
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
    if (size == 0 || size > (1u << 20))
        return 0;
    CFuzzFileDrive& drive = CFuzzFileDrive::Get();
    for (BOOL stopEarly : {TRUE, FALSE}) {
        CMemoryPackageSource source(data, size, "input.docx");
        COoxmlPackage package;
        if (!package.OpenSource(&source, stopEarly))
            continue;
        Check(package.GetEntryCount() > 0 && (size_t)package.GetEntryCount() <= size / 30 + 1);
        if (stopEarly)
            continue;
        std::vector<BYTE> buffer(64 << 10);
        for (int i = 0; i < package.GetEntryCount() && i < 64; ++i) {
            const CPackageEntry* e = package.GetEntry(i);
            Check(e && !e->m_name.empty());
            ULONGLONG n = package.ExtractToMemory(e, buffer.data(), buffer.size(), nullptr);
            Check(n <= buffer.size() && n <= e->m_uncompressedSize);
            if (i < 4) {
                ULONGLONG written = package.ExtractToFile(e, "Q:\\part.bin", nullptr);
                Check(written <= e->m_uncompressedSize);
                win_remove("Q:\\part.bin");
            }
        }
    }
    CMemoryPackageSource source(data, size, "..\\input.docx");
    CDocxRepairer word;
    CXlsxRepairer excel;
    CPptxRepairer slides;
    for (COoxmlRepairer* handler : {(COoxmlRepairer*)&word, (COoxmlRepairer*)&excel, (COoxmlRepairer*)&slides}) {
        if (handler->OpenSource(&source, FALSE)) {
            int grade = handler->Assess();
            Check(grade >= 0 && grade <= 2);
        }
    }
    if (word.Package().GetEntryCount() > 0) {
        std::error_code ignored;
        std::filesystem::remove_all(drive.Folder() + "/out", ignored);
        CreateDirectory("Q:\\out", nullptr);
        int written = word.Salvage("Q:\\out", nullptr);
        Check(written >= 0 && written <= word.Package().GetEntryCount());
        for (const auto& item : std::filesystem::directory_iterator(drive.Folder()))
            Check(item.path().filename() == "out" || item.path().filename() == "drives.txt");
    }
    return 0;
}
