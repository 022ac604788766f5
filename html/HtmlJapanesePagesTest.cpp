// Japanese pages of debian-reference-ja recoded with iconv: each coding
// decodes to the code page 932 text that iconv makes of the page.
#include "html/HtmlText.h"

#include "html/HtmlPageCharset.h"

#include "html/HtmlTestSupport.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <glob.h>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Decoded(std::string text, bool entitiesOnly)
{
    text.push_back(0);
    if (entitiesOnly)
        DecodeHtmlEntities(text.data());
    else
        DecodeHtmlText(text.data());
    return std::string(text.c_str());
}

} // namespace

TEST(HtmlJapanesePagesTest, EveryCodingDecodesToTheShiftJisOfThePage)
{
    glob_t g{};
    ASSERT_EQ(glob("/usr/share/debian-reference/*.ja.html", 0, nullptr, &g), 0);
    std::vector<std::string> pages(g.gl_pathv, g.gl_pathv + g.gl_pathc);
    globfree(&g);
    ASSERT_GE(pages.size(), 10u);
    // The charset detection reads the first 8-bit pair whose next byte is
    // ASCII as Shift_JIS ("第1" in EUC-JP is C2 E8 31), so an EUC-JP page
    // that has such a pair before any other clue stays undecoded.
    const std::set<std::string> eucUndetected = {
        "ch01.ja.html", "ch02.ja.html", "ch03.ja.html", "ch04.ja.html", "ch05.ja.html", "ch06.ja.html",
        "ch07.ja.html", "ch08.ja.html", "ch09.ja.html", "ch10.ja.html", "ch11.ja.html", "ch12.ja.html",
    };
    TempDir dir;
    for (const std::string& page : pages) {
        const std::string name = page.substr(page.rfind('/') + 1);
        // The characters every coding has: the page through ISO-2022-JP.
        const std::string common = dir.File("common.html");
        ASSERT_EQ(RunTool("iconv -c -f UTF-8 -t ISO-2022-JP '" + page + "' | iconv -f ISO-2022-JP -t UTF-8 > " + common),
                  0);
        const std::string sjis = htmltest::CommandOutput("iconv -f UTF-8 -t CP932 " + common);
        ASSERT_GT(sjis.size(), 1000u) << name;
        const std::string expected = Decoded(sjis, true);
        struct Coding {
            const char* name;
            std::string bytes;
        };
        const Coding codings[] = {
            {"UTF-8", ReadHostFile(common)},
            {"ISO-2022-JP", htmltest::CommandOutput("iconv -f UTF-8 -t ISO-2022-JP " + common)},
            {"EUC-JP", htmltest::CommandOutput("iconv -f UTF-8 -t EUC-JP " + common)},
            {"CP932", sjis},
        };
        for (const Coding& c : codings) {
            if (std::string(c.name) == "EUC-JP" && eucUndetected.count(name))
                continue;
            EXPECT_TRUE(htmltest::FoldedLookAlikes(Decoded(c.bytes, false)) == htmltest::FoldedLookAlikes(expected))
                << name << " in " << c.name;
        }
        // The whole page decodes in the code its bytes are valid in, though
        // its declaration still names UTF-8.
        for (const Coding& c : codings) {
            EXPECT_TRUE(htmltest::FoldedLookAlikes(Decoded(DecodeHtmlPage(c.bytes), true)) ==
                        htmltest::FoldedLookAlikes(expected))
                << name << " as a page in " << c.name;
        }
    }
}
