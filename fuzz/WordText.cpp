// The Word text converter over a recovered file in memory: Open, and
// Convert when it opens, with the program's options and with the formatted
// output that builds the picture data list; the text stays within a bound of
// the input, and the picture data is read only through its blocks.
#include "doctext/WordDocument.h"
#include "doctext/WordTestSupport.h"
#include "doctext/WordTextConverter.h"

#include <cstdlib>

namespace {
void Convert(CRecoveredFile* file, const WordOptions& options)
{
    CWordTextConverter converter;
    converter.SetOptions(options);
    if (!converter.Open(file))
        return;
    CString text;
    if (converter.Convert(text) != 1)
        std::abort();
}

// Every block of the list read through, and stepped over, from its start.
void ReadPictureData(CRecoveredFile* file, LONGLONG size, const WordOptions& options)
{
    CWordDocument document(file, size, options);
    if (document.Open() < 0)
        return;
    CWordPictureData& data = document.Pictures();
    for (const DataBlock& b : data.Blocks()) {
        if (data.DataToFileOffset(b.streamOffset) < 0)
            std::abort();
        if (!data.SeekData(b.streamOffset))
            continue;
        for (int i = 0; i < 4096 && data.ReadDataByte() >= 0; ++i) {
        }
        data.ReadDataLe32();
        data.ReadDataBe16();
        if (data.SkipData(1000) && data.GetDataPosition() < 0)
            std::abort();
    }
    data.ReleaseDataBlocks();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    std::vector<BYTE> bytes(data, data + size);
    wordtest::MemoryFile file(bytes);
    if (!file.File())
        return 0;
    Convert(file.File(), GetWordOptions());
    WordOptions formatted = GetWordOptions();
    formatted.outputKind = WORD_OUTPUT_PROPORTIONAL;
    formatted.encoding = WORD_ENCODING_LATIN1;
    Convert(file.File(), formatted);
    ReadPictureData(file.File(), (LONGLONG)size, formatted);
    return 0;
}
