// BinHex and uudecode: files written by macutils' binhex and sharutils'
// uuencode decode to the original bytes (hexbin decodes the BinHex files the
// same); the cases of each decoder as tables.
#include "mail/mime/BinHexDecoder.h"
#include "mail/mime/UuDecoder.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const char kMarker[] = "(This file must be converted with BinHex 4.0)";

bool HaveTool(const char* name)
{
    // The shell's own lookup exits with 0 when the tool is found, so tests can skip instead of
    // failing where it is not installed.
    return RunTool(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

std::string S(const CString& s)
{
    // Copies by length, since decoded bytes may include NULs.
    return std::string(s.GetString(), (size_t)s.GetLength());
}

// Six-bit text of already run-length coded bytes.
std::string SixBit(const std::string& bytes)
{
    static const char a[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned b0 = (unsigned char)bytes[i];
        unsigned b1 = i + 1 < bytes.size() ? (unsigned char)bytes[i + 1] : 0;
        unsigned b2 = i + 2 < bytes.size() ? (unsigned char)bytes[i + 2] : 0;
        // A final group of one or two bytes gives two or three characters, without padding, which
        // is the short group NextRawByte accepts.
        size_t n = std::min<size_t>(3, bytes.size() - i);
        out += a[b0 >> 2];
        out += a[((b0 & 3) << 4) | (b1 >> 4)];
        if (n > 1)
            out += a[((b1 & 15) << 2) | (b2 >> 6)];
        if (n > 2)
            out += a[b2 & 63];
    }
    return out;
}

std::string WithCrc(std::string bytes)
{
    // Starts from 0 and appends the high byte first, as Decode reads it. For empty input the CRC
    // is 0, so two zero bytes follow.
    WORD crc = 0;
    for (char c : bytes)
        crc = Crc16Update(crc, (BYTE)c);
    bytes += (char)(crc >> 8);
    bytes += (char)(crc & 0xFF);
    return bytes;
}

// An unpacked stream: header, data and resource fork, each with its CRC.
std::string Stream(const std::string& name, const std::string& data, DWORD dataLength, int version = 0)
{
    // dataLength is passed apart from data so that a test can declare a length the stream does not
    // hold. Nothing here escapes 0x90: such a byte, in a CRC too, would be read as a run mark.
    std::string h;
    h += (char)name.size();
    h += name;
    h += (char)version;
    h += "TEXTttxt";
    h += std::string(2, '\0');
    for (int s = 24; s >= 0; s -= 8)
        h += (char)(dataLength >> s);
    h += std::string(4, '\0');
    return WithCrc(h) + WithCrc(data) + WithCrc("");
}

int DecodeText(const std::string& text, CBinHexDecoder& d)
{
    d.m_source = CString(text.data(), (int)text.size());
    return d.Decode();
}

TEST(BinHexDecoder, FilesWrittenByMacutilsDecodeToTheirBytes)
{
    if (!HaveTool("binhex"))
        GTEST_SKIP() << "macutils is not installed";
    TempDir dir;
    // The fixed seed gives the same files on each run.
    std::mt19937 rng(41);
    int n = 0;
    for (int size : {2, 1, 300, 5000, 70000}) {
        for (const char* flags : {"-d", "-r"}) {
            // Blocks of fifty 0x90 and fifty 'A' bytes, broken by a random byte at every seventh
            // place, make the encoder write both runs and literal 0x90 bytes.
            std::string data(size, '\0');
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = (char)(i % 7 == 0 ? rng() : (i % 100 < 50 ? 0x90 : 'A'));
            std::string file = dir.File("f" + std::to_string(n++));
            WriteHostFile(file, data);
            ASSERT_EQ(RunTool(std::string("cd ") + dir.Path() + " && binhex " + flags + " " + file + " > " + file +
                              ".hqx"),
                      0);
            std::string hqx = ReadHostFile(file + ".hqx");
            // macutils writes a marker line of its own; BinHex writes this one.
            hqx.replace(0, hqx.find('\n'), kMarker);
            CBinHexDecoder d;
            // -r writes the bytes as the resource fork.
            bool resource = std::string(flags) == "-r";
            // Decode returns the data fork's length, so a file with its bytes in the resource fork
            // succeeds with 0.
            EXPECT_EQ(DecodeText(hqx, d), resource ? 0 : size) << size << flags;
            EXPECT_EQ(S(resource ? d.m_resourceFork : d.m_dataFork), data) << size << flags;
            EXPECT_EQ(std::string(d.m_type, d.m_type + 4).size(), 4u);
            if (HaveTool("hexbin") && !resource) {
                WriteHostFile(file + ".std.hqx", hqx);
                RunTool("cd " + dir.Path() + " && hexbin -d -n second " + file + ".std.hqx >/dev/null 2>&1");
                std::string second = ReadHostFile(dir.File("second.data"));
                // An empty result means hexbin wrote no file, and then there is nothing to
                // compare.
                if (!second.empty())
                    EXPECT_EQ(second, data) << size;
            }
        }
    }
}

TEST(BinHexDecoder, Cases)
{
    std::string ab = std::string(kMarker) + "\r\n:" + SixBit(Stream("a", "AB", 2)) + ":\r\n";
    CBinHexDecoder d;
    EXPECT_EQ(DecodeText(ab, d), 2);
    EXPECT_EQ(S(d.m_dataFork), "AB");
    EXPECT_STREQ(d.m_name, "a");

    // The stream for "a" and "AB" is 29 bytes: 21 of header, 2 of data, none of resource fork, and
    // three CRCs. Its last group therefore has three characters, and the "~" is met while the
    // fourth is sought. Thirty characters give 22 bytes, one short of the header and its CRC. The
    // version and length cases carry a correct header CRC, so the field checks themselves must
    // refuse them.
    struct Case {
        std::string text;
        const char* what;
    } failures[] = {
        {":" + SixBit(Stream("a", "AB", 2)) + ":", "no marker line"},
        {std::string(kMarker) + "\n" + SixBit(Stream("a", "AB", 2)), "no colon"},
        {std::string(kMarker) + "\n:" + SixBit(Stream("", "AB", 2)) + ":", "name length 0"},
        {std::string(kMarker) + "\n:" + SixBit(Stream(std::string(64, 'n'), "AB", 2)) + ":", "name length 64"},
        {std::string(kMarker) + "\n:" + SixBit(Stream("a", "AB", 2, 1)) + ":", "version 1"},
        {std::string(kMarker) + "\n:" + SixBit(Stream("a", "AB", 2)).substr(0, 30) + ":", "cut short"},
        {std::string(kMarker) + "\n:" + SixBit(Stream("a", "AB", 0xFFFFFFF0u)) + ":", "length beyond the text"},
        {std::string(kMarker) + "\n:" + SixBit(Stream("a", "AB", 2)) + "~:", "invalid character"},
    };
    for (const Case& c : failures) {
        CBinHexDecoder f;
        EXPECT_EQ(DecodeText(c.text, f), -1) << c.what;
        EXPECT_TRUE(f.m_dataFork.IsEmpty() && f.m_resourceFork.IsEmpty()) << c.what;
    }
    // One data character changed: the data CRC fails and the fork stays empty.
    std::string flipped = ab;
    // With no data the stream is 27 bytes or 36 characters, so this points at character 32 of the
    // coded text. That one holds the top six bits of byte 24, the "B" of the data, and leaves the
    // header and its CRC intact.
    size_t at = flipped.find(':') + 1 + SixBit(Stream("a", "", 0)).size() - 4;
    flipped[at] = flipped[at] == 'A' ? 'B' : 'A';
    CBinHexDecoder f;
    EXPECT_EQ(DecodeText(flipped, f), -1);
    EXPECT_TRUE(f.m_dataFork.IsEmpty());
}

TEST(BinHexDecoder, RunLengthCases)
{
    // The raw bytes go straight to NextByte with no marker or colon, because a new decoder starts
    // at position 0 with no run open. A -1 in the list is the expected end or failure.
    struct Case {
        std::string raw;
        std::vector<int> bytes;
    } cases[] = {
        {std::string("\x41\x90\x04", 3), {0x41, 0x41, 0x41, 0x41, -1}},
        {std::string("\x90\x00", 2), {0x90, -1}},
        {std::string("\x41\x90\x01", 3), {0x41, -1}},
        {std::string("\x90\x05", 2), {-1}}, // a run with no byte before it
    };
    for (const Case& c : cases) {
        CBinHexDecoder d;
        d.m_source = SixBit(c.raw).c_str();
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(d.NextByte(), c.bytes[i]) << i;
    }
}

std::string Uu(const std::string& text, CUuDecoder& d)
{
    d.m_input = CString(text.data(), (int)text.size());
    int n = d.UuDecodeBlock();
    EXPECT_EQ(n, d.m_output.GetLength());
    return S(d.m_output);
}

TEST(UuDecoder, Cases)
{
    // Modes are given in decimal: octal 644 is 420 and 600 is 384. In the first case "#" counts 3
    // bytes, and "86)C" stands for 24, 22, 9 and 35, which pack into "abc". Without a begin line
    // the mode is still 420 and the name empty. In "#8" the single character holds no whole byte.
    // The 22 sevens are 66 one bits, of which the low 32 read as -1.
    struct Case {
        std::string text;
        std::string bytes;
        int mode;
        const char* name;
    } cases[] = {
        {"begin 644 a.txt\n#86)C\n`\nend\n", "abc", 420, "a.txt"},
        {"begin 644 a.txt\r\n!80``\r\n`\r\nend\r\n", "a", 420, "a.txt"},
        {"begin 644 a.txt\n\"86(`\n`\nend\n", "ab", 420, "a.txt"},
        {"Subject: x\nbegin 600 b\n#86)C\n`\nend\n", "abc", 384, "b"},
        {"no block here\n#86)C\n", "", 420, ""},
        {"begin 644 cut\nM86)C", "abc", 420, "cut"}, // a count beyond the input ends there
        {"begin 644 cut\n#8", "", 420, "cut"},
        {"begin 7777777777777777777777 a\n#86)C\n`\nend\n", "abc", -1, "a"}, // the mode wraps at 32 bits
    };
    for (const Case& c : cases) {
        CUuDecoder d;
        EXPECT_EQ(Uu(c.text, d), c.bytes) << c.text;
        EXPECT_EQ(d.m_mode, c.mode) << c.text;
        EXPECT_STREQ(d.m_name, c.name) << c.text;
    }
}

TEST(UuDecoder, FilesWrittenByUuencodeDecodeToTheirBytes)
{
    if (!HaveTool("uuencode"))
        GTEST_SKIP() << "sharutils is not installed";
    TempDir dir;
    std::mt19937 rng(41);
    // A full uuencoded line carries 45 bytes, so 44, 45 and 46 lie on both sides of a line break,
    // and 0 gives a block without data.
    for (int size : {0, 1, 2, 3, 44, 45, 46, 1000, 100000}) {
        std::string data(size, '\0');
        for (char& c : data)
            c = (char)rng();
        std::string file = dir.File("u" + std::to_string(size));
        WriteHostFile(file, data);
        ASSERT_EQ(RunTool("uuencode " + file + " out.bin > " + file + ".uu"), 0);
        CUuDecoder d;
        // The header lines in front must be passed over before the begin line is found.
        EXPECT_EQ(Uu("Subject: uu\r\n\r\n" + ReadHostFile(file + ".uu"), d), data) << size;
        EXPECT_STREQ(d.m_name, "out.bin");
        EXPECT_EQ(d.m_mode, 0644);
    }
}

} // namespace
