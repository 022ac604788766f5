// Thumbnails drawn from summary streams built around Windows metafiles that
// LibreOffice exports from a drawing (shapes and a picture), and around a
// DIB: the pixels equal wmf2gd's at the same size within a tolerance, and
// the DIB's own; the real samples' thumbnails draw without faults, a DIB
// one as ImageMagick decodes it.
#include "office/DocSummary.h"
#include "office/Ole2Reader.h"
#include "office/Ole2Summary.h"
#include "office/OfficeTestSupport.h"
#include "office/ui/Ole2ThumbnailPainter.h"
#include "platform/winui/DcImpl.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/Fixtures.h"

using namespace officetest;

namespace {

void Put16(std::string& s, WORD v)
{
    s += (char)(v & 0xFF);
    s += (char)(v >> 8);
}

void Put32(std::string& s, DWORD v)
{
    Put16(s, (WORD)v);
    Put16(s, (WORD)(v >> 16));
}

// A summary stream holding one thumbnail property (17, clipboard data).
std::string SummaryWith(DWORD format, const std::string& clipboard)
{
    std::string s;
    Put16(s, 0xFFFE);
    Put16(s, 0);
    Put32(s, 0);
    s += std::string(16, '\0');
    Put32(s, 1);
    s += std::string(16, '\x11');
    Put32(s, 48);
    std::string section;
    Put32(section, 0);
    Put32(section, 1);
    Put32(section, 17);
    Put32(section, 16);
    Put32(section, 71);
    Put32(section, (DWORD)(8 + clipboard.size()));
    Put32(section, 0xFFFFFFFF);
    Put32(section, format);
    section += clipboard;
    DWORD size = (DWORD)section.size();
    memcpy(&section[0], &size, 4);
    return s + section;
}

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    int width, height;
    Canvas(int w, int h) : width(w), height(h)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(GetDC(nullptr), w, h);
        SelectObject(dc, bitmap);
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        RECT r{0, 0, w, h};
        FillRect(dc, &r, white);
        DeleteObject(white);
    }
    ~Canvas()
    {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    QImage Image()
    {
        winui::FlushBitmap(bitmap);
        return winui::GdiCast<HBITMAP__>(bitmap)->image.convertToFormat(QImage::Format_RGB32);
    }
};

// Pixels of a picture file as ImageMagick decodes it (RGB, 8 bits).
QImage Decoded(const TempDir& dir, const std::string& path, int w, int h)
{
    std::string raw = dir.File("decoded.rgb");
    if (RunTool("convert '" + path + "' -depth 8 'rgb:" + raw + "' 2>/dev/null") != 0)
        return QImage();
    std::string bytes = ReadHostFile(raw);
    if (bytes.size() != (size_t)w * h * 3)
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE* p = (const BYTE*)bytes.data() + ((size_t)y * w + x) * 3;
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return image;
}

// Share of pixels within 48 of each other on every channel, and the share
// of ours that are not white.
void Compare(const QImage& ours, const QImage& theirs, double& same, double& inked)
{
    long n = 0, close = 0, ink = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            ++n;
            close += std::abs(qRed(a) - qRed(b)) <= 48 && std::abs(qGreen(a) - qGreen(b)) <= 48 &&
                     std::abs(qBlue(a) - qBlue(b)) <= 48;
            ink += (a & 0xFFFFFF) != 0xFFFFFF;
        }
    same = (double)close / n;
    inked = (double)ink / n;
}

class Ole2Thumbnails : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        RegisterOle2Thumbnails();
    }
};

