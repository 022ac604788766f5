// The Word document repair: LibreOffice documents and damaged copies of them
// are rebuilt and salvaged, the outputs read back with antiword, LibreOffice,
// xlrd, olefile, pngcheck and djpeg; the text splitting on hand-made bytes;
// the real samples and their damaged copies.
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "office/Ole2Reader.h"
#include "office/WordPptTestSupport.h"
#include "platform/win32/StructuredStorage.h"

#include <cstring>

using namespace wordppttest;

namespace {

std::string StreamBytes(const OleReading& r, const std::string& path)
{
    for (const OleStream& s : r.streams)
        if (s.path == path)
            return s.bytes;
    return std::string();
}

std::string XlrdRows(const std::string& path)
{
    return Output("/usr/bin/python3 -c \"import xlrd, sys; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                  "print([s.row_values(i) for i in range(s.nrows)])\" '" +
                  path + "' 2>&1");
}
}

TEST(WordRepair, LibreOfficeDocumentsAreRebuiltAndSalvaged)
{
    if (!HaveLibreOffice() || !HaveTools("antiword pngcheck djpeg") ||
        RunTool("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
        GTEST_SKIP() << "soffice, cjpeg, olefile, antiword, pngcheck, djpeg or xlrd missing";
    std::string documents = Documents();
    ASSERT_FALSE(documents.empty());
    TempDir dir;
    const std::string report = documents + "/report.doc";
    OleReading original = ReadWithOlefile(dir, report);
    ASSERT_TRUE(original.ok);
    const std::string antiwordText = ReadHostFile(report + ".antiword.txt");
    ASSERT_FALSE(Words(antiwordText).empty());
    std::string embeddedPresentation, embeddedWorkbook;
    for (const OleStream& s : original.streams) {
        if (s.name == "PowerPoint Document")
            embeddedPresentation = s.bytes;
        if (s.name == "Workbook")
            embeddedWorkbook = s.bytes;
    }
    ASSERT_FALSE(embeddedPresentation.empty());
    ASSERT_FALSE(embeddedWorkbook.empty());

    // The intact file through the header road rebuilds; with the header
    // zeroed the scan road (1) takes the live directory (LibreOffice leaves
    // an old one near the start), but the table stream (in the mini stream
    // the header locates) is lost and no document is written; with the directory's first sector
    // overwritten its root entry is lost: no rebuild either. The salvage
    // outputs are the same in all three.
    struct Case {
        const char* damage;
        const char* code;
        const char* force;
        bool rebuilt;
    };
    const Case cases[] = {{"copy", "0", "--code=6", true}, {"zero512", "1", "", false},
                          {"directory", "6", "", false}};
    std::vector<std::string> opened;
    std::string rebuiltPath;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::string stem = std::string("report-") + c.damage;
        std::string damaged = dir.File(stem + ".doc");
        ASSERT_TRUE(Damage(report, c.damage, damaged));
        EXPECT_EQ(Output(Docprobe() + " assess --task word '" + damaged + "'"), std::string(c.code) + "\n");
        std::string dest = dir.File("out-" + stem);
        RepairRun run = RunRepair("word", damaged, dest, c.force);
        EXPECT_EQ(run.result, "1") << run.text;
        EXPECT_EQ(run.Has(stem + ".doc"), c.rebuilt) << run.text;
        if (c.rebuilt) {
            rebuiltPath = dest + "/" + stem + ".doc";
            EXPECT_EQ(Output("antiword '" + rebuiltPath + "'"), antiwordText);
            OleReading rebuilt = ReadWithOlefile(dir, rebuiltPath);
            ASSERT_TRUE(rebuilt.ok);
            for (const char* name : {"WordDocument", "1Table", "Data"})
                EXPECT_EQ(StreamBytes(rebuilt, name), StreamBytes(original, name)) << name;
        }
        // The text of the Word document, and no text-run file.
        std::string folder = dest + "/" + stem;
        EXPECT_EQ(Words(ReadHostFile(folder + "/TXT_" + stem + "1.doc")), Words(antiwordText));
        EXPECT_FALSE(run.Has(stem + "/TXT_" + stem + ".doc"));
        // The pictures: the PNG whole, the JPEG (no length in front of it)
        // copied up to the first block with many zero bytes.
        EXPECT_EQ(ReadHostFile(folder + "/Image/inserted1.png"), ReadHostFile(documents + "/source1.png"));
        EXPECT_EQ(RunTool("pngcheck -q '" + folder + "/Image/inserted1.png' >/dev/null 2>&1"), 0);
        std::string jpeg = ReadHostFile(folder + "/Image/inserted1.jpg"), source = ReadHostFile(documents + "/source1.jpg");
        EXPECT_EQ(jpeg.substr(0, source.size()), source);
        EXPECT_EQ(RunTool("djpeg '" + folder + "/Image/inserted1.jpg' >/dev/null 2>&1"), 0);
        // The embedded workbook and presentation in compound files of their own.
        EXPECT_EQ(XlrdRows(folder + "/Object/inserted1.xls"),
                  "[[1.0, 'doc 1'], [2.0, 'doc 2'], [3.0, 'doc 3'], [4.0, 'doc 4'], [5.0, 'doc 5']]\n");
        EXPECT_FALSE(run.Has(stem + "/Object/inserted2.xls"));
        OleReading presentation = ReadWithOlefile(dir, folder + "/Object/inserted1.ppt");
        ASSERT_TRUE(presentation.ok);
        EXPECT_EQ(StreamBytes(presentation, "PowerPoint Document"), embeddedPresentation);
        EXPECT_EQ(StreamBytes(presentation, "Current User").size(), 53u);
        EXPECT_EQ(run.written, std::to_string(run.files.size()));
        if (opened.empty()) {
            opened.push_back(folder + "/Object/inserted1.xls");
            opened.push_back(folder + "/Object/inserted1.ppt");
        }
    }
    // LibreOffice opens the objects and reads the rebuilt document's text.
    ASSERT_FALSE(rebuiltPath.empty());
    Convert(dir, "pdf", opened, dir.File("pdf"));
    for (const std::string& f : opened)
        EXPECT_TRUE(FileExists(dir.File("pdf/" + BaseStem(f) + ".pdf"))) << f;
    Convert(dir, "txt:Text", {rebuiltPath}, dir.File("txt-rebuilt"));
    Convert(dir, "txt:Text", {report}, dir.File("txt-original"));
    std::string text = ReadHostFile(dir.File("txt-rebuilt/report-copy.txt"));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, ReadHostFile(dir.File("txt-original/report.txt")));
}

