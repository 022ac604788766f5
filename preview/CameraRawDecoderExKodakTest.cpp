// The second camera raw decoder's Kodak codings (difference blocks for
// sensor, RGB and YCbCr data, the half-height JPEG) against dcraw on files
// written here, the thumbnail record and preview mode, maker notes, the
// directory tags of colour and layout, the output colour spaces, the byte
// order guess and the adaptive-homogeneity interpolation.
#include "preview/CameraRawDecoder.h"
#include "preview/CameraRawDecoderEx.h"
#include "preview/CameraRawTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace rawtest;

namespace {
// One block of the difference coding: a nibble of bit length per value,
// then the codes low bit first in 16-bit big-endian words, as many words as
// a reader refilling 32 bits at a time takes.
std::string EncodeBlock(const std::vector<int>& diffs)
{
    // The count is rounded up to a multiple of four, the added values being zeros of length 0.
    // They cost a nibble each in the length table and no code bits, so 5 values are stored as 8.
    const size_t blocks = (diffs.size() + 3) & ~(size_t)3;
    std::vector<int> length(blocks, 0), code(blocks, 0);
    for (size_t i = 0; i < diffs.size(); ++i) {
        const int v = diffs[i];
        if (!v)
            continue;
        // A value takes as many bits as its magnitude needs. The differences made in this file
        // stay below 4096 in magnitude, so the length is at most 12 and fits the nibble that holds
        // it.
        const int n = (int)std::bit_width((unsigned)std::abs(v));
        length[i] = n;
        // Negative values are stored offset so that their top code bit is clear, which is how a
        // reader tells the sign. With n = 3, 5 is stored as 101 and -5 as -5 + 8 - 1 = 2, or 010.
        code[i] = v > 0 ? v : v + (1 << n) - 1;
    }
    // Worked through, {5, -5, 0, 0} has lengths 3, 3, 0, 0, giving the bytes 33 00. The codes 5
    // and 2 fill bits 0 to 5 of one word as 0x0015, so the block is 33 00 00 15.
    std::string out;
    for (size_t i = 0; i < blocks; i += 2)
        out += (char)(length[i] | length[i + 1] << 4);
    // The length table takes half a byte per value. A count of 4 modulo 8 therefore ends it two
    // bytes past a multiple of four, and one single 16-bit word comes before the 32-bit refills.
    // The 44 values at the end of a sensor row are such a case: 22 bytes of lengths, then that
    // word.
    const bool initial = (blocks & 7) == 4;
    // This loop plays the reader's part to learn how many words it will have consumed by the end
    // of the block. A refill happens only when the bits in hand are too few for the next code, so
    // zero-length values never cause one.
    int bits = initial ? 16 : 0, refills = 0;
    for (int n : length) {
        if (bits < n)
            ++refills, bits += 32;
        bits -= n;
    }
    std::vector<int> stream;
    for (size_t i = 0; i < blocks; ++i)
        for (int b = 0; b < length[i]; ++b)
            stream.push_back(code[i] >> b & 1);
    // The word count comes from the refills and not from the bits used, because the next block
    // starts where the reader stopped. Writing fewer words would shift every block that follows.
    const size_t words = ((initial ? 16 : 0) + 32 * (size_t)refills) / 16;
    // This can only lengthen the stream: the codes never use more bits than the refills counted
    // above supplied. The surplus bits are zeros.
    stream.resize(words * 16, 0);
    for (size_t w = 0; w < words; ++w) {
        unsigned word = 0;
        // The first stream bit becomes the lowest bit of the word, although the word itself is
        // then written high byte first.
        for (int b = 0; b < 16; ++b)
            word |= (unsigned)stream[w * 16 + b] << b;
        out += (char)(word >> 8);
        out += (char)word;
    }
    return out;
}

// The same block as plain 12-bit values: eight values in six little-endian
// words, the first value's low nibble above 12 so the reader takes it so.
std::string EncodePlainBlock(std::vector<int> values)
{
    // Padding to a multiple of eight keeps the reads up to values[j + 7] in range.
    values.resize((values.size() + 7) & ~(size_t)7, 0);
    std::string out;
    for (size_t j = 0; j < values.size(); j += 8) {
        const int a = values[j], b = values[j + 1];
        // The first two values of each group have no word of their own. They are cut into nibbles,
        // high to low and alternating between the two, and each nibble rides in the top four bits
        // of one of the six words.
        const int high[6] = {a >> 8 & 15, b >> 8 & 15, a >> 4 & 15, b >> 4 & 15, a & 15, b & 15};
        for (int k = 0; k < 6; ++k) {
            // The low 12 bits carry values 2 to 7 of the group whole. The very first byte written
            // is thus the low byte of values[2], and its low nibble sits where a coded block has
            // its first length.
            const unsigned w = (unsigned)(values[j + 2 + k] & 0xFFF) | (unsigned)high[k] << 12;
            out += (char)w;
            out += (char)(w >> 8);
        }
    }
    return out;
}

// A width of 300 splits into 256 + 44, so each sensor row has a full block and a short one, and
// the short one takes the path with the single leading word.
const int kWidth = 300, kHeight = 24;

// The product term makes the surface uneven, so that swapped rows or columns show up as wrong
// values. The result wraps at 12 bits: (23, 299) gives 851 + 3289 + 30 = 4170, stored as 74, which
// also produces large negative differences.
int SensorValue(int r, int c)
{
    return (r * 37 + c * 11 + (r * c) % 41) % 4096;
}

// A Kodak TIFF: the raw record and, when given, a second record.
struct Record {
    // The cases fill this by position, so the order of the fields matters. The numbers go
    // unchanged into the directory entries, and together they select the loader under test.
    unsigned width, height, bits, samples, compression, photometric;
    std::string data;
};

// The parts have fixed places: the first directory at 8, the maker at 400, the model at 460, the
// sample depths at 600, a second directory at 1000 and the raw data from 4096. New entries or
// longer text must stay clear of the neighbouring parts.
std::string KodakFile(const Record& raw, const Record* second = nullptr, const std::string& model = "TESTCAM",
    std::vector<TiffWriter::Entry> more = {})
{
    TiffWriter t(false);
    const unsigned rawAt = 4096;
    const unsigned secondAt = rawAt + (unsigned)raw.data.size();
    // With several samples the depth entry holds one short per sample, too much for the entry's
    // four bytes, so it points to the table at 600. A single depth is stored in the entry itself.
    auto entries = [&](const Record& r, unsigned at, bool names) {
        std::vector<TiffWriter::Entry> e{{256, 3, 1, r.width}, {257, 3, 1, r.height},
            {258, 3, r.samples, r.samples > 1 ? 600u : r.bits}, {259, 3, 1, r.compression},
            {262, 3, 1, r.photometric}, {273, 4, 1, at}, {277, 3, 1, r.samples}};
        if (names) {
            e.push_back({271, 2, 6, 400});
            // The count includes the terminating zero, as TIFF text requires.
            e.push_back({272, 2, (unsigned)model.size() + 1, 460});
            e.insert(e.end(), more.begin(), more.end());
        }
        return e;
    };
    t.Ifd(8, entries(raw, rawAt, true), second ? 1000u : 0u);
    if (second)
        t.Ifd(1000, entries(*second, secondAt, false));
    // There is one depth table for both records. It takes the raw record's depth if that has
    // several samples, otherwise the second record's, so two multi-sample records in one file must
    // share a depth.
    for (unsigned i = 0; i < 4; ++i)
        t.Word(600 + 2 * i, raw.samples > 1 ? raw.bits : second ? second->bits : 0);
    t.Text(400, "KODAK");
    t.Text(460, model);
    // The file is brought to 4096 bytes before the data is appended, so the data lands on the
    // offset already written in the directory. The second record follows with no gap, which is
    // what secondAt assumes.
    t.Size(rawAt);
    t.Data() += raw.data;
    if (second)
        t.Data() += second->data;
    return t.Data();
}

// Rows of 256-value blocks, differences per column parity; the plain row
// writes its first block as 12-bit values.
std::string SensorBlocks(int plainRow)
{
    std::string data;
    for (int r = 0; r < kHeight; ++r)
        for (int c0 = 0; c0 < kWidth; c0 += 256) {
            // The last block of a row is short: 300 - 256 = 44 values.
            const int n = std::min(256, kWidth - c0);
            std::vector<int> values;
            for (int i = 0; i < n; ++i)
                values.push_back(SensorValue(r, c0 + i));
            if (r == plainRow && c0 == 0) {
                // The low nibble becomes 15, a length no 12-bit difference has, which marks the
                // block as plain. In row 3 the pixel changes from 139 to 143, and the expected
                // values of the test make the same change.
                values[2] = (values[2] & ~15) | 15;
                data += EncodePlainBlock(values);
                continue;
            }
            std::vector<int> diffs;
            // Prediction starts from zero in every block, so a plain block leaves nothing behind
            // for its successor. There is one predictor per column parity because neighbouring
            // columns of the mosaic hold different colours; c0 is even, so i & 1 is also the
            // parity of the column.
            int predicted[2] = {};
            for (int i = 0; i < n; ++i) {
                diffs.push_back(values[(size_t)i] - predicted[i & 1]);
                predicted[i & 1] = values[(size_t)i];
            }
            data += EncodeBlock(diffs);
        }
    return data;
}

// The channels are 700 apart, so exchanged channels cannot pass as correct. The sum wraps at 12
// bits as well: 3500 in channel 1 becomes 4200 - 4096 = 104.
int RgbValue(int r, int c, int k)
{
    return (SensorValue(r, c) + 700 * k) % 4096;
}

// Three differences per pixel are interleaved, each against the same channel of the pixel before.
// A full block of 256 pixels holds 768 values and the last one, of 44 pixels, holds 132.
std::string RgbBlocks(int width, int height)
{
    std::string data;
    for (int r = 0; r < height; ++r)
        for (int c0 = 0; c0 < width; c0 += 256) {
            const int n = std::min(256, width - c0);
            std::vector<int> diffs;
            int sum[3] = {};
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k) {
                    diffs.push_back(RgbValue(r, c0 + i, k) - sum[k]);
                    sum[k] = RgbValue(r, c0 + i, k);
                }
            data += EncodeBlock(diffs);
        }
    return data;
}

