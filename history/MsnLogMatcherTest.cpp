#include "history/MsnLogMatcher.h"

#include "platform/win32/CodePage.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

namespace {

const char kLog[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<?xml-stylesheet type='text/xsl' href='MessageLog.xsl'?>\r\n"
    "<Log FirstSessionID=\"1\" LastSessionID=\"2\">"
    "<Message Date=\"2004/01/05\" Time=\"9:03:07\" DateTime=\"2004-01-05T00:03:07.000Z\" SessionID=\"1\">"
    "<From><User FriendlyName=\"Taro\"/></From><To><User FriendlyName=\"Hanako\"/><User FriendlyName=\"Jiro\"/></To>"
    "<Text Style=\"font-family:MS UI Gothic; color:#000000; \">\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1"
    "\xE3\x81\xAF a &amp; b &lt;c&gt; &amp;lt; &quot;q&quot;</Text></Message>\r\n"
    "<Invitation Date=\"2004/01/05\" Time=\"9:04:00\" DateTime=\"2004-01-05T00:04:00.000Z\" SessionID=\"1\">"
    "<From><User FriendlyName=\"Hanako\"/></From><To><User FriendlyName=\"Taro\"/></To>"
    "<File>photo.jpg</File><Text>Hanako sends photo.jpg</Text></Invitation>\r\n"
    "<InvitationResponse Date=\"2004/01/05\" Time=\"9:04:10\" DateTime=\"2004-01-05T00:04:10.000Z\" "
    "SessionID=\"1\"><From><User FriendlyName=\"Taro\"/></From><To><User FriendlyName=\"Hanako\"/></To>"
    "<Text>accepted</Text></InvitationResponse>\r\n"
    "<Join Date=\"2004/01/05\" Time=\"9:05:00\" DateTime=\"2004-01-05T00:05:00.000Z\" SessionID=\"2\">"
    "<User FriendlyName=\"Jiro\"/><Text>Jiro has joined</Text></Join>\r\n"
    "<Leave Date=\"2004/01/05\" Time=\"9:06:00\" DateTime=\"2004-01-05T00:06:00.000Z\" SessionID=\"2\">"
    "<From><User FriendlyName=\"Jiro\"/></From><Text>Jiro has left</Text></Leave>\r\n"
    "</Log>\r\n";

std::string Xpath(TempDir& dir, const std::string& expression)
{
    std::string out = dir.File("xpath.txt");
    RunTool("xmllint --xpath '" + expression + "' '" + dir.File("log.xml") + "' > '" + out + "' 2>/dev/null");
    std::string text = ReadHostFile(out);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}
}

TEST(MsnLog, DeclarationTest)
{
    struct Case {
        const char* text;
        int n; // -1: the whole text
        bool declared;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>", -1, true},
        {"  \r\n\t<?xml version='1.0' encoding='Shift_JIS'?>", -1, true},
        {"<?xml\nversion\t=\n\"1.0\"?>", -1, true},
        {"<?xmlversion=\"1.0\"?>", -1, true},
        {"<?xml encoding='UTF-8' version='1.0'?>", -1, false},
        {"<?XML version=\"1.0\"?>", -1, false},
        {"x<?xml version=\"1.0\"?>", -1, false},
        {"<?xml version", -1, false},
        {"<?xml version=\"1.0\"?>", 14, true},
        {"<?xml version=\"1.0\"?>", 13, false},
        {"<?xml version=\"1.0\"?>", 4, false},
        {"<?xml version=\"1.0\"?>", 0, false},
        {"", -1, false},
        {" \t\r\n", -1, false},
    };
    for (const Case& c : cases) {
        int n = c.n < 0 ? (int)strlen(c.text) : c.n;
        EXPECT_EQ(MatchXmlDeclarationN(c.text, n) != nullptr, c.declared) << c.text << " " << n;
    }
    CMsnLogMatcher m;
    EXPECT_NE(m.MatchXmlHeader(kLog), nullptr);
    EXPECT_NE(m.MatchXmlHeaderN(kLog, (int)strlen(kLog)), nullptr);
    EXPECT_EQ(m.MatchXmlHeaderN(kLog, 40), nullptr);
    EXPECT_EQ(m.MatchXmlHeader("<?xml version=\"1.0\"?><?xml-stylesheet type='text/xsl' href='Other.xsl'?>"), nullptr);
}

// Every line holds the attributes, senders, receivers and text xmllint
// reads from the same element; a Join without From or To keeps the last ones.
TEST(MsnLog, LinesEqualWhatXmllintReads)
{
    TempDir dir;
    const char* body = strstr(kLog, "<Log");
    WriteHostFile(dir.File("log.xml"), kLog);
    CMsnLogMatcher m;
    const char* end = m.ConvertMessengerLog(body, (int)strlen(body));
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, "\r\n");
    std::string output = AnsiToUtf8(m.Output());
    ASSERT_EQ(output.substr(0, 2), "\r\n");
    std::vector<std::string> lines;
    for (size_t at = 2; at < output.size();) {
        ASSERT_EQ(output.compare(at, 2, "\r\n"), 0) << at;
        size_t next = output.find("\r\n", at + 2);
        lines.push_back(output.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
        at = next == std::string::npos ? output.size() : next;
    }
    ASSERT_EQ(lines.size(), 5u);
    std::string from, to;
    for (int i = 1; i <= 5; ++i) {
        const std::string element = "/Log/*[" + std::to_string(i) + "]";
        std::string f = Xpath(dir, "concat(" + element + "/From/User[1]/@FriendlyName, " + element +
                                       "/From/User[2]/@FriendlyName)");
        std::string t = Xpath(dir, "concat(" + element + "/To/User[1]/@FriendlyName, " + element +
                                       "/To/User[2]/@FriendlyName)");
        if (!f.empty())
            from = f;
        if (!t.empty())
            to = t;
        std::string want = Xpath(dir, "string(" + element + "/@Date)") + "\t" +
                           Xpath(dir, "string(" + element + "/@Time)") + "\t" + from + "\t" + to + "\t|\t" +
                           Xpath(dir, "string(" + element + "/Text)");
        EXPECT_EQ(lines[(size_t)i - 1], want) << i;
    }
    // The one-pass entities: "&amp;lt;" is the text "&lt;".
    EXPECT_NE(lines[0].find("a & b <c> &lt; \"q\""), std::string::npos) << lines[0];
}

TEST(MsnLog, StructureOutsideTheLogsFormIsRefused)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"attributes out of order",
         "<Log FirstSessionID=\"1\" LastSessionID=\"1\"><Message Time=\"9:03:07\" Date=\"2004/01/05\" "
         "DateTime=\"x\" SessionID=\"1\"><Text>t</Text></Message></Log>"},
        {"another element kind",
         "<Log FirstSessionID=\"1\" LastSessionID=\"1\"><Note Date=\"a\" Time=\"b\" DateTime=\"c\" "
         "SessionID=\"1\"></Note></Log>"},
        {"no close tag",
         "<Log FirstSessionID=\"1\" LastSessionID=\"1\"><Message Date=\"a\" Time=\"b\" DateTime=\"c\" "
         "SessionID=\"1\"><Text>t</Text>"},
        {"unquoted value", "<Log FirstSessionID=1 LastSessionID=\"1\"></Log>"},
        {"text without its end",
         "<Log FirstSessionID=\"1\" LastSessionID=\"1\"><Message Date=\"a\" Time=\"b\" DateTime=\"c\" "
         "SessionID=\"1\"><Text>t</Message></Log>"},
    };
    for (const Case& c : cases) {
        CMsnLogMatcher m;
        EXPECT_EQ(m.ConvertMessengerLog(c.text, (int)strlen(c.text)), nullptr) << c.name;
    }
    // The bound: the same log cut anywhere is refused, never read past.
    const char* body = strstr(kLog, "<Log");
    const int n = (int)strlen(body);
    for (int cut = 1; cut < n - 2; cut += 7) {
        std::string part(body, (size_t)cut);
        CMsnLogMatcher m;
        EXPECT_EQ(m.ConvertMessengerLog(part.data(), cut), nullptr) << cut;
    }
}

