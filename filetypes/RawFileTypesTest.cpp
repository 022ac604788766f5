// The camera RAW recognisers: TIFFs written by ImageMagick and tagged by
// exiftool, heads of the other raw kinds written here from their layouts
// (no writer of them is at hand), and the raw files of the fixtures.
#include "filetypes/Cr2FileType.h"
#include "filetypes/CrwFileType.h"
#include "filetypes/DcrFileType.h"
#include "filetypes/DngFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/KdcFileType.h"
#include "filetypes/MrwFileType.h"
#include "filetypes/NefFileType.h"
#include "filetypes/OrfFileType.h"
#include "filetypes/PefFileType.h"
#include "filetypes/RafFileType.h"
#include "filetypes/Sr2FileType.h"
#include "filetypes/SrfFileType.h"
#include "filetypes/X3fFileType.h"
#include "preview/PictureMeasures.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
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

Answer MatchOnMedium(CFileTypeBase& type, const std::string& bytes, int measure = 1)
{
    MemoryMedium m((bytes.size() + 65536) / 512 + 1);
    std::fill(m.volume.m_data.begin(), m.volume.m_data.end(), 0);
    m.Put(0, bytes);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min<size_t>(bytes.size(), sizeof header));
    Answer a{0, 0};
    a.match = type.Match(&m.doc, nullptr, 0, 0, header, &a.size, measure, nullptr);
    return a;
}

void Le16(std::string& s, unsigned v)
{
    s += (char)(v & 0xFF);
    s += (char)(v >> 8 & 0xFF);
}

void Le32(std::string& s, unsigned v)
{
    Le16(s, v & 0xFFFF);
    Le16(s, v >> 16);
}

// A little-endian TIFF head: one directory at 8 with Make (text at 200),
// width and height, one strip and optionally the Sony private-data tag.
std::string SonyHead(bool privateTag, unsigned stripOffset, unsigned stripBytes)
{
    std::string s = "II*";
    s += '\0';
    Le32(s, 8);
    struct Entry {
        unsigned tag, type, count, value;
    };
    std::vector<Entry> entries{{256, 3, 1, 100}, {257, 3, 1, 50}, {271, 2, 5, 200},
                               {273, 4, 1, stripOffset}, {279, 4, 1, stripBytes}};
    if (privateTag)
        entries.push_back({50740, 1, 4, 0x01020304});
    Le16(s, (unsigned)entries.size());
    for (const Entry& e : entries) {
        Le16(s, e.tag);
        Le16(s, e.type);
        Le32(s, e.count);
        Le32(s, e.value);
    }
    Le32(s, 0);
    s.resize(200, '\0');
    s += std::string("SONY", 5);
    return s;
}

class RawFileTypes : public ::testing::Test {
protected:
    void SetUp() override { RegisterPictureMeasures(); }
    void TearDown() override { UnregisterPictureMeasures(); }

    CCr2FileType m_cr2;
    CCrwFileType m_crw;
    CDcrFileType m_dcr;
    CDngFileType m_dng;
    CKdcFileType m_kdc;
    CMrwFileType m_mrw;
    CNefFileType m_nef;
    COrfFileType m_orf;
    CPefFileType m_pef;
    CRafFileType m_raf;
    CSr2FileType m_sr2;
    CSrfFileType m_srf;
    CX3fFileType m_x3f;
};
}

