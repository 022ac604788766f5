// Recognition, refusal and text reading of Word documents on headers the
// test writes: the compound size rule, Word 6/95/97 headers (plain and
// fast-saved), encrypted documents, short streams, appended clusters, the
// older kinds, and files of other formats.
#include "doctext/WordDocument.h"
#include "doctext/WordTestSupport.h"
#include "doctext/WordTextConverter.h"

#include <gtest/gtest.h>

using namespace wordtest;

namespace {

std::vector<BYTE> Bytes(const std::string& s)
{
    return std::vector<BYTE>(s.begin(), s.end());
}

// A "WordDocument" stream: the header, then text at 0x400 (and more text
// at 0x800 and 0x900 for pieces), padded to size.
struct Fib {
    unsigned ident = 0xA5DC, version = 101, flags = 0, charset = 0;
    size_t size = 8192;
};

std::vector<BYTE> MainStream(const Fib& f, const std::string& text, bool version8)
{
    std::vector<BYTE> w(f.size, 0);
    Put16(w, 0, f.ident);
    Put16(w, 2, f.version);
    Put16(w, 0x0A, f.flags);
    Put16(w, 0x14, f.charset);
    Put32(w, 0x18, 0x400);
    Put32(w, 0x1C, 0x400 + (unsigned)text.size());
    Put32(w, version8 ? 0x4C : 0x34, (unsigned)text.size());
    memcpy(&w[0x400], text.data(), text.size());
    w.resize(f.size);
    return w;
}

// Pieces: "First part. " at 0x900 and "Second part.\r" at 0x800, in that
// text order (the reverse of the file order).
std::vector<BYTE> PieceTable(bool version8)
{
    std::vector<BYTE> t;
    t.push_back(2);
    Put32(t, 1, 4 + 12 * 2);
    Put32(t, 5, 0);
    Put32(t, 9, 12);
    Put32(t, 13, 25);
    unsigned eightBit = version8 ? 0x40000000u : 0;
    auto fc = [&](unsigned at) { return version8 ? eightBit | (at * 2) : at; };
    Put16(t, 17, 0);
    Put32(t, 19, fc(0x900));
    Put16(t, 23, 0);
    Put16(t, 25, 0);
    Put32(t, 27, fc(0x800));
    Put16(t, 31, 0);
    return t;
}

std::vector<BYTE> FastSaved(const Fib& f, bool version8)
{
    std::vector<BYTE> w = MainStream(f, "", version8);
    Put32(w, version8 ? 0x4C : 0x34, 25);
    memcpy(&w[0x800], "Second part.\r", 13);
    memcpy(&w[0x900], "First part. ", 12);
    std::vector<BYTE> table = PieceTable(version8);
    if (!version8) {
        Put32(w, 0x160, 0xA00);
        Put32(w, 0x164, (unsigned)table.size());
        memcpy(&w[0xA00], table.data(), table.size());
    }
    return w;
}

std::vector<BYTE> Word97(unsigned flags, size_t wordSize)
{
    Fib f;
    f.ident = 0xA5EC;
    f.version = 193;
    f.flags = flags | 0x0004;
    f.size = wordSize;
    std::vector<BYTE> w = FastSaved(f, true);
    std::vector<BYTE> table(4096, 0);
    std::vector<BYTE> pieces = PieceTable(true);
    memcpy(&table[0x100], pieces.data(), pieces.size());
    Put32(w, 0x1A2, 0x100);
    Put32(w, 0x1A6, (unsigned)pieces.size());
    return BuildCompound({{"WordDocument", w}, {(flags & 0x0200) ? "1Table" : "0Table", table}});
}

struct Result {
    int opened = 0;
    int version = -1;
    std::string text;
};

Result Convert(const std::vector<BYTE>& bytes)
{
    MemoryFile m(bytes);
    Result r;
    CWordTextConverter c;
    r.opened = c.Open(m.File());
    r.version = c.GetVersion();
    if (r.opened) {
        CString text;
        c.Convert(text);
        r.text.assign(text.GetString(), (size_t)text.GetLength());
    }
    return r;
}

std::vector<BYTE> Word2(unsigned flags)
{
    std::vector<BYTE> b(1024, 0);
    Put16(b, 0, 0xA5DB);
    Put16(b, 2, 45);
    Put16(b, 0x0A, flags);
    Put32(b, 0x18, 0x180);
    Put32(b, 0x1C, 0x180 + 14);
    Put32(b, 0x34, 14);
    memcpy(&b[0x180], "Word 2 text.\r\r", 14);
    return b;
}

// A Word 2 document whose paragraph page right-aligns its first paragraph
// and gives it 240 twips after; its style sheet is built-ins only.
std::vector<BYTE> Word2WithProperties()
{
    std::vector<BYTE> b = Word2(0);
    Put32(b, 0xA6, 0x1A0);
    Put16(b, 0xAA, 10);
    Put32(b, 0x1A0, 0x180);
    Put32(b, 0x1A4, 0x18E);
    Put16(b, 0x1A8, 1);
    b[512 + 511] = 1;
    Put32(b, 512, 0x180);
    b[512 + 8] = 0x20;
    const BYTE papx[] = {7, 0, 0, 0, 0, 0, 0, 0, 5, 2, 22, 240, 0, 0};
    memcpy(&b[512 + 0x40], papx, sizeof papx);
    // Document properties: a default tab width of 360 twips.
    Put32(b, 0x112, 0x1C0);
    Put16(b, 0x116, 12);
    Put16(b, 0x1C0 + 10, 360);
    return b;
}

std::vector<BYTE> Dos()
{
    std::vector<BYTE> b(512, 0);
    static const BYTE magic[6] = {0x31, 0xBE, 0x00, 0x00, 0x00, 0xAB};
    memcpy(b.data(), magic, 6);
    Put32(b, 0x0E, 128 + 8);
    memcpy(&b[128], "DOS \xf1\xf8.\r", 8);
    return b;
}

// A Word for DOS document with its formatting, written from the layout: a
// heading paragraph and a right-aligned one on a paragraph page, a section
// without a page break, a summary block, code page 850 and tabs of 360 twips.
std::vector<BYTE> DosFormatted()
{
    std::vector<BYTE> b(640, 0);
    static const BYTE magic[6] = {0x31, 0xBE, 0x00, 0x00, 0x00, 0xAB};
    memcpy(b.data(), magic, 6);
    const std::string text = "Heading\rRight text.\r";
    memcpy(&b[128], text.data(), text.size());
    Put32(b, 0x0E, 128 + (unsigned)text.size());
    Put16(b, 0x70, 360);
    Put16(b, 0x7E, 850);
    // Paragraph page at 256: two runs, properties at 4 + 20 and 4 + 30.
    Put16(b, 0x12, 2);
    Put32(b, 256, 128);
    Put32(b, 256 + 4, 136);
    Put16(b, 256 + 8, 20);
    Put32(b, 256 + 10, 148);
    Put16(b, 256 + 14, 30);
    b[256 + 127] = 2;
    b[256 + 24] = 1;
    b[256 + 25] = 177; // heading level 1
    b[256 + 34] = 2;
    b[256 + 36] = 2; // right alignment
    // Section table 384..512: one entry, properties at 420 (break kind 1).
    Put16(b, 0x18, 3);
    Put16(b, 0x1A, 4);
    Put16(b, 384, 1);
    Put32(b, 388 + 6, 420);
    b[420] = 1;
    b[421] = 1;
    // Summary block 512..640.
    Put16(b, 0x1C, 4);
    Put16(b, 0x6A, 5);
    Put16(b, 512 + 0, 16);
    Put16(b, 512 + 2, 32);
    Put16(b, 512 + 12, 48);
    Put16(b, 512 + 14, 64);
    memcpy(&b[512 + 16], "Dos title", 9);
    memcpy(&b[512 + 32], "An author", 9);
    memcpy(&b[512 + 48], "3/4/95", 6);
    memcpy(&b[512 + 64], "1/2/79", 6);
    return b;
}

std::vector<BYTE> Mac5()
{
    std::vector<BYTE> b(512, 0);
    static const BYTE magic[6] = {0xFE, 0x37, 0x00, 0x23, 0x00, 0x00};
    memcpy(b.data(), magic, 6);
    auto be32 = [&](size_t at, unsigned v) {
        b[at] = (BYTE)(v >> 24);
        b[at + 1] = (BYTE)(v >> 16);
        b[at + 2] = (BYTE)(v >> 8);
        b[at + 3] = (BYTE)v;
    };
    be32(0x14, 0x100);
    be32(0x18, 0x100 + 8);
    memcpy(&b[0x100], "Mac \xb1\xa1.\r", 8);
    return b;
}

}

