// Identification: container walks, names, the per-model table and the
// embedded JPEG.
#include "preview/CameraRawDecoder.h"

#include "engine/EntryReader.h"
#include "preview/ProgressPosition.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {
const CCameraRawDecoder::Neighbour kSquare[] = {
    {-1, -1, 1}, {-1, 0, 2}, {-1, 1, 1}, {0, -1, 2}, {0, 1, 2}, {1, -1, 1}, {1, 0, 2}, {1, 1, 1}, {0, 0, 0}};
const CCameraRawDecoder::Neighbour kRectangular[] = {
    {-1, -1, 1}, {-1, 1, 1}, {0, -2, 1}, {0, -1, 4}, {0, 1, 4}, {0, 2, 1}, {1, -1, 1}, {1, 1, 1}, {0, 0, 0}};
const CCameraRawDecoder::Neighbour kDiagonal[] = {{-2, 0, 1}, {-1, -1, 1}, {-1, 0, 4}, {-1, 1, 1}, {0, -1, 4},
    {0, 1, 4}, {1, -1, 1}, {1, 0, 4}, {1, 1, 1}, {2, 0, 1}, {0, 0, 0}};

const size_t kReadBuffer = 65536;

bool Begins(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

enum Match { EXACT, BEGINS, MAKE_IS, MAKE_BEGINS };

struct ModelRow {
    Match match;
    const char* name;
    int height, width; // 0: the raw sizes
    int colours;
    DWORD filters;
    int neighbours; // 0 square, 1 rectangular, 2 diagonal
    CCameraRawDecoder::Loader loader;
    float mul0, mul2;
    int whiteMax;
};

typedef CCameraRawDecoder D;
const ModelRow kModels[] = {
    {EXACT, "PowerShot 600", 613, 856, 4, 0xE1E4E1E4, 0, &D::LoadPs600Raw, 1.667f, 1.667f, 0},
    {EXACT, "PowerShot A5", 776, 960, 4, 0x1E4E1E4E, 0, &D::LoadA5Raw, 1.111f, 0.978f, 0},
    {EXACT, "PowerShot A50", 968, 1292, 4, 0x1B4E4B1E, 0, &D::LoadA50Raw, 1.316f, 0.776f, 0},
    {EXACT, "PowerShot Pro70", 1024, 1552, 4, 0x1E4B4E1B, 0, &D::LoadPro70Raw, 1.592f, 1.261f, 0},
    {EXACT, "PowerShot Pro90 IS", 1416, 1896, 4, 0xB4B4B4B4, 0, &D::LoadCrwCompressedRaw, 1.592f, 1.261f, 0},
    {EXACT, "PowerShot G1", 1550, 2088, 4, 0xB4B4B4B4, 0, &D::LoadCrwCompressedRaw, 1.469f, 1.327f, 0},
    {EXACT, "PowerShot S30", 1550, 2088, 3, 0x94949494, 0, &D::LoadCrwCompressedRaw, 1.785f, 1.266f, 0},
    {EXACT, "PowerShot G2", 1720, 2312, 3, 0x94949494, 0, &D::LoadCrwCompressedRaw, 1.966f, 1.208f, 0},
    {EXACT, "PowerShot G3", 1720, 2312, 3, 0x94949494, 0, &D::LoadCrwCompressedRaw, 1.966f, 1.208f, 0},
    {EXACT, "PowerShot S40", 1720, 2312, 3, 0x94949494, 0, &D::LoadCrwCompressedRaw, 1.966f, 1.208f, 0},
    {EXACT, "PowerShot S45", 1720, 2312, 3, 0x94949494, 0, &D::LoadCrwCompressedRaw, 1.966f, 1.208f, 0},
    {EXACT, "EOS D30", 1448, 2176, 3, 0x94949494, 0, &D::LoadCrwCompressedRaw, 1.592f, 1.261f, 0},
    {EXACT, "EOS D60", 2056, 3088, 3, 0x94949494, 0, &D::LoadCrwCompressedRaw, 2.242f, 1.245f, 16000},
    {EXACT, "EOS-1D", 1662, 2496, 3, 0x61616161, 0, &D::LoadNothing, 1.976f, 1.282f, 0},
    {EXACT, "D1", 1324, 2012, 3, 0x16161616, 0, &D::LoadNikonRaw, 0.838f, 1.095f, 0},
    {EXACT, "D1H", 1324, 2012, 3, 0x16161616, 0, &D::LoadNikonRaw, 1.347f, 3.279f, 0},
    {EXACT, "D1X", 1324, 4024, 3, 0x16161616, 1, &D::LoadNikonRaw, 1.91f, 1.22f, 0},
    {EXACT, "D100", 2024, 3040, 3, 0x61616161, 0, &D::LoadNikonRaw, 2.374f, 1.677f, 0},
    {EXACT, "E5000", 1924, 2576, 4, 0xB4B4B4B4, 0, &D::LoadNikonRaw, 2.126f, 1.197f, 0},
    {EXACT, "E5700", 1924, 2576, 4, 0xB4B4B4B4, 0, &D::LoadNikonRaw, 2.126f, 1.197f, 0},
    {EXACT, "FinePixS2Pro", 2880, 2144, 3, 0x58525852, 2, &D::LoadFujiS2Raw, 1.424f, 1.718f, 0},
    {MAKE_IS, "Minolta", 0, 0, 3, 0x94949494, 0, &D::LoadMinoltaRaw, 1.0f, 1.0f, 0},
    {EXACT, "E-10", 1684, 2256, 3, 0x94949494, 0, &D::LoadOlympusE10Raw, 1.43f, 1.77f, 0},
    {BEGINS, "E-20", 1924, 2576, 3, 0x94949494, 0, &D::LoadOlympusE10Raw, 1.43f, 1.77f, 0},
    {EXACT, "E-1", 1966, 2624, 3, 0xE1E1E1E1, 0, &D::LoadOlympusE1Raw, 1.73f, 1.1875f, 0},
    {EXACT, "E-3", 2800, 3720, 3, 0xB4B4B4B4, 0, &D::LoadOlympusE3Raw, 1.73f, 1.89f, 0},
    {EXACT, "E-330", 2450, 3250, 3, 0xB4B4B4B4, 0, &D::LoadOlympusE330Raw, 1.54f, 2.02f, 0},
    {BEGINS, "SP570", 2742, 3664, 3, 0x1E1E1E1E, 0, &D::LoadOlympusSp570Raw, 1.48f, 2.15f, 0},
    {MAKE_BEGINS, "KODAK", 0, 0, 3, 0x61616161, 0, nullptr, 1.0f, 1.0f, 0},
};

struct KodakRow {
    const char* model;
    float mul0, mul2; // 0: unchanged
    int black;        // -1: unchanged
    int widthLess;
    int monochrome;
    int complementary;
};
const KodakRow kKodak[] = {
    {"DCS315C", 0.973f, 0.987f, 0, 0, 0, 0},
    {"DCS330C", 0.996f, 1.279f, 0, 0, 0, 0},
    {"DCS420", 1.21f, 1.63f, -1, 4, 0, 0},
    {"DCS460", 1.46f, 1.84f, -1, 4, 0, 0},
    {"DCS460A", 0, 0, -1, 4, 1, 0},
    {"EOSDCS3B", 1.43f, 2.16f, -1, 4, 0, 0},
    {"EOSDCS1", 1.28f, 2.0f, -1, 4, 0, 0},
    {"DCS520C", 1.0f, 1.2f, -1, 0, 0, 0},
    {"DCS560C", 0.985f, 1.15f, -1, 0, 0, 0},
    {"DCS620C", 1.0f, 1.2f, -1, 0, 0, 0},
    {"DCS620X", 1.12f, 1.07f, -1, 0, 0, 1},
    {"DCS660C", 1.05f, 1.17f, -1, 0, 0, 0},
    {"DCS660M", 0, 0, -1, 0, 1, 0},
};

// Canon models with a probed embedded JPEG.
const char* const kCanonPreview[] = {"PowerShot Pro90 IS", "PowerShot G1", "PowerShot S30", "PowerShot G2",
    "PowerShot G3", "PowerShot S40", "PowerShot S45", "EOS D30", "EOS D60"};
} // namespace

