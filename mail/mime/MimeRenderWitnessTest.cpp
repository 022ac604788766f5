// The renderer against Python's email package: messages made by email,
// sharutils' uuencode and mpack, CPython's test_email messages and the
// messages readpst exports from the real sample stores. The body
// must hold the text parts Python decodes, in order, in CP932; each slot's
// name is Python's file name and its range decodes to Python's payload.
#include "mail/mime/MimeRenderer.h"

#include "mail/mime/BinHexDecoder.h"
#include "mail/mime/MimeDecoder.h"
#include "mail/mime/UuDecoder.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs a shell command and returns its standard output. A failed start gives an empty string and
// the exit status is dropped, so callers must notice missing output themselves.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    // Appending by count keeps NUL bytes in the output.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Turns pairs of hexadecimal digits into bytes. An odd last digit is ignored, and a pair that does
// not start with a digit makes stoi throw.
std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return out;
}

std::vector<std::string> Split(const std::string& s, char c)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, c))
        out.push_back(item);
    // getline reports no empty item after a final separator, so it is added here: "a,b," gives
    // "a", "b" and "". Without it a row with an empty last field would fail the field count. An
    // empty string still gives no items.
    if (!s.empty() && s.back() == c)
        out.push_back("");
    return out;
}

// Line ends and trailing blanks dropped, empty lines left out.
std::string Normalised(const std::string& text)
{
    std::string out, line;
    // Ends the current line: trailing blanks go first, so a line of blanks alone counts as empty.
    // The separator is written only between kept lines, so "a \r\n\r\nb" becomes "a\nb".
    auto flush = [&] {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty()) {
            if (!out.empty())
                out += '\n';
            out += line;
        }
        line.clear();
    };
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            flush();
        else
            line += c;
    }
    // The last line may have no LF to flush it.
    flush();
    return out;
}

// The slot's range decoded as attachment saving decodes it.
std::string DecodeSlot(const std::string& text, const MimeAttachmentSlot& slot)
{
    std::string range = text.substr(slot.start, slot.length);
    CMimeDecoder d;
    switch (slot.encoding) {
    case MIME_ENCODING_BASE64: {
        // Decoded base64 is shorter than its source, so the range's own size is enough capacity,
        // with one byte more for the NUL.
        std::vector<BYTE> out(range.size() + 1);
        int n = 0;
        if (!d.DecodeBase64(range.data(), (int)range.size(), (int)range.size(), out.data(), &n))
            return "(base64 failed)";
        return std::string((const char*)out.data(), (size_t)n);
    }
    case MIME_ENCODING_QP: {
        // A bare LF grows to CR LF, so the output can be twice the input, plus the NUL. The return
        // value is not used, because a malformed escape gives -1 with complete output.
        std::vector<char> out(range.size() * 2 + 2);
        int n = 0;
        d.DecodeQuotedPrintable(range.data(), (int)range.size(), out.data(), (int)out.size(), &n);
        return std::string(out.data(), (size_t)n);
    }
    case MIME_ENCODING_UUENCODE: {
        CUuDecoder uu;
        uu.m_input = CString(range);
        int n = uu.UuDecodeBlock();
        return std::string(uu.m_output.GetString(), (size_t)n);
    }
    // Unencoded and BinHex ranges are compared as they stand in the message.
    default:
        return range;
    }
}

} // namespace