TEST_F(RawFileTypes, TiffsTaggedByExiftoolTakeTheirMakersMember)
{
    if (!HaveTools("convert exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool missing";
    TempDir dir;
    const std::string base = dir.File("base.tif");
    ASSERT_EQ(RunTool("convert -seed 3 -size 64x48 plasma:fractal -compress none '" + base + "'"), 0);
    struct Row {
        const char* name;
        const char* tags;
        CFileTypeBase* member;
    } rows[] = {
        {"nikon.tif", "-Make=NIKON -Model='D70 test'", &m_nef},
        {"pentax.tif", "-Make=PENTAX", &m_pef},
        {"sony.tif", "-Make=SONY", &m_srf},
        {"olympus.tif", "-Make='OLYMPUS IMAGING CORP.'", &m_orf},
        {"canon.dng", "-Make=Canon -DNGVersion=1.4.0.0", &m_dng},
        {"other.dng", "-Make=Leica -DNGVersion=1.4.0.0", &m_dng},
        {"other.tif", "-Make=Acme", nullptr},
    };
    CFileTypeBase* members[] = {&m_nef, &m_pef, &m_srf, &m_sr2, &m_orf, &m_dng};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir.File(r.name);
        ASSERT_EQ(RunTool("cp '" + base + "' '" + path + "' && exiftool -q -overwrite_original " + r.tags + " '" +
                          path + "'"),
                  0);
        std::string bytes = ReadAll(path);
        for (CFileTypeBase* m : members) {
            Answer a = MatchOnMedium(*m, bytes);
            EXPECT_EQ(a.match, m == r.member ? 1 : 0) << m->GetExtension();
            if (m != r.member || !a.match)
                continue;
            if (m == &m_nef)
                EXPECT_EQ(a.size, 15728640u);
            else if (m == &m_orf)
                EXPECT_EQ(a.size, 64u * 48 * 2 + 16384);
            else if (m == &m_dng)
                EXPECT_EQ(a.size, std::string(r.name) == "canon.dng" ? 64u * 48 : 2u * 64 * 48 + 2097152);
            else {
                // The strips' end plus 1 %, and 1 MiB for SRF.
                ULONGLONG extra = m == &m_srf ? 1048576 : 0;
                EXPECT_GE(a.size, 64u * 48 * 3 + extra);
                EXPECT_LE(a.size, bytes.size() + bytes.size() / 100 + extra);
            }
        }
    }
    // A Sony head with and without its private-data tag (written here).
    std::string sr2 = SonyHead(true, 1000, 9000);
    Answer a = MatchOnMedium(m_sr2, sr2);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 9000u + 90);
    EXPECT_EQ(MatchOnMedium(m_srf, sr2).match, 0);
    std::string srf = SonyHead(false, 1000, 9000);
    a = MatchOnMedium(m_srf, srf);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 9090u + 1048576);
    EXPECT_EQ(MatchOnMedium(m_sr2, srf).match, 0);
}