TEST(MsnLog, Entities)
{
    struct Case {
        const char* text;
        const char* replaced;
    };
    for (const Case& c : {Case{"a&nbsp;b&#160;c", "a b c"}, Case{"&copy;&#169;&reg;&#174;", "(C)(C)(R)(R)"},
                          Case{"&trade;&#8482;", "TMTM"}, Case{"&quot;&#34;&amp;&#38;", "\"\"&&"},
                          Case{"&lt;&#60;&gt;&#62;", "<<>>"}, Case{"&amp;lt;", "&lt;"}, Case{"&unknown; &", "&unknown; &"}})
        EXPECT_EQ(ReplaceLogEntities(c.text), c.replaced) << c.text;
}

// fsprobe msnlog reads a log from a FAT image made by mkfs.fat and mtools
// and prints what the conversion gives; a log cut short prints the lines
// before the cut and fails.
TEST(MsnLog, FsprobeReadsALogFromTheVolume)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mtools missing";
    TempDir dir;
    const std::string cut(kLog, strstr(kLog, "<Join") - kLog + 20);
    ASSERT_TRUE(WriteHostFile(dir.File("log.xml"), kLog));
    ASSERT_TRUE(WriteHostFile(dir.File("cut.xml"), cut));
    const std::string image = dir.File("fat.img");
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -F 12 f.img 1024 >/dev/null && mv f.img fat.img && "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i fat.img log.xml cut.xml ::/"),
              0);
    const std::string fsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";
    const std::string listing = dir.File("ls.txt");
    ASSERT_EQ(RunTool("'" + fsprobe + "' ls '" + image + "' > '" + listing + "'"), 0);
    std::map<std::string, std::string> ids;
    std::istringstream ls(ReadHostFile(listing));
    for (std::string line; std::getline(ls, line);)
        ids[line.substr(line.rfind('\t') + 1)] = line.substr(0, line.find('\t'));
    ASSERT_TRUE(ids.count("log.xml") && ids.count("cut.xml"));

    std::string want;
    ASSERT_EQ(ConvertMessengerLogText(kLog, strlen(kLog), want), 1);
    const std::string out = dir.File("out.txt");
    ASSERT_EQ(RunTool("'" + fsprobe + "' msnlog '" + image + "' " + ids["log.xml"] + " > '" + out + "'"), 0);
    EXPECT_EQ(ReadHostFile(out), want);
    EXPECT_NE(AnsiToUtf8(want).find("\t|\t\xE3\x81\x93\xE3\x82\x93"), std::string::npos);

    std::string partial;
    EXPECT_EQ(ConvertMessengerLogText(cut.data(), cut.size(), partial), 0);
    EXPECT_NE(RunTool("'" + fsprobe + "' msnlog '" + image + "' " + ids["cut.xml"] + " > '" + out + "' 2>/dev/null"), 0);
    EXPECT_EQ(ReadHostFile(out), partial);
    // The three whole elements before the cut.
    size_t lines = 0;
    for (size_t at = partial.find("\t|\t"); at != std::string::npos; at = partial.find("\t|\t", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);
}
