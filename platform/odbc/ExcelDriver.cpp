// The Excel driver: a connection is one workbook, held in memory and
// written at disconnect through the layer's structured storage (a temporary
// file that takes the name only when every write succeeded).
#include "platform/odbc/BiffWorkbook.h"
#include "platform/odbc/CompoundStreamReader.h"
#include "platform/odbc/ExcelStatement.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/OdbcConnectionString.h"
#include "platform/odbc/OdbcDriver.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "platform/win32/StructuredStorage.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kPrefix[] = "[Excel driver] ";
// Workbooks read back are at most this big.
const uint64_t kMostWorkbookFile = 1ull << 31;

OdbcDiag Diag(const char* state, const std::string& text)
{
    OdbcDiag d;
    d.state = state;
    d.text = kPrefix + text;
    return d;
}

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// A number as a NUMBER or CURRENCY column takes it: optional sign, digits
// with at most one point, an optional exponent; nothing else around it.
bool ParseCellNumber(const std::string& text, double& out)
{
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return false;
    std::string t = text.substr(b, e - b + 1);
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            ++digits;
        else if (t[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        size_t exponent = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    if (i != t.size())
        return false;
    char* end = nullptr;
    double v = strtod(t.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

struct Table {
    std::u16string name; // the table's own name
    size_t sheet = 0;
    std::vector<std::u16string> columns;
    std::vector<ExcelColumnType> types;
};

class ExcelConnection;

class ExcelStatementHandle : public COdbcDriverStatement {
public:
    explicit ExcelStatementHandle(ExcelConnection& connection) : m_connection(connection) {}

    int16_t Prepare(const std::string& text) override;
    int16_t ExecDirect(const std::string& text) override;
    int16_t BindParameter(uint16_t number, int16_t, int16_t valueType, int16_t, uint64_t, int16_t, void* value,
                          int64_t bufferLength, int64_t* indicator) override
    {
        m_diags.clear();
        if (number == 0 || number > kBiffMostColumns)
            return Error("07009", "Invalid parameter number.");
        if (valueType != SQL_C_CHAR)
            return Error("HYC00", "Parameters are taken as character data only.");
        if (m_bindings.size() < number)
            m_bindings.resize(number);
        Binding& b = m_bindings[number - 1];
        b.bound = true;
        b.value = static_cast<const char*>(value);
        b.bufferLength = bufferLength;
        b.indicator = indicator;
        return SQL_SUCCESS;
    }
    int16_t ParamData(void**) override { return Error("HY010", "No data is asked for at execution."); }
    int16_t PutData(void*, int64_t) override { return Error("HY010", "No data is asked for at execution."); }
    int16_t BindCol(uint16_t, int16_t, void*, int64_t, int64_t*) override
    {
        return Error("IM001", "The driver writes workbooks only; nothing is read back.");
    }
    int16_t Fetch() override { return Error("24000", "No result set."); }
    int16_t FreeStmt(uint16_t option) override
    {
        m_diags.clear();
        if (option == SQL_RESET_PARAMS)
            m_bindings.clear();
        return SQL_SUCCESS;
    }
    std::vector<OdbcDiag> Diagnostics() override { return m_diags; }

    int16_t Error(const char* state, const std::string& text)
    {
        m_diags.clear();
        m_diags.push_back(Diag(state, text));
        return SQL_ERROR;
    }

private:
    struct Binding {
        bool bound = false;
        const char* value = nullptr;
        int64_t bufferLength = 0;
        int64_t* indicator = nullptr;
    };

    // The parsed text, kept while the same text comes again.
    bool Parse(const std::string& text)
    {
        if (m_parsedOk && text == m_parsedText)
            return true;
        std::string reason;
        m_parsedOk = ParseExcelStatement(text, m_parsed, reason);
        m_parsedText = text;
        if (!m_parsedOk)
            Error("42000", reason);
        return m_parsedOk;
    }

    int16_t Insert();

    ExcelConnection& m_connection;
    std::vector<Binding> m_bindings;
    std::string m_parsedText;
    ExcelStatement m_parsed;
    bool m_parsedOk = false;
    std::vector<OdbcDiag> m_diags;
    std::vector<size_t> m_columnMap;
    const Table* m_mappedFor = nullptr;
};

class ExcelConnection : public COdbcDriverConnection {
public:
    ExcelConnection(std::string windowsPath, std::string hostPath, bool readOnly, bool namesRow)
        : m_windowsPath(std::move(windowsPath)), m_hostPath(std::move(hostPath)), m_readOnly(readOnly),
          m_namesRow(namesRow)
    {
    }

    int16_t AllocStatement(std::unique_ptr<COdbcDriverStatement>& statement) override
    {
        m_diags.clear();
        statement = std::make_unique<ExcelStatementHandle>(*this);
        return SQL_SUCCESS;
    }

    int16_t GetInfo(uint16_t infoType, void* value, int16_t bufferLength, int16_t* stringLength) override
    {
        m_diags.clear();
        const char* text = nullptr;
        switch (infoType) {
        case SQL_NEED_LONG_DATA_LEN:
            text = "N";
            break;
        case SQL_DRIVER_NAME:
            text = "excel";
            break;
        case SQL_DBMS_NAME:
            text = "EXCEL";
            break;
        default:
            m_diags.push_back(Diag("HY096", "Information type out of range."));
            return SQL_ERROR;
        }
        size_t n = strlen(text);
        if (stringLength)
            *stringLength = (int16_t)n;
        if (value && bufferLength > 0) {
            size_t copy = std::min<size_t>(n, (size_t)bufferLength - 1);
            memcpy(value, text, copy);
            static_cast<char*>(value)[copy] = 0;
        }
        return SQL_SUCCESS;
    }

    int16_t Disconnect() override
    {
        m_diags.clear();
        if (!m_dirty)
            return SQL_SUCCESS;
        m_dirty = false;
        std::vector<uint8_t> stream;
        if (!m_book.Write(stream)) {
            m_diags.push_back(Diag("HY000", "The workbook is larger than the format holds; it was not written."));
            return SQL_ERROR;
        }
        std::u16string wide = AnsiToWide(m_windowsPath);
        IStorage* storage = nullptr;
        HRESULT hr = StgCreateDocfile((LPCWSTR)wide.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0,
                                      &storage);
        IStream* out = nullptr;
        if (SUCCEEDED(hr))
            hr = storage->CreateStream((LPCWSTR)u"Workbook", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                       &out);
        for (size_t at = 0; SUCCEEDED(hr) && at < stream.size();) {
            ULONG n = (ULONG)std::min<size_t>(stream.size() - at, 1 << 20);
            ULONG written = 0;
            hr = out->Write(stream.data() + at, n, &written);
            at += written;
        }
        if (out)
            out->Release();
        if (SUCCEEDED(hr))
            hr = storage->Commit(STGC_DEFAULT);
        if (storage)
            storage->Release();
        if (FAILED(hr)) {
            char text[160];
            snprintf(text, sizeof text, "The workbook could not be written (error 0x%08X); no file was left.",
                     (unsigned)hr);
            m_diags.push_back(Diag("HY000", text));
            return SQL_ERROR;
        }
        return SQL_SUCCESS;
    }

    std::vector<OdbcDiag> Diagnostics() override { return m_diags; }

    bool Load(std::string& reason)
    {
        FILE* f = fopen(m_hostPath.c_str(), "rb");
        if (!f) {
            reason = "The workbook could not be opened.";
            return false;
        }
        struct stat st;
        if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > kMostWorkbookFile) {
            fclose(f);
            reason = "The file is not a workbook this driver wrote; it is left as it is.";
            return false;
        }
        std::vector<uint8_t> file((size_t)st.st_size);
        size_t got = file.empty() ? 0 : fread(file.data(), 1, file.size(), f);
        fclose(f);
        std::vector<uint8_t> stream;
        if (got != file.size() || !ReadCompoundStream(file.data(), file.size(), u"Workbook", stream)
            || !m_book.Read(stream.data(), stream.size())) {
            reason = "The file is not a workbook this driver wrote; it is left as it is.";
            return false;
        }
        return true;
    }

    int16_t CreateTable(const ExcelStatement& statement, std::vector<OdbcDiag>& diags)
    {
        if (m_readOnly) {
            diags.push_back(Diag("HY000", "The workbook is open read-only."));
            return SQL_ERROR;
        }
        std::u16string name = AnsiToWide(statement.table);
        for (const Table& t : m_tables) {
            if (SameName(t.name, name)) {
                diags.push_back(Diag("42S01", "Table '" + statement.table + "' already exists."));
                return SQL_ERROR;
            }
        }
        std::u16string sheetName = SheetNameFor(name);
        if (SheetTaken(sheetName)) {
            // A name cut or cleaned into another sheet's gets a number.
            std::u16string base = sheetName.substr(0, 27);
            for (int n = 2; n < 10000 && SheetTaken(sheetName); ++n) {
                std::u16string suffix = AnsiToWide("(" + std::to_string(n) + ")");
                sheetName = base.substr(0, 31 - suffix.size()) + suffix;
            }
            if (SheetTaken(sheetName)) {
                diags.push_back(Diag("42S01", "Table '" + statement.table + "' already exists."));
                return SQL_ERROR;
            }
        }
        Table table;
        table.name = name;
        table.sheet = m_book.sheets.size();
        table.types = statement.types;
        for (const std::string& c : statement.columns)
            table.columns.push_back(AnsiToWide(c));
        BiffSheet sheet;
        sheet.name = sheetName;
        if (m_namesRow) {
            BiffRow row;
            row.index = 0;
            for (size_t i = 0; i < table.columns.size(); ++i) {
                BiffCell cell;
                cell.column = (uint16_t)i;
                cell.kind = BiffCell::Text;
                cell.text = m_book.AddString(table.columns[i].substr(0, kBiffMostCellText));
                row.cells.push_back(cell);
            }
            sheet.rows.push_back(std::move(row));
        }
        m_book.sheets.push_back(std::move(sheet));
        m_tables.push_back(std::move(table));
        m_dirty = true;
        return SQL_SUCCESS;
    }

    const Table* FindTable(const std::string& name) const
    {
        std::u16string wide = AnsiToWide(name);
        for (const Table& t : m_tables) {
            if (SameName(t.name, wide))
                return &t;
        }
        return nullptr;
    }

    bool IsSheetName(const std::string& name) const
    {
        std::u16string wide = AnsiToWide(name);
        for (const BiffSheet& sheet : m_book.sheets) {
            if (SameName(sheet.name, wide))
                return true;
        }
        return false;
    }

    // Adds one record; cells are UTF-16 texts, null for NULL.
    int16_t AddRow(const Table& table, const std::vector<const std::string*>& values, std::vector<OdbcDiag>& diags)
    {
        if (m_readOnly) {
            diags.push_back(Diag("HY000", "The workbook is open read-only."));
            return SQL_ERROR;
        }
        BiffSheet& sheet = m_book.sheets[table.sheet];
        size_t next = std::max<size_t>(sheet.RowCount(), m_namesRow ? 1 : 0);
        if (next >= kBiffMostRows) {
            diags.push_back(Diag("HY000", "The sheet is full: a sheet holds 65,536 rows."));
            return SQL_ERROR;
        }
        BiffRow row;
        row.index = (uint32_t)next;
        for (size_t i = 0; i < values.size(); ++i) {
            if (!values[i])
                continue;
            BiffCell cell;
            cell.column = (uint16_t)i;
            double number;
            if (table.types[i] != ExcelColumnType::Text && ParseCellNumber(*values[i], number)) {
                cell.kind = table.types[i] == ExcelColumnType::Currency ? BiffCell::Currency : BiffCell::Number;
                cell.number = number;
            } else {
                std::u16string text = AnsiToWide(*values[i]);
                if (text.size() > kBiffMostCellText) {
                    diags.push_back(Diag("22001", "A cell holds at most 32,767 characters; the value has "
                                                      + std::to_string(text.size()) + "."));
                    return SQL_ERROR;
                }
                cell.kind = BiffCell::Text;
                cell.text = m_book.AddString(text);
            }
            row.cells.push_back(cell);
        }
        sheet.rows.push_back(std::move(row));
        m_dirty = true;
        return SQL_SUCCESS;
    }

    std::vector<OdbcDiag> m_diags;

private:
    bool SheetTaken(const std::u16string& name) const
    {
        for (const BiffSheet& sheet : m_book.sheets) {
            if (SameName(sheet.name, name))
                return true;
        }
        return false;
    }

    // At most 31 characters, none of []:*?/\.
    static std::u16string SheetNameFor(const std::u16string& table)
    {
        std::u16string name;
        for (char16_t c : table) {
            if (name.size() == 31)
                break;
            bool bad = c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\'
                       || c < 0x20;
            name.push_back(bad ? u'_' : c);
        }
        if (name.empty())
            name = u"Sheet";
        return name;
    }

    std::string m_windowsPath;
    std::string m_hostPath;
    bool m_readOnly;
    bool m_namesRow;
    bool m_dirty = false;
    CBiffWorkbook m_book;
    std::vector<Table> m_tables;
};

int16_t ExcelStatementHandle::Prepare(const std::string& text)
{
    m_diags.clear();
    if (!Parse(text))
        return SQL_ERROR;
    if (m_parsed.kind == ExcelStatement::Kind::Insert && !m_connection.FindTable(m_parsed.table))
        return Error("42S02", "Table '" + m_parsed.table + "' not found.");
    return SQL_SUCCESS;
}

int16_t ExcelStatementHandle::ExecDirect(const std::string& text)
{
    m_diags.clear();
    if (!Parse(text))
        return SQL_ERROR;
    if (m_parsed.kind == ExcelStatement::Kind::Create) {
        m_mappedFor = nullptr;
        return m_connection.CreateTable(m_parsed, m_diags);
    }
    return Insert();
}

int16_t ExcelStatementHandle::Insert()
{
    const Table* table = m_connection.FindTable(m_parsed.table);
    if (!table) {
        if (m_connection.IsSheetName(m_parsed.table))
            return Error("HY000", "Rows are added only to a table created in this connection.");
        return Error("42S02", "Table '" + m_parsed.table + "' not found.");
    }
    if (m_mappedFor != table) {
        m_columnMap.clear();
        for (const std::string& name : m_parsed.columns) {
            std::u16string wide = AnsiToWide(name);
            size_t found = table->columns.size();
            for (size_t i = 0; i < table->columns.size(); ++i) {
                if (SameName(table->columns[i], wide)) {
                    found = i;
                    break;
                }
            }
            if (found == table->columns.size())
                return Error("42S22", "Field '" + name + "' not found.");
            m_columnMap.push_back(found);
        }
        m_mappedFor = table;
    }
    if (m_bindings.size() < m_columnMap.size())
        return Error("07002", "COUNT field incorrect: a parameter is not bound.");
    std::vector<std::string> texts(m_columnMap.size());
    std::vector<const std::string*> values(table->columns.size(), nullptr);
    for (size_t i = 0; i < m_columnMap.size(); ++i) {
        const Binding& b = m_bindings[i];
        if (!b.bound)
            return Error("07002", "COUNT field incorrect: a parameter is not bound.");
        int64_t length = b.indicator ? *b.indicator : SQL_NTS;
        if (length == SQL_NULL_DATA || !b.value)
            continue;
        if (length == SQL_NTS)
            length = (int64_t)strnlen(b.value, b.bufferLength > 0 ? (size_t)b.bufferLength : (size_t)-1);
        else if (length < 0)
            return Error("HY090", "Invalid string or buffer length.");
        texts[i].assign(b.value, (size_t)length);
        // A trailing terminator counted in the length is no character.
        while (!texts[i].empty() && texts[i].back() == '\0')
            texts[i].pop_back();
        values[m_columnMap[i]] = &texts[i];
    }
    return m_connection.AddRow(*table, values, m_diags);
}

bool FolderExists(const std::string& hostPath)
{
    size_t slash = hostPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsTrue(const OdbcAttribute* a, bool byDefault)
{
    if (!a)
        return byDefault;
    return strcasecmp(a->value.c_str(), "TRUE") == 0 || strcasecmp(a->value.c_str(), "YES") == 0
           || a->value == "1";
}
}

int16_t ExcelDriverConnect(const std::string& connection, std::unique_ptr<COdbcDriverConnection>& out,
                           std::vector<OdbcDiag>& diags)
{
    std::vector<OdbcAttribute> attributes = ParseConnectionString(connection);
    const OdbcAttribute* dbq = FindAttribute(attributes, "DBQ");
    const OdbcAttribute* create = FindAttribute(attributes, "CREATE_DB");
    std::string windowsPath = create ? create->value : dbq ? dbq->value : std::string();
    if (windowsPath.empty()) {
        diags.push_back(Diag("08001", "No workbook is named (DBQ)."));
        return SQL_ERROR;
    }
    MappedPath mapped;
    if (!MapWindowsPath(windowsPath.c_str(), mapped) || mapped.kind != PathKind::File) {
        diags.push_back(Diag("08001", "'" + windowsPath + "' is not a valid path."));
        return SQL_ERROR;
    }
    if (!FolderExists(mapped.hostPath)) {
        diags.push_back(Diag("08001", "The folder of '" + windowsPath + "' does not exist."));
        return SQL_ERROR;
    }
    const bool readOnly = IsTrue(FindAttribute(attributes, "READONLY"), true);
    const bool namesRow = IsTrue(FindAttribute(attributes, "FIRSTROWHASNAMES"), true);
    auto c = std::make_unique<ExcelConnection>(windowsPath, mapped.hostPath, readOnly, namesRow);
    struct stat st;
    const bool exists = lstat(mapped.hostPath.c_str(), &st) == 0;
    if (create) {
        if (exists) {
            diags.push_back(Diag("08001", "'" + windowsPath + "' exists; a new workbook is not written over it."));
            return SQL_ERROR;
        }
    } else {
        if (!exists) {
            diags.push_back(Diag("08001", "'" + windowsPath + "' does not exist."));
            return SQL_ERROR;
        }
        std::string reason;
        if (!c->Load(reason)) {
            diags.push_back(Diag("08001", reason));
            return SQL_ERROR;
        }
    }
    out = std::move(c);
    return SQL_SUCCESS;
}