TEST(WordDocument, CompoundSizeRule)
{
    struct Case { size_t size; int kind; } cases[] = {
        {1536, WORD_KIND_COMPOUND}, {1537, WORD_KIND_NONE}, {2049, WORD_KIND_COMPOUND}, {1539, WORD_KIND_NONE},
        {1538, WORD_KIND_NONE}, {1535, WORD_KIND_NONE}, {2050, WORD_KIND_COMPOUND}};
    for (const Case& c : cases) {
        std::vector<BYTE> b(c.size, 0);
        static const BYTE magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        memcpy(b.data(), magic, 8);
        MemoryFile m(b);
        CWordDocument d(m.File(), (LONGLONG)c.size);
        EXPECT_EQ(d.DetectDocumentKind(), c.kind) << c.size;
    }
}

TEST(WordDocument, KindsAreRecognisedReadOrRefused)
{
    Fib w6;
    Fib w95 = w6;
    w95.version = 104;
    Fib w6mac = w95;
    w6mac.charset = 256;
    Fib w6fast = w6;
    w6fast.flags = 0x0004;
    Fib w6encrypted = w6;
    w6encrypted.flags = 0x0100;
    Fib w6east = w6;
    w6east.ident = 0xA697;
    Fib shortStream = w6;
    shortStream.size = 4095;
    Fib exact = w6;
    exact.size = 4096;
    Fib unknownIdent = w6;
    unknownIdent.ident = 0x1234;
    std::string wideText;
    for (char c : std::string("Wide text.\r"))
        wideText += std::string(1, c) + '\0';

    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        int version;
        std::string text;
    } cases[] = {
        {"word 6", BuildCompound({{"WordDocument", MainStream(w6, "Plain \x93text\x94.\r", false)}}), 6,
         "\nPlain \x81\x67text\x81\x68.\n"},
        {"word 95", BuildCompound({{"WordDocument", MainStream(w95, "Ninety-five.\r", false)}}), 7,
         "\nNinety-five.\n"},
        {"word 6 mac", BuildCompound({{"WordDocument", MainStream(w6mac, "Mac six.\r", false)}}), 6,
         "\nMac six.\n"},
        {"word 6 east asian 16-bit", BuildCompound({{"WordDocument", MainStream(w6east, wideText, false)}}), 6,
         "\nWide text.\n"},
        {"word 6 fast-saved, pieces out of file order", BuildCompound({{"WordDocument", FastSaved(w6fast, false)}}),
         6, "\nFirst part. Second part.\n"},
        {"word 97 pieces in 0Table", Word97(0, 8192), 8, "\nFirst part. Second part.\n"},
        {"word 97 pieces in 1Table", Word97(0x0200, 8192), 8, "\nFirst part. Second part.\n"},
        {"word 97 encrypted", Word97(0x0100, 8192), -1, ""},
        {"word 6 encrypted", BuildCompound({{"WordDocument", MainStream(w6encrypted, "Secret.\r", false)}}), -1, ""},
        {"WordDocument of 4,095 bytes", BuildCompound({{"WordDocument", MainStream(shortStream, "x\r", false)}}),
         -1, ""},
        {"WordDocument of 4,096 bytes", BuildCompound({{"WordDocument", MainStream(exact, "x\r", false)}}), 6,
         "\nx\n"},
        {"unknown identifier", BuildCompound({{"WordDocument", MainStream(unknownIdent, "x\r", false)}}), -1, ""},
        {"no WordDocument", BuildCompound({{"Workbook", MainStream(w6, "x\r", false)}}), -1, ""},
        {"clusters appended beyond the depot",
         BuildCompound({{"WordDocument", MainStream(w6, "x\r", false)}}, 200, false), -1, ""},
        {"free clusters the depot describes", BuildCompound({{"WordDocument", MainStream(w6, "x\r", false)}}, 200),
         6, "\nx\n"},
        {"word 2", Word2(0), 2, "\nWord 2 text.\n\n"},
        {"word 2 paragraph properties", Word2WithProperties(), 2,
         "\n" + std::string(64, ' ') + "Word 2 text.\n\n\n\n"},
        {"word 2 fast-saved", Word2(0x0004), -1, ""},
        {"word 2 encrypted", Word2(0x0100), -1, ""},
        {"word for dos", Dos(), 0, "\nDOS \x81\x7d\x81\x8b.\n"},
        {"word 5 for the macintosh", Mac5(), 5, "\nMac \x81\x7d\x81\x8b.\n"},
        {"rtf", Bytes("{\\rtf1\\ansi Hello}" + std::string(2000, ' ')), -1, ""},
        {"wordperfect", Bytes(std::string("\xff" "WPC") + std::string(2000, '\0')), -1, ""},
        {"empty", {}, -1, ""},
    };
    for (const Case& c : cases) {
        Result r = Convert(c.bytes);
        EXPECT_EQ(r.opened, c.version >= 0 ? 1 : 0) << c.name;
        EXPECT_EQ(r.version, c.version) << c.name;
        if (c.version >= 0)
            EXPECT_EQ(r.text, c.text) << c.name;
    }
    // The Word 2 document's tab width of 360 twips, and its style code 0.
    std::vector<BYTE> w2 = Word2WithProperties();
    MemoryFile m(w2);
    CWordDocument d(m.File(), (LONGLONG)w2.size());
    ASSERT_EQ(d.Open(), 2);
    EXPECT_EQ(d.DefaultTabWidth(), 18000);

    // A Word 2 section table: one section, break kind 1 (no new page); an
    // entry whose properties are -1 is a default section.
    std::vector<BYTE> sections = Word2(0);
    Put32(sections, 0x7C, 0x1E0);
    Put16(sections, 0x80, 24);
    Put32(sections, 0x1E0, 0);
    Put32(sections, 0x1E4, 7);
    Put32(sections, 0x1E8, 14);
    Put32(sections, 0x1EC + 2, 0x1F8);
    Put32(sections, 0x1F2 + 2, 0xFFFFFFFFu);
    const BYTE sep[] = {2, 117, 1};
    memcpy(&sections[0x1F8], sep, sizeof sep);
    MemoryFile ms(sections);
    CWordDocument ds(ms.File(), (LONGLONG)sections.size());
    ASSERT_EQ(ds.Open(), 2);
    ASSERT_EQ(ds.Sections().size(), 2u);
    EXPECT_EQ(ds.Sections()[0].newPage, 0);
    EXPECT_EQ(ds.Sections()[1].newPage, 1);
    EXPECT_EQ(ds.Sections()[1].textPosition, 7);

    EXPECT_EQ(StyleCodeToIndex(254), 1);
    EXPECT_EQ(StyleCodeToIndex(1), 254);
    EXPECT_EQ(StyleCodeToIndex(222), 4095);
    EXPECT_EQ(StyleCodeToIndex(100), 100);
}

