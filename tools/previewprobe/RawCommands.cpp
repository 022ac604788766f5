#include "tools/previewprobe/RawCommands.h"

#include "engine/EntryReader.h"
#include "preview/CameraRawDecoder.h"
#include "preview/CameraRawDecoderEx.h"
#include "preview/PhotoMetaParser.h"
#include "tools/previewprobe/ProbePng.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {
bool WriteBytes(const std::string& path, const void* data, size_t n)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

int Info(CEntryReader* reader)
{
    CCameraRawDecoder decoder;
    int width = 0, height = 0;
    char make[64] = {}, model[64] = {};
    const int kind = decoder.GetImageInfo(reader, &width, &height, make, model, 0);
    printf("kind\t%d\n", kind);
    CCameraRawDecoder full;
    full.Attach(reader);
    printf("supported\t%d\n", full.Identify() == 0 ? 1 : 0);
    printf("width\t%d\nheight\t%d\n", width, height);
    printf("make\t%s\nmodel\t%s\n", decoder.GetMake(), decoder.GetModel());
    printf("colours\t%d\nfilters\t0x%08X\n", decoder.GetColours(), decoder.GetFilterPattern());
    CCameraRawDecoder preview;
    preview.Attach(reader);
    const int found = preview.FindEmbeddedPreview();
    printf("thumb\t%d\t%d\t%d\t%d\t%d\n", found, preview.GetWidth(), preview.GetHeight(),
        preview.GetThumbnailOffset(), preview.GetThumbnailLength());
    return 0;
}

int Thumb(CEntryReader* reader, const std::string& out)
{
    CCameraRawDecoder decoder;
    decoder.Attach(reader);
    if (!decoder.FindEmbeddedPreview()) {
        fprintf(stderr, "previewprobe: no embedded picture\n");
        return 1;
    }
    const size_t capacity = (size_t)decoder.GetWidth() * decoder.GetHeight() * 3;
    std::vector<BYTE> buffer(capacity);
    const int n = decoder.ReadEmbeddedPreview(buffer.data(), (int)capacity);
    if (n < 0) {
        fprintf(stderr, "previewprobe: the embedded picture cannot be read\n");
        return 1;
    }
    if (!WriteBytes(out, buffer.data(), (size_t)n)) {
        fprintf(stderr, "previewprobe: %s: cannot write\n", out.c_str());
        return 1;
    }
    printf("%d\t%d\t%d\n", n, decoder.GetWidth(), decoder.GetHeight());
    return 0;
}

// The image's samples, one a pixel through the pattern, as a 16-bit PGM.
int WriteSensor(const std::string& out, const WORD* image, int width, int height, DWORD filters, int shift,
    int black)
{
    std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            unsigned v = image[((size_t)row * width + col) * 4 +
                               (filters ? CCameraRawDecoder::FilterColour(filters, row, col) : 0)];
            v = shift >= 0 ? v >> shift : v << -shift;
            pgm += (char)(v >> 8 & 0xFF);
            pgm += (char)(v & 0xFF);
        }
    if (!WriteBytes(out, pgm.data(), pgm.size())) {
        fprintf(stderr, "previewprobe: %s: cannot write\n", out.c_str());
        return 1;
    }
    printf("%d\t%d\t%d\n", width, height, black);
    return 0;
}

int Sensor(CEntryReader* reader, const std::string& out)
{
    CCameraRawDecoder decoder;
    decoder.Attach(reader);
    if (decoder.Identify() != 0) {
        // Kodak files the second decoder reads.
        CCameraRawDecoderEx kodak(reader);
        if (kodak.Identify(0) && kodak.IsRaw()) {
            const int code = kodak.LoadSensor();
            if (code != 1) {
                fprintf(stderr, "previewprobe: the sensor data cannot be loaded (code %d)\n", code);
                return 1;
            }
            return WriteSensor(out, kodak.Image(), kodak.GetWidth(), kodak.GetHeight(), kodak.GetFilterPattern(), 0,
                kodak.GetBlack());
        }
        fprintf(stderr, "previewprobe: not a supported camera file\n");
        return 1;
    }
    if (!decoder.LoadSensor()) {
        fprintf(stderr, "previewprobe: the sensor data cannot be loaded\n");
        return 1;
    }
    // The file's own values: the loader's samples without its shift.
    return WriteSensor(out, decoder.Image(), decoder.GetWidth(), decoder.GetHeight(), decoder.GetFilterPattern(),
        decoder.GetSampleShift(), decoder.GetBlack());
}

