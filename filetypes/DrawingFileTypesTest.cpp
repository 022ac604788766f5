// The DWG and DXF recognisers and the drawing length scanner. DXF drawings
// are written by python3-ezdxf (releases 12 and 2000, with CR LF line ends
// as CAD programs write them). No Debian package writes DWG: those drawings
// are built here from the published layout of the format (release 12
// sections and tables, the release 13/14 preview block and its sentinels).
#include "engine/EntryReader.h"
#include "filetypes/DwgFileType.h"
#include "filetypes/DwgLengthScanner.h"
#include "filetypes/DxfFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/Ole2Probe.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>

using namespace filetypetest;

namespace {
const BYTE kStartSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                 0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
const BYTE kEndSentinel[16] = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                               0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};

// Little-endian writer of a drawing built by the test.
struct Bytes {
    std::string s;
    void U8(unsigned v) { s += (char)(v & 0xFF); }
    void U16(unsigned v) { U8(v), U8(v >> 8); }
    void U32(unsigned long v) { U16((unsigned)(v & 0xFFFF)), U16((unsigned)(v >> 16)); }
    void Zeros(size_t n) { s.append(n, '\0'); }
    void To(size_t at) { s.resize(std::max(s.size(), at), '\0'); }
    void Raw(const void* p, size_t n) { s.append((const char*)p, n); }
    void Put32(size_t at, unsigned long v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
    }
    size_t Size() const { return s.size(); }
};

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out)
        c = (char)(random() % 255 + 1);
    return out;
}

// A release 13/14 drawing: version text, maintenance byte, the preview
// block with its sentinels, then data up to a byte that ends in a block with
// a zero tail. imageSize is what the size field says; dataAfter how many
// non-zero bytes follow the end sentinel.
struct Release13 {
    const char* version = "AC1014";
    unsigned long imageOffset = 0x200;
    unsigned long imageSize = 0x300;
    bool endSentinel = true;
    size_t dataAfter = 700;
};

std::string BuildRelease13(const Release13& d, size_t* endSentinelEnd)
{
    Bytes b;
    b.Raw(d.version, 6);
    b.Zeros(6);
    b.U8(3);
    b.U32(d.imageOffset);
    b.s += RandomBytes(d.imageOffset - b.Size(), 1);
    b.Raw(kStartSentinel, 16);
    b.U32(d.imageSize);
    size_t image = d.imageSize <= 0x200000 ? d.imageSize : 0x400;
    b.s += RandomBytes(image, 2);
    if (d.endSentinel)
        b.Raw(kEndSentinel, 16);
    else
        b.s += RandomBytes(16, 3);
    *endSentinelEnd = b.Size();
    b.s += RandomBytes(d.dataAfter, 4);
    b.To((b.Size() + 511) / 512 * 512 + 1024);
    return b.s;
}

// A release 12 drawing walked to its end: entities, ten tables (LAYER with
// one entry, the others empty) and an empty block section. layerSize and
// layerCount are the LAYER descriptor's; textLength the length field of a
// text entity of type textType; layerStart, when set, the LAYER table's start.
struct Release12 {
    unsigned layerSize = 40;
    unsigned long layerCount = 1;
    unsigned textType = 7;
    unsigned textLength = 5;
    unsigned long layerStart = 0;
};

struct Release12Layout {
    std::string bytes;
    size_t end = 0;           // where the complete walk ends
    size_t layerTableAt = 0;  // the position as the LAYER table's walk begins
    size_t textLengthEnd = 0; // the position behind the text's length field
};

