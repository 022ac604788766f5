// Any bytes as a found sound, video or picture stream on a medium: the MP3
// frame walk, the ADTS sync search and measure, the AC-3 frame walk and scan, the MPEG
// program-stream walk and the PNG IEND search, through their recognisers and
// on their own. The first input byte chooses one or eight sectors per
// cluster. Nothing may fault or hang; no walk reports a length beyond its
// bound.
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/AacFileType.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/Ac3FileType.h"
#include "filetypes/Mp3FileType.h"
#include "filetypes/MpgFileType.h"
#include "filetypes/PngFileType.h"
#include "filetypes/StructureBytes.h"
#include "fuzz/InputVolume.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const BYTE choice = data[0];
    CEndedInputVolume volume(data + 1, size - 1);
    if (choice & 1) {
        volume.m_sectorsPerCluster = 8;
        volume.m_clusterSize = 4096;
    }
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    doc.m_foundFileSize = 65536;
    if (choice & 2)
        doc.m_claimedClusters.Add(0);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, data + 1, size - 1 < sizeof header ? size - 1 : sizeof header);

    static CMp3FileType mp3;
    static CAacFileType aac;
    static CAc3FileType ac3;
    static CMpgFileType mpg;
    static CPngFileType png;
    DWORD found = 0;
    if (mp3.Match(&doc, nullptr, 0, 0, header, &found, 1, nullptr) && !(header[0] == 0xFF && header[1] == 0xF5))
        Check(found > 0 && found < 0xA00000 + 128); // two frames or more, a version 1 tag
    found = 0;
    if (aac.Match(&doc, nullptr, 0, 0, header, &found, 1, nullptr))
        Check(found < 0x100000 + 0xA00000 + 4096);
    found = 0;
    if (ac3.Match(&doc, nullptr, 0, 0, header, &found, 1, nullptr))
        Check(found <= 0xA00000 + 8192);
    found = 0;
    mpg.Match(&doc, nullptr, 0, 0, header, &found, 1, nullptr);
    found = 0;
    if (png.Match(&doc, nullptr, 0, 0, header, &found, 1, nullptr))
        Check(found <= size + 8 || found == CPngFileType::EstimateSize(header));

    CEntryReader reader(&volume);
    if (reader.OpenAtCluster(doc.m_foundFileSize, 0, 0)) {
        CStructureBytes bytes(&reader);
        Check(mp3.WalkFramesFrom(bytes, choice) <= 0xA00000 + 0x100000);
        DWORD position = 0, value = 0;
        if (CAacFileType::FindAdtsSync(bytes, 512, choice, &position, &value))
            Check(CAacFileType::IsAdtsSync(value) && position < size + 0x100000);
        if (size >= 5)
            CAacFileType::MeasureAdts(bytes, 1024, 0, MediaLe32(data + 1));
        Check(CAc3FileType::ScanStream(bytes, 512, (choice & 1) ? 8 : 1) <= 0xA00000 + 1024);
        Check(CAc3FileType::WalkFrames(bytes) < 0xA00000);
        Check(CMpgFileType::WalkProgramStream(bytes) <= size + 0x10006);
        reader.Close();
    }
    std::vector<BYTE> buffer(data + 1, data + size);
    if (buffer.size() >= 2) {
        int at = CPngFileType::FindIend(buffer.data(), (int)buffer.size(), (choice & 4) != 0);
        Check(at >= -1 && at <= (int)buffer.size());
    }
    doc.m_volume = nullptr;
    return 0;
}
