// Records through the layer's ODBC: the Excel driver writing .xls parts of
// 60,000 records (ten columns: five texts, four numbers, one currency), and
// inserts through unixODBC into SQLite ODBC (a private driver list).
#include "platform/odbc/Odbc.h"
#include "platform/win32/DriveTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Handles {
    SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
    bool Open(const std::string& connection, bool dataSource)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLRETURN rc = dataSource ? SQLConnect(dbc, (SQLCHAR*)connection.c_str(), SQL_NTS, (SQLCHAR*)"", SQL_NTS,
                                               (SQLCHAR*)"", SQL_NTS)
                                  : SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0,
                                                     nullptr, SQL_DRIVER_NOPROMPT);
        return SQL_SUCCEEDED(rc) && SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) == SQL_SUCCESS;
    }
    bool Close()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        bool ok = SQLDisconnect(dbc) == SQL_SUCCESS;
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return ok;
    }
};

const char kCreate[] = "CREATE TABLE \"T\"\r\n(\r\n\t\"A\"\tTEXT,\r\n\t\"B\"\tTEXT,\r\n\t\"C\"\tTEXT,\r\n\t\"D\"\tTEXT,"
                       "\r\n\t\"E\"\tTEXT,\r\n\t\"F\"\tNUMBER,\r\n\t\"G\"\tNUMBER,\r\n\t\"H\"\tNUMBER,\r\n\t\"I\"\tNUMBER,"
                       "\r\n\t\"J\"\tCURRENCY\r\n);\r\n";
const char kInsert[] = "INSERT INTO \"T\"(\"A\",\"B\",\"C\",\"D\",\"E\",\"F\",\"G\",\"H\",\"I\",\"J\") "
                       "VALUES(?,?,?,?,?,?,?,?,?,?)";

// The ten values of record i.
void Values(long i, std::vector<std::string>& v)
{
    v.resize(10);
    for (int c = 0; c < 5; ++c)
        v[c] = "text " + std::to_string(i) + " col " + std::to_string(c);
    for (int c = 5; c < 9; ++c)
        v[c] = std::to_string(i * (c + 1));
    v[9] = std::to_string(i % 100000) + ".25";
}

void BindAndInsert(Handles& h, std::vector<std::string>& values, std::vector<SQLLEN>& lengths)
{
    for (size_t c = 0; c < values.size(); ++c) {
        lengths[c] = SQL_NTS;
        SQLBindParameter(h.stmt, (SQLUSMALLINT)(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR,
                         values[c].size() ? values[c].size() : 1, 0, (SQLPOINTER)values[c].c_str(), 0, &lengths[c]);
    }
    SQLExecDirect(h.stmt, (SQLCHAR*)kInsert, SQL_NTS);
}

std::string Folder()
{
    const char* base = getenv("BENCH_DIR");
    std::string folder = std::string(base ? base : "/tmp") + "/corvessa-odbc-bench";
    std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
    if (system(command.c_str()) != 0)
        return std::string();
    return folder;
}

void BM_ExcelDriverRecords(benchmark::State& state)
{
    const long records = state.range(0);
    std::string folder = Folder();
    std::string windowsFolder;
    HostPathToWindowsPath(folder, windowsFolder);
    std::vector<std::string> values;
    std::vector<SQLLEN> lengths(10);
    for (auto _ : state) {
        for (long first = 0, part = 0; first < records; first += 60000, ++part) {
            std::string file = windowsFolder + "\\rec-" + std::to_string(part) + ".xls";
            Handles h;
            if (!h.Open("DRIVER={" ODBC_EXCEL_DRIVER_NAME "};READONLY=FALSE;CREATE_DB=\"" + file + "\";DBQ=" + file,
                        false)) {
                state.SkipWithError("connect failed");
                return;
            }
            SQLExecDirect(h.stmt, (SQLCHAR*)kCreate, SQL_NTS);
            for (long i = first; i < std::min(records, first + 60000); ++i) {
                Values(i, values);
                BindAndInsert(h, values, lengths);
            }
            if (!h.Close()) {
                state.SkipWithError("disconnect failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ExcelDriverRecords)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SqliteOdbcInserts(benchmark::State& state)
{
    const long records = state.range(0);
    std::string folder = Folder();
    FILE* f = fopen((folder + "/odbcinst.ini").c_str(), "w");
    fprintf(f, "[SQLite3]\nDriver=libsqlite3odbc.so\n");
    fclose(f);
    f = fopen((folder + "/odbc.ini").c_str(), "w");
    fprintf(f, "[bench]\nDriver=SQLite3\nDatabase=%s/bench.db\nSyncPragma=OFF\n", folder.c_str());
    fclose(f);
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    std::vector<std::string> values;
    std::vector<SQLLEN> lengths(10);
    for (auto _ : state) {
        Handles h;
        if (!h.Open("bench", true)) {
            state.SkipWithError("connect failed");
            return;
        }
        SQLExecDirect(h.stmt, (SQLCHAR*)"CREATE TABLE \"T\" (A,B,C,D,E,F,G,H,I,J)", SQL_NTS);
        SQLExecDirect(h.stmt, (SQLCHAR*)"BEGIN", SQL_NTS);
        for (long i = 0; i < records; ++i) {
            Values(i, values);
            BindAndInsert(h, values, lengths);
        }
        SQLExecDirect(h.stmt, (SQLCHAR*)"COMMIT", SQL_NTS);
        h.Close();
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_SqliteOdbcInserts)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
}
