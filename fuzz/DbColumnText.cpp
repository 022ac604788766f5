// Any bytes as typed column lines: every column read has a name of at most
// 135 characters, the required count lies within the columns, and the
// columns' CREATE TABLE text reads again without giving more columns.
#include "database/DbTableDef.h"
#include "database/ui/DbColumnText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CDbTableDef def;
    DbColumnTextResult result = ApplyDbColumnText((const char*)data, size, def);
    if (result == DbColumnTextResult::Unchanged && def.GetColumnCount() != 0)
        std::abort();
    for (int i = 0; i < def.GetColumnCount(); ++i)
        if (std::strlen(def.GetColumn(i)->name) > kDbColumnTextNameMax)
            std::abort();
    if (def.requiredColumns < 0 || def.requiredColumns > def.GetColumnCount())
        std::abort();
    std::string text = (const char*)def.BuildCreateTableText("T");
    CDbTableDef again;
    ApplyDbColumnText(text.data(), text.size(), again);
    if (again.GetColumnCount() > def.GetColumnCount())
        std::abort();
    return 0;
}