TEST(WordDocument, DosFormattingSectionsAndSummary)
{
    std::vector<BYTE> b = DosFormatted();
    MemoryFile m(b);
    CWordDocument d(m.File(), (LONGLONG)b.size());
    ASSERT_EQ(d.Open(), WORD_VERSION_DOS);
    EXPECT_EQ(d.DefaultTabWidth(), 18000);
    ASSERT_EQ(d.Sections().size(), 1u);
    EXPECT_EQ(d.Sections()[0].newPage, 0);
    const ParagraphInfo* heading = d.ParagraphAt(128);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->style, 1);
    EXPECT_EQ(heading->listLevelCode, 1);
    const ParagraphInfo* right = d.ParagraphAt(136);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->alignment, 2);
    EXPECT_EQ(d.Summary().title, "Dos title");
    EXPECT_EQ(d.Summary().author, "An author");
    EXPECT_EQ(d.Summary().language, 2057);
    EXPECT_EQ(DateText(d.Summary().lastSaved), "1995-03-04");
    EXPECT_EQ(DateText(d.Summary().created), "2079-01-02");

    Result r = Convert(b);
    ASSERT_TRUE(r.opened);
    // The heading numbered, the second paragraph right-aligned in 76 columns.
    EXPECT_EQ(r.text, "\n\n1 Heading\n\n" + std::string(65, ' ') + "Right text.\n");

    // A page that does not start where the text starts is not read; a
    // section entry whose properties lie outside the table is a default one.
    Put32(b, 256, 130);
    Put32(b, 388 + 6, 100);
    MemoryFile m2(b);
    CWordDocument d2(m2.File(), (LONGLONG)b.size());
    ASSERT_EQ(d2.Open(), WORD_VERSION_DOS);
    EXPECT_EQ(d2.ParagraphAt(128), nullptr);
    ASSERT_EQ(d2.Sections().size(), 1u);
    EXPECT_EQ(d2.Sections()[0].newPage, 1);

    // Damaged copies (every table word set to every page, counts maxed, cut
    // short) end in text or a refusal, never a read outside the file.
    const size_t words[] = {0x12, 0x18, 0x1A, 0x1C, 0x6A};
    for (size_t w : words)
        for (unsigned v : {0u, 1u, 2u, 4u, 5u, 6u, 0xFFFFu}) {
            std::vector<BYTE> damaged = DosFormatted();
            Put16(damaged, w, v);
            damaged[256 + 127] = 0xFF;
            Put16(damaged, 384, 0xFFFF);
            for (size_t cut : {damaged.size(), (size_t)600, (size_t)400, (size_t)200}) {
                damaged.resize(cut);
                Result dr = Convert(damaged);
                EXPECT_EQ(dr.opened, 1) << w << " " << v << " " << cut;
            }
        }
}

