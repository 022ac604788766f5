// PowerPoint text: the real sample against catppt, a LibreOffice deck's
// slides, and records written here (line ends, slides, long atoms).
#include "office/Ole2Storage.h"
#include "office/OfficeTestSupport.h"
#include "office/PptTextExtractor.h"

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
