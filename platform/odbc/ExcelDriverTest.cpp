#include "platform/odbc/BiffWorkbook.h"
#include "platform/odbc/ExcelStatement.h"
#include "platform/odbc/Odbc.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// One ODBC connection, its statement and the last diagnostic.
class Connection {
public:
    Connection()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
    }
    ~Connection()
    {
        Close();
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    SQLRETURN Connect(const std::string& text)
    {
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, out, sizeof out, &outLength,
                                        SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc))
            SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
        else
            m_last = Diag(SQL_HANDLE_DBC, m_dbc);
        return rc;
    }

    SQLRETURN Exec(const std::string& text)
    {
        SQLRETURN rc = SQLExecDirect(m_stmt, (SQLCHAR*)text.c_str(), SQL_NTS);
        if (!SQL_SUCCEEDED(rc))
            m_last = Diag(SQL_HANDLE_STMT, m_stmt);
        return rc;
    }

    // Binds the values as character parameters (null: NULL) and inserts.
    SQLRETURN Insert(const std::string& text, const std::vector<const char*>& values)
    {
        m_lengths.assign(values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            m_lengths[i] = values[i] ? SQL_NTS : SQL_NULL_DATA;
            SQLBindParameter(m_stmt, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 1, 0,
                             (SQLPOINTER)values[i], 0, &m_lengths[i]);
        }
        return Exec(text);
    }

    SQLRETURN Close()
    {
        if (m_stmt) {
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
            m_stmt = nullptr;
            SQLRETURN rc = SQLDisconnect(m_dbc);
            if (!SQL_SUCCEEDED(rc))
                m_last = Diag(SQL_HANDLE_DBC, m_dbc);
            return rc;
        }
        return SQL_SUCCESS;
    }

    const std::string& Last() const { return m_last; }
    SQLHDBC Dbc() const { return m_dbc; }

    static std::string Diag(SQLSMALLINT type, SQLHANDLE handle)
    {
        SQLCHAR state[6] = {};
        SQLCHAR text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length) != SQL_SUCCESS)
            return std::string();
        return std::string((char*)state) + " " + (char*)text;
    }

private:
    SQLHENV m_env = nullptr;
    SQLHDBC m_dbc = nullptr;
    SQLHSTMT m_stmt = nullptr;
    std::vector<SQLLEN> m_lengths;
    std::string m_last;
};

std::string WindowsPath(const std::string& host)
{
    std::string path;
    EXPECT_TRUE(HostPathToWindowsPath(host, path));
    return path;
}

std::string CreateString(const std::string& windowsPath)
{
    return "DRIVER={" ODBC_EXCEL_DRIVER_NAME "};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"" + windowsPath
           + "\";DBQ=" + windowsPath;
}

std::string OpenString(const std::string& windowsPath)
{
    return "DRIVER={" ODBC_EXCEL_DRIVER_NAME "};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;DBQ=" + windowsPath;
}

std::string Sjis(const char* utf8) { return Utf8ToAnsi(utf8); }

// Every sheet as "name" then one tab-separated line per row, numbers as
// repr of their float, with "$" before a currency-formatted one.
const char kXlrdDump[] = R"(import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for sh in book.sheets():
    out.append('[' + sh.name + ']')
    for r in range(sh.nrows):
        cells = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                cells.append(('$' if '#,##0.00' in fmt else '') + repr(cell.value))
            elif cell.ctype == xlrd.XL_CELL_EMPTY:
                cells.append('')
            else:
                cells.append(cell.value)
        out.append('\t'.join(cells))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

std::string XlrdDump(TempDir& dir, const std::string& file)
{
    WriteHostFile(dir.File("dump.py"), kXlrdDump);
    std::string out = dir.File("dump.txt");
    if (RunTool("/usr/bin/python3 '" + dir.File("dump.py") + "' '" + file + "' > '" + out + "' 2>&1") != 0)
        return "xlrd failed: " + ReadHostFile(out);
    return ReadHostFile(out);
}

const char kCreate[] = "CREATE TABLE \"EMP\"\r\n\r\n(\t\"NAME\"\tTEXT,\r\n\t\"AGE\"\tNUMBER,\r\n"
                       "\t\"PAY\"\tCURRENCY\r\n);\r\n";
