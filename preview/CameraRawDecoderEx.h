// The second camera raw decoder: identification of Kodak files (TIFF,
// EXIF JPEG and the headerless DC20), the Kodak model table, the colour
// matrix, scaled white balance, VNG interpolation, flips and a BT.709
// output curve. Decode returns the error codes 2 (a decode tree outgrew
// its pool), 3 (data of an unsupported kind) and 4 (a tag value of type
// 12) instead of raising them.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>
#include <vector>

class CEntryReader;

class CCameraRawDecoderEx {
public:
    typedef void (CCameraRawDecoderEx::*Loader)();

    explicit CCameraRawDecoderEx(CEntryReader* reader);

    // 1 when the make is "KODAK" in any letter case.
    int Identify(int mode);
    // 1 when decoded, else the error code (2, 3 or 4).
    int Decode(HWND progressWindow);
    // The loader alone: the image holds the file's samples (1, else the
    // error code). Decode runs it before the colour steps.
    int LoadSensor();
    // Rows of the decoded picture in blue, green, red order.
    int WriteDib(BYTE* buffer, size_t capacity, int lastColumn, int lastRow);

    const char* GetMake() const { return m_make; }
    const char* GetModel() const { return m_model; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetRawWidth() const { return m_rawWidth; }
    int GetRawHeight() const { return m_rawHeight; }
    int GetColours() const { return m_colours; }
    DWORD GetFilterPattern() const { return m_filters; }
    int GetBlack() const { return m_black; }
    int GetMaximum() const { return m_maximum; }
    int GetLeftMargin() const { return m_leftMargin; }
    int GetDataOffset() const { return m_dataOffset; }
    int GetFlip() const { return m_flip; }
    int GetThumbnailOffset() const { return m_thumbOffset; }
    int GetThumbnailLength() const { return m_thumbLength; }
    int GetThumbnailWidth() const { return m_thumbWidth; }
    int GetThumbnailHeight() const { return m_thumbHeight; }
    Loader GetThumbnailLoader() const { return m_thumbLoader; }
    Loader GetThumbnailWriter() const { return m_thumbWriter; }
    const char* GetDescription() const { return m_description; }
    int GetTopMargin() const { return m_topMargin; }
    int GetXAspect() const { return m_xAspect; }
    int GetYAspect() const { return m_yAspect; }
    int GetProfileOffset() const { return m_profileOffset; }
    int GetProfileLength() const { return m_profileLength; }
    int IsRaw() const { return m_isRaw; }
    int GetCameraColour() const { return m_cameraColour; }
    Loader GetLoader() const { return m_loader; }
    const float* GetMultipliers() const { return m_multipliers; }
    const float (*GetCameraToOutput() const)[4] { return m_rgbCam; }
    const WORD* Image() const { return m_image.get(); }
    // Interpolation on the image as it stands (tests).
    void InterpolateVng();
    void SetImageForTest(int width, int height, int colours, DWORD filters, std::unique_ptr<WORD[]> image);
    void FlipImage();
    void SetFlip(int flip) { m_flip = flip; }

    // Loaders.
    void LoadEightBit();
    void LoadUnpacked();
    void LoadPacked12();
    void LoadKodakEasy();
    void LoadKodakDc120();
    void LoadKodakRadc();
    void LoadKodakJpeg();
    void LoadLosslessJpeg();
    void LoadKodak65000();
    void LoadKodakYcbcr();
    void LoadKodakRgb();
    void LoadKodakThumb();
    // Thumbnail writers: they read the thumbnail's bytes and make no image.
    void LoadJpegThumb();
    void LoadThumbBytes();
    void LoadPpmThumb();

    // "MM" when the words read from the stream's position vary less as
    // big-endian values, else "II".
    WORD GuessByteOrder(int words);
    // Adaptive-homogeneity interpolation on the image as it stands.
    void InterpolateAhd();

    // The lossless-JPEG frame read by ReadJpegHeader.
    struct JpegFrame {
        int bits = 0, high = 0, wide = 0, components = 0, restart = 0;
        int table[4] = {};
    };
    // 1 when the header up to the scan was read; the stream then stands at
    // the first byte of entropy-coded data.
    int ReadJpegHeader(JpegFrame& frame);

    int m_outputColour = 1;
    int m_highlightClip = 1;
    int m_documentMode = 0;
    float m_brightness = 1.0f;
    float m_redScale = 1.0f, m_blueScale = 1.0f;
    int m_fourColourRgb = 0;
    int m_cameraWhiteBalance = 0;

    // The sRGB-to-output matrix of colour space 1 ... 5.
    static void OutputMatrix(int space, double out[3][3]);

private:
    void Seek(LONGLONG position);
    LONGLONG Tell() const { return (LONGLONG)m_position; }
    size_t Read(void* out, size_t n);
    WORD Get2();
    DWORD Get4();
    double GetReal(int type);
    bool Valid(LONGLONG at) const { return at >= 0 && (ULONGLONG)at < m_streamSize; }
    void Report(int percent);

    void IdentifyFile();
    int ParseTiff(LONGLONG base);
    int ParseTiffIfd(LONGLONG base, int depth);
    void ParseExif(LONGLONG base, int depth);
    void ParseLeaf(int depth);
    void ParseJpeg(LONGLONG offset);
    void ParseMakerNote(LONGLONG base, int depth);
    // A directory entry: the stream is left at its value (in place, or at
    // base + its offset). False for a type-12 value (code 4).
    struct TiffEntry {
        LONGLONG at = 0;
        int tag = 0, type = 0;
        DWORD count = 0;
    };
    bool ReadTiffEntry(LONGLONG base, TiffEntry& e);
    void ReadFilterPattern(const BYTE* planeColours, int planeCount);
    // What one directory says of its colours: the matrix, the calibration,
    // the analog balance and the white point.
    struct DngColour {
        double matrix[4][3] = {};
        double calibration[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        double balance[4] = {1, 1, 1, 1};
        double white[3] = {1, 1, 1};
        bool haveMatrix = false;
    };
    void ApplyDngColour(const DngColour& colour);
    void LoadThumbnailBytes(bool markFirst);
    int Kodak65000Decode(short* out, int count);
    void ApplyKodakTable();
    void PresetMatrix(int n);
    void FindColourMatrix();
    void CameraXyzToOutput(const double camXyz[4][3]);
    void ScaleColours();
    void ConvertToRgb();
    int FC(int row, int col) const
    {
        return (int)(m_filters >> ((((row << 1) & 14) + (col & 1)) << 1) & 3);
    }
    WORD* Pixel(int row, int col) { return &m_image[((size_t)row * m_width + col) * 4]; }

    // Lossless-JPEG decode trees and the bit reader that stops at markers.
    struct JpegNode {
        short branch[2];
        short leaf;
    };
    int AddJpegTable(int number, const BYTE* counts, const BYTE* symbols, int symbolCount);
    int DecodeJpegDifference(int table);
    unsigned GetJpegBits(int n);
    void ResetJpegBits();
    bool SkipRestartMarker();

    CEntryReader* m_stream;
    ULONGLONG m_streamSize = 0;
    ULONGLONG m_position = 0;
    std::vector<BYTE> m_buffer;
    ULONGLONG m_bufferStart = 0;
    size_t m_bufferLength = 0;
    WORD m_order = 0x4949;

    struct Record {
        int width = 0, height = 0, bits = 0, compression = 0, photometric = 0, offset = 0, flip = 0, samples = 0,
            bytes = 0;
    };
    Record m_records[10];
    int m_recordCount = 0;
    int m_ifdCount = 0;

    char m_make[64] = {}, m_model[64] = {}, m_model2[64] = {};
    char m_description[5] = {};
    int m_rawHeight = 0, m_rawWidth = 0, m_height = 0, m_width = 0;
    int m_topMargin = 0, m_leftMargin = 0;
    int m_xAspect = 1, m_yAspect = 1;
    int m_flip = -1, m_tiffFlip = 0;
    int m_bits = 12, m_compression = 0, m_samples = 1;
    int m_black = 0, m_maximum = 0, m_clipMaximum = 0;
    float m_multipliers[4] = {};
    float m_rgbCam[3][4] = {};
    int m_cameraColour = 1;
    int m_colours = 3;
    DWORD m_filters = (DWORD)-1;
    int m_dataOffset = 0;
    int m_thumbOffset = 0, m_thumbLength = 0;
    int m_thumbWidth = 0, m_thumbHeight = 0, m_thumbBits = 0, m_thumbSamples = 0;
    Loader m_thumbLoader = nullptr, m_thumbWriter = nullptr;
    int m_dngVersion = 0;
    int m_compressedBits = 0;
    bool m_packedByTag = false;
    BYTE m_cfaCells[16] = {};
    int m_cfaLength = 0;
    int m_profileOffset = 0, m_profileLength = 0;
    int m_leafWalks = 0;
    int m_isRaw = 1;
    int m_previewMode = 0;
    int m_error = 0;
    Loader m_loader = nullptr;
    int m_slices[3] = {};
    JpegNode m_jpegPool[2048];
    int m_jpegNodes = 0;
    int m_jpegRoot[4] = {-1, -1, -1, -1};
    unsigned m_jpegBitBuffer = 0;
    int m_jpegBitCount = 0;
    int m_jpegPadding = 0;
    bool m_jpegAtMarker = false;
    std::vector<WORD> m_curve;
    std::unique_ptr<WORD[]> m_image;
    std::vector<unsigned> m_histogram[4];
    HWND m_progressWindow = nullptr;
};
