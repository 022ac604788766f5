// The statements the Excel driver takes:
//   CREATE TABLE "name" ( "column" TEXT|NUMBER|CURRENCY, ... ) [;]
//   INSERT INTO "name" ( "column", ... ) VALUES ( ?, ... ) [;]
// Names are in double quotes ("" inside stands for one) or plain words;
// keywords compare without case. Anything else is refused.
#pragma once

#include <string>
#include <vector>

enum class ExcelColumnType { Text, Number, Currency };

struct ExcelStatement {
    enum class Kind { Create, Insert } kind = Kind::Create;
    std::string table;
    std::vector<std::string> columns;
    std::vector<ExcelColumnType> types; // Create only
};

// false with a reason (code page 932) when the text is none of the two.
bool ParseExcelStatement(const std::string& text, ExcelStatement& out, std::string& reason);
