/*
 * Feeds small hand-written messages to the mail renderer and checks the body text and attachment
 * slots that come back. Message tests mostly go through Render, which parses the text and copies
 * the results into a Rendered; SlotText then cuts a slot's bytes from the same message, since
 * slots hold offsets and not data. Other tests call the renderer's static helpers and HTML passes
 * directly. The last test works on a registration shared by the whole process, so it clears that
 * before and after itself.
 */
#include "mail/mime/MimeRenderer.h"

#include "core/CodePageText.h"
#include "mail/mime/EncodedWordsText.h"
#include "mail/mime/MimeDecoder.h"
#include "mail/mime/UuDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Results copied by value, because the renderer and its message end when Render returns. The
// offsets in the slots mean something only together with the text that was rendered.
struct Rendered {
    std::string body;
    std::vector<MimeAttachmentSlot> slots;
};

// The defaults leave HTML as markup and accept more than one attachment; tests of the
// one-attachment limit must pass all = 0 themselves.
Rendered Render(const std::string& text, int html = 0, int storeType = 0, int all = 1, int only = 0)
{
    // A named string declared before the renderer, so that it is destroyed after it: the renderer
    // keeps a view of the message, not a copy.
    CString message(text);
    CMimeRenderer r(message, message.GetLength(), html, storeType, all, only);
    Rendered out;
    out.body = r.GetBody();
    // GetBody returns a plain C string, so a zero byte inside the body would make this size
    // smaller than the counted length.
    EXPECT_EQ(out.body.size(), (size_t)r.m_bodyLength);
    for (int i = 0; i < r.m_attachmentCount; ++i)
        out.slots.push_back(r.m_attachments[i]);
    return out;
}

// Pass the same text that was rendered. substr shortens a length that runs past the end without
// complaint, so a slot that is too long can go unnoticed here; SlotsStayInsideTheText checks the
// bounds on the numbers instead.
std::string SlotText(const std::string& text, const MimeAttachmentSlot& slot)
{
    return text.substr(slot.start, slot.length);
}

bool Has(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

const char kMixed[] = "From: a@example.com\r\n"
                      "Subject: pictures\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n"
                      "\r\n"
                      "--XYZ\r\n"
                      "Content-Type: text/plain; charset=us-ascii\r\n"
                      "\r\n"
                      "Here is the picture.\r\n"
                      "--XYZ\r\n"
                      "Content-Type: image/png\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"p.png\"\r\n"
                      "\r\n"
                      "iVBORw0KGgo=\r\n"
                      "--XYZ--\r\n";

} // namespace

// The transfer encoding counts only when its header follows Content-Type. The two messages differ
// just in the order of those lines: the first body is decoded, the second is shown as its base64
// text.
TEST(MimeRenderer, SinglePartBase64DependsOnHeaderOrder)
{
    const std::string after = "Subject: x\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                              "SGVsbG8sIHdvcmxkIQ==\r\n";
    Rendered r = Render(after);
    EXPECT_TRUE(Has(r.body, "Hello, world!")) << r.body;
    EXPECT_FALSE(Has(r.body, "Content-Transfer-Encoding"));
    EXPECT_FALSE(Has(r.body, "SGVsbG8"));
    EXPECT_TRUE(r.slots.empty());

    const std::string before = "Subject: x\r\nContent-Transfer-Encoding: base64\r\nContent-Type: text/plain\r\n\r\n"
                               "SGVsbG8sIHdvcmxkIQ==\r\n";
    r = Render(before);
    EXPECT_TRUE(Has(r.body, "SGVsbG8sIHdvcmxkIQ==")) << r.body;
    EXPECT_FALSE(Has(r.body, "Hello"));
}

