// The salvage walk against a search of every offset: signatures across
// window edges, at the file's end and overlapping themselves, more finds
// than are kept, block tests that jump to any offset, over made bytes and
// the real samples; and the Word salvage in one walk against its passes run
// one by one.
#include "office/Ole2Reader.h"
#include "office/SalvageScan.h"
#include "office/WordPptTestSupport.h"

#include <functional>
#include <random>

using namespace wordppttest;
using salvagescan::kNone;
using salvagescan::kWindow;
using salvagescan::Signature;

namespace {

std::vector<ULONGLONG> EveryOffset(const std::string& bytes, const Signature& s)
{
    std::vector<ULONGLONG> out;
    for (size_t i = 0; i + s.length <= bytes.size(); ++i)
        if (memcmp(bytes.data() + i, s.bytes, s.length) == 0)
            out.push_back(i);
    return out;
}

// A pass of its own: found from each find on that is not passed over.
std::vector<ULONGLONG> PassOverEveryOffset(const std::string& bytes, const Signature& s,
                                           const std::function<ULONGLONG(ULONGLONG)>& found)
{
    std::vector<ULONGLONG> seen;
    ULONGLONG resume = 0;
    for (ULONGLONG at : EveryOffset(bytes, s))
        if (at >= resume) {
            seen.push_back(at);
            resume = std::max(found(at), at + 1);
        }
    return seen;
}

const BYTE kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52};
const BYTE kPresentation[] = {0x0F, 0x00, 0xE8, 0x03};
const BYTE kRun[] = {0xAB, 0xAB, 0xAB};
const BYTE kVisio[] = "Visio (TM) Drawing";
const Signature kSignatures[] = {{kPng, sizeof kPng}, {kPresentation, 4}, {kRun, 3}, {kVisio, 18}};
const size_t kCount = sizeof kSignatures / sizeof kSignatures[0];

void ExpectWalkFindsEveryOffset(const std::string& bytes, const std::string& what)
{
    SCOPED_TRACE(what);
    MemoryRepair m(bytes);
    ASSERT_TRUE(m.Open());
    salvagescan::CSignatureWalk walk(kSignatures, kCount);
    std::vector<ULONGLONG> blocks;
    EXPECT_TRUE(walk.Walk(m.Reader(), bytes.size(), 0, kNone, 0, [](ULONGLONG, const BYTE*, size_t) { return kNone; }));
    for (size_t s = 0; s < kCount; ++s) {
        EXPECT_EQ(walk.Hits(s), EveryOffset(bytes, kSignatures[s])) << "signature " << s;
        EXPECT_EQ(walk.RestFrom(s), kNone);
    }
}
}

TEST(SalvageScan, SignaturesAreFoundAtEveryOffsetAWalkOfEachWouldFind)
{
    std::mt19937 random(107);
    auto noise = [&](size_t n, int alphabet) {
        std::string s(n, '\0');
        for (char& c : s)
            c = (char)(alphabet == 256 ? random() : "\x0F\x00\xE8\x03\x89\xAB\x56"[random() % alphabet]);
        return s;
    };
    auto put = [](std::string& s, size_t at, const BYTE* p, size_t n) {
        if (at + n <= s.size())
            memcpy(&s[at], p, n);
    };
    // Signatures at and across the window edges, in the last bytes and cut
    // by the end of the file.
    std::string edges = noise(3 * kWindow + 77, 256);
    for (size_t edge : {kWindow, 2 * kWindow})
        for (size_t back = 0; back <= 18; ++back)
            put(edges, edge - back + (back % 3) * 40, kSignatures[back % kCount].bytes, kSignatures[back % kCount].length);
    put(edges, edges.size() - sizeof kPng, kPng, sizeof kPng);
    put(edges, edges.size() - 2, kPresentation, 2);
    // Each signature from the last byte of a window on.
    std::string lastByte = noise(kCount * kWindow + 100, 256);
    for (size_t s = 0; s < kCount; ++s)
        put(lastByte, (s + 1) * kWindow - 1, kSignatures[s].bytes, kSignatures[s].length);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"window edges and the end", edges},
        {"signatures from a window's last byte", lastByte},
        {"dense near-misses and self-overlapping runs", noise(2 * kWindow + 5, 7)},
        {"one window, shorter than a vector step", std::string("\x0F\x00\xE8\x03\xAB\xAB\xAB\xAB", 8)},
        {"one byte", std::string(1, '\x0F')},
        {"empty", std::string()},
    };
    for (const auto& c : cases)
        ExpectWalkFindsEveryOffset(c.bytes, c.what);
    // The real samples, whole and as each other's tails.
    int samples = 0;
    for (const char* name : {"hachoir_radpoor.doc", "exiftool_FlashPix.ppt", "biff4_no_format_no_window2.xls"}) {
        std::string path = RealSample(name);
        if (path.empty())
            continue;
        ++samples;
        std::string bytes = ReadHostFile(path);
        ExpectWalkFindsEveryOffset(bytes, name);
        ExpectWalkFindsEveryOffset(noise(kWindow - bytes.size() / 2, 256) + bytes, std::string(name) + " across");
    }
    if (samples == 0)
        GTEST_SKIP() << "real samples missing";
}