// The range is 200 to 799, far enough from 0 and 4095 that adding the colour offsets does not
// reach either limit.
int Luma(int r, int c)
{
    return 200 + (r * 13 + c * 3) % 600;
}

// Halving the row and column first gives the four pixels of a 2 by 2 cell the same pair. Both
// values take either sign, so negative differences and sums are covered.
void Chroma(int r, int c, int& cb, int& cr)
{
    cb = ((r / 2) * 7 + (c / 2) * 5) % 200 - 100;
    cr = ((r / 2) * 3 + (c / 2) * 11) % 160 - 80;
}

// Two rows are coded together. Each 2 by 2 cell yields six differences: two lumas of the upper
// row, two of the lower, then cb and cr. Height and block width must therefore be even.
std::string YcbcrBlocks()
{
    std::string data;
    for (int r = 0; r < kHeight; r += 2)
        for (int c0 = 0; c0 < kWidth; c0 += 128) {
            const int n = std::min(128, kWidth - c0);
            std::vector<int> diffs;
            // Each of the two rows keeps its own luma predictor and each colour difference its own
            // sum, all starting from zero in every block.
            int last[2] = {}, cbSum = 0, crSum = 0;
            for (int i = 0; i < n; i += 2) {
                for (int j = 0; j < 2; ++j) {
                    // The left luma is predicted from the right luma of the previous cell in the
                    // same row, and the right luma from the left one beside it.
                    diffs.push_back(Luma(r + j, c0 + i) - last[j]);
                    diffs.push_back(Luma(r + j, c0 + i + 1) - Luma(r + j, c0 + i));
                    last[j] = Luma(r + j, c0 + i + 1);
                }
                int cb, cr;
                Chroma(r, c0 + i, cb, cr);
                diffs.push_back(cb - cbSum);
                diffs.push_back(cr - crSum);
                cbSum = cb, crSum = cr;
            }
            data += EncodeBlock(diffs);
        }
    return data;
}