Release12Layout BuildRelease12(const Release12& d)
{
    Bytes b;
    b.Raw("AC1009", 6);
    b.Zeros(6);
    b.U8(1), b.U16(0), b.U16(0), b.U16(0), b.U8(1);
    size_t sections = b.Size();
    b.Zeros(24);
    size_t descriptors = b.Size();
    b.Zeros(50);
    b.To(1007);
    b.Zeros(10);
    b.To(1280);
    b.Zeros(10 + 8 + 10 + 6 + 10);
    b.To(1695);
    b.Zeros(10 + 38);
    // Entities: a line of two 3-D points, then a text.
    size_t entityStart = b.Size();
    b.U8(1), b.U8(0), b.U16(58), b.U16(0), b.U16(0);
    for (int i = 0; i < 6; ++i)
        b.Raw("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8);
    b.U16(0xBEEF);
    size_t text = b.Size();
    b.U8(d.textType), b.U8(0);
    size_t textEntityLength = 8 + 16 + (d.textType == 7 ? 4 : 0) + 2 + d.textLength + 2;
    b.U16((unsigned)std::min<size_t>(textEntityLength, 0xFFFF)), b.U16(0), b.U16(0);
    b.Zeros(16);
    if (d.textType == 7)
        b.U32(0);
    b.U16(d.textLength);
    Release12Layout out;
    out.textLengthEnd = b.Size();
    b.s += std::string(d.textLength, 'T');
    b.U16(0xBEEF);
    (void)text;
    size_t entityEnd = b.Size() + 32;
    b.Zeros(32);
    b.Zeros(19);
    // BLOCK: empty, then LAYER with its entry.
    b.Zeros(32);
    out.layerTableAt = b.Size();
    size_t layerStart = b.Size();
    b.U8(0);
    std::string name = "LAYER0";
    name.resize(32, '\0');
    b.s += name;
    b.U16(7), b.U16(1), b.U16(0);
    b.To(layerStart + d.layerSize);
    b.Zeros(32);
    // STYLE to P13: empty.
    for (int t = 0; t < 8; ++t)
        b.Zeros(32);
    size_t blockStart = b.Size();
    b.Zeros(32);
    size_t blockEnd = b.Size();
    b.Zeros(36 + 16 + 12 + 100 + 4);
    out.end = b.Size() + 18;
    b.Zeros(18);
    b.To(b.Size() + 512);

    b.Put32(sections, (unsigned long)entityStart);
    b.Put32(sections + 4, (unsigned long)entityEnd);
    b.Put32(sections + 8, (unsigned long)blockStart);
    b.Put32(sections + 16, (unsigned long)blockEnd);
    // LAYER is the second of the five descriptors at 44.
    size_t layer = descriptors + 10;
    b.s[layer] = (char)(d.layerSize & 0xFF);
    b.s[layer + 1] = (char)(d.layerSize >> 8);
    b.Put32(layer + 2, d.layerCount);
    b.Put32(layer + 6, d.layerStart ? d.layerStart : (unsigned long)layerStart);
    out.bytes = b.s;
    return out;
}

struct Scanned {
    int complete = -1;
    ULONGLONG length = 0;
    int matched = 0;
    DWORD size = 0;
};

// The scanner over the bytes as a found item, and the DWG recogniser's
// measured match, on a medium of the given file system.
Scanned ScanDrawing(const std::string& bytes, int fsCode)
{
    MemoryMedium m(bytes.size() / 512 + 8);
    m.volume.m_fsCode = fsCode;
    m.Put(0, bytes);
    Scanned out;
    CEntryReader reader(&m.volume);
    EXPECT_TRUE(reader.OpenAtCluster(bytes.size(), 0, 0));
    CDwgLengthScanner scanner;
    out.complete = scanner.Scan(&reader, &out.length);
    reader.Close();
    CDwgFileType dwg;
    char name[FILETYPE_NAME_BYTES] = {};
    out.matched = dwg.Match(&m.doc, nullptr, 0, 0, (const BYTE*)bytes.data(), &out.size, 1, name);
    return out;
}

DWORD MeasureDxf(const std::string& bytes, int* matched)
{
    MemoryMedium m(bytes.size() / 512 + 8);
    m.Put(0, bytes);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min(bytes.size(), sizeof header));
    CDxfFileType dxf;
    DWORD size = 0xDEAD;
    *matched = dxf.Match(&m.doc, nullptr, 0, 0, header, &size, 1, nullptr);
    return size;
}

