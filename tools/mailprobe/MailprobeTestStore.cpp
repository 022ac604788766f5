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
//
// mailprobe make-pst FORMAT OUT MESSAGES: a store of that many messages (at
// most 60,000: a folder's tables fit one heap block) for the benchmarks and
// for comparing with other readers, its B-trees of several levels, with the
// tables, trailers and maps those readers need: Inbox and folders of 200
// messages below it (every fourth below the folder before it), each message
// with a recipient, every tenth with a text attachment, every fiftieth with
// a binary one besides. Prints one line per message:
// folder path<TAB>subject<TAB>sender<TAB>attachment names joined by |.
#include "mail/stores/PstTestImage.h"

#include <algorithm>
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

bool WriteImage(const Image& image, const char* path)
{
    FILE* out = fopen(path, "wb");
    if (!out)
        return false;
    const bool written = fwrite(image.bytes.data(), 1, image.bytes.size(), out) == image.bytes.size();
    return fclose(out) == 0 && written;
}

std::string Bytes(const void* p, size_t n)
{
    return std::string((const char*)p, n);
}

// The big store of "make-pst FORMAT OUT MESSAGES".
int MakeBigStore(int format, const char* path, int messages)
{
    constexpr int kPerFolder = 200;
    Maker m(format);
    Store& store = m.store;
    const WORD t = m.TextType();
    ULONGLONG nextBlock = 0x100;
    auto block = [&](const std::string& data, bool encode) {
        const ULONGLONG id = nextBlock | (encode ? 0 : 2);
        nextBlock += 4;
        store.AddBlock(id, data, encode);
        return id;
    };
    auto folderProps = [&](const std::string& name, int count, bool subfolders) {
        std::vector<Prop> props;
        if (!name.empty())
            props.push_back(m.Text(0x3001, name));
        props.push_back({0x3602, 0x0003, "", (DWORD)count});
        props.push_back({0x3603, 0x0003, "", 0});
        props.push_back({0x360A, 0x000B, "", subfolders ? 1u : 0u});
        props.push_back(m.Text(0x3613, "IPF.Note"));
        return PropertyContext(props);
    };
    const int folders = std::max(1, (messages + kPerFolder - 1) / kPerFolder);
    auto folderId = [](int f) -> DWORD { return f == 0 ? 0x8042 : (DWORD)((0x402 + f) << 5 | 2); };
    auto folderParent = [&](int f) -> DWORD { return f == 0 ? 0x8022 : f % 4 == 0 ? folderId(f - 1) : 0x8042; };
    std::vector<std::string> paths(folders);
    for (int f = 0; f < folders; ++f) {
        char name[32];
        snprintf(name, sizeof name, "Folder %03d", f);
        paths[f] = f == 0 ? "Inbox" : f % 4 == 0 ? paths[f - 1] + "/" + name : "Inbox/" + std::string(name);
    }

    const BYTE uid[16] = {0x30, 0x9C, 0x4F, 0x11, 0x82, 0x5A, 0x4B, 0x3D, 0x9E, 0x21, 0x77, 0x06, 0xC4, 0x58, 0x1A, 0xE2};
    std::string topEntry(4, '\0');
    topEntry += Bytes(uid, 16);
    const DWORD top = 0x8022;
    topEntry += Bytes(&top, 4);
    store.nodes.push_back({0x21,
                           block(PropertyContext({{0x0FF9, 0x0102, Bytes(uid, 16)},
                                                  m.Text(0x3001, "Personal Folders"),
                                                  {0x35E0, 0x0102, topEntry}}),
                                 true),
                           0, 0});
    // A folder's node, and its hierarchy, contents and associated contents
    // tables listing the nodes below it by id.
    std::vector<std::vector<DWORD>> below(folders);
    auto addFolder = [&](DWORD nid, DWORD parent, const std::string& props, const std::vector<DWORD>& folderRows,
                         const std::vector<DWORD>& messageRows) {
        store.nodes.push_back({nid, block(props, true), 0, parent});
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<std::vector<std::string>> rows;
            for (DWORD row : kind == 0 ? folderRows : kind == 1 ? messageRows : std::vector<DWORD>())
                rows.push_back({std::to_string(row), "0"});
            store.nodes.push_back({(nid & ~0x1Fu) | (DWORD)(0x0D + kind),
                                   block(TableContext({{0x67F2, 0x0003, 0}, {0x67F3, 0x0003, 4}}, rows, 4), true), 0,
                                   0});
        }
    };
    for (int f = 1; f < folders; ++f)
        below[f % 4 == 0 ? f - 1 : 0].push_back(folderId(f));
    addFolder(0x122, 0x122, folderProps("", 0, true), {0x8022}, {});
    addFolder(0x8022, 0x122, folderProps("Top of Personal Folders", 0, true), {0x8042}, {});
    for (int f = 0; f < folders; ++f) {
        const int count = std::max(0, std::min(kPerFolder, messages - f * kPerFolder));
        const std::string name = paths[f].substr(paths[f].rfind('/') + 1);
        std::vector<DWORD> inside;
        for (int k = f * kPerFolder; k < f * kPerFolder + count; ++k)
            inside.push_back(0x200004 + (DWORD)k * 0x20);
        addFolder(folderId(f), folderParent(f), folderProps(name, count, !below[f].empty()), below[f], inside);
    }

    static const char* const kWords[] = {"quarterly report", "meeting notes", "travel plans", "budget review",
                                         "project update", "invoice", "holiday schedule", "server upgrade"};
    for (int k = 0; k < messages; ++k) {
        char text[160];
        snprintf(text, sizeof text, "Message %05d: %s", k, kWords[k % 8]);
        const std::string subject = text;
        snprintf(text, sizeof text, "Sender %02d", k % 50);
        const std::string sender = text;
        snprintf(text, sizeof text, "sender%02d@example.com", k % 50);
        const std::string address = text;
        snprintf(text, sizeof text, "Reader %02d", k % 30);
        const std::string reader = text;
        snprintf(text, sizeof text, "reader%02d@example.org", k % 30);
        const std::string readerAddress = text;
        std::string body;
        for (int line = 0; line < 2 + k % 7; ++line) {
            snprintf(text, sizeof text, "Line %d of message %05d: %s, and the %s.\r\n", line, k,
                     m.Latin("olá, até já", "hello, see you").c_str(), kWords[(k + line) % 8]);
            body += text;
        }
        const ULONGLONG when = 128764008000000000ull + (ULONGLONG)k * 600000000ull;
        std::vector<std::pair<std::string, std::string>> files;
        if (k % 10 == 3) {
            snprintf(text, sizeof text, "note-%05d.txt", k);
            std::string data;
            while (data.size() < 200 + (size_t)(k % 1500))
                data += "Attached note of message " + std::to_string(k) + ".\n";
            files.emplace_back(text, data);
        }
        if (k % 50 == 7) {
            snprintf(text, sizeof text, "data-%05d.bin", k);
            std::string data(1000 + (size_t)(k % 3000), '\0');
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = (char)(i * 7 + (size_t)k);
            files.emplace_back(text, data);
        }
        const DWORD flags = 1 | (files.empty() ? 0 : 0x10);
        const ULONGLONG data = block(PropertyContext({{0x001A, 0x001E, "IPM.Note"},
                                                      m.Text(0x0037, subject),
                                                      {0x0039, 0x0040, Bytes(&when, 8)},
                                                      m.Text(0x0042, sender),
                                                      m.Text(0x0064, "SMTP"),
                                                      m.Text(0x0065, address),
                                                      m.Text(0x0C1A, sender),
                                                      m.Text(0x0C1F, address),
                                                      m.Text(0x0E04, reader),
                                                      {0x0E06, 0x0040, Bytes(&when, 8)},
                                                      {0x0E07, 0x0003, "", flags},
                                                      {0x0E1B, 0x000B, "", files.empty() ? 0u : 1u},
                                                      m.Text(0x1000, body)}),
                                     true);
        std::vector<Image::NodeRef> subnodes;
        std::vector<std::vector<std::string>> rows;
        for (size_t a = 0; a < files.size(); ++a) {
            const DWORD nid = (DWORD)(0x8045 + a * 0x20);
            rows.push_back({std::to_string(nid), std::to_string(files[a].second.size())});
            subnodes.push_back({nid,
                                block(PropertyContext({{0x0E20, 0x0003, "", (DWORD)files[a].second.size()},
                                                       {0x3701, 0x0102, files[a].second},
                                                       m.Text(0x3704, files[a].first),
                                                       {0x3705, 0x0003, "", 1},
                                                       m.Text(0x3707, files[a].first)}),
                                      true),
                                0, 0});
        }
        if (!files.empty())
            subnodes.insert(subnodes.begin(),
                            {0x671, block(TableContext({{0x67F2, 0x0003, 0}, {0x0E20, 0x0003, 4}}, rows), true), 0, 0});
        subnodes.insert(subnodes.begin() + (files.empty() ? 0 : 1),
                        {0x692,
                         block(TableContext({{0x67F2, 0x0003, 0}, {0x0C15, 0x0003, 4}, {0x3001, t, 8}, {0x3002, t, 12},
                                             {0x3003, t, 16}},
                                            {{"1", "1", m.Cell(reader), m.Cell("SMTP"), m.Cell(readerAddress)}}),
                               true),
                         0, 0});
        const ULONGLONG sub = block(store.image.Subnodes(subnodes), false);
        const int f = k / kPerFolder;
        store.nodes.push_back({0x200004 + (ULONGLONG)k * 0x20, data, sub, folderId(f)});
        std::string names;
        for (const auto& file : files)
            names += (names.empty() ? "" : "|") + file.first;
        printf("%s\t%s\t%s <%s>\t%s\n", paths[f].c_str(), subject.c_str(), sender.c_str(), address.c_str(),
               names.c_str());
    }
    store.image.SetEncoding(1);
    store.Finish();
    return WriteImage(store.image, path) ? 0 : 1;
}

} // namespace

int MakePstCommand(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const int format = atoi(argv[2]);
    if (format != 14 && format != 23)
        return 2;
    if (argc >= 5) {
        const int messages = atoi(argv[4]);
        return messages > 0 && messages <= 60000 ? MakeBigStore(format, argv[3], messages) : 2;
    }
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
    if (!WriteImage(store.image, argv[3]))
        return 1;
    printf("%s\tAna Souza <ana@example.com.br>\tbruno@example.com,carla@example.org\n", subject.c_str());
    printf("html only\tHtml Sender <html@example.com>\t\n");
    printf("rtf only\tRtf Sender\t\n");
    printf("same one\tSame Sender\t\n");
    printf("same one\tSame Sender\t\n");
    return 0;
}
