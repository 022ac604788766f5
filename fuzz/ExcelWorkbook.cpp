// Any bytes as a workbook the Excel driver would add a sheet to: first as a
// compound file holding a "Workbook" stream, then as that stream itself.
// What reads back must write again and read back the same.
#include "platform/odbc/BiffWorkbook.h"
#include "platform/odbc/CompoundStreamReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void ReadStream(const uint8_t* data, size_t size)
{
    // A copy of exactly the bytes given, so a read past them shows.
    std::vector<uint8_t> copy(data, data + size);
    CBiffWorkbook book;
    if (!book.Read(copy.data(), copy.size()))
        return;
    std::vector<uint8_t> again;
    if (!book.Write(again))
        return;
    CBiffWorkbook back;
    Check(back.Read(again.data(), again.size()));
    Check(back.sheets.size() == book.sheets.size());
    for (size_t s = 0; s < book.sheets.size(); ++s)
        Check(back.sheets[s].rows.size() == book.sheets[s].rows.size());
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    std::vector<uint8_t> stream;
    if (ReadCompoundStream(file.data(), file.size(), u"Workbook", stream))
        ReadStream(stream.data(), stream.size());
    ReadStream(data, size);
    return 0;
}
