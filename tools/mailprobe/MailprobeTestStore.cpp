// mailprobe make-pst FORMAT OUT: writes a small personal-folder store (14
// ANSI, 23 Unicode) for the saving tests. Inbox holds:
//   "addresses": sender and recipient addresses (an SMTP sender, a quoted
//     address, an Exchange recipient with its SMTP address, a Cc), two
//     attachments with long and 8.3 names, Latin text outside code page 932
//     in the Unicode store;
//   "html only": an HTML body and no plain one;
//   "rtf only": a body of compressed RTF alone, no submit time;
//   "same one" twice: one sender and one date;
//   a hidden configuration item.
// Prints one line per message: subject<TAB>from<TAB>to addresses (UTF-8).
#include "mail/stores/PstTestImage.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace psttest;

namespace {

// 2009-01-14 10:00 UTC as a FILETIME.
std::string SubmitTime()
{
    const ULONGLONG t = 128764008000000000ull;
    return std::string((const char*)&t, 8);
}

// UTF-8 (BMP only) as UTF-16LE.
std::string Wide(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned c = (BYTE)utf8[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
        if (n == 2)
            c = (c & 0x1F) << 6 | ((BYTE)utf8[i + 1] & 0x3F);
        else if (n == 3)
            c = (c & 0x0F) << 12 | ((BYTE)utf8[i + 1] & 0x3F) << 6 | ((BYTE)utf8[i + 2] & 0x3F);
        out += (char)(c & 0xFF);
        out += (char)(c >> 8);
        i += (size_t)n;
    }
    return out;
}

// RTF in the compressed form: references into the format's starting
// dictionary where they match, literals elsewhere, the end reference last.
std::string CompressRtf(const std::string& rtf)
{
    static const char kStart[] =
        "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
        "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
        "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
    const std::string dictionary(kStart, sizeof kStart - 1);
    std::string body;
    size_t write = dictionary.size(), at = 0;
    bool ended = false;
    while (!ended) {
        const size_t control = body.size();
        body += '\0';
        for (int bit = 0; bit < 8; ++bit) {
            if (at >= rtf.size()) {
                body[control] = (char)(body[control] | (1 << bit));
                body += (char)(write >> 4);
                body += (char)((write & 0xF) << 4);
                ended = true;
                break;
            }
            size_t best = 0, where = 0;
            for (size_t d = 0; d < dictionary.size(); ++d) {
                size_t n = 0;
                while (n < 17 && at + n < rtf.size() && d + n < dictionary.size() && dictionary[d + n] == rtf[at + n])
                    ++n;
                if (n > best) {
                    best = n;
                    where = d;
                }
            }
            if (best >= 2) {
                body[control] = (char)(body[control] | (1 << bit));
                const unsigned token = (unsigned)(where << 4 | (best - 2));
                body += (char)(token >> 8);
                body += (char)(token & 0xFF);
                at += best;
                write = (write + best) % 4096;
            } else {
                body += rtf[at++];
                write = (write + 1) % 4096;
            }
        }
    }
    std::string out(16, '\0');
    const DWORD compressedSize = (DWORD)(body.size() + 12), rawSize = (DWORD)rtf.size(), type = 0x75465A4C;
    memcpy(&out[0], &compressedSize, 4);
    memcpy(&out[4], &rawSize, 4);
    memcpy(&out[8], &type, 4);
    return out + body;
}

class Maker {
public:
    explicit Maker(int format) : store(format), m_unicode(format == 23) {}
    // A text property in the store's own form.
    Prop Text(WORD id, const std::string& utf8) const
    {
        return m_unicode ? Prop{id, 0x001F, Wide(utf8)} : Prop{id, 0x001E, utf8};
    }
    // Latin text where the store can hold it.
    std::string Latin(const std::string& utf8, const std::string& ascii) const { return m_unicode ? utf8 : ascii; }
    WORD TextType() const { return m_unicode ? 0x001F : 0x001E; }
    std::string Cell(const std::string& utf8) const { return m_unicode ? Wide(utf8) : utf8; }
    Store store;

private:
    bool m_unicode;
};

} // namespace