CCameraRawDecoder::CCameraRawDecoder() {}

bool CCameraRawDecoder::IsRectangular() const
{
    return m_neighbours == kRectangular;
}

bool CCameraRawDecoder::IsDiagonal() const
{
    return m_neighbours == kDiagonal;
}

int CCameraRawDecoder::FixedMapColour(int row, int col)
{
    static const BYTE kMap[16][16] = {{2, 1, 1, 3, 2, 3, 2, 0, 3, 2, 3, 0, 1, 2, 1, 0},
        {0, 3, 0, 2, 0, 1, 3, 1, 0, 1, 1, 2, 0, 3, 3, 2}, {2, 3, 3, 2, 3, 1, 1, 3, 3, 1, 2, 1, 2, 0, 0, 3},
        {0, 1, 0, 1, 0, 2, 0, 2, 2, 0, 3, 0, 1, 3, 2, 1}, {3, 1, 1, 2, 0, 1, 0, 2, 1, 3, 1, 3, 0, 1, 3, 0},
        {2, 0, 0, 3, 3, 2, 3, 1, 2, 0, 2, 0, 3, 2, 2, 1}, {2, 3, 3, 1, 2, 1, 2, 1, 2, 1, 1, 2, 3, 0, 0, 1},
        {1, 0, 0, 2, 3, 0, 0, 3, 0, 3, 0, 3, 2, 1, 2, 3}, {2, 3, 3, 1, 1, 2, 1, 0, 3, 2, 3, 0, 2, 3, 1, 3},
        {1, 0, 2, 0, 3, 0, 3, 2, 0, 1, 1, 2, 0, 1, 0, 2}, {0, 1, 1, 3, 3, 2, 2, 1, 1, 3, 3, 0, 2, 1, 3, 2},
        {2, 3, 2, 0, 0, 1, 3, 0, 2, 0, 1, 2, 3, 0, 1, 0}, {1, 3, 1, 2, 3, 2, 3, 2, 0, 2, 0, 1, 1, 0, 3, 0},
        {0, 2, 0, 3, 1, 0, 0, 1, 1, 3, 3, 2, 3, 2, 2, 1}, {2, 1, 3, 2, 3, 1, 2, 1, 0, 3, 0, 2, 0, 2, 0, 2},
        {0, 3, 1, 0, 0, 2, 0, 3, 2, 1, 3, 1, 1, 3, 1, 3}};
    return kMap[row & 15][col & 15];
}

