// What the layer's driver manager asks of a back end: one connection and
// its statements. Plain types only, so that a back end built over another
// ODBC's headers can include it. Results and values are ODBC 3's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OdbcDiag {
    std::string state; // five characters
    int32_t native = 0;
    std::string text; // code page 932
};

class COdbcDriverStatement {
public:
    virtual ~COdbcDriverStatement() = default;
    virtual int16_t Prepare(const std::string& text) = 0;
    virtual int16_t ExecDirect(const std::string& text) = 0;
    virtual int16_t BindParameter(uint16_t number, int16_t ioType, int16_t valueType, int16_t parameterType,
                                  uint64_t columnSize, int16_t decimalDigits, void* value, int64_t bufferLength,
                                  int64_t* indicator) = 0;
    virtual int16_t ParamData(void** token) = 0;
    virtual int16_t PutData(void* data, int64_t length) = 0;
    virtual int16_t BindCol(uint16_t column, int16_t targetType, void* target, int64_t bufferLength,
                            int64_t* indicator) = 0;
    virtual int16_t Fetch() = 0;
    virtual int16_t FreeStmt(uint16_t option) = 0;
    // The records of the last call.
    virtual std::vector<OdbcDiag> Diagnostics() = 0;
};

class COdbcDriverConnection {
public:
    virtual ~COdbcDriverConnection() = default;
    virtual int16_t AllocStatement(std::unique_ptr<COdbcDriverStatement>& statement) = 0;
    virtual int16_t GetInfo(uint16_t infoType, void* value, int16_t bufferLength, int16_t* stringLength) = 0;
    virtual int16_t Disconnect() = 0;
    virtual std::vector<OdbcDiag> Diagnostics() = 0;
};

// unixODBC (OdbcUnix.cpp). On failure the connection is null and diags say why.
int16_t UnixOdbcDriverConnect(const std::string& connection, std::unique_ptr<COdbcDriverConnection>& out,
                              std::string& completed, std::vector<OdbcDiag>& diags);
int16_t UnixOdbcConnect(const std::string& dataSource, const std::string& user, const std::string& password,
                        std::unique_ptr<COdbcDriverConnection>& out, std::vector<OdbcDiag>& diags);
// attributes: "k=v\0k=v\0\0" (code page 932).
bool UnixOdbcConfigDataSource(uint16_t request, const std::string& driver, const std::string& attributes);
// The driver names of odbcinst.ini (code page 932).
std::vector<std::string> UnixOdbcDriverNames();

// A connection string for a driver on the host: UTF-8, with the Windows
// paths of DBQ and CREATE_DB given as host paths.
std::string MapConnectionPaths(const std::string& connection);

// The Excel driver (ExcelDriver.cpp).
int16_t ExcelDriverConnect(const std::string& connection, std::unique_ptr<COdbcDriverConnection>& out,
                           std::vector<OdbcDiag>& diags);

// Code page 932 to the host's UTF-8 and back (OdbcHostText.cpp).
std::string OdbcTextToHost(const std::string& text);
std::string OdbcTextFromHost(const std::string& text);