TEST(WordDocument, PiecePropertiesGiveTheirRowResult)
{
    Fib w6;
    std::vector<BYTE> b = BuildCompound({{"WordDocument", MainStream(w6, "Six.\r", false)}});
    MemoryFile m(b);
    CWordDocument d(m.File(), (LONGLONG)b.size());
    ASSERT_EQ(d.Open(), 6);
    struct Case {
        WORD property;
        int result;
    } cases[] = {
        {0, 0},                    // no modifiers
        {24 * 2 + 256 * 1, 1},     // one modifier: in table
        {24 * 2 + 256 * 0, 2},     // one modifier: not in table
        {25 * 2 + 256 * 1, 0},     // a row end without its definition
        {1, 0}, {99, 0},           // stored groups the document does not have
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.InterpretPieceProperty(c.property), c.result) << c.property;
    BYTE scratch[2];
    size_t length;
    ASSERT_NE(d.GetPropertyGroup(24 * 2 + 256 * 7, scratch, &length), nullptr);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(scratch[0], 24);
    EXPECT_EQ(scratch[1], 7);
}

// A Word 6 document of two headings whose section shows the first level
// before the second: "1 One", then "1.1 Two". Written from the layout: a bin
// table page with the two paragraphs (styles 1 and 2, list level codes 1 and
// 2) and a section whose heading formats set the mask bit of level 2.
TEST(WordDocument, SectionHeadingFormatsNumberSecondLevelsAfterTheFirst)
{
    Fib w6;
    std::vector<BYTE> w = MainStream(w6, "One\rTwo\r", false);
    // Bin table at 0x500: runs 0x400, 0x404, 0x408 on page 4 (0x800).
    Put32(w, 0xC0, 0x500);
    Put32(w, 0xC4, 10);
    Put32(w, 0x500, 0x400);
    Put32(w, 0x504, 0x408);
    Put16(w, 0x508, 4);
    BYTE* fkp = &w[0x800];
    fkp[511] = 2;
    Put32(w, 0x800, 0x400);
    Put32(w, 0x804, 0x404);
    Put32(w, 0x808, 0x408);
    fkp[12] = 0x100 / 2;
    fkp[12 + 7] = 0x110 / 2;
    const BYTE heading1[] = {2, 1, 13, 1};
    const BYTE heading2[] = {2, 2, 13, 2};
    memcpy(fkp + 0x100, heading1, sizeof heading1);
    memcpy(fkp + 0x110, heading2, sizeof heading2);
    // Section table at 0x520: one section, its modifiers at 0x600.
    Put32(w, 0x88, 0x520);
    Put32(w, 0x8C, 20);
    Put32(w, 0x520, 0);
    Put32(w, 0x524, 8);
    Put32(w, 0x528 + 2, 0x600);
    Put16(w, 0x600, 2 + 144 + 2);
    w[0x602] = 133;
    w[0x603] = 144;
    w[0x604 + 16 + 3] = 0x04; // level 2 shows level 1
    w[0x604 + 144] = 142;     // a break kind after the formats: no new page
    w[0x604 + 145] = 0;
    std::vector<BYTE> b = BuildCompound({{"WordDocument", w}});

    MemoryFile m(b);
    CWordDocument d(m.File(), (LONGLONG)b.size());
    ASSERT_EQ(d.Open(), 6);
    ASSERT_EQ(d.Sections().size(), 1u);
    EXPECT_EQ(d.Sections()[0].showPrecedingMask, 2);
    EXPECT_EQ(d.Sections()[0].newPage, 0);
    Result r = Convert(b);
    ASSERT_TRUE(r.opened);
    EXPECT_NE(r.text.find("1 One\n"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("1.1 Two\n"), std::string::npos) << r.text;
}