int Decode(CEntryReader* reader, const std::string& out)
{
    CCameraRawDecoder decoder;
    int width = 0, height = 0;
    char make[64], model[64];
    decoder.GetImageInfo(reader, &width, &height, make, model, 0);
    if (!decoder.GetLoader() || width <= 0 || height <= 0) {
        fprintf(stderr, "previewprobe: not a supported camera file\n");
        return 1;
    }
    const size_t pitch = ((size_t)24 * width + 31) / 32 * 4;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[pitch * height]());
    if (!buffer || !decoder.DecodeToDib(buffer.get(), pitch * height)) {
        fprintf(stderr, "previewprobe: the picture cannot be decoded\n");
        return 1;
    }
    QImage image(width, height, QImage::Format_RGB888);
    for (int row = 0; row < height; ++row) {
        const BYTE* in = buffer.get() + pitch * row;
        uchar* line = image.scanLine(row);
        for (int col = 0; col < width; ++col) {
            line[col * 3] = in[col * 3 + 2];
            line[col * 3 + 1] = in[col * 3 + 1];
            line[col * 3 + 2] = in[col * 3];
        }
    }
    if (!SaveProbePng(image, out)) {
        fprintf(stderr, "previewprobe: %s: cannot write\n", out.c_str());
        return 1;
    }
    printf("%d\t%d\n", width, height);
    return 0;
}
int Kodak(CEntryReader* reader, const std::string& out)
{
    CCameraRawDecoderEx decoder(reader);
    const int kodak = decoder.Identify(0);
    printf("kodak\t%d\nmake\t%s\nmodel\t%s\n", kodak, decoder.GetMake(), decoder.GetModel());
    const int code = decoder.Decode(nullptr);
    printf("decode\t%d\n", code);
    if (code != 1)
        return 1;
    const int width = decoder.GetWidth(), height = decoder.GetHeight();
    const size_t pitch = ((size_t)3 * width + 3) / 4 * 4;
    std::vector<BYTE> buffer(pitch * height);
    decoder.WriteDib(buffer.data(), buffer.size(), width, height);
    QImage image(width, height, QImage::Format_RGB888);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const BYTE* in = &buffer[pitch * row + (size_t)col * 3];
            uchar* o = image.scanLine(row) + col * 3;
            o[0] = in[2], o[1] = in[1], o[2] = in[0];
        }
    if (!SaveProbePng(image, out)) {
        fprintf(stderr, "previewprobe: %s: cannot write\n", out.c_str());
        return 1;
    }
    printf("%d\t%d\n", width, height);
    return 0;
}
} // namespace

int RunRawCommand(const std::string& command, CEntryReader* reader, const std::string& out)
{
    if (command == "info")
        return Info(reader);
    if (command == "thumb")
        return Thumb(reader, out);
    if (command == "sensor")
        return Sensor(reader, out);
    if (command == "decode")
        return Decode(reader, out);
    if (command == "kodak")
        return Kodak(reader, out);
    fprintf(stderr, "previewprobe: raw %s: unknown\n", command.c_str());
    return 2;
}

int MeasurePhoto(CEntryReader* reader)
{
    CPhotoMetaParser parser;
    ULONGLONG length = 0;
    reader->Seek(0);
    const int measured = parser.MeasureLength(reader, &length);
    printf("length\t%llu\n", measured ? (unsigned long long)length : 0ull);
    printf("make\t%s\nmodel\t%s\n", parser.m_make, parser.m_model);
    printf("width\t%ld\nheight\t%ld\n", (long)parser.m_maxWidth, (long)parser.m_maxHeight);
    printf("dng\t%d\nsony\t%d\nleaf\t%d\n", parser.m_isDng, parser.m_hasDngPrivate, parser.m_isLeaf);
    return 0;
}
