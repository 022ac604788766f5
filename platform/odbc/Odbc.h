// The layer's ODBC: the driver manager calls and the installer calls, with
// the values of ODBC 3. A connection goes to one of two back ends:
// - the layer's own Excel driver, for the driver name
//   "MICROSOFT EXCEL DRIVER (*.XLS)" in a connection string (ExcelDriver.h);
// - unixODBC's driver manager for every other driver and data source, with
//   texts converted between code page 932 and UTF-8 and the paths of DBQ and
//   CREATE_DB mapped through the drive table.
// Texts are code page 932; every call is made on one thread.
#pragma once

#include "platform/win32/Win32Types.h"

typedef unsigned char SQLCHAR;
typedef int16_t SQLSMALLINT;
typedef uint16_t SQLUSMALLINT;
typedef int32_t SQLINTEGER;
typedef uint32_t SQLUINTEGER;
typedef int64_t SQLLEN;
typedef uint64_t SQLULEN;
typedef SQLSMALLINT SQLRETURN;
typedef void* SQLPOINTER;
typedef void* SQLHANDLE;
typedef SQLHANDLE SQLHENV;
typedef SQLHANDLE SQLHDBC;
typedef SQLHANDLE SQLHSTMT;
typedef HWND SQLHWND;

// Results.
#define SQL_SUCCESS 0
#define SQL_SUCCESS_WITH_INFO 1
#define SQL_NEED_DATA 99
#define SQL_NO_DATA 100
#define SQL_ERROR (-1)
#define SQL_INVALID_HANDLE (-2)
#define SQL_SUCCEEDED(rc) (((rc) & (~1)) == 0)

// Handles.
#define SQL_HANDLE_ENV 1
#define SQL_HANDLE_DBC 2
#define SQL_HANDLE_STMT 3
#define SQL_NULL_HANDLE ((SQLHANDLE)0)

// Lengths and indicators.
#define SQL_NTS (-3)
#define SQL_NULL_DATA (-1)
#define SQL_DATA_AT_EXEC (-2)
#define SQL_LEN_DATA_AT_EXEC_OFFSET (-100)
#define SQL_LEN_DATA_AT_EXEC(length) (-(length) + SQL_LEN_DATA_AT_EXEC_OFFSET)

// Environment attributes.
#define SQL_ATTR_ODBC_VERSION 200
#define SQL_OV_ODBC3 3UL

// Connecting.
#define SQL_DRIVER_NOPROMPT 0
#define SQL_DRIVER_COMPLETE 1
#define SQL_DRIVER_PROMPT 2
#define SQL_DRIVER_COMPLETE_REQUIRED 3

// SQLGetInfo.
#define SQL_DRIVER_NAME 6
#define SQL_DBMS_NAME 17
#define SQL_NEED_LONG_DATA_LEN 111

// SQLFreeStmt.
#define SQL_CLOSE 0
#define SQL_DROP 1
#define SQL_UNBIND 2
#define SQL_RESET_PARAMS 3

// Parameters.
#define SQL_PARAM_INPUT 1

// C types.
#define SQL_C_CHAR 1
#define SQL_C_LONG 4
#define SQL_C_SHORT 5
#define SQL_C_DOUBLE 8
#define SQL_C_BINARY (-2)
#define SQL_C_SLONG (-16)
#define SQL_C_ULONG (-18)
#define SQL_C_DEFAULT 99

// SQL types.
#define SQL_UNKNOWN_TYPE 0
#define SQL_CHAR 1
#define SQL_NUMERIC 2
#define SQL_DECIMAL 3
#define SQL_INTEGER 4
#define SQL_SMALLINT 5
#define SQL_FLOAT 6
#define SQL_REAL 7
#define SQL_DOUBLE 8
#define SQL_VARCHAR 12
#define SQL_TYPE_DATE 91
#define SQL_TYPE_TIME 92
#define SQL_TYPE_TIMESTAMP 93
#define SQL_LONGVARCHAR (-1)
#define SQL_BINARY (-2)
#define SQL_VARBINARY (-3)
#define SQL_LONGVARBINARY (-4)
#define SQL_BIGINT (-5)
#define SQL_TINYINT (-6)
#define SQL_BIT (-7)

// Installer requests.
#define ODBC_ADD_DSN 1
#define ODBC_CONFIG_DSN 2
#define ODBC_REMOVE_DSN 3

// The Excel driver's name, as connection strings give it.
#define ODBC_EXCEL_DRIVER_NAME "MICROSOFT EXCEL DRIVER (*.XLS)"

SQLRETURN SQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle, SQLHANDLE* outputHandle);
SQLRETURN SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle);
SQLRETURN SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* inString, SQLSMALLINT inLength,
                           SQLCHAR* outString, SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion);
SQLRETURN SQLConnect(SQLHDBC dbc, SQLCHAR* dataSource, SQLSMALLINT dataSourceLength, SQLCHAR* user,
                     SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength);
SQLRETURN SQLDisconnect(SQLHDBC dbc);
SQLRETURN SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                     SQLSMALLINT* stringLength);
SQLRETURN SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER textLength);
SQLRETURN SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER textLength);
SQLRETURN SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT valueType,
                           SQLSMALLINT parameterType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                           SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator);
SQLRETURN SQLParamData(SQLHSTMT stmt, SQLPOINTER* token);
SQLRETURN SQLPutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length);
SQLRETURN SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT targetType, SQLPOINTER target,
                     SQLLEN bufferLength, SQLLEN* indicator);
SQLRETURN SQLFetch(SQLHSTMT stmt);
SQLRETURN SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option);
// Record 1, 2, ... of the handle's last call; SQL_NO_DATA past the last.
SQLRETURN SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                        SQLINTEGER* nativeError, SQLCHAR* text, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);

// Installer: attributes are "key=value" texts, each ended by a zero, the
// list by a second zero. The Excel driver keeps no data sources: FALSE.
BOOL SQLConfigDataSource(SQLHWND parent, WORD request, LPCSTR driver, LPCSTR attributes);
// The installed driver names, each ended by a zero, the list by a second
// zero (the Excel driver first); FALSE when the list does not fit.
BOOL SQLGetInstalledDrivers(LPSTR buffer, WORD bufferSize, WORD* written);

// Whether a driver of this name (compared without case) is installed.
bool IsOdbcDriverInstalled(const char* name);
