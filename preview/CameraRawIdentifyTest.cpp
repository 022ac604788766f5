// Camera raw identification: TIFFs written by ImageMagick and tagged by
// exiftool for every row of the model table that a Make and Model reach,
// CIFF heaps, MRW and RAF heads and TIFF layouts written here, the real raw
// files of the fixtures against dcraw and libraw, the embedded JPEG probes
// and the bounds of the walks.
#include "preview/CameraRawDecoder.h"
#include "preview/CameraRawTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <strings.h>

using namespace rawtest;

namespace {
struct Info {
    int kind = 0, width = 0, height = 0;
    std::string make, model;
    int colours = 0;
    DWORD filters = 0;
    bool supported = false;
};

Info Identify(const std::string& bytes, int mode = 0)
{
    BytesFile file(bytes);
    Info info;
    CCameraRawDecoder d;
    char make[64] = {}, model[64] = {};
    info.kind = d.GetImageInfo(file.Reader(), &info.width, &info.height, make, model, mode);
    info.make = d.GetMake();
    info.model = d.GetModel();
    info.colours = d.GetColours();
    info.filters = d.GetFilterPattern();
    info.supported = d.GetLoader() != nullptr && d.GetLoader() != &CCameraRawDecoder::LoadNothing &&
                     (info.kind != -1 || info.width > 0);
    return info;
}

// A TIFF with Make and Model at 512 and 640 and the given further entries.
std::string NamedTiff(const std::string& make, const std::string& model, std::vector<TiffWriter::Entry> more = {},
    bool big = true, size_t size = 4096)
{
    TiffWriter t(big);
    std::vector<TiffWriter::Entry> entries{{254, 4, 1, 0}, {256, 3, 1, 64}, {257, 3, 1, 48},
        {271, 2, (unsigned)make.size() + 1, 512}, {272, 2, (unsigned)model.size() + 1, 640}};
    entries.insert(entries.end(), more.begin(), more.end());
    t.Ifd(8, entries);
    t.Text(512, make);
    t.Text(640, model);
    t.Size(std::max<size_t>(size, 1024));
    return t.Data();
}
} // namespace

