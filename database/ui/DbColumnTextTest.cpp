// Column lines read into a definition: types with and without lengths and
// scales, NOT NULL and the required column count, the name limit, short
// texts, tokens, and CREATE TABLE text applied again.
#include "database/ui/DbColumnText.h"

#include "database/DbTableDef.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Column {
    std::string name;
    int type, length, scale, nullable;
    bool operator==(const Column&) const = default;
};

void PrintTo(const Column& c, std::ostream* os)
{
    *os << c.name << " " << c.type << "(" << c.length << "," << c.scale << ") " << c.nullable;
}

std::vector<Column> Columns(const CDbTableDef& def)
{
    std::vector<Column> out;
    for (int i = 0; i < def.GetColumnCount(); ++i) {
        const CDbColumnDef* c = def.GetColumn(i);
        out.push_back({c->name, c->typeCode, c->length, c->scale, c->nullable});
    }
    return out;
}

DbColumnTextResult Apply(const std::string& text, CDbTableDef& def)
{
    return ApplyDbColumnText(text.data(), text.size(), def);
}

class DbColumnText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterProgramResources(); }
};

} // namespace

TEST_F(DbColumnText, LinesGiveTheirColumns)
{
    const struct {
        const char* text;
        std::vector<Column> columns;
        int required;
    } cases[] = {
        {"A VARCHAR2(10) NOT NULL\r\nB NUMBER(5,2)", {{"A", 4, 10, 0, 0}, {"B", 17, 5, 2, 1}}, 1},
        {"C VARCHAR", {}, 0},
        {"D LONG RAW", {{"D", 8, 0, 0, 1}}, 0},
        {"E LONG VARCHAR", {{"E", 5, 0, 0, 1}}, 0},
        {"F DATE NOT NULL\nG DATE\n\n\nH NUMBER NOT NULL\nI DATE", {{"F", 20, 0, 0, 0}, {"G", 20, 0, 0, 1},
                                                                   {"H", 17, 0, 0, 0}, {"I", 20, 0, 0, 1}}, 3},
        // NOT NULL before the type; an unknown type drops the line.
        {"J NOT NULL char(3)\nK WHATEVER(3)\nL not", {{"J", 1, 3, 0, 0}, {"L", 0, 0, 0, 1}}, 1},
        // A scale only for types that take one; an unclosed length is taken as read.
        {"M CHAR(4,2)\nN NUMBER(7,\nO CHAR(9", {{"M", 1, 4, 0, 1}, {"N", 17, 7, 0, 1}, {"O", 1, 9, 0, 1}}, 0},
        // Quoted names keep their quotes; a line without a type gives nothing.
        {"\"my col\" INT\n'x' RAW(2)\nP\n\"open INT", {{"\"my col\"", 11, 0, 0, 1}, {"'x'", 7, 2, 0, 1}}, 0},
    };
    for (const auto& c : cases) {
        CDbTableDef def;
        EXPECT_EQ(Apply(c.text, def), DbColumnTextResult::Applied) << c.text;
        EXPECT_EQ(Columns(def), c.columns) << c.text;
        EXPECT_EQ(def.requiredColumns, c.required) << c.text;
    }
}

TEST_F(DbColumnText, ANameLongerThan135CharactersStopsTheText)
{
    CDbTableDef def;
    std::string name135(135, 'n'), name136(136, 'n');
    EXPECT_EQ(Apply("A INT\n" + name135 + " INT", def), DbColumnTextResult::Applied);
    ASSERT_EQ(def.GetColumnCount(), 2);
    EXPECT_EQ(std::string(def.GetColumn(1)->name), name135);
    EXPECT_EQ(Apply("A INT\n" + name136 + " INT\nB INT", def), DbColumnTextResult::NameTooLong);
    EXPECT_EQ(Columns(def), (std::vector<Column>{{"A", 11, 0, 0, 1}})) << "the columns before it stay";
}

TEST_F(DbColumnText, TwoCharactersOrFewerKeepTheColumns)
{
    CDbTableDef def;
    ASSERT_EQ(Apply("A INT NOT NULL", def), DbColumnTextResult::Applied);
    for (const char* text : {"", "B", "B\n"}) {
        EXPECT_EQ(Apply(text, def), DbColumnTextResult::Unchanged);
        EXPECT_EQ(Columns(def), (std::vector<Column>{{"A", 11, 0, 0, 0}}));
        EXPECT_EQ(def.requiredColumns, 1);
    }
}

// The look-ahead decides where a line ends: a line longer than it is cut
// there and the rest is read as a line of its own.
TEST_F(DbColumnText, ALineEndsAtTheLookAhead)
{
    std::string first = "A INT" + std::string(kDbColumnTextLookAhead - 7, ' ') + "B ";
    ASSERT_EQ(first.size(), kDbColumnTextLookAhead);
    CDbTableDef def;
    EXPECT_EQ(Apply(first + "X DATE", def), DbColumnTextResult::Applied);
    EXPECT_EQ(Columns(def), (std::vector<Column>{{"A", 11, 0, 0, 1}, {"X", 20, 0, 0, 1}}));
}

TEST_F(DbColumnText, TokensAndNameCharacters)
{
    const char line[] = "  ab_1#(x,'q r' \"s\t\"  '";
    std::vector<std::string> tokens;
    std::string token;
    for (size_t pos = 0; NextDbToken(line, sizeof line - 1, pos, token);)
        tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"ab_1#", "(", "x", ",", "'q r'", "\"s\t\""}));
    for (int c : std::initializer_list<int>{'a', 'Z', '0', '#', '$', '[', '\\', ']', '^', '_', '`', '{', '}', '~', 0x7F, 0xFF, 0x0B,
                            0x0C, 0x0E, 0x19, 0x1B, 0x1F})
        EXPECT_TRUE(IsDbNameChar((unsigned char)c)) << c;
    for (int c : std::initializer_list<int>{' ', '\t', '\n', '\r', '(', ')', ',', '"', '\'', '-', 0x00, 0x1A, '.'})
        EXPECT_FALSE(IsDbNameChar((unsigned char)c)) << c;
    EXPECT_FALSE(IsDbNameStartChar('7'));
    EXPECT_TRUE(IsDbNameStartChar('_'));
}

// CREATE TABLE text applied again gives the columns back; LONG VARCHAR
// comes back as LONG.
TEST_F(DbColumnText, CreateTableTextAppliesAgain)
{
    CDbTableDef def;
    ASSERT_EQ(Apply("ID NUMBER(10) NOT NULL\nNAME VARCHAR2(40)\nPRICE NUMBER(8,2)\nNOTE LONG VARCHAR\n"
                    "PIC LONG RAW\nWHEN DATE NOT NULL",
                    def),
              DbColumnTextResult::Applied);
    std::vector<Column> before = Columns(def);
    ASSERT_EQ(before.size(), 6u);
    before[3].type = 5;
    std::string text = (const char*)def.BuildCreateTableText("T");
    CDbTableDef again;
    EXPECT_EQ(Apply(text, again), DbColumnTextResult::Applied) << text;
    EXPECT_EQ(Columns(again), before) << text;
    EXPECT_EQ(again.requiredColumns, 6);
}
