// Real pages from Debian's documentation packages: every page parses within
// the depth limit, and the words w3m shows appear in the text runs in the
// same order.
#include "html/HtmlDocument.h"

#include "html/HtmlTestSupport.h"

#include "platform/win32/CodePage.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <glob.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Glob(const std::string& pattern)
{
    std::vector<std::string> out;
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
            out.push_back(g.gl_pathv[i]);
    globfree(&g);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> PythonPages()
{
    std::vector<std::string> pages;
    std::string list = htmltest::CommandOutput("find /usr/share/doc/python3.11/html -name '*.html' | sort");
    size_t start = 0;
    for (size_t nl; (nl = list.find('\n', start)) != std::string::npos; start = nl + 1)
        pages.push_back(list.substr(start, nl - start));
    return pages;
}

// ASCII letter and digit runs; with cjk, also every character from U+3040
// on. With strict, a run that touches another non-ASCII character is left
// out (the charset detection reads such words byte by byte).
std::vector<std::string> Tokens(const std::string& utf8, bool cjk, bool strict = false)
{
    std::vector<std::string> out;
    std::string word;
    bool touched = false;
    auto flush = [&] {
        if (!word.empty() && !(strict && touched))
            out.push_back(word);
        word.clear();
        touched = false;
    };
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        if (c < 0x80) {
            if (isalnum(c))
                word.push_back((char)c);
            else
                flush();
            ++i;
            continue;
        }
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (i + n > utf8.size())
            n = utf8.size() - i;
        std::u16string wide = AnsiToWide(utf8.substr(i, n), CP_UTF8);
        const bool kana = !wide.empty() && wide[0] >= 0x3040 && wide[0] < 0xFF00;
        const bool space = !wide.empty() && (wide[0] == 0xA0 || (wide[0] >= 0x2000 && wide[0] <= 0x200B));
        if (!kana && !space)
            touched = true;
        flush();
        if (!kana && !space) {
            // The run after this character touches it too.
            touched = true;
        }
        if (cjk && kana)
            out.push_back(utf8.substr(i, n));
        i += n;
    }
    flush();
    return out;
}

void Collect(CHtmlElement* const* list, int count, std::string& out)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        // Form fields are boxes of their own; hidden ones show nothing.
        if (e->m_kind == HTML_ELEMENT_TEXT && e->m_text && e->m_frameSides == HTML_FRAME_FULL)
            out += e->m_width || e->m_height ? std::string(" ") + e->m_text + " " : std::string(" ");
        else if (e->m_kind == HTML_ELEMENT_TEXT && e->m_text)
            out += e->m_text;
        else
            out += ' ';
        if (e->m_childCount) {
            Collect(e->m_children, e->m_childCount, out);
            out += ' ';
        }
    }
}

struct PageResult {
    bool parsed = false;
    int level = 0;
    size_t words = 0; // w3m's words compared
    std::string missing; // the first w3m word not found in order, with its place
};

PageResult CheckPage(const std::string& path, bool cjk)
{
    PageResult r;
    std::string html = ReadHostFile(path);
    CHtmlDocument doc(nullptr, 0);
    doc.LoadHtml(html.c_str(), "MS UI Gothic", 15, 0, ("http://localhost/" + path).c_str());
    r.parsed = true;
    doc.GetStatistics(nullptr, nullptr, nullptr, &r.level);
    std::string ours;
    Collect(doc.GetElements(), doc.GetElementCount(), ours);
    std::vector<std::string> mine = Tokens(AnsiToUtf8(ours), cjk);
    // Pictures carry no text in the tree: w3m reads the page without them
    // (it would show their alternative texts). Table cells become
    // paragraphs, so w3m does not set them side by side and interleave the
    // lines of neighbouring cells.
    std::string theirsText = htmltest::CommandOutput(
        "perl -0pe 's/<img[^>]*>//gis; s/<\\/?(table|tbody|thead|tfoot|tr|colgroup|col)\\b[^>]*>//gis; "
        "s/<t[dh]\\b[^>]*>/<p>/gis' '" + path + "' | w3m -dump -cols 4000 -O UTF-8 -T text/html 2>/dev/null");
    std::vector<std::string> theirs;
    // List markers differ on purpose (nested numbered lists are lettered).
    for (std::string& t : Tokens(theirsText, cjk, true))
        if (t.size() > 1 && t.find_first_not_of("0123456789") != std::string::npos)
            theirs.push_back(std::move(t));
    r.words = theirs.size();
    size_t at = 0;
    for (size_t k = 0; k < theirs.size(); ++k) {
        size_t found = std::find(mine.begin() + (long)at, mine.end(), theirs[k]) - mine.begin();
        if (found == mine.size()) {
            r.missing = theirs[k] + " (w3m word " + std::to_string(k) + " of " + std::to_string(theirs.size()) + "; after";
            for (size_t j = k >= 8 ? k - 8 : 0; j < k; ++j)
                r.missing += " " + theirs[j];
            r.missing += "; here:";
            for (size_t j = at >= 4 ? at - 4 : 0; j < at + 8 && j < mine.size(); ++j)
                r.missing += " " + mine[j];
            r.missing += ")";
            break;
        }
        at = found + 1;
    }
    return r;
}

class HtmlRealPagesTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { winui::test::EnsureApplication(); }
};

constexpr int kShards = 16;

void CheckPages(const std::vector<std::string>& pages, bool cjk, const std::map<std::string, std::string>& excused)
{
    ASSERT_FALSE(pages.empty());
    for (const std::string& page : pages) {
        PageResult r = CheckPage(page, cjk);
        EXPECT_TRUE(r.parsed) << page;
        EXPECT_LE(r.level, kHtmlMaxDepth) << page;
        EXPECT_GT(r.words, 0u) << page;
        std::string name = page.substr(page.rfind('/') + 1);
        auto it = excused.find(name);
        if (it == excused.end()) {
            EXPECT_EQ(r.missing, "") << page;
        }
    }
}

} // namespace

TEST_P(HtmlRealPagesTest, PythonDocumentationPagesKeepW3msWordOrder)
{
    std::vector<std::string> all = PythonPages();
    std::vector<std::string> shard;
    for (size_t i = (size_t)GetParam(); i < all.size(); i += kShards)
        shard.push_back(all[i]);
    CheckPages(shard, false, {});
}

INSTANTIATE_TEST_SUITE_P(Shards, HtmlRealPagesTest, ::testing::Range(0, kShards));

TEST(HtmlRealPages, DebianReferencePagesKeepW3msWordOrder)
{
    winui::test::EnsureApplication();
    CheckPages(Glob("/usr/share/debian-reference/*.en.html"), false, {});
    CheckPages(Glob("/usr/share/debian-reference/*.ja.html"), true, {});
}
