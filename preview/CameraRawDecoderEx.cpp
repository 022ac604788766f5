#include "preview/CameraRawDecoderEx.h"

#include "engine/EntryReader.h"
#include "preview/CameraRawDecoder.h"
#include "preview/JpegSource.h"
#include "preview/ProgressPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <cstdlib>
#include <strings.h>

namespace {
const size_t kReadBuffer = 65536;
const int kMaxRecords = 10;
const int kMaxEntries = 512;

bool Begins(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A tag value as a whole number: values beyond the range are held at its
// ends, a value that is not a number is 0.
LONG WholeValue(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (LONG)-2147483647 - 1;
    return (LONG)value;
}

void TrimRight(char* text)
{
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = 0;
}

struct MatrixRow {
    const char* prefix;
    int black;
    short values[12];
};
// Only the first row's values are known; a file matching another row keeps
// its camera colours (its black level still applies).
const MatrixRow kMatrices[] = {
    {"Canon EOS D2000", 0, {24542, -10860, -3401, -1490, 11370, -297, 2858, -605, 3225, 0, 0, 0}},
    {"Canon EOS D6000", 0, {}}, {"Canon EOS D30", 0, {}}, {"Canon EOS D60", 0, {}}, {"Canon EOS 5D", 0, {}},
    {"Canon EOS 20Da", 0, {}}, {"Canon EOS 20D", 0, {}}, {"Canon EOS 350D", 0, {}},
    {"Canon EOS-1Ds Mark II", 0, {}}, {"Canon EOS-1D Mark II N", 0, {}}, {"Canon EOS-1D Mark II", 0, {}},
    {"Canon EOS-1DS", 0, {}}, {"Canon EOS-1D", 0, {}}, {"Canon EOS", 0, {}}, {"Canon PowerShot A50", 0, {}},
    {"Canon PowerShot A5", 0, {}}, {"Canon PowerShot G1", 0, {}}, {"Canon PowerShot G2", 0, {}},
    {"Canon PowerShot G3", 0, {}}, {"Canon PowerShot G5", 0, {}}, {"Canon PowerShot G6", 0, {}},
    {"Canon PowerShot Pro1", 0, {}}, {"Canon PowerShot Pro70", 34, {}}, {"Canon PowerShot Pro90", 0, {}},
    {"Canon PowerShot S30", 0, {}}, {"Canon PowerShot S40", 0, {}}, {"Canon PowerShot S45", 0, {}},
    {"Canon PowerShot S50", 0, {}}, {"Canon PowerShot S60", 0, {}}, {"Canon PowerShot S70", 0, {}},
    {"Contax N Digital", 0, {}}, {"EPSON R-D1", 0, {}}, {"FUJIFILM FinePix E550", 0, {}},
    {"FUJIFILM FinePix E900", 0, {}}, {"FUJIFILM FinePix F8", 0, {}}, {"FUJIFILM FinePix F7", 0, {}},
    {"FUJIFILM FinePix S20Pro", 0, {}}, {"FUJIFILM FinePix S2Pro", 128, {}}, {"FUJIFILM FinePix S3Pro", 0, {}},
    {"FUJIFILM FinePix S5000", 0, {}}, {"FUJIFILM FinePix S5100", 0, {}}, {"FUJIFILM FinePix S5500", 0, {}},
    {"FUJIFILM FinePix S5200", 0, {}}, {"FUJIFILM FinePix S5600", 0, {}}, {"FUJIFILM FinePix S7000", 0, {}},
    {"FUJIFILM FinePix S9", 0, {}}, {"KODAK NC2000F", 0, {}}, {"Kodak DCS315C", 8, {}}, {"Kodak DCS330C", 8, {}},
    {"KODAK DCS420", 0, {}}, {"KODAK DCS460", 0, {}}, {"KODAK EOSDCS1", 0, {}}, {"KODAK EOSDCS3B", 0, {}},
    {"Kodak DCS520C", 180, {}}, {"Kodak DCS560C", 188, {}}, {"Kodak DCS620C", 180, {}}, {"Kodak DCS620X", 185, {}},
    {"Kodak DCS660C", 214, {}}, {"Kodak DCS720X", 0, {}}, {"Kodak DCS760C", 0, {}}, {"Kodak DCS Pro SLR", 0, {}},
    {"Kodak DCS Pro 14nx", 0, {}}, {"Kodak DCS Pro 14", 0, {}}, {"Kodak ProBack645", 0, {}},
    {"Kodak ProBack", 0, {}}, {"KODAK P850", 0, {}}, {"KODAK P880", 0, {}}, {"LEICA DIGILUX 2", 0, {}},
    {"LEICA D-LUX2", 0, {}}, {"Leaf", 0, {}}, {"Minolta DiMAGE 5", 0, {}}, {"Minolta DiMAGE 7Hi", 0, {}},
    {"Minolta DiMAGE 7", 0, {}}, {"Minolta DiMAGE A1", 0, {}}, {"MINOLTA DiMAGE A200", 0, {}},
    {"Minolta DiMAGE A2", 0, {}}, {"Minolta DiMAGE Z2", 0, {}}, {"MINOLTA DYNAX 5", 0, {}},
    {"MINOLTA DYNAX 7", 0, {}}, {"NIKON D100", 0, {}}, {"NIKON D1H", 0, {}}, {"NIKON D1X", 0, {}},
    {"NIKON D1", 0, {}}, {"NIKON D2H", 0, {}}, {"NIKON D2X", 0, {}}, {"NIKON D50", 0, {}}, {"NIKON D70", 0, {}},
    {"NIKON D200", 0, {}}, {"NIKON E950", 0, {}}, {"NIKON E995", 0, {}}, {"NIKON E2500", 0, {}},
    {"NIKON E4300", 0, {}}, {"NIKON E4500", 0, {}}, {"NIKON E5000", 0, {}}, {"NIKON E5400", 0, {}},
    {"NIKON E5700", 0, {}}, {"NIKON E8400", 0, {}}, {"NIKON E8700", 0, {}}, {"NIKON E8800", 0, {}},
    {"OLYMPUS C5050", 0, {}}, {"OLYMPUS C5060", 0, {}}, {"OLYMPUS C7070", 0, {}}, {"OLYMPUS C70", 0, {}},
    {"OLYMPUS C80", 0, {}}, {"OLYMPUS E-10", 0, {}}, {"OLYMPUS E-1", 0, {}}, {"OLYMPUS E-20", 0, {}},
    {"OLYMPUS E-300", 0, {}}, {"OLYMPUS E-500", 0, {}}, {"OLYMPUS SP500UZ", 0, {}}, {"PENTAX *ist DL", 0, {}},
    {"PENTAX *ist DS2", 0, {}}, {"PENTAX *ist DS", 0, {}}, {"PENTAX *ist D", 0, {}}, {"Panasonic DMC-FZ30", 0, {}},
    {"Panasonic DMC-LC1", 0, {}}, {"Panasonic DMC-LX1", 0, {}}, {"SONY DSC-F828", 491, {}},
    {"SONY DSC-R1", 512, {}}, {"SONY DSC-V3", 0, {}},
};

const double kXyzFromRgb[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};
} // namespace

CCameraRawDecoderEx::CCameraRawDecoderEx(CEntryReader* reader) : m_stream(reader)
{
    m_streamSize = reader ? reader->GetSize() : 0;
    Seek(0);
}

void CCameraRawDecoderEx::Seek(LONGLONG position)
{
    m_position = position < 0 ? 0 : (ULONGLONG)position;
}

size_t CCameraRawDecoderEx::Read(void* out, size_t n)
{
    BYTE* to = (BYTE*)out;
    size_t done = 0;
    while (done < n) {
        if (m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferLength) {
            const size_t at = (size_t)(m_position - m_bufferStart);
            const size_t take = std::min(n - done, m_bufferLength - at);
            memcpy(to + done, &m_buffer[at], take);
            done += take;
            m_position += take;
            continue;
        }
        if (!m_stream || m_position >= m_streamSize)
            break;
        if (m_buffer.size() < kReadBuffer)
            m_buffer.resize(kReadBuffer);
        m_bufferStart = m_position;
        m_bufferLength = m_stream->ReadAt(m_buffer.data(), m_position,
            (size_t)std::min<ULONGLONG>(kReadBuffer, m_streamSize - m_position));
        if (!m_bufferLength)
            break;
    }
    return done;
}

WORD CCameraRawDecoderEx::Get2()
{
    BYTE b[2] = {};
    Read(b, 2);
    return m_order == 0x4949 ? (WORD)(b[0] | b[1] << 8) : (WORD)(b[0] << 8 | b[1]);
}

DWORD CCameraRawDecoderEx::Get4()
{
    BYTE b[4] = {};
    Read(b, 4);
    if (m_order == 0x4949)
        return (DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
    return (DWORD)b[0] << 24 | (DWORD)b[1] << 16 | (DWORD)b[2] << 8 | b[3];
}

double CCameraRawDecoderEx::GetReal(int type)
{
    switch (type) {
    case 3:
        return Get2();
    case 4:
        return Get4();
    case 5: {
        const double n = Get4(), d = Get4();
        return d ? n / d : 0;
    }
    case 8:
        return (short)Get2();
    case 9:
        return (LONG)Get4();
    case 10: {
        const double n = (LONG)Get4(), d = (LONG)Get4();
        return d ? n / d : 0;
    }
    case 11: {
        const DWORD bits = Get4();
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    }
    case 12:
        m_error = 4;
        return 0;
    default: {
        BYTE b = 0;
        Read(&b, 1);
        return b;
    }
    }
}

void CCameraRawDecoderEx::Report(int percent)
{
    SendProgressPosition(m_progressWindow, percent);
}

int CCameraRawDecoderEx::Identify(int mode)
{
    m_thumbOffset = m_thumbLength = 0;
    m_thumbWidth = m_thumbHeight = m_thumbBits = m_thumbSamples = 0;
    m_thumbLoader = m_thumbWriter = nullptr;
    m_previewMode = mode == 1;
    IdentifyFile();
    return strcasecmp(m_make, "KODAK") == 0 ? 1 : 0;
}

// --- Identification ------------------------------------------------------

void CCameraRawDecoderEx::IdentifyFile()
{
    m_filters = (DWORD)-1;
    m_flip = -1;
    m_tiffFlip = 0;
    m_topMargin = m_leftMargin = 0;
    m_slices[0] = m_slices[1] = m_slices[2] = 0;
    m_rawHeight = m_rawWidth = m_height = m_width = 0;
    m_make[0] = m_model[0] = m_model2[0] = 0;
    m_multipliers[0] = m_multipliers[1] = m_multipliers[2] = 1;
    m_multipliers[3] = 0;
    memset(m_rgbCam, 0, sizeof m_rgbCam);
    for (int i = 0; i < 3; ++i)
        m_rgbCam[i][i] = 1;
    m_colours = 3;
    m_bits = 12;
    m_curve.resize(4096);
    for (int i = 0; i < 4096; ++i)
        m_curve[(size_t)i] = (WORD)i;
    m_isRaw = 1;
    m_cameraColour = 1;
    m_loader = nullptr;
    m_black = m_maximum = 0;
    m_recordCount = 0;
    m_ifdCount = 0;
    m_error = 0;
    m_dataOffset = 0;
    m_compression = 0;
    m_samples = 1;
    m_xAspect = m_yAspect = 1;
    m_compressedBits = 0;
    m_packedByTag = false;
    m_cfaLength = 0;
    m_profileOffset = m_profileLength = 0;

    BYTE head[32] = {};
    Seek(0);
    Read(head, sizeof head);
    const WORD order = (WORD)(head[0] << 8 | head[1]);
    if (order == 0x4949 || order == 0x4D4D) {
        m_order = order;
        if (memcmp(head + 6, "HEAPCCDR", 8) != 0)
            ParseTiff(0);
    } else if (memcmp(head, "\xFF\xD8\xFF\xE1", 4) == 0 && memcmp(head + 6, "Exif", 4) == 0) {
        m_order = 0x4D4D;
        Seek(4);
        const LONGLONG next = (LONGLONG)Get2() + 4;
        Seek(next);
        BYTE b = 0;
        if (Read(&b, 1) == 1 && b != 0xFF)
            ParseTiff(12);
        m_thumbOffset = 0;
    } else if (m_streamSize == 62464 || m_streamSize == 124928) {
        strcpy(m_make, "Kodak");
        strcpy(m_model, "DC20");
    }
    m_leafWalks = 0;
    Seek(8);
    ParseLeaf(0);
    Seek(3472);
    ParseLeaf(0);
    if (!m_make[0]) {
        m_isRaw = 0;
        ParseJpeg(0);
    }

    for (const char* word : {"KODAK", "Kodak"})
        if (strstr(m_make, word))
            strcpy(m_make, word);
    if (Begins(m_make, "KODAK")) {
        m_make[16] = 0;
        m_model[16] = 0;
    }
    TrimRight(m_make);
    TrimRight(m_model);
    const size_t makeLength = strlen(m_make);
    if (makeLength && strncmp(m_model, m_make, makeLength) == 0 && m_model[makeLength] == ' ')
        memmove(m_model, m_model + makeLength + 1, strlen(m_model + makeLength + 1) + 1);
    m_make[63] = m_model[63] = 0;
    if (!m_isRaw || m_error)
        return;

    if (m_rawHeight < 0)
        m_rawHeight = 0;
    if (m_rawWidth < 0)
        m_rawWidth = 0;
    if (!m_maximum)
        m_maximum = (1 << std::min(m_bits, 16)) - 1;
    if (!m_height)
        m_height = m_rawHeight;
    if (!m_width)
        m_width = m_rawWidth;
    if (strcasecmp(m_make, "KODAK") == 0) {
        if (m_filters == (DWORD)-1)
            m_filters = 0x61616161;
        ApplyKodakTable();
    }
    if (!m_model[0])
        snprintf(m_model, sizeof m_model, "%dx%d", m_width, m_height);
    if (m_filters == (DWORD)-1)
        m_filters = 0x94949494;
    if (m_cameraColour)
        FindColourMatrix();
    if (m_thumbOffset && !m_thumbHeight && Valid(m_thumbOffset)) {
        JpegFrame frame;
        Seek(m_thumbOffset);
        if (ReadJpegHeader(frame)) {
            m_thumbWidth = frame.wide;
            m_thumbHeight = frame.high;
        }
    }
    if (!m_loader || !m_height || !m_width)
        m_isRaw = 0;
    if (m_flip == -1)
        m_flip = m_tiffFlip;
    strcpy(m_description, m_colours == 3 ? "RGB" : "GMCY");
    if (!m_rawHeight)
        m_rawHeight = m_height;
    if (!m_rawWidth)
        m_rawWidth = m_width;
    if (m_filters && m_colours == 3)
        for (int i = 0; i < 32; i += 4) {
            const DWORD nibble = m_filters >> i & 15;
            if (nibble == 9)
                m_filters += 2u << i;
            else if (nibble == 6)
                m_filters += 8u << i;
        }
}

void CCameraRawDecoderEx::ApplyKodakTable()
{
    auto is = [&](const char* name) { return strcmp(m_model, name) == 0; };
    if (is("NC2000F") || is("EOSDCS3B") || is("EOSDCS1") || is("DCS420") || is("DCS460")) {
        m_width -= 4;
        m_leftMargin = 2;
    } else if (is("DCS460A")) {
        m_width -= 4;
        m_leftMargin = 2;
        m_colours = 1;
        m_filters = 0;
    } else if (is("DCS660M")) {
        m_black = 214;
        m_colours = 1;
        m_filters = 0;
    } else if (is("DCS760M")) {
        m_colours = 1;
        m_filters = 0;
    }
    if (strstr(m_model, "DC25")) {
        strcpy(m_model, "DC25");
        m_dataOffset = 15424;
    }
    if (Begins(m_model, "DC2")) {
        m_height = 242;
        if (m_streamSize > 99999)
            m_rawWidth = 512, m_width = 501;
        else
            m_rawWidth = 256, m_width = 249;
        // An offset from the file may stand at the end of the range already.
        m_dataOffset = (int)std::min<LONGLONG>((LONGLONG)m_dataOffset + m_rawWidth + 1, 2147483647);
        m_colours = 4;
        m_filters = 0x8D8D8D8D;
        PresetMatrix(1);
        m_multipliers[1] = 1.179f;
        m_multipliers[2] = 1.209f;
        m_multipliers[3] = 1.036f;
        m_loader = &CCameraRawDecoderEx::LoadKodakEasy;
    } else if (is("Digital Camera 40")) {
        strcpy(m_model, "DC40");
        m_height = 512;
        m_width = 768;
        m_dataOffset = 1152;
        m_loader = &CCameraRawDecoderEx::LoadKodakRadc;
    } else if (strstr(m_model, "DC50")) {
        strcpy(m_model, "DC50");
        m_height = 512;
        m_width = 768;
        m_dataOffset = 19712;
        m_loader = &CCameraRawDecoderEx::LoadKodakRadc;
    } else if (strstr(m_model, "DC120")) {
        strcpy(m_model, "DC120");
        m_height = 976;
        m_width = 848;
        m_loader = m_compression == 7 ? &CCameraRawDecoderEx::LoadKodakJpeg : &CCameraRawDecoderEx::LoadKodakDc120;
    }
    if (m_loader == &CCameraRawDecoderEx::LoadEightBit)
        m_loader = &CCameraRawDecoderEx::LoadKodakEasy;
}

void CCameraRawDecoderEx::PresetMatrix(int n)
{
    static const float kPreset[2][3][4] = {
        {{1.4032f, -0.2231f, -0.1016f, 0}, {-0.5263f, 1.4816f, 0.0170f, 0}, {-0.0112f, 0.0183f, 0.9113f, 0}},
        {{2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f}, {-0.25f, -1.75f, 0.75f, 2.25f}}};
    memcpy(m_rgbCam, kPreset[n], sizeof m_rgbCam);
    m_cameraColour = 0;
}

void CCameraRawDecoderEx::FindColourMatrix()
{
    char name[160];
    snprintf(name, sizeof name, "%s %s", m_make, m_model);
    for (const MatrixRow& row : kMatrices) {
        if (!Begins(name, row.prefix))
            continue;
        if (row.black)
            m_black = row.black;
        bool known = false;
        for (short v : row.values)
            known |= v != 0;
        if (known) {
            double camXyz[4][3];
            for (int i = 0; i < 12; ++i)
                camXyz[i / 3][i % 3] = row.values[i] / 10000.0;
            CameraXyzToOutput(camXyz);
        }
        break;
    }
}

void CCameraRawDecoderEx::CameraXyzToOutput(const double camXyz[4][3])
{
    double camRgb[4][3] = {};
    for (int i = 0; i < m_colours; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                camRgb[i][j] += camXyz[i][k] * kXyzFromRgb[k][j];
    for (int i = 0; i < m_colours; ++i) {
        double sum = camRgb[i][0] + camRgb[i][1] + camRgb[i][2];
        if (sum == 0)
            continue;
        for (int j = 0; j < 3; ++j)
            camRgb[i][j] /= sum;
        m_multipliers[i] = (float)(1 / sum);
    }
    // Least squares: (A^T A)^-1 A^T of the colours x 3 matrix.
    double ata[3][6] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < m_colours; ++k)
                ata[i][j] += camRgb[k][i] * camRgb[k][j];
        ata[i][i + 3] = 1;
    }
    for (int i = 0; i < 3; ++i) {
        double d = ata[i][i];
        if (d == 0)
            return;
        for (int j = 0; j < 6; ++j)
            ata[i][j] /= d;
        for (int k = 0; k < 3; ++k) {
            if (k == i)
                continue;
            const double f = ata[k][i];
            for (int j = 0; j < 6; ++j)
                ata[k][j] -= f * ata[i][j];
        }
    }
    memset(m_rgbCam, 0, sizeof m_rgbCam);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < m_colours; ++k) {
            double v = 0;
            for (int j = 0; j < 3; ++j)
                v += ata[i][j + 3] * camRgb[k][j];
            m_rgbCam[i][k] = (float)v;
        }
    m_cameraColour = 0;
}

