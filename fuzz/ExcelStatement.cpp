// Any text as a statement for the Excel driver: parsed or refused with a
// reason, never read past.
#include "platform/odbc/ExcelStatement.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    ExcelStatement statement;
    std::string reason;
    if (ParseExcelStatement(text, statement, reason)) {
        if (statement.columns.empty() || statement.table.empty())
            abort();
        if (statement.kind == ExcelStatement::Kind::Create && statement.types.size() != statement.columns.size())
            abort();
    } else if (reason.empty()) {
        abort();
    }
    return 0;
}
