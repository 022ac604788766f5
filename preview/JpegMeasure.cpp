#include "preview/PictureMeasures.h"

#include "engine/EntryReader.h"
#include "filetypes/StructureBytes.h"

ULONGLONG MeasureJpegLength(CEntryReader* reader, int* complete)
{
    int scratch;
    int& done = complete ? *complete : scratch;
    done = 0;
    if (!reader)
        return 0;
    CStructureBytes bytes(reader);
    BYTE b[2];
    if (bytes.Read(b, 2) != 2 || b[0] != 0xFF || b[1] != 0xD8)
        return 0;
    auto limited = [&]() {
        if (bytes.GetPosition() < JPEG_MEASURE_LIMIT)
            return false;
        done = 1;
        return true;
    };
    BYTE marker = 0;
    bool haveMarker = false;
    for (;;) {
        if (limited())
            return JPEG_MEASURE_LIMIT;
        if (!haveMarker) {
            BYTE c;
            if (!bytes.ReadByte(c))
                return bytes.GetPosition();
            if (c != 0xFF)
                return bytes.GetPosition(); // not a marker where one must start
            do {
                if (!bytes.ReadByte(c))
                    return bytes.GetPosition();
            } while (c == 0xFF);
            marker = c;
        }
        haveMarker = false;
        if (marker == 0xD9) {
            done = 1;
            return bytes.GetPosition();
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0x00 || marker == 0xD8)
            return bytes.GetPosition();
        BYTE l[2];
        if (bytes.Read(l, 2) != 2)
            return bytes.GetPosition();
        DWORD length = (DWORD)(l[0] << 8 | l[1]);
        if (length < 2)
            return bytes.GetPosition();
        bytes.Skip(length - 2);
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: stuffed zeros and restart markers belong to it;
        // any other marker ends it.
        for (;;) {
            BYTE c;
            bool found = bytes.SkipPast(0xFF);
            if (limited())
                return JPEG_MEASURE_LIMIT;
            if (!found)
                return bytes.GetPosition();
            do {
                if (!bytes.ReadByte(c))
                    return bytes.GetPosition();
            } while (c == 0xFF);
            if (c == 0x00 || (c >= 0xD0 && c <= 0xD7))
                continue;
            marker = c;
            haveMarker = true;
            break;
        }
    }
}
