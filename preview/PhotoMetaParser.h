// The metadata of camera photos and raw files (TIFF and DNG, EXIF, maker
// notes, MRW, RAF, RIFF, Leaf packets, JPEG segments with TIFF or CIFF),
// walked without decoding a picture: the data lengths that the directories
// declare, the maker and model, the largest picture size and the DNG, Sony
// private-data and Leaf flags.
#pragma once

#include "filetypes/PictureMeasures.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>

class CEntryReader;

// Jumps to offsets from the file are refused beyond this distance.
const LONGLONG PHOTO_MAX_JUMP = 104857600;
// Nesting of sub-directories, heaps, chunks and packets at most.
const int PHOTO_MAX_DEPTH = 32;
// Directories of a file at most.
const int PHOTO_MAX_IFDS = 256;

class CPhotoMetaParser {
public:
    CPhotoMetaParser();
    virtual ~CPhotoMetaParser();

    // 1 and length = the declared lengths plus 1 %; 0 when none was found
    // (length untouched) or an argument is missing.
    int MeasureLength(CEntryReader* reader, ULONGLONG* length);
    // Every walk from the reader's position; the JPEG walk's result.
    int Parse();
    // The fields as the recognisers read them.
    void GetInfo(CPhotoMetaInfo* info) const;

    // Helpers the walks do not call.
    static long FindBytes(const BYTE* buffer, long length, const BYTE* pattern, long n);
    void ReadUtf16Text(LONGLONG offset, char* buffer, size_t size);

    ULONGLONG m_total = 0;
    char m_make[128] = {};
    char m_model[128] = {};
    int m_isDng = 0;
    int m_hasDngPrivate = 0;
    int m_isLeaf = 0;
    LONG m_maxWidth = 0;
    LONG m_maxHeight = 0;

private:
    bool Near(LONGLONG target, LONGLONG reference) const;
    void Seek(LONGLONG position);
    LONGLONG Tell() const;
    size_t Read(void* out, size_t n);
    WORD Get2();
    DWORD Get4();
    void ReadText(char* out, DWORD count);
    bool Budget();

    void ReadTagValue(LONGLONG base, int tag, int type, DWORD count);
    void ParseTiff(LONGLONG base);
    int ParseTiffIfd(LONGLONG base, int depth);
    void ParseExif(LONGLONG base, int depth);
    void ParseMakerNote(LONGLONG base, int depth);
    void ParseMinolta();
    void ParseCiff(LONGLONG offset, LONGLONG length, int depth);
    int ParseJpeg(LONGLONG offset);
    void ParseRiff(int depth);
    void ParseMos(int depth);

    CEntryReader* m_stream = nullptr;
    WORD m_order = 0x4949;
    int m_walks = 0;
    int m_ifds = 0;
};