int CCameraRawDecoderEx::ParseTiff(LONGLONG base)
{
    Seek(base);
    m_order = Get2();
    if (m_order != 0x4949 && m_order != 0x4D4D)
        return 0;
    Get2();
    std::vector<LONGLONG> seen;
    for (;;) {
        const DWORD offset = Get4();
        const LONGLONG ifd = base + (LONGLONG)offset;
        if (!offset || !Valid(ifd) || std::find(seen.begin(), seen.end(), ifd) != seen.end() ||
            ++m_ifdCount > RAW_MAX_IFDS)
            break;
        seen.push_back(ifd);
        Seek(ifd);
        if (!ParseTiffIfd(base, 0))
            break;
    }
    if (Begins(m_make, "Kodak") && Valid(base + 12)) {
        Seek(base + 12);
        ParseTiffIfd(base, 0);
    }
    // The largest record that is no 3-sample JPEG is the raw image.
    int best = -1;
    long long area = 0;
    for (int i = 0; i < m_recordCount; ++i) {
        const Record& r = m_records[i];
        const long long a = (long long)r.width * r.height;
        if (a > area && !(r.samples == 3 && r.compression == 6)) {
            best = i;
            area = a;
        }
    }
    if (best >= 0) {
        const Record& r = m_records[best];
        m_rawWidth = r.width;
        m_rawHeight = r.height;
        m_bits = r.bits ? r.bits : 12;
        m_compression = r.compression;
        if (!m_packedByTag)
            m_dataOffset = r.offset;
        m_tiffFlip = r.flip;
        m_samples = r.samples ? r.samples : 1;
        if (m_packedByTag)
            ;  // a tag of the walk named the data and its loader
        else if (m_compression < 2)
            m_loader = m_bits <= 8 ? &CCameraRawDecoderEx::LoadEightBit : &CCameraRawDecoderEx::LoadUnpacked;
        else if (m_compression == 6 || m_compression == 7)
            m_loader = &CCameraRawDecoderEx::LoadLosslessJpeg;
        else if (m_compression == 32773)
            m_loader = &CCameraRawDecoderEx::LoadPacked12;
        else if (m_compression == 65000) {
            if (r.photometric == 2)
                m_loader = &CCameraRawDecoderEx::LoadKodakRgb, m_filters = 0;
            else if (r.photometric == 6)
                m_loader = &CCameraRawDecoderEx::LoadKodakYcbcr, m_filters = 0;
            else if (r.photometric == 32803)
                m_loader = &CCameraRawDecoderEx::LoadKodak65000;
        }
        if (m_samples == 3 && m_bits == 8 && !m_dngVersion)
            m_isRaw = 0;
    }
    // The thumbnail: among the records with the most samples, the other one
    // with the largest area for its bits.
    int samples = 0;
    for (int i = 0; i < m_recordCount; ++i)
        samples = std::max(samples, m_records[i].samples);
    int thumb = -1;
    for (int i = 0; i < m_recordCount; ++i) {
        const Record& r = m_records[i];
        if (i == best || r.samples != samples)
            continue;
        const long long score = (long long)r.width * r.height / ((long long)(r.bits + 1) * (r.bits + 1));
        const long long held = (long long)m_thumbWidth * m_thumbHeight /
                               ((long long)(m_thumbBits + 1) * (m_thumbBits + 1));
        if (score > held) {
            m_thumbWidth = r.width;
            m_thumbHeight = r.height;
            m_thumbOffset = r.offset;
            m_thumbLength = r.bytes;
            m_thumbBits = r.bits;
            thumb = i;
        }
    }
    if (thumb >= 0) {
        const Record& r = m_records[thumb];
        m_thumbSamples = r.samples;
        m_thumbLoader = nullptr;
        if (r.compression == 1 && r.bits > 8)
            m_thumbLoader = &CCameraRawDecoderEx::LoadKodakThumb;
        else if (r.compression == 65000)
            m_thumbLoader =
                r.photometric == 6 ? &CCameraRawDecoderEx::LoadKodakYcbcr : &CCameraRawDecoderEx::LoadKodakRgb;
        if (r.compression == 0)
            m_thumbWriter = &CCameraRawDecoderEx::LoadPpmThumb;
        else if (r.compression == 1 && r.bits <= 8)
            m_thumbWriter = &CCameraRawDecoderEx::LoadThumbBytes;
        else
            m_thumbWriter = &CCameraRawDecoderEx::LoadJpegThumb;
    }
    if (m_recordCount && m_records[0].flip)
        m_tiffFlip = m_records[0].flip;
    return 1;
}

