// fsprobe find SOURCE ID HEX: every offset of the byte pattern HEX in the
// record's content, found by the entry stream's search, one per line; each
// search starts after the bytes of the last hit.
#include "tools/fsprobe/Fsprobe.h"

#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "engine/EntryStream.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {
bool ParseHex(const char* text, std::vector<BYTE>& out)
{
    std::string digits;
    for (const char* p = text; *p; ++p)
        if (!isspace((unsigned char)*p))
            digits += *p;
    if (digits.empty() || digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (!isxdigit((unsigned char)digits[i]) || !isxdigit((unsigned char)digits[i + 1]))
            return false;
        out.push_back((BYTE)std::stoul(digits.substr(i, 2), nullptr, 16));
    }
    return true;
}
}

int RunFind(CRecoveryEngine& engine, const char* id, const char* hex)
{
    std::vector<BYTE> pattern;
    if (!ParseHex(hex, pattern)) {
        fprintf(stderr, "fsprobe: %s: not a hex byte pattern\n", hex);
        return 2;
    }
    CDiskVolume* volume = engine.GetVolume();
    CFileRecord record;
    if (!volume || !FindRecordById(engine, id, record)) {
        fprintf(stderr, "fsprobe: %s: no such record\n", id);
        return 1;
    }
    CEntryReader reader(volume);
    if (!reader.Open(&record, engine.m_freeTestFatCopy, TRUE)) {
        fprintf(stderr, "fsprobe: %s: %s\n", id, reader.GetOpenFailureText());
        return 1;
    }
    CEntryStream stream;
    stream.OverReader(&reader);
    if (!stream.ByteStream::Open()) {
        fprintf(stderr, "fsprobe: out of memory\n");
        return 1;
    }
    if (pattern.size() > stream.GetBufferSize()) {
        fprintf(stderr, "fsprobe: the pattern is longer than %u bytes\n", stream.GetBufferSize());
        return 2;
    }
    ULONGLONG from = 0;
    for (;;) {
        LONGLONG hit = stream.Find(pattern.data(), pattern.size(), from);
        if (hit < 0)
            break;
        printf("%" PRId64 "\n", (int64_t)hit);
        from = (ULONGLONG)hit + pattern.size();
    }
    reader.Close();
    return fflush(stdout) == 0 ? 0 : 1;
}