// Runs with all = 0, so it also shows that the first attachment is accepted under the limit.
// Delimiter lines, part headers and encoded data must stay out of the body.
TEST(MimeRenderer, MixedMessageGivesBodyAndSlot)
{
    const std::string text = kMixed;
    Rendered r = Render(text, 0, 0, 0, 0);
    EXPECT_TRUE(Has(r.body, "Here is the picture.\r\n")) << r.body;
    EXPECT_FALSE(Has(r.body, "--XYZ"));
    EXPECT_FALSE(Has(r.body, "charset"));
    EXPECT_FALSE(Has(r.body, "iVBOR"));
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_STREQ(r.slots[0].name, "p.png");
    EXPECT_EQ(r.slots[0].encoding, (DWORD)MIME_ENCODING_BASE64);
    // From after the part's blank line to the closing delimiter line.
    EXPECT_EQ(r.slots[0].start, text.find("iVBOR"));
    // The CR LF before the closing delimiter belongs to the delimiter, not to the data, so the
    // slot holds exactly the 12 base64 characters.
    EXPECT_EQ(SlotText(text, r.slots[0]), "iVBORw0KGgo=");
}

TEST(MimeRenderer, SecondAttachmentIsRefusedUnlessAllAttachments)
{
    // The boundary is unquoted and itself starts with '='. Only the first '=' separates name from
    // value, so the delimiter lines read "--=_b0und4ry".
    const std::string text = "Content-Type: multipart/mixed; boundary==_b0und4ry\r\n\r\n"
                             "--=_b0und4ry\r\nContent-Type: application/pdf; name=\"one.pdf\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nAAAA\r\n"
                             "--=_b0und4ry\r\nContent-Type: application/zip; name=\"two.zip\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nBBBB\r\n"
                             "--=_b0und4ry\r\nContent-Type: text/plain\r\n\r\nafter the attachments\r\n"
                             "--=_b0und4ry--\r\n";
    Rendered one = Render(text, 0, 0, 0, 0);
    ASSERT_EQ(one.slots.size(), 1u);
    EXPECT_STREQ(one.slots[0].name, "one.pdf");
    // The walk ended at the refused slot: the text part after it is not shown.
    EXPECT_FALSE(Has(one.body, "after the attachments"));

    Rendered all = Render(text, 0, 0, 1, 0);
    ASSERT_EQ(all.slots.size(), 2u);
    EXPECT_STREQ(all.slots[1].name, "two.zip");
    EXPECT_EQ(SlotText(text, all.slots[1]), "BBBB");
    EXPECT_TRUE(Has(all.body, "after the attachments"));

    // With attachments only, the walk still goes through the whole message and fills both slots,
    // but appends nothing to the body.
    Rendered only = Render(text, 0, 0, 1, 1);
    EXPECT_EQ(only.body, "");
    EXPECT_EQ(only.slots.size(), 2u);
}

// The renderer does not choose between alternatives: the plain part and the HTML part both appear,
// in message order. The option decides just whether the second shows as markup or as text.
TEST(MimeRenderer, AlternativeRendersBothParts)
{
    const std::string text = "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
                             "--alt\r\nContent-Type: text/plain\r\n\r\nplain version\r\n"
                             "--alt\r\nContent-Type: text/html\r\n\r\n"
                             "<html><body><p>Tom &amp; Jerry &gt; all</p></body></html>\r\n"
                             "--alt--\r\n";
    Rendered raw = Render(text, 0);
    size_t plain = raw.body.find("plain version");
    size_t html = raw.body.find("<p>Tom &amp; Jerry");
    ASSERT_NE(plain, std::string::npos) << raw.body;
    ASSERT_NE(html, std::string::npos) << raw.body;
    EXPECT_LT(plain, html);

    Rendered text2 = Render(text, 1);
    EXPECT_TRUE(Has(text2.body, "plain version"));
    EXPECT_TRUE(Has(text2.body, "Tom & Jerry > all")) << text2.body;
    EXPECT_FALSE(Has(text2.body, "<p>"));
    EXPECT_FALSE(Has(text2.body, "&amp;"));
}