int CCameraRawDecoderEx::ParseTiffIfd(LONGLONG base, int depth)
{
    if (depth > RAW_MAX_DEPTH || m_recordCount >= kMaxRecords)
        return 0;
    Record& record = m_records[m_recordCount++];
    record = Record();
    int entries = Get2();
    if (entries > kMaxEntries)
        return 0;
    DngColour colour;
    while (entries--) {
        TiffEntry e;
        if (!ReadTiffEntry(base, e))
            return 0;
        const LONGLONG entry = e.at;
        const int tag = e.tag, type = e.type;
        const DWORD count = e.count;
        auto value = [&]() { return WholeValue(GetReal(type)); };
        switch (tag) {
        case 2:
        case 256:
            record.width = value();
            break;
        case 3:
        case 257:
            record.height = value();
            break;
        case 258:
            record.samples = (int)count;
            record.bits = value();
            break;
        case 259:
            record.compression = value();
            break;
        case 262:
            record.photometric = value();
            break;
        case 271:
        case 272:
        case 33405: {
            char* text = tag == 271 ? m_make : tag == 272 ? m_model : m_model2;
            char buffer[64] = {};
            Read(buffer, std::min<DWORD>(count, 63));
            memcpy(text, buffer, 64);
            break;
        }
        case 273:
        case 513: {
            record.offset = (int)(base + value());
            if (!record.width && Valid(record.offset)) {
                const LONGLONG next = Tell();
                const WORD order = m_order;
                JpegFrame frame;
                Seek(record.offset);
                if (ReadJpegHeader(frame)) {
                    record.compression = 6;
                    record.width = frame.wide << (frame.components == 2);
                    record.height = frame.high;
                    record.bits = frame.bits;
                    record.samples = frame.components;
                }
                m_order = order;
                Seek(next);
            }
            break;
        }
        case 274: {
            const int v = value();
            record.flip = "50132467"[((v % 8) + 8) % 8] - '0';
            break;
        }
        case 277:
            record.samples = value();
            break;
        case 279:
        case 514:
            record.bytes = value();
            break;
        case 291:
        case 2317:
        case 50712: {
            const DWORD n = std::min<DWORD>(count, 4096);
            for (DWORD i = 0; i < n; ++i)
                m_curve[i] = Get2();
            for (DWORD i = n; i < 4096 && n; ++i)
                m_curve[i] = m_curve[n - 1];
            if (n)
                m_maximum = m_curve[n - 1];
            break;
        }
        case 305: {
            char software[64] = {};
            Read(software, std::min<DWORD>(count, 63));
            if (Begins(software, "Adobe") || Begins(software, "Bibble") ||
                strcmp(software, "Digital Photo Professional") == 0)
                m_isRaw = 0;
            break;
        }
        case 330:
            for (DWORD i = 0; i < count && i < 16; ++i) {
                const LONGLONG sub = base + (LONGLONG)Get4();
                const LONGLONG next = Tell();
                if (Valid(sub)) {
                    Seek(sub);
                    if (!ParseTiffIfd(base, depth + 1) && m_error)
                        return 0;
                }
                Seek(next);
            }
            break;
        case 324:
            record.offset = depth ? (int)Tell() : (int)(base + value());
            break;
        case 400:
            strcpy(m_make, "Sarnoff");
            m_maximum = 0xFFF;
            break;
        case 33422:
        case 64777: {
            m_cfaLength = (int)std::min<DWORD>(count, 16);
            memset(m_cfaCells, 0, sizeof m_cfaCells);
            Read(m_cfaCells, (size_t)m_cfaLength);
            unsigned seen = 0;
            int distinct = 0;
            for (int i = 0; i < m_cfaLength && distinct < 4; ++i) {
                const unsigned bit = 1u << (m_cfaCells[i] & 31);
                distinct += !(seen & bit);
                seen |= bit;
            }
            if (m_cfaLength)
                m_colours = distinct;
            static const BYTE kCmy[4] = {3, 4, 5, 0}, kGmcy[4] = {5, 3, 4, 1}, kRgb[4] = {0, 1, 2, 3};
            ReadFilterPattern(seen == 070 ? kCmy : seen == 072 ? kGmcy : kRgb, 4);
            break;
        }
        case 34310:
            ParseLeaf(depth + 1);
            break;
        case 34675:
        case 50831:
            m_profileOffset = (int)Tell();
            m_profileLength = (int)count;
            break;
        case 37122:
            m_compressedBits = value();
            break;
        case 37400:
            for (int i = 0; i < 3; ++i) {
                GetReal(type);
                for (int c = 0; c < 3; ++c)
                    m_rgbCam[i][c] = (float)GetReal(type);
            }
            m_cameraColour = 0;
            break;
        case 50710: {
            BYTE plane[4] = {};
            const int n = (int)std::min<DWORD>(count, 4);
            Read(plane, (size_t)n);
            if (n) {
                m_colours = n;
                ReadFilterPattern(plane, n);
            }
            break;
        }
        case 50711:
            if (value() == 2)
                m_filters = 0x49494949;
            break;
        case 50718: {
            const double x = GetReal(type), y = GetReal(type);
            const double aspect = y > 0 ? x / y : 1;
            if (aspect >= 1.5 && aspect <= 8)
                m_xAspect = (int)(aspect + 0.5);
            else if (aspect > 0 && aspect <= 1 / 1.5 && aspect >= 1 / 8.0)
                m_yAspect = (int)(1 / aspect + 0.5);
            break;
        }
        case 50721:
        case 50722:
            for (int c = 0; c < m_colours && c < 4; ++c)
                for (int j = 0; j < 3; ++j)
                    colour.matrix[c][j] = GetReal(type);
            colour.haveMatrix = true;
            break;
        case 50723:
        case 50724:
            for (int i = 0; i < m_colours && i < 4; ++i)
                for (int c = 0; c < m_colours && c < 4; ++c)
                    colour.calibration[i][c] = GetReal(type);
            break;
        case 50727:
            for (int c = 0; c < m_colours && c < 4; ++c)
                colour.balance[c] = GetReal(type);
            break;
        case 50728:
            for (int c = 0; c < m_colours && c < 4; ++c) {
                const double neutral = GetReal(type);
                if (neutral > 0)
                    m_multipliers[c] = (float)(1 / neutral);
            }
            break;
        case 50729: {
            static const double kD65[3] = {0.950456, 1, 1.088754};
            colour.white[0] = GetReal(type);
            colour.white[1] = GetReal(type);
            colour.white[2] = 1 - colour.white[0] - colour.white[1];
            for (int c = 0; c < 3; ++c)
                colour.white[c] /= kD65[c];
            break;
        }
        case 64772: {
            if (count < 13)
                break;
            const LONGLONG at = Tell();
            Seek(at + 16);
            const DWORD first = Get4();
            Seek(at + 48);
            m_dataOffset = (int)(first + Get4());
            m_loader = &CCameraRawDecoderEx::LoadPacked12;
            m_packedByTag = true;
            break;
        }
        case 34665: {
            const LONGLONG exif = base + (LONGLONG)Get4();
            if (Valid(exif)) {
                Seek(exif);
                ParseExif(base, depth + 1);
            }
            break;
        }
        case 50714:
        case 50715:
        case 50716:
            for (DWORD i = 0; i < count && i < 16; ++i)
                m_black += value();
            break;
        case 50717:
            m_maximum = value();
            break;
        case 50740: {
            const LONGLONG sub = base + (LONGLONG)Get4();
            if (Valid(sub)) {
                Seek(sub);
                ParseTiffIfd(base, depth + 1);
            }
            break;
        }
        case 50752:
            for (int i = 0; i < 3; ++i)
                m_slices[i] = (WORD)value();
            break;
        case 50829:
            m_topMargin = value();
            m_leftMargin = value();
            m_height = value() - m_topMargin;
            m_width = value() - m_leftMargin;
            break;
        default:
            break;
        }
        if (m_error)
            return 0;
        Seek(entry + 12);
    }
    ApplyDngColour(colour);
    return 1;
}

