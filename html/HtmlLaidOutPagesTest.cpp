// Real pages laid out by `htmlprobe text` at 800 and 400 pixels: the words
// of `w3m -dump -cols 100` come out in the same order. A few pages are kept
// as pictures in the build folder.
#include "html/HtmlTestSupport.h"

#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kHtmlprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/htmlprobe/htmlprobe";

// Where the laid-out words differ from w3m's on purpose: page@width, reason.
const std::map<std::string, std::string> kExcused = {};

// The first of w3m's words that is not found in order, with its place; empty
// when all are.
std::string MissingWord(const std::string& path, int width, bool cjk, size_t* compared)
{
    const std::string ours =
        htmltest::CommandOutput(kHtmlprobe + " text '" + path + "' --width " + std::to_string(width) + " 2>/dev/null");
    // As in the tree tests: pictures carry no text here (w3m would show their
    // alternative texts), and table cells become paragraphs, because w3m sets
    // cells side by side and interleaves their lines.
    const std::string theirsText = htmltest::CommandOutput(
        "perl -0pe 's/<img[^>]*>//gis; s/<\\/?(table|tbody|thead|tfoot|tr|colgroup|col)\\b[^>]*>//gis; "
        "s/<t[dh]\\b[^>]*>/<p>/gis' '" +
        path + "' | w3m -dump -cols 100 -O UTF-8 -T text/html 2>/dev/null");
    std::vector<std::string> mine = htmltest::Tokens(ours, cjk);
    std::vector<std::string> theirs = htmltest::Tokens(theirsText, cjk, true);
    // Both sides may break a word made of several runs (w3m between inline
    // elements, the layout between any two runs): a word matches its two
    // halves on the other side too. Numbers and one-letter words (list
    // markers differ) are not looked for.
    size_t at = 0;
    *compared = 0;
    for (size_t k = 0; k < theirs.size(); ++k) {
        const std::string& t = theirs[k];
        if (t.size() < 2 || t.find_first_not_of("0123456789") == std::string::npos)
            continue;
        ++*compared;
        const std::string joined = k + 1 < theirs.size() ? t + theirs[k + 1] : std::string();
        size_t j = at;
        int how = 0;
        for (; j < mine.size(); ++j) {
            if (mine[j] == t) {
                how = 1;
                break;
            }
            if (!joined.empty() && mine[j] == joined) {
                how = 2;
                break;
            }
            if (j + 1 < mine.size() && mine[j].size() < t.size() && mine[j] + mine[j + 1] == t) {
                how = 3;
                break;
            }
        }
        if (!how)
            return t + " (w3m word " + std::to_string(k) + " of " + std::to_string(theirs.size()) + ")";
        at = j + (how == 3 ? 2 : 1);
        if (how == 2)
            ++k;
    }
    return "";
}

void CheckPages(const std::vector<std::string>& pages, bool cjk)
{
    ASSERT_FALSE(pages.empty());
    for (const std::string& page : pages)
        for (int width : {800, 400}) {
            size_t compared = 0;
            const std::string missing = MissingWord(page, width, cjk, &compared);
            EXPECT_GT(compared, 0u) << page;
            const std::string key = page.substr(page.rfind('/') + 1) + "@" + std::to_string(width);
            if (!kExcused.count(key))
                EXPECT_EQ(missing, "") << page << " at " << width;
        }
}

constexpr int kShards = 4;

class HtmlLaidOutPythonPages : public ::testing::TestWithParam<int> {};

} // namespace

TEST(HtmlLaidOutPages, DebianReferencePagesKeepW3msWordOrder)
{
    CheckPages(htmltest::Glob("/usr/share/debian-reference/*.en.html"), false);
    CheckPages(htmltest::Glob("/usr/share/debian-reference/*.ja.html"), true);
}

// Every fifth page of the Python documentation.
TEST_P(HtmlLaidOutPythonPages, KeepW3msWordOrder)
{
    std::vector<std::string> all = htmltest::PythonPages();
    std::vector<std::string> shard;
    for (size_t i = (size_t)GetParam() * 5; i < all.size(); i += 5 * kShards)
        shard.push_back(all[i]);
    CheckPages(shard, false);
}

