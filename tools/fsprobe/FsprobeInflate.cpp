// fsprobe inflate FILE [OFFSET]: the raw deflate data at OFFSET of a host
// file decoded through the inflate reader to stdout; the last result code
// and the input position after it on stderr ("result N", "tell N").
#include "tools/fsprobe/Fsprobe.h"

#include "core/StreamSource.h"
#include "engine/InflateReader.h"
#include "engine/StreamIO.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The host file as an archive member source.
class CHostFileSource : public CStreamSource {
public:
    explicit CHostFileSource(int fd) : m_fd(fd) {}
    DWORD Read(void* buffer, DWORD count) override
    {
        ssize_t got = ::read(m_fd, buffer, count);
        return got > 0 ? (DWORD)got : 0;
    }
    ULONGLONG Seek(LONGLONG offset, int origin) override
    {
        off_t to = lseek(m_fd, (off_t)offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
        return to < 0 ? 0 : (ULONGLONG)to;
    }
    BOOL Open() override { return m_fd >= 0; }
    ULONGLONG GetLength() override
    {
        struct stat st;
        return fstat(m_fd, &st) == 0 ? (ULONGLONG)st.st_size : 0;
    }
    ULONGLONG Tell() override
    {
        off_t at = lseek(m_fd, 0, SEEK_CUR);
        return at < 0 ? 0 : (ULONGLONG)at;
    }
    void Close() override {}
    BOOL IsAtEnd() override { return Tell() >= GetLength(); }

private:
    int m_fd;
};
}

int RunInflate(const char* path, const char* offsetText)
{
    ULONGLONG offset = 0;
    if (offsetText) {
        char* end = nullptr;
        errno = 0;
        offset = strtoull(offsetText, &end, 0);
        if (errno || !end || *end || offsetText[0] == '-') {
            fprintf(stderr, "fsprobe: %s: not an offset\n", offsetText);
            return 2;
        }
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "fsprobe: %s: %s\n", path, strerror(errno));
        return 1;
    }
    CHostFileSource source(fd);
    if (source.Seek((LONGLONG)offset, 0) != offset) {
        fprintf(stderr, "fsprobe: %s: cannot seek to %" PRIu64 "\n", path, (uint64_t)offset);
        close(fd);
        return 1;
    }
    CStreamIO stream;
    stream.OverInput(&source);
    InflateReader reader;
    if (!reader.OpenStream(&stream)) {
        close(fd);
        return 1;
    }
    std::vector<BYTE> piece(65536);
    int result;
    for (;;) {
        DWORD before = reader.GetTotalOut();
        result = reader.Inflate(piece.data(), (LONG)piece.size());
        DWORD got = reader.GetTotalOut() - before;
        if (got && fwrite(piece.data(), 1, got, stdout) != got) {
            fprintf(stderr, "fsprobe: write error\n");
            close(fd);
            return 1;
        }
        if (result != 0)
            break;
    }
    fflush(stdout);
    fprintf(stderr, "result %d\ntell %" PRIu64 "\n", result, (uint64_t)(offset + reader.TellSource()));
    reader.CloseSource();
    close(fd);
    return 0;
}
