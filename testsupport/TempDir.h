// A private temporary folder removed with everything in it at scope end.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    // Under another base folder (e.g. a tmpfs such as /dev/shm).
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Host path (UTF-8), without a trailing slash.
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The program's private temporary folder moved into a folder of this test
// alone (XDG_RUNTIME_DIR), so that tests running beside it cannot add to or
// take from what it counts there; the old setting comes back at scope end.
class ScopedPrivateTempFolder {
public:
    ScopedPrivateTempFolder();
    ~ScopedPrivateTempFolder();
    ScopedPrivateTempFolder(const ScopedPrivateTempFolder&) = delete;
    ScopedPrivateTempFolder& operator=(const ScopedPrivateTempFolder&) = delete;

private:
    TempDir m_dir;
    std::string m_saved;
    bool m_had = false;
};

// Whole content of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::string& path);
bool WriteHostFile(const std::string& path, const std::string& data);
bool HostFileExists(const std::string& path);
// Runs a shell command (fixture tools); returns its exit status.
int RunTool(const std::string& command);
