/*
 * Finds or makes a per-user folder for temporary files and creates new files exclusively. Each
 * candidate folder is checked after the attempt to make it, and the caller's string is set only on
 * success.
 */
#include "platform/win32/TempFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool IsPrivateFolder(const std::string& path)
{
    struct stat st;
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR. The mask refuses group
    // and other bits: 0700 passes, 0750 doesn't.
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool EnsurePrivateFolder(const std::string& path)
{
    // An existing entry is no error yet; IsPrivateFolder decides whether it can be used.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(path);
}
}

bool GetPrivateTempFolder(std::string& hostFolder)
{
    if (const char* runtime = getenv("XDG_RUNTIME_DIR")) {
        if (runtime[0] == '/' && IsPrivateFolder(runtime) && EnsurePrivateFolder(std::string(runtime) + "/corvessa")) {
            hostFolder = std::string(runtime) + "/corvessa";
            return true;
        }
    }
    const char* tmp = getenv("TMPDIR");
    std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string folder = base + "/corvessa-" + std::to_string((unsigned long)geteuid());
    if (!EnsurePrivateFolder(folder))
        return false;
    hostFolder = folder;
    return true;
}

int CreateExclusiveHostFile(const std::string& hostPath)
{
    int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno ? errno : EIO;
    close(fd);
    return 0;
}