int YcbcrValue(int r, int c, int k)
{
    int cb, cr;
    Chroma(r, c & ~1, cb, cr);
    // The shift rounds down for negative sums too, unlike a division by 4. At (0, 0) luma is 200,
    // cb -100 and cr -80, so g = -(-178 >> 2) = 45 and the pixel is 165, 245, 145.
    const int g = -((cb + cr + 2) >> 2);
    const int offset = k == 0 ? g + cr : k == 1 ? g : g + cb;
    return std::clamp(Luma(r, c) + offset, 0, 4095);
}

// dcraw's 16-bit PNM samples after the three header lines.
std::vector<int> PnmSamples(const std::string& pnm)
{
    size_t at = 0;
    for (int line = 0; line < 3 && at != std::string::npos; ++line)
        at = pnm.find('\n', at) + 1;
    std::vector<int> out;
    // Samples are stored high byte first. Empty tool output gives an empty list, so a failed dcraw
    // run shows up as a mismatch.
    for (size_t i = at; i + 1 < pnm.size(); i += 2)
        out.push_back((BYTE)pnm[i] << 8 | (BYTE)pnm[i + 1]);
    return out;
}
} // namespace

// Each file is checked twice: against the formulas it was written from, then against dcraw. The
// first check also runs on machines without dcraw, and the test is marked as skipped only after
// it.
TEST(CameraRawDecoderExKodak, DifferenceCodingsAgainstDcraw)
{
    struct Case {
        const char* name;
        Record raw;
        int channels; // samples a pixel in dcraw's output
        int (*expected)(int r, int c, int k);
    };
    const Case cases[] = {
        {"sensor blocks, one plain", {kWidth, kHeight, 12, 1, 65000, 32803, SensorBlocks(3)}, 1,
            [](int r, int c, int) {
                // This is the one pixel whose low nibble was altered to mark the plain block.
                const int v = SensorValue(r, c);
                return r == 3 && c == 2 ? (v & ~15) | 15 : v;
            }},
        {"RGB blocks", {kWidth, kHeight, 12, 3, 65000, 2, RgbBlocks(kWidth, kHeight)}, 3, RgbValue},
        {"YCbCr blocks", {kWidth, kHeight, 12, 3, 65000, 6, YcbcrBlocks()}, 3, YcbcrValue},
    };
    const bool peer = HaveTools("dcraw");
    TempDir dir;
    for (const Case& k : cases) {
        const std::string file = KodakFile(k.raw);
        BytesFile bytes(file);
        CCameraRawDecoderEx d(bytes.Reader());
        ASSERT_EQ(d.Identify(0), 1) << k.name;
        ASSERT_EQ(d.IsRaw(), 1) << k.name;
        EXPECT_EQ(d.GetFilterPattern() != 0, k.channels == 1) << k.name << ": RGB and YCbCr have no pattern";
        ASSERT_EQ(d.LoadSensor(), 1) << k.name;
        ASSERT_EQ(d.GetWidth(), kWidth);
        std::vector<int> ours;
        int wrong = 0;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) {
                const WORD* p = d.Image() + ((size_t)r * kWidth + c) * 4;
                for (int ch = 0; ch < k.channels; ++ch) {
                    // The image has four words per pixel. A mosaic sample sits in the slot of its
                    // filter colour, so that slot has to be looked up, while colour data fills
                    // slots 0 to 2.
                    const int v = k.channels == 1 ? p[CCameraRawDecoder::FilterColour(d.GetFilterPattern(), r, c)]
                                                  : p[ch];
                    // Samples are gathered by row, column and channel, the order of dcraw's
                    // output, so the two lists can be compared directly.
                    ours.push_back(v);
                    wrong += v != k.expected(r, c, ch);
                }
            }
        EXPECT_EQ(wrong, 0) << k.name;
        if (!peer)
            continue;
        const std::string path = dir.File(std::to_string(&k - cases) + ".tif");
        ASSERT_TRUE(WriteHostFile(path, file));
        // -D writes the sensor values unscaled, -4 keeps them linear at 16 bits and -c sends them
        // to standard output. Without these the numbers would not be comparable.
        const std::vector<int> theirs = PnmSamples(Output("dcraw -D -4 -c '" + path + "'"));
        EXPECT_TRUE(theirs == ours) << k.name << ": " << theirs.size() << " samples from dcraw -D -4";
    }
    if (!peer)
        GTEST_SKIP() << "dcraw missing: decoded against the values written only";
}

