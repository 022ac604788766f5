// The XML declaration test over texts written here.
#include "history/XmlDeclaration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(XmlDeclaration, TokensInOrderAfterBlanks)
{
    // A row is declared once the third token is found: the fourth row ends right after "=" and
    // still passes, so neither a value nor the closing "?>" is needed. Tokens that run together,
    // come in another order or stand in capitals fail, as does any byte before the first that is
    // not a blank, a UTF-8 byte order mark included.
    struct Case {
        const char* text;
        bool declared;
    } cases[] = {
        {"<?xml version=\"1.0\"?>", true},
        {"  \r\n\t<?xml version='1.0' encoding='Shift_JIS'?>", true},
        {"<?xml\nversion\t=\n\"1.0\"?>", true},
        {"<?xml  version  =", true},
        {"<?xmlversion=\"1.0\"?>", false},
        {"<?xml encoding='UTF-8' version='1.0'?>", false},
        {"<?XML version=\"1.0\"?>", false},
        {"x<?xml version=\"1.0\"?>", false},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", false},
        {"<?xml version", false},
        {"<?xml", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StartsWithXmlDeclaration((const BYTE*)c.text, (int)strlen(c.text)), c.declared);
    }
    // The length bounds the text; no length, no declaration.
    const char* full = "<?xml version=\"1.0\"?>";
    // "<?xml version=" has 5 + 1 + 7 + 1 = 14 characters, so a length of 13 cuts off the "=".
    EXPECT_FALSE(StartsWithXmlDeclaration((const BYTE*)full, 13));
    EXPECT_TRUE(StartsWithXmlDeclaration((const BYTE*)full, 14));
    EXPECT_FALSE(StartsWithXmlDeclaration((const BYTE*)full, 0));
    EXPECT_FALSE(StartsWithXmlDeclaration((const BYTE*)full, -1));
    EXPECT_FALSE(StartsWithXmlDeclaration(nullptr, 10));
}