bool CCameraRawDecoderEx::ReadTiffEntry(LONGLONG base, TiffEntry& e)
{
    static const int kSize[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    e.at = Tell();
    e.tag = Get2();
    e.type = Get2();
    e.count = Get4();
    const int size = e.type >= 0 && e.type < 13 ? kSize[e.type] : 1;
    if ((ULONGLONG)e.count * size > 4)
        Seek(base + (LONGLONG)Get4());
    if (e.type == 12) {
        m_error = 4;
        return false;
    }
    return true;
}

// The pattern word from the cells read last, each cell mapped to the index
// of its plane colour.
void CCameraRawDecoderEx::ReadFilterPattern(const BYTE* planeColours, int planeCount)
{
    if (!m_cfaLength)
        return;
    BYTE index[256] = {};
    for (int c = 0; c < planeCount; ++c)
        index[planeColours[c]] = (BYTE)c;
    m_filters = 0;
    for (int i = 16; i--;)
        m_filters = m_filters << 2 | (index[m_cfaCells[i % m_cfaLength]] & 3);
    if (!m_filters)
        m_filters = (DWORD)-1;
}

void CCameraRawDecoderEx::ApplyDngColour(const DngColour& colour)
{
    const int colours = std::min(m_colours, 4);
    double calibration[4][4];
    memcpy(calibration, colour.calibration, sizeof calibration);
    for (int i = 0; i < colours; ++i)
        for (int c = 0; c < colours; ++c)
            calibration[i][c] *= colour.balance[i];
    if (colour.haveMatrix) {
        double camXyz[4][3] = {};
        for (int c = 0; c < colours; ++c)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < colours; ++j)
                    camXyz[c][i] += calibration[c][j] * colour.matrix[j][i] * colour.white[i];
        CameraXyzToOutput(camXyz);
    } else {
        for (int c = 0; c < colours; ++c)
            if (calibration[c][c] != 0)
                m_multipliers[c] /= (float)calibration[c][c];
    }
}

void CCameraRawDecoderEx::ParseExif(LONGLONG base, int depth)
{
    if (depth > RAW_MAX_DEPTH)
        return;
    int entries = Get2();
    if (entries > kMaxEntries)
        return;
    while (entries--) {
        TiffEntry e;
        if (!ReadTiffEntry(base, e))
            return;
        if (e.tag == 37500)
            ParseMakerNote(base, depth + 1);
        if (m_error)
            return;
        if (Begins(m_make, "EASTMAN")) {
            if (e.tag == 40962)
                m_rawWidth = WholeValue(GetReal(e.type));
            else if (e.tag == 40963)
                m_rawHeight = WholeValue(GetReal(e.type));
        }
        Seek(e.at + 12);
    }
}

// A maker note: a Nikon note carries its own byte order and base, the
// notes of a few other makes are skipped, the rest are read from their
// first byte as a directory.
void CCameraRawDecoderEx::ParseMakerNote(LONGLONG base, int depth)
{
    if (depth > RAW_MAX_DEPTH)
        return;
    const WORD order = m_order;
    const LONGLONG start = Tell();
    char head[10] = {};
    Read(head, sizeof head);
    for (const char* skip : {"KC", "KDK", "MLY", "VER", "IIII", "MMMM"})
        if (strncmp(head, skip, strlen(skip)) == 0)
            return;
    if (strcmp(head, "Nikon") == 0) {
        base = Tell();
        m_order = Get2();
        if (Get2() != 42) {
            m_order = order;
            return;
        }
        const DWORD offset = Get4();
        Seek(base + (LONGLONG)offset);
    } else {
        Seek(start);
    }
    int entries = Get2();
    if (entries > 1000)
        entries = 0;
    while (entries-- > 0) {
        TiffEntry e;
        if (!ReadTiffEntry(base, e))
            break;
        const LONGLONG entry = e.at;
        const int tag = e.tag, type = e.type;
        const DWORD count = e.count;
        if (tag == 129 && type == 4) {
            m_dataOffset = (int)Get4();
            Seek((LONGLONG)m_dataOffset + 41);
            m_rawHeight = Get2() * 2;
            m_rawWidth = Get2();
            m_filters = 0x61616161;
        } else if (((tag == 129 || tag == 256) && type == 7) || (tag == 640 && type == 1)) {
            m_thumbOffset = (int)Tell();
            m_thumbLength = (int)count;
        }
        if (tag == 136 && type == 4) {
            m_thumbOffset = (int)Get4();
            if (m_thumbOffset)
                m_thumbOffset += (int)base;
        } else if (tag == 137 && type == 4) {
            m_thumbLength = (int)Get4();
        } else if (tag == 512 && count == 4) {
            int sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += Get2();
            m_black = sum / 4;
        } else if (tag == 1025 && count == 4) {
            long long sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += Get4();
            m_black = (int)(sum / 4);
        } else if (tag == 4113 && count == 9 && m_cameraWhiteBalance) {
            for (int i = 0; i < 3; ++i)
                for (int c = 0; c < 3; ++c)
                    m_rgbCam[i][c] = (short)Get2() / 256.0f;
            m_cameraColour = m_rgbCam[0][0] < 1;
        }
        Seek(entry + 12);
    }
    m_order = order;
}

// Leaf packets: "PKTS", a 40-byte name, a 32-bit size and the data.
void CCameraRawDecoderEx::ParseLeaf(int depth)
{
    if (depth > RAW_MAX_DEPTH)
        return;
    const LONGLONG save = Tell();
    const WORD order = m_order;
    m_order = 0x4D4D;
    for (;;) {
        if (++m_leafWalks > 4096)
            break;
        char tag[8] = {};
        if (Read(tag, 8) != 8 || memcmp(tag, "PKTS", 5) != 0)
            break;
        if (!m_make[0])
            strcpy(m_make, "Leaf");
        char name[41] = {};
        if (Read(name, 40) != 40)
            break;
        const DWORD size = Get4();
        const LONGLONG data = Tell();
        if (strcmp(name, "JPEG_preview_data") == 0) {
            m_thumbOffset = (int)data;
            m_thumbLength = (int)size;
        } else if (strcmp(name, "icc_camera_profile") == 0) {
            m_profileOffset = (int)data;
            m_profileLength = (int)size;
        } else if (strcmp(name, "CaptProf_serial_number") == 0) {
            char serial[32] = {};
            Read(serial, std::min<DWORD>(size, 31));
            static const char* const kBacks[] = {"Aptus", "Valeo", "Volare"};
            for (const char* back : kBacks)
                if (serial[0] == back[0] && serial[1] == back[1])
                    snprintf(m_model, sizeof m_model, "%s %d", back, atoi(serial + 2));
        } else {
            ParseLeaf(depth + 1);
        }
        Seek(data + (LONGLONG)size);
    }
    m_order = order;
    Seek(save);
}

// A JPEG: frame headers give the raw size; segments may hold a TIFF.
void CCameraRawDecoderEx::ParseJpeg(LONGLONG offset)
{
    Seek(offset);
    BYTE mark[2] = {};
    if (Read(mark, 2) != 2 || mark[0] != 0xFF || mark[1] != 0xD8)
        return;
    for (int i = 0; i < 256; ++i) {
        if (Read(mark, 2) != 2 || mark[0] != 0xFF || mark[1] == 0xDA)
            break;
        m_order = 0x4D4D;
        const LONGLONG length = Get2();
        const LONGLONG start = Tell();
        if (length < 2)
            break;
        if (mark[1] == 0xC0 || mark[1] == 0xC3) {
            Seek(start + 1);
            m_rawHeight = Get2();
            m_rawWidth = Get2();
        }
        Seek(start);
        m_order = Get2();
        const LONGLONG next = start + length - 2;
        ParseTiff(start + 6);
        Seek(next);
    }
}

// --- Loaders -------------------------------------------------------------

void CCameraRawDecoderEx::LoadEightBit()
{
    std::vector<BYTE> row((size_t)m_rawWidth);
    for (int r = 0; r < m_rawHeight; ++r) {
        const size_t got = Read(row.data(), row.size());
        std::fill(row.begin() + (ptrdiff_t)got, row.end(), 0);
        const int y = r - m_topMargin;
        if (y < 0 || y >= m_height)
            continue;
        for (int c = 0; c < m_width && c + m_leftMargin < m_rawWidth; ++c)
            Pixel(y, c)[m_filters ? FC(y, c) : 0] = m_curve[row[(size_t)(c + m_leftMargin)]];
    }
    m_maximum = 255;
}

void CCameraRawDecoderEx::LoadUnpacked()
{
    std::vector<BYTE> row((size_t)m_rawWidth * 2);
    for (int r = 0; r < m_rawHeight; ++r) {
        const size_t got = Read(row.data(), row.size());
        std::fill(row.begin() + (ptrdiff_t)got, row.end(), 0);
        const int y = r - m_topMargin;
        if (y < 0 || y >= m_height)
            continue;
        for (int c = 0; c < m_width && c + m_leftMargin < m_rawWidth; ++c) {
            const BYTE* b = &row[(size_t)(c + m_leftMargin) * 2];
            Pixel(y, c)[m_filters ? FC(y, c) : 0] = m_order == 0x4949 ? (WORD)(b[0] | b[1] << 8)
                                                                       : (WORD)(b[0] << 8 | b[1]);
        }
    }
}

void CCameraRawDecoderEx::LoadPacked12()
{
    const size_t rowBytes = std::max<size_t>((size_t)m_rawWidth, (size_t)m_width * 3 / 2);
    std::vector<BYTE> row(rowBytes);
    for (int r = 0; r < m_height; ++r) {
        const size_t got = Read(row.data(), row.size());
        std::fill(row.begin() + (ptrdiff_t)got, row.end(), 0);
        for (int c = 0; c < m_width; c += 2) {
            const BYTE* b = &row[(size_t)c / 2 * 3];
            Pixel(r, c)[FC(r, c)] = (WORD)(b[0] << 4 | b[1] >> 4);
            if (c + 1 < m_width)
                Pixel(r, c + 1)[FC(r, c + 1)] = (WORD)((b[1] & 15) << 8 | b[2]);
        }
    }
}

void CCameraRawDecoderEx::LoadKodakEasy()
{
    std::vector<BYTE> row((size_t)m_rawWidth);
    long long black = 0;
    for (int r = 0; r < m_height; ++r) {
        const size_t got = Read(row.data(), row.size());
        std::fill(row.begin() + (ptrdiff_t)got, row.end(), 0);
        for (int c = 0; c < m_rawWidth; ++c) {
            const WORD v = m_curve[row[(size_t)c]];
            const int x = c - m_leftMargin;
            if (x < 0)
                continue;
            if (x < m_width)
                Pixel(r, x)[m_filters ? FC(r, x) : 0] = v;
            else
                black += v;
        }
    }
    const long long spare = (long long)(m_rawWidth - m_width) * m_height;
    if (!Begins(m_model, "DC2") && spare > 0)
        m_black = (int)(black / spare);
    m_maximum = m_curve[255];
}