// The JPEG has 848 by 488 pixels and the sensor image 848 by 976, so each JPEG row supplies two
// mosaic rows. The same picture is loaded with and without swapped bytes and must give the same
// samples both times.
TEST(CameraRawDecoderExKodak, HalfHeightJpegOfTheDc120)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    const std::string jpg = dir.File("dc120.jpg"), rgb = dir.File("dc120.rgb");
    // Sampling of 1x1 keeps the colour channels at full resolution, so the reference pixels do not
    // depend on how a decoder enlarges them.
    ASSERT_EQ(RunTool("convert -size 848x488 gradient:red-blue -sampling-factor 1x1 -quality 95 '" + jpg + "' && convert '" + jpg +
                      "' -depth 8 'rgb:" + rgb + "'"),
        0);
    const std::string jpeg = ReadHostFile(jpg), pixels = ReadHostFile(rgb);
    ASSERT_EQ(pixels.size(), 848u * 488 * 3);
    auto file = [&](unsigned height, const std::string& data) {
        return KodakFile({848, height, 8, 1, 7, 2, data}, nullptr, "DC120");
    };
    // The cameras' byte-swapped words, and the stream as it stands.
    std::string swapped = jpeg + std::string(jpeg.size() & 1, '\0');
    // An odd length was padded with one zero byte, so the last byte also has a partner to swap
    // with.
    for (size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    const std::string whole = file(488, swapped);
    BytesFile bytes(whole), plainBytes(file(488, jpeg));
    auto px = [&](int row, int col, int k) { return (int)(BYTE)pixels[((size_t)row * 848 + col) * 3 + k]; };
    std::vector<WORD> samples[2];
    for (int swap = 0; swap < 2; ++swap) {
        CCameraRawDecoderEx d(swap ? bytes.Reader() : plainBytes.Reader());
        ASSERT_EQ(d.Identify(0), 1);
        EXPECT_STREQ(d.GetModel(), "DC120");
        ASSERT_EQ(d.LoadSensor(), 1) << swap;
        // Each sample is twice an 8-bit value or the sum of two, so the largest is 2 * 255 = 510.
        EXPECT_EQ(d.GetMaximum(), 510);
        auto at = [&](int r, int c) {
            return (int)d.Image()[((size_t)r * 848 + c) * 4 +
                                  CCameraRawDecoder::FilterColour(d.GetFilterPattern(), r, c)];
        };
        int wrong = 0;
        for (int row = 0; row < 488; ++row)
            for (int col = 0; col + 1 < 848; col += 2) {
                // Even mosaic rows hold green and red, odd rows blue and green. A green of 100
                // becomes 200, and reds of 120 and 121 in a pixel pair become a single 241.
                wrong += at(2 * row, col) != px(row, col, 1) * 2;
                wrong += at(2 * row + 1, col + 1) != px(row, col + 1, 1) * 2;
                wrong += at(2 * row, col + 1) != px(row, col, 0) + px(row, col + 1, 0);
                wrong += at(2 * row + 1, col) != px(row, col, 2) + px(row, col + 1, 2);
            }
        EXPECT_EQ(wrong, 0) << swap << ": greens doubled, the other colours summed over pixel pairs";
        for (int r = 0; r < 976; ++r)
            for (int c = 0; c < 848; ++c)
                samples[swap].push_back((WORD)at(r, c));
    }

    // A JPEG of another size is data of an unsupported kind.
    const std::string small = dir.File("small.jpg");
    ASSERT_EQ(RunTool("convert -size 424x488 xc:gray '" + small + "'"), 0);
    // The directory still claims 848 by 488 while the JPEG is 424 wide. Identify does not notice;
    // the mismatch is reported only when the data is loaded.
    BytesFile wrongSize(file(488, ReadHostFile(small)));
    CCameraRawDecoderEx e(wrongSize.Reader());
    ASSERT_EQ(e.Identify(0), 1);
    EXPECT_EQ(e.LoadSensor(), 3);

    if (!HaveTools("dcraw"))
        GTEST_SKIP() << "dcraw missing: decoded against ImageMagick's pixels only";
    const std::string path = dir.File("dc120.tif");
    ASSERT_TRUE(WriteHostFile(path, whole));
    const std::vector<int> theirs = PnmSamples(Output("dcraw -D -4 -c '" + path + "'"));
    // The size has to be settled first, because std::equal walks samples[1] for as many elements
    // as dcraw returned. Set 1 is the swapped stream, the same bytes as the file given to dcraw.
    ASSERT_EQ(theirs.size(), 848u * 976);
    EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), samples[1].begin())) << "samples differ from dcraw -D -4";
}

