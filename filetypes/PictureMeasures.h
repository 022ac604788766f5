// The picture measures the recognisers ask of the picture readers: lengths
// of found JPEG, PCX, Photoshop and Paint Shop Pro files, the Paint Shop Pro
// signature, and the camera metadata of TIFF-based raw files.
#pragma once

#include "filetypes/RecogniserServices.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;

// What the camera metadata parser found in a file.
struct CPhotoMetaInfo {
    ULONGLONG m_length = 0; // the declared data plus 1 %; 0 when none was found
    char m_make[128] = {};
    char m_model[128] = {};
    int m_isDng = 0;            // DNGVersion (50706) seen
    int m_hasSonyPrivate = 0;   // tag 50740, count 4, type 1 seen
    int m_isLeaf = 0;           // "PKTS" packets seen
    DWORD m_width = 0;          // the largest picture width declared
    DWORD m_height = 0;         // and height
};

class IPictureMeasures : public IRecogniserService {
public:
    // The length of a JPEG; complete receives 1 when its end was found.
    virtual ULONGLONG MeasureJpegLength(CEntryReader* reader, int* complete) = 0;
    // 1 when the rows were walked; length receives the bytes consumed.
    virtual int MeasurePcxLength(CEntryReader* reader, unsigned* length) = 0;
    // 1 when the 32 bytes at head are the Paint Shop Pro signature.
    virtual int IsPspSignature(const BYTE* head) = 0;
    // Lengths of Photoshop and Paint Shop Pro files (0: not measured).
    virtual DWORD MeasurePsdLength(CEntryReader* reader, int* valid) = 0;
    virtual DWORD MeasurePspLength(CEntryReader* reader) = 0;
    // Fills info from the file's metadata; 1 when it was read.
    virtual int ParsePhotoMeta(CEntryReader* reader, CPhotoMetaInfo* info) = 0;
};

// The registered picture measures, or null.
inline IPictureMeasures* GetPictureMeasures()
{
    return GetRecogniserService<IPictureMeasures>(SERVICE_PICTURES);
}
