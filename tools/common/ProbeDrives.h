// The drive tables a probe tool writes for its run: host files seen through
// a drive letter or a physical-drive number, as the program sees disks.
// Messages go to stderr prefixed by the tool's name.
#pragma once

#include <string>

// One table file, in use through CORVESSA_DRIVES from Install on and
// removed when its owner goes (or installs another).
class CProbeDriveTable {
public:
    CProbeDriveTable() = default;
    CProbeDriveTable(const CProbeDriveTable&) = delete;
    CProbeDriveTable& operator=(const CProbeDriveTable&) = delete;
    ~CProbeDriveTable();

    // Writes lines after the entries of the table in use (none when alone)
    // and puts the new table in use; false when it cannot be written.
    bool Install(const std::string& lines, bool alone = false);

private:
    std::string m_path;
};

// The last letter from `from` down to D that names no drive; 0 when every
// one does.
char FreeDriveLetter(char from = 'Z');

// A host folder on a free drive letter.
class CImageDrive {
public:
    // The Windows path of image on a drive that holds its folder; a file
    // still to be written when missingOk and its folder exists. Empty on
    // failure.
    std::string Present(const std::string& image, bool missingOk = false);
    // folder on a free drive letter; the Windows path of name inside it,
    // empty on failure.
    std::string PresentFolder(const std::string& folder, const std::string& name);

private:
    CProbeDriveTable m_table;
};