TEST(SalvageScan, FindsFollowedInOrderPassOverWhatAFindCoversAndBeyondTheKeptOnes)
{
    // More finds than one walk keeps: a run of the three-byte signature.
    std::string bytes(salvagescan::kMaxHits + kWindow / 4, '\xAB');
    for (size_t i = 0; i < bytes.size(); i += 4099)
        bytes[i] = 'x';
    MemoryRepair m(bytes);
    ASSERT_TRUE(m.Open());
    const Signature& run = kSignatures[2];
    salvagescan::CSignatureWalk walk(kSignatures, kCount);
    walk.Walk(m.Reader(), bytes.size(), 0, kNone, 0, [](ULONGLONG, const BYTE*, size_t) { return kNone; });
    ASSERT_EQ(walk.Hits(2).size(), salvagescan::kMaxHits);
    EXPECT_EQ(walk.RestFrom(2), EveryOffset(bytes, run)[salvagescan::kMaxHits]);
    // Followers that go on from the next offset, jump within the window and
    // jump beyond it.
    const std::function<ULONGLONG(ULONGLONG)> followers[] = {
        [](ULONGLONG at) { return at + 1; },
        [](ULONGLONG at) { return at % 5 == 0 ? at + 300 : at; },
        [](ULONGLONG at) { return at % 1000 == 0 ? at + kWindow + 3 : at + 2; },
    };
    for (size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        std::vector<ULONGLONG> seen;
        salvagescan::FollowHits(m.Reader(), bytes.size(), walk, 2, run, [&](ULONGLONG at) {
            seen.push_back(at);
            return followers[f](at);
        });
        EXPECT_EQ(seen, PassOverEveryOffset(bytes, run, followers[f]));
    }
}

TEST(SalvageScan, BlockTestsRunAtEveryBlockStartTheyAskForAndCanEndTheWalk)
{
    std::string bytes(2 * kWindow + 1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i * 131 + (i >> 9));
    MemoryRepair m(bytes);
    ASSERT_TRUE(m.Open());
    // Steps of a block, odd jumps that leave a start in a window's last
    // bytes, and jumps of more than a window.
    const std::function<ULONGLONG(ULONGLONG)> steps[] = {
        [](ULONGLONG at) { return at + 512; },
        [](ULONGLONG at) { return at + (at % 3 == 0 ? 1021 : 333); },
        [](ULONGLONG at) { return at < 4096 ? at + 512 : at + kWindow + 7; },
    };
    for (size_t need : {4, 8}) {
        for (size_t f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::to_string(need) + " " + std::to_string(f));
            std::vector<ULONGLONG> expected;
            for (ULONGLONG at = 512; at + need <= bytes.size(); at = steps[f](at))
                expected.push_back(at);
            std::vector<ULONGLONG> seen;
            salvagescan::CSignatureWalk walk(kSignatures, kCount);
            EXPECT_TRUE(walk.Walk(m.Reader(), bytes.size(), 0, 512, need, [&](ULONGLONG at, const BYTE* p, size_t avail) {
                seen.push_back(at);
                EXPECT_GE(avail, need);
                EXPECT_EQ(std::string((const char*)p, need), bytes.substr(at, need));
                return steps[f](at);
            }));
            EXPECT_EQ(seen, expected);
            for (size_t s = 0; s < kCount; ++s)
                EXPECT_EQ(walk.Hits(s), EveryOffset(bytes, kSignatures[s]));
        }
    }
    // A block test that ends the salvage ends the walk.
    salvagescan::CSignatureWalk walk(nullptr, 0);
    int calls = 0;
    EXPECT_FALSE(walk.Walk(m.Reader(), bytes.size(), kNone, 0, 4, [&](ULONGLONG at, const BYTE*, size_t) {
        ++calls;
        return at == 1024 ? kNone : at + 512;
    }));
    EXPECT_EQ(calls, 3);
}