// A line that starts with "begin" opens an attachment only if it has the form of a uuencode header
// with mode and name; "begin with this line" therefore stays in the body.
TEST(MimeRenderer, UuencodedBodyWithoutContentType)
{
    const std::string text = "Subject: uu\r\n\r\nsee the file\r\nbegin with this line\r\n"
                             "begin 644 a.txt\r\n#86)C\r\n`\r\nend\r\nthanks\r\n";
    Rendered r = Render(text);
    EXPECT_TRUE(Has(r.body, "see the file\r\nbegin with this line")) << r.body;
    EXPECT_FALSE(Has(r.body, "begin 644"));
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_STREQ(r.slots[0].name, "a.txt");
    EXPECT_EQ(r.slots[0].encoding, (DWORD)MIME_ENCODING_UUENCODE);
    // The slot runs from the "begin" line through the word "end", without the line end after it.
    // The header line is included because the whole block goes to the decoder below.
    EXPECT_EQ(SlotText(text, r.slots[0]), "begin 644 a.txt\r\n#86)C\r\n`\r\nend");
    std::string data = SlotText(text, r.slots[0]);
    CUuDecoder uu;
    uu.m_input = CString(data);
    // The length sign '#' gives 35 - 32 = 3 bytes for the data line, and the '`' line stands for
    // zero bytes, so the block decodes to 3.
    EXPECT_EQ(uu.UuDecodeBlock(), 3);
    EXPECT_EQ(std::string(uu.m_output.GetString(), 3), "abc");
}

TEST(MimeRenderer, HtmlLinkAndScript)
{
    const std::string text = "Content-Type: text/html\r\n\r\n"
                             "<a href=\"http://example.com/\">link</a><script>alert('x')</script>\r\n";
    Rendered r = Render(text, 1);
    std::string body = r.body;
    // Line ends around the text are stripped first, so the comparison pins the content and not the
    // number of blank lines the renderer puts around it.
    while (!body.empty() && (body.back() == '\r' || body.back() == '\n'))
        body.pop_back();
    while (!body.empty() && (body[0] == '\r' || body[0] == '\n'))
        body.erase(0, 1);
    EXPECT_EQ(body, "link");
}

TEST(MimeRenderer, NoiseFilterKeepsBodyLines)
{
    // Body lines that look like header noise stay; header lines of a part
    // walked from its start are filtered.
    const std::string text = "Content-Type: text/plain\r\n\r\n"
                             "Data: 5\r\nbox-shadow: none\r\nx\r\n"
                             "Content-Type: is a header name\r\nAgenda: x-ray charset\r\nlast line\r\n"
                             "Content-Disposition: attachment; filename=x\r\n";
    Rendered r = Render(text);
    // A text/plain body ends at its first attachment line.
    EXPECT_FALSE(Has(r.body, "filename=x"));
    // The leading CR LF in "\r\nx\r\n" makes the match a whole line; such a short line would be
    // noise in a header. "last line" has no line end here, so the cut before the attachment line
    // is left open.
    for (const char* line : {"Data: 5\r\n", "box-shadow: none\r\n", "\r\nx\r\n", "Content-Type: is a header name\r\n",
                             "Agenda: x-ray charset\r\n", "last line"})
        EXPECT_TRUE(Has(r.body, line)) << line << " in " << r.body;

    // The same rules with bare LF line ends: X-Mailer and charset lines vanish from the header, an
    // unknown header line is shown, and after the blank line even the short "x" stays.
    CString message("Content-Type: text/plain\nX-Mailer: m\ncharset=x\nkept header\n\nData: 5\nx\n");
    CMimeRenderer lf(message, message.GetLength(), 0, 0, 1, 0);
    std::string body = lf.GetBody();
    EXPECT_FALSE(Has(body, "X-Mailer"));
    EXPECT_FALSE(Has(body, "charset"));
    EXPECT_TRUE(Has(body, "kept header"));
    EXPECT_TRUE(Has(body, "Data: 5\nx\n")) << body;
}