TEST(WordRepair, TwoDocumentsGiveTwoTextsAndNoTextGivesTheTextRuns)
{
    if (!HaveLibreOffice() || !HaveTools("antiword"))
        GTEST_SKIP() << "soffice, cjpeg, olefile or antiword missing";
    std::string documents = Documents();
    ASSERT_FALSE(documents.empty());
    TempDir dir;
    // Two Word documents one after the other in one file.
    std::string first = ReadHostFile(documents + "/report.doc"), second = ReadHostFile(documents + "/plain.doc");
    ASSERT_EQ(first.size() % 512, 0u);
    std::string both = dir.File("both.doc");
    ASSERT_TRUE(WriteHostFile(both, first + second));
    RepairRun run = RunRepair("word", both, dir.File("out-both"), "--code=1");
    EXPECT_EQ(Words(ReadHostFile(dir.File("out-both/both/TXT_both1.doc"))),
              Words(ReadHostFile(documents + "/report.doc.antiword.txt")));
    EXPECT_EQ(Words(ReadHostFile(dir.File("out-both/both/TXT_both2.doc"))),
              Words(ReadHostFile(documents + "/plain.doc.antiword.txt")));
    EXPECT_FALSE(run.Has("both/TXT_both3.doc"));
    EXPECT_FALSE(run.Has("both/TXT_both.doc"));
    // No Word text at all: the text runs of the whole file are written
    // instead (pairs of letters that form a character of the code page come
    // out as that character, so only the length is checked).
    std::string plain;
    for (int i = 0; i < 200; ++i)
        plain += "A line of plain text without any document structure.\n";
    std::string text = dir.File("plain.doc");
    ASSERT_TRUE(WriteHostFile(text, plain));
    RepairRun none = RunRepair("word", text, dir.File("out-plain"), "--code=1");
    EXPECT_EQ(none.result, "1");
    EXPECT_EQ(none.written, "1");
    ASSERT_EQ(none.files.size(), 1u) << none.text;
    ASSERT_TRUE(none.Has("plain/TXT_plain.doc")) << none.text;
    EXPECT_GT(none.files["plain/TXT_plain.doc"], (long long)plain.size() / 2);
}