TEST_F(RawFileTypes, HeadsWrittenFromTheirLayouts)
{
    // CR2: a TIFF head with "CR" 2 at 8; no strips: 15 MB.
    std::string cr2 = std::string("II*\0\x10\0\0\0CR\x02\0", 12) + std::string(4, '\0') + std::string(2, '\0');
    Answer a = MatchOnMedium(m_cr2, cr2);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 15728640u);
    // CRW: "HEAPCCDR" at 6.
    a = MatchOnMedium(m_crw, std::string("II\x1a\0\0\0HEAPCCDR", 14), 0);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 15728640u);
    // MRW: header block length at 4, sensor rows and columns at 24 and 26, date at 228.
    std::string mrw(512, '\0');
    memcpy(&mrw[0], "\0MRM", 4);
    mrw[6] = 0x01;    // block length 0x100
    memcpy(&mrw[8], "\0PRD", 4);
    mrw[24] = 0x00, mrw[25] = 100; // rows
    mrw[26] = 0x00, mrw[27] = 200; // columns
    memcpy(&mrw[228], "2004:05:06 07:08:09", 19);
    a = MatchOnMedium(m_mrw, mrw);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0x100u + 8 + 100 * 200 * 2);
    SYSTEMTIME date = {};
    EXPECT_EQ(m_mrw.GetDate(&date), 1);
    EXPECT_EQ(date.wYear, 2004);
    EXPECT_EQ(date.wMonth, 5);
    EXPECT_EQ(date.wDay, 6);
    EXPECT_EQ(date.wHour, 7);
    EXPECT_EQ(date.wMinute, 8);
    EXPECT_EQ(date.wSecond, 9);
    EXPECT_EQ(date.wDayOfWeek, 0);
    // RAF: two big-endian lengths at 100 and 104; date at 342.
    std::string raf(512, '\0');
    memcpy(&raf[0], "FUJIFILMCCD-RAW", 15);
    raf[102] = 0x10; // 0x1000
    raf[106] = 0x02; // 0x200
    memcpy(&raf[342], "2010:01:02 03:04:05", 19);
    a = MatchOnMedium(m_raf, raf);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0x1200u);
    EXPECT_EQ(MatchOnMedium(m_raf, raf, 0).size, 0u) << "without the measure flag";
    EXPECT_EQ(m_raf.GetDate(&date), 1);
    EXPECT_EQ(date.wYear, 2010);
    EXPECT_EQ(date.wSecond, 5);
    // KDC: the big-endian u64 at 4 below 5,242,880.
    for (unsigned value : {5242879u, 5242880u}) {
        std::string kdc(16, '\0');
        kdc[0] = 0x01, kdc[1] = 0x25;
        for (int i = 0; i < 4; ++i)
            kdc[8 + i] = (char)(value >> (24 - 8 * i));
        a = MatchOnMedium(m_kdc, kdc);
        EXPECT_EQ(a.match, value < 5242880 ? 1 : 0) << value;
        if (a.match)
            EXPECT_EQ(a.size, value);
    }
    // X3F: "SECd" at offset 100 gives 100 + one cluster + 256.
    std::string x3f(2048, '\0');
    memcpy(&x3f[0], "FOVb", 4);
    memcpy(&x3f[100], "SECd", 4);
    a = MatchOnMedium(m_x3f, x3f);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 100u + 512 + 256);
    x3f[100] = 'x';
    EXPECT_EQ(MatchOnMedium(m_x3f, x3f).match, 0);
    // DCR: the text ".DCR" within the first 128 KiB of a TIFF.
    std::string dcr(4096, '\0');
    memcpy(&dcr[0], "II*\0", 4);
    memcpy(&dcr[3000], ".DCR", 4);
    a = MatchOnMedium(m_dcr, dcr);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 15728640u);
    dcr[3000] = 'x';
    EXPECT_EQ(MatchOnMedium(m_dcr, dcr).match, 0);
    COrfFileType orf;
    EXPECT_EQ(orf.GetDate(&date), 0);
}

TEST_F(RawFileTypes, RawFilesOfTheFixtures)
{
    const std::string root = SharedFixtureDir() + "/real/raw/";
    struct Row {
        const char* name;
        CFileTypeBase* member;
        const char* make;
    } rows[] = {
        {"exiftool_CanonRaw.crw", &m_crw, "Canon"},
        {"exiftool_Nikon.nef", &m_nef, "NIKON"},
        {"exiftool_DNG.dng", &m_dng, "Canon"},
        // Panasonic's own TIFF variant (magic 0x55): no member takes it.
        {"exiftool_Panasonic.rw2", nullptr, "Panasonic"},
    };
    CFileTypeBase* members[] = {&m_crw, &m_nef, &m_dng, &m_cr2, &m_pef, &m_srf, &m_sr2, &m_orf, &m_raf, &m_mrw};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string bytes = ReadAll(root + r.name);
        if (bytes.empty())
            GTEST_SKIP() << "fixture missing";
        if (HaveTools("exiftool")) {
            std::string make = Capture("exiftool -s3 -Make '" + root + r.name + "'");
            EXPECT_NE(make.find(r.make), std::string::npos) << make;
        }
        for (CFileTypeBase* m : members) {
            Answer a = MatchOnMedium(*m, bytes);
            EXPECT_EQ(a.match, m == r.member ? 1 : 0) << m->GetExtension();
            if (m == r.member && m != &m_dng)
                EXPECT_EQ(a.size, 15728640u);
        }
    }
}
