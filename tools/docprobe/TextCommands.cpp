// docprobe text: the preview text of a document by its kind: an Excel
// workbook's table, a PowerPoint document's text, else the Word text. The
// text is written as UTF-8.
#include "doctext/ExcelWorkbookModel.h"
#include "engine/RecoveredFile.h"
#include "office/Ole2Reader.h"
#include "office/Ole2Storage.h"
#include "office/PptTextExtractor.h"
#include "platform/win32/CodePage.h"

#include <cstdio>
#include <string>

int WordTextCommand(CRecoveredFile* file);

int DocumentTextCommand(CRecoveredFile* file)
{
    int kind;
    {
        COle2Storage storage(file);
        kind = OleKindOf(storage);
    }
    CString text;
    if (kind == OLE2_KIND_EXCEL) {
        if (!ConvertExcelWorkbook(file, text)) {
            fprintf(stderr, "docprobe: the workbook stream cannot be read\n");
            return 1;
        }
    } else if (kind == OLE2_KIND_POWERPOINT) {
        CPptTextExtractor extractor(file);
        extractor.ExtractPowerPointText(text);
    } else {
        return WordTextCommand(file);
    }
    std::string utf8 = AnsiToUtf8(std::string_view(text.GetString(), (size_t)text.GetLength()));
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}
