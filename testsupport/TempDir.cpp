#include "testsupport/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include <ftw.h>
#include <unistd.h>

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvessa-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::TempDir(const std::string& base)
{
    std::string pattern = base + "/corvessa-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    ::nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

ScopedPrivateTempFolder::ScopedPrivateTempFolder()
{
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    m_had = old != nullptr;
    m_saved = old ? old : "";
    const std::string run = m_dir.File("run");
    if (::mkdir(run.c_str(), 0700) != 0)
        throw std::runtime_error("mkdir failed");
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
}

ScopedPrivateTempFolder::~ScopedPrivateTempFolder()
{
    if (m_had)
        ::setenv("XDG_RUNTIME_DIR", m_saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteHostFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), (std::streamsize)data.size());
    return (bool)out;
}

bool HostFileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

int RunTool(const std::string& command)
{
    int status = std::system(command.c_str());
    if (status == -1)
        return -1;
    return WEXITSTATUS(status);
}