void CCameraRawDecoderEx::LoadKodakDc120()
{
    static const int kMultiply[4] = {162, 192, 187, 92};
    static const int kAdd[4] = {0, 636, 424, 212};
    BYTE row[848];
    for (int r = 0; r < m_height; ++r) {
        const size_t got = Read(row, sizeof row);
        memset(row + got, 0, sizeof row - got);
        const int shift = r * kMultiply[r & 3] + kAdd[r & 3];
        for (int c = 0; c < m_width; ++c)
            Pixel(r, c)[FC(r, c)] = row[(c + shift) % 848];
    }
    m_maximum = 255;
}

void CCameraRawDecoderEx::LoadKodakRadc()
{
    // The RADC code trees are fixed data of the format that is not at hand.
    m_error = 3;
}

// A baseline JPEG of half the height: each of its rows fills two rows of
// the pattern. Cameras store it in byte-swapped 16-bit words (it then
// begins D8 FF); those bytes are put right in memory first.
void CCameraRawDecoderEx::LoadKodakJpeg()
{
    if (!m_stream)
        return;
    BYTE head[2] = {};
    const LONGLONG start = Tell();
    Read(head, 2);
    Seek(start);
    std::vector<BYTE> swapped;
    if (head[0] == 0xD8 && head[1] == 0xFF) {
        const ULONGLONG left = m_streamSize > m_position ? m_streamSize - m_position : 0;
        swapped.resize((size_t)std::min<ULONGLONG>(left, JPEG_READ_LIMIT) & ~(size_t)1);
        swapped.resize(Read(swapped.data(), swapped.size()) & ~(size_t)1);
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
    }
    m_stream->Seek(m_position);
    jpeg_decompress_struct cinfo;
    JpegErrorRecord error;
    cinfo.err = JpegErrorSetup(&error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    if (!swapped.empty())
        jpeg_mem_src(&cinfo, swapped.data(), (unsigned long)swapped.size());
    else
        JpegSourceFromStream(&cinfo, m_stream);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    if ((int)cinfo.output_width != m_width || (int)cinfo.output_height * 2 != m_height ||
        cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        m_error = 3;
        return;
    }
    JSAMPARRAY buffer =
        (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE, cinfo.output_width * 3, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int row = (int)cinfo.output_scanline * 2;
        if (jpeg_read_scanlines(&cinfo, buffer, 1) != 1)
            break;
        const JSAMPLE* p = buffer[0];
        auto put = [&](int r, int c, int v) { Pixel(r, c)[FC(r, c)] = (WORD)v; };
        for (int col = 0; col + 1 < m_width; col += 2) {
            const JSAMPLE* a = p + col * 3;
            const JSAMPLE* b = a + 3;
            put(row, col, a[1] << 1);
            put(row + 1, col + 1, b[1] << 1);
            put(row, col + 1, a[0] + b[0]);
            put(row + 1, col, a[2] + b[2]);
        }
    }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    m_maximum = 0xFF << 1;
}

// One block of the Kodak difference coding: a nibble per value gives its
// bit length, then the values follow packed in 16-bit big-endian words,
// taken from the low bit. A length above 12 means the block holds plain
// 12-bit values instead (six 16-bit words for eight values). 1 for such a
// block, else 0.
int CCameraRawDecoderEx::Kodak65000Decode(short* out, int count)
{
    BYTE length[768];
    const LONGLONG save = Tell();
    const int blocks = (count + 3) & ~3;
    for (int i = 0; i < blocks; i += 2) {
        BYTE c = 0;
        Read(&c, 1);
        length[i] = c & 15;
        length[i + 1] = c >> 4;
        if (length[i] > 12 || length[i + 1] > 12) {
            Seek(save);
            for (int j = 0; j < blocks; j += 8) {
                WORD raw[6];
                for (WORD& w : raw)
                    w = Get2();
                out[j] = (short)(raw[0] >> 12 << 8 | raw[2] >> 12 << 4 | raw[4] >> 12);
                out[j + 1] = (short)(raw[1] >> 12 << 8 | raw[3] >> 12 << 4 | raw[5] >> 12);
                for (int k = 0; k < 6; ++k)
                    out[j + 2 + k] = (short)(raw[k] & 0xFFF);
            }
            return 1;
        }
    }
    unsigned long long bitBuffer = 0;
    int bits = 0;
    if ((blocks & 7) == 4) {
        BYTE b[2] = {};
        Read(b, 2);
        bitBuffer = (unsigned)b[0] << 8 | b[1];
        bits = 16;
    }
    for (int i = 0; i < blocks; ++i) {
        const int n = length[i];
        if (bits < n) {
            BYTE b[4] = {};
            Read(b, 4);
            for (int j = 0; j < 4; ++j)
                bitBuffer += (unsigned long long)b[j] << (bits + ((j * 8) ^ 8));
            bits += 32;
        }
        int diff = 0;
        if (n) {
            diff = (int)(bitBuffer & (0xFFFFu >> (16 - n)));
            bitBuffer >>= n;
            bits -= n;
            if (!(diff & (1 << (n - 1))))
                diff -= (1 << n) - 1;
        }
        out[i] = (short)diff;
    }
    return 0;
}

void CCameraRawDecoderEx::LoadKodak65000()
{
    short buffer[768 + 8];
    for (int row = 0; row < m_height; ++row)
        for (int col = 0; col < m_width; col += 256) {
            const int n = std::min(256, m_width - col);
            int predicted[2] = {};
            const int plain = Kodak65000Decode(buffer, n);
            for (int i = 0; i < n; ++i) {
                const int v = plain ? buffer[i] : (predicted[i & 1] += buffer[i]);
                Pixel(row, col + i)[FC(row, col + i)] = m_curve[(size_t)std::clamp(v, 0, 4095)];
            }
        }
}

void CCameraRawDecoderEx::LoadKodakYcbcr()
{
    short buffer[384 + 8];
    for (int row = 0; row + 1 < m_height; row += 2)
        for (int col = 0; col < m_width; col += 128) {
            const int n = std::min(128, m_width - col);
            Kodak65000Decode(buffer, n * 3);
            int luma[2][2] = {}, cb = 0, cr = 0;
            const short* d = buffer;
            for (int i = 0; i < n; i += 2, d += 2) {
                cb += d[4];
                cr += d[5];
                int rgb[3];
                rgb[1] = -((cb + cr + 2) >> 2);
                rgb[2] = rgb[1] + cb;
                rgb[0] = rgb[1] + cr;
                for (int j = 0; j < 2; ++j)
                    for (int k = 0; k < 2; ++k) {
                        luma[j][k] = luma[j][k ^ 1] + *d++;
                        if (col + i + k >= m_width)
                            continue;
                        WORD* p = Pixel(row + j, col + i + k);
                        for (int c = 0; c < 3; ++c)
                            p[c] = m_curve[(size_t)std::clamp(luma[j][k] + rgb[c], 0, 4095)];
                    }
            }
        }
}

void CCameraRawDecoderEx::LoadKodakRgb()
{
    short buffer[768 + 8];
    for (int row = 0; row < m_height; ++row)
        for (int col = 0; col < m_width; col += 256) {
            const int n = std::min(256, m_width - col);
            Kodak65000Decode(buffer, n * 3);
            int rgb[3] = {};
            const short* d = buffer;
            for (int i = 0; i < n; ++i) {
                WORD* p = Pixel(row, col + i);
                for (int c = 0; c < 3; ++c)
                    p[c] = (WORD)((rgb[c] += *d++) & 0xFFF);
            }
        }
}

void CCameraRawDecoderEx::LoadKodakThumb()
{
    const int samples = std::clamp(m_thumbSamples, 1, 4);
    for (int row = 0; row < m_height; ++row)
        for (int col = 0; col < m_width; ++col) {
            WORD* p = Pixel(row, col);
            for (int c = 0; c < samples; ++c)
                p[c] = Get2();
        }
    m_maximum = (1 << std::clamp(m_thumbBits, 1, 16)) - 1;
}

// The writers read the thumbnail and let it go; no picture comes of them.
void CCameraRawDecoderEx::LoadThumbnailBytes(bool markFirst)
{
    Seek(m_thumbOffset);
    ULONGLONG left = std::min<ULONGLONG>((ULONGLONG)std::max(m_thumbLength, 0),
        m_streamSize > m_position ? m_streamSize - m_position : 0);
    std::vector<BYTE> bytes((size_t)std::min<ULONGLONG>(left, kReadBuffer));
    bool first = true;
    while (left && !bytes.empty()) {
        const size_t got = Read(bytes.data(), (size_t)std::min<ULONGLONG>(left, bytes.size()));
        if (!got)
            break;
        if (first && markFirst)
            bytes[0] = 0xFF;
        first = false;
        left -= got;
    }
}

void CCameraRawDecoderEx::LoadJpegThumb()
{
    LoadThumbnailBytes(true);
}

void CCameraRawDecoderEx::LoadThumbBytes()
{
    LoadThumbnailBytes(false);
}

void CCameraRawDecoderEx::LoadPpmThumb()
{
    LoadThumbnailBytes(false);
}

// Sums, for both byte orders, the squared differences of words two apart.
WORD CCameraRawDecoderEx::GuessByteOrder(int words)
{
    BYTE test[4][2] = {};
    Read(test[0], 4);
    int t = 2;
    double sum[2] = {0, 0};
    for (words -= 2; words-- > 0;) {
        if (Read(test[t], 2) != 2)
            break;
        for (int msb = 0; msb < 2; ++msb) {
            const double diff = (double)(test[t ^ 2][msb] << 8 | test[t ^ 2][!msb]) -
                                (double)(test[t][msb] << 8 | test[t][!msb]);
            sum[msb] += diff * diff;
        }
        t = (t + 1) & 3;
    }
    return sum[0] < sum[1] ? 0x4D4D : 0x4949;
}

// --- Lossless JPEG -------------------------------------------------------

int CCameraRawDecoderEx::ReadJpegHeader(JpegFrame& frame)
{
    frame = JpegFrame();
    m_jpegNodes = 0;
    std::fill(std::begin(m_jpegRoot), std::end(m_jpegRoot), -1);
    BYTE head[2] = {};
    if (Read(head, 2) != 2 || head[0] != 0xFF || head[1] != 0xD8)
        return 0;
    const WORD order = m_order;
    m_order = 0x4D4D;
    std::vector<BYTE> data;
    bool sof = false;
    for (;;) {
        const unsigned marker = Get2();
        const unsigned length = Get2();
        if (marker <= 0xFF00 || length < 2 || !Valid(Tell()))
            break;
        data.assign(length - 2, 0);
        if (Read(data.data(), data.size()) != data.size())
            break;
        const BYTE* d = data.data();
        const size_t n = data.size();
        if ((marker == 0xFFC0 || marker == 0xFFC3) && n >= 6) {
            frame.bits = d[0];
            frame.high = d[1] << 8 | d[2];
            frame.wide = d[3] << 8 | d[4];
            frame.components = d[5];
            sof = true;
        } else if (marker == 0xFFC4) {
            size_t at = 0;
            while (at + 17 <= n && d[at] <= 3) {
                int count = 0;
                for (int i = 1; i <= 16; ++i)
                    count += d[at + i];
                if (at + 17 + (size_t)count > n)
                    break;
                if (!AddJpegTable(d[at], d + at + 1, d + at + 17, count)) {
                    m_order = order;
                    return 0;
                }
                at += 17 + (size_t)count;
            }
        } else if (marker == 0xFFDD && n >= 2) {
            frame.restart = d[0] << 8 | d[1];
        } else if (marker == 0xFFDA) {
            // Each scan component names its table; the frame's order is the default.
            for (int c = 0; c < 4; ++c)
                frame.table[c] = c;
            for (int c = 0; n >= 1 && c < d[0] && c < 4 && (size_t)(2 + 2 * c) < n; ++c)
                frame.table[c] = (d[2 + 2 * c] >> 4) & 3;
            m_order = order;
            ResetJpegBits();
            return sof && frame.bits >= 1 && frame.bits <= 16 && frame.high > 0 && frame.wide > 0 &&
                   frame.components >= 1 && frame.components <= 4;
        }
    }
    m_order = order;
    return 0;
}

int CCameraRawDecoderEx::AddJpegTable(int number, const BYTE* counts, const BYTE* symbols, int symbolCount)
{
    // Canonical codes, shortest first, as paths from the table's root.
    auto node = [&]() -> int {
        if (m_jpegNodes >= (int)(sizeof m_jpegPool / sizeof m_jpegPool[0])) {
            m_error = 2;
            return -1;
        }
        m_jpegPool[m_jpegNodes] = JpegNode{{-1, -1}, -1};
        return m_jpegNodes++;
    };
    const int root = node();
    if (root < 0)
        return 0;
    m_jpegRoot[number] = root;
    unsigned code = 0;
    int next = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1)
        for (int i = 0; i < counts[length - 1] && next < symbolCount; ++i, ++code, ++next) {
            if (code >> length)
                return 1;  // more codes than the length can hold
            int at = root;
            for (int bit = length - 1; bit >= 0; --bit) {
                const int b = code >> bit & 1;
                if (m_jpegPool[at].leaf >= 0)
                    break;
                if (m_jpegPool[at].branch[b] < 0) {
                    const int added = node();
                    if (added < 0)
                        return 0;
                    m_jpegPool[at].branch[b] = (short)added;
                }
                at = m_jpegPool[at].branch[b];
            }
            if (m_jpegPool[at].branch[0] < 0 && m_jpegPool[at].branch[1] < 0)
                m_jpegPool[at].leaf = symbols[next];
        }
    return 1;
}