const char kInsert[] = "INSERT INTO \"EMP\"(\"NAME\",\"AGE\",\"PAY\") VALUES(?,?,?)";

void WriteEmployees(const std::string& windowsPath)
{
    Connection c;
    ASSERT_EQ(c.Connect(CreateString(windowsPath)), SQL_SUCCESS) << c.Last();
    ASSERT_EQ(c.Exec(kCreate), SQL_SUCCESS) << c.Last();
    std::string japanese = Sjis("山田 太郎");
    ASSERT_EQ(c.Insert(kInsert, {japanese.c_str(), "42", "1234.5"}), SQL_SUCCESS) << c.Last();
    ASSERT_EQ(c.Insert(kInsert, {"Smith", "n/a", nullptr}), SQL_SUCCESS) << c.Last();
    ASSERT_EQ(c.Insert(kInsert, {nullptr, "-0.25e1", "0x10"}), SQL_SUCCESS) << c.Last();
    ASSERT_EQ(c.Close(), SQL_SUCCESS) << c.Last();
}
}

TEST(ExcelStatement, TakesWhatTheProgramWritesAndRefusesTheRest)
{
    struct Case {
        const char* text;
        bool ok;
        size_t columns;
    };
    const Case cases[] = {
        {kCreate, true, 3},
        {kInsert, true, 3},
        {"create table t (a text);", true, 1},
        {"CREATE TABLE \"a\"\"b\" (\"x\"\"y\" NUMBER)", true, 1},
        {"CREATE TABLE t (a VARCHAR)", false, 0},
        {"CREATE TABLE t ()", false, 0},
        {"CREATE TABLE \"open (a TEXT)", false, 0},
        {"INSERT INTO t (a, b) VALUES (?)", false, 0},
        {"INSERT INTO t (a) VALUES ('x')", false, 0},
        {"INSERT INTO t (a) VALUES (?) garbage", false, 0},
        {"DROP TABLE t", false, 0},
        {"SELECT * FROM t", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        ExcelStatement s;
        std::string reason;
        EXPECT_EQ(ParseExcelStatement(c.text, s, reason), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(s.columns.size(), c.columns) << c.text;
        else
            EXPECT_FALSE(reason.empty()) << c.text;
    }
    ExcelStatement s;
    std::string reason;
    ASSERT_TRUE(ParseExcelStatement("CREATE TABLE \"a\"\"b\" (\"x\"\"y\" CURRENCY)", s, reason));
    EXPECT_EQ(s.table, "a\"b");
    EXPECT_EQ(s.columns[0], "x\"y");
    EXPECT_EQ(s.types[0], ExcelColumnType::Currency);
    std::string wide = "CREATE TABLE t (";
    for (int i = 0; i < 257; ++i)
        wide += (i ? ",c" : "c") + std::to_string(i) + " TEXT";
    EXPECT_FALSE(ParseExcelStatement(wide + ")", s, reason));
}

TEST(BiffWorkbook, StringsSplitOverContinuationsReadBack)
{
    // Texts long enough to cross the 8,224-byte records, wide and narrow,
    // and many short ones so that headers meet record ends.
    CBiffWorkbook book;
    BiffSheet sheet;
    sheet.name = u"\u8868";
    std::vector<std::u16string> texts;
    texts.push_back(std::u16string(20000, u'\u3042'));
    texts.push_back(std::u16string(9000, u'x'));
    for (int i = 0; i < 3000; ++i)
        texts.push_back(AnsiToWide("t" + std::to_string(i * 7919)) + (i % 3 ? u"\u00E9" : u"\u6F22"));
    for (size_t i = 0; i < texts.size(); ++i) {
        BiffRow row;
        row.index = (uint32_t)i;
        BiffCell text;
        text.column = 0;
        text.text = book.AddString(texts[i]);
        BiffCell number;
        number.kind = i % 2 ? BiffCell::Currency : BiffCell::Number;
        number.column = 3;
        number.number = (double)i / 4;
        row.cells = {text, number};
        sheet.rows.push_back(row);
    }
    book.sheets.push_back(sheet);
    std::vector<uint8_t> stream;
    ASSERT_TRUE(book.Write(stream));

    CBiffWorkbook back;
    ASSERT_TRUE(back.Read(stream.data(), stream.size()));
    ASSERT_EQ(back.sheets.size(), 1u);
    ASSERT_EQ(back.sheets[0].rows.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const BiffRow& row = back.sheets[0].rows[i];
        ASSERT_EQ(row.cells.size(), 2u);
        EXPECT_EQ(back.GetString(row.cells[0].text), texts[i]) << i;
        EXPECT_EQ(row.cells[1].kind, i % 2 ? BiffCell::Currency : BiffCell::Number);
        EXPECT_EQ(row.cells[1].number, (double)i / 4);
    }
    // Every cut of the stream is refused, never read past.
    for (size_t cut : {size_t(0), size_t(20), stream.size() / 2, stream.size() - 1}) {
        std::vector<uint8_t> part(stream.begin(), stream.begin() + (ptrdiff_t)cut);
        EXPECT_FALSE(back.Read(part.data(), part.size())) << cut;
    }
}

TEST(ExcelDriver, WorkbooksReadInXlrdGnumericAndLibreOffice)
{
    TempDir dir;
    std::string file = dir.File("rec.xls");
    WriteEmployees(WindowsPath(file));
    EXPECT_EQ(XlrdDump(dir, file), "[EMP]\nNAME\tAGE\tPAY\n山田 太郎\t42.0\t$1234.5\nSmith\tn/a\t\n\t-2.5\t0x10\n");

    // Values as the cells' formats show them.
    ASSERT_EQ(RunTool("ssconvert -O format=preserve --export-type=Gnumeric_stf:stf_assistant '" + file + "' '"
                      + dir.File("g.csv") + "' > /dev/null 2>&1"),
              0);
    EXPECT_EQ(ReadHostFile(dir.File("g.csv")),
              "NAME,AGE,PAY\n\"山田 太郎\",42,\"¥1,234.50\"\nSmith,n/a,\n,\u22122.5,0x10\n");

    std::string profile = dir.File("lo-profile");
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && soffice -env:UserInstallation=file://" + profile
                      + " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir '"
                      + dir.File("lo") + "' '" + file + "' > /dev/null 2>&1"),
              0);
    std::string libre = ReadHostFile(dir.File("lo/rec.csv"));
    EXPECT_NE(libre.find("NAME,AGE,PAY"), std::string::npos) << libre;
    EXPECT_NE(libre.find("山田 太郎,42,"), std::string::npos) << libre;
    EXPECT_NE(libre.find("1,234.50"), std::string::npos) << libre;
}

