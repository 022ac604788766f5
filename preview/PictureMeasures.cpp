#include "preview/PictureMeasures.h"

#include "preview/PhotoMetaParser.h"

#include <cstring>

namespace {
class CPictureMeasures : public IPictureMeasures {
public:
    ULONGLONG MeasureJpegLength(CEntryReader* reader, int* complete) override
    {
        return ::MeasureJpegLength(reader, complete);
    }
    int MeasurePcxLength(CEntryReader* reader, unsigned* length) override
    {
        return ::MeasurePcxLength(reader, length);
    }
    int IsPspSignature(const BYTE* head) override { return ::IsPspSignature(head); }
    DWORD MeasurePsdLength(CEntryReader* reader, int* valid) override
    {
        return CPsdReader::MeasureLength(reader, valid);
    }
    DWORD MeasurePspLength(CEntryReader* reader) override
    {
        unsigned position = 0;
        return ::MeasurePspLength(reader, &position) ? position : 0;
    }
    int ParsePhotoMeta(CEntryReader* reader, CPhotoMetaInfo* info) override
    {
        if (!reader || !info)
            return 0;
        CPhotoMetaParser parser;
        ULONGLONG length = 0;
        const int measured = parser.MeasureLength(reader, &length);
        parser.GetInfo(info);
        info->m_length = measured ? length : 0;
        return measured || info->m_make[0] || info->m_width ? 1 : 0;
    }
};

CPictureMeasures g_measures;
}

IPictureMeasures* RegisterPictureMeasures()
{
    RegisterRecogniserService(SERVICE_PICTURES, &g_measures);
    return &g_measures;
}

void UnregisterPictureMeasures()
{
    if (FindRecogniserService(SERVICE_PICTURES) == &g_measures)
        RegisterRecogniserService(SERVICE_PICTURES, nullptr);
}
