// PowerPoint text: the real sample against catppt, a LibreOffice deck's
// slides, records written here (line ends, slides, long atoms), and a deck
// whose directory and first record claim far more than the file holds.
#include "office/Ole2Storage.h"
#include "office/OfficeTestSupport.h"
#include "office/PptTextExtractor.h"

#include <sys/resource.h>

using namespace officetest;

namespace {

// Line ends as "\n", runs of spaces as one, no empty lines.
std::string Normalised(const std::string& text)
{
    std::string out, line;
    auto flush = [&] {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos)
            out += line.substr(start) + "\n";
        line.clear();
    };
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            flush();
        } else if (c == ' ' || c == '\t') {
            if (line.empty() || line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    flush();
    return out;
}

std::string Extract(CRecoveredFile* file)
{
    CPptTextExtractor extractor(file);
    CString text;
    extractor.ExtractPowerPointText(text);
    return std::string(text.GetString(), text.GetLength());
}

TEST(PptText, RealSampleHoldsCatpptsLinesAndDeckSlidesAreRead)
{
    if (!HaveTools("soffice mkfs.fat mcopy catppt"))
        GTEST_SKIP() << "soffice, catppt or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::string sample = RealSample("exiftool_FlashPix.ppt");
    if (sample.empty())
        GTEST_SKIP() << "no shared real samples";
    TempDir dir;
    FilesOnImage image(dir, {sample, fixtures + "/slides.ppt", fixtures + "/note.doc"});
    ASSERT_TRUE(image.Ok());
    auto file = image.Open("exiftool_FlashPix.ppt");
    ASSERT_TRUE(file);
    std::string ours = Extract(file.get());
    std::string theirs = Output("catppt '" + sample + "'");
    EXPECT_FALSE(Normalised(theirs).empty());
    // catppt leaves out the masters' text and the string atoms (4026) that
    // the extraction keeps: its lines come in the same order among ours.
    std::istringstream lines(Normalised(theirs));
    std::string mine = Normalised(ours), line;
    size_t at = 0;
    int found = 0;
    while (std::getline(lines, line)) {
        size_t hit = mine.find(line + "\n", at);
        EXPECT_NE(hit, std::string::npos) << line << "\n" << mine;
        if (hit != std::string::npos) {
            at = hit + line.size();
            ++found;
        }
    }
    EXPECT_GE(found, 4);
    auto deck = image.Open("slides.ppt");
    ASSERT_TRUE(deck);
    std::string text = Extract(deck.get());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(text.find("Slide " + std::to_string(i) + " heading"), std::string::npos) << text;
        EXPECT_NE(text.find("Second line of slide " + std::to_string(i)), std::string::npos);
    }
    // No PowerPoint stream: no text.
    auto doc = image.Open("note.doc");
    ASSERT_TRUE(doc);
    EXPECT_EQ(Extract(doc.get()), "");
}

// The deck's PowerPoint stream said to be 4 GiB long, its chain looped
// back to its first sector, and its first atom 2 GiB: nothing that size is
// taken from the heap.
TEST(PptText, LengthsBeyondTheStreamsSectorsAreNotAllocated)
{
    if (!HaveTools("soffice mkfs.fat mcopy"))
        GTEST_SKIP() << "soffice or mtools missing";
    const std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::string deck = ReadHostFile(fixtures + "/slides.ppt");
    const size_t entry = deck.find(Utf16("PowerPoint Document"));
    ASSERT_NE(entry, std::string::npos);
    auto le32 = [&](size_t at) {
        return (DWORD)(BYTE)deck[at] | (DWORD)(BYTE)deck[at + 1] << 8 | (DWORD)(BYTE)deck[at + 2] << 16 |
               (DWORD)(BYTE)deck[at + 3] << 24;
    };
    auto put32 = [&](size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i)
            deck[at + (size_t)i] = (char)(v >> (8 * i));
    };
    ASSERT_GE(le32(entry + 120), 4096u) << "a stream of whole sectors";
    const size_t stream = ((size_t)le32(entry + 116) + 1) * 512;
    put32(entry + 120, 0xFFFFFFF0);
    // The FAT entry of sector n, through the header's first FAT sectors.
    auto link = [&](DWORD n) { return ((size_t)le32(0x4C + 4 * (n / 128)) + 1) * 512 + 4 * (n % 128); };
    DWORD last = le32(entry + 116);
    for (int i = 0; i < 1000 && le32(link(last)) != 0xFFFFFFFE; ++i)
        last = le32(link(last));
    ASSERT_EQ(le32(link(last)), 0xFFFFFFFEu);
    put32(link(last), le32(entry + 116));
    deck[stream + 8] = 0; // the first atom inside the document container
    deck[stream + 9] = 0;
    put32(stream + 12, 0x7FFFFFF0);
    TempDir dir;
    ASSERT_TRUE(WriteHostFile(dir.File("long.ppt"), deck));
    FilesOnImage image(dir, {dir.File("long.ppt")});
    ASSERT_TRUE(image.Ok());
    auto file = image.Open("long.ppt");
    ASSERT_TRUE(file);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(Extract(file.get()), "");
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KiB more at the peak";
}

TEST(PptText, RecordTextCases)
{
    CPptTextExtractor extractor(nullptr);
    std::u16string wide = u"one\rtwo";
    extractor.AddRecordText(4000, (const BYTE*)wide.data(), (DWORD)wide.size() * 2);
    const char bytes[] = "eight\0hidden";
    extractor.AddRecordText(4008, (const BYTE*)bytes, sizeof bytes);
    extractor.AddRecordText(4001, (const BYTE*)bytes, sizeof bytes);
    std::u16string longText(1500, u'x');
    extractor.AddRecordText(4026, (const BYTE*)longText.data(), (DWORD)longText.size() * 2);
    EXPECT_EQ(extractor.GetText(), "one\r\ntwo\r\neight\r\n" + std::string(1024, 'x') + "\r\n");
    // Without a file there is nothing to extract.
    CString none;
    EXPECT_FALSE(extractor.ExtractPowerPointText(none));
    EXPECT_EQ(std::string(none.GetString()), "");
}
}