int MakePstCommand(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const int format = atoi(argv[2]);
    if (format != 14 && format != 23)
        return 2;
    Maker m(format);
    Store& store = m.store;
    store.AddBlock(0x40, PropertyContext({m.Text(0x3001, "Top of Personal Folders")}), true);
    store.AddBlock(0x44, PropertyContext({m.Text(0x3001, "Inbox")}), true);

    const std::string subject = m.Latin("Matrícula ç é ã", "Enrollment");
    const std::string body = m.Latin("Olá, a matrícula está confirmada. Até já!", "The enrollment is confirmed.");
    store.AddBlock(0x50,
                   PropertyContext({{0x001A, 0x001E, "IPM.Note"},
                                    m.Text(0x0037, subject),
                                    {0x0039, 0x0040, SubmitTime()},
                                    m.Text(0x0042, m.Latin("Ana Souza", "Ana Souza")),
                                    m.Text(0x0064, "SMTP"),
                                    m.Text(0x0065, "ana@example.com.br"),
                                    m.Text(0x0E04, "Bruno Lima; Carla Dias"),
                                    {0x0E07, 0x0003, "", 0x10},
                                    m.Text(0x1000, body)}),
                   true);
    const WORD t = m.TextType();
    store.AddBlock(0x54,
                   TableContext({{0x3001, t, 0}, {0x3003, t, 4}, {0x3002, t, 8}, {0x39FE, t, 12}, {0x0C15, 0x0003, 16}},
                                {{m.Cell("Bruno Lima"), m.Cell("'bruno@example.com'"), m.Cell("SMTP"), m.Cell(""), "1"},
                                 {m.Cell("Carla Dias"), m.Cell("/O=ORG/OU=SITE/CN=RECIPIENTS/CN=CARLA"), m.Cell("EX"),
                                  m.Cell("carla@example.org"), "1"},
                                 {m.Cell("Dan"), m.Cell("dan@example.net"), m.Cell("SMTP"), m.Cell(""), "2"}}),
                   true);
    store.AddBlock(0x58, TableContext({{0x0E20, 0x0003, 0}, {0x67F2, 0x0003, 4}}, {{"11", "32837"}, {"6", "32869"}}),
                   true);
    const std::string longName = m.Latin("relatório final.txt", "final report.txt");
    store.AddBlock(0x5C, PropertyContext({{0x0E20, 0x0003, "", 11}, {0x3701, 0x0102, "first file\n"},
                                          m.Text(0x3704, "RELAT~1.TXT"), m.Text(0x3707, longName)}),
                   true);
    store.AddBlock(0x60, PropertyContext({{0x0E20, 0x0003, "", 6}, {0x3701, 0x0102, std::string("\0\1\2\3\4\5", 6)},
                                          m.Text(0x3704, "SECOND.BIN"), m.Text(0x3707, "second part.bin")}),
                   true);
    store.AddBlock(0x66, store.image.Subnodes({{0x671, 0x58, 0, 0}, {0x692, 0x54, 0, 0}, {0x8045, 0x5C, 0, 0},
                                               {0x8065, 0x60, 0, 0}}));

    store.AddBlock(0x70, PropertyContext({{0x001A, 0x001E, "IPM.Note"},
                                          m.Text(0x0037, "html only"),
                                          {0x0039, 0x0040, SubmitTime()},
                                          m.Text(0x0042, "Html Sender"),
                                          m.Text(0x0065, "html@example.com"),
                                          m.Text(0x0064, "SMTP"),
                                          {0x1013, 0x0102,
                                           "<html><body><p>Hello <b>HTML</b> world</p>"
                                           "<img src=\"cid:part1\"></body></html>"}}),
                   true);
    // Delivered 2009-01-14 10:00 UTC, never submitted.
    store.AddBlock(0x80, PropertyContext({{0x001A, 0x001E, "IPM.Note"},
                                          m.Text(0x0037, "rtf only"),
                                          {0x0E06, 0x0040, SubmitTime()},
                                          m.Text(0x0042, "Rtf Sender"),
                                          {0x1009, 0x0102,
                                           CompressRtf("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}"
                                                       "{\\colortbl;\\red0\\green0\\blue0;}\\pard\\f0 Ol\\'e1, "
                                                       "RTF body\\par Second line \\u8364?\\par}")}}),
                   true);
    for (ULONGLONG block : {0x74, 0x78})
        store.AddBlock(block, PropertyContext({{0x001A, 0x001E, "IPM.Note"},
                                               m.Text(0x0037, "same one"),
                                               {0x0039, 0x0040, SubmitTime()},
                                               m.Text(0x0042, "Same Sender"),
                                               m.Text(0x1000, "one of two")}),
                       true);
    store.AddBlock(0x7C, PropertyContext({{0x001A, 0x001E, "IPM.Configuration.Mailbox"},
                                          m.Text(0x0037, "hidden configuration"),
                                          {0x0039, 0x0040, SubmitTime()},
                                          m.Text(0x1000, "not a message")}),
                   true);
    store.nodes = {{0x21, 0, 0, 0},           {0x122, 0, 0, 0x122},          {0x8022, 0x40, 0, 0x122},
                   {0x8042, 0x44, 0, 0x8022}, {0x200064, 0x50, 0x66, 0x8042}, {0x200084, 0x70, 0, 0x8042},
                   {0x2000A4, 0x74, 0, 0x8042}, {0x2000C4, 0x78, 0, 0x8042}, {0x2000E4, 0x7C, 0, 0x8042},
                   {0x200104, 0x80, 0, 0x8042}};
    store.Finish();
    FILE* out = fopen(argv[3], "wb");
    if (!out)
        return 1;
    const bool written = fwrite(store.image.bytes.data(), 1, store.image.bytes.size(), out) == store.image.bytes.size();
    if (fclose(out) != 0 || !written)
        return 1;
    printf("%s\tAna Souza <ana@example.com.br>\tbruno@example.com,carla@example.org\n", subject.c_str());
    printf("html only\tHtml Sender <html@example.com>\t\n");
    printf("rtf only\tRtf Sender\t\n");
    printf("same one\tSame Sender\t\n");
    printf("same one\tSame Sender\t\n");
    return 0;
}
