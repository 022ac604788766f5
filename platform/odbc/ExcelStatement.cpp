#include "platform/odbc/ExcelStatement.h"

#include <strings.h>

#include <cstring>

namespace {

// Column and statement limits of a worksheet.
const size_t kMostColumns = 256;
const size_t kMostName = 4096;

class Lexer {
public:
    explicit Lexer(const std::string& text) : m_text(text) {}

    void Skip()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r'
                                        || m_text[m_at] == '\n'))
            ++m_at;
    }

    bool Keyword(const char* word)
    {
        Skip();
        size_t n = strlen(word);
        if (m_text.size() - m_at < n || strncasecmp(m_text.c_str() + m_at, word, n) != 0)
            return false;
        if (m_at + n < m_text.size() && IsWordChar(m_text[m_at + n]))
            return false;
        m_at += n;
        return true;
    }

    bool Symbol(char c)
    {
        Skip();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool Name(std::string& out)
    {
        Skip();
        out.clear();
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            size_t i = m_at + 1;
            for (;;) {
                if (i >= m_text.size())
                    return false;
                if (m_text[i] == '"') {
                    if (i + 1 < m_text.size() && m_text[i + 1] == '"') {
                        out += '"';
                        i += 2;
                        continue;
                    }
                    break;
                }
                out += m_text[i++];
                if (out.size() > kMostName)
                    return false;
            }
            m_at = i + 1;
            return !out.empty();
        }
        size_t i = m_at;
        while (i < m_text.size() && IsWordChar(m_text[i]))
            ++i;
        if (i == m_at || i - m_at > kMostName)
            return false;
        out = m_text.substr(m_at, i - m_at);
        m_at = i;
        return true;
    }

    bool AtEnd()
    {
        Symbol(';');
        Skip();
        return m_at == m_text.size();
    }

private:
    static bool IsWordChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
               || c == '#' || (unsigned char)c >= 0x80;
    }

    const std::string& m_text;
    size_t m_at = 0;
};

bool Fail(std::string& reason, const char* text)
{
    reason = text;
    return false;
}
}

bool ParseExcelStatement(const std::string& text, ExcelStatement& out, std::string& reason)
{
    out = ExcelStatement();
    Lexer lex(text);
    if (lex.Keyword("CREATE")) {
        out.kind = ExcelStatement::Kind::Create;
        if (!lex.Keyword("TABLE") || !lex.Name(out.table) || !lex.Symbol('('))
            return Fail(reason, "Syntax error in CREATE TABLE statement.");
        do {
            std::string column;
            if (!lex.Name(column))
                return Fail(reason, "Syntax error in field definition.");
            ExcelColumnType type;
            if (lex.Keyword("TEXT"))
                type = ExcelColumnType::Text;
            else if (lex.Keyword("NUMBER"))
                type = ExcelColumnType::Number;
            else if (lex.Keyword("CURRENCY"))
                type = ExcelColumnType::Currency;
            else
                return Fail(reason, "Syntax error in field definition: unknown type.");
            out.columns.push_back(std::move(column));
            out.types.push_back(type);
            if (out.columns.size() > kMostColumns)
                return Fail(reason, "Too many fields defined: a sheet holds at most 256 columns.");
        } while (lex.Symbol(','));
        if (!lex.Symbol(')') || !lex.AtEnd())
            return Fail(reason, "Syntax error in CREATE TABLE statement.");
        return true;
    }
    if (lex.Keyword("INSERT")) {
        out.kind = ExcelStatement::Kind::Insert;
        if (!lex.Keyword("INTO") || !lex.Name(out.table) || !lex.Symbol('('))
            return Fail(reason, "Syntax error in INSERT INTO statement.");
        do {
            std::string column;
            if (!lex.Name(column))
                return Fail(reason, "Syntax error in INSERT INTO statement.");
            out.columns.push_back(std::move(column));
            if (out.columns.size() > kMostColumns)
                return Fail(reason, "Too many fields: a sheet holds at most 256 columns.");
        } while (lex.Symbol(','));
        if (!lex.Symbol(')') || !lex.Keyword("VALUES") || !lex.Symbol('('))
            return Fail(reason, "Syntax error in INSERT INTO statement.");
        size_t values = 0;
        do {
            if (!lex.Symbol('?'))
                return Fail(reason, "Only parameter markers are taken as values.");
            ++values;
        } while (lex.Symbol(','));
        if (!lex.Symbol(')') || !lex.AtEnd())
            return Fail(reason, "Syntax error in INSERT INTO statement.");
        if (values != out.columns.size())
            return Fail(reason, "Number of query values and destination fields are not the same.");
        return true;
    }
    return Fail(reason, "Only CREATE TABLE and INSERT INTO statements are taken.");
}
