// The picture recognisers over pictures drawn by ImageMagick and netpbm,
// JPEGs by cjpeg with Exif added by exiftool, and the real pictures of the
// fixtures; each measured from a medium in memory as the carving scan does.
#include "engine/EntryReader.h"
#include "filetypes/BmpFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/GifFileType.h"
#include "filetypes/JpgFileType.h"
#include "filetypes/PcxFileType.h"
#include "filetypes/PsdFileType.h"
#include "filetypes/PspFileType.h"
#include "filetypes/TifFileType.h"
#include "filetypes/ZipCheck.h"
#include "platform/win32/SystemInfo.h"
#include "preview/PictureMeasures.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
bool HaveTools(const char* tools)
{
    return RunTool(std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Answer {
    int match;
    DWORD size;
};

// The file at sector 0 of a medium with junk behind it, matched with the
// measure flag (or without it).
Answer MatchOnMedium(CFileTypeBase& type, const std::string& bytes, int measure = 1, DWORD skipPictures = 0)
{
    MemoryMedium m((bytes.size() + 65536) / 512 + 1);
    std::fill(m.volume.m_data.begin(), m.volume.m_data.end(), 0x5A);
    m.Put(0, bytes);
    m.doc.m_recogniserOptions[1] = skipPictures;
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min<size_t>(bytes.size(), sizeof header));
    Answer a{0, 0};
    char name[FILETYPE_NAME_BYTES] = {};
    a.match = type.Match(&m.doc, nullptr, 0, 0, header, &a.size, measure, name);
    return a;
}

class PictureFileTypes : public ::testing::Test {
protected:
    void SetUp() override { RegisterPictureMeasures(); }
    void TearDown() override
    {
        UnregisterPictureMeasures();
        SetMemoryStatusForTest(nullptr);
    }
    std::string Make(const std::string& name, const std::string& command)
    {
        EXPECT_EQ(RunTool(command), 0) << command;
        return ReadAll(m_dir.File(name));
    }
    std::string Q(const std::string& name) { return "'" + m_dir.File(name) + "'"; }

    TempDir m_dir;
    CBmpFileType m_bmp;
    CGifFileType m_gif;
    CJpgFileType m_jpg;
    CPcxFileType m_pcx;
    CPsdFileType m_psd;
    CPspFileType m_psp;
    CTifFileType m_tif;
};
}