TEST(CameraRawDecoderExKodak, ThumbnailRecordAndPreviewMode)
{
    // A 16-bit three-sample record beside the sensor data is the thumbnail.
    std::string thumbData;
    // Each sample is a little-endian pair with i * 5 in the low byte and i % 3 in the high byte;
    // sample 4 is 20 + 256 = 276. Values above 255 make the high byte matter.
    for (int i = 0; i < 40 * 30 * 3; ++i)
        thumbData += std::string{(char)(i * 5), (char)(i % 3)};
    const Record raw{kWidth, kHeight, 12, 1, 65000, 32803, SensorBlocks(-1)};
    const Record thumb{40, 30, 16, 3, 1, 2, thumbData};
    BytesFile bytes(KodakFile(raw, &thumb));
    CCameraRawDecoderEx d(bytes.Reader());
    ASSERT_EQ(d.Identify(0), 1);
    EXPECT_EQ(d.GetThumbnailWidth(), 40);
    EXPECT_EQ(d.GetThumbnailHeight(), 30);
    // The second record starts directly behind the raw data, so its offset is 4096 plus the length
    // of that data.
    EXPECT_EQ(d.GetThumbnailOffset(), 4096 + (int)raw.data.size());
    EXPECT_TRUE(d.GetThumbnailLoader() == &CCameraRawDecoderEx::LoadKodakThumb);
    EXPECT_TRUE(d.GetThumbnailWriter() == &CCameraRawDecoderEx::LoadJpegThumb);
    ASSERT_EQ(d.Decode(nullptr), 1);
    EXPECT_EQ(d.GetWidth(), kWidth) << "outside preview mode the sensor data is decoded";

    // The same bytes are identified again with the preview flag set, and Decode then produces the
    // 40 by 30 thumbnail in place of the sensor image.
    CCameraRawDecoderEx p(bytes.Reader());
    ASSERT_EQ(p.Identify(1), 1);
    ASSERT_EQ(p.Decode(nullptr), 1);
    EXPECT_EQ(p.GetWidth(), 40);
    EXPECT_EQ(p.GetHeight(), 30);
    // A row of 40 pixels is 120 bytes, already a multiple of four, so the bitmap rows need no
    // padding.
    std::vector<BYTE> dib(40 * 3 * 30);
    EXPECT_EQ(p.WriteDib(dib.data(), dib.size(), 0, 0), 1);
    EXPECT_NE(std::count(dib.begin(), dib.end(), 0), (long)dib.size());

    // The loader and writer each kind of thumbnail record gets.
    struct Kind {
        unsigned compression, bits, photometric;
        CCameraRawDecoderEx::Loader loader, writer;
    };
    // Compression, depth and photometric value together decide the pair. Where the loader is null,
    // the record needs no decoding into the image and the writer alone handles it.
    const Kind kinds[] = {
        {1, 16, 2, &CCameraRawDecoderEx::LoadKodakThumb, &CCameraRawDecoderEx::LoadJpegThumb},
        {1, 8, 2, nullptr, &CCameraRawDecoderEx::LoadThumbBytes},
        {0, 8, 2, nullptr, &CCameraRawDecoderEx::LoadPpmThumb},
        {65000, 12, 2, &CCameraRawDecoderEx::LoadKodakRgb, &CCameraRawDecoderEx::LoadJpegThumb},
        {65000, 12, 6, &CCameraRawDecoderEx::LoadKodakYcbcr, &CCameraRawDecoderEx::LoadJpegThumb},
        {6, 8, 6, nullptr, &CCameraRawDecoderEx::LoadJpegThumb},
    };
    for (const Kind& k : kinds) {
        // The data is filler of 7200 bytes, enough for three 16-bit samples per pixel. Only the
        // choice made by Identify is examined; nothing is decoded.
        const Record t{40, 30, k.bits, 3, k.compression, k.photometric, std::string(40 * 30 * 6, '\x10')};
        BytesFile f(KodakFile(raw, &t));
        CCameraRawDecoderEx x(f.Reader());
        x.Identify(0);
        EXPECT_TRUE(x.GetThumbnailLoader() == k.loader) << k.compression << "/" << k.bits << "/" << k.photometric;
        EXPECT_TRUE(x.GetThumbnailWriter() == k.writer) << k.compression << "/" << k.bits << "/" << k.photometric;
    }
}