TEST(ExcelDriver, AddsSheetsOnlyToItsOwnWorkbooksAndNeverWritesOverAFile)
{
    TempDir dir;
    std::string file = dir.File("rec.xls");
    std::string path = WindowsPath(file);
    WriteEmployees(path);

    {
        // The second table of the same file: connected without CREATE_DB.
        Connection c;
        ASSERT_EQ(c.Connect(OpenString(path)), SQL_SUCCESS) << c.Last();
        ASSERT_EQ(c.Exec("CREATE TABLE \"DEPT\" (\"ID\" NUMBER)"), SQL_SUCCESS) << c.Last();
        ASSERT_EQ(c.Insert("INSERT INTO \"DEPT\"(\"ID\") VALUES(?)", {"7"}), SQL_SUCCESS) << c.Last();
        // A table of the same name is refused; rows go only to new tables.
        EXPECT_EQ(c.Exec("CREATE TABLE \"dept\" (\"X\" TEXT)"), SQL_ERROR);
        EXPECT_NE(c.Last().find("42S01"), std::string::npos) << c.Last();
        EXPECT_EQ(c.Insert(kInsert, {"a", "1", "2"}), SQL_ERROR);
        ASSERT_EQ(c.Close(), SQL_SUCCESS) << c.Last();
    }
    EXPECT_EQ(XlrdDump(dir, file),
              "[EMP]\nNAME\tAGE\tPAY\n山田 太郎\t42.0\t$1234.5\nSmith\tn/a\t\n\t-2.5\t0x10\n[DEPT]\nID\n7.0\n");

    // CREATE_DB over an existing file, a workbook of another writer, a
    // missing file and the default read-only connection.
    std::string foreign = dir.File("foreign.xls");
    ASSERT_EQ(RunTool("/usr/bin/python3 -c \"import xlwt; b = xlwt.Workbook(); b.add_sheet('S').write(0, 0, 'x'); "
                      "b.save('" + foreign + "')\""),
              0);
    std::string foreignBytes = ReadHostFile(foreign);
    std::string ownBytes = ReadHostFile(file);
    struct Case {
        std::string connection;
        const char* state;
    };
    const Case cases[] = {
        {CreateString(path), "08001"},
        {OpenString(WindowsPath(foreign)), "08001"},
        {CreateString(WindowsPath(foreign)), "08001"},
        {OpenString(WindowsPath(dir.File("none.xls"))), "08001"},
        {OpenString(WindowsPath(dir.File("no/such/folder.xls"))), "08001"},
    };
    for (const Case& k : cases) {
        Connection c;
        EXPECT_EQ(c.Connect(k.connection), SQL_ERROR) << k.connection;
        EXPECT_EQ(c.Last().substr(0, 5), k.state) << k.connection << ": " << c.Last();
    }
    {
        Connection c;
        ASSERT_EQ(c.Connect("DRIVER={" ODBC_EXCEL_DRIVER_NAME "};DBQ=" + path), SQL_SUCCESS) << c.Last();
        EXPECT_EQ(c.Exec("CREATE TABLE \"NEW\" (\"A\" TEXT)"), SQL_ERROR);
        EXPECT_EQ(c.Close(), SQL_SUCCESS);
    }
    EXPECT_EQ(ReadHostFile(foreign), foreignBytes);
    EXPECT_EQ(ReadHostFile(file), ownBytes);
}

