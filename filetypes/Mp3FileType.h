// Recogniser of MPEG audio streams (".MP3"). A stream has neither a length
// nor a trailer: the recogniser walks its frames, from the first frame
// header or, behind an ID3 tag, from the first sync word within 1 MiB, and
// keeps a stream of at least two frames in a row that ends below 10 MiB, to
// its last frame or its version 1 tag. The fields of the last frame header
// parsed stay in the object until the next Match.
#pragma once

#include "filetypes/FileTypeBase.h"

class CStructureBytes;

class CMp3FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xFFI"; }
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;

    // 0xFF followed by 0xFA, 0xFB, 0xFC, 0xFD or 0xF5.
    static bool IsMpegAudioSync(BYTE byte0, BYTE byte1);
    // The length of the frame whose header (big-endian) is h, every frame
    // taken as MPEG-1; 0 when it cannot be computed. Keeps the fields.
    DWORD ParseFrameHeader(DWORD h);
    // The end of the frames walked from position, at most a frame past
    // 10 MiB: the frame walk itself, shared with the fuzz target.
    DWORD WalkFramesFrom(CStructureBytes& bytes, DWORD position);

    int m_hasId3 = 0;
    DWORD m_rawHeader = 0;
    DWORD m_frameLength = 0;
    int m_syncOk = 0;
    int m_layer = 0;
    int m_bitrateIndex = 0;
    int m_sampleRateIndex = 0;
    int m_padding = 0;
    // Frames the last walk passed.
    DWORD m_framesWalked = 0;

private:
    int FindFirstFrame(CCorvessaDoc* doc, CStructureBytes& bytes, DWORD* position);
    int WalkFrames(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                   DWORD* size);
};
