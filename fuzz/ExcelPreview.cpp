// The Excel preview over a compound file in memory: an input that is a
// compound file is read as it is, any other input is the workbook stream of
// one, also written as an HTML page. The text stays within the limit plus
// the last piece.
#include "doctext/ExcelHtmlPage.h"
#include "doctext/ExcelPreviewText.h"
#include "doctext/ExcelTestSupport.h"
#include "doctext/ExcelWorkbookModel.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    static const BYTE magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::vector<BYTE> bytes(data, data + size);
    if (size < 8 || memcmp(data, magic, 8) != 0) {
        // The workbook stream's model also makes the HTML page, every text
        // escaped: no markup of the input may come out as a tag.
        CExcelWorkbookModel model;
        exceltest::VectorStream stream(bytes);
        CString ignored;
        model.ReadWorkbookRecords(stream, bytes.size(), ignored);
        std::string page = CExcelHtmlPage(model).Write();
        if (page.find("<script") != std::string::npos || page.find("<SCRIPT") != std::string::npos)
            std::abort();
        bytes = exceltest::Compound(bytes, size && (data[0] & 1) ? "Book" : "Workbook");
    }
    wordtest::MemoryFile file(bytes);
    CString text;
    ConvertExcelWorkbook(file.File(), text);
    // One piece is at most a shared string (128 KiB, twice that once
    // converted) or a formatted piece.
    if ((size_t)text.GetLength() > XLS_PREVIEW_TEXT_LIMIT + (1u << 18) + XLS_FORMAT_BUFFER_SIZE)
        std::abort();
    return 0;
}
