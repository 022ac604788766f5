// The compound-file reader over a medium in memory: the content checks, the stream by name, the
// whole directory, the summary stream (and the input as one), the PowerPoint text, the salvage scans, the found-document check over the input's sectors as a
// cluster list, and the storage's kind and every entry's chain.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/InputVolume.h"
#include "office/DocSummary.h"
#include "office/Ole2Reader.h"
#include "office/Ole2Summary.h"
#include "office/PptTextExtractor.h"
#include "engine/RecoveredFile.h"
#include "office/Ole2Storage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void ReadOne(CEntryReader& reader, const char16_t* name, int bytes, int whole, size_t inputSize)
{
    COle2Reader r;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    int kind = 0;
    if (r.ReadStreamByName(&reader, name, bytes, &buffer, &size, &kind, whole)) {
        Check(buffer != nullptr && size <= inputSize);
        CDocSummary summary;
        int w = 0, h = 0, mode = 0, has = 0;
        COle2Thumbnail t;
        if (COle2Reader::ParseSummaryInformation(&summary, buffer, (int)size, nullptr, &w, &h, &mode, 0, &has, &t) &&
            t.bits)
            Check(t.bits >= buffer && t.bits + t.bitsLength <= buffer + size);
        // Every returned byte is readable.
        volatile BYTE sum = 0;
        for (DWORD i = 0; i < size; ++i)
            sum = (BYTE)(sum + buffer[i]);
        free(buffer);
    }
    Check(kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 6);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    {
        // The input as a summary stream.
        CDocSummary summary;
        int w = 0, h = 0, mode = 0, has = 0;
        COle2Thumbnail t;
        if (COle2Reader::ParseSummaryInformation(&summary, data, (int)size, nullptr, &w, &h, &mode, 0, &has, &t) &&
            t.bits)
            Check(t.bits >= data && t.bits + t.bitsLength <= data + size);
    }
    // The input as a stream of every content kind.
    for (int kind = 0; kind <= 9; ++kind)
        COle2Reader::CheckStreamContent(data, (int)size, kind, kind & 1);
    COle2Reader::CheckWorkbookRecords(data, (int)size);
    if (size < 512)
        return 0;
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size + 511) / 512;
    volume.m_fsCode = FS_NONE;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, 0, 0))
        return 0;
    ReadOne(reader, u"\005SummaryInformation", 38, 0, size);
    ReadOne(reader, u"WordDocument", 24, 0, size);
    ReadOne(reader, u"Root Entry", 20, 1, size);

    {
        // The salvage scans.
        COle2Reader r;
        BYTE* found = nullptr;
        DWORD foundSize = 0;
        COle2DirRecord record{};
        bool haveRecord = false;
        if (r.CollectDirectorySectors(&reader, size, &found, &foundSize)) {
            Check(foundSize % 512 == 0 && foundSize <= size + 512);
            haveRecord = COle2Reader::FindDirectoryEntry("WordDocument", found, foundSize, &record) != FALSE;
            free(found);
        }
        found = nullptr;
        if (r.ScanFatSectors(&reader, size, &found, &foundSize)) {
            Check(foundSize % 512 == 0 && foundSize <= size);
            // The main stream copied along the scanned FAT, into the room the caller gives.
            if (haveRecord && record.size <= size) {
                std::vector<BYTE> out(((size_t)record.size + 511) / 512 * 512 + 512);
                r.CopyStreamData(&reader, (LONG)size, (const DWORD*)found, (LONG)foundSize, out.data(), record);
                r.CopyStreamData(&reader, (LONG)size, nullptr, 0, out.data(), record);
            }
            free(found);
        }
        ULONGLONG start = 0;
        DWORD count = 0;
        if (r.FindDirectoryStart(&reader, size, &start, &count))
            Check(start < size && count >= 1);

        // Streams by name, and through the header's checked FAT.
        for (const char* name : {"Root Entry", "WordDocument", "1Table", "\005SummaryInformation", "Current User"}) {
            BYTE* loaded = nullptr;
            DWORD loadedSize = 0;
            int kind = 0;
            if (r.LoadNamedStream(&reader, name, (int)strlen(name) + 1, &loaded, &loadedSize, &kind))
                Check(loaded && loadedSize > 0 && loadedSize <= size);
            else
                Check(!loaded && loadedSize == 0);
            free(loaded);
        }
        BYTE* fat = nullptr;
        DWORD fatSize = 0;
        BYTE* directory = nullptr;
        DWORD directorySize = 0;
        if (r.ReadHeaderFat(&reader, size, data, &fat, &fatSize) &&
            r.ReadDirectoryStream(&reader, &directory, &directorySize)) {
            COle2DirRecord root{}, stream{};
            bool haveRoot = COle2Reader::FindDirectoryEntry("Root Entry", directory, directorySize, &root);
            for (DWORD at = 0; at + 128 <= directorySize; at += 128) {
                NarrowOle2Entry(directory + at, stream, at / 128);
                if (stream.type != 2 || stream.size > size)
                    continue;
                std::vector<BYTE> out(((size_t)stream.size + 511) / 512 * 512 + 512);
                r.CopyStreamDataChecked(&reader, (LONG)size, data, (const DWORD*)fat, (LONG)fatSize, out.data(), stream);
                DWORD got = 0;
                if (haveRoot && stream.size <= 4096 &&
                    r.ReadSmallStream(&reader, (LONG)size, (const DWORD*)fat, (LONG)fatSize, out.data(), &got, stream,
                                      root))
                    Check(got == stream.size);
            }
        }
        free(fat);
        free(directory);
    }

    COle2Storage storage(&reader);
    int kind = OleKindOf(storage);
    Check(kind >= -1 && kind <= 8);
    if (storage.OpenIteration())
        while (const COle2StorageEntry* e = storage.NextEntry()) {
            int n = 0;
            DWORD* chain = storage.GetStreamChain(e->size, e->startSector, n);
            Check((chain == nullptr) == (n == 0));
            // One offset per sector of the file at most, each below 2 GiB.
            Check((size_t)n <= (size / 64) + 8);
            for (int i = 0; i < n; ++i)
                Check(chain[i] <= 0x7FFFFFFFu);
            free(chain);
        }
    storage.FindStream("workbook");
    reader.Close();

    // The input's sectors as a found run of clusters.
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    CFileRecord record;
    record.m_status = RECORD_STATUS_FOUND;
    record.m_size = size;
    std::vector<DWORD> clusters((size + 511) / 512);
    for (size_t i = 0; i < clusters.size(); ++i)
        clusters[i] = (DWORD)i;
    COle2Reader r;
    {
        // The PowerPoint text through the storage's chains.
        CRecoveredFile file(&doc, &record);
        if (file.Open()) {
            CPptTextExtractor extractor(&file);
            CString text;
            extractor.ExtractPowerPointText(text);
        }
    }
    r.HasOle2Signature(&doc, &record, (DWORD)clusters.size(), clusters.data());
    r.VerifyFoundDocument(&doc, &record, (DWORD)clusters.size(), clusters.data());
    return 0;
}