TEST_F(PictureFileTypes, BitmapsWithCoreAndInformationHeadersMeasureToTheirSize)
{
    if (!HaveTools("convert ppmtobmp"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    ASSERT_EQ(RunTool("convert -seed 4 -size 37x23 plasma:fractal " + Q("a.ppm")), 0);
    struct Row {
        const char* name;
        std::string command;
        int match;
    } rows[] = {
        {"os2.bmp", "ppmtobmp -os2 " + Q("a.ppm") + " > " + Q("os2.bmp"), 1},
        {"win.bmp", "ppmtobmp -windows " + Q("a.ppm") + " > " + Q("win.bmp"), 1},
        {"b2.bmp", "convert " + Q("a.ppm") + " -define bmp:format=bmp2 " + Q("b2.bmp"), 1},
        {"b3.bmp", "convert " + Q("a.ppm") + " -define bmp:format=bmp3 " + Q("b3.bmp"), 1},
        // The 108- and 124-byte headers (ImageMagick's own by default).
        {"b4.bmp", "convert " + Q("a.ppm") + " -define bmp:format=bmp4 " + Q("b4.bmp"), 1},
        {"default.bmp", "convert " + Q("a.ppm") + " " + Q("default.bmp"), 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string bytes = Make(r.name, r.command);
        ASSERT_GT(bytes.size(), 54u);
        Answer a = MatchOnMedium(m_bmp, bytes);
        EXPECT_EQ(a.match, r.match) << "header size " << (int)(BYTE)bytes[14];
        if (r.match)
            EXPECT_EQ(a.size, bytes.size());
    }
    // Width 3 at 24 bits: rows of 9 bytes padded to 12, with the size field 0.
    std::string three = Make("three.bmp", "convert -size 3x5 xc:red -define bmp:format=bmp3 -type TrueColor " +
                                              Q("three.bmp"));
    ASSERT_EQ((BYTE)three[28], 24);
    EXPECT_EQ(three.size(), 54u + 12 * 5);
    memset(&three[2], 0, 4);
    EXPECT_EQ(MatchOnMedium(m_bmp, three).size, 54u + 12 * 5);
}

TEST_F(PictureFileTypes, JpegsAreRecognisedByTheirFirstSegmentAndMeasuredToTheirEnd)
{
    if (!HaveTools("convert cjpeg exiftool"))
        GTEST_SKIP() << "ImageMagick, cjpeg or exiftool missing";
    ASSERT_EQ(RunTool("convert -seed 2 -size 300x200 plasma:fractal " + Q("a.ppm")), 0);
    std::string jfif = Make("a.jpg", "cjpeg -quality 85 " + Q("a.ppm") + " > " + Q("a.jpg"));
    std::string progressive = Make("p.jpg", "cjpeg -progressive -restart 2 " + Q("a.ppm") + " > " + Q("p.jpg"));
    std::string exif = Make("e.jpg", "convert " + Q("a.ppm") + " " + Q("e.jpg") +
                                         " && exiftool -q -overwrite_original -Make=TestMake -Model=TestModel " +
                                         "-DateTimeOriginal='2004:05:06 07:08:09' " + Q("e.jpg") +
                                         " && convert " + Q("e.jpg") + " -strip " + Q("s.jpg") +
                                         " && exiftool -q -overwrite_original -JFIF:all= -Make=X " + Q("s.jpg"));
    std::string stripped = ReadAll(m_dir.File("s.jpg"));
    ASSERT_EQ((BYTE)stripped[3], 0xE1) << "exiftool put Exif first";
    // The length ends at the end of image, whatever the decoder's fills.
    for (const std::string* bytes : {&jfif, &progressive, &exif, &stripped}) {
        Answer a = MatchOnMedium(m_jpg, *bytes);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, bytes->size());
        a = MatchOnMedium(m_jpg, *bytes, 0);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, 0u) << "without the measure flag";
    }
    std::string dqt = jfif;
    dqt[3] = (char)0xDB;
    EXPECT_EQ(MatchOnMedium(m_jpg, dqt).match, 0);
    for (int length : {13, 14}) {
        std::string patched = jfif;
        patched[4] = 0;
        patched[5] = (char)length;
        EXPECT_EQ(MatchOnMedium(m_jpg, patched, 0).match, length == 14 ? 1 : 0) << length;
    }
    // A JPEG cut in its data: the decoder takes the bytes behind the cut as
    // picture data until its rows are done or the medium ends, and that
    // length is trusted.
    Answer cut = MatchOnMedium(m_jpg, jfif.substr(0, jfif.size() / 2));
    EXPECT_GT(cut.size, jfif.size() / 2);

    // With 2 MB or less of free memory nothing is decoded.
    MEMORYSTATUSEX low = {};
    low.ullTotalPhys = 1ull << 30;
    low.ullAvailPhys = 2097152;
    SetMemoryStatusForTest(&low);
    EXPECT_EQ(MatchOnMedium(m_jpg, jfif).size, 2097152u);
    low.ullAvailPhys = 2097153;
    SetMemoryStatusForTest(&low);
    EXPECT_EQ(MatchOnMedium(m_jpg, jfif).size, jfif.size());
}

TEST_F(PictureFileTypes, SkippingPictureSizesLeavesOnlyThePicturesThatAlwaysMeasure)
{
    if (!HaveTools("convert ppmtopcx"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    ASSERT_EQ(RunTool("convert -seed 6 -size 40x30 plasma:fractal " + Q("a.ppm")), 0);
    std::string bmp = Make("a.bmp", "convert " + Q("a.ppm") + " bmp3:" + Q("a.bmp"));
    std::string gif = Make("a.gif", "convert " + Q("a.ppm") + " " + Q("a.gif"));
    std::string jpg = Make("a.jpg", "convert " + Q("a.ppm") + " " + Q("a.jpg"));
    std::string pcx = Make("a.pcx", "ppmtopcx " + Q("a.ppm") + " > " + Q("a.pcx") + " 2>/dev/null");
    std::string tif = Make("a.tif", "convert " + Q("a.ppm") + " " + Q("a.tif"));
    struct Row {
        CFileTypeBase* type;
        const std::string* bytes;
        bool measuresWhenSkipping;
    } rows[] = {{&m_bmp, &bmp, false}, {&m_gif, &gif, false}, {&m_jpg, &jpg, false}, {&m_pcx, &pcx, true},
                {&m_tif, &tif, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type->GetExtension());
        Answer measured = MatchOnMedium(*r.type, *r.bytes);
        EXPECT_EQ(measured.match, 1);
        EXPECT_NE(measured.size, 0u);
        Answer skipped = MatchOnMedium(*r.type, *r.bytes, 1, 1);
        EXPECT_EQ(skipped.match, 1);
        EXPECT_EQ(skipped.size, r.measuresWhenSkipping ? measured.size : 0u);
    }
    EXPECT_EQ(MatchOnMedium(m_gif, gif).size, gif.size());
    EXPECT_EQ(MatchOnMedium(m_pcx, pcx).size, pcx.size());
}

TEST_F(PictureFileTypes, GifPcxAndPhotoshopHeaders)
{
    if (!HaveTools("convert ppmtopcx pnmquant"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    // A GIF 6,000 pixels wide matches and leaves the size alone.
    std::string wide = Make("wide.gif", "convert -size 6000x2 xc:blue " + Q("wide.gif"));
    ASSERT_EQ((BYTE)wide[6] | (BYTE)wide[7] << 8, 6000);
    MemoryMedium m(64);
    m.Put(0, wide.substr(0, 512));
    DWORD size = 12345;
    EXPECT_EQ(m_gif.Match(&m.doc, nullptr, 0, 0, m.Sector(0), &size, 1, nullptr), 1);
    EXPECT_EQ(size, 12345u) << "left for the registry to clear";

    ASSERT_EQ(RunTool("convert -seed 8 -size 45x31 plasma:fractal " + Q("a.ppm")), 0);
    std::string p24 = Make("p24.pcx", "ppmtopcx " + Q("a.ppm") + " > " + Q("p24.pcx") + " 2>/dev/null");
    std::string p8 = Make("p8.pcx", "pnmquant 200 " + Q("a.ppm") + " 2>/dev/null | ppmtopcx > " + Q("p8.pcx") +
                                        " 2>/dev/null");
    std::string p4 = Make("p4.pcx", "pnmquant 16 " + Q("a.ppm") + " 2>/dev/null | ppmtopcx -packed > " +
                                        Q("p4.pcx") + " 2>/dev/null");
    std::string im = Make("im.pcx", "convert " + Q("a.ppm") + " " + Q("im.pcx"));
    std::string im8 = Make("im8.pcx", "convert " + Q("a.ppm") + " -type Palette " + Q("im8.pcx"));
    std::string one = Make("one.pcx", "convert " + Q("a.ppm") + " -resize 1x1! ppm:- | ppmtopcx > " + Q("one.pcx") +
                                          " 2>/dev/null");
    for (const std::string* bytes : {&p24, &p8, &p4, &im, &im8, &one}) {
        SCOPED_TRACE((int)(BYTE)(*bytes)[3]);
        Answer a = MatchOnMedium(m_pcx, *bytes);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, bytes->size());
    }
    std::string two = p8;
    two[3] = 2;
    EXPECT_EQ(MatchOnMedium(m_pcx, two, 0).match, 0) << "2 bits per pixel";

    // Raw planes of 16 and 8 bits a channel, 3 and 4 channels, and an
    // indexed document with its colour table: measured to their end.
    struct Psd {
        const char* name;
        const char* options;
    } psds[] = {
        {"a.psd", ""},
        {"a8.psd", "-depth 8 -compress None"},
        {"cmyk.psd", "-depth 8 -compress None -colorspace CMYK"},
        {"indexed.psd", "-depth 8 -compress None -colors 16 -type Palette"},
    };
    for (const Psd& p : psds) {
        SCOPED_TRACE(p.name);
        std::string psd = Make(p.name, "convert " + Q("a.ppm") + " " + p.options + " " + Q(p.name));
        Answer a = MatchOnMedium(m_psd, psd);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, psd.size());
    }

    std::string psp = std::string("Paint Shop Pro Image File\n\x1a", 27) + std::string(5, '\0') + "junk";
    EXPECT_EQ(MatchOnMedium(m_psp, psp).match, 1);
    psp[26] = 0;
    EXPECT_EQ(MatchOnMedium(m_psp, psp).match, 0);
    UnregisterPictureMeasures();
    EXPECT_EQ(MatchOnMedium(m_pcx, p8).match, 0) << "no measures registered: no match when measuring";
    EXPECT_EQ(MatchOnMedium(m_jpg, ReadAll(m_dir.File("a.ppm"))).match, 0);
}

TEST_F(PictureFileTypes, RealPicturesOfTheFixtures)
{
    const std::string root = SharedFixtureDir() + "/real/pictures/";
    struct Row {
        const char* path;
        CFileTypeBase* type;
        int match;
        bool wholeFile;
    } rows[] = {
        {"jpeg/pillow_exif_gps.jpg", &m_jpg, 1, true},
        // Its header gives 12 bytes a line for 88 pixels: the first run that
        // crosses a line's end ends the walk, short of the file's size.
        {"pcx/01r_00.pcx", &m_pcx, 1, false},
        {"pcx/pil184.pcx", &m_pcx, 1, true},
        {"pcx/hachoir_lara_croft.pcx", &m_pcx, 1, true},
        // PackBits with a layer section: measured to the end of the data.
        {"psd/rgba.psd", &m_psd, 1, true},
        {"psd/1layer.psd", &m_psd, 1, true},
        // Raw data is not measured.
        {"psd/16bit5x5.psd", &m_psd, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        std::string bytes = ReadAll(root + r.path);
        if (bytes.empty())
            GTEST_SKIP() << "fixture missing";
        Answer a = MatchOnMedium(*r.type, bytes);
        EXPECT_EQ(a.match, r.match);
        if (r.wholeFile)
            EXPECT_EQ(a.size, bytes.size());
        EXPECT_EQ(MatchOnMedium(*r.type, bytes, 0).match, 1) << "the header alone matches";
    }
}

TEST_F(PictureFileTypes, IdentifyAgreesWithFidentifyAndFileOnPictures)
{
    if (!HaveTools("convert cjpeg ppmtopcx fidentify file"))
        GTEST_SKIP() << "ImageMagick, cjpeg, netpbm, fidentify or file missing";
    ASSERT_EQ(RunTool("convert -seed 12 -size 120x90 plasma:fractal " + Q("a.ppm")), 0);
    const std::string commands[] = {
        "cjpeg " + Q("a.ppm") + " > " + Q("a.jpg"),
        "convert " + Q("a.ppm") + " bmp3:" + Q("a.bmp"),
        "convert " + Q("a.ppm") + " " + Q("a.gif"),
        "ppmtopcx " + Q("a.ppm") + " > " + Q("a.pcx") + " 2>/dev/null",
        "convert " + Q("a.ppm") + " " + Q("a.tif"),
        "convert " + Q("a.ppm") + " " + Q("a.psd"),
    };
    for (const std::string& c : commands)
        ASSERT_EQ(RunTool(c), 0) << c;
    std::vector<std::string> files;
    for (const char* name : {"a.jpg", "a.bmp", "a.gif", "a.pcx", "a.tif", "a.psd"})
        files.push_back(m_dir.File(name));
    const std::string real = SharedFixtureDir() + "/real/pictures/";
    for (const char* name : {"jpeg/pillow_exif_gps.jpg", "pcx/pil184.pcx", "pcx/hachoir_lara_croft.pcx",
                             "psd/rgba.psd", "psd/1layer.psd"})
        if (!ReadAll(real + name).empty())
            files.push_back(real + name);
    std::string command = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe identify";
    for (const std::string& f : files)
        command += " '" + f + "'";
    int status = 0;
    std::string out = Capture(command, &status);
    ASSERT_EQ(status, 0) << out;
    const std::map<std::string, std::string> mime = {
        {"image/jpeg", ".JPG"}, {"image/bmp", ".BMP"}, {"image/x-ms-bmp", ".BMP"}, {"image/gif", ".GIF"},
        {"image/x-pcx", ".PCX"}, {"image/tiff", ".TIF"}, {"image/vnd.adobe.photoshop", ".PSD"}};
    int known = 0;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        size_t at = out.find(f + "\t");
        ASSERT_NE(at, std::string::npos) << out;
        std::string line = out.substr(at, out.find('\n', at) - at);
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string part; std::getline(in, part, '\t');)
            fields.push_back(part);
        ASSERT_GE(fields.size(), 5u) << line;
        const std::string& ours = fields[2];
        std::string answer = Capture("fidentify '" + f + "'");
        std::string kind = answer.substr(answer.rfind(' ') + 1);
        while (!kind.empty() && kind.back() == '\n')
            kind.pop_back();
        if (kind != "unknown") {
            ++known;
            std::string lower = ours.size() > 1 ? ours.substr(1) : ours;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            EXPECT_EQ(kind, lower) << "fidentify";
        }
        std::string type = Capture("file -b --mime-type '" + f + "'");
        while (!type.empty() && type.back() == '\n')
            type.pop_back();
        auto m = mime.find(type);
        if (m != mime.end())
            EXPECT_EQ(ours, m->second) << type;
    }
    EXPECT_GE(known, 6);
}

namespace {
// Every sector istat lists for a file on a FAT image, in file order.
std::vector<ULONGLONG> FatSectors(const std::string& image, const std::string& path)
{
    std::string stat = IstatOf(image, path);
    std::vector<ULONGLONG> sectors;
    size_t at = stat.find("Sectors:\n");
    if (at == std::string::npos)
        return sectors;
    std::istringstream in(stat.substr(at + 9));
    ULONGLONG s = 0;
    while (in >> s)
        if (s != 0) // istat pads a short last line with zeros
            sectors.push_back(s);
    return sectors;
}
}

// A JPEG and a ZIP written by mtools into a three-cluster hole in front of a
// foreign file, so that the rest of their clusters follow that file; then
// deleted. Read on from their first sector as the scan does, over the free
// clusters, the cluster walk ends at the last cluster before a deleted
// foreign file, and the ZIP walk fails there; a live foreign file is passed
// over. Read through their own chain both measure to their file size.
TEST_F(PictureFileTypes, FragmentedJpegAndZipOnFatEndBeforeTheForeignCluster)
{
    if (!HaveTools("mkfs.fat mcopy mdel convert zip ifind istat"))
        GTEST_SKIP() << "mkfs.fat, mtools, ImageMagick, zip or The Sleuth Kit missing";
    const std::string photo = "convert -size 320x240 -seed 7 plasma:fractal -quality 92 jpg:FILE.DAT";
    const std::string archive = "seq 1 1000 > a.txt; seq 1 6000 > b.txt; seq 1 3000 > c.txt; "
                                "zip -q -0 FILE.DAT a.txt b.txt c.txt";
    const std::string text = "head -c 4096 /usr/share/common-licenses/GPL-3 > FOREIGN";
    const std::string bitmap = "convert -size 64x48 gradient:blue-yellow bmp3:FOREIGN";
    struct Row {
        const char* what;
        std::string makeFile, makeForeign;
        bool zip, foreignDeleted;
    } rows[] = {
        {"JPEG behind deleted text", photo, text, false, true},
        {"JPEG behind a deleted bitmap", photo, bitmap, false, true},
        {"JPEG behind a live bitmap", photo, bitmap, false, false},
        {"ZIP behind a deleted bitmap", archive, bitmap, true, true},
        {"ZIP behind deleted text", archive, text, true, true},
        {"ZIP behind live text", archive, text, true, false},
    };
    const DWORD c = 2048;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string image = dir.File("fat.img");
        ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; export MTOOLS_SKIP_CHECK=1; " + row.makeFile + "; " +
                          row.makeForeign + "; mkfs.fat -C -F 16 -s 4 fat.img 20480 >/dev/null; " +
                          "head -c 6144 /dev/zero > HOLE; mcopy -i fat.img HOLE ::/; " +
                          "mcopy -i fat.img FOREIGN ::/; mdel -i fat.img ::/HOLE; " +
                          "mcopy -i fat.img FILE.DAT ::/"),
                  0);
        const std::string bytes = ReadAll(dir.File("FILE.DAT"));
        ASSERT_GT(bytes.size(), 4 * c);
        std::vector<ULONGLONG> sectors = FatSectors(image, "/FILE.DAT");
        std::vector<ULONGLONG> foreign = FatSectors(image, "/FOREIGN");
        ASSERT_FALSE(sectors.empty());
        ASSERT_FALSE(foreign.empty());
        ASSERT_EQ(RunTool("MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "' ::/FILE.DAT"), 0);
        if (row.foreignDeleted)
            ASSERT_EQ(RunTool("MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "' ::/FOREIGN"), 0);

        ImageVolume fat(dir.Path(), "fat.img");
        ASSERT_TRUE(fat.Opened());
        CDiskVolume& volume = fat.Volume();
        ASSERT_EQ(volume.m_clusterSize, c);
        // The file's clusters as istat lists them: three, the foreign file's, then the rest.
        std::vector<DWORD> chain;
        for (ULONGLONG s : sectors) {
            DWORD k = volume.SectorToCluster(s);
            if (chain.empty() || chain.back() != k)
                chain.push_back(k);
        }
        ASSERT_EQ(chain.size(), (bytes.size() + c - 1) / c);
        const DWORD foreignFirst = volume.SectorToCluster(foreign.front());
        const DWORD foreignLast = volume.SectorToCluster(foreign.back());
        for (size_t i = 1; i < chain.size(); ++i)
            EXPECT_EQ(chain[i], chain[i - 1] + (i == 3 ? foreignLast - foreignFirst + 2 : 1)) << i;
        ASSERT_EQ(foreignFirst, chain[2] + 1) << "the foreign file follows the first run";

        CCustomFormatList formats;
        CFileTypeRegistry registry;
        CCorvessaDoc doc;
        doc.m_volume = &volume;
        const int count = (int)chain.size();
        CFileRecord record;
        record.m_size = (ULONGLONG)count * c;
        CEntryReader onward(&volume);
        ASSERT_TRUE(onward.OpenAtCluster(record.m_size, 0, volume.ClusterToSector(chain[0])));
        CFileRecord own;
        own.m_size = bytes.size();
        CEntryReader chained(&volume);
        ASSERT_TRUE(chained.OpenClusterList(&own, (DWORD)chain.size(), chain.data(), FALSE));
        DWORD length = 0;
        if (row.zip) {
            if (row.foreignDeleted) {
                // The member whose data crosses the foreign clusters is moved over by
                // its size, so the walk fails at the signature of the next member,
                // the first whose header lies behind the first run.
                size_t next = bytes.find("PK\x03\x04", 3 * c);
                ASSERT_NE(next, std::string::npos);
                EXPECT_EQ(CheckZipStructure(&onward, &length), 0);
                EXPECT_EQ(length, next + 4);
            } else {
                EXPECT_EQ(CheckZipStructure(&onward, &length), 1) << "the live file's clusters are passed over";
                EXPECT_EQ(length, bytes.size());
            }
            EXPECT_EQ(CheckZipStructure(&chained, &length), 1);
            EXPECT_EQ(length, bytes.size());
        } else {
            CJpgFileType jpeg;
            EXPECT_EQ(jpeg.FindLastCluster(&doc, 0, &onward, &record, 0, count, nullptr, 0),
                      row.foreignDeleted ? 2 : count - 1);
            EXPECT_EQ(jpeg.FindLastCluster(&doc, 0, &chained, &own, 0, count, nullptr, 0), count - 1);
            // Through the chain the whole picture is measured: its clusters, as istat lists them.
            int clusters = -1;
            CEntryReader again(&volume);
            ASSERT_TRUE(again.OpenClusterList(&own, (DWORD)chain.size(), chain.data(), FALSE));
            EXPECT_EQ(jpeg.GetClusterCount(&doc, &again, &own, &clusters), 1);
            EXPECT_EQ(clusters, count);
            // The measured length ends at the end of image.
            EXPECT_EQ(MatchOnMedium(jpeg, bytes).size, bytes.size());
        }
        doc.m_volume = nullptr;
    }
}

TEST_F(PictureFileTypes, ClusterCountsOfGifAndJpegFollowTheirMeasuredLength)
{
    if (!HaveTools("convert cjpeg"))
        GTEST_SKIP() << "ImageMagick or cjpeg missing";
    const std::string gif = Make("a.gif", "convert -seed 3 -size 90x70 xc: +noise Random " + Q("a.gif"));
    Make("a.ppm", "convert -seed 3 -size 90x70 plasma:fractal " + Q("a.ppm"));
    const std::string jpeg = Make("a.jpg", "cjpeg -quality 90 " + Q("a.ppm") + " > " + Q("a.jpg"));
    ASSERT_GT(gif.size(), 1024u);
    ASSERT_GT(jpeg.size(), 1024u);
    // A GIF whose one image is 3,001 pixels wide: the walk stops behind its
    // descriptor (13 + 768 + 1 + 9 bytes) and reports it incomplete.
    std::string wide = "GIF89a";
    wide += std::string("\x0A\x00\x0A\x00\xF7\x00\x00", 7) + std::string(768, '\x11') + ",";
    wide += std::string("\x00\x00\x00\x00\xB9\x0B\x0A\x00\x00", 9) + std::string(600, '\x22');
    const std::string cut = jpeg.substr(0, jpeg.size() / 2);
    const auto ceil512 = [](size_t n) { return (int)((n + 511) / 512); };
    struct Case {
        const char* what;
        CFileTypeBase* type;
        const std::string* file;
        ULONGLONG recordSize;
        bool reader;
        int result;
        int count;
    } cases[] = {
        {"complete GIF", &m_gif, &gif, 100000, true, 1, ceil512(gif.size())},
        {"incomplete GIF", &m_gif, &wide, 100000, true, 0, 790 / 512},
        {"complete JPEG", &m_jpg, &jpeg, 100000, true, 1, ceil512(jpeg.size())},
        // The decoder takes the zeros behind the cut as picture data to the
        // medium's end, where the input ends: a length it trusts.
        {"cut JPEG", &m_jpg, &cut, 100000, true, 1, (int)((cut.size() + 65536) / 512 + 1)},
        {"record of size 0", &m_jpg, &jpeg, 0, true, 1, 0},
        {"no reader: the record's size", &m_gif, &gif, 1025, false, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryMedium m((c.file->size() + 65536) / 512 + 1);
        m.Put(0, *c.file);
        CFileRecord record;
        record.m_size = c.recordSize;
        CEntryReader reader(&m.volume);
        ASSERT_TRUE(reader.OpenAtCluster(c.file->size(), 0, 0));
        int count = -1;
        EXPECT_EQ(c.type->GetClusterCount(&m.doc, c.reader ? &reader : nullptr, &record, &count), c.result);
        EXPECT_EQ(count, c.count);
    }
}
