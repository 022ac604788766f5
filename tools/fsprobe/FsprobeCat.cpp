// fsprobe cat: the record's content as the entry reader reads it, opened the
// way recovery opens it (the engine's FAT copy for free tests, reads clipped
// to the size), written to stdout in large aligned pieces.
#include "tools/fsprobe/Fsprobe.h"

#include "core/DiskVolume.h"
#include "engine/EntryReader.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {
// Bytes per read: a multiple of every sector size, far above the window.
const size_t CAT_PIECE = 1 << 20;
}

int RunCat(CRecoveryEngine& engine, const char* id)
{
    CDiskVolume* volume = engine.GetVolume();
    CFileRecord record;
    if (!volume || !FindRecordById(engine, id, record)) {
        fprintf(stderr, "fsprobe: %s: no such record\n", id);
        return 1;
    }
    CEntryReader reader(volume);
    volume->ResetOperationZeroFill();
    if (!reader.Open(&record, engine.m_freeTestFatCopy, TRUE)) {
        fprintf(stderr, "fsprobe: %s: %s\n", id, reader.GetOpenFailureText());
        return 1;
    }
    std::vector<BYTE> piece(CAT_PIECE);
    ULONGLONG size = reader.GetSize();
    ULONGLONG done = 0;
    while (done < size) {
        ULONGLONG got = reader.Read(piece.data(), piece.size());
        if (got == 0)
            break;
        if (fwrite(piece.data(), 1, (size_t)got, stdout) != got) {
            fprintf(stderr, "fsprobe: write error\n");
            return 1;
        }
        done += got;
    }
    reader.Close();
    if (fflush(stdout) != 0) {
        fprintf(stderr, "fsprobe: write error\n");
        return 1;
    }
    ULONGLONG zeroFilled = volume->GetOperationZeroFilled();
    if (zeroFilled)
        fprintf(stderr, "zero-filled sectors: %" PRIu64 "\n", (uint64_t)zeroFilled);
    if (done < size) {
        fprintf(stderr, "fsprobe: %s: read %" PRIu64 " of %" PRIu64 " bytes\n", id, (uint64_t)done,
                (uint64_t)size);
        return 1;
    }
    return 0;
}