const char* kDrawing =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.graphics\"><office:automatic-styles>"
    "<style:style style:name=\"r\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\" "
    "draw:fill-color=\"#ff0000\" draw:stroke=\"solid\" svg:stroke-color=\"#000000\"/></style:style>"
    "<style:style style:name=\"b\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\" "
    "draw:fill-color=\"#0000ff\" draw:stroke=\"none\"/></style:style>"
    "<style:style style:name=\"g\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\" "
    "draw:fill-color=\"#00c000\" draw:stroke=\"solid\" svg:stroke-color=\"#000000\"/></style:style>"
    "<style:style style:name=\"f\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"none\" "
    "draw:stroke=\"solid\" svg:stroke-color=\"#000000\"/></style:style>"
    "</office:automatic-styles><office:body><office:drawing><draw:page draw:name=\"p\">"
    // A frame over the whole page: wmf2gd's picture spans what is drawn.
    "<draw:rect draw:style-name=\"f\" svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"19cm\" svg:height=\"27.7cm\"/>"
    "<draw:rect draw:style-name=\"r\" svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"8cm\" svg:height=\"5cm\"/>"
    "<draw:ellipse draw:style-name=\"b\" svg:x=\"10cm\" svg:y=\"2cm\" svg:width=\"7cm\" svg:height=\"7cm\"/>"
    "<draw:polygon draw:style-name=\"g\" svg:x=\"2cm\" svg:y=\"10cm\" svg:width=\"12cm\" svg:height=\"10cm\" "
    "svg:viewBox=\"0 0 12000 10000\" draw:points=\"0,10000 6000,0 12000,10000\"/>"
    "<draw:rect draw:style-name=\"b\" svg:x=\"3cm\" svg:y=\"22cm\" svg:width=\"14cm\" svg:height=\"4cm\"/>"
    "</draw:page></office:drawing></office:body></office:document>\n";