TEST(CameraRawIdentify, TiffsTaggedByExiftoolForEveryModelRow)
{
    if (!HaveTools("convert exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool missing";
    TempDir dir;
    ASSERT_EQ(RunTool("convert -size 16x12 xc:gray -compress none '" + dir.File("base.tif") + "'"), 0);
    struct Row {
        const char* make;
        const char* model;
        int kind, width, height, colours;
        DWORD filters;
    };
    const Row rows[] = {
        {"Canon", "Canon PowerShot 600", 17, 856, 613, 4, 0xE1E4E1E4},
        {"Canon", "Canon PowerShot A5", 17, 960, 776, 4, 0x1E4E1E4E},
        {"Canon", "Canon PowerShot A50", 17, 1292, 968, 4, 0x1B4E4B1E},
        {"Canon", "Canon PowerShot Pro70", 17, 1552, 1024, 4, 0x1E4B4E1B},
        {"Canon", "Canon PowerShot Pro90 IS", 17, 1896, 1416, 4, 0xB4B4B4B4},
        {"Canon", "Canon PowerShot G1", 17, 2088, 1550, 4, 0xB4B4B4B4},
        {"Canon", "Canon PowerShot S30", 17, 2088, 1550, 3, 0x94949494},
        {"Canon", "Canon PowerShot G2", 17, 2312, 1720, 3, 0x94949494},
        {"Canon", "Canon PowerShot G3", 17, 2312, 1720, 3, 0x94949494},
        {"Canon", "Canon PowerShot S40", 17, 2312, 1720, 3, 0x94949494},
        {"Canon", "Canon PowerShot S45", 17, 2312, 1720, 3, 0x94949494},
        {"Canon", "Canon EOS D30", 17, 2176, 1448, 3, 0x94949494},
        {"Canon", "Canon EOS D60", 17, 3088, 2056, 3, 0x94949494},
        {"Canon", "Canon EOS-1D", -1, 0, 0, 3, 0x61616161},
        {"Canon", "Canon PowerShot S50", -1, 0, 0, 4, 0},
        {"NIKON CORPORATION", "NIKON D1", 18, 2012, 1324, 3, 0x16161616},
        {"NIKON CORPORATION", "NIKON D1H", 18, 2012, 1324, 3, 0x16161616},
        {"NIKON CORPORATION", "NIKON D1X", 18, 4024, 2648, 3, 0x16161616},
        {"NIKON CORPORATION", "NIKON D100", 18, 3040, 2024, 3, 0x61616161},
        {"NIKON", "E5000", 18, 2576, 1924, 4, 0xB4B4B4B4},
        {"NIKON", "E5700", 18, 2576, 1924, 4, 0xB4B4B4B4},
        {"FUJIFILM", "FinePixS2Pro", 20, 4288, 2880, 3, 0x58525852},
        {"OLYMPUS OPTICAL CO.,LTD", "E-10", 19, 2256, 1684, 3, 0x94949494},
        {"OLYMPUS OPTICAL CO.,LTD", "E-20N", 19, 2576, 1924, 3, 0x94949494},
        {"OLYMPUS OPTICAL CO.,LTD", "E-1", 19, 2624, 1966, 3, 0xE1E1E1E1},
        {"OLYMPUS IMAGING CORP.", "E-3", 19, 3720, 2800, 3, 0xB4B4B4B4},
        {"OLYMPUS IMAGING CORP.", "E-330", 19, 3250, 2450, 3, 0xB4B4B4B4},
        {"OLYMPUS IMAGING CORP.", "SP570UZ", 19, 3664, 2742, 3, 0x1E1E1E1E},
        {"OLYMPUS IMAGING CORP.", "E-300", -1, 0, 0, 4, 0},
    };
    for (const Row& r : rows) {
        const std::string f = dir.File("t.tif");
        ASSERT_EQ(RunTool("cp '" + dir.File("base.tif") + "' '" + f + "' && exiftool -q -overwrite_original '-Make=" +
                          r.make + "' '-Model=" + r.model + "' '" + f + "'"),
            0);
        const Info i = Identify(ReadHostFile(f));
        EXPECT_EQ(i.kind, r.kind) << r.model;
        EXPECT_EQ(i.width, r.width) << r.model;
        EXPECT_EQ(i.height, r.height) << r.model;
        EXPECT_EQ(i.colours, r.colours) << r.model;
        EXPECT_EQ(i.filters, r.filters) << r.model;
    }
}

TEST(CameraRawIdentify, CiffHeapOfAPowerShotG2)
{
    const std::string crw = CiffFile("Canon", "Canon PowerShot G2", 2376, 1728);
    BytesFile file(crw);
    CCameraRawDecoder d;
    int width = 0, height = 0;
    char make[64], model[64];
    EXPECT_EQ(d.GetImageInfo(file.Reader(), &width, &height, make, model, 0), RAW_KIND_CANON);
    EXPECT_STREQ(model, "PowerShot G2");
    EXPECT_STREQ(make, "Canon");
    EXPECT_EQ(width, 2312);
    EXPECT_EQ(height, 1720);
    EXPECT_EQ(d.GetColours(), 3);
    EXPECT_EQ(d.GetFilterPattern(), 0x94949494u);
    EXPECT_EQ(d.GetRawWidth(), 2376);
    EXPECT_EQ(d.GetRawHeight(), 1728);
    EXPECT_FLOAT_EQ(d.GetMultipliers()[0], 1.966f);
    EXPECT_FLOAT_EQ(d.GetMultipliers()[2], 1.208f);
    EXPECT_TRUE(d.GetLoader() == &CCameraRawDecoder::LoadCrwCompressedRaw);
}

TEST(CameraRawIdentify, MrwAndRafHeadsAndKodakSubIfds)
{
    // MRW: the header block, the sensor size at 24 and the TIFF at 48.
    std::string mrw("\0MRM", 4);
    Put32(mrw, 4, 0x200 - 8, true);
    mrw += std::string("\0PRD", 4);
    Put32(mrw, 12, 24, true);
    mrw.resize(40, '\0');
    Put16(mrw, 24, 6, true);
    Put16(mrw, 26, 10, true);
    mrw += std::string("\0TTW", 4);
    Put32(mrw, 44, 256, true);
    std::string tiff = NamedTiff("Minolta", "DiMAGE 7", {}, true, 256);
    // Make and model inside the block: offsets relative to 48.
    TiffWriter t(true);
    t.Ifd(8, {{271, 2, 8, 100}, {272, 2, 9, 120}});
    t.Text(100, "Minolta");
    t.Text(120, "DiMAGE 7");
    t.Size(0x200 - 48);
    mrw += t.Data();
    mrw.resize(0x200 + 6 * 10 * 2, '\0');
    Info i = Identify(mrw);
    EXPECT_EQ(i.kind, RAW_KIND_MINOLTA);
    EXPECT_EQ(i.width, 10);
    EXPECT_EQ(i.height, 6);
    EXPECT_EQ(i.colours, 3);

    // RAF: the TIFF at 120.
    std::string raf = "FUJIFILMCCD-RAW 0201FF383501";
    raf.resize(120, '\0');
    TiffWriter r(true);
    r.Ifd(8, {{271, 2, 9, 100}, {272, 2, 13, 120}});
    r.Text(100, "FUJIFILM");
    r.Text(120, "FinePixS2Pro");
    r.Size(256);
    raf += r.Data();
    i = Identify(raf);
    EXPECT_EQ(i.kind, RAW_KIND_FUJI);
    EXPECT_EQ(i.width, 4288);
    EXPECT_EQ(i.height, 2880);

    // Kodak: sizes and compression in the sub-IFD; known, but no kind.
    struct Kodak {
        const char* model;
        unsigned compression;
        bool supported;
        int width, colours;
    };
    const Kodak kodaks[] = {{"DCS620X", 1, true, 100, 3}, {"DCS420", 0, true, 96, 3}, {"DCS460A", 1, true, 96, 1},
        {"DCS660M", 1, true, 100, 1}, {"DCS520C", 7, false, 0, 3}, {"DCS520C", 3, false, 0, 3}};
    for (const Kodak& k : kodaks) {
        TiffWriter w(false);
        w.Ifd(8, {{271, 2, 6, 200}, {272, 2, (unsigned)strlen(k.model) + 1, 220}, {330, 4, 1, 300}});
        w.Text(200, "KODAK");
        w.Text(220, k.model);
        w.Ifd(300, {{256, 3, 1, 100}, {257, 3, 1, 8}, {259, 3, 1, k.compression}, {273, 4, 1, 1024}});
        w.Size(1024 + 800);
        BytesFile file(w.Data());
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        EXPECT_EQ(d.Identify(), k.supported ? 0 : 1) << k.model << " " << k.compression;
        if (!k.supported)
            continue;
        EXPECT_EQ(d.GetWidth(), k.width) << k.model;
        EXPECT_EQ(d.GetColours(), k.colours) << k.model;
        int width = 0, height = 0;
        char make[64], model[64];
        EXPECT_EQ(d.GetImageInfo(file.Reader(), &width, &height, make, model, 0), -1) << "no preview kind";
    }
}

TEST(CameraRawIdentify, EmbeddedPreviewProbes)
{
    // A frame header: the probe word 0x1108 and the JPEG's height and width.
    auto frame = [](unsigned height, unsigned width) {
        std::string s("\x11\x08", 2);
        Put16(s, 2, height, true);
        Put16(s, 4, width, true);
        return s;
    };
    struct Case {
        const char* name;
        const char* make;
        const char* model;
        size_t probeAt; // from the thumbnail offset
        unsigned height, width;
        int found;
    };
    const Case cases[] = {
        {"D100 at +139", "NIKON CORPORATION", "NIKON D100", 139, 480, 640, 1},
        {"D100 at +559", "NIKON CORPORATION", "NIKON D100", 559, 480, 640, 1},
        {"D1 only at +559", "NIKON CORPORATION", "NIKON D1", 139, 480, 640, 0},
        {"E5700 at +624", "NIKON", "E5700", 624, 480, 640, 1},
        {"G2 at +139", "Canon", "Canon PowerShot G2", 139, 1200, 1600, 1},
        {"too wide", "Canon", "Canon PowerShot G2", 139, 1728, 2304, 0},
        {"too high", "Canon", "Canon PowerShot G2", 139, 1801, 1600, 0},
        {"zero width", "Canon", "Canon PowerShot G2", 139, 100, 0, 0},
        {"E-10 at +624", "OLYMPUS OPTICAL CO.,LTD", "E-10", 624, 960, 1280, 1},
        {"other Canon", "Canon", "Canon PowerShot S50", 139, 480, 640, 0},
    };
    for (const Case& c : cases) {
        std::string tiff = NamedTiff(c.make, c.model, {{513, 4, 1, 2048}, {514, 4, 1, 2000}}, true, 8192);
        tiff.replace(2048 + c.probeAt, 6, frame(c.height, c.width));
        BytesFile file(tiff);
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        EXPECT_EQ(d.FindEmbeddedPreview(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(d.GetHeight(), (int)c.height) << c.name;
            EXPECT_EQ(d.GetWidth(), (int)c.width) << c.name;
            std::vector<BYTE> buffer(2000);
            EXPECT_EQ(d.ReadEmbeddedPreview(buffer.data(), 1999), -1) << "one byte short";
            EXPECT_EQ(d.ReadEmbeddedPreview(buffer.data(), 2000), 2000) << c.name;
            EXPECT_EQ(memcmp(buffer.data(), tiff.data() + 2048, 2000), 0) << c.name;
        }
    }
    // A picture too wide for the preview: mode 1 identifies in full instead.
    std::string wide = NamedTiff("Canon", "Canon PowerShot G2", {{513, 4, 1, 2048}, {514, 4, 1, 100}}, true, 4096);
    wide.replace(2048 + 139, 6, frame(1728, 2304));
    Info i = Identify(wide, 1);
    EXPECT_EQ(i.width, 2312);
    EXPECT_EQ(i.height, 1720);

    // Olympus models with a fixed picture, no probe.
    std::string e330 = NamedTiff("OLYMPUS IMAGING CORP.", "E-330", {}, true, 13024 + 10404);
    i = Identify(e330, 1);
    EXPECT_EQ(i.kind, RAW_KIND_OLYMPUS);
    EXPECT_EQ(i.width, 160);
    EXPECT_EQ(i.height, 120);
    BytesFile file(e330);
    CCameraRawDecoder d;
    d.Attach(file.Reader());
    ASSERT_EQ(d.FindEmbeddedPreview(), 1);
    EXPECT_EQ(d.GetThumbnailOffset(), 13024);
    EXPECT_EQ(d.GetThumbnailLength(), 10404);
    std::vector<BYTE> buffer(160 * 120 * 3);
    EXPECT_EQ(d.ReadEmbeddedPreview(buffer.data(), (int)buffer.size()), 10404);
    // The same file cut before the picture's end gives none.
    BytesFile cut(e330.substr(0, 13024 + 10000));
    CCameraRawDecoder c;
    c.Attach(cut.Reader());
    ASSERT_EQ(c.FindEmbeddedPreview(), 1);
    EXPECT_EQ(c.ReadEmbeddedPreview(buffer.data(), (int)buffer.size()), -1);
}

TEST(CameraRawIdentify, WalksEndOnLoopsAndOffsetsPastTheEnd)
{
    // An IFD chain pointing to itself, and one past the end: both end.
    TiffWriter self(false);
    self.Ifd(8, {{271, 2, 6, 200}, {272, 2, 9, 220}}, 8);
    self.Text(200, "Canon");
    self.Text(220, "EOS D60");
    self.Size(1024);
    EXPECT_EQ(Identify(self.Data()).width, 3088);
    TiffWriter far(false);
    far.Ifd(8, {{271, 2, 6, 200}, {272, 2, 9, 220}}, 0x7FFFFFF0);
    far.Text(200, "Canon");
    far.Text(220, "EOS D60");
    far.Size(1024);
    EXPECT_EQ(Identify(far.Data()).width, 3088);
    // An entry whose value lies past the end stops its IFD: the next
    // offset is read right after it, where a second IFD is named.
    TiffWriter stop(false);
    stop.Ifd(8, {{271, 2, 6, 200}, {272, 2, 9, 0x7FFF0000}});
    // After the Model entry (8 + 2 + 24): the next-IFD offset.
    stop.Long(8 + 2 + 24, 400);
    stop.Ifd(400, {{272, 2, 9, 220}});
    stop.Text(200, "Canon");
    stop.Text(220, "EOS D30");
    stop.Size(1024);
    EXPECT_EQ(Identify(stop.Data()).width, 2176);
    // A sub-IFD list naming itself over and over ends at the bound.
    TiffWriter subs(false);
    subs.Ifd(8, {{271, 2, 6, 200}, {272, 2, 9, 220}, {330, 4, 5000, 300}});
    for (int k = 0; k < 5000; ++k)
        subs.Long(300 + 4 * (size_t)k, 8);
    subs.Text(200, "Canon");
    subs.Text(220, "EOS D60");
    EXPECT_EQ(Identify(subs.Data()).kind, -1);
    // A CIFF heap that holds itself.
    std::string crw = CiffFile("Canon", "Canon PowerShot G2", 2376, 1728);
    const size_t heapLength = crw.size() - 26;
    const size_t table = crw.size() - 4 - 2 - 3 * 10;
    crw.insert(crw.size() - 4, std::string(10, '\0'));
    Put16(crw, table, 4, false);
    Put16(crw, table + 2 + 30, 0x300A, false);
    Put32(crw, table + 2 + 32, (unsigned)heapLength + 10, false);
    Put32(crw, table + 2 + 36, 0, false);
    const Info i = Identify(crw);
    EXPECT_EQ(i.model, "PowerShot G2");
    EXPECT_EQ(i.kind, RAW_KIND_CANON);
    // Bytes that are no container.
    EXPECT_EQ(Identify(std::string(600, 'x')).kind, -1);
    EXPECT_EQ(Identify(std::string(600, 'x'), 1).kind, -1);
    EXPECT_EQ(Identify(std::string()).kind, -1);
}

TEST(CameraRawIdentify, RealRawFilesAgainstDcrawAndLibraw)
{
    if (!HaveTools("dcraw raw-identify"))
        GTEST_SKIP() << "dcraw or libraw-bin missing";
    // None of them is a model of the table: identification refuses each
    // (kind -1, not supported) and finds no embedded picture, and the make
    // and model it read are the peers' camera.
    struct Real {
        const char* file;
        const char* make;
        const char* model;
        const char* libraw; // its own name of the camera
    };
    const Real reals[] = {{"exiftool_CanonRaw.crw", "Canon", "EOS DIGITAL REBEL", "Canon EOS 300D"},
        {"exiftool_Nikon.nef", "NIKON", "D70", "Nikon D70"},
        {"exiftool_DNG.dng", "Canon", "EOS 350D DIGITAL", "Canon EOS 350D"},
        {"exiftool_Panasonic.rw2", "Panasonic", "DMC-LX3", "Panasonic DMC-LX3"}};
    TempDir dir;
    for (const Real& r : reals) {
        const std::string path = SharedFixturePath(std::string("real/raw/") + r.file);
        if (path.empty())
            GTEST_SKIP() << "fixture missing: " << r.file;
        const std::string info = Output("'" + ProbePath() + "' raw info '" + path + "'");
        EXPECT_EQ(Field(info, "kind"), "-1") << r.file;
        EXPECT_EQ(Field(info, "supported"), "0") << r.file;
        EXPECT_EQ(Field(info, "make"), r.make) << r.file;
        EXPECT_EQ(Field(info, "model"), r.model) << r.file;
        EXPECT_EQ(Field(info, "thumb").substr(0, 1), "0") << r.file;
        const std::string camera = std::string(r.make) + " " + r.model;
        std::string dcraw = Output("dcraw -i -v '" + path + "' | sed -n 's/^Camera: //p'");
        dcraw = dcraw.substr(0, dcraw.find('\n'));
        EXPECT_EQ(strcasecmp(dcraw.c_str(), camera.c_str()), 0) << dcraw;
        std::string libraw = Output("raw-identify -v '" + path + "' | sed -n 's/^Camera: //p'");
        libraw = libraw.substr(0, libraw.find(" ID:"));
        libraw = libraw.substr(0, libraw.find('\n'));
        EXPECT_EQ(libraw, r.libraw);
        // No embedded picture by the table's rules: nothing is written.
        const std::string out = dir.File(std::string(r.file) + ".jpg");
        int status = 0;
        filetypetest::Capture("'" + ProbePath() + "' raw thumb '" + path + "' '" + out + "' 2>/dev/null", &status);
        EXPECT_NE(status, 0) << r.file;
        EXPECT_FALSE(HostFileExists(out)) << r.file;
    }
}

TEST(CameraRawIdentify, RealFilesOfTheOtherKinds)
{
    // The fixtures hold no RAF, MRW, ORF, Kodak DCR or KDC file, no EOS-1D
    // and no Kodak file of compression 7; each kind is named when missing.
    const char* kinds[] = {"raf", "mrw", "orf", "dcr", "kdc"};
    std::string missing;
    const std::string dir = SharedFixtureDir();
    for (const char* k : kinds)
        if (dir.empty() || Output("ls '" + dir + "/real/raw/' 2>/dev/null | grep -ci '\\." + k + "$'") == "0\n")
            missing += std::string(missing.empty() ? "" : ", ") + k;
    if (!missing.empty())
        GTEST_SKIP() << "no real file of: " << missing << ", EOS-1D, Kodak compression 7";
}

namespace {
// A 160 x 120 JPEG written by ImageMagick, with Make and Model in its Exif
// block when make is given (exiftool), as the bodies embed their previews.
std::string EmbeddedJpeg(const TempDir& dir, const std::string& make = "", const std::string& model = "")
{
    const std::string path = dir.File("embedded.jpg");
    std::string command = "convert -size 160x120 gradient:red-blue -quality 90 '" + path + "'";
    if (!make.empty())
        command += " && exiftool -q -overwrite_original -Make='" + make + "' -Model='" + model + "' '" + path + "'";
    if (RunTool(command) != 0)
        return std::string();
    return ReadHostFile(path);
}

// CR2: a little-endian TIFF whose first directory names the body and whose
// second (IFD1) points at the thumbnail.
std::string Cr2File(const std::string& model, const std::string& jpeg)
{
    TiffWriter t(false);
    t.Long(4, 16);
    t.Bytes(8, std::string("CR\x02\0", 4));
    t.Ifd(16, {{271, 2, 6, 200}, {272, 2, (unsigned)model.size() + 1, 220}}, 100);
    t.Text(200, "Canon");
    t.Text(220, model);
    t.Ifd(100, {{259, 3, 1, 6}, {513, 4, 1, 512}, {514, 4, 1, (unsigned)jpeg.size()}});
    t.Bytes(512, jpeg);
    t.Size(512 + jpeg.size() + 4096); // sensor data follows
    return t.Data();
}

// RAF: the header with the model at 28 and the JPEG's place at 84.
std::string RafFile(const std::string& model, const std::string& jpeg)
{
    std::string raf = "FUJIFILMCCD-RAW 0201FF129502";
    raf.resize(28, '\0');
    raf += model;
    raf.resize(160, '\0');
    Put32(raf, 84, 160, true);
    Put32(raf, 88, (unsigned)jpeg.size(), true);
    raf += jpeg;
    raf.resize(raf.size() + 4096, '\0');
    return raf;
}

// MRW: the TIFF block at 48 whose Exif maker note holds the thumbnail's
// offset and length (tags 0x88 and 0x89, from 48), the JPEG's first byte 0.
std::string MrwWithThumbnail(const std::string& make, const std::string& model, std::string jpeg)
{
    jpeg[0] = '\0';
    TiffWriter t(true);
    t.Ifd(8, {{271, 2, (unsigned)make.size() + 1, 100}, {272, 2, (unsigned)model.size() + 1, 140},
                 {34665, 4, 1, 200}});
    t.Text(100, make);
    t.Text(140, model);
    t.Ifd(200, {{37500, 7, 64, 300}});
    const unsigned thumbAt = 512;
    t.Ifd(300, {{0x88, 4, 1, thumbAt}, {0x89, 4, 1, (unsigned)jpeg.size()}});
    t.Bytes(thumbAt, jpeg);
    std::string mrw("\0MRM", 4);
    mrw += std::string("\0PRD", 4);
    Put32(mrw, 12, 24, true);
    mrw.resize(40, '\0');
    Put16(mrw, 24, 8, true);
    Put16(mrw, 26, 8, true);
    mrw += std::string("\0TTW", 4);
    Put32(mrw, 44, (unsigned)t.Data().size(), true);
    mrw += t.Data();
    Put32(mrw, 4, (unsigned)mrw.size() - 8, true);
    mrw.resize(mrw.size() + 8 * 8 * 2, '\0');
    return mrw;
}
} // namespace

TEST(CameraRawIdentify, BodiesTheTablesDoNotKnowShowTheJpegTheyCarry)
{
    if (!HaveTools("convert exiftool djpeg compare"))
        GTEST_SKIP() << "ImageMagick, exiftool or libjpeg-turbo-progs missing";
    TempDir dir;
    const std::string plain = EmbeddedJpeg(dir);
    const std::string fuji = EmbeddedJpeg(dir, "FUJIFILM", "FinePix S5Pro");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(fuji.empty());
    struct Case {
        const char* name;
        std::string bytes, jpeg;
        int kind;
        const char *make, *model;
        bool sensor = false; // the table knows the body: its sensor data is the view
    } cases[] = {
        {"CR2 of an EOS 350D", Cr2File("Canon EOS 350D DIGITAL", plain), plain, RAW_KIND_CANON, "Canon",
         "EOS 350D DIGITAL"},
        {"CR2 of an EOS Rebel T5i", Cr2File("Canon EOS REBEL T5i", plain), plain, RAW_KIND_CANON, "Canon",
         "EOS REBEL T5i"},
        {"RAF of an S5Pro", RafFile("FinePix S5Pro", fuji), fuji, RAW_KIND_FUJI, "FUJIFILM", "FinePix S5Pro"},
        {"RAF without Exif", RafFile("FinePix S5Pro", plain), plain, RAW_KIND_FUJI, "FUJIFILM", "FinePix S5Pro"},
        {"MRW of a DiMAGE A2", MrwWithThumbnail("Konica Minolta Camera, Inc.", "DiMAGE A2", plain), plain,
         RAW_KIND_MINOLTA, "Minolta", "DiMAGE A2", true},
    };
    for (const Case& c : cases) {
        for (int mode : {0, 1, 2}) {
            Info i = Identify(c.bytes, mode);
            EXPECT_EQ(i.kind, c.kind) << c.name << " mode " << mode;
            const bool picture = !c.sensor || mode == 1;
            EXPECT_EQ(i.width, picture ? 160 : 8) << c.name << " mode " << mode;
            EXPECT_EQ(i.height, picture ? 120 : 8) << c.name << " mode " << mode;
            EXPECT_EQ(i.make, c.make) << c.name;
            EXPECT_EQ(i.model, c.model) << c.name;
        }
        BytesFile file(c.bytes);
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        ASSERT_EQ(d.FindEmbeddedPreview(), 1) << c.name;
        std::vector<BYTE> buffer(c.jpeg.size());
        ASSERT_EQ(d.ReadEmbeddedPreview(buffer.data(), (int)buffer.size()), (int)c.jpeg.size()) << c.name;
        EXPECT_EQ(memcmp(buffer.data(), c.jpeg.data(), c.jpeg.size()), 0) << c.name;

        // The preview window draws that JPEG, in the view and the thumbnail.
        WriteHostFile(dir.File("camera.raw"), c.bytes);
        WriteHostFile(dir.File("expected.jpg"), c.jpeg);
        ASSERT_EQ(RunTool("djpeg -bmp '" + dir.File("expected.jpg") + "' > '" + dir.File("expected.bmp") + "'"), 0);
        for (const char* mode : {"view", "thumb"}) {
            const std::string out = dir.File(std::string(mode) + ".png");
            const std::string probe =
                Output("'" + ProbePath() + "' render --mode " + mode + " '" + dir.File("camera.raw") + "' '" + out +
                       "' 2>/dev/null");
            EXPECT_EQ(Field(probe, "result"), "1") << c.name << " " << mode << "\n" << probe;
            if (std::string(mode) == "view" && !c.sensor)
                EXPECT_EQ(Output("compare -metric AE '" + out + "' '" + dir.File("expected.bmp") + "' null: 2>&1"), "0")
                    << c.name;
        }
        // The Previewer shows the picture and names the body.
        const std::string shown = Output("'" + ProbePath() + "' previewer '" + dir.File("camera.raw") + "' '" +
                                         dir.File("previewer.png") + "' 2>/dev/null");
        EXPECT_NE(shown.find("view\tpicture"), std::string::npos) << c.name << "\n" << shown;
        EXPECT_NE(shown.find(std::string(c.make) + " " + c.model), std::string::npos) << c.name << "\n" << shown;
    }
}