TEST(CameraRawDecoderExKodak, MakerNotes)
{
    struct Case {
        const char* name;
        bool cameraWhiteBalance;
        std::string note; // placed at 2000
        int thumbOffset, thumbLength, black;
        float matrix00;   // 0: the matrix is left alone
    };
    // A little-endian directory of (tag, type, count, value) entries.
    auto directory = [](std::vector<TiffWriter::Entry> entries, bool big = false) {
        // Each entry is appended at the current end of the string, so the entries lie 12 bytes
        // apart after the two-byte count. The closing zero says that no further directory follows.
        std::string d;
        Put16(d, 0, (unsigned)entries.size(), big);
        for (const TiffWriter::Entry& e : entries) {
            const size_t at = d.size();
            Put16(d, at, e.tag, big);
            Put16(d, at + 2, e.type, big);
            Put32(d, at + 4, e.count, big);
            Put32(d, at + 8, e.value, big);
        }
        Put32(d, d.size(), 0, big);
        return d;
    };
    std::string shorts; // four shorts at 2600 (black 100, 102, 104, 106)
    // Tag 512 points at the four shorts at 2600, and the black level is their mean: (100 + 102 +
    // 104 + 106) / 4 = 103.
    const std::string plain = directory({{136, 4, 1, 3000}, {137, 4, 1, 77}, {512, 3, 4, 2600}});
    // The explicit lengths are needed because the literals contain zero bytes. The note has 10
    // bytes of its own before an embedded TIFF header, and offsets count from that header: 2000 +
    // 10 + 500 = 2510.
    std::string nikon = std::string("Nikon\0\x02\x10\0\0", 10) + std::string("MM\0\x2A\0\0\0\x08", 8) +
                        directory({{136, 4, 1, 500}, {137, 4, 1, 9}}, true);
    // This is the plain directory again behind three letters, so any value read from it would show
    // in the expected zeros.
    const std::string kdk = "KDK" + plain;
    const std::string colours = directory({{4113, 3, 9, 2700}});
    const Case cases[] = {
        {"a plain directory", false, plain, 3000, 77, 103, 0},
        {"a Nikon note: its own order and base", false, nikon, 2000 + 10 + 500, 9, 0, 0},
        {"a KDK note is skipped", false, kdk, 0, 0, 0, 0},
        {"colour matrix with camera white balance", true, colours, 0, 0, 0, 512 / 256.0f},
        {"colour matrix without it", false, colours, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        TiffWriter t(false);
        t.Ifd(8, {{256, 3, 1, 64}, {257, 3, 1, 32}, {258, 3, 1, 8}, {259, 3, 1, 1}, {271, 2, 6, 400},
                     {272, 2, 5, 460}, {273, 4, 1, 4096}, {34665, 4, 1, 1500}});
        t.Text(400, "KODAK");
        t.Text(460, "TEST");
        // The note is reached in two steps: the main directory points to the EXIF directory at
        // 1500, whose entry 37500 points to the note at 2000.
        t.Ifd(1500, {{37500, 7, (unsigned)k.note.size(), 2000}});
        t.Bytes(2000, k.note);
        // The tables at 2600 and 2700 are written for every case, but they take effect only where
        // the note points to them. The first matrix entry, 512, reads as 512 / 256 = 2.0.
        for (unsigned i = 0; i < 4; ++i)
            t.Word(2600 + 2 * i, 100 + 2 * i);
        for (unsigned i = 0; i < 9; ++i)
            t.Word(2700 + 2 * i, i == 0 ? 512 : 0);
        t.Size(4096 + 64 * 32);
        BytesFile f(t.Data());
        CCameraRawDecoderEx d(f.Reader());
        // The flag must be set before Identify, since the maker note is read during that call.
        d.m_cameraWhiteBalance = k.cameraWhiteBalance;
        ASSERT_EQ(d.Identify(0), 1) << k.name;
        EXPECT_EQ(d.GetThumbnailOffset(), k.thumbOffset) << k.name;
        EXPECT_EQ(d.GetThumbnailLength(), k.thumbLength) << k.name;
        EXPECT_EQ(d.GetBlack(), k.black) << k.name;
        if (k.matrix00) {
            EXPECT_FLOAT_EQ(d.GetCameraToOutput()[0][0], k.matrix00) << k.name;
            EXPECT_EQ(d.GetCameraColour(), 0) << k.name << ": 2.0 is not below 1";
        } else {
            EXPECT_EQ(d.GetCameraColour(), 1) << k.name;
        }
    }
}

TEST(CameraRawDecoderExKodak, LayoutAndColourTags)
{
    struct Case {
        const char* name;
        std::vector<TiffWriter::Entry> entries;
        std::string bytesAt3000;
        void (*check)(const CCameraRawDecoderEx& d);
    };
    // 37400: three rows of a skipped value and three values (SRATIONAL):
    // twice the identity.
    std::string matrix;
    // Each row has four signed rationals, the first of them skipped. The 2 therefore stands at
    // position row + 1, which becomes the diagonal once the first column is dropped.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 4; ++i) {
            Put32(matrix, matrix.size(), i == row + 1 ? 2 : 0, false);
            Put32(matrix, matrix.size(), 1, false);
        }
    std::string p64772(64, '\0');
    // The data offset is the sum of the two numbers stored here: 5000 + 120 = 5120.
    Put32(p64772, 16, 5000, false);
    Put32(p64772, 48, 120, false);
    std::string aspect;
    Put32(aspect, 0, 2, false);
    Put32(aspect, 4, 1, false);
    Put32(aspect, 8, 1, false);
    Put32(aspect, 12, 1, false);
    const Case cases[] = {
        {"CMY cells: three colours in a fixed order", {{33422, 1, 4, 0x04050403}}, "",
            [](const CCameraRawDecoderEx& d) {
                // Cells 3 4 5 4 are colours 0 1 2 1; the green beside blue is then 3.
                EXPECT_EQ(d.GetColours(), 3);
                // The pattern holds two bits per cell, lowest first, so 0xE4 reads 0, 1, 2, 3. The
                // tag value is little-endian, hence the cells 3 4 5 4 from 0x04050403.
                EXPECT_EQ(d.GetFilterPattern(), 0xE4E4E4E4u);
            }},
        {"plane colours reorder the cells", {{33422, 1, 4, 0x02010100}, {50710, 1, 3, 0x00000102}}, "",
            [](const CCameraRawDecoderEx& d) {
                // Cells 0 1 1 2 through planes (2 1 0): 2 1 1 0.
                EXPECT_EQ(d.GetFilterPattern(), 0x1E1E1E1Eu);
            }},
        {"layout 2", {{50711, 3, 1, 2}}, "",
            [](const CCameraRawDecoderEx& d) { EXPECT_EQ(d.GetFilterPattern(), 0x4B4B4B4Bu); }},
        {"camera-to-output matrix", {{37400, 10, 12, 3000}}, matrix,
            [](const CCameraRawDecoderEx& d) {
                EXPECT_EQ(d.GetCameraColour(), 0);
                EXPECT_FLOAT_EQ(d.GetCameraToOutput()[0][0], 2.0f);
                EXPECT_FLOAT_EQ(d.GetCameraToOutput()[1][1], 2.0f);
                EXPECT_FLOAT_EQ(d.GetCameraToOutput()[0][1], 0.0f);
            }},
        {"pixel aspect 2 : 1", {{50718, 5, 2, 3000}}, aspect,
            [](const CCameraRawDecoderEx& d) { EXPECT_EQ(d.GetXAspect(), 2); }},
        {"packed data offset", {{64772, 7, 64, 3000}}, p64772,
            [](const CCameraRawDecoderEx& d) {
                EXPECT_EQ(d.GetDataOffset(), 5120);
                EXPECT_TRUE(d.GetLoader() == &CCameraRawDecoderEx::LoadPacked12);
            }},
        {"colour profile", {{34675, 7, 300, 3000}}, std::string(300, 'p'),
            [](const CCameraRawDecoderEx& d) {
                EXPECT_EQ(d.GetProfileOffset(), 3000);
                EXPECT_EQ(d.GetProfileLength(), 300);
            }},
    };
    for (const Case& k : cases) {
        TiffWriter t(false);
        std::vector<TiffWriter::Entry> entries{{256, 3, 1, 64}, {257, 3, 1, 32}, {258, 3, 1, 12}, {259, 3, 1, 1},
            {271, 2, 6, 400}, {272, 2, 5, 460}, {273, 4, 1, 4096}};
        // The extra tags are all above 273, so appending them keeps the directory in ascending
        // order, as TIFF requires.
        entries.insert(entries.end(), k.entries.begin(), k.entries.end());
        t.Ifd(8, entries);
        t.Text(400, "KODAK");
        t.Text(460, "TEST");
        t.Bytes(3000, k.bytesAt3000);
        t.Size(4096 + 64 * 32 * 2);
        BytesFile f(t.Data());
        CCameraRawDecoderEx d(f.Reader());
        ASSERT_EQ(d.Identify(0), 1) << k.name;
        // The check functions do not print the case, so this adds its name to their failures.
        SCOPED_TRACE(k.name);
        k.check(d);
    }

    // Tag 400 names the maker and the 12-bit maximum.
    TiffWriter s(false);
    s.Ifd(8, {{256, 3, 1, 64}, {257, 3, 1, 32}, {258, 3, 1, 16}, {259, 3, 1, 1}, {273, 4, 1, 512}, {400, 3, 1, 1}});
    s.Size(512 + 64 * 32 * 2);
    BytesFile sarnoff(s.Data());
    CCameraRawDecoderEx d(sarnoff.Reader());
    // The file is refused, yet what the directory walk found can still be read. The maximum is 12
    // bits although the depth entry says 16.
    EXPECT_EQ(d.Identify(0), 0);
    EXPECT_STREQ(d.GetMake(), "Sarnoff");
    EXPECT_EQ(d.GetMaximum(), 0xFFF);
}

