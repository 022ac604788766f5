// Test helper: presents host folders and image files as drives for one
// scope, through a CORVESSA_DRIVES file that replaces the default tables.
#pragma once

#include "platform/win32/DriveTable.h"
#include "platform/win32/FaultHooks.h"

#include <cstdlib>
#include <fstream>
#include <string>

class ScopedDriveTable {
public:
    // lines: entries in DriveTable.h's format; "replace" is put before them.
    ScopedDriveTable(const std::string& configPath, const std::string& lines)
    {
        std::ofstream out(configPath);
        out << "replace\n" << lines << "\n";
        out.close();
        ::setenv("CORVESSA_DRIVES", configPath.c_str(), 1);
        ReloadDriveTablesForTest();
    }
    ~ScopedDriveTable()
    {
        ::unsetenv("CORVESSA_DRIVES");
        ReloadDriveTablesForTest();
        ClearFaults();
    }
    ScopedDriveTable(const ScopedDriveTable&) = delete;
    ScopedDriveTable& operator=(const ScopedDriveTable&) = delete;
};
