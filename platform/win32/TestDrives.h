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
        if (const char* previous = std::getenv("CORVESSA_DRIVES")) {
            m_hadPrevious = true;
            m_previous = previous;
        }
        std::ofstream out(configPath);
        out << "replace\n" << lines << "\n";
        out.close();
        ::setenv("CORVESSA_DRIVES", configPath.c_str(), 1);
        ReloadDriveTablesForTest();
    }
    // The table the process had before (the test run's own) comes back.
    ~ScopedDriveTable()
    {
        if (m_hadPrevious)
            ::setenv("CORVESSA_DRIVES", m_previous.c_str(), 1);
        else
            ::unsetenv("CORVESSA_DRIVES");
        ReloadDriveTablesForTest();
        ClearFaults();
    }
    ScopedDriveTable(const ScopedDriveTable&) = delete;
    ScopedDriveTable& operator=(const ScopedDriveTable&) = delete;

private:
    bool m_hadPrevious = false;
    std::string m_previous;
};
