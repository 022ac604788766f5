// Camera raw files read through the entry reader: the container walks (TIFF,
// CIFF, MRW, RAF), the maker and model with the per-model parameters, the
// embedded JPEG preview, the per-camera loaders that unpack the sensor data
// and the pipeline that turns the samples into 24-bit rows.
//
// One object serves one request. The bit readers and decode trees are
// members, so decoders on different threads share nothing.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdio>
#include <memory>
#include <vector>

class CEntryReader;

// Preview kinds of GetImageInfo.
const int RAW_KIND_CANON = 17;
const int RAW_KIND_NIKON = 18;
const int RAW_KIND_OLYMPUS = 19;
const int RAW_KIND_FUJI = 20;
const int RAW_KIND_MINOLTA = 21;

// Pixels of the decoded image at most (8 bytes each).
const long long RAW_MAX_PIXELS = 64ll * 1024 * 1024;
// Bounds of the container walks.
const int RAW_MAX_IFDS = 256;
const int RAW_MAX_DEPTH = 32;

class CCameraRawDecoder {
public:
    typedef void (CCameraRawDecoder::*Loader)();
    struct Neighbour {
        int dr, dc, weight;
    };

    CCameraRawDecoder();

    int Attach(CEntryReader* reader);
    // 0 when the file is supported, 1 when it is not.
    int Identify();
    // 1 when an embedded JPEG of a usable size was found.
    int FindEmbeddedPreview();
    // The JPEG's length, or -1.
    int ReadEmbeddedPreview(BYTE* buffer, int capacity);
    int ReadThumbnail(BYTE* buffer);
    // The preview kind, -1 when not supported; make and model hold 64 bytes.
    int GetImageInfo(CEntryReader* reader, int* width, int* height, char* make, char* model, int mode);

    // 1 when the rows were written; buffer holds capacity bytes.
    int DecodeToDib(BYTE* buffer, size_t capacity);
    // Steps of DecodeToDib, public for the tools: the loader's samples into
    // a new image, then black subtraction and interpolation.
    int LoadSensor();
    int ProcessImage();
    int WriteDibRows(BYTE* buffer, size_t capacity);
    void FreeImage();
    // 1 when written; 0 without an image or on failure.
    int WritePsd(FILE* file);
    static void MakeOutputName(char* out, const char* name, const char* extension);

    // The colour index of a pixel.
    static int FilterColour(DWORD pattern, int row, int col)
    {
        return pattern == 1 ? FixedMapColour(row, col) : (int)(pattern >> ((((row << 1) & 14) + (col & 1)) << 1) & 3);
    }
    static int FixedMapColour(int row, int col);

    // Progress: PBM_SETPOS to the window when the mode is 1.
    int m_progressMode = 0;
    HWND m_progressWindow = nullptr;
    // Threads the picture's rows are written by (0: as many as the machine
    // has, at most 8); the picture is the same whatever the number.
    int m_rowThreads = 0;

