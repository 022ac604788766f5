// The recognisers that stand in no list and are asked directly: AU and AIFF
// written by sox, FLV by ffmpeg, an EPS with the TIFF preview of
// ImageMagick, and heads written here from the formats' public descriptions
// where no packaged tool writes them (ring-tone and mobile formats, ".AI",
// ".Prs").
#include "filetypes/AiFileType.h"
#include "filetypes/AifFileType.h"
#include "filetypes/AlsFileType.h"
#include "filetypes/AmcFileType.h"
#include "filetypes/AuFileType.h"
#include "filetypes/DxmFileType.h"
#include "filetypes/EpsFileType.h"
#include "filetypes/FlvFileType.h"
#include "filetypes/MediaFileTypesTestSupport.h"
#include "filetypes/MelFileType.h"
#include "filetypes/MldFileType.h"
#include "filetypes/OmaFileType.h"
#include "filetypes/PmdFileType.h"
#include "filetypes/PrsFileType.h"
#include "filetypes/QcpFileType.h"
#include "filetypes/RngFileType.h"
#include "filetypes/SmdFileType.h"
#include "filetypes/SplFileType.h"

#include <gtest/gtest.h>

using namespace filetypetest;
using namespace mediatest;

namespace {
// Shifts the most significant byte out first: 2000, which is 0x7D0, becomes 00 00 07 D0. The
// explicit length of 4 keeps zero bytes in the string.
std::string Be32(DWORD v)
{
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i)
        s[(size_t)i] = (char)(v >> (24 - 8 * i));
    return s;
}

// The same with the least significant byte first: 4000, which is 0xFA0, becomes A0 0F 00 00.
std::string Le32(DWORD v)
{
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i)
        s[(size_t)i] = (char)(v >> (8 * i));
    return s;
}

// Brings a head to exactly n bytes, one 512-byte sector by default. A string longer than n would
// be cut, so heads built in steps must pass growing lengths.
std::string Pad(std::string s, size_t n = 512, char fill = '\0')
{
    s.resize(n, fill);
    return s;
}

// Each test gets a directory of its own, in which the tools write the files that are then read
// back.
class OutsideListFileTypes : public ::testing::Test {
protected:
    // The command has to write the file called name into m_dir. A failing tool is only recorded,
    // so the test goes on with whatever ReadAll returns.
    std::string Make(const std::string& name, const std::string& command)
    {
        EXPECT_EQ(RunTool(command), 0) << command;
        return ReadAll(m_dir.File(name));
    }
    // The quotes keep the path one word for the shell; a name with a single quote in it would end
    // them early.
    std::string Q(const std::string& name) { return "'" + m_dir.File(name) + "'"; }

    TempDir m_dir;
};
}

TEST_F(OutsideListFileTypes, SoxAndFfmpegFilesWithTheirStatedSizes)
{
    if (!HaveTools("sox ffmpeg"))
        GTEST_SKIP() << "sox or ffmpeg missing";
    CAuFileType au;
    CAifFileType aif;
    CFlvFileType flv;
    std::string snd = Make("a.au", "sox -n " + Q("a.au") + " synth 0.7 sine 440");
    // Bytes 6 and 7 are read below, so a missing or truncated file has to stop the test here.
    ASSERT_GT(snd.size(), 24u);
    Answer a = MatchOnMedium(au, snd);
    EXPECT_EQ(a.match, 1);
    // The big-endian field at 4 holds the offset of the sound data. Only its low two bytes are
    // used, which is enough while the header stays under 65,536 bytes; the rest of the file is
    // data.
    const DWORD dataSize = (DWORD)snd.size() - (DWORD)((BYTE)snd[7] | (BYTE)snd[6] << 8);
    EXPECT_EQ(a.size, dataSize + 1024) << "data size + 1,024";

    // sox writes its comment chunk before COMM unless the comment is empty.
    std::string aiff = Make("a.aiff", "sox -n --comment '' " + Q("a.aiff") + " synth 0.7 sine 440");
    a = MatchOnMedium(aif, aiff);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, aiff.size()) << "FORM length + 8";
    std::string commented = Make("c.aiff", "sox -n --comment 'a note' " + Q("c.aiff") + " synth 0.7 sine 440");
    // Offset 12 is the first chunk behind the 12-byte FORM header. Without this check the refusal
    // below could come from a file that has no comment chunk in front.
    ASSERT_EQ(commented.compare(12, 4, "COMT"), 0);
    EXPECT_EQ(MatchOnMedium(aif, commented).match, 0);

    // Flash video: "FLV", version 1 and the flags of a file with video only.
    const std::string ff = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 ";
    std::string video = Make("v.flv", ff + "-t 1 " + Q("v.flv"));
    a = MatchOnMedium(flv, video);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0u);
    std::string both = Make("b.flv", ff + "-f lavfi -i sine -t 1 " + Q("b.flv"));
    // Makes sure ffmpeg really wrote both streams: 0x04 stands for audio and 0x01 for video.
    ASSERT_EQ((BYTE)both[4], 0x05);
    EXPECT_EQ(MatchOnMedium(flv, both).match, 0) << "audio and video flags";
}