TEST(CameraRawDecoderExKodak, OutputColourSpaces)
{
    double m[3][3];
    CCameraRawDecoderEx::OutputMatrix(1, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m[i][j], i == j ? 1.0 : 0.0);
    // Linear sRGB to Adobe RGB (1998), as published for the D65 white.
    const double adobe[3][3] = {{0.7152, 0.2848, 0}, {0, 1, 0}, {0, 0.0412, 0.9588}};
    CCameraRawDecoderEx::OutputMatrix(2, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], adobe[i][j], 2e-3) << i << j;
    // Every RGB space keeps white white; XYZ gives the D65 white.
    const double white[6][3] = {{}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0.9505, 1.0, 1.089}};
    // The sum of a row is what the matrix makes of the input (1, 1, 1), so the three sums are the
    // converted white. The empty first row of the table lets the space number serve as index.
    for (int space = 2; space <= 5; ++space) {
        CCameraRawDecoderEx::OutputMatrix(space, m);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(m[i][0] + m[i][1] + m[i][2], white[space][i], 2e-3) << space << " row " << i;
    }
    // The wide spaces hold sRGB's pure red with less red than sRGB does.
    for (int space : {3, 4}) {
        CCameraRawDecoderEx::OutputMatrix(space, m);
        EXPECT_LT(m[0][0], 0.8) << space;
        EXPECT_GT(m[0][0], 0.4) << space;
    }
}