void CCameraRawDecoderEx::ResetJpegBits()
{
    m_jpegBitBuffer = 0;
    m_jpegBitCount = 0;
    m_jpegPadding = 0;
    m_jpegAtMarker = false;
}

unsigned CCameraRawDecoderEx::GetJpegBits(int n)
{
    while (m_jpegBitCount < n) {
        BYTE c = 0;
        if (m_jpegAtMarker || Read(&c, 1) != 1) {
            c = 0;
            ++m_jpegPadding;
        } else if (c == 0xFF) {
            BYTE after = 0;
            const LONGLONG at = Tell();
            if (Read(&after, 1) == 1 && after != 0) {
                // A marker ends the data: it stays for the restart search.
                Seek(at - 1);
                m_jpegAtMarker = true;
                c = 0;
                ++m_jpegPadding;
            }
        }
        m_jpegBitBuffer = m_jpegBitBuffer << 8 | c;
        m_jpegBitCount += 8;
    }
    m_jpegBitCount -= n;
    return n ? (m_jpegBitBuffer >> m_jpegBitCount) & ((1u << n) - 1) : 0;
}

bool CCameraRawDecoderEx::SkipRestartMarker()
{
    ResetJpegBits();
    BYTE c = 0;
    while (Read(&c, 1) == 1) {
        if (c != 0xFF)
            continue;
        BYTE m = 0;
        while (Read(&m, 1) == 1 && m == 0xFF) {
        }
        if (m >= 0xD0 && m <= 0xD7)
            return true;
        if (m != 0)
            return false;
    }
    return false;
}

int CCameraRawDecoderEx::DecodeJpegDifference(int table)
{
    int at = m_jpegRoot[table];
    if (at < 0)
        return 0;
    for (int steps = 0; m_jpegPool[at].leaf < 0 && steps < 16; ++steps) {
        at = m_jpegPool[at].branch[GetJpegBits(1)];
        if (at < 0)
            return 0;
    }
    const int length = m_jpegPool[at].leaf;
    if (length <= 0 || length > 16)
        return 0;
    if (length == 16)
        return -32768;
    int diff = (int)GetJpegBits(length);
    if (!(diff & (1 << (length - 1))))
        diff -= (1 << length) - 1;
    return diff;
}

void CCameraRawDecoderEx::LoadLosslessJpeg()
{
    JpegFrame frame;
    if (!ReadJpegHeader(frame) || m_rawWidth <= 0)
        return;
    const int samplesPerRow = frame.wide * frame.components;
    // Rows past the picture are not read: the last useful sample bounds the work.
    const bool sliced = m_slices[0] > 0 && m_slices[1] > 0;
    const long long wanted = (long long)(sliced ? m_rawHeight : m_topMargin + m_height) * m_rawWidth;
    // No code is shorter than one bit: the data left bounds the samples too.
    const long long left8 = 8 * (long long)(m_streamSize - std::min<ULONGLONG>(m_streamSize, m_position)) + 1024;
    const long long total = std::min({(long long)frame.high * samplesPerRow, wanted, left8});
    const int base = 1 << (frame.bits - 1);
    int vertical[4], left[4] = {};
    std::fill(vertical, vertical + 4, base);
    const long long sliceSamples = sliced ? (long long)m_slices[1] * m_rawHeight : 0;
    long long black = 0;
    unsigned smallest = 0xFFFF;
    long long index = 0, mcus = 0;
    for (int jrow = 0; jrow < frame.high && index < total; ++jrow) {
        for (int jcol = 0; jcol < frame.wide && index < total; ++jcol, ++mcus) {
            // The first sample after a restart starts again from the middle value.
            const bool restarted = frame.restart && mcus && mcus % frame.restart == 0;
            if (restarted) {
                if (!SkipRestartMarker()) {
                    index = total;
                    break;
                }
                std::fill(vertical, vertical + 4, base);
            }
            for (int c = 0; c < frame.components && index < total; ++c, ++index) {
                const int diff = DecodeJpegDifference(frame.table[c]);
                int value;
                // Sums are taken modulo 2^16.
                if (jcol == 0)
                    value = vertical[c] = (vertical[c] + diff) & 0xFFFF;
                else
                    value = ((restarted ? base : left[c]) + diff) & 0xFFFF;
                left[c] = value;
                if (m_jpegPadding * 8 > m_jpegBitCount) {
                    index = total;  // this code ran past the data: a cut file ends here
                    break;
                }
                unsigned v = (unsigned)value;
                if (frame.bits <= 12)
                    v = m_curve[std::min(v, 4095u)];
                // Where the sample sits in the raw frame.
                long long row, col;
                if (sliced) {
                    const long long slice = std::min<long long>(index / sliceSamples, m_slices[0]);
                    const long long within = index - slice * sliceSamples;
                    const int sliceWidth = slice < m_slices[0] ? m_slices[1] : m_slices[2];
                    if (sliceWidth <= 0)
                        return;
                    row = within / sliceWidth;
                    col = slice * m_slices[1] + within % sliceWidth;
                    if (row >= m_rawHeight)
                        continue;
                } else {
                    row = index / m_rawWidth;
                    col = index % m_rawWidth;
                }
                const long long y = row - m_topMargin, x = col - m_leftMargin;
                if (y < 0 || x < 0 || y >= m_height)
                    continue;
                if (x >= m_width) {
                    black += v;
                    continue;
                }
                Pixel((int)y, (int)x)[m_filters ? FC((int)y, (int)x) : 0] = (WORD)v;
                smallest = std::min(smallest, v);
            }
        }
    }
    const long long spare = (long long)(m_rawWidth - m_width) * m_height;
    if (spare > 0)
        m_black = (int)(black / spare);
    if (strcasecmp(m_make, "KODAK") == 0 && smallest != 0xFFFF)
        m_black = (int)smallest;
}

// --- Pipeline ------------------------------------------------------------

void CCameraRawDecoderEx::SetImageForTest(int width, int height, int colours, DWORD filters,
    std::unique_ptr<WORD[]> image)
{
    m_width = width;
    m_height = height;
    m_colours = colours;
    m_filters = filters;
    m_image = std::move(image);
}

void CCameraRawDecoderEx::ScaleColours()
{
    m_maximum -= m_black;
    if (m_cameraColour || m_outputColour == 0) {
        m_multipliers[0] *= m_redScale;
        m_multipliers[2] *= m_blueScale;
    }
    if (m_multipliers[3] == 0)
        m_multipliers[3] = m_colours < 4 ? m_multipliers[1] : 1;
    float smallest = m_multipliers[0];
    for (float m : m_multipliers)
        if (m > 0 && (m < smallest || smallest <= 0))
            smallest = m;
    if (smallest > 0)
        for (float& m : m_multipliers)
            m /= smallest;
    if (m_maximum > 0)
        while (m_maximum < 0x8000) {
            m_maximum <<= 1;
            for (float& m : m_multipliers)
                m *= 2;
        }
    if (m_brightness > 0 && m_brightness < 1) {
        m_maximum = (int)std::min(0xFFFF / 1.0, m_maximum / (double)m_brightness);
        for (float& m : m_multipliers)
            m *= m_brightness;
    }
    m_clipMaximum = m_highlightClip ? std::clamp(m_maximum, 0, 0xFFFF) : 0xFFFF;
    const size_t n = (size_t)m_height * m_width;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) {
            WORD& s = m_image[i * 4 + c];
            if (!s)
                continue;
            const float v = (float)((int)s - m_black) * m_multipliers[c];
            // Below zero, or no number at all (an infinite multiplier of 0): black.
            s = v > 0 ? (WORD)std::min(v, (float)m_clipMaximum) : 0;
        }
    if (m_filters && m_colours == 3 && m_fourColourRgb) {
        m_colours = 4;
        for (auto& row : m_rgbCam)
            row[3] = row[1] /= 2;
    } else if (m_filters && m_colours == 3) {
        for (size_t i = 0; i < n; ++i) {
            WORD* p = &m_image[i * 4];
            if (p[3]) {
                p[1] = p[3];
                p[3] = 0;
            }
        }
        m_filters &= ~((m_filters & 0x55555555) << 1);
    }
}