// IsNoiseLine judges one line without knowing where it stands; the caller decides which lines to
// ask about. The short cases fix the limit: "a\r\n" and "ab\n" are three characters with their
// line end and are noise, "ab\r\n" is four and is kept, and "abc" has three but no line end, so it
// is kept too.
TEST(MimeRenderer, NoiseLineCases)
{
    struct Case {
        const char* line;
        bool noise;
    } cases[] = {
        {"a\r\n", true},           {"ab\n", true},          {"abc", false},
        {"ab\r\n", false},         {"Content-Type: x\r\n", true}, {"X-Mailer: y\r\n", true},
        {"------=_NextPart_000\r\n", true}, {"This is a multi-part message\r\n", true},
        {"Organization: o\r\n", true}, {"From - Mon\r\n", true}, {"font-size: 2\r\n", true},
        {"MIME-Version: 1.0\r\n", false}, {"hello world\r\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMimeRenderer::IsNoiseLine(c.line), c.noise) << c.line;
}

// Names come from the name parameter, quoted or not, from filename on a later header line, or from
// an encoded word joined to plain text. A forwarded message has neither, so its Subject plus
// ".dat" names it.
TEST(MimeRenderer, AttachmentNames)
{
    struct Case {
        const char* header;
        const char* name;
    } cases[] = {
        {"Content-Type: application/msword; name=report.doc", "report.doc"},
        {"Content-Type: application/msword; name=\"report.doc\"", "report.doc"},
        {"Content-Type: application/msword\r\nContent-Disposition: attachment; filename=\"f.doc\"", "f.doc"},
        {"Content-Type: application/msword; name=\"=?ISO-2022-JP?B?GyRCJCIbKEI=?=.doc\"", "\x82\xA0.doc"},
        {"Content-Type: message/rfc822\r\n\r\nSubject: fwd", "fwd.dat"},
    };
    for (const Case& c : cases) {
        // In the forwarded case the header string already holds a blank line, so the
        // transfer-encoding line added here lands in the header of the inner message, after its
        // Subject.
        std::string text = std::string("Content-Type: multipart/mixed; boundary=sep-1234\r\n\r\n--sep-1234\r\n") + c.header +
                           "\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--sep-1234--\r\n";
        Rendered r = Render(text);
        ASSERT_EQ(r.slots.size(), 1u) << c.header;
        EXPECT_STREQ(r.slots[0].name, c.name) << c.header;
    }
}

// This store type leaves just a line naming the file. The message holds no data for it, so the
// slot has a name while start, length and encoding are 0; code that reads slots must expect such
// an entry.
TEST(MimeRenderer, EudoraConvertedAttachment)
{
    const std::string text = "From: e\r\nSubject: s\r\n\r\nsee attached\r\nAttachment Converted: x.pdf\r\n";
    Rendered r = Render(text, 0, MIME_STORE_EUDORA);
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_STREQ(r.slots[0].name, "x.pdf");
    EXPECT_EQ(r.slots[0].start, 0u);
    EXPECT_EQ(r.slots[0].length, 0u);
    EXPECT_EQ(r.slots[0].encoding, 0u);
    EXPECT_TRUE(Has(r.body, "see attached"));
}

// For this store type an attachment header counts even without a Content-Type or boundary.
TEST(MimeRenderer, AlMailAttachmentFromWholeText)
{
    const std::string text = "Subject: a\r\n\r\nbody text\r\n"
                             "Content-Disposition: attachment; filename=\"z.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n";
    Rendered almail = Render(text, 0, MIME_STORE_ALMAIL);
    ASSERT_EQ(almail.slots.size(), 1u);
    EXPECT_STREQ(almail.slots[0].name, "z.bin");
    // With no delimiter to stop at, the data runs to the end of the message, so the final CR LF is
    // part of the slot, unlike in a multipart message.
    EXPECT_EQ(SlotText(text, almail.slots[0]), "QUJD\r\n");
    EXPECT_TRUE(Has(almail.body, "body text"));
    EXPECT_FALSE(Has(almail.body, "QUJD"));
    // Store type 3 is neither of the two special types, so the same text gives no slot.
    Rendered other = Render(text, 0, 3);
    EXPECT_TRUE(other.slots.empty());
    EXPECT_TRUE(Has(other.body, "body text"));
}

// Four routes to the same two characters. The base64 case needs both steps in order: 8 symbols
// give 6 bytes of UTF-8, which are then converted to 4 bytes of Shift_JIS. The quoted-printable
// case is already Shift_JIS after decoding.
TEST(MimeRenderer, JapaneseBodiesBecomeShiftJis)
{
    struct Case {
        const char* header;
        std::string body;
    } cases[] = {
        {"Content-Type: text/plain; charset=iso-2022-jp\r\n", "\x1b$B$\"$$\x1b(B\r\n"},
        {"Content-Type: text/plain; charset=utf-8\r\n", "\xE3\x81\x82\xE3\x81\x84\r\n"},
        {"Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n", "44GC44GE\r\n"},
        {"Content-Type: text/plain; charset=shift_jis\r\nContent-Transfer-Encoding: quoted-printable\r\n",
         "=82=A0=82=A2\r\n"},
    };
    for (const Case& c : cases) {
        Rendered r = Render(std::string(c.header) + "\r\n" + c.body);
        EXPECT_TRUE(Has(r.body, "\x82\xA0\x82\xA2")) << c.header << r.body;
    }
}

TEST(MimeRenderer, SlotsStayInsideTheText)
{
    // A counted length shorter than the string: the slot ends at the count.
    std::string text = kMixed;
    CString message(text);
    // The cut falls inside the base64 data, leaving 8 of its 12 characters within the count. The
    // closing delimiter lies beyond it, so the count has to end the slot although the string goes
    // on.
    int cut = (int)text.find("Ggo=");
    CMimeRenderer r(message, cut, 0, 0, 1, 0);
    ASSERT_EQ(r.m_attachmentCount, 1);
    EXPECT_LE(r.m_attachments[0].start + r.m_attachments[0].length, (DWORD)cut);

    // At most 32 slots.
    std::string many = "Content-Type: multipart/mixed; boundary=sep-1234\r\n\r\n";
    // 40 parts against an array of 32 slots: i0 to i31 are kept in order and the other 8 are
    // dropped, since a write at index 32 would leave the array.
    for (int i = 0; i < 40; ++i)
        many += "--sep-1234\r\nContent-Type: image/gif; name=\"i" + std::to_string(i) +
                ".gif\"\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lG\r\n";
    many += "--sep-1234--\r\n";
    Rendered all = Render(many);
    EXPECT_EQ(all.slots.size(), 32u);
    EXPECT_STREQ(all.slots[31].name, "i31.gif");
}

// Each pass edits its string in place. SanitizeHtml cuts some things and overwrites others with
// blanks of equal length: "onClick=" becomes 8 blanks, which with the one before it make 9, and
// "applet" becomes 6.
TEST(MimeRenderer, HtmlPasses)
{
    // The passes are static members, so a plain function pointer holds them. HtmlToText must drop
    // tags before it decodes entities, or the "<b>" made from "&lt;b&gt;" would be lost as a tag.
    // A run of blanks shrinks to one, but the blank from "&nbsp;" is kept beside it, which gives
    // two before "c". An unclosed tag takes the rest of the text; an unclosed script loses just
    // "<script" in StripScripts.
    struct Case {
        void (*pass)(CString&);
        const char* in;
        const char* out;
    } cases[] = {
        {&CMimeRenderer::SanitizeHtml, "<a href=\"x\">t</a>", "<a >t</a>"},
        {&CMimeRenderer::SanitizeHtml, "a<!-- c -->b", "ab"},
        {&CMimeRenderer::SanitizeHtml, "a<SCRIPT>x</script>b", "ab"},
        {&CMimeRenderer::SanitizeHtml, "a<style>p{}</style>b<img src=x>c", "abc"},
        {&CMimeRenderer::SanitizeHtml, "a<iframe", "a"},
        {&CMimeRenderer::SanitizeHtml, "<p onClick=\"f()\">", "<p         \"f()\">"},
        {&CMimeRenderer::SanitizeHtml, "<applet code=x>", "<       code=x>"},
        {&CMimeRenderer::SanitizeHtml, "t\r\n\r\n", "t\r\n"},
        {&CMimeRenderer::StripScripts, "a<Script>x</SCRIPT>b", "ab"},
        {&CMimeRenderer::StripScripts, "a<script>x", "a>x"},
        {&CMimeRenderer::StripScripts, "a<script", "a"},
        {&CMimeRenderer::HtmlToText, "<p>  x</p>", "x"},
        {&CMimeRenderer::HtmlToText, "a<br>b", "a<br>b"},
        {&CMimeRenderer::HtmlToText, "&lt;b&gt; &amp;&nbsp;  c", "<b> &  c"}, {&CMimeRenderer::HtmlToText, "&amp; \t x", "& x"},
        {&CMimeRenderer::HtmlToText, "&copy;&#174;&trade;&quot;&#60;", "(C)(R)TM\"<"},
        {&CMimeRenderer::HtmlToText, "<b><i>x", "x"},
        // A blank between a tag and a word stays one space.
        {&CMimeRenderer::HtmlToText, "Hello <b>HTML</b> world", "Hello HTML world"},
        {&CMimeRenderer::HtmlToText, "<td>a</td>  <td>b</td>", "ab"},
        {&CMimeRenderer::HtmlToText, "a <i>b</i>  \t c", "a b c"},
        {&CMimeRenderer::HtmlToText, "a<b", "a"},
    };
    for (const Case& c : cases) {
        CString text(c.in);
        c.pass(text);
        EXPECT_EQ(std::string(text.GetString()), c.out) << c.in;
    }
}

TEST(MimeRenderer, UnclosedElementsKeepThePassesLinear)
{
    // Megabytes of unclosed tags, scripts and entities: each pass returns
    // (a quadratic search would not within the test's time).
    std::string scripts;
    // 1,400,000 characters with neither a '>' nor a closing tag, so a search for the end of each
    // element that ran to the end of the text would repeat that run 200,000 times.
    for (int i = 0; i < 200000; ++i)
        scripts += "<script";
    CString a(scripts);
    CMimeRenderer::StripScripts(a);
    EXPECT_LT(a.GetLength(), (int)scripts.size());
    std::string tags(1 << 20, '<');
    CString b(tags);
    CMimeRenderer::HtmlToText(b);
    EXPECT_EQ(b.GetLength(), 0);
    std::string hrefs;
    for (int i = 0; i < 100000; ++i)
        hrefs += "href=x>";
    CString c(hrefs);
    CMimeRenderer::SanitizeHtml(c);
    // Each "href=x>" shrinks to its '>', so one character is left per repeat.
    EXPECT_EQ(c.GetLength(), 100000);
    CString message("Content-Type: text/html\r\n\r\n" + scripts + hrefs);
    CMimeRenderer r(message, message.GetLength(), 1, 0, 1, 0);
    // Both inputs through the full path. The bound says that rendering may not grow the text
    // beyond twice the message.
    EXPECT_LE(r.m_bodyLength, 2 * message.GetLength());
}

TEST(MimeRenderer, TextOperations)
{
    EXPECT_EQ(CMimeRenderer::FindNoCase("xx Content-TYPE: y", "content-type:", 0), 3);
    EXPECT_EQ(CMimeRenderer::FindNoCase("Content-Type:", "content-type:", 1), -1);
    EXPECT_EQ(CMimeRenderer::FindNoCase("ab", "abc", 0), -1);
    // The search runs from one sign of the pattern to the next: a first
    // place that fails, a match ending at the text's end, a start past the
    // sign's first place, letters only, and a zero byte inside the text.
    struct Find {
        // A std::string and not a C string, because one text holds a zero byte. Its count of 28 is
        // 2 characters, the 25 of the header text and the literal's own terminator.
        std::string text;
        const char* pattern;
        int start, at;
    } finds[] = {
        {"Content-Typo: x; CONTENT-TYPE: image/", "content-type: image/", 0, 17},
        {"xxcontent-type:", "content-type:", 0, 2},
        {"content-type:content-type:", "content-type:", 1, 13},
        {"-disposition: attachment", "-disposition: attachment;", 0, -1},
        {"aXbOUNDARY=", "boundary=", 0, 2},
        {"xBoUnDaRy", "boundary", 0, 1},
        {std::string("a\0-Disposition: attachment;", 28), "-disposition: attachment;", 0, 2},
        {"--", "-", 1, 1},
    };
    for (const Find& f : finds)
        EXPECT_EQ(CMimeRenderer::FindNoCase(f.text, f.pattern, f.start), f.at) << f.text << " / " << f.pattern;
    EXPECT_EQ(std::string(CMimeRenderer::GetHeaderValue(" text/plain; charset=x", 0)), " text/plain;");
    // The ';' at offset 0 does not end the value, so it runs on to the LF and gives 3 characters.
    EXPECT_EQ(std::string(CMimeRenderer::GetHeaderValue(";a\nb", 0)), ";a\n");
    EXPECT_EQ(std::string(CMimeRenderer::GetHeaderValue("abc", 1)), "bc");
    EXPECT_EQ(CMimeRenderer::GetHeaderValue(std::string(3000, 'a'), 0).GetLength(), 1023);
    // The result is a length counted from start, not an offset: the marker is at 3, so 3 - 1 = 2.
    // Without a marker it is 6 - 1 = 5, and an empty marker counts as not found instead of
    // matching at once with length 0.
    EXPECT_EQ(CMimeRenderer::BodyLength("abcXYdef", 1, "XY"), 2);
    EXPECT_EQ(CMimeRenderer::BodyLength("abcdef", 1, "XY"), 5);
    EXPECT_EQ(CMimeRenderer::BodyLength("abcdef", 1, ""), 5);
    // Two characters exist from offset 1, so two blanks fill the rest of the four asked for.
    EXPECT_EQ(std::string(CMimeRenderer::CopyTextRange("abc", 1, 4)), "bc  ");
    EXPECT_EQ(std::string(CMimeRenderer::GetHeaderPart("h: 1\r\n\r\nbody")), "h: 1");
    EXPECT_EQ(std::string(CMimeRenderer::GetHeaderPart("h: 1\n\nbody")), "");

    // A quote in first place turns into a blank, while later ones are removed. Callers that need a
    // bare name must trim that blank.
    struct Quote {
        const char* in;
        const char* out;
    } quotes[] = {{"\"abc\"", " abc"}, {"abc\"", "abc"}, {"ab\"c", "abc"}, {"", ""}, {"\"", " "}};
    for (const Quote& q : quotes) {
        CString s(q.in);
        CMimeRenderer::TrimQuotes(s);
        EXPECT_EQ(std::string(s.GetString()), q.out) << q.in;
    }

    // The numbers are the MIME_CONTENT values. Only some multipart subtypes are known: "signed"
    // gets 10, the same as no type at all, and so does audio.
    struct Kind {
        const char* type;
        int kind;
    } kinds[] = {{"Text/Plain", 0},          {"text/html", 1},        {"multipart/mixed", 2},
                 {"multipart/related", 2},   {"multipart/report", 2}, {"multipart/alternative", 3},
                 {"message/rfc822", 6},      {"image/png", 4},        {"application/pdf", 5},
                 {"multipart/signed", 10},   {"audio/x-wav", 10}};
    for (const Kind& k : kinds) {
        CString message(std::string("Content-Type: ") + k.type + "\r\n\r\n");
        // A text length of 0 keeps the constructor's parse away from the message; the call below
        // then sets the kind by itself.
        CMimeRenderer r(message, 0, 0, 0, 0, 0);
        std::string text = message.GetString();
        // The value is read through its LF, so the offset is the start of the next line: for
        // "Text/Plain" that is 14 + 10 + 2 = 26.
        EXPECT_EQ(r.ClassifyContentType(text, 0), (int)text.find("\r\n") + 2) << k.type;
        EXPECT_EQ(r.m_contentKind, k.kind) << k.type;
    }
    CString none("Subject: x\r\n");
    CMimeRenderer r(none, none.GetLength(), 0, 0, 0, 0);
    EXPECT_EQ(r.ClassifyContentType(none.GetString(), 0), -1);
    EXPECT_EQ(r.m_contentKind, MIME_CONTENT_NONE);
}

TEST(MimeRenderer, EncodedWordsAreTheHeaderChoiceOfTheTextViews)
{
    const char word[] = "=?ISO-2022-JP?B?GyRCJCIbKEI=?=";
    CString text;
    // The registration outlives a test, so it is cleared first; without a decoder the conversion
    // must return null, not the undecoded text.
    RegisterEncodedWordsFunction(nullptr);
    EXPECT_EQ(ConvertTextByCodePage(TEXT_CHOICE_ENCODED_WORDS, (const BYTE*)word, (int)sizeof word - 1, text, 932),
              nullptr);
    RegisterEncodedWordsDecoder();
    const char* shown =
        ConvertTextByCodePage(TEXT_CHOICE_ENCODED_WORDS, (const BYTE*)word, (int)sizeof word - 1, text, 932);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown, "\x82\xA0");
    // Cleared again so that tests run later in the same process do not find the decoder
    // registered.
    RegisterEncodedWordsFunction(nullptr);
}
