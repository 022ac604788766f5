/*
 * Checks DbTypeCodeFromName against a table of names in mixed case, where the two-word names, an
 * unknown name, an empty text and null have to give 0.
 */
#include "database/db2/Db2TypeNames.h"

#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

TEST(Db2TypeNames, NamesGiveTheirCodesWithoutRegardToCase)
{
    // Comes before the first lookup, which compares against GetDbTypeNameText.
    RegisterProgramResources();
    const struct {
        const char* name;
        int code;
    } cases[] = {{"CHAR", 1},       {"varchar2", 4}, {"Long", 5},     {"raw", 7},   {"NUMBER", 17},
                 {"number", 17},    {"date", 20},    {"NCLOB", 49},   {"bfile", 50}, {"LONG VARCHAR", 0},
                 {"LONG RAW", 0},   {"VARCHAR3", 0}, {"", 0},         {"INT", 11},  {"integer", 12}};
    for (const auto& c : cases)
        EXPECT_EQ(DbTypeCodeFromName(c.name), c.code) << c.name;
    EXPECT_EQ(DbTypeCodeFromName(nullptr), 0);
}