void CCameraRawDecoderEx::InterpolateVng()
{
    if (!m_filters || m_width < 5 || m_height < 5)
        return;
    const int colours = m_filters ? std::max(m_colours, 3) : m_colours;
    // Linear first: weight 2 for the four direct neighbours, 1 diagonal.
    std::unique_ptr<WORD[]> linear(new (std::nothrow) WORD[(size_t)m_width * m_height * 4]);
    if (!linear)
        return;
    memcpy(linear.get(), m_image.get(), (size_t)m_width * m_height * 8);
    auto at = [&](WORD* base, int r, int c) { return &base[((size_t)r * m_width + c) * 4]; };
    for (int r = 1; r < m_height - 1; ++r)
        for (int c = 1; c < m_width - 1; ++c) {
            const int own = FC(r, c);
            int sum[4] = {}, weight[4] = {};
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    if (!dr && !dc)
                        continue;
                    const int cc = FC(r + dr, c + dc);
                    if (cc == own)
                        continue;
                    const int w = dr && dc ? 1 : 2;
                    sum[cc] += w * at(m_image.get(), r + dr, c + dc)[cc];
                    weight[cc] += w;
                }
            for (int k = 0; k < colours; ++k)
                if (k != own && weight[k])
                    at(linear.get(), r, c)[k] = (WORD)(sum[k] / weight[k]);
        }
    // Then the gradients of the 5 x 5 neighbourhood in eight directions;
    // the directions below the threshold give the colour differences.
    static const int kDirections[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    for (int r = 2; r < m_height - 2; ++r)
        for (int c = 2; c < m_width - 2; ++c) {
            const int own = FC(r, c);
            const WORD* centre = at(linear.get(), r, c);
            int gradient[8];
            int smallest = 0x7FFFFFFF, largest = 0;
            for (int d = 0; d < 8; ++d) {
                const int dr = kDirections[d][0], dc = kDirections[d][1];
                const WORD* near = at(linear.get(), r + dr, c + dc);
                const WORD* far = at(linear.get(), r + 2 * dr, c + 2 * dc);
                int g = 0;
                for (int k = 0; k < colours; ++k)
                    g += std::abs((int)near[k] - (int)centre[k]) + std::abs((int)far[k] - (int)near[k]);
                gradient[d] = g;
                smallest = std::min(smallest, g);
                largest = std::max(largest, g);
            }
            const int threshold = smallest + (largest >> 1);
            long long sum[4] = {};
            int n = 0;
            for (int d = 0; d < 8; ++d) {
                if (gradient[d] > threshold)
                    continue;
                const WORD* near = at(linear.get(), r + kDirections[d][0], c + kDirections[d][1]);
                for (int k = 0; k < colours; ++k)
                    sum[k] += near[k];
                ++n;
            }
            if (!n)
                continue;
            WORD* out = at(m_image.get(), r, c);
            for (int k = 0; k < colours; ++k)
                if (k != own) {
                    const long long v = (long long)centre[own] + (sum[k] - sum[own]) / n;
                    out[k] = (WORD)std::clamp<long long>(v, 0, 0xFFFF);
                }
        }
    // The border keeps the linear values.
    for (int r = 0; r < m_height; ++r)
        for (int c = 0; c < m_width; ++c)
            if (r < 2 || c < 2 || r >= m_height - 2 || c >= m_width - 2)
                memcpy(at(m_image.get(), r, c), at(linear.get(), r, c), 8);
}

void CCameraRawDecoderEx::OutputMatrix(int space, double out[3][3])
{
    // Primaries and white of each space; sRGB first.
    struct Space {
        double x[3], y[3], wx, wy;
    };
    static const Space kSpaces[4] = {
        {{0.64, 0.30, 0.15}, {0.33, 0.60, 0.06}, 0.3127, 0.3290},
        {{0.64, 0.21, 0.15}, {0.33, 0.71, 0.06}, 0.3127, 0.3290},
        {{0.7347, 0.1152, 0.1566}, {0.2653, 0.8264, 0.0177}, 0.3457, 0.3585},
        {{0.7347, 0.1596, 0.0366}, {0.2653, 0.8404, 0.0001}, 0.3457, 0.3585},
    };
    auto multiply = [](const double a[3][3], const double b[3][3], double r[3][3]) {
        double t[3][3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    t[i][j] += a[i][k] * b[k][j];
        memcpy(r, t, sizeof t);
    };
    auto invert = [](const double a[3][3], double r[3][3]) {
        const double d = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
                r[i][j] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / d;
            }
    };
    // RGB to XYZ from the primaries, scaled so that white has Y = 1.
    auto toXyz = [&](const Space& s, double m[3][3]) {
        double p[3][3];
        for (int c = 0; c < 3; ++c) {
            p[0][c] = s.x[c] / s.y[c];
            p[1][c] = 1;
            p[2][c] = (1 - s.x[c] - s.y[c]) / s.y[c];
        }
        const double white[3] = {s.wx / s.wy, 1, (1 - s.wx - s.wy) / s.wy};
        double inverse[3][3];
        invert(p, inverse);
        for (int i = 0; i < 3; ++i) {
            double scale = 0;
            for (int k = 0; k < 3; ++k)
                scale += inverse[i][k] * white[k];
            for (int r = 0; r < 3; ++r)
                m[r][i] = p[r][i] * scale;
        }
    };
    double srgb[3][3];
    toXyz(kSpaces[0], srgb);
    if (space == 5) {
        memcpy(out, srgb, sizeof srgb);
        return;
    }
    if (space < 2 || space > 4) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i][j] = i == j;
        return;
    }
    const Space& target = kSpaces[space - 1];
    double m[3][3], inverse[3][3];
    toXyz(target, m);
    invert(m, inverse);
    double adapted[3][3];
    memcpy(adapted, srgb, sizeof adapted);
    if (target.wx != kSpaces[0].wx) {
        // Bradford adaptation from the D65 white to the space's own.
        static const double kBradford[3][3] = {
            {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
        double bradfordInverse[3][3];
        invert(kBradford, bradfordInverse);
        auto cone = [&](double wx, double wy, double c[3]) {
            const double w[3] = {wx / wy, 1, (1 - wx - wy) / wy};
            for (int i = 0; i < 3; ++i)
                c[i] = kBradford[i][0] * w[0] + kBradford[i][1] * w[1] + kBradford[i][2] * w[2];
        };
        double from[3], to[3];
        cone(kSpaces[0].wx, kSpaces[0].wy, from);
        cone(target.wx, target.wy, to);
        double scale[3][3] = {};
        for (int i = 0; i < 3; ++i)
            scale[i][i] = to[i] / from[i];
        double adapt[3][3];
        multiply(scale, kBradford, adapt);
        multiply(bradfordInverse, adapt, adapt);
        multiply(adapt, srgb, adapted);
    }
    multiply(inverse, adapted, out);
}

// Green is filled in along rows and along columns; red and blue follow
// from the colour differences; per pixel the direction whose CIELab
// neighbourhood is more homogeneous wins. Tiles of 256 x 256 overlap by 6.
void CCameraRawDecoderEx::InterpolateAhd()
{
    // Three colours on the pattern only: no code of a second green.
    if (!m_filters || !m_image || m_width < 8 || m_height < 8 || m_colours != 3 ||
        (m_filters & m_filters >> 1 & 0x55555555))
        return;
    const int kTile = 256;
    const int width = m_width, height = m_height;
    // CIELab from camera colours.
    std::vector<float> cbrt(65536);
    for (int i = 0; i < 65536; ++i) {
        const double r = i / 65535.0;
        cbrt[(size_t)i] = (float)(r > 0.008856 ? std::cbrt(r) : 7.787 * r + 16 / 116.0);
    }
    static const double kD65[3] = {0.950456, 1, 1.088754};
    double xyzCam[3][4] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                xyzCam[i][j] += kXyzFromRgb[i][k] * m_rgbCam[k][j] / kD65[i];
    auto lab = [&](const int rgb[3], short out[3]) {
        double xyz[3] = {0.5, 0.5, 0.5};
        for (int c = 0; c < 3; ++c) {
            xyz[0] += xyzCam[0][c] * rgb[c];
            xyz[1] += xyzCam[1][c] * rgb[c];
            xyz[2] += xyzCam[2][c] * rgb[c];
        }
        float f[3];
        for (int c = 0; c < 3; ++c)
            f[c] = cbrt[(size_t)std::clamp((int)xyz[c], 0, 0xFFFF)];
        out[0] = (short)(64 * (116 * f[1] - 16));
        out[1] = (short)(64 * 500 * (f[0] - f[1]));
        out[2] = (short)(64 * 200 * (f[1] - f[2]));
    };
    auto at = [&](int r, int c) { return &m_image[((size_t)r * width + c) * 4]; };
    struct Cell {
        WORD rgb[3];
        short lab[3];
        BYTE homo;
    };
    std::vector<Cell> tile[2];
    tile[0].resize((size_t)kTile * kTile);
    tile[1].resize((size_t)kTile * kTile);
    auto cell = [&](int d, int r, int c) -> Cell& { return tile[d][(size_t)r * kTile + c]; };
    // The five-pixel border: the mean of each colour's 3 x 3 neighbours.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            if (r >= 5 && c >= 5 && r < height - 5 && c < width - 5)
                c = width - 5;
            int sum[4] = {}, count[4] = {};
            for (int y = std::max(r - 1, 0); y <= std::min(r + 1, height - 1); ++y)
                for (int x = std::max(c - 1, 0); x <= std::min(c + 1, width - 1); ++x) {
                    const int k = FC(y, x);
                    sum[k] += at(y, x)[k];
                    ++count[k];
                }
            const int own = FC(r, c);
            for (int k = 0; k < 3; ++k)
                if (k != own && count[k])
                    at(r, c)[k] = (WORD)(sum[k] / count[k]);
        }
    std::vector<WORD> out((size_t)width * height * 3);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < 3; ++k)
                out[((size_t)r * width + c) * 3 + k] = at(r, c)[k];
    for (int top = 2; top < height - 5; top += kTile - 6)
        for (int left = 2; left < width - 5; left += kTile - 6) {
            const int bottom = std::min(top + kTile, height - 2), right = std::min(left + kTile, width - 2);
            // Green along rows (d 0) and columns (d 1), bounded by its neighbours.
            for (int r = top; r < bottom; ++r)
                for (int c = left; c < right; ++c) {
                    const int own = FC(r, c);
                    const WORD* p = at(r, c);
                    for (int d = 0; d < 2; ++d) {
                        Cell& t = cell(d, r - top, c - left);
                        t.rgb[0] = t.rgb[2] = 0;
                        t.rgb[own] = p[own];
                        if (own == 1) {
                            t.rgb[1] = p[1];
                            continue;
                        }
                        const WORD* a = d ? at(r - 1, c) : at(r, c - 1);
                        const WORD* b = d ? at(r + 1, c) : at(r, c + 1);
                        const WORD* a2 = d ? at(r - 2, c) : at(r, c - 2);
                        const WORD* b2 = d ? at(r + 2, c) : at(r, c + 2);
                        const int v = ((a[1] + p[own] + b[1]) * 2 - a2[own] - b2[own]) >> 2;
                        t.rgb[1] = (WORD)std::clamp(v, (int)std::min(a[1], b[1]), (int)std::max(a[1], b[1]));
                    }
                }
            // Red and blue from the differences to green, then CIELab.
            for (int d = 0; d < 2; ++d)
                for (int r = top + 1; r < bottom - 1; ++r)
                    for (int c = left + 1; c < right - 1; ++c) {
                        Cell& t = cell(d, r - top, c - left);
                        auto g = [&](int dr, int dc) { return (int)cell(d, r - top + dr, c - left + dc).rgb[1]; };
                        int rgb[3] = {t.rgb[0], t.rgb[1], t.rgb[2]};
                        const int own = FC(r, c);
                        if (own == 1) {
                            int k = FC(r, c + 1);
                            rgb[k] = rgb[1] + ((at(r, c - 1)[k] + at(r, c + 1)[k] - g(0, -1) - g(0, 1)) >> 1);
                            k = 2 - k;
                            rgb[k] = rgb[1] + ((at(r - 1, c)[k] + at(r + 1, c)[k] - g(-1, 0) - g(1, 0)) >> 1);
                        } else {
                            const int k = 2 - own;
                            rgb[k] = rgb[1] + ((at(r - 1, c - 1)[k] + at(r - 1, c + 1)[k] + at(r + 1, c - 1)[k] +
                                                   at(r + 1, c + 1)[k] - g(-1, -1) - g(-1, 1) - g(1, -1) - g(1, 1) +
                                                   1) >> 2);
                        }
                        for (int k = 0; k < 3; ++k) {
                            rgb[k] = std::clamp(rgb[k], 0, 0xFFFF);
                            t.rgb[k] = (WORD)rgb[k];
                        }
                        lab(rgb, t.lab);
                    }
            // How many of the four neighbours stay within the smaller of the
            // two directions' largest differences.
            static const int kNear[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
            for (int r = top + 2; r < bottom - 2; ++r)
                for (int c = left + 2; c < right - 2; ++c) {
                    int ldiff[2][4], abdiff[2][4];
                    for (int d = 0; d < 2; ++d) {
                        const Cell& t = cell(d, r - top, c - left);
                        for (int i = 0; i < 4; ++i) {
                            const Cell& n = cell(d, r - top + kNear[i][0], c - left + kNear[i][1]);
                            ldiff[d][i] = std::abs(t.lab[0] - n.lab[0]);
                            const int da = t.lab[1] - n.lab[1], db = t.lab[2] - n.lab[2];
                            abdiff[d][i] = da * da + db * db;
                        }
                    }
                    const int leps = std::min(std::max(ldiff[0][0], ldiff[0][1]), std::max(ldiff[1][2], ldiff[1][3]));
                    const int abeps =
                        std::min(std::max(abdiff[0][0], abdiff[0][1]), std::max(abdiff[1][2], abdiff[1][3]));
                    for (int d = 0; d < 2; ++d) {
                        int h = 0;
                        for (int i = 0; i < 4; ++i)
                            h += ldiff[d][i] <= leps && abdiff[d][i] <= abeps;
                        cell(d, r - top, c - left).homo = (BYTE)h;
                    }
                }
            // The more homogeneous direction over the 3 x 3 neighbourhood.
            for (int r = top + 3; r < bottom - 3; ++r)
                for (int c = left + 3; c < right - 3; ++c) {
                    int h[2] = {};
                    for (int d = 0; d < 2; ++d)
                        for (int dr = -1; dr <= 1; ++dr)
                            for (int dc = -1; dc <= 1; ++dc)
                                h[d] += cell(d, r - top + dr, c - left + dc).homo;
                    WORD* o = &out[((size_t)r * width + c) * 3];
                    const Cell& a = cell(0, r - top, c - left);
                    const Cell& b = cell(1, r - top, c - left);
                    for (int k = 0; k < 3; ++k)
                        o[k] = h[0] > h[1] ? a.rgb[k] : h[1] > h[0] ? b.rgb[k] : (WORD)((a.rgb[k] + b.rgb[k]) >> 1);
                }
        }
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < 3; ++k)
                at(r, c)[k] = out[((size_t)r * width + c) * 3 + k];
}

