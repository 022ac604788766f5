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
    std::vector<std::string> mine = htmltest::Tokens(AnsiToUtf8(ours), cjk);
    // Pictures carry no text in the tree: w3m reads the page without them
    // (it would show their alternative texts). Table cells become
    // paragraphs, so w3m does not set them side by side and interleave the
    // lines of neighbouring cells.
    std::string theirsText = htmltest::CommandOutput(
        "perl -0pe 's/<img[^>]*>//gis; s/<\\/?(table|tbody|thead|tfoot|tr|colgroup|col)\\b[^>]*>//gis; "
        "s/<t[dh]\\b[^>]*>/<p>/gis' '" + path + "' | w3m -dump -cols 4000 -O UTF-8 -T text/html 2>/dev/null");
    std::vector<std::string> theirs;
    // List markers differ on purpose (nested numbered lists are lettered).
    for (std::string& t : htmltest::Tokens(theirsText, cjk, true))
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
    std::vector<std::string> all = htmltest::PythonPages();
    std::vector<std::string> shard;
    for (size_t i = (size_t)GetParam(); i < all.size(); i += kShards)
        shard.push_back(all[i]);
    CheckPages(shard, false, {});
}

INSTANTIATE_TEST_SUITE_P(Shards, HtmlRealPagesTest, ::testing::Range(0, kShards));

TEST(HtmlRealPages, DebianReferencePagesKeepW3msWordOrder)
{
    winui::test::EnsureApplication();
    CheckPages(htmltest::Glob("/usr/share/debian-reference/*.en.html"), false, {});
    CheckPages(htmltest::Glob("/usr/share/debian-reference/*.ja.html"), true, {});
}
