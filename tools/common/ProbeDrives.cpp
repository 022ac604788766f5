#include "tools/common/ProbeDrives.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

CProbeDriveTable::~CProbeDriveTable()
{
    if (!m_path.empty())
        unlink(m_path.c_str());
}

bool CProbeDriveTable::Install(const std::string& lines, bool alone)
{
    std::string table;
    if (const char* old = getenv("CORVESSA_DRIVES"); old && !alone) {
        std::ifstream in(old);
        std::stringstream text;
        text << in.rdbuf();
        table = text.str() + "\n";
    }
    table += lines;
    std::string pattern = std::string("/tmp/") + program_invocation_short_name + "-drives-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0 || write(fd, table.data(), table.size()) != (ssize_t)table.size()) {
        fprintf(stderr, "%s: cannot write the drive table\n", program_invocation_short_name);
        if (fd >= 0) {
            close(fd);
            unlink(pattern.c_str());
        }
        return false;
    }
    close(fd);
    if (!m_path.empty())
        unlink(m_path.c_str());
    m_path = pattern;
    setenv("CORVESSA_DRIVES", m_path.c_str(), 1);
    ReloadDriveTablesForTest();
    return true;
}

char FreeDriveLetter(char from)
{
    for (char c = from; c >= 'D'; --c)
        if (!LookupDrive(c))
            return c;
    fprintf(stderr, "%s: no free drive letter\n", program_invocation_short_name);
    return 0;
}

std::string CImageDrive::Present(const std::string& image, bool missingOk)
{
    char resolved[PATH_MAX];
    std::string full;
    if (realpath(image.c_str(), resolved)) {
        full = resolved;
    } else {
        // A file still to be written: its folder must exist.
        size_t cut = image.rfind('/');
        std::string dir = cut == std::string::npos ? "." : image.substr(0, cut ? cut : 1);
        if (!missingOk || errno != ENOENT || !realpath(dir.c_str(), resolved)) {
            fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, image.c_str(), strerror(errno));
            return "";
        }
        full = std::string(resolved) + "/" + (cut == std::string::npos ? image : image.substr(cut + 1));
    }
    size_t slash = full.rfind('/');
    std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    return PresentFolder(folder, full.substr(slash + 1));
}

std::string CImageDrive::PresentFolder(const std::string& folder, const std::string& name)
{
    const char letter = FreeDriveLetter();
    if (!letter || !m_table.Install(std::string("drive ") + letter + " type=3 folder=\"" + folder + "\"\n"))
        return "";
    return std::string(1, letter) + ":\\" + Utf8ToAnsi(name);
}