void CCameraRawDecoderEx::ConvertToRgb()
{
    for (auto& h : m_histogram)
        h.assign(8192, 0);
    const size_t n = (size_t)m_height * m_width;
    const bool matrix = !m_cameraColour && m_outputColour >= 1 && m_outputColour <= 5 && m_colours > 1;
    float outCam[3][4] = {};
    if (matrix) {
        double out[3][3];
        OutputMatrix(m_outputColour, out);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < m_colours && j < 4; ++j)
                for (int k = 0; k < 3; ++k)
                    outCam[i][j] += (float)(out[i][k] * m_rgbCam[k][j]);
        for (int j = 0; j < 4; ++j) {
            outCam[0][j] *= m_redScale;
            outCam[2][j] *= m_blueScale;
        }
    }
    const bool averageGreens = m_colours == 4 && m_multipliers[1] == m_multipliers[3];
    for (size_t i = 0; i < n; ++i) {
        WORD* p = &m_image[i * 4];
        float out[3];
        if (m_colours == 1) {
            out[0] = out[1] = out[2] = p[0];
        } else if (m_documentMode) {
            const int own = m_filters ? FC((int)(i / (size_t)m_width), (int)(i % (size_t)m_width)) : 0;
            out[0] = out[1] = out[2] = p[own];
        } else if (averageGreens) {
            out[0] = p[0];
            out[1] = (float)((p[1] + p[3]) >> 1);
            out[2] = p[2];
        } else if (!matrix) {
            for (int c = 0; c < 3; ++c)
                out[c] = p[c];
        } else {
            for (int c = 0; c < 3; ++c) {
                float v = 0;
                for (int j = 0; j < m_colours && j < 4; ++j)
                    v += outCam[c][j] * p[j];
                out[c] = std::clamp(v, 0.0f, (float)m_clipMaximum);
            }
        }
        for (int c = 0; c < 3; ++c) {
            p[c] = out[c] > 0 ? (WORD)std::min(out[c], 65535.0f) : 0; // no number: black
            ++m_histogram[c][p[c] >> 3];
        }
    }
}

void CCameraRawDecoderEx::FlipImage()
{
    if (m_flip <= 0 || !m_image)
        return;
    const int height = m_height, width = m_width;
    std::unique_ptr<WORD[]> out(new (std::nothrow) WORD[(size_t)height * width * 4]);
    if (!out)
        return;
    const bool transpose = m_flip & 4;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            int sr = (m_flip & 2) ? height - 1 - r : r;
            int sc = (m_flip & 1) ? width - 1 - c : c;
            const size_t to = transpose ? ((size_t)c * height + r) : ((size_t)r * width + c);
            memcpy(&out[to * 4], &m_image[((size_t)sr * width + sc) * 4], 8);
        }
    m_image = std::move(out);
    if (transpose) {
        std::swap(m_height, m_width);
        std::swap(m_xAspect, m_yAspect);
    }
}

int CCameraRawDecoderEx::LoadSensor()
{
    if (m_error)
        return m_error;
    if (m_loader == &CCameraRawDecoderEx::LoadKodakYcbcr) {
        m_height += m_height & 1;
        m_width += m_width & 1;
    }
    if (!m_loader || !m_isRaw || m_height <= 0 || m_width <= 0 || (long long)m_height * m_width > RAW_MAX_PIXELS)
        return 3;
    m_image.reset(new (std::nothrow) WORD[(size_t)m_height * m_width * 4]());
    if (!m_image)
        return 3;
    Seek(m_dataOffset);
    Report(40);
    (this->*m_loader)();
    return m_error ? m_error : 1;
}

int CCameraRawDecoderEx::Decode(HWND progressWindow)
{
    m_progressWindow = progressWindow;
    if (m_error)
        return m_error;
    if (m_previewMode && m_thumbOffset && m_thumbLoader) {
        m_loader = m_thumbLoader;
        m_dataOffset = m_thumbOffset;
        m_height = m_thumbHeight;
        m_width = m_thumbWidth;
        m_filters = 0;
    }
    Report(10);
    if (m_flip > 89 || m_flip < -89) {
        switch ((m_flip + 3600) % 360) {
        case 270:
            m_flip = 5;
            break;
        case 180:
            m_flip = 3;
            break;
        case 90:
            m_flip = 6;
            break;
        default:
            m_flip = 0;
            break;
        }
    }
    Report(25);
    const int loaded = LoadSensor();
    if (loaded != 1)
        return loaded;
    ScaleColours();
    Report(60);
    if (m_filters)
        InterpolateVng();
    Report(80);
    ConvertToRgb();
    FlipImage();
    Report(90);
    return 1;
}

int CCameraRawDecoderEx::WriteDib(BYTE* buffer, size_t capacity, int lastColumn, int lastRow)
{
    if (!m_image || !buffer)
        return 1;
    const double limit = (double)m_width * m_height * 0.01;
    int white = 0;
    for (int c = 0; c < 3; ++c) {
        if (m_histogram[c].empty())
            continue;
        long long total = 0;
        int bin = 8191;
        for (; bin > 32; --bin)
            if ((total += m_histogram[c][(size_t)bin]) > limit)
                break;
        white = std::max(white, bin);
    }
    white *= 8;
    if (!white)
        white = 1;
    std::vector<BYTE> curve(65536);
    for (int i = 0; i < 65536; ++i) {
        const double r = (double)i / white;
        const double v = r <= 0.018 ? 4.5 * r : 1.099 * std::pow(r, 0.45) - 0.099;
        curve[(size_t)i] = (BYTE)std::clamp(v * 256, 0.0, 255.0);
    }
    if (m_previewMode || lastColumn <= 0 || lastColumn > m_width)
        lastColumn = m_width;
    if (m_previewMode || lastRow <= 0 || lastRow > m_height)
        lastRow = m_height;
    const size_t rowBytes = (size_t)3 * m_xAspect * lastColumn;
    const size_t pitch = (rowBytes + 3) / 4 * 4;
    std::vector<BYTE> row(rowBytes);
    size_t offset = 0;
    for (int r = 0; r < lastRow; ++r) {
        BYTE* o = row.data();
        for (int c = 0; c < lastColumn; ++c) {
            const WORD* p = Pixel(r, c);
            for (int x = 0; x < m_xAspect; ++x, o += 3) {
                o[0] = curve[p[2]];
                o[1] = curve[p[1]];
                o[2] = curve[p[0]];
            }
        }
        for (int y = 0; y < m_yAspect; ++y) {
            if (offset + rowBytes > capacity)
                break;
            memcpy(buffer + offset, row.data(), rowBytes);
            offset += pitch;
        }
        Report(100);
    }
    return 1;
}