TEST(WordRepair, TextSplittingAndWordHeaderTests)
{
    struct SplitCase {
        const char* name;
        bool farEast;
        std::string bytes;
        std::string text;
    };
    std::string wide = Utf16("ab") + std::string("\x0D\x00", 2) + Utf16("c") + std::string("\x07\x00", 2);
    const SplitCase cases[] = {
        {"8-bit: every control byte gives one line end", false, std::string("ab\r\r\x07" "cd", 7), "ab\r\r\rcd"},
        {"16-bit with the far-east flag", true, wide, "ab\rc\r"},
        {"16-bit text without the flag", false, wide, "ab\rc\r"},
        // Units that do not convert fall back to the 8-bit reading.
        {"mostly unconvertible units", true, std::string("\x01\xD8\x02\xD8\x03\xD8\x04\xD8", 8),
         std::string("\r\xD8\r\xD8\r\xD8\r\xD8", 8)},
        {"empty", false, std::string(), std::string()},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> out(c.bytes.size() + 256);
        DWORD length = 99;
        ASSERT_TRUE(COle2Reader::SplitWordText(c.farEast, (const BYTE*)c.bytes.data(), (DWORD)c.bytes.size(),
                                               out.data(), &length));
        EXPECT_EQ(std::string(out.data(), length), c.text);
    }
    EXPECT_TRUE(COle2Reader::IsMostlyConvertible("abcd?", 5) == FALSE);
    EXPECT_TRUE(COle2Reader::IsMostlyConvertible("abcde?", 6));
    for (WORD magic : {0x8098, 0x8099, 0xA59B, 0xA59C, 0xA5DB, 0xA5DC, 0xA5EC, 0xA691, 0xA699})
        EXPECT_TRUE(COle2Reader::IsWordMagic(magic)) << magic;
    for (WORD magic : {0x8097, 0xA5DD, 0xA690, 0xA69A, 0})
        EXPECT_FALSE(COle2Reader::IsWordMagic(magic)) << magic;
    EXPECT_FALSE(COle2Reader::IsWordVersion(100));
    EXPECT_TRUE(COle2Reader::IsWordVersion(101));
    EXPECT_TRUE(COle2Reader::IsWordVersion(193));
    EXPECT_TRUE(COle2Reader::IsWordVersion(257));  // later writers keep the layout

    // A file information block whose text range is larger than the file,
    // or empty, gives no text.
    std::string fib(1024, '\0');
    fib[0] = (char)0xEC;
    fib[1] = (char)0xA5;
    fib[2] = (char)0xC1;
    fib[6] = 0x09;
    fib[7] = 0x04;
    auto put32 = [&](size_t at, DWORD v) {
        for (int b = 0; b < 4; ++b)
            fib[at + b] = (char)(v >> (8 * b));
    };
    struct RangeCase {
        DWORD fcMin, fcMac;
        bool text;
    };
    for (RangeCase r : {RangeCase{0x200, 0x210, true}, RangeCase{0x200, 0x200, false},
                        RangeCase{0x200, 0x7FFFFFF0, false}, RangeCase{0x210, 0x200, false}}) {
        put32(0x18, r.fcMin);
        put32(0x1C, r.fcMac);
        put32(0x4C, 0);
        std::string file = fib;
        memcpy(&file[0x200], "Sixteen letters.", 16);
        CInputVolume volume((const uint8_t*)file.data(), file.size());
        CEntryReader reader(&volume);
        ASSERT_TRUE(reader.OpenAtCluster(file.size(), 0, 0));
        char* text = nullptr;
        DWORD length = 0;
        ULONGLONG end = 0;
        EXPECT_EQ(COle2Reader::ExtractWordText(&reader, &text, &length, &end) != 0, r.text) << r.fcMac;
        if (r.text) {
            EXPECT_EQ(std::string(text, length), "Sixteen letters.");
            EXPECT_EQ(end, 0x210u);
        }
        free(text);
    }
}

