// The pipeline: black level, interpolation, colour conversion, the white
// point and gamma, and the 24-bit rows.
#include "preview/CameraRawDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {
const double kResponse[4][3] = {{0.11, 0.86, 0.08}, {0.50, 0.29, 0.51}, {0.11, 0.92, 0.75}, {0.81, 0.98, 0.08}};

// A float as a byte: anything not in 0 ... 255 (negative, too large or not
// a number) becomes 255.
BYTE ClampByte(float v)
{
    if (!(v >= 0.0f && v < 256.0f))
        return 255;
    return (BYTE)(int)v;
}
} // namespace

void CCameraRawDecoder::BuildCmygCoefficients()
{
    double m[3][4] = {};
    for (int k = 0; k < 4; ++k) {
        double a[3][6];
        for (int j = 0; j < 3; ++j) {
            int colour = j < k ? j : j + 1;
            for (int i = 0; i < 3; ++i) {
                a[j][i] = kResponse[colour][i];
                a[j][i + 3] = i == j;
            }
        }
        for (int j = 0; j < 3; ++j) {
            double d = a[j][j];
            if (d == 0)
                continue;
            for (int i = 0; i < 6; ++i)
                a[j][i] /= d;
            for (int r = 0; r < 3; ++r) {
                if (r == j)
                    continue;
                double f = a[r][j];
                for (int i = 0; i < 6; ++i)
                    a[r][i] -= f * a[j][i];
            }
        }
        for (int j = 0; j < 3; ++j) {
            int colour = j < k ? j : j + 1;
            for (int r = 0; r < 3; ++r)
                m[r][colour] += a[r][j + 3];
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m_coefficients[r][c] = (float)(m[r][c] * m_multipliers[r]);
}

void CCameraRawDecoder::FreeImage()
{
    m_image.reset();
}

int CCameraRawDecoder::LoadSensor()
{
    if (!AllocateImage())
        return 0;
    Report(20);
    if (!m_loader) {
        FreeImage();
        return 0;
    }
    (this->*m_loader)();
    Report(65);
    return 1;
}

void CCameraRawDecoder::SubtractBlack()
{
    const size_t n = (size_t)m_height * m_width * 4;
    WORD* p = m_image.get();
    for (size_t i = 0; i < n; ++i)
        p[i] = p[i] > m_black ? (WORD)(p[i] - m_black) : 0;
    m_whiteMax -= m_black;
}

int CCameraRawDecoder::ProcessImage()
{
    if (!m_image)
        return 0;
    if (m_black)
        SubtractBlack();
    m_trim = 0;
    if (m_colours != 1) {
        const bool equalBytes = (m_filters & 0xFF) * 0x01010101u == m_filters;
        if (m_quickInterpolation && equalBytes) {
            InterpolateQuick();
        } else if (InterpolateBilinear()) {
            for (int i = 0; i < m_smoothingPasses; ++i)
                if (!SmoothColours())
                    break;
        }
    }
    Report(70);
    return 1;
}

int CCameraRawDecoder::DecodeToDib(BYTE* buffer, size_t capacity)
{
    if (!LoadSensor())
        return 0;
    ProcessImage();
    if (!WriteDibRows(buffer, capacity)) {
        FreeImage();
        return 0;
    }
    Report(95);
    FreeImage();
    return 1;
}

int CCameraRawDecoder::InterpolateBilinear()
{
    const Neighbour* table = m_neighbours;
    if (!table)
        return 1;
    int reach = 0;
    for (const Neighbour* n = table; n->weight; ++n)
        reach = std::max(reach, std::max(std::abs(n->dr), std::abs(n->dc)));
    // Away from the edges the neighbours of another colour, and their
    // weights, depend only on the pixel's place in the 8 x 2 pattern.
    struct Term {
        ptrdiff_t offset;
        int colour, weight;
    };
    struct Place {
        int own, count;
        Term terms[12];
        unsigned weight[4];
    };
    Place places[16] = {};
    const bool periodic = m_filters != 1;
    if (periodic)
        for (int p = 0; p < 16; ++p) {
            const int row = 8 + (p >> 1), col = 2 + (p & 1);
            Place& place = places[p];
            place.own = FilterColour(m_filters, row, col);
            for (const Neighbour* n = table; n->weight; ++n) {
                const int cc = FilterColour(m_filters, row + n->dr, col + n->dc);
                if (cc == place.own)
                    continue;
                place.terms[place.count++] = {((ptrdiff_t)n->dr * m_width + n->dc) * 4 + cc, cc, n->weight};
                place.weight[cc] += (unsigned)n->weight;
            }
        }
    for (int row = 1; row < m_height - 1; ++row)
        for (int col = 1; col < m_width - 1; ++col) {
            WORD* pixel = Pixel(row, col);
            unsigned sum[4] = {};
            const bool inside = row >= reach && col >= reach && row < m_height - reach && col < m_width - reach;
            if (inside && periodic) {
                const Place& place = places[((row & 7) << 1) | (col & 1)];
                for (int t = 0; t < place.count; ++t)
                    sum[place.terms[t].colour] += (unsigned)place.terms[t].weight * pixel[place.terms[t].offset];
                for (int k = 0; k < m_colours; ++k)
                    if (k != place.own && place.weight[k])
                        pixel[k] = (WORD)(sum[k] / place.weight[k]);
                continue;
            }
            const int c = FilterColour(m_filters, row, col);
            unsigned weight[4] = {};
            for (const Neighbour* n = table; n->weight; ++n) {
                const int r2 = row + n->dr, c2 = col + n->dc;
                if (r2 < 0 || c2 < 0 || r2 >= m_height || c2 >= m_width)
                    continue;
                const int cc = FilterColour(m_filters, r2, c2);
                if (cc == c)
                    continue;
                sum[cc] += (unsigned)n->weight * Pixel(r2, c2)[cc];
                weight[cc] += (unsigned)n->weight;
            }
            for (int k = 0; k < m_colours; ++k)
                if (k != c && weight[k])
                    pixel[k] = (WORD)(sum[k] / weight[k]);
        }
    return 1;
}

int CCameraRawDecoder::InterpolateQuick()
{
    const size_t n = (size_t)m_height * m_width * 4;
    std::unique_ptr<WORD[]> copy(new (std::nothrow) WORD[n]);
    if (!copy)
        return 0;
    memcpy(copy.get(), m_image.get(), n * sizeof(WORD));
    auto at = [&](int r, int c) { return &copy[((size_t)r * m_width + c) * 4]; };
    for (int row = 2; row < m_height - 2; ++row)
        for (int col = 2; col < m_width - 2; ++col) {
            const int c = FilterColour(m_filters, row, col);
            const int v = at(row, col)[c];
            double sum[4] = {}, weight[4] = {};
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int c2 = FilterColour(m_filters, row + dr, col + dc);
                    const int h = (v + at(row + 2 * dr, col + 2 * dc)[c]) / 2;
                    const double f = (8.0 + v) * at(row + dr, col + dc)[c2] / (8.0 + h);
                    sum[c2] += 100 * f;
                    weight[c2] += 100;
                }
            WORD* pixel = Pixel(row, col);
            for (int k = 0; k < m_colours; ++k)
                if (weight[k])
                    pixel[k] = (WORD)std::fmin(65535.0, (weight[k] / 2 + sum[k]) / weight[k]);
        }
    return 1;
}

int CCameraRawDecoder::SmoothColours()
{
    if (m_width < 5 || m_height < 5 || !m_neighbours)
        return 1;
    std::unique_ptr<WORD[]> rows[2];
    for (auto& r : rows) {
        r.reset(new (std::nothrow) WORD[(size_t)m_width * 4]);
        if (!r)
            return 0;
    }
    int pending = -1;
    for (int row = 2; row < m_height - 2; ++row) {
        WORD* out = rows[row & 1].get();
        memcpy(out, Pixel(row, 0), (size_t)m_width * 4 * sizeof(WORD));
        for (int col = 2; col < m_width - 2; ++col) {
            const WORD* pixel = Pixel(row, col);
            bool dark = false;
            for (const Neighbour* n = m_neighbours; n->weight && !dark; ++n) {
                const int r2 = row + n->dr, c2 = col + n->dc;
                if (r2 < 0 || c2 < 0 || r2 >= m_height || c2 >= m_width)
                    continue;
                for (int k = 0; k < m_colours; ++k)
                    if (Pixel(r2, c2)[k] < 75)
                        dark = true;
            }
            if (dark)
                continue;
            const int c = FilterColour(m_filters, row, col);
            unsigned long long sum[4] = {};
            unsigned weight[4] = {};
            for (const Neighbour* n = m_neighbours; n->weight; ++n) {
                const int r2 = row + n->dr, c2 = col + n->dc;
                if (r2 < 0 || c2 < 0 || r2 >= m_height || c2 >= m_width)
                    continue;
                const int cc = FilterColour(m_filters, r2, c2);
                if (cc == c)
                    continue;
                const WORD* q = Pixel(r2, c2);
                if (!q[c])
                    continue;
                const unsigned long long ratio = (unsigned long long)q[cc] * 65536 / q[c];
                sum[cc] += (unsigned long long)n->weight * ((ratio * pixel[c]) >> 16);
                weight[cc] += (unsigned)n->weight;
            }
            for (int k = 0; k < m_colours; ++k)
                if (weight[k])
                    out[col * 4 + k] = (WORD)std::min<unsigned long long>(65535, sum[k] / weight[k]);
        }
        if (pending >= 0)
            memcpy(Pixel(pending, 2), rows[pending & 1].get() + 8, (size_t)(m_width - 4) * 4 * sizeof(WORD));
        pending = row;
    }
    if (pending >= 0)
        memcpy(Pixel(pending, 2), rows[pending & 1].get() + 8, (size_t)(m_width - 4) * 4 * sizeof(WORD));
    return 1;
}

void CCameraRawDecoder::ConvertToRgb(const WORD* pixel, float rgb[3], float& m) const
{
    if (m_colours == 1) {
        rgb[0] = rgb[1] = rgb[2] = pixel[0];
        m = 3.0f * pixel[0] * pixel[0];
    } else if (m_colours == 3) {
        for (int c = 0; c < 3; ++c) {
            rgb[c] = pixel[c] * m_multipliers[c];
            if (rgb[c] > (float)m_whiteMax)
                rgb[c] = (float)m_whiteMax;
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            float v = 0;
            for (int j = 0; j < 4; ++j)
                v += pixel[j] * m_coefficients[c][j];
            rgb[c] = v < 0 ? 0 : v;
        }
    }
    if (m_complementary) {
        const float r = rgb[0], g = rgb[1], b = rgb[2];
        rgb[0] = r + g - b;
        rgb[1] = g + b - r;
        rgb[2] = b + r - g;
    }
    if (m_colours != 1 || m_complementary)
        m = rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2];
}