TEST(CameraRawDecoderExKodak, ByteOrderGuessAndAhd)
{
    // A smooth ramp reads smoothly only in its own byte order.
    for (bool big : {true, false}) {
        // The step of 3 between words turns into a jump of 768 when the bytes are swapped: 1000
        // and 1003 are 0x03E8 and 0x03EB, which read as 0xE803 and 0xEB03.
        std::string words;
        for (unsigned i = 0; i < 512; ++i)
            Put16(words, words.size(), 1000 + i * 3, big);
        BytesFile f(words);
        CCameraRawDecoderEx d(f.Reader());
        // The results are the TIFF order marks, MM for high byte first and II for low byte first.
        EXPECT_EQ(d.GuessByteOrder(256), big ? 0x4D4D : 0x4949) << big;
    }

    const int width = 300, height = 280; // two tiles each way
    auto truth = &GradientValue;
    // No reader is needed, because the mosaic is handed over directly and only the interpolation
    // runs.
    CCameraRawDecoderEx d(nullptr);
    d.SetImageForTest(width, height, 3, kGradientPattern, BayerGradient(width, height));
    d.InterpolateAhd();
    int worst = 0, empty = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < 3; ++k) {
                const int v = d.Image()[((size_t)r * width + c) * 4 + k];
                empty += v == 0;
                // The five outermost pixels on each side are left out of the accuracy check, as
                // they lack full surroundings, but they do count in the check for unfilled
                // samples.
                if (r >= 5 && c >= 5 && r < height - 5 && c < width - 5)
                    worst = std::max(worst, std::abs(v - truth(r, c, k)));
            }
    EXPECT_LE(worst, 20) << "a linear gradient is filled in within one step, across the tile seams";
    EXPECT_EQ(empty, 0) << "the border is filled in too";
}

TEST(CameraRawDecoderExKodak, PublicRawSamplesWalkCleanly)
{
    // No Kodak file among them: each is refused, but the walks (TIFF, EXIF,
    // maker notes, colour tags) read the names as they stand; only Kodak
    // names are shortened.
    struct Real {
        const char* file;
        const char* make;
        const char* model;
        int cameraColour; // the DNG's colour matrix is applied
    };
    const Real reals[] = {{"exiftool_Nikon.nef", "NIKON CORPORATION", "NIKON D70", 1},
        {"exiftool_DNG.dng", "Canon", "EOS 350D DIGITAL", 0}, {"exiftool_Panasonic.rw2", "Panasonic", "DMC-LX3", 1}};
    for (const Real& r : reals) {
        const std::string path = SharedFixturePath(std::string("real/raw/") + r.file);
        if (path.empty())
            GTEST_SKIP() << "fixture missing: " << r.file;
        BytesFile file(ReadHostFile(path));
        CCameraRawDecoderEx d(file.Reader());
        EXPECT_EQ(d.Identify(0), 0) << r.file;
        EXPECT_STREQ(d.GetMake(), r.make) << r.file;
        EXPECT_STREQ(d.GetModel(), r.model) << r.file;
        EXPECT_EQ(d.GetCameraColour(), r.cameraColour) << r.file;
        // What the walks found never points outside the file.
        EXPECT_LE((size_t)d.GetThumbnailOffset(), ReadHostFile(path).size()) << r.file;
        // The loop runs only for the sample whose matrix was applied. Rows that sum to 1 leave
        // neutral grey neutral.
        for (int c = 0; c < 3 && !r.cameraColour; ++c) {
            const float* m = d.GetCameraToOutput()[c];
            EXPECT_NEAR(m[0] + m[1] + m[2], 1.0, 1e-3) << r.file << " row " << c;
        }
    }
}