INSTANTIATE_TEST_SUITE_P(Shards, HtmlLaidOutPythonPages, ::testing::Range(0, kShards));

TEST(HtmlLaidOutPages, PagesArePaintedIntoTheBuildFolder)
{
    const std::vector<std::pair<std::string, int>> pages = {
        {"/usr/share/debian-reference/ch01.en.html", 800},
        {"/usr/share/debian-reference/ch01.ja.html", 800},
        {"/usr/share/doc/python3.11/html/library/stdtypes.html", 400},
        {"/usr/share/doc/python3.11/html/genindex-A.html", 800},
    };
    for (const auto& [page, width] : pages) {
        const std::string name = page.substr(page.rfind('/') + 1);
        const std::string png = winui::test::GrabPath("HtmlPage_" + name + "_" + std::to_string(width));
        htmltest::CommandOutput("mkdir -p \"$(dirname '" + png + "')\"");
        htmltest::CommandOutput(kHtmlprobe + " render '" + page + "' '" + png + "' --width " + std::to_string(width) +
                                " --height 3000 2>/dev/null");
        // The file is a PNG of that width.
        const std::string head = htmltest::CommandOutput("head -c 24 '" + png + "' | od -An -tx1 | tr -d ' \\n'");
        ASSERT_EQ(head.substr(0, 16), "89504e470d0a1a0a") << page;
        EXPECT_EQ(std::stoul(head.substr(32, 8), nullptr, 16), (unsigned long)width) << page;
    }
}

// Small pages written here: character references, definition lists, text
// loose in a list or a table. `htmlprobe text` gives the lines shown, and
// the words w3m shows.
TEST(HtmlLaidOutPages, WrittenPagesShowTheWordsW3mShows)
{
    struct Case {
        const char* name;
        const char* html;
        const char* lines; // UTF-8
        bool sameOrder;    // w3m's words in the same order (else the same words)
    };
    const Case cases[] = {
        {"references", "<p>&#8212; &#12354; &#x263A; &rarr; &alpha; &apos;s &le; caf&eacute; &copy; &hellip;</p>",
         "\u2014 \u3042 \u263A \u2192 \u03B1 's \u2264 caf\u00E9 \u00A9 \u2026\n", true},
        {"definitions", "<dl><dt>term1<dd>definition one<dt>term2</dt><dd>definition two</dd></dl>after",
         "term1\ndefinition one\nterm2\ndefinition two\nafter\n", true},
        {"looselist", "<ul>loose words<li>one<li>two</ul><ul><ul><li>inner</ul><li>outer</ul>",
         "loose words\n\u2022 one\n\u2022 two\n\u2022 inner\n\u2022 outer\n", true},
        // w3m keeps such words in the cells around them; they are shown
        // before the table, as a browser shows them.
        {"loosetable", "<table border=1>before<tr><td>c1</td><td>c2</td></tr>middle<tr><td>c3</td></tr>after</table>end",
         "before middle after\nc1 c2\nc3\nend\n", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".html");
        ASSERT_TRUE(WriteHostFile(path, c.html));
        const std::string ours =
            htmltest::CommandOutput(kHtmlprobe + " text '" + path + "' --width 800 2>/dev/null");
        EXPECT_EQ(ours, c.lines) << c.name;
        const std::string theirs =
            htmltest::CommandOutput("w3m -dump -cols 100 -O UTF-8 -T text/html '" + path + "' 2>/dev/null");
        std::vector<std::string> mine = htmltest::Tokens(ours, true), w3m = htmltest::Tokens(theirs, true);
        ASSERT_FALSE(w3m.empty()) << c.name;
        if (!c.sameOrder) {
            std::sort(mine.begin(), mine.end());
            std::sort(w3m.begin(), w3m.end());
        }
        EXPECT_EQ(mine, w3m) << c.name << "\n" << theirs;
    }
}
