// docprobe over the host files themselves: the listed streams and their
// bytes (both ways of reading) equal olefile's, and the real sample's text.
#include "office/OfficeTestSupport.h"

using namespace officetest;

namespace {

std::string Docprobe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
}

TEST(Docprobe, StreamsAndCatEqualOlefile)
{
    if (!HaveTools("soffice") || !HaveOlefile())
        GTEST_SKIP() << "soffice or python3-olefile missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    TempDir dir;
    for (const char* name : {"letter.doc", "sheet.xls", "slides.ppt"}) {
        SCOPED_TRACE(name);
        std::string path = fixtures + "/" + name;
        OleReading ole = ReadWithOlefile(dir, path);
        ASSERT_TRUE(ole.ok);
        std::string listing = Output(Docprobe() + " streams '" + path + "'");
        EXPECT_NE(listing.find("kind\t"), std::string::npos);
        for (const OleStream& s : ole.streams) {
            std::string line = std::to_string(s.sid) + "\t2\t" + std::to_string(s.size) + "\t";
            EXPECT_NE(listing.find(line), std::string::npos) << s.path;
            // Streams skipped here have still been checked in the listing. A name that occurs
            // twice does not say which stream is meant, one inside a storage has a path with a
            // slash, and one that starts with a control character, as the summary streams' names
            // do, is awkward on a command line.
            if (ole.nameCount(s.name) != 1 || s.path.find('/') != std::string::npos || s.name[0] <= ' ')
                continue;
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing the streams' binary
            // contents.
            EXPECT_TRUE(Output(Docprobe() + " cat '" + path + "' '" + s.name + "'") == s.bytes) << s.name;
            EXPECT_TRUE(Output(Docprobe() + " cat '" + path + "' '" + s.name + "' --byname") == s.bytes) << s.name;
        }
    }
    int status = 0;
    Output(Docprobe() + " cat '" + fixtures + "/note.doc' NoSuchStream 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    // The sample is optional: RealSample gives an empty string without it, and the check is passed
    // over. A BIFF4 workbook is a bare record stream, not a compound document, so listing its
    // streams has to fail.
    if (std::string biff4 = RealSample("biff4_no_format_no_window2.xls"); !biff4.empty()) {
        Output(Docprobe() + " streams '" + biff4 + "' 2>/dev/null", &status);
        EXPECT_NE(status, 0);
    }
    std::string summary = Output(Docprobe() + " summary '" + fixtures + "/letter.doc'");
    EXPECT_NE(summary.find("title\tLetter title\n"), std::string::npos) << summary;
    // The scan of a copy whose header is zeroed still finds directory and FAT.
    std::string bytes = ReadHostFile(fixtures + "/letter.doc");
    // The header fills the first 512 bytes. Overwriting it with as many zeros keeps the length, so
    // everything behind it stays at its old offset for the scan to find.
    bytes.replace(0, 512, std::string(512, '\0'));
    ASSERT_TRUE(WriteHostFile(dir.File("zeroed.doc"), bytes));
    std::string scan = Output(Docprobe() + " scan '" + dir.File("zeroed.doc") + "'");
    EXPECT_EQ(scan.find("directory\tnone"), std::string::npos) << scan;
    // The tab before and the line break after the 0 make this match a count of zero alone, not 10
    // or 20.
    EXPECT_EQ(scan.find("fat_sectors\t0\n"), std::string::npos) << scan;
    EXPECT_EQ(scan.find("directory_sectors\t0\n"), std::string::npos) << scan;
    if (std::string ppt = RealSample("exiftool_FlashPix.ppt"); !ppt.empty()) {
        std::string text = Output(Docprobe() + " ppttext '" + ppt + "'");
        EXPECT_NE(text.find("subtitle2"), std::string::npos);
    }
}
}
