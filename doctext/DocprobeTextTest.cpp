// docprobe text picks the converter by the document's kind: a PowerPoint
// document gives its extracted text (as docprobe ppttext gives it, in UTF-8).
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

}

TEST(DocprobeText, PowerPointDocumentGivesItsText)
{
    std::string path = SharedFixturePath("real/office/exiftool_FlashPix.ppt");
    if (path.empty())
        GTEST_SKIP() << "shared fixture missing";
    std::string docprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
    std::string text = Output(docprobe + " text '" + path + "'");
    EXPECT_EQ(text, Output(docprobe + " ppttext '" + path + "' | iconv -f CP932 -t UTF-8"));
    EXPECT_NE(text.find("Click to edit Master title style"), std::string::npos);
}