// The shared real samples, whole, with their header zeroed and cut at 60
// percent: no crash, every output below the destination, and LibreOffice
// opens every compound file written.
TEST(WordPptRepair, RealSamplesAndDamagedCopiesAreRepairedSafely)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    struct Sample {
        const char* name;
        const char* task;
    };
    const Sample samples[] = {{"hachoir_radpoor.doc", "word"}, {"exiftool_FlashPix.ppt", "ppt"}};
    TempDir dir;
    std::vector<std::string> compound;
    int runs = 0;
    for (const Sample& s : samples) {
        std::string path = RealSample(s.name);
        if (path.empty())
            continue;
        for (const char* damage : {"copy", "zero512", "cut60"}) {
            for (const char* force : {"", "--code=1", "--code=6"}) {
                std::string stem = BaseStem(path) + "-" + damage;
                std::string damaged = dir.File(stem + (std::string(s.task) == "word" ? ".doc" : ".ppt"));
                ASSERT_TRUE(Damage(path, damage, damaged));
                std::string dest = dir.File(std::string("out-") + stem + "-" + std::to_string(runs++));
                SCOPED_TRACE(dest);
                RepairRun run = RunRepair(s.task, damaged, dest, force);
                EXPECT_EQ(run.result.find("exit"), std::string::npos) << run.text;
                EXPECT_EQ(run.written, std::to_string(run.files.size())) << run.text;
                for (const auto& [name, size] : run.files) {
                    std::string ext = name.substr(name.size() >= 4 ? name.size() - 4 : 0);
                    if ((ext == ".ppt" || ext == ".xls" || ext == ".doc" || ext == ".vsd") &&
                        name.find("TXT_") == std::string::npos)
                        compound.push_back(dest + "/" + name);
                }
            }
        }
    }
    if (runs == 0)
        GTEST_SKIP() << "real samples missing";
    // The presentation's slide texts are catppt's, in order.
    if (std::string ppt = RealSample("exiftool_FlashPix.ppt"); !ppt.empty() && HaveTools("catppt")) {
        RepairRun run = RunRepair("ppt", ppt, dir.File("slides"), "--code=1");
        std::vector<std::string> ours = TextLines(ReadHostFile(dir.File("slides/exiftool_FlashPix/Slide1.ppt")));
        std::vector<std::string> peer = TextLines(Output("catppt '" + ppt + "'"));
        ASSERT_FALSE(ours.empty()) << run.text;
        ASSERT_GE(peer.size(), ours.size());
        EXPECT_EQ(std::vector<std::string>(peer.begin(), peer.begin() + ours.size()), ours);
    }
    // Nothing was written beside the destinations.
    std::string top =
        Output("cd '" + dir.Path() + "' && ls -A | grep -v '^out-' | grep -v '\\.doc$' | grep -v '\\.ppt$' | grep -v '^slides$'");
    EXPECT_EQ(top, "");
    ASSERT_FALSE(compound.empty());
    // Copies with unique names, converted in one run.
    std::vector<std::string> copies;
    for (size_t i = 0; i < compound.size(); ++i) {
        std::string ext = compound[i].substr(compound[i].size() - 4);
        std::string copy = dir.File("open/f" + std::to_string(i) + ext);
        RunTool("mkdir -p '" + dir.File("open") + "' && cp '" + compound[i] + "' '" + copy + "'");
        copies.push_back(copy);
    }
    Convert(dir, "pdf", copies, dir.File("open-pdf"));
    for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_TRUE(FileExists(dir.File("open-pdf/f" + std::to_string(i) + ".pdf"))) << compound[i];
}