int CCameraRawDecoder::Attach(CEntryReader* reader)
{
    m_stream = reader;
    m_streamSize = reader ? reader->GetSize() : 0;
    m_bufferLength = 0;
    Seek(0);
    return 1;
}

// --- Reading -------------------------------------------------------------

size_t CCameraRawDecoder::ReadBytes(void* out, size_t n)
{
    BYTE* to = (BYTE*)out;
    size_t done = 0;
    while (done < n) {
        if (m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferLength) {
            size_t at = (size_t)(m_position - m_bufferStart);
            size_t take = std::min(n - done, m_bufferLength - at);
            memcpy(to + done, &m_buffer[at], take);
            done += take;
            m_position += take;
            continue;
        }
        if (!m_stream || m_position >= m_streamSize)
            break;
        if (n - done >= kReadBuffer) {
            size_t got = m_stream->ReadAt(to + done, m_position, n - done);
            done += got;
            m_position += got;
            break;
        }
        if (m_buffer.size() < kReadBuffer)
            m_buffer.resize(kReadBuffer);
        size_t want = (size_t)std::min<ULONGLONG>(kReadBuffer, m_streamSize - m_position);
        m_bufferStart = m_position;
        m_bufferLength = m_stream->ReadAt(m_buffer.data(), m_position, want);
        if (!m_bufferLength)
            break;
    }
    return done;
}

bool CCameraRawDecoder::NextByte(BYTE& out)
{
    if (m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferLength) {
        out = m_buffer[(size_t)(m_position++ - m_bufferStart)];
        return true;
    }
    return ReadBytes(&out, 1) == 1;
}

void CCameraRawDecoder::Seek(LONGLONG position)
{
    m_position = position < 0 ? 0 : (ULONGLONG)position;
}

void CCameraRawDecoder::SeekStream(ULONGLONG position)
{
    m_position = position;
}

WORD CCameraRawDecoder::Get2Order(WORD order)
{
    BYTE b[2] = {};
    ReadBytes(b, 2);
    return order == 0x4949 ? (WORD)(b[0] | b[1] << 8) : (WORD)(b[0] << 8 | b[1]);
}

WORD CCameraRawDecoder::Get2()
{
    return Get2Order(m_order);
}