bool HaveEzdxf()
{
    return RunTool("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") == 0;
}

// A drawing with a few entities written by ezdxf; crlf chooses the line ends.
std::string WriteDxf(const TempDir& dir, const std::string& release, bool crlf)
{
    std::string path = dir.File(release + (crlf ? "-crlf" : "-lf") + ".dxf");
    std::string script = "import ezdxf, sys\n"
                         "doc = ezdxf.new(sys.argv[1])\n"
                         "msp = doc.modelspace()\n"
                         "doc.layers.add('WALLS', color=3)\n"
                         "for i in range(40):\n"
                         "    msp.add_line((i, 0), (i, 10), dxfattribs={'layer': 'WALLS'})\n"
                         "msp.add_circle((5, 5), 3)\n"
                         "msp.add_text('drawing text')\n"
                         "nl = '\\r\\n' if sys.argv[3] == '1' else '\\n'\n"
                         "with open(sys.argv[2], 'wt', newline=nl, encoding='cp1252') as f:\n"
                         "    doc.write(f)\n";
    std::string scriptPath = dir.File("write-dxf.py");
    WriteHostFile(scriptPath, script);
    if (RunTool("/usr/bin/python3 '" + scriptPath + "' " + release + " '" + path + "' " + (crlf ? "1" : "0")) != 0)
        return "";
    return ReadHostFile(path);
}
}

