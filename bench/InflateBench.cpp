// Decoded MB/s of the inflate reader against zlib's raw inflate on the same
// data: the deflate members of the .gz files under /usr/share/doc, and
// 256 MiB of mixed files (a tar of /usr/share and /usr/lib) compressed with
// gzip -6, in 64 KiB and 1,000-byte requests.
#include "engine/InflateReader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Both decoders walk the same vector of gzip members, so their rates are comparable. DocMembers
// and MixedMembers build that vector once, on first use, and hand back a reference to it. The call
// happens before the timing loop, so finding, reading and compressing files is not measured. Ours
// and Zlib then decode every member into one small buffer that is overwritten at each request,
// check the total against the size from the gzip trailer, and report decoded rather than
// compressed bytes.
struct Member {
    // Runs to the end of the file, so the 8-byte gzip trailer is still behind the deflate data.
    // Empty means the header was not accepted.
    std::string deflated;
    size_t size = 0;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns the offset of the deflate data, or 0 when the file is not gzip or its header is cut
// short. 18 is the smallest gzip file: a 10-byte header and an 8-byte trailer.
size_t HeaderLength(const std::string& d)
{
    if (d.size() < 18 || (unsigned char)d[0] != 0x1F || (unsigned char)d[1] != 0x8B || d[2] != 8)
        return 0;
    unsigned char flags = (unsigned char)d[3];
    size_t p = 10;
    // The optional extra field starts with its own length in two bytes, low byte first: a length
    // of 6 moves p from 10 to 18.
    if (flags & 4)
        p += 2 + ((unsigned char)d[p] | (size_t)(unsigned char)d[p + 1] << 8);
    // The file name (8) is stored before the comment (16), so the order of this list matters. Both
    // end in a NUL: the name "a.txt" fills 10 to 14, its NUL is at 15, and p becomes 16.
    for (unsigned char bit : {8, 16})
        if (flags & bit) {
            size_t end = d.find('\0', p);
            if (end == std::string::npos)
                return 0;
            p = end + 1;
        }
    if (flags & 2)
        p += 2;
    return p < d.size() ? p : 0;
}

Member MemberOf(const std::string& gz)
{
    Member m;
    size_t h = HeaderLength(gz);
    if (!h)
        return m;
    m.deflated = gz.substr(h);
    // The last four bytes hold the decoded size, low byte first; 00 00 01 00 gives 65,536. A
    // nonzero h guarantees at least 18 bytes, so the pointer stays inside the string.
    const unsigned char* t = (const unsigned char*)gz.data() + gz.size() - 4;
    m.size = t[0] | (size_t)t[1] << 8 | (size_t)t[2] << 16 | (size_t)t[3] << 24;
    return m;
}

const std::vector<Member>& DocMembers()
{
    static std::vector<Member> members = [] {
        std::vector<Member> out;
        FILE* p = popen("find /usr/share/doc -name '*.gz' -type f | LC_ALL=C sort", "r");
        char line[4096];
        while (p && fgets(line, sizeof line, p)) {
            std::string path(line);
            // fgets keeps the newline. For a line of newlines alone the search gives npos, which
            // plus 1 wraps to 0 and empties the path.
            path.erase(path.find_last_not_of('\n') + 1);
            Member m = MemberOf(ReadFile(path));
            if (!m.deflated.empty())
                out.push_back(std::move(m));
        }
        if (p)
            pclose(p);
        return out;
    }();
    return members;
}

const std::vector<Member>& MixedMembers()
{
    static std::vector<Member> members = [] {
        std::string gz = "/tmp/corvessa-inflate-bench/mixed.tar.gz";
        // The archive is kept between runs and built when it is missing or empty. The pipeline's
        // exit status is that of gzip, so tar being cut off by head does not count as a failure.
        std::string cmd = "mkdir -p /tmp/corvessa-inflate-bench && { [ -s " + gz +
                          " ] || (tar cf - /usr/share /usr/lib 2>/dev/null | head -c 268435456 | gzip -6 > " + gz + "); }";
        if (system(cmd.c_str()) != 0)
            abort();
        std::vector<Member> out;
        out.push_back(MemberOf(ReadFile(gz)));
        // The trailer's size is modulo 2^32: 256 MiB fits.
        return out;
    }();
    return members;
}

void Ours(benchmark::State& state, const std::vector<Member>& members)
{
    LONG request = (LONG)state.range(0);
    std::vector<BYTE> out((size_t)request);
    size_t bytes = 0;
    for (auto _ : state) {
        for (const Member& m : members) {
            InflateReader r;
            r.OpenMemory(m.deflated.data(), m.deflated.size());
            while (r.Inflate(out.data(), request) == 0) {
            }
            if (r.GetTotalOut() != (DWORD)m.size)
                state.SkipWithError("wrong size");
            bytes += m.size;
        }
    }
    state.SetBytesProcessed((int64_t)bytes);
}

void Zlib(benchmark::State& state, const std::vector<Member>& members)
{
    uInt request = (uInt)state.range(0);
    std::vector<Bytef> out(request);
    size_t bytes = 0;
    for (auto _ : state) {
        for (const Member& m : members) {
            z_stream z{};
            // Negative window bits select raw deflate with a 32 KiB window; zlib would otherwise
            // expect a header, which MemberOf has cut off.
            inflateInit2(&z, -15);
            z.next_in = (Bytef*)m.deflated.data();
            z.avail_in = (uInt)m.deflated.size();
            int r;
            do {
                z.next_out = out.data();
                z.avail_out = request;
                r = inflate(&z, Z_NO_FLUSH);
            } while (r == Z_OK);
            // total_out can be wider than 32 bits, while the trailer holds just the low 32.
            if ((z.total_out & 0xFFFFFFFFu) != m.size)
                state.SkipWithError("wrong size");
            inflateEnd(&z);
            bytes += m.size;
        }
    }
    state.SetBytesProcessed((int64_t)bytes);
}

void OursDoc(benchmark::State& s) { Ours(s, DocMembers()); }
void ZlibDoc(benchmark::State& s) { Zlib(s, DocMembers()); }
void OursMixed(benchmark::State& s) { Ours(s, MixedMembers()); }
void ZlibMixed(benchmark::State& s) { Zlib(s, MixedMembers()); }
}

BENCHMARK(OursDoc)->Arg(65536)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibDoc)->Arg(65536)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(OursMixed)->Arg(65536)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ZlibMixed)->Arg(65536)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);