DWORD CCameraRawDecoder::Get4()
{
    BYTE b[4] = {};
    ReadBytes(b, 4);
    if (m_order == 0x4949)
        return (DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
    return (DWORD)b[0] << 24 | (DWORD)b[1] << 16 | (DWORD)b[2] << 8 | b[3];
}

void CCameraRawDecoder::ReadShorts(WORD* out, int count)
{
    std::vector<BYTE> bytes((size_t)count * 2);
    size_t got = ReadBytes(bytes.data(), bytes.size());
    std::fill(bytes.begin() + (ptrdiff_t)got, bytes.end(), 0);
    for (int i = 0; i < count; ++i)
        out[i] = m_order == 0x4949 ? (WORD)(bytes[2 * i] | bytes[2 * i + 1] << 8)
                                   : (WORD)(bytes[2 * i] << 8 | bytes[2 * i + 1]);
}

void CCameraRawDecoder::Report(int percent)
{
    if (m_progressMode == 1 && m_progressWindow)
        SendProgressPosition(m_progressWindow, percent);
}

void CCameraRawDecoder::ReadText(char* out, DWORD count)
{
    char text[64] = {};
    ReadBytes(text, 64);
    size_t cut = std::min<DWORD>(count, 63);
    text[cut] = 0;
    text[63] = 0;
    memcpy(out, text, 64);
}

// --- Container walks -----------------------------------------------------

int CCameraRawDecoder::ParseTiff(LONGLONG base)
{
    m_dataOffset = 0;
    m_compression = 0;
    m_curveOffset = 0;
    if (!Valid(base))
        return 0;
    Seek(base);
    m_order = Get2();
    if (m_order != 0x4949 && m_order != 0x4D4D)
        m_order = 0x4D4D;
    Get2();
    for (;;) {
        LONGLONG ifd = base + (LONG)Get4();
        if (ifd == base || !Valid(ifd))
            return 1;
        // A chain that comes back to an IFD already read, or that goes on
        // past the bound, ends as a chain of zero does.
        if (std::find(m_ifdsSeen.begin(), m_ifdsSeen.end(), ifd) != m_ifdsSeen.end() || ++m_ifdCount > RAW_MAX_IFDS)
            return 1;
        m_ifdsSeen.push_back(ifd);
        Seek(ifd);
        if (!ParseTiffIfd(base, 0))
            return 0;
    }
}

// One IFD of the chain; leaves the position at its next-IFD offset.
int CCameraRawDecoder::ParseTiffIfd(LONGLONG base, int depth)
{
    if (depth > RAW_MAX_DEPTH)
        return 0;
    int entries = Get2();
    while (entries--) {
        int tag = Get2();
        Get2();
        DWORD count = Get4();
        LONGLONG value = base + (LONG)Get4();
        ULONGLONG save = Tell();
        // Only the values the walk goes to are offsets; a short number in
        // the value field of a big-endian file is no position to test.
        // A text of up to four bytes sits in the value field itself.
        const bool inlineText = (tag == 271 || tag == 272) && count <= 4;
        const bool jumps = !inlineText && (tag == 271 || tag == 272 || tag == 330 || tag == 17 || tag == 34665);
        if (jumps && !Valid(value))
            return 1;
        if (jumps)
            Seek(value);
        else if (inlineText)
            Seek((LONGLONG)save - 4);
        switch (tag) {
        case 271:
            ReadText(m_make, count);
            break;
        case 272:
            ReadText(m_model, count);
            break;
        case 330:
            if (count < 2) {
                if (++m_ifdCount > RAW_MAX_IFDS || !ParseSubIfd(base))
                    return 0;
            } else {
                for (DWORD i = 0; i < count; ++i) {
                    LONGLONG at = value + 4 * (LONGLONG)i;
                    if (!Valid(at))
                        return 0;
                    Seek(at);
                    LONGLONG sub = base + (LONG)Get4();
                    if (!Valid(sub) || ++m_ifdCount > RAW_MAX_IFDS)
                        return 0;
                    Seek(sub);
                    if (!ParseSubIfd(base))
                        return 0;
                }
            }
            break;
        case 17:
            if (++m_ifdCount > RAW_MAX_IFDS || !ParseSubIfd(base))
                return 0;
            break;
        case 513:
        case 19969:
            m_thumbOffset = (int)(value - base);
            break;
        case 514:
            m_thumbLength = (int)(value - base);
            break;
        case 34665:
            if (base == 0)
                ParseExif();
            else if (base == 48)
                ParseMrwExif(base);
            break;
        default:
            break;
        }
        if (!Valid((LONGLONG)save))
            return 0;
        Seek((LONGLONG)save);
    }
    return 1;
}

int CCameraRawDecoder::ParseSubIfd(LONGLONG base)
{
    int entries = Get2();
    while (entries--) {
        int tag = Get2();
        int type = Get2();
        DWORD count = Get4();
        DWORD value;
        if (type == 3) {
            value = Get2();
            Get2();
        } else {
            value = Get4();
        }
        switch (tag) {
        case 256:
            m_rawWidth = (int)value;
            break;
        case 257:
            m_rawHeight = (int)value;
            break;
        case 259:
            if (!m_previewMode)
                m_compression = (int)value;
            break;
        case 273:
            if (count == 1) {
                m_dataOffset = (int)value;
            } else {
                ULONGLONG save = Tell();
                LONGLONG at = base + (LONG)value;
                if (Valid(at)) {
                    Seek(at);
                    m_dataOffset = (int)Get4();
                }
                Seek((LONGLONG)save);
            }
            break;
        case 513:
            m_thumbOffset = (int)value;
            break;
        case 514:
            m_thumbLength = (int)value;
            break;
        default:
            break;
        }
        if (Tell() >= m_streamSize)
            break;
    }
    return 1;
}

void CCameraRawDecoder::ParseExif()
{
    int entries = Get2();
    while (entries--) {
        int tag = Get2();
        Get2();
        Get4();
        DWORD value = Get4();
        ULONGLONG save = Tell();
        if (tag == 37500 && Valid((LONG)value)) {
            m_noteBase = (int)value + 10;
            Seek((LONG)value);
            ParseNikonNote();
        } else if (m_previewMode && tag == 37381 && Valid((LONG)value)) {
            Seek((LONG)value);
            if (Get2()) {
                Seek((LONG)value);
                if (++m_ifdCount <= RAW_MAX_IFDS)
                    ParseSubIfd(0);
                return;
            }
        }
        Seek((LONGLONG)save);
        if (save >= m_streamSize)
            break;
    }
}

void CCameraRawDecoder::ParseNikonNote()
{
    const WORD fileOrder = m_order;
    char head[10] = {};
    ReadBytes(head, 10);
    LONGLONG noteBase = 0;
    if (strncmp(head, "Nikon", 5) == 0) {
        m_noteHeader = 1;
        noteBase = (LONGLONG)Tell();
        m_order = Get2();
        Get2();
        LONGLONG ifd = noteBase + (LONG)Get4();
        if (!Valid(ifd)) {
            m_order = fileOrder;
            return;
        }
        Seek(ifd);
    } else {
        Seek((LONGLONG)Tell() - 10);
    }
    int entries = Get2();
    while (entries--) {
        int tag = Get2();
        Get2();
        Get4();
        DWORD value = Get4();
        if (tag == 140)
            m_curveOffset = (int)(noteBase + (LONG)value + 2112);
        else if (tag == 150)
            m_curveOffset = (int)(noteBase + (LONG)value + 2);
        else if (m_previewMode && tag == 17 && Valid(noteBase + (LONG)value)) {
            ULONGLONG save = Tell();
            Seek(noteBase + (LONG)value);
            if (++m_ifdCount <= RAW_MAX_IFDS)
                ParseSubIfd(noteBase);
            Seek((LONGLONG)save);
        }
        if (Tell() >= m_streamSize)
            break;
    }
    m_order = fileOrder;
}

void CCameraRawDecoder::ParseMrwExif(LONGLONG base)
{
    int entries = Get2();
    while (entries--) {
        int tag = Get2();
        Get2();
        Get4();
        DWORD value = Get4();
        ULONGLONG save = Tell();
        if (tag == 37500 && Valid(base + (LONG)value)) {
            Seek(base + (LONG)value);
            int notes = Get2();
            while (notes--) {
                int noteTag = Get2();
                Get2();
                DWORD count = Get4();
                DWORD noteValue = Get4();
                if (noteTag == 129) {
                    m_thumbLength = (int)count;
                    m_thumbOffset = (int)noteValue;
                } else if (noteTag == 136) {
                    m_thumbOffset = (int)noteValue; // the later bodies' thumbnail offset and length
                } else if (noteTag == 137) {
                    m_thumbLength = (int)noteValue;
                }
                if (Tell() >= m_streamSize)
                    break;
            }
        }
        Seek((LONGLONG)save);
        if (save >= m_streamSize)
            break;
    }
}

int CCameraRawDecoder::ParseCiff(LONGLONG offset, LONGLONG length, int depth)
{
    if (length < 4 || !Valid(offset + length - 4))
        return 0;
    Seek(offset + length - 4);
    LONGLONG table = offset + (LONG)Get4();
    if (!Valid(table))
        return 0;
    Seek(table);
    int records = Get2();
    while (records--) {
        LONGLONG record = (LONGLONG)Tell();
        if (!Valid(record))
            return 0;
        int type = Get2();
        DWORD size = Get4();
        LONGLONG data = offset + (LONG)Get4();
        ULONGLONG next = Tell();
        if (type == 0x080A || type == 0x1031 || type == 0x1835 || type == 0x2007 || type >> 8 == 0x28 ||
            type >> 8 == 0x30) {
            if (!Valid(data))
                return 0;
        }
        switch (type) {
        case 0x080A: {
            Seek(data);
            ReadText(m_make, 63);
            Seek(data + (LONGLONG)strlen(m_make) + 1);
            ReadText(m_model, 63);
            break;
        }
        case 0x1031:
            Seek(data + 2);
            m_rawWidth = Get2();
            m_rawHeight = Get2();
            break;
        case 0x1835:
            Seek(data);
            InitCrwTables(Get4());
            break;
        case 0x2007:
            m_thumbOffset = (int)data;
            m_thumbLength = (int)size;
            break;
        default:
            // Heaps past the bounds are left out, as a damaged one would be.
            if ((type >> 8 == 0x28 || type >> 8 == 0x30) && depth < RAW_MAX_DEPTH && ++m_ifdCount <= RAW_MAX_IFDS) {
                if (!ParseCiff(data, size, depth + 1))
                    return 0;
            }
            break;
        }
        Seek((LONGLONG)next);
    }
    return 1;
}

// 1 when a container was recognised and walked; -1 for a start that is no
// container; 0 for a failed walk.
int CCameraRawDecoder::RecogniseContainer()
{
    m_ifdCount = 0;
    m_ifdsSeen.clear();
    Seek(0);
    BYTE head[4] = {};
    ReadBytes(head, 4);
    WORD order = (WORD)(head[0] << 8 | head[1]);
    if (order == 0x4949 || order == 0x4D4D) {
        m_order = order;
        Seek(2);
        LONGLONG headerLength = (LONG)Get4();
        char sig[8] = {};
        Seek(6);
        ReadBytes(sig, 8);
        if (memcmp(sig, "HEAPCCDR", 8) == 0) {
            if (!ParseCiff(headerLength, (LONGLONG)m_streamSize - headerLength, 0))
                return 0;
            Seek(headerLength);
            return 1;
        }
        return ParseTiff(0);
    }
    DWORD magic = (DWORD)head[0] << 24 | (DWORD)head[1] << 16 | (DWORD)head[2] << 8 | head[3];
    if (magic == 0x46554A49) {
        const int walked = ParseTiff(120);
        ParseRafHeader();
        return walked || m_rafJpegLength ? 1 : 0;
    }
    if (magic == 0x004D524D) {
        if (!ParseTiff(48))
            return 0;
        Seek(4);
        m_dataOffset = (int)(Get4() + 8);
        Seek(24);
        m_rawHeight = Get2();
        m_rawWidth = Get2();
        return 1;
    }
    return -1;
}

void CCameraRawDecoder::ParseRafHeader()
{
    // "FUJIFILMCCD-RAW " with the model at 28 and the JPEG's offset and
    // length at 84, big-endian.
    m_rafJpegOffset = m_rafJpegLength = 0;
    char magic[16] = {};
    Seek(0);
    ReadBytes(magic, 16);
    if (memcmp(magic, "FUJIFILMCCD-RAW ", 16) != 0)
        return;
    const WORD order = m_order;
    m_order = 0x4D4D;
    Seek(84);
    const LONGLONG offset = Get4(), length = Get4();
    m_order = order;
    if (offset < 92 || length < 4 || (ULONGLONG)(offset + length) > m_streamSize)
        return;
    m_rafJpegOffset = offset;
    m_rafJpegLength = length;
    // The JPEG's Exif block names the body the way the other files do.
    BYTE app1[12] = {};
    Seek(offset);
    if (ReadBytes(app1, sizeof app1) == sizeof app1 && app1[0] == 0xFF && app1[1] == 0xD8 && app1[2] == 0xFF &&
        app1[3] == 0xE1 && memcmp(app1 + 6, "Exif\0\0", 6) == 0 && !m_make[0]) {
        const int thumbOffset = m_thumbOffset, thumbLength = m_thumbLength;
        ParseTiff(offset + 12);
        m_thumbOffset = thumbOffset;
        m_thumbLength = thumbLength;
        m_order = order;
    }
    if (!m_make[0])
        strcpy(m_make, "FUJIFILM");
    if (!m_model[0]) {
        Seek(28);
        ReadText(m_model, 32);
    }
}

void CCameraRawDecoder::NormaliseNames()
{
    m_make[63] = m_model[63] = 0;
    // The make after the merger names the same maker.
    if (strncasecmp(m_make, "Konica Minolta", 14) == 0)
        strcpy(m_make, "Minolta");
    if (Begins(m_make, "NIKON") || Begins(m_make, "Canon"))
        m_make[5] = 0;
    if (Begins(m_make, "OLYMPUS") || Begins(m_make, "Minolta"))
        m_make[7] = 0;
    if (Begins(m_make, "KODAK"))
        m_model[16] = 0;
    if (Begins(m_model, "Canon") || Begins(m_model, "NIKON"))
        memmove(m_model, m_model + 6, strlen(m_model + 6) + 1);
    for (char* text : {m_make, m_model}) {
        size_t n = strlen(text);
        while (n > 0 && text[n - 1] == ' ')
            text[--n] = 0;
    }
    m_zeroAfterFF = strcmp(m_make, "Canon") == 0;
}

// --- Identification ------------------------------------------------------

bool CCameraRawDecoder::ChooseModel()
{
    const ModelRow* row = nullptr;
    for (const ModelRow& r : kModels) {
        bool hit = false;
        switch (r.match) {
        case EXACT:
            hit = strcmp(m_model, r.name) == 0;
            break;
        case BEGINS:
            hit = Begins(m_model, r.name);
            break;
        case MAKE_IS:
            hit = strcmp(m_make, r.name) == 0;
            break;
        case MAKE_BEGINS:
            hit = Begins(m_make, r.name);
            break;
        }
        if (hit) {
            row = &r;
            break;
        }
    }
    if (!row)
        return false;
    m_height = row->height ? row->height : m_rawHeight;
    m_width = row->width ? row->width : m_rawWidth;
    m_colours = row->colours;
    m_filters = row->filters;
    m_neighbours = row->neighbours == 1 ? kRectangular : row->neighbours == 2 ? kDiagonal : kSquare;
    m_loader = row->loader;
    m_multipliers[0] = row->mul0;
    m_multipliers[2] = row->mul2;
    if (row->whiteMax)
        m_whiteMax = row->whiteMax;
    if (strcmp(row->name, "E-330") == 0) {
        m_rawHeight = 2450;
        m_rawWidth = 3250;
    }
    if (row->match == MAKE_BEGINS) {
        m_black = 400;
        for (const KodakRow& k : kKodak) {
            if (strcmp(m_model, k.model) != 0)
                continue;
            if (k.mul0)
                m_multipliers[0] = k.mul0, m_multipliers[2] = k.mul2;
            if (k.black >= 0)
                m_black = k.black;
            m_width -= k.widthLess;
            if (k.monochrome)
                m_colours = 1, m_filters = 0;
            if (k.complementary)
                m_complementary = 1;
            break;
        }
        if (m_compression < 0)
            return false;
        if (m_compression == 0 || m_compression == 1)
            m_loader = &D::LoadKodakRaw;
        else if (m_compression == 7)
            m_loader = &D::LoadNothing;
        else
            return false;
    }
    return true;
}

int CCameraRawDecoder::Identify()
{
    m_previewMode = 0;
    m_black = 0;
    m_complementary = 0;
    m_multipliers[0] = 1.592f;
    m_multipliers[1] = 1.0f;
    m_multipliers[2] = 1.261f;
    m_whiteMax = 16384;
    m_colours = 4;
    m_neighbours = kSquare;
    m_model[0] = 0;
    m_loader = nullptr;
    m_height = m_width = 0;
    if (RecogniseContainer() != 1)
        return 1;
    NormaliseNames();
    if (!m_model[0] || !ChooseModel())
        return 1;
    if (m_loader == &D::LoadNothing || !m_loader)
        return 1;
    // The loaders and the pipeline work inside these bounds.
    if (m_height <= 0 || m_width <= 0 || (long long)m_height * m_width > RAW_MAX_PIXELS)
        return 1;
    m_multipliers[0] *= m_redScale;
    m_multipliers[2] *= m_blueScale;
    if (m_colours == 4)
        BuildCmygCoefficients();
    m_headerWidth = m_width * XMag();
    return 0;
}

bool CCameraRawDecoder::ProbeJpeg(LONGLONG at, WORD probeOrder, WORD sizeOrder)
{
    if (!Valid(at) || !Valid(at + 5))
        return false;
    Seek(at);
    if (Get2Order(probeOrder) != 0x1108)
        return false;
    int height = Get2Order(sizeOrder);
    int width = Get2Order(sizeOrder);
    if (!height || !width || height > 1800 || width > 2300)
        return false;
    m_height = height;
    m_width = width;
    return true;
}

bool CCameraRawDecoder::TakeTaggedJpeg(LONGLONG at, LONGLONG length)
{
    // The offset and length are kept as ints, as the other previews' are.
    if (at < 0 || length < 4 || !Valid(at) || (ULONGLONG)at + (ULONGLONG)length > m_streamSize ||
        at + length > 0x7FFFFFFF)
        return false;
    Seek(at);
    BYTE head[3] = {};
    // Some bodies write the start marker's first byte as 0.
    if (ReadBytes(head, 3) != 3 || (head[0] != 0xFF && head[0] != 0) || head[1] != 0xD8 || head[2] != 0xFF)
        return false;
    // The segments up to the frame header, each inside the JPEG.
    LONGLONG p = at + 2;
    const WORD order = m_order;
    m_order = 0x4D4D;
    bool sized = false;
    while (p + 9 <= at + length) {
        Seek(p);
        BYTE marker[2] = {};
        if (ReadBytes(marker, 2) != 2 || marker[0] != 0xFF)
            break;
        const int kind = marker[1];
        const int segment = Get2();
        if (segment < 2)
            break;
        if (kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC) {
            BYTE precision = 0;
            ReadBytes(&precision, 1);
            const int height = Get2(), width = Get2();
            if (height > 0 && width > 0) {
                m_height = height;
                m_width = width;
                sized = true;
            }
            break;
        }
        p += 2 + segment;
    }
    m_order = order;
    if (!sized)
        return false;
    m_thumbOffset = (int)at;
    m_thumbLength = (int)length;
    return true;
}

int CCameraRawDecoder::FindEmbeddedPreview()
{
    m_previewMode = 1;
    m_complementary = 0;
    m_model[0] = 0;
    int walked = RecogniseContainer();
    if (walked == -1)
        return 0;
    if (walked == 0) {
        m_previewMode = 0;
        return 0;
    }
    NormaliseNames();
    m_isNikon = strcmp(m_make, "NIKON") == 0;
    m_isOlympus = strcmp(m_make, "OLYMPUS") == 0;
    m_isFuji = strcmp(m_make, "FUJIFILM") == 0;
    m_isMinolta = strcmp(m_make, "Minolta") == 0;
    const WORD big = 0x4D4D, file = m_order;
    bool found = false;
    auto is = [&](const char* name) { return strcmp(m_model, name) == 0; };
    if (strcmp(m_make, "Canon") == 0) {
        for (const char* name : kCanonPreview)
            if (is(name))
                found = ProbeJpeg((LONGLONG)m_thumbOffset + 139, big, big);
    } else if (m_isNikon) {
        if (is("D100") || is("D1") || is("D1X") || is("D1H")) {
            if (m_noteHeader)
                m_thumbOffset += m_noteBase;
            if (is("D100"))
                found = ProbeJpeg((LONGLONG)m_thumbOffset + 139, file, big);
            if (!found)
                found = ProbeJpeg((LONGLONG)m_thumbOffset + 559, file, big);
        } else if (is("E5700") || is("E5000")) {
            found = ProbeJpeg((LONGLONG)m_thumbOffset + 624, file, big);
        }
    } else if (m_isFuji) {
        if (is("FinePixS2Pro")) {
            m_thumbOffset += 120;
            found = ProbeJpeg((LONGLONG)m_thumbOffset + 204, file, file);
        }
    } else if (m_isMinolta) {
        m_thumbOffset += 48;
        found = ProbeJpeg((LONGLONG)m_thumbOffset + 559, file, file);
    } else if (m_isOlympus) {
        struct Fixed {
            const char* model;
            bool begins;
            int offset, length;
        };
        static const Fixed kFixed[] = {{"E-3", false, 13824, 2003}, {"E-330", false, 13024, 10404},
            {"SP570", true, 8192, 11264}};
        if (is("E-1") || is("E-10") || Begins(m_model, "E-20")) {
            found = ProbeJpeg((LONGLONG)m_thumbOffset + 624, big, big);
        } else {
            for (const Fixed& f : kFixed)
                if (f.begins ? Begins(m_model, f.model) : is(f.model)) {
                    m_height = 120;
                    m_width = 160;
                    m_thumbOffset = f.offset;
                    m_thumbLength = f.length;
                    found = true;
                }
        }
    }
    // A body the tables do not know still shows the JPEG its file points at.
    if (!found && m_rafJpegLength)
        found = TakeTaggedJpeg(m_rafJpegOffset, m_rafJpegLength);
    if (!found && m_thumbLength > 0)
        found = TakeTaggedJpeg(m_thumbOffset, m_thumbLength);
    m_order = file;
    m_previewMode = 0;
    return found ? 1 : 0;
}

int CCameraRawDecoder::PreviewKind() const
{
    if (strcmp(m_make, "Canon") == 0)
        return RAW_KIND_CANON;
    if (strcmp(m_make, "NIKON") == 0)
        return RAW_KIND_NIKON;
    if (strcmp(m_make, "OLYMPUS") == 0)
        return RAW_KIND_OLYMPUS;
    if (strcmp(m_make, "Minolta") == 0)
        return RAW_KIND_MINOLTA;
    if (strcmp(m_model, "FinePixS2Pro") == 0 || strcmp(m_make, "FUJIFILM") == 0)
        return RAW_KIND_FUJI;
    return -1;
}

int CCameraRawDecoder::GetImageInfo(CEntryReader* reader, int* width, int* height, char* make, char* model, int mode)
{
    Attach(reader);
    if (!(mode == 1 && FindEmbeddedPreview()) && Identify() != 0) {
        // A body the model table does not know is shown by its embedded JPEG.
        if (mode == 1 || !FindEmbeddedPreview())
            return -1;
        m_neighbours = kSquare;
    }
    if (make)
        memcpy(make, m_make, 64);
    if (model)
        memcpy(model, m_model, 64);
    if (width)
        *width = IsDiagonal() ? m_width * 2 : m_width;
    if (height)
        *height = IsRectangular() ? m_height * 2 : m_height;
    return PreviewKind();
}

int CCameraRawDecoder::ReadEmbeddedPreview(BYTE* buffer, int capacity)
{
    int kind = PreviewKind();
    if (kind == -1 || !buffer || m_thumbLength <= 0 || capacity < m_thumbLength)
        return -1;
    // The picture must lie inside the file: a cut file gives no preview.
    if (!Valid(m_thumbOffset) || (ULONGLONG)m_thumbOffset + (ULONGLONG)m_thumbLength > m_streamSize)
        return -1;
    Seek(m_thumbOffset);
    if (ReadBytes(buffer, (size_t)m_thumbLength) != (size_t)m_thumbLength)
        return -1;
    if (kind == RAW_KIND_MINOLTA)
        buffer[0] = 0xFF;
    return m_thumbLength;
}

int CCameraRawDecoder::ReadThumbnail(BYTE* buffer)
{
    if (!buffer || m_thumbLength <= 0 || !Valid(m_thumbOffset))
        return 0;
    Seek(m_thumbOffset);
    size_t got = ReadBytes(buffer, (size_t)m_thumbLength);
    memset(buffer + got, 0, (size_t)m_thumbLength - got);
    return 1;
}