TEST_F(OutsideListFileTypes, EpsWithATiffPreviewAndIllustratorHeads)
{
    if (!HaveTools("convert pnmtops"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    // The PostScript by pnmtops, the TIFF preview by ImageMagick, joined
    // behind the 30-byte binary header of a preview EPS (written here).
    ASSERT_EQ(RunTool("convert -size 40x30 xc:red " + Q("a.ppm") + " && convert " + Q("a.ppm") + " " + Q("a.tif") +
                      " && pnmtops -noturn " + Q("a.ppm") + " > " + Q("a.ps") + " 2>/dev/null"),
              0);
    std::string ps = ReadAll(m_dir.File("a.ps"));
    std::string tif = ReadAll(m_dir.File("a.tif"));
    // The second row below swaps this first line for one without "EPS", so the line has to carry
    // the word to begin with.
    ASSERT_EQ(ps.compare(0, 18, "%!PS-Adobe-3.0 EPS"), 0);
    // Four magic bytes, six 32-bit fields and FF FF make the 30 bytes of the header. The text
    // therefore starts at 30 and the TIFF right behind it: a text of 1,000 bytes puts the TIFF at
    // 1,030.
    auto eps = [&](const std::string& text) {
        return std::string("\xC5\xD0\xD3\xC6", 4) + Le32(30) + Le32((DWORD)text.size()) + Le32(0) + Le32(0) +
               Le32(30 + (DWORD)text.size()) + Le32((DWORD)tif.size()) + "\xFF\xFF" + text + tif;
    };
    CEpsFileType type;
    CAiFileType ai;
    // The rows point to the recognisers above and do not own them. In the last row the explicit
    // length of 27 (15 for the first line, 1 for the NUL, 11 for the name) keeps the text behind
    // the NUL, which a plain literal would lose.
    struct Row {
        const char* what;
        CFileTypeBase* type;
        std::string bytes;
        int match;
    } rows[] = {
        {"preview EPS", &type, eps(ps), 1},
        {"preview of plain PostScript", &type, eps("%!PS-Adobe-3.0\n" + ps.substr(ps.find('\n') + 1)), 0},
        {"text EPS without the binary header", &type, ps, 0},
        {"PostScript by Illustrator", &ai, Pad("%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n"), 1},
        {"PDF 1.4 by Illustrator", &ai, Pad("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj <</Creator (Illustrator)>>"), 1},
        {"PDF 1.5 by Illustrator", &ai, Pad("%PDF-1.5\n1 0 obj <</Creator (Illustrator)>>"), 0},
        {"PostScript by pnmtops", &ai, ps, 0},
        {"the name behind a NUL", &ai, Pad(std::string("%!PS-Adobe-3.0\n\0Illustrator", 27)), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Answer a = MatchOnMedium(*r.type, r.bytes);
        EXPECT_EQ(a.match, r.match);
        // Size 0 is expected of accepted and refused rows alike, so these two types state no
        // length here.
        EXPECT_EQ(a.size, 0u);
    }
}

TEST_F(OutsideListFileTypes, MobileAndRingToneHeads)
{
    // Heads written here from the formats' public descriptions.
    CSmdFileType smd;
    CRngFileType rng;
    CQcpFileType qcp;
    CPmdFileType pmd;
    COmaFileType oma;
    CMldFileType mld;
    CDxmFileType dxm;
    CAmcFileType amc;
    CSplFileType spl;
    CAlsFileType als;
    // The codec name lands at offset 40: 20 bytes of RIFF and fmt fields, then 20 filler bytes.
    // The accepted row expects the RIFF length plus its 8-byte chunk header, 4000 + 8 = 4008.
    std::string qcelp = "RIFF" + Le32(4000) + "QLCMfmt " + Le32(150) + std::string(20, '\x01') + "Qcelp 13K";
    // Differs from the head above in the codec name alone, so a refusal can only be due to that
    // name.
    std::string qcelpOther = "RIFF" + Le32(4000) + "QLCMfmt " + Le32(150) + std::string(20, '\x01') + "EVRC";
    // The length of 4 is needed because the literal begins with NUL bytes. The accepted row puts
    // 40 zero bytes in front of this head, while the mp42 row starts at 0.
    std::string amcHead = std::string("\0\0\0\x18", 4) + "ftypisom" + Le32(0) + "mp41";
    // Sizes follow from the length fields: pmd and mld add 8 for tag and length (2000 gives 2008),
    // and dxm adds 512 to the value at offset 150, behind 8 + 142 bytes. The short oma row lacks
    // one zero, which moves its 0x10 from byte 17 to byte 16.
    struct Row {
        const char* what;
        CFileTypeBase* type;
        std::string head;
        int match;
        DWORD size;
        const char* name;
    } rows[] = {
        {"smd after text", &smd, Pad("title text \x1B$D!\x80\x01"), 1, 0, ""},
        {"smd at 0", &smd, Pad("\x1B$D!"), 1, 0, ""},
        {"smd after 0x80", &smd, Pad("title \x80 \x1B$D!"), 0, 0, ""},
        {"smd after a tab", &smd, Pad("title\t\x1B$D!"), 0, 0, ""},
        {"rng", &rng, Pad(std::string("\x00\x02\xFC\x09\x40\x10", 6)), 1, 0, ""},
        {"rng of another kind", &rng, Pad(std::string("\x00\x02\xFC\x09\x41", 5)), 0, 0, ""},
        {"qcp", &qcp, Pad(qcelp), 1, 4008, ""},
        {"qcp of another codec", &qcp, Pad(qcelpOther), 0, 0, ""},
        {"pmd with sorc", &pmd, Pad("cmid" + Be32(2000) + "\x01\x02\x03\x04\x05sorc"), 1, 2008, ""},
        {"pmd with note", &pmd, Pad("cmid" + Be32(100) + "\x01\x02\x03\x04\x05note"), 1, 108, ""},
        {"pmd with trak", &pmd, Pad("cmid" + Be32(100) + "\x01\x02\x03\x04\x05trak"), 0, 0, ""},
        {"oma", &oma, Pad(std::string("ea3\x03\0\0\0\0\x17\x76TIT2\0\0\0\x10", 18)), 1, 0, ""},
        {"oma with a short title frame", &oma, Pad(std::string("ea3\x03\0\0\0\0\x17\x76TIT2\0\0\x10", 17)), 0, 0, ""},
        {"mld", &mld, Pad("melo" + Be32(3000) + "\x01\x02\x03\x04\x05sorc"), 1, 3008, ""},
        {"mld with note", &mld, Pad("melo" + Be32(3000) + "\x01\x02\x03\x04\x05note"), 0, 0, ""},
        {"dxm", &dxm, Pad(std::string("MCDF\0\0\0\0", 8) + std::string(142, '\x01') + Be32(4096)), 1, 4096 + 512, ""},
        {"dxm with a version", &dxm, Pad(std::string("MCDF\0\0\0\x01", 8)), 0, 0, ""},
        {"amc", &amc, Pad(std::string(40, '\0') + amcHead), 1, 0, ""},
        {"amc of mp42", &amc, Pad(std::string("\0\0\0\x18", 4) + "ftypisom" + Le32(0) + "mp42"), 0, 0, ""},
        {"spl", &spl, Pad("FWS\x01\x10\x20"), 1, 0, ""},
        {"swf of version 6", &spl, Pad("FWS\x06"), 0, 0, ""},
        {"als with its name", &als, Pad("\xE1\xF0My tune\xFD\xF1\x01\x02"), 1, 0, "My tune.ALS"},
        {"als without the marker", &als, Pad("\xE1\xF0My tune"), 0, 0, ""},
        {"als with the marker at once", &als, Pad("\xE1\xF0\xFD\xF1"), 1, 0, ".ALS"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Answer a = MatchOnMedium(*r.type, r.head);
        EXPECT_EQ(a.match, r.match);
        // Refused rows are judged by the match alone; their size and name columns are mere
        // placeholders.
        if (r.match) {
            EXPECT_EQ(a.size, r.size);
            EXPECT_EQ(a.name, r.name);
        }
    }
}

// Each expected size is the text run of the first sector plus that of the following bytes, even
// where the first run ends early.
TEST_F(OutsideListFileTypes, MelodyTextRunReadsTheSecondSectorAlways)
{
    CMelFileType mel;
    const std::string start = "<MEL=0,";
    // In the second row the 7 bytes of the start and 13 letters give 20, and "ninechars" adds 9,
    // hence 29. The third row's 513 counts the whole first sector, its 0x08 included, and the 0x7F
    // behind it; 0x80 ends the run.
    struct Row {
        const char* what;
        std::string bytes;
        DWORD size;
    } rows[] = {
        // A first sector of text, 10 text bytes, a control byte.
        {"S + 10", Pad(start, 512, 'a') + "0123456789\x01" + std::string(600, 'b'), 512 + 10},
        // 20 text bytes, then the second sector's text run counts as well.
        {"20 + n", Pad(start + "abcdefghijklm\x02", 512, '\x02') + "ninechars\x03", 20 + 9},
        {"tabs and line ends count as text", Pad(start + "a\tb\r\nc\x08", 512, 'x') + "\x7F\x80", 512 + 1},
        {"three sectors of text", std::string(1536, 'y').replace(0, 7, start) + "\x05", 1536},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Layout l;
        // 0x01 is also the control byte that ends the run in the first row.
        l.junk = 0x01;
        Answer a = MatchOnMedium(mel, r.bytes, l);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, r.size);
    }
    // One digit differs from the accepted start, so the 0 after "MEL=" is part of the signature.
    EXPECT_EQ(MatchOnMedium(mel, Pad("<MEL=1,")).match, 0);
}

// The type is accepted in every row; measure and the option decide only whether size and name are
// given.
TEST_F(OutsideListFileTypes, PrsNameAndSizeFollowTheMailMeasureOption)
{
    CPrsFileType prs;
    // Puts the value 1 at offsets 0 and 122 and the name at 284, zero-filled up to 1,024 so that
    // the name ends in a NUL. The filler 0x07 keeps the gaps from passing for zeros.
    auto head = [](const std::string& name) {
        std::string s = Pad(Le32(1), 122, '\x07') + Le32(1);
        s = Pad(s, 284, '\x07') + name;
        return Pad(s, 1024, '\0');
    };
    // The measured size is a fixed 100 * 1,024 = 102,400. "slides99" keeps six characters before
    // ".prs" is added, and an empty name stays empty without an extension.
    struct Row {
        const char* what;
        std::string bytes;
        DWORD skipMail;
        int measure;
        DWORD size;
        const char* name;
    } rows[] = {
        {"a name", head("deck1"), 0, 1, 102400, "deck1.prs"},
        {"a name of six letters cut at six", head("slides99"), 0, 1, 102400, "slides.prs"},
        {"an empty name", head(""), 0, 1, 102400, ""},
        {"not measured", head("deck1"), 0, 0, 0, ""},
        {"mail sizes skipped", head("deck1"), 1, 1, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MemoryMedium m(8);
        m.Put(0, r.bytes);
        // Entry 3 is the option that turns off size and name for this type; it has to be set
        // before Match is called.
        m.doc.m_recogniserOptions[3] = r.skipMail;
        BYTE header[FILETYPE_HEADER_BYTES];
        HeaderOf(r.bytes, header);
        // Zeroed so that a name Match leaves alone compares equal to "".
        char name[FILETYPE_NAME_BYTES] = {};
        DWORD size = 0;
        EXPECT_EQ(prs.Match(&m.doc, nullptr, 0, 0, header, &size, r.measure, name), 1);
        EXPECT_EQ(size, r.size);
        EXPECT_STREQ(name, r.name);
    }
    std::string other = head("x");
    // Changes the second marker from 1 to 2 and nothing else.
    other[122] = 2;
    BYTE header[FILETYPE_HEADER_BYTES];
    HeaderOf(other, header);
    DWORD size = 0;
    // Document and name are null, so the refusal has to come from the header without using either.
    EXPECT_EQ(prs.Match(nullptr, nullptr, 0, 0, header, &size, 1, nullptr), 0);
}