TEST(MimeRenderWitness, BodiesAndSlotsAgreeWithPython)
{
    TempDir dir;
    std::string script = std::string(CORVESSA_SOURCE_DIR) + "/mail/mime/testdata/render.py";
    std::string realMail = SharedFixtureDir().empty() ? std::string() : SharedFixtureDir() + "/real/mail";
    // The script leaves one .eml file per message in the directory and prints a row for each:
    // name, store flag, HTML flag, expected text parts and expected slots. Parts and slots are
    // comma-separated and hex-coded, so no tab or line end in them can break a row.
    std::istringstream lines(Capture("python3 " + script + " " + dir.Path() + " " + realMail));
    std::string line;
    int made = 0, compared = 0, robust = 0, exported = 0, slotsChecked = 0, japanese = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = Split(line, '\t');
        ASSERT_EQ(f.size(), 5u) << line;
        const std::string& name = f[0];
        std::string text = ReadHostFile(dir.Path() + "/" + name + ".eml");
        ASSERT_FALSE(text.empty()) << name;
        CString message(text);
        int store = std::stoi(f[1]), html = std::stoi(f[2]);
        if (f[3] == "?") {
            // Rendered for robustness only, in every mode.
            for (int mode = 0; mode < 8; ++mode) {
                // The three bits of mode switch the third, fifth and sixth arguments
                // independently, so mode 5 sets the third and sixth.
                CMimeRenderer r(message, message.GetLength(), mode & 1, 0, (mode >> 1) & 1, (mode >> 2) & 1);
                EXPECT_LE(r.m_bodyLength, 2 * message.GetLength());
                // No slot may reach past the end of the message, since the saved range is cut out
                // of that text.
                for (int i = 0; i < r.m_attachmentCount; ++i)
                    EXPECT_LE((size_t)r.m_attachments[i].start + r.m_attachments[i].length, text.size());
            }
            ++robust;
            continue;
        }
        CMimeRenderer r(message, message.GetLength(), html, store, 1, 0);
        std::string body = Normalised(r.GetBody());
        // The search for each part starts behind the previous match, which enforces the order. A
        // missing part leaves the position alone, so later parts are still looked for. Only the
        // body is normalised here, so the script must deliver its parts in the same form.
        size_t at = 0;
        if (f[3] != "-") {
            for (const std::string& hex : Split(f[3], ',')) {
                std::string expected = Unhex(hex);
                size_t found = body.find(expected, at);
                EXPECT_NE(found, std::string::npos) << name << ": missing or out of order\n"
                                                    << expected << "\n--- in ---\n"
                                                    << body;
                if (found != std::string::npos)
                    at = found + expected.size();
                // Counts the parts holding byte 82, the lead byte of hiragana in CP932, to prove
                // that Japanese text was really compared.
                japanese += std::string::npos != expected.find('\x82');
            }
        }
        std::vector<std::string> slots = f[4] == "-" ? std::vector<std::string>() : Split(f[4], ',');
        // Stops the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ((size_t)r.m_attachmentCount, slots.size()) << name;
        for (size_t i = 0; i < slots.size(); ++i) {
            // The name is in hex, so the first colon is the separator. A payload of "*" means only
            // the name is compared.
            size_t colon = slots[i].find(':');
            EXPECT_EQ(std::string(r.m_attachments[i].name), Unhex(slots[i].substr(0, colon))) << name;
            std::string payload = slots[i].substr(colon + 1);
            if (payload == "*")
                continue;
            EXPECT_EQ(DecodeSlot(text, r.m_attachments[i]), Unhex(payload))
                << name << " slot " << i << " encoding " << r.m_attachments[i].encoding;
            ++slotsChecked;
        }
        if (name.rfind("test_email-", 0) == 0)
            ++compared;
        else if (name.rfind("readpst-", 0) == 0)
            ++exported;
        else
            ++made;
    }
    // With no rows the loop would pass without checking anything, so these minimums catch a script
    // that failed or produced too little.
    EXPECT_GE(made, 20);
    EXPECT_GE(compared, 15);
    EXPECT_GE(robust, 20);
    EXPECT_GE(slotsChecked, 10);
    // Exported messages can be demanded only where both the sample stores and the readpst tool are
    // present.
    if (!realMail.empty() && RunTool("command -v readpst > /dev/null") == 0) {
        EXPECT_GE(exported, 2);
    }
    EXPECT_GE(japanese, 10);
}

TEST(MimeRenderWitness, HtmlToTextAgainstPythonText)
{
    // With the flag, the HTML alternative shows its words without tags.
    TempDir dir;
    std::string path = dir.Path() + "/m.eml";
    // Builds a message with a plain and an HTML alternative and CR LF line ends. The HTML mixes
    // visible words with style, script, attributes and entities that must not show.
    std::string script = "import email.message, email.policy, sys\n"
                         "m = email.message.EmailMessage()\n"
                         "m['Subject'] = 'h'\n"
                         "m.set_content('plain words\\n')\n"
                         "m.add_alternative('<html><head><style>p{color:red}</style></head><body>"
                         "<p onclick=\"x()\">Tom &amp; Jerry &lt;3</p><a href=\"http://e.com/\">link</a>"
                         "<script>alert(1)</script><img src=\"a.png\">end</body></html>\\n', subtype='html')\n"
                         "open(sys.argv[1], 'wb').write(m.as_bytes(policy=email.policy.default.clone(linesep='\\r\\n')))\n";
    std::string py = dir.Path() + "/make.py";
    // Running the script from a file keeps its quotes away from the shell.
    FILE* f = fopen(py.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(script.c_str(), f);
    fclose(f);
    ASSERT_EQ(system(("python3 " + py + " " + path).c_str()), 0);
    CString message(ReadHostFile(path));
    // The third argument is the HTML flag, the same position the table-driven test fills from its
    // rows.
    CMimeRenderer r(message, message.GetLength(), 1, 0, 1, 0);
    std::string body = Normalised(r.GetBody());
    EXPECT_NE(body.find("plain words"), std::string::npos) << body;
    // Removed tags leave no blank or line break, so the paragraph, the link and the final word run
    // together. The entities are decoded, which is why a literal "<3" remains.
    EXPECT_NE(body.find("Tom & Jerry <3linkend"), std::string::npos) << body;
    // Looks for "<p" and not a bare "<", since the decoded text itself contains that sign.
    for (const char* gone : {"<p", "color:red", "alert", "href", "a.png", "&amp;"})
        EXPECT_EQ(body.find(gone), std::string::npos) << gone << " in " << body;
}