namespace {

// Rows split into even bands, one thread each: the decode is the wait of
// the preview, and rows of these passes do not depend on each other.
constexpr unsigned kMaxRowThreads = 8;

void ForRowBands(int first, int end, const std::function<void(int band, int from, int to)>& work, unsigned bands)
{
    const int rows = end - first;
    if (bands <= 1 || rows < (int)bands * 16) {
        work(0, first, end);
        return;
    }
    std::vector<std::thread> pool;
    for (unsigned b = 1; b < bands; ++b)
        pool.emplace_back(work, (int)b, first + (int)((long long)rows * b / bands),
                          first + (int)((long long)rows * (b + 1) / bands));
    work(0, first, first + (int)((long long)rows / bands));
    for (std::thread& t : pool)
        t.join();
}

unsigned RowBands(int asked)
{
    const unsigned wanted = asked > 0 ? (unsigned)asked : std::thread::hardware_concurrency();
    return std::max(1u, std::min(wanted, kMaxRowThreads));
}

} // namespace

int CCameraRawDecoder::WriteDibRows(BYTE* buffer, size_t capacity)
{
    if (!m_image || !buffer)
        return 0;
    const unsigned bands = RowBands(m_rowThreads);
    std::vector<std::vector<unsigned>> histograms(bands, std::vector<unsigned>(4096));
    ForRowBands(m_trim, m_height - m_trim,
                [&](int band, int from, int to) {
                    std::vector<unsigned>& histogram = histograms[(size_t)band];
                    for (int row = from; row < to; ++row)
                        for (int col = m_trim; col < m_width - m_trim; ++col) {
                            float rgb[3], m;
                            ConvertToRgb(Pixel(row, col), rgb, m);
                            const float root = sqrtf(m);
                            unsigned bin = root < 4096.0f * 64 ? (unsigned)root >> 6 : 4095;
                            ++histogram[bin > 4095 ? 4095 : bin];
                        }
                },
                bands);
    std::vector<unsigned> histogram(4096);
    for (const std::vector<unsigned>& part : histograms)
        for (size_t i = 0; i < histogram.size(); ++i)
            histogram[i] += part[i];
    Report(75);
    const long long limit = (long long)((double)m_width * m_height * 0.01);
    long long total = 0;
    int bin = 4095;
    for (; bin > 0; --bin) {
        total += histogram[(size_t)bin];
        if (total > limit)
            break;
    }
    const float white = (float)bin * 64;
    const float white2 = white * white;
    const int xmag = XMag(), ymag = YMag();
    const size_t rowBytes = (size_t)(m_width - 2 * m_trim) * 3 * xmag;
    const float exponent = (m_gamma - 1) / 2;
    const float factor = m_brightness * 442 / white;
    // Rows advance by the pitch of the caller's 24-bit bitmap.
    const int headerWidth = m_headerWidth > 0 ? m_headerWidth : m_width * xmag;
    const size_t pitch = std::max(rowBytes, ((size_t)24 * headerWidth + 31) / 32 * 4);
    std::vector<std::unique_ptr<BYTE[]>> outs(bands);
    for (auto& out : outs) {
        out.reset(new (std::nothrow) BYTE[rowBytes ? rowBytes : 1]);
        if (!out)
            return 0;
    }
    ForRowBands(m_trim, m_height - m_trim,
                [&](int band, int from, int to) {
                    BYTE* line = outs[(size_t)band].get();
                    for (int row = from; row < to; ++row) {
                        BYTE* o = line;
                        for (int col = m_trim; col < m_width - m_trim; ++col) {
                            float rgb[3], m;
                            ConvertToRgb(Pixel(row, col), rgb, m);
                            const float scale = m != 0 ? factor * powf(m / white2, exponent) : 0.0f;
                            BYTE v[3];
                            for (int c = 0; c < 3; ++c)
                                v[c] = ClampByte(rgb[c] * scale);
                            for (int x = 0; x < xmag; ++x, o += 3) {
                                o[0] = v[2];
                                o[1] = v[1];
                                o[2] = v[0];
                            }
                        }
                        size_t offset = (size_t)(row - m_trim) * ymag * pitch;
                        for (int y = 0; y < ymag; ++y, offset += pitch) {
                            if (offset + rowBytes > capacity)
                                break;
                            memcpy(buffer + offset, line, rowBytes);
                        }
                        // The calling thread runs band 0 and reports for all.
                        if (band == 0)
                            Report(75 + (row - from + 1) * 20 / std::max(1, to - from));
                    }
                },
                bands);
    return 1;
}

