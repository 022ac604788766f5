#include "database/db2/Db2TypeNames.h"

#include "database/DbTableDef.h"

#include <strings.h>

namespace {

// The two-word names are never one token of a typed definition.
const int kLongVarchar = 6;
const int kLongRaw = 8;

} // namespace

int DbTypeCodeFromName(const char* name)
{
    if (!name || !*name)
        return 0;
    for (int code = 1; code <= DB_TYPE_CODE_MAX; ++code) {
        if (code == kLongVarchar || code == kLongRaw)
            continue;
        if (strcasecmp(GetDbTypeNameText(code), name) == 0)
            return code;
    }
    return 0;
}
