// Test helper: a private ODBC driver list for one scope (ODBCSYSINI and
// ODBCINI point into a test folder, never at the machine's files).
#pragma once

#include "testsupport/TempDir.h"

#include <cstdlib>
#include <string>

namespace testdb {

class PrivateOdbcConfig {
public:
    // drivers: odbcinst.ini's text ("[name]\nDriver=...\n" per driver).
    PrivateOdbcConfig(const TempDir& dir, const std::string& drivers)
    {
        WriteHostFile(dir.File("odbcinst.ini"), drivers);
        WriteHostFile(dir.File("odbc.ini"), "");
        setenv("ODBCSYSINI", dir.Path().c_str(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        setenv("ODBCINI", dir.File("odbc.ini").c_str(), 1);
    }
    ~PrivateOdbcConfig()
    {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINSTINI");
        unsetenv("ODBCINI");
    }
    PrivateOdbcConfig(const PrivateOdbcConfig&) = delete;
    PrivateOdbcConfig& operator=(const PrivateOdbcConfig&) = delete;
};

} // namespace testdb
