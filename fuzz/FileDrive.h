// Fuzz helper: a private host folder presented as drive Q: for the whole
// run, so that readers which open files by a drive path read the input.
#pragma once

#include "platform/win32/DriveTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class CFuzzFileDrive {
public:
    static CFuzzFileDrive& Get()
    {
        static CFuzzFileDrive drive;
        return drive;
    }
    // Writes the bytes to Q:\<name>; false when the host refuses.
    bool Put(const std::string& name, const uint8_t* data, size_t size)
    {
        FILE* f = fopen((m_folder + "/" + name).c_str(), "wb");
        if (!f)
            return false;
        bool ok = fwrite(data, 1, size, f) == size;
        return fclose(f) == 0 && ok;
    }
    const std::string& Folder() const { return m_folder; }

private:
    CFuzzFileDrive()
    {
        char dir[] = "/tmp/corvessa-fuzz-XXXXXX";
        if (mkdtemp(dir))
            m_folder = dir;
        std::string table = m_folder + "/drives.txt";
        if (FILE* f = fopen(table.c_str(), "w")) {
            fprintf(f, "replace\ndrive Q type=3 folder=\"%s\"\ndrive E type=3 folder=\"%s\"\n", m_folder.c_str(),
                    m_folder.c_str());
            fclose(f);
        }
        setenv("CORVESSA_DRIVES", table.c_str(), 1);
        ReloadDriveTablesForTest();
    }
    ~CFuzzFileDrive()
    {
        std::string command = "rm -rf '" + m_folder + "'";
        if (!m_folder.empty() && system(command.c_str()) != 0)
            m_folder.clear();
    }
    std::string m_folder;
};