TEST(DrawingFileTypes, Release13And14DrawingsEndBehindTheirPreviewBlock)
{
    struct Case {
        const char* what;
        Release13 drawing;
        int fsCode;
        int complete;
        enum { TO_ZERO_TAIL, NOTHING, BEHIND_SIZE_FIELD } length;
    } cases[] = {
        {"release 14 on NTFS: to the zero-padded end", {"AC1014"}, FS_NTFS, 1, Case::TO_ZERO_TAIL},
        {"release 13 on NTFS", {"AC1012"}, FS_NTFS, 1, Case::TO_ZERO_TAIL},
        {"elsewhere no zero-padded end is sought", {"AC1014"}, FS_NONE, 1, Case::NOTHING},
        {"image size 0x200001", {"AC1014", 0x200, 0x200001}, FS_NTFS, 0, Case::NOTHING},
        {"image size 0x200000 is still read", {"AC1014", 0x200, 0x200000}, FS_NTFS, 1, Case::TO_ZERO_TAIL},
        {"image offset above 0x200000", {"AC1014", 0x200001}, FS_NTFS, 0, Case::NOTHING},
        {"no end sentinel", {"AC1012", 0x200, 0x300, false}, FS_NTFS, 0, Case::BEHIND_SIZE_FIELD},
        {"release 2000", {"AC1015"}, FS_NTFS, 0, Case::NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t sentinelEnd = 0;
        std::string bytes = BuildRelease13(c.drawing, &sentinelEnd);
        Scanned s = ScanDrawing(bytes, c.fsCode);
        EXPECT_EQ(s.complete, c.complete);
        ULONGLONG expected = 0;
        if (c.length == Case::TO_ZERO_TAIL)
            expected = sentinelEnd + c.drawing.dataAfter;
        else if (c.length == Case::BEHIND_SIZE_FIELD)
            expected = c.drawing.imageOffset + 16 + 4;
        EXPECT_EQ(s.length, expected);
        // The header test passes whatever the walk found; the size is its length.
        EXPECT_EQ(s.matched, 1);
        EXPECT_EQ(s.size, (DWORD)expected);
    }
}

TEST(DrawingFileTypes, Release12DrawingsAreWalkedThroughTheirSectionsAndTables)
{
    struct Case {
        const char* what;
        Release12 drawing;
        int complete;
        enum { END, LAYER_TABLE, TEXT_LENGTH } length;
    } cases[] = {
        {"complete", {}, 1, Case::END},
        {"a text entity of 1,024 bytes", {40, 1, 7, 1024}, 1, Case::END},
        {"LAYER entry size 30 below its count 40", {30, 40}, 0, Case::LAYER_TABLE},
        {"LAYER entry size 40 with count 40 is walked", {40, 40}, 1, Case::END},
        {"a name text of 1,024 bytes", {40, 1, 12, 1024}, 0, Case::TEXT_LENGTH},
        {"a name text of 1,023 bytes", {40, 1, 12, 1023}, 1, Case::END},
        {"a LAYER table starting near 4 GiB", {40, 1, 7, 5, 0xFFFFFF00ul}, 0, Case::LAYER_TABLE},
        {"a LAYER table running past 16 MiB", {40, 2, 7, 5, 0xFFFFE0ul}, 0, Case::LAYER_TABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Release12Layout layout = BuildRelease12(c.drawing);
        Scanned s = ScanDrawing(layout.bytes, FS_NONE);
        size_t expected = c.length == Case::END           ? layout.end
                          : c.length == Case::LAYER_TABLE ? layout.layerTableAt
                                                          : layout.textLengthEnd;
        EXPECT_EQ(s.complete, c.complete);
        EXPECT_EQ(s.length, expected);
        EXPECT_EQ(s.matched, 1);
        EXPECT_EQ(s.size, (DWORD)expected);
    }
}

TEST(DrawingFileTypes, DwgHeadersAndMeasureFlag)
{
    MemoryMedium m(16);
    CDwgFileType dwg;
    struct Case {
        std::string head;
        int matched;
    } cases[] = {
        {std::string("\x00\x06\x82\x0C\x89\x01\x23\x86", 8), 1},
        {"AC1009", 1},
        {"AC1015", 1},
        {"AC2018", 0},
        {"ac1014", 0},
        {std::string("\x00\x06\x82\x0C\x89\x01\x23\x87", 8), 0},
    };
    for (const Case& c : cases) {
        BYTE header[FILETYPE_HEADER_BYTES] = {};
        memcpy(header, c.head.data(), c.head.size());
        DWORD size = 77;
        EXPECT_EQ(dwg.Match(&m.doc, nullptr, 0, 0, header, &size, 0, nullptr), c.matched) << c.head;
        if (c.matched) {
            EXPECT_EQ(size, 0u) << "without the measure flag";
        }
    }
    // An "AC10" drawing whose walk finds nothing still matches, with the default size.
    std::string bytes = "AC1099" + std::string(600, 'x');
    Scanned s = ScanDrawing(bytes, FS_NONE);
    EXPECT_EQ(s.matched, 1);
    EXPECT_EQ(s.size, 0u);
}

TEST(DrawingFileTypes, DwgClusterChainIsCutAtTheDrawingsEnd)
{
    // A release 14 drawing of random-looking data, followed by more such data.
    Release13 d;
    d.imageSize = 0x1200;
    d.dataAfter = 3000;
    size_t sentinelEnd = 0;
    std::string bytes = BuildRelease13(d, &sentinelEnd);
    ULONGLONG end = sentinelEnd + d.dataAfter;
    bytes.resize((size_t)end);
    ASSERT_LT(end % 512, 495u) << "the block of the last byte ends in zeros";
    bytes += std::string(512 - bytes.size() % 512, '\0');
    bytes += RandomBytes(20 * 512, 9);
    MemoryMedium m(bytes.size() / 512 + 4);
    m.volume.m_fsCode = FS_NTFS;
    m.Put(0, bytes);
    ASSERT_EQ(m.registry.RebuildTypeList(m.doc), 1);
    int count = (int)(bytes.size() / 512);
    std::vector<DWORD> clusters(count);
    for (int i = 0; i < count; ++i)
        clusters[i] = (DWORD)i;
    CFileRecord record;
    record.m_size = bytes.size();
    CEntryReader reader(&m.volume);
    ASSERT_TRUE(reader.OpenAtCluster(bytes.size(), 0, 0));
    CDwgFileType dwg;
    int last = dwg.FindLastCluster(&m.doc, 0, &reader, &record, 0, count, clusters.data(), 0);
    // The cluster that holds the last byte, and one more for a complete walk.
    EXPECT_EQ(last, (int)((end - 1) / 512 + 1) - 1);
    reader.Close();
}

TEST(DrawingFileTypes, DxfOfEzdxfIsMeasuredToItsEofLine)
{
    if (!HaveEzdxf())
        GTEST_SKIP() << "python3-ezdxf missing";
    TempDir dir;
    for (const char* release : {"R12", "R2000"}) {
        SCOPED_TRACE(release);
        std::string dxf = WriteDxf(dir, release, true);
        ASSERT_FALSE(dxf.empty());
        int matched = 0;
        EXPECT_EQ(MeasureDxf(dxf, &matched), (DWORD)dxf.size());
        EXPECT_EQ(matched, 1);
        // Data behind the drawing is not counted.
        matched = 0;
        EXPECT_EQ(MeasureDxf(dxf + std::string(3000, 'Z'), &matched), (DWORD)dxf.size());
        // The registry types it too.
        MemoryMedium m(dxf.size() / 512 + 8);
        m.Put(0, dxf);
        ASSERT_EQ(m.registry.RebuildTypeList(m.doc), 1);
        BYTE header[FILETYPE_HEADER_BYTES] = {};
        memcpy(header, dxf.data(), sizeof header);
        DWORD size = 0;
        char name[FILETYPE_NAME_BYTES] = {};
        int type = m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header, &size, 1, name);
        ASSERT_GE(type, 0);
        EXPECT_STREQ(m.registry.GetType(&m.doc, type)->GetExtension(), ".DXF");
        EXPECT_EQ(size, (DWORD)dxf.size());
        // Lines ended by LF alone do not pass the header test.
        std::string lf = WriteDxf(dir, release, false);
        ASSERT_FALSE(lf.empty());
        MeasureDxf(lf, &matched);
        EXPECT_EQ(matched, 0);
    }
}

TEST(DrawingFileTypes, DxfWithoutEofOrWithLongLinesGivesTheDefaultSize)
{
    const std::string head = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n";
    std::string noEof = head;
    while (noEof.size() <= 0x100000)
        noEof += "  0\r\nLINE\r\n  8\r\nWALLS\r\n";
    noEof += "  0\r\nEOF\r\n";
    std::string endsAtTheLimit = head;
    while (endsAtTheLimit.size() + 10 < 0x100000 - 40)
        endsAtTheLimit += "999\r\nc\r\n";
    endsAtTheLimit += "  0\r\nEOF\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        DWORD size;
    } cases[] = {
        {"no EOF within 1 MiB", noEof, 0},
        {"EOF just inside 1 MiB", endsAtTheLimit, (DWORD)endsAtTheLimit.size()},
        {"a line of 300 characters", head + "999\r\n" + std::string(300, 'a') + "\r\n  0\r\nEOF\r\n", 0},
        {"a line of 255 characters", head + "999\r\n" + std::string(255, 'a') + "\r\n  0\r\nEOF\r\n",
         (DWORD)(head.size() + 5 + 257 + 10)},
        {"a line of 256 characters", head + "999\r\n" + std::string(256, 'a') + "\r\n  0\r\nEOF\r\n", 0},
        {"a cut drawing", head + "  0\r\nENDSEC\r\n", 0},
        {"a CR alone does not end a line", head + "999\r\na\rb\r\n  0\r\nEOF\r\n", (DWORD)(head.size() + 5 + 5 + 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int matched = 0;
        EXPECT_EQ(MeasureDxf(c.bytes, &matched), c.size);
        EXPECT_EQ(matched, 1);
    }
    int matched = 1;
    MeasureDxf("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n", &matched);
    EXPECT_EQ(matched, 0);
}

TEST(DrawingFileTypes, IdentifyAgreesWithFidentifyAndFileOnDrawingsAndOfficeDocuments)
{
    if (!HaveEzdxf() || RunTool("command -v fidentify >/dev/null && command -v file >/dev/null") != 0)
        GTEST_SKIP() << "python3-ezdxf, fidentify or file missing";
    std::string office = OfficeDocumentsDir();
    ASSERT_FALSE(office.empty());
    TempDir dir;
    std::vector<std::string> names;
    for (const char* release : {"R12", "R2000"}) {
        std::string dxf = WriteDxf(dir, release, true);
        ASSERT_FALSE(dxf.empty());
        names.push_back(dir.File(std::string(release) + "-crlf.dxf"));
    }
    for (const char* f : {"letter.doc", "mid.xls", "big.xls", "slides.ppt", "letter.docx", "sheet.xlsx",
                          "slides.pptx", "hint.docx", "hint.xlsx", "hint.pptx"}) {
        ASSERT_EQ(RunTool("cp '" + office + "/" + f + "' '" + dir.Path() + "/'"), 0);
        names.push_back(dir.File(f));
    }
    // The scan reads whole sectors: each file is padded to one, as on a disk.
    std::string command = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe identify";
    std::map<std::string, size_t> lengths;
    for (const std::string& name : names) {
        std::string bytes = ReadHostFile(name);
        lengths[name] = bytes.size();
        bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
        ASSERT_TRUE(WriteHostFile(name, bytes));
        command += " '" + name + "'";
    }
    int status = 0;
    std::string out = Capture(command, &status);
    ASSERT_EQ(status, 0) << out;
    const std::map<std::string, std::string> peerNames = {{"dxf", ".DXF"},   {"doc", ".DOC"},   {"xls", ".XLS"},
                                                          {"ppt", ".PPT"},   {"docx", ".DOCX"}, {"xlsx", ".XLSX"},
                                                          {"pptx", ".PPTX"}, {"zip", ".ZIP"}};
    const std::map<std::string, std::vector<std::string>> mime = {
        {"image/vnd.dxf", {".DXF"}},
        {"application/msword", {".DOC"}},
        {"application/vnd.ms-excel", {".XLS"}},
        {"application/vnd.ms-powerpoint", {".PPT"}},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", {".DOCX", ".ZIP"}},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {".XLSX", ".ZIP"}},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", {".PPTX", ".ZIP"}}};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        size_t at = out.find(name + "\t");
        ASSERT_NE(at, std::string::npos) << out;
        std::vector<std::string> fields;
        std::stringstream line(out.substr(at, out.find('\n', at) - at));
        for (std::string part; std::getline(line, part, '\t');)
            fields.push_back(part);
        ASSERT_GE(fields.size(), 5u);
        const std::string& ours = fields[2];
        std::string answer = Capture("fidentify '" + name + "'");
        std::string kind = answer.substr(answer.rfind(' ') + 1);
        while (!kind.empty() && kind.back() == '\n')
            kind.pop_back();
        auto peer = peerNames.find(kind);
        ASSERT_NE(peer, peerNames.end()) << kind;
        // fidentify stops at the zip header of a package that does not
        // begin with the Office growth hint; the member names type it here.
        bool package = kind == "zip" && (ours == ".DOCX" || ours == ".XLSX" || ours == ".PPTX");
        EXPECT_TRUE(ours == peer->second || package) << "fidentify says " << kind << ", ours " << ours;
        std::string type = Capture("file -b --mime-type '" + name + "'");
        while (!type.empty() && type.back() == '\n')
            type.pop_back();
        auto m = mime.find(type);
        ASSERT_NE(m, mime.end()) << type;
        EXPECT_NE(std::find(m->second.begin(), m->second.end(), ours), m->second.end()) << type;
        // Drawings are measured to their last line.
        if (ours == ".DXF") {
            EXPECT_EQ(fields[3], std::to_string(lengths[name]));
        }
    }
}