TEST(ExcelDriver, LimitsOfTheFormatFailTheInsertWithADiagnostic)
{
    TempDir dir;
    std::string path = WindowsPath(dir.File("big.xls"));
    Connection c;
    ASSERT_EQ(c.Connect(CreateString(path)), SQL_SUCCESS) << c.Last();
    ASSERT_EQ(c.Exec("CREATE TABLE \"T\" (\"A\" TEXT)"), SQL_SUCCESS) << c.Last();
    std::string longest(32767, 'a');
    std::string tooLong(32768, 'a');
    EXPECT_EQ(c.Insert("INSERT INTO \"T\"(\"A\") VALUES(?)", {longest.c_str()}), SQL_SUCCESS) << c.Last();
    EXPECT_EQ(c.Insert("INSERT INTO \"T\"(\"A\") VALUES(?)", {tooLong.c_str()}), SQL_ERROR);
    EXPECT_EQ(c.Last().substr(0, 5), "22001") << c.Last();
    // The names row and 65,535 records fill the sheet.
    for (int i = 1; i < 65535; ++i)
        ASSERT_EQ(c.Insert("INSERT INTO \"T\"(\"A\") VALUES(?)", {"r"}), SQL_SUCCESS) << i;
    EXPECT_EQ(c.Insert("INSERT INTO \"T\"(\"A\") VALUES(?)", {"r"}), SQL_ERROR);
    EXPECT_NE(c.Last().find("65,536"), std::string::npos) << c.Last();
    EXPECT_EQ(c.Close(), SQL_SUCCESS) << c.Last();
    EXPECT_EQ(XlrdDump(dir, dir.File("big.xls")).size(), strlen("[T]\nA\n") + 32768 + 65534 * 2);
}

TEST(ExcelDriver, AFullDiskLeavesNoWorkbook)
{
    TempDir dir;
    std::string file = dir.File("full.xls");
    std::string path = WindowsPath(file);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file may grow to 64 KB: the disk is full past it.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        Connection c;
        if (c.Connect(CreateString(path)) != SQL_SUCCESS || c.Exec("CREATE TABLE \"T\" (\"A\" TEXT)") != SQL_SUCCESS)
            _exit(2);
        for (int i = 0; i < 20000; ++i) {
            std::string value = "value " + std::to_string(i);
            if (c.Insert("INSERT INTO \"T\"(\"A\") VALUES(?)", {value.c_str()}) != SQL_SUCCESS)
                _exit(3);
        }
        SQLRETURN rc = c.Close();
        _exit(rc == SQL_ERROR && c.Last().find("could not be written") != std::string::npos ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(HostFileExists(file));
    EXPECT_EQ(RunTool("test -z \"$(ls -A '" + dir.Path() + "')\""), 0);
}