TEST_F(Ole2Thumbnails, MetafilesDrawAsWmf2gdDrawsThem)
{
    if (!HaveTools("soffice wmf2gd convert"))
        GTEST_SKIP() << "soffice, wmf2gd or ImageMagick missing";
    TempDir dir;
    // A picture of four colour blocks, drawn by the metafile as a DIB record.
    std::string bmp;
    const int bw = 16, bh = 12;
    std::string bits;
    for (int y = bh - 1; y >= 0; --y)
        for (int x = 0; x < bw; ++x) {
            bool right = x >= bw / 2, top = y < bh / 2;
            bits += std::string(top ? (right ? "\x00\xff\xff" : "\xff\x00\xff") : (right ? "\x80\x80\x00" : "\x00\x00\x00"), 3);
        }
    bmp += "BM";
    Put32(bmp, (DWORD)(54 + bits.size()));
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, bw);
    Put32(bmp, bh);
    Put16(bmp, 1);
    Put16(bmp, 24);
    for (int i = 0; i < 6; ++i)
        Put32(bmp, 0);
    bmp += bits;
    ASSERT_TRUE(WriteHostFile(dir.File("picture.bmp"), bmp));
    std::string encoded = Output("base64 -w0 '" + dir.File("picture.bmp") + "'");
    std::string drawing = kDrawing;
    drawing.replace(drawing.find("</draw:page>"), 0,
                    "<draw:frame svg:x=\"11cm\" svg:y=\"12cm\" svg:width=\"8cm\" svg:height=\"6cm\"><draw:image>"
                    "<office:binary-data>" + encoded + "</office:binary-data></draw:image></draw:frame>");
    ASSERT_TRUE(WriteHostFile(dir.File("drawing.fodg"), drawing));
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && HOME='" + dir.File("home") +
                      "' soffice --headless --convert-to wmf drawing.fodg >/dev/null 2>&1"),
              0);
    std::string wmf = ReadHostFile(dir.File("drawing.wmf"));
    ASSERT_GT(wmf.size(), 22u + 1024u);
    const BYTE* p = (const BYTE*)wmf.data();
    ASSERT_EQ(ReadLe32(p), 0x9AC6CDD7u) << "a placeable metafile";
    bool dibRecord = false;
    for (size_t at = 22 + 18; at + 6 <= wmf.size();) {
        DWORD words = ReadLe32(p + at);
        WORD function = ReadLe16(p + at + 4);
        if (words < 3 || function == 0)
            break;
        dibRecord = dibRecord || function == 0x0F43 || function == 0x0B41;
        at += (size_t)words * 2;
    }
    EXPECT_TRUE(dibRecord) << "the picture as a DIB record";
    int right = (short)ReadLe16(p + 10), bottom = (short)ReadLe16(p + 12), inch = ReadLe16(p + 14);
    // The clipboard's picture header: mapping mode and extents in hundredths of a millimetre.
    std::string clipboard;
    Put16(clipboard, MM_ANISOTROPIC);
    Put16(clipboard, (WORD)(right * 2540 / inch));
    Put16(clipboard, (WORD)(bottom * 2540 / inch));
    Put16(clipboard, 0);
    clipboard += wmf.substr(22);
    std::string stream = SummaryWith(OLE2_CF_METAFILEPICT, clipboard);
    for (int most : {280, 140}) {
        SCOPED_TRACE(most);
        // wmf2gd's picture at most pixels high, and its size.
        std::string png = dir.File("wmf2gd.png");
        ASSERT_EQ(RunTool("wmf2gd --maxwidth=" + std::to_string(most) + " --maxheight=" + std::to_string(most) +
                          " -o '" + png + "' '" + dir.File("drawing.wmf") + "' 2>/dev/null"),
                  0);
        std::string size = Output("identify -format '%w %h' '" + png + "'");
        int w = 0, h = 0;
        ASSERT_EQ(sscanf(size.c_str(), "%d %d", &w, &h), 2);
        CDocSummary summary;
        int width = 0, height = 0, mode = 0, has = 0;
        ASSERT_TRUE(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)stream.data(), (int)stream.size(),
                                                         nullptr, &width, &height, &mode, 0, &has));
        EXPECT_EQ(has, 1);
        EXPECT_EQ(mode, MM_ANISOTROPIC);
        Canvas canvas(w, h);
        width = w;
        height = h;
        ASSERT_TRUE(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)stream.data(), (int)stream.size(),
                                                         canvas.dc, &width, &height, &mode, 1, &has));
        EXPECT_EQ(width, w);
        QImage theirs = Decoded(dir, png, w, h);
        ASSERT_FALSE(theirs.isNull());
        double same = 0, inked = 0;
        Compare(canvas.Image(), theirs, same, inked);
        // The picture's upper left block (magenta), 2 cm right and 1.5 cm down into it.
        QRgb block = canvas.Image().pixel(w * 12 / 19, (int)(h * 12.5 / 27.7));
        EXPECT_GT(qRed(block), 200);
        EXPECT_LT(qGreen(block), 60);
        EXPECT_GT(qBlue(block), 200);
        EXPECT_GE(same, 0.95);
        EXPECT_GE(inked, 0.2);
    }
    // A metafile of 1,023 bytes is measured but not drawn.
    std::string cut = SummaryWith(OLE2_CF_METAFILEPICT, clipboard.substr(0, 8 + 1023));
    Canvas canvas(50, 50);
    CDocSummary summary;
    int width = 50, height = 50, mode = 0, has = 0;
    EXPECT_TRUE(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)cut.data(), (int)cut.size(), canvas.dc,
                                                     &width, &height, &mode, 1, &has));
    double same = 0, inked = 0;
    Compare(canvas.Image(), canvas.Image(), same, inked);
    EXPECT_EQ(inked, 0.0);
}