    // Read-only views for the tools and tests.
    const char* GetMake() const { return m_make; }
    const char* GetModel() const { return m_model; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetRawWidth() const { return m_rawWidth; }
    int GetRawHeight() const { return m_rawHeight; }
    int GetColours() const { return m_colours; }
    DWORD GetFilterPattern() const { return m_filters; }
    int GetBlack() const { return m_black; }
    int GetWhiteMaximum() const { return m_whiteMax; }
    int GetThumbnailOffset() const { return m_thumbOffset; }
    int GetThumbnailLength() const { return m_thumbLength; }
    int GetDataOffset() const { return m_dataOffset; }
    int GetCompression() const { return m_compression; }
    Loader GetLoader() const { return m_loader; }
    const float* GetMultipliers() const { return m_multipliers; }
    const float (*GetCoefficients() const)[4] { return m_coefficients; }
    const Neighbour* GetNeighbourTable() const { return m_neighbours; }
    bool IsRectangular() const;
    bool IsDiagonal() const;
    // Output magnification of the neighbour table.
    int XMag() const { return IsDiagonal() ? 2 : 1; }
    int YMag() const { return IsRectangular() ? 2 : 1; }
    // Four samples a pixel, height x width, while an image is held.
    const WORD* Image() const { return m_image.get(); }
    // Bits the loader shifted its samples left (negative: right), so that
    // the file's own values are sample >> shift.
    int GetSampleShift() const { return m_sampleShift; }
    void SetComplementary(int on) { m_complementary = on; }

    // Loaders.
    void LoadPs600Raw();
    void LoadA5Raw();
    void LoadA50Raw();
    void LoadPro70Raw();
    void LoadCrwCompressedRaw();
    void LoadNikonRaw();
    void LoadNikonCompressedRaw();
    void LoadFujiS2Raw();
    void LoadMinoltaRaw();
    void LoadOlympusE10Raw();
    void LoadOlympusE1Raw();
    void LoadOlympusE3Raw();
    void LoadOlympusE330Raw();
    void LoadOlympusSp570Raw();
    void LoadKodakRaw();
    void LoadNothing() {}

    // Unpacking pieces, public for the tests.
    static void UnpackPs600Group(const BYTE* b, unsigned* out);
    static void UnpackA5Group(const BYTE* b, unsigned* out);
    // width + 30 values of one E-330 row of (width + 30) x 16 / 10 bytes.
    static void UnpackE330Row(const BYTE* row, size_t rowBytes, int count, WORD* out);
    static int PredictE3(int w, int n, int nw);
    unsigned GetBits(int n);
    unsigned GetBitsPlain(int n);
    void InitCrwTables(unsigned n);
    void DecompressCrw(WORD* output, int count);
    int HasLowBits();
    bool IsNikonCompressed();
    // Sets the byte source of the bit readers to position.
    void SeekStream(ULONGLONG position);
    void SetZeroAfterFF(int on) { m_zeroAfterFF = on; }
    void SetRawSize(int width, int height) { m_rawWidth = width, m_rawHeight = height; }
    // The first tree's symbol for the next bits (tests).
    int DecodeFirst() { return DecodeTree(m_first, 0); }
    int DecodeSecond() { return DecodeTree(m_second, 0); }
    void BuildNikonTree();

private:
    struct Node {
        int branch[2];
        int leaf;
    };

    bool Valid(LONGLONG offset) const { return offset >= 0 && (ULONGLONG)offset < m_streamSize; }
    // Buffered reads of the stream.
    size_t ReadBytes(void* out, size_t n);
    bool NextByte(BYTE& out);
    void Seek(LONGLONG position);
    ULONGLONG Tell() const { return m_position; }
    WORD Get2();
    DWORD Get4();
    WORD Get2Order(WORD order);
    void ReadShorts(WORD* out, int count);
    void Report(int percent);

    int RecogniseContainer();
    int ParseTiff(LONGLONG base);
    int ParseTiffIfd(LONGLONG base, int depth);
    int ParseSubIfd(LONGLONG base);
    void ParseExif();
    void ParseNikonNote();
    void ParseMrwExif(LONGLONG base);
    int ParseCiff(LONGLONG offset, LONGLONG length, int depth);
    void ReadText(char* out, DWORD count);
    void NormaliseNames();
    bool ChooseModel();
    bool ProbeJpeg(LONGLONG at, WORD probeOrder, WORD sizeOrder);
    // The JPEG the container's own tags or header point at (offset and
    // length from the file's start), its size from its frame header.
    bool TakeTaggedJpeg(LONGLONG at, LONGLONG length);
    // A newer RAF: make and model from the header and the embedded JPEG's
    // Exif data, and that JPEG as the preview.
    void ParseRafHeader();
    int PreviewKind() const;
    void BuildCmygCoefficients();

    void MakeDecoder(Node* pool, int poolSize, int node, const BYTE* table, int tableSize, int level);
    int DecodeTree(const Node* tree, int root);
    bool AllocateImage();
    WORD* Pixel(int row, int col) { return &m_image[((size_t)row * m_width + col) * 4]; }
    void Put(int row, int col, unsigned value);
    void LoadTenByteRows(int rowBytes, int values, bool ps600, bool black);
    void ReportRow(int row);

    void SubtractBlack();
    int InterpolateBilinear();
    int InterpolateQuick();
    int SmoothColours();
    void ConvertToRgb(const WORD* pixel, float rgb[3], float& m) const;

    CEntryReader* m_stream = nullptr;
    ULONGLONG m_streamSize = 0;
    int m_noteHeader = 0;
    WORD m_order = 0x4949;
    int m_height = 0, m_width = 0;
    int m_trim = 0;
    int m_colours = 0;
    int m_complementary = 0;
    int m_zeroAfterFF = 0;
    int m_black = 0;
    int m_whiteMax = 16384;
    int m_thumbOffset = 0, m_thumbLength = 0;
    // The RAF header's JPEG, from the file's start (0: none).
    LONGLONG m_rafJpegOffset = 0, m_rafJpegLength = 0;
    int m_isNikon = 0, m_isOlympus = 0, m_isFuji = 0, m_isMinolta = 0;
    int m_rawHeight = 0, m_rawWidth = 0;
    int m_previewMode = 0;
    int m_noteBase = 0;
    int m_dataOffset = 0;
    int m_compression = 0;
    int m_curveOffset = 0;
    DWORD m_filters = 0;
    char m_make[64] = {};
    char m_model[64] = {};
    const Neighbour* m_neighbours = nullptr;
    std::unique_ptr<WORD[]> m_image;
    Loader m_loader = nullptr;
    float m_gamma = 0.8f, m_brightness = 1.0f, m_redScale = 1.0f, m_blueScale = 1.0f;
    float m_multipliers[3] = {1.592f, 1.0f, 1.261f};
    float m_coefficients[3][4] = {};
    Node m_first[32] = {};
    Node m_second[512] = {};
    int m_quickInterpolation = 0;
    int m_smoothingPasses = 0;
    int m_sampleShift = 0;
    // The width of the caller's bitmap (GetImageInfo's), for the row pitch.
    int m_headerWidth = 0;

    // Walk bounds.
    int m_ifdCount = 0;
    std::vector<LONGLONG> m_ifdsSeen;

    // Read buffer.
    std::vector<BYTE> m_buffer;
    ULONGLONG m_bufferStart = 0;
    size_t m_bufferLength = 0;
    ULONGLONG m_position = 0;

    // Bit readers and tree builder.
    unsigned m_bitBuffer = 0;
    int m_bitCount = 0;
    unsigned m_plainBuffer = 0;
    int m_plainCount = 0;
    int m_plainReset = 0;
    int m_crwCarry = 0;
    unsigned m_crwPixel = 0;
    int m_crwBase[2] = {};
    int m_nextFree = 0;
    int m_leafCount = 0;
};