namespace {
void Put(std::string& file, size_t at, const std::string& bytes)
{
    if (file.size() < at + bytes.size())
        file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
}

std::string Le32(DWORD v)
{
    std::string s(4, '\0');
    for (int b = 0; b < 4; ++b)
        s[b] = (char)(v >> (8 * b));
    return s;
}

// A plausible Word 97 file information block with the text range given.
std::string Fib(DWORD fcMin, DWORD fcMac)
{
    std::string fib(1024, '\0');
    fib[0] = (char)0xEC;
    fib[1] = (char)0xA5;
    fib[2] = (char)0xC1;
    fib[6] = 0x09;
    fib[7] = 0x04;
    fib.replace(0x18, 4, Le32(fcMin));
    fib.replace(0x1C, 4, Le32(fcMac));
    return fib;
}

std::string Png(char fill)
{
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(17, fill) +
           std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
}

std::string Biff(WORD type, const std::string& data)
{
    return std::string{(char)type, (char)(type >> 8), (char)data.size(), (char)(data.size() >> 8)} + data;
}
}

TEST(WordRepair, SalvagePassesCutPicturesAndWorkbooksWhereThePartsSay)
{
    std::string file(12288, '\x55');
    Put(file, 0, std::string(512, '\0'));
    // An empty text range, then a document with text: one file, number 1.
    Put(file, 512, Fib(0x200, 0x200));
    Put(file, 2048, Fib(0x200, 0x210));
    Put(file, 2048 + 0x200, "Sixteen letters.");
    // Two PNGs in one window: each cut at its own IEND.
    std::string first = Png('a'), second = Png('b');
    Put(file, 1000, first + second);
    // A workbook without EOF is not written; the next one is number 2.
    std::string bof = Biff(0x0809, std::string("\x00\x06\x05\x00", 4) + std::string(12, '\x01'));
    Put(file, 4096, bof + Biff(0x0022, std::string(2, '\0')) + std::string(8, '\xFF'));
    Put(file, 5120, bof + Biff(0x0022, std::string(2, '\0')) + Biff(0x000A, "") + std::string(8, '\xFF'));
    // A JPEG without a length in front: copied up to the first 512-byte
    // step with 20 or more zero bytes, that step included.
    const size_t j = 8192 + 100;
    Put(file, j - 337, std::string(337, '\0'));
    Put(file, j, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    Put(file, 9266, std::string(40, '\0'));
    MemoryRepair m(file, "mem.doc");
    ASSERT_TRUE(m.Open());
    COle2Reader r;
    EXPECT_TRUE(r.SalvageWord("X:\\", m.Record(), m.Reader(), nullptr, 932));
    std::string folder = m.Dest() + "/mem";
    EXPECT_EQ(ReadHostFile(folder + "/TXT_mem1.doc"), "Sixteen letters.");
    EXPECT_FALSE(FileExists(folder + "/TXT_mem2.doc"));
    EXPECT_EQ(ReadHostFile(folder + "/Image/inserted1.png"), first);
    EXPECT_EQ(ReadHostFile(folder + "/Image/inserted2.png"), second);
    EXPECT_EQ(ReadHostFile(folder + "/Image/inserted1.jpg"), file.substr(j, 9728 - j));
    EXPECT_FALSE(FileExists(folder + "/Object/inserted1.xls"));
    TempDir read;
    OleReading workbook = ReadWithOlefile(read, folder + "/Object/inserted2.xls");
    ASSERT_TRUE(workbook.ok);
    ASSERT_EQ(workbook.streams.size(), 1u);
    EXPECT_EQ(workbook.streams[0].bytes, bof + Biff(0x0022, std::string(2, '\0')) + Biff(0x000A, ""));
    EXPECT_EQ(r.FilesWritten(), (int)m.AllFiles().size());
}

// A JPEG without a length is copied over many read pieces up to its first
// 512-byte step with 20 or more zeros, that step included, wherever that
// step falls among the pieces.
TEST(WordRepair, JpegWithoutLengthIsCopiedThroughItsFirstStepOfZeros)
{
    const size_t j = 5000 + 100, first = j + (512 - j % 512);
    for (size_t step : {0u, 127u, 128u, 255u, 300u}) {
        SCOPED_TRACE(step);
        std::string file(400 * 1024, '\0');
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = (char)(1 + i * 37 % 255);
        Put(file, j - 337, std::string(337, '\0'));
        Put(file, j, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
        Put(file, first + step * 512 + 100, std::string(40, '\0'));
        MemoryRepair m(file, "mem.doc");
        ASSERT_TRUE(m.Open());
        COle2Reader r;
        EXPECT_TRUE(r.SalvageWord("X:\\", m.Record(), m.Reader(), nullptr, 932));
        const size_t end = first + (step + 1) * 512;
        std::string copy = ReadHostFile(m.Dest() + "/mem/Image/inserted1.jpg");
        EXPECT_EQ(copy.size(), end - j);
        EXPECT_TRUE(copy == file.substr(j, end - j));
    }
}

// Companion streams of 4,096 bytes are copied through the FAT, those of
// 4,095 from the mini stream; both come out whole in the rebuilt file.
TEST(WordPptRepair, CompanionStreamsAtTheMiniStreamLimitAreCopiedWhole)
{
    if (!HaveLibreOffice())
        GTEST_SKIP() << "soffice, cjpeg or olefile missing";
    std::string documents = Documents();
    ASSERT_FALSE(documents.empty());
    TempDir dir;
    OleReading deck = ReadWithOlefile(dir, documents + "/deck.ppt");
    OleReading report = ReadWithOlefile(dir, documents + "/report.doc");
    ASSERT_TRUE(deck.ok && report.ok);
    ScopedDriveTable drives(dir.File("drives.txt"), "drive W type=3 folder=\"" + dir.Path() + "\"");
    for (size_t size : {4096u, 4095u}) {
        SCOPED_TRACE(size);
        struct Made {
            const char* task;
            const char* name;
            std::vector<std::pair<std::u16string, std::string>> streams;
            std::string companion;
        };
        // The record with its UTF-16 user name, then padding.
        std::string user = StreamBytes(deck, "Current User") + Utf16("Current User");
        user.resize(size, '\0');
        std::string data = StreamBytes(report, "Data");
        data.resize(size, 'd');
        std::vector<Made> made = {
            {"ppt", "limit.ppt", {{u"PowerPoint Document", StreamBytes(deck, "PowerPoint Document")}, {u"Current User", user}},
             "Current User"},
            {"word", "limit.doc",
             {{u"WordDocument", StreamBytes(report, "WordDocument")}, {u"1Table", StreamBytes(report, "1Table")},
              {u"Data", data}},
             "Data"},
        };
        for (const Made& m : made) {
            SCOPED_TRACE(m.name);
            std::string wide = "W:\\" + std::string(m.name);
            std::u16string path(wide.begin(), wide.end());
            IStorage* storage = nullptr;
            ASSERT_TRUE(COle2Reader::CreateDocfile(path.c_str(), 1, &storage));
            for (const auto& [name, bytes] : m.streams)
                EXPECT_TRUE(COle2Reader::WriteStream(storage, name.c_str(), (const BYTE*)bytes.data(), (DWORD)bytes.size()));
            COle2Reader::ReleaseInterface(storage);
            std::string dest = dir.File("out-" + std::to_string(size) + "-" + m.task);
            RepairRun run = RunRepair(m.task, dir.File(m.name), dest, "--code=6");
            ASSERT_TRUE(run.Has(m.name)) << run.text;
            OleReading rebuilt = ReadWithOlefile(dir, dest + "/" + m.name);
            ASSERT_TRUE(rebuilt.ok);
            const std::string& expected = m.streams.back().second;
            EXPECT_EQ(StreamBytes(rebuilt, m.companion), expected);
        }
    }
}
