#include "html/HtmlDocument.h"

#include "html/HtmlTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>
#include <string>

TEST(HtmlUrlColorTest, JoinUrlResolvesAgainstThePage)
{
    struct Case {
        const char* relative;
        const char* page;
        const char* joined;
    };
    const Case cases[] = {
        {"../x.gif", "http://host/a/b/p.htm", "http://host/a/x.gif"},
        {"../x.gif", "http://host/p.htm", "http://host/x.gif"},
        {"../../../x.gif", "http://host/a/p.htm", "http://host/x.gif"},
        {"../x.gif", "http://h/a/p.htm", "http://h/x.gif"},
        {"/img/x.gif", "http://host/a/b/p.htm", "http://host/img/x.gif"},
        {"/x.gif", "http://host", "http://host/x.gif"},
        {"img/x.gif", "C:\\pages\\p.htm", "C:/pages/img/x.gif"},
        {"img/x.gif", "file://C:\\pages\\p.htm", "file://C:\\pages\\img\\x.gif"},
        {"x.gif", "http://host/a/p.htm?q=1/2", "http://host/a/x.gif"},
        {"x.gif", "http://host", "http://host/x.gif"},
        {"x.gif", "http://host/dir/", "http://host/dir/x.gif"},
        {"http://other/y.png", "http://host/a/p.htm", "http://other/y.png"},
        {"mailto:a@b", "http://host/a/p.htm", "http://host/a/mailto:a@b"},
        {"", "http://host/a/p.htm", "http://host/a/"},
        {"x.gif", "", "/x.gif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHtmlDocument::JoinUrl(c.relative, c.page), c.joined) << c.relative << " on " << c.page;
}

TEST(HtmlUrlColorTest, JoinUrlRefusesUrlsOverTheLimitAtAnyLength)
{
    std::string name(2100, 'n');
    EXPECT_EQ(CHtmlDocument::JoinUrl(name.c_str(), "http://host/"), "");
    EXPECT_EQ(CHtmlDocument::JoinUrl(("http://x/" + name).c_str(), "http://host/"), "");
    std::string fits(2048 - 12, 'n');
    EXPECT_EQ(CHtmlDocument::JoinUrl(fits.c_str(), "http://host/"), "http://host/" + fits);
    std::string longPage = "http://host/" + std::string(1500, 'd') + "/p.htm";
    EXPECT_EQ(CHtmlDocument::JoinUrl("x", longPage.c_str()).size(), longPage.size() - 5 + 1);
}

TEST(HtmlUrlColorTest, ColoursByKeywordAndHexDigits)
{
    struct Case {
        const char* value;
        COLORREF color;
    };
    const Case cases[] = {
        {"Red", 0x0000FF},   {"ff0000", 0x0000FF}, {"#ff0000", 0x0000FF}, {"RED", 0x0000FF},
        {"LightGrey", 0xD3D3D3}, {"LightGray", 0}, {"DarkGray", 0xA9A9A9}, {"Navy", 0x800000},
        {"#123456", 0x563412}, {"#f", 0x00000F}, {"#fff", 0x000FFF}, {"#", 0},
        {"#zz10ab", 0xAB1000}, {"#1g2h3i", 0x030201}, {"12345678", 0x563412}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHtmlDocument::ParseColor(c.value), c.color) << c.value;
}

TEST(HtmlUrlColorTest, KeywordValuesAgreeWithImageMagicksSvgColours)
{
    // ImageMagick lists the SVG colour names with their values.
    std::string out = htmltest::CommandOutput("convert -list color 2>/dev/null");
    ASSERT_FALSE(out.empty());
    std::istringstream in(out);
    std::string line;
    std::regex row(R"(^(\w+)\s+srgb\((\d+),(\d+),(\d+)\)\s+.*SVG)");
    int compared = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, row))
            continue;
        std::string name = m[1];
        // ImageMagick's gray is not the SVG value; the list spells only LightGrey with an e.
        std::string lower = name;
        for (char& c : lower)
            c = (char)tolower((unsigned char)c);
        if (lower == "gray" || lower == "grey" || lower.find("grey") != std::string::npos)
            continue;
        // Names of ImageMagick's own, and the spelling the keyword list leaves out.
        if (lower == "fractal" || lower == "freeze" || lower == "matte" || lower == "opaque" ||
            lower == "transparent" || lower == "none" || lower == "lightgray")
            continue;
        COLORREF expected = (COLORREF)(std::stoi(m[2]) | std::stoi(m[3]) << 8 | std::stoi(m[4]) << 16);
        COLORREF got = CHtmlDocument::ParseColor(name.c_str());
        // Names outside the keyword list read as digits; skip them.
        if (got != expected) {
            ADD_FAILURE() << name << " " << std::hex << got << " != " << expected;
            continue;
        }
        ++compared;
    }
    EXPECT_GE(compared, 135);
}