namespace {
// Relative path -> contents of every file below folder.
std::map<std::string, std::string> Tree(const std::string& folder)
{
    std::map<std::string, std::string> out;
    std::istringstream in(Output("cd '" + folder + "' 2>/dev/null && find . -type f | sort"));
    std::string line;
    while (std::getline(in, line))
        out[line.substr(2)] = ReadHostFile(folder + "/" + line);
    return out;
}
}

TEST(SalvageScan, WordSalvageInOneWalkWritesWhatItsPassesOneByOneWrite)
{
    std::vector<std::pair<std::string, std::string>> files;
    if (std::string doc = RealSample("hachoir_radpoor.doc"); !doc.empty()) {
        std::string bytes = ReadHostFile(doc);
        files.push_back({"real", bytes});
        // Without its first block: no text found, so the text runs instead.
        files.push_back({"headless", std::string(512, '\0') + bytes.substr(512)});
    }
    // Made finds of every pass, some across a window edge.
    std::string made(kWindow + 8192, 'e');
    auto put = [&](size_t at, const std::string& s) { made.replace(at, s.size(), s); };
    std::string fib(1024, '\0');
    fib.replace(0, 8, std::string("\xEC\xA5\xC1\x00\x00\x00\x09\x04", 8));
    fib.replace(0x18, 8, std::string("\x00\x04\x00\x00\x10\x04\x00\x00", 8));
    put(0, fib);
    put(0x400, "Sixteen letters.");
    put(kWindow - 6, std::string((const char*)kPng, sizeof kPng) + "IEND\xAE\x42\x60\x82");
    put(kWindow - 337 + 600, std::string(337, '\0'));
    put(kWindow + 600, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    put(kWindow + 2000, std::string(40, '\0'));
    put(600000, std::string("\x0F\x00\xE8\x03\x08\x00\x00\x00", 8) + std::string(8, '\0'));
    put(kWindow + 4096, std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8) + std::string(12, '\1') +
                            std::string("\x0A\x00\x00\x00", 4));
    put(kWindow + 6000, std::string("Visio (TM) Drawing", 18) + std::string(10, '\0') + "\x10\x00\x00\x00");
    files.push_back({"made", made});
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // One salvage at a time: each holds drive X.
        std::map<std::string, std::string> got, expected;
        int written[2] = {0, 0};
        {
            MemoryRepair once(bytes, "one.doc");
            ASSERT_TRUE(once.Open());
            COle2Reader r;
            EXPECT_TRUE(r.SalvageWord("X:\\", once.Record(), once.Reader(), nullptr, 932));
            got = Tree(once.Dest());
            written[0] = r.FilesWritten();
        }
        {
            // The passes one by one, each a walk of its own.
            MemoryRepair passes(bytes, "one.doc");
            ASSERT_TRUE(passes.Open());
            RunTool("mkdir -p '" + passes.Dest() + "/one'");
            COle2Reader r;
            bool wroteText = false;
            for (int pass = COle2Reader::WORD_PASS_TEXT; pass <= COle2Reader::WORD_PASS_WORKBOOK; ++pass)
                EXPECT_TRUE(r.RunWordSalvagePass(pass, "X:\\one", "one", passes.Reader(), 932, &wroteText));
            expected = Tree(passes.Dest());
            written[1] = r.FilesWritten();
        }
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(written[0], written[1]);
        if (name == "made") {
            EXPECT_EQ(got["one/TXT_one1.doc"], "Sixteen letters.");
            for (const char* out : {"one/Image/inserted1.png", "one/Image/inserted1.jpg", "one/Object/inserted1.xls"})
                EXPECT_EQ(got.count(out), 1u) << out;
        }
    }
}