int CCameraRawDecoder::WritePsd(FILE* file)
{
    if (!m_image || !file)
        return 0;
    const int rows = m_height - 2 * m_trim, cols = m_width - 2 * m_trim;
    BYTE head[40] = {'8', 'B', 'P', 'S', 0, 1};
    head[13] = 3;
    auto be32 = [&](int at, unsigned v) {
        head[at] = (BYTE)(v >> 24);
        head[at + 1] = (BYTE)(v >> 16);
        head[at + 2] = (BYTE)(v >> 8);
        head[at + 3] = (BYTE)v;
    };
    be32(14, (unsigned)rows);
    be32(18, (unsigned)cols);
    head[23] = 16;
    head[25] = 3;
    const size_t pixels = (size_t)rows * cols;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[pixels * 6]);
    if (!block)
        return 0;
    size_t i = 0;
    for (int row = m_trim; row < m_height - m_trim; ++row)
        for (int col = m_trim; col < m_width - m_trim; ++col, ++i) {
            float rgb[3], m;
            ConvertToRgb(Pixel(row, col), rgb, m);
            for (int c = 0; c < 3; ++c) {
                const float v = rgb[c] * m_brightness;
                const unsigned w = !(v >= 0) ? 0 : v > 65535 ? 65535 : (unsigned)v;
                BYTE* at = block.get() + ((size_t)c * pixels + i) * 2;
                at[0] = (BYTE)(w >> 8);
                at[1] = (BYTE)w;
            }
        }
    return fwrite(head, 1, sizeof head, file) == sizeof head &&
                   fwrite(block.get(), 1, pixels * 6, file) == pixels * 6
               ? 1
               : 0;
}

void CCameraRawDecoder::MakeOutputName(char* out, const char* name, const char* extension)
{
    strcpy(out, name);
    char* dot = strrchr(out, '.');
    if (dot)
        strcpy(dot, extension);
    else
        strcat(out, extension);
}