TEST_F(Ole2Thumbnails, DibThumbnailDrawsItsPixels)
{
    const int w = 24, h = 16;
    std::string dib;
    Put32(dib, 40);
    Put32(dib, w);
    Put32(dib, h);  // bottom-up
    Put16(dib, 1);
    Put16(dib, 24);
    Put32(dib, 0);
    Put32(dib, 0);
    Put32(dib, 0);
    Put32(dib, 0);
    Put32(dib, 0);
    Put32(dib, 0);
    auto colour = [](int x, int y) { return qRgb(x * 10, y * 15, (x + y) % 2 ? 255 : 0); };
    for (int row = h - 1; row >= 0; --row) {
        for (int x = 0; x < w; ++x) {
            QRgb c = colour(x, row);
            dib += (char)qBlue(c);
            dib += (char)qGreen(c);
            dib += (char)qRed(c);
        }
    }
    std::string stream = SummaryWith(OLE2_CF_DIB, dib);
    CDocSummary summary;
    int width = 0, height = 0, mode = 0, has = 0;
    ASSERT_TRUE(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)stream.data(), (int)stream.size(), nullptr,
                                                     &width, &height, &mode, 0, &has));
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    Canvas canvas(w, h);
    ASSERT_TRUE(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)stream.data(), (int)stream.size(),
                                                     canvas.dc, &width, &height, &mode, 1, &has));
    QImage image = canvas.Image();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wrong += (image.pixel(x, y) & 0xFFFFFF) != (colour(x, y) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Ole2Thumbnails, RealSamplesDrawWithoutFaults)
{
    if (SharedFixtureDir().empty())
        GTEST_SKIP() << "shared fixtures missing";
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    int samples = 0, drawn = 0;
    for (const char* name : {"exiftool_FlashPix.ppt", "hachoir_radpoor.doc"}) {
        std::string path = RealSample(name);
        if (path.empty())
            continue;
        SCOPED_TRACE(name);
        ++samples;
        TempDir dir;
        OleReading ole = ReadWithOlefile(dir, path);
        ASSERT_TRUE(ole.ok);
        for (const OleStream& s : ole.streams) {
            if (s.path != "\005SummaryInformation")
                continue;
            CDocSummary summary;
            int width = 0, height = 0, mode = 0, has = 0;
            BOOL measured = COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)s.bytes.data(),
                                                                 (int)s.bytes.size(), nullptr, &width, &height, &mode,
                                                                 0, &has);
            Canvas canvas(120, 90);
            int w = 120, h = 90;
            COle2Thumbnail t;
            COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)s.bytes.data(), (int)s.bytes.size(), nullptr,
                                                 &width, &height, &mode, 0, &has, &t);
            EXPECT_EQ(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)s.bytes.data(), (int)s.bytes.size(),
                                                           canvas.dc, &w, &h, &mode, 1, &has),
                      measured);
            // A DIB thumbnail at its own size: the pixels ImageMagick decodes from it.
            if (t.format == OLE2_CF_DIB && t.width > 0 && t.height > 0 && t.width <= 2000 && t.height <= 2000) {
                ++drawn;
                Canvas own(t.width, t.height);
                int ow = t.width, oh = t.height;
                ASSERT_TRUE(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)s.bytes.data(),
                                                                 (int)s.bytes.size(), own.dc, &ow, &oh, &mode, 1, &has));
                const BYTE* dib = t.bits;
                DWORD colours = ReadLe32(dib + 32);
                WORD bitCount = ReadLe16(dib + 14);
                if (!colours && bitCount <= 8)
                    colours = 1u << bitCount;
                std::string bmp = "BM";
                Put32(bmp, 14 + t.bitsLength);
                Put32(bmp, 0);
                Put32(bmp, 14 + ReadLe32(dib) + colours * 4);
                bmp += std::string((const char*)dib, t.bitsLength);
                ASSERT_TRUE(WriteHostFile(dir.File("thumbnail.bmp"), bmp));
                QImage theirs = Decoded(dir, dir.File("thumbnail.bmp"), t.width, t.height);
                ASSERT_FALSE(theirs.isNull());
                double same = 0, inked = 0;
                Compare(own.Image(), theirs, same, inked);
                EXPECT_GE(same, 0.999);
                EXPECT_GT(inked, 0.0);
            }
        }
    }
    EXPECT_GE(samples, 1);
    EXPECT_EQ(drawn > 0, !RealSample("hachoir_radpoor.doc").empty()) << "hachoir_radpoor.doc has a DIB thumbnail";
}
}
