// The MPEG audio stream recognisers over streams written by lame and ffmpeg
// (MP3 with and without an ID3 tag, ADTS AAC, AC-3) and the enhanced AC-3
// file of the shared fixtures; each found at sector 0 of a medium in memory
// with other bytes behind it.
#include "core/DiskVolume.h"
#include "filetypes/AacFileType.h"
#include "filetypes/Ac3FileType.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/MediaFileTypesTestSupport.h"
#include "filetypes/Mp3FileType.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

using namespace filetypetest;
using namespace mediatest;

namespace {
class MpegAudioFileTypes : public ::testing::Test {
protected:
    // A lame stream of a sine tone: seconds at kbps, 44.1 kHz stereo, with
    // lame's own options.
    std::string Lame(const std::string& name, int seconds, int kbps, const std::string& options = "")
    {
        std::string wav = m_dir.File(name + ".wav");
        std::string mp3 = m_dir.File(name);
        std::string command = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) +
                              " sine 300-3000 && lame --quiet --cbr -b " + std::to_string(kbps) + " " + options +
                              " '" + wav + "' '" + mp3 + "'";
        EXPECT_EQ(RunTool(command), 0) << command;
        return ReadAll(mp3);
    }
    std::string Ffmpeg(const std::string& name, const std::string& arguments)
    {
        std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                              "'sine=frequency=440:sample_rate=44100' -t 6 " +
                              arguments + " '" + m_dir.File(name) + "'";
        EXPECT_EQ(RunTool(command), 0) << command;
        return ReadAll(m_dir.File(name));
    }

    TempDir m_dir;
    CMp3FileType m_mp3;
    CAacFileType m_aac;
    CAc3FileType m_ac3;
};

// The ID3v2 tag's length (its header included).
size_t Id3Length(const std::string& s)
{
    const BYTE* p = (const BYTE*)s.data();
    return 10 + ((size_t)p[6] << 21 | (size_t)p[7] << 14 | (size_t)p[8] << 7 | p[9]);
}

Answer MatchWithClaims(CFileTypeBase& type, const std::string& bytes, std::initializer_list<int> claimedSectors)
{
    MemoryMedium m(SectorsFor(bytes, {}));
    PrepareMedium(m, bytes, {});
    for (int s : claimedSectors)
        m.doc.m_claimedClusters.Add(m.volume.SectorToCluster((ULONGLONG)s));
    BYTE header[FILETYPE_HEADER_BYTES];
    HeaderOf(bytes, header);
    Answer a;
    a.match = type.Match(&m.doc, nullptr, 0, 0, header, &a.size, 1, nullptr);
    return a;
}
}

TEST_F(MpegAudioFileTypes, Mp3StreamsOfTwoFramesOrMoreAreKeptBelowTenMebibytes)
{
    if (!HaveTools("sox lame"))
        GTEST_SKIP() << "sox or lame missing";
    std::string small = Lame("small.mp3", 19, 128);
    std::string middle = Lame("middle.mp3", 131, 128);
    std::string large = Lame("large.mp3", 270, 320);
    ASSERT_EQ((BYTE)small[0], 0xFF);
    ASSERT_EQ((BYTE)small[1], 0xFB);
    ASSERT_LT(small.size(), 0x80000u);
    ASSERT_GT(middle.size(), 0x200000u - 0x10000u);
    ASSERT_GT(large.size(), 0xA00000u);

    // A short stream without an ID3 tag is kept too; each ends with its
    // last frame.
    Answer a = MatchOnMedium(m_mp3, small);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, small.size());
    a = MatchOnMedium(m_mp3, middle);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, middle.size()) << "the last frame's end";
    EXPECT_EQ(DetectOnMedium(middle).extension, ".MP3");
    a = MatchOnMedium(m_mp3, large);
    EXPECT_EQ(a.match, 0) << "runs past 10 MiB";

    // A first header of 0xFF 0xF5 is kept whatever its length.
    for (std::string* s : {&small, &large}) {
        std::string f5 = *s;
        f5[1] = (char)0xF5;
        a = MatchOnMedium(m_mp3, f5);
        EXPECT_EQ(a.match, 1);
        EXPECT_GT(a.size, 256u);
    }

    // Bit-rate index 15 and sample-rate index 3 give no frame length.
    std::string bad = middle;
    bad[2] = (char)(0xF0 | (bad[2] & 0x0F));
    EXPECT_EQ(MatchOnMedium(m_mp3, bad).match, 0);
    EXPECT_EQ(m_mp3.m_bitrateIndex, 15);
    bad = middle;
    bad[2] = (char)(bad[2] | 0x0C);
    EXPECT_EQ(MatchOnMedium(m_mp3, bad).match, 0);
    EXPECT_EQ(m_mp3.m_sampleRateIndex, 3);

    // A stream whose first cluster an earlier find claimed is skipped.
    EXPECT_EQ(MatchWithClaims(m_mp3, middle, {40, 0, 7}).match, 0);
    a = MatchWithClaims(m_mp3, middle, {40, 7, 1});
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, middle.size());

    // One frame header alone is no stream; a version 1 tag behind the last
    // frame belongs to the file.
    DWORD first = (DWORD)(BYTE)small[0] << 24 | (DWORD)(BYTE)small[1] << 16 | (DWORD)(BYTE)small[2] << 8 |
                  (BYTE)small[3];
    std::string one = small.substr(0, m_mp3.ParseFrameHeader(first)) + std::string(4096, '\x55');
    EXPECT_EQ(MatchOnMedium(m_mp3, one).match, 0);
    std::string tagged = small + "TAG" + std::string(125, 'x');
    a = MatchOnMedium(m_mp3, tagged);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, tagged.size());
}

TEST_F(MpegAudioFileTypes, Mp3BehindAnId3TagIsWalkedFromTheFirstSyncWithinOneMebibyte)
{
    if (!HaveTools("sox lame"))
        GTEST_SKIP() << "sox or lame missing";
    std::string tagged = Lame("tagged.mp3", 60, 128, "--id3v2-only --tt 'A title' --ta 'Someone'");
    ASSERT_EQ(tagged.compare(0, 3, "ID3"), 0);
    const size_t tag = Id3Length(tagged);
    ASSERT_EQ((BYTE)tagged[tag], 0xFF);

    Answer a = MatchOnMedium(m_mp3, tagged);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, tagged.size());
    EXPECT_EQ(m_mp3.m_hasId3, 1);

    // The tag's padding grown: frames from 600 KiB on are still found; from
    // 1.1 MiB on they are not.
    for (size_t padding : {(size_t)600 * 1024, (size_t)1100 * 1024}) {
        SCOPED_TRACE(padding);
        std::string padded = tagged.substr(0, tag) + std::string(padding, '\0') + tagged.substr(tag);
        a = MatchOnMedium(m_mp3, padded);
        EXPECT_EQ(a.match, padding < 0x100000 ? 1 : 0);
        if (a.match)
            EXPECT_EQ(a.size, padded.size());
    }
}

TEST_F(MpegAudioFileTypes, AdtsStreamIsMeasuredToTheWindowBehindItsLastFrame)
{
    if (!HaveTools("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    std::string adts = Ffmpeg("a.aac", "-c:a aac -f adts");
    ASSERT_EQ((BYTE)adts[0], 0xFF);
    ASSERT_EQ((BYTE)adts[1], 0xF1);
    Answer a = MatchOnMedium(m_aac, adts);
    EXPECT_EQ(a.match, 1);
    // Measured in windows of two sectors from the second frame: the end lies
    // behind the file's last byte, within three windows.
    EXPECT_GE(a.size, adts.size());
    EXPECT_LE(a.size, adts.size() + 3 * 1024);
    EXPECT_EQ(DetectOnMedium(adts).extension, ".AAC");

    // The second frame's header differs in its third byte: no match.
    const BYTE* p = (const BYTE*)adts.data();
    size_t second = ((size_t)(p[3] & 3) << 11) | ((size_t)p[4] << 3) | (p[5] >> 5);
    ASSERT_EQ((BYTE)adts[second], 0xFF);
    std::string other = adts;
    other[second + 2] = (char)(other[second + 2] ^ 0x04);
    EXPECT_EQ(MatchOnMedium(m_aac, other).match, 0);

    EXPECT_EQ(MatchWithClaims(m_aac, adts, {0}).match, 0);
    EXPECT_EQ(MatchWithClaims(m_aac, adts, {3}).match, 1);
}

TEST_F(MpegAudioFileTypes, Ac3FramesAreWalkedOrElseScannedUntilSyncWordsStop)
{
    if (!HaveTools("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    std::string ac3 = Ffmpeg("a.ac3", "-c:a ac3");
    ASSERT_EQ((BYTE)ac3[0], 0x0B);
    ASSERT_EQ((BYTE)ac3[1], 0x77);
    // Whole frames one after the other: the stream ends with its last.
    for (int perCluster : {1, 8}) {
        Layout l;
        l.sectorsPerCluster = perCluster;
        Answer a = MatchOnMedium(m_ac3, ac3, l);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, ac3.size());
    }
    // The second frame's sync word broken: one frame is no walk, the sync
    // words are scanned for. Every case below is such a stream.
    // (The next header of the same sample rate and frame-size pair.)
    size_t second = 2;
    while (second + 5 < ac3.size() && !(ac3[second] == 0x0B && (BYTE)ac3[second + 1] == 0x77 &&
                                        ((BYTE)ac3[second + 4] | 1) == ((BYTE)ac3[4] | 1)))
        ++second;
    ASSERT_LT(second + 1, ac3.size());
    ac3[second] = 0x0C;
    // The scan ends at the end of the first cluster without a sync word:
    // on a volume of one sector per cluster it stops two clusters after the
    // last one that held one and reports the position two clusters back; on
    // one of eight it stops at the first such cluster, one cluster back.
    for (int perCluster : {1, 8}) {
        SCOPED_TRACE(perCluster);
        Layout l;
        l.sectorsPerCluster = perCluster;
        const DWORD b = 512u * (DWORD)perCluster;
        Answer a = MatchOnMedium(m_ac3, ac3, l);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size % b, 0u);
        EXPECT_GT(a.size, ac3.size());
        EXPECT_LE(a.size, ac3.size() + 2 * b);
    }
    Layout eight;
    eight.sectorsPerCluster = 8;
    Answer b = MatchOnMedium(m_ac3, ac3, eight);
    EXPECT_EQ(DetectOnMedium(ac3).extension, ".AC3");

    // Frame-size code 37 in the header: no match.
    std::string head37 = ac3;
    head37[4] = (char)((head37[4] & 0xC0) | 37);
    EXPECT_EQ(MatchOnMedium(m_ac3, head37, eight).match, 0);

    // A later frame: code 37 leaves the scan going, 38 stops it at once.
    size_t later = 0;
    for (size_t i = ac3.size() / 2; i + 5 < ac3.size(); ++i)
        if (ac3[i] == 0x0B && (BYTE)ac3[i + 1] == 0x77) {
            later = i;
            break;
        }
    ASSERT_NE(later, 0u);
    std::string with37 = ac3;
    with37[later + 4] = (char)((with37[later + 4] & 0xC0) | 37);
    EXPECT_EQ(MatchOnMedium(m_ac3, with37, eight).size, b.size);
    std::string with38 = ac3;
    with38[later + 4] = (char)((with38[later + 4] & 0xC0) | 38);
    Answer a = MatchOnMedium(m_ac3, with38, eight);
    EXPECT_EQ(a.match, 1);
    // The stop comes while that frame's cluster is the first half of the
    // buffer: the position is the end of the cluster behind it.
    EXPECT_EQ(a.size, (later / 4096 + 2) * 4096);

    // Two clusters without a sync word on a volume of one sector per
    // cluster: a gap of one cluster does not stop the scan, two do.
    std::string gap1 = ac3.substr(0, 20480) + std::string(512, '\x5A') + ac3.substr(20480);
    std::string gap2 = ac3.substr(0, 20480) + std::string(2048, '\x5A') + ac3.substr(20480);
    Answer g1 = MatchOnMedium(m_ac3, gap1);
    Answer g2 = MatchOnMedium(m_ac3, gap2);
    EXPECT_GT(g1.size, 20480u + 512);
    EXPECT_LE(g2.size, 20480u + 512);
}

TEST_F(MpegAudioFileTypes, EnhancedAc3SharesTheSyncWordButFailsTheFrameSizeCodeTest)
{
    std::string eac3 = ReadAll(SharedFixtureDir() + "/real/ac3/silence-44-s.eac3");
    if (eac3.empty())
        GTEST_SKIP() << "enhanced AC-3 fixture missing";
    ASSERT_EQ((BYTE)eac3[0], 0x0B);
    ASSERT_EQ((BYTE)eac3[1], 0x77);
    // Byte 4 of an enhanced frame holds its sample-rate and block fields,
    // not a frame-size code: 0x74, whose low six bits (52) pass 36.
    ASSERT_EQ((BYTE)eac3[4], 0x74);
    for (int perCluster : {1, 8}) {
        Layout l;
        l.sectorsPerCluster = perCluster;
        EXPECT_EQ(MatchOnMedium(m_ac3, eac3, l).match, 0);
    }
    EXPECT_FALSE(DetectOnMedium(eac3).extension == ".AC3");
}

// The claimed clusters are looked up in a sorted copy: every change of the
// list is seen, also one that leaves its count and storage where they were,
// and a new list in the place of an old one.
TEST(ClaimedClusters, EveryChangeOfTheListIsSeen)
{
    MemoryMedium m(64);
    CLocationList& list = m.doc.m_claimedClusters;
    EXPECT_FALSE(IsClaimedCluster(&m.doc, 5, 0));
    list.Add(5);
    EXPECT_TRUE(IsClaimedCluster(&m.doc, 5, 0));
    list.RemoveAll();
    list.Add(9);
    EXPECT_FALSE(IsClaimedCluster(&m.doc, 5, 0));
    EXPECT_TRUE(IsClaimedCluster(&m.doc, 9, 0));
    list.RemoveAt(0);
    EXPECT_FALSE(IsClaimedCluster(&m.doc, 9, 0));
    for (int round = 0; round < 3; ++round) {
        MemoryMedium other(64);
        other.doc.m_claimedClusters.Add((ULONGLONG)(20 + round));
        EXPECT_TRUE(IsClaimedCluster(&other.doc, (DWORD)(20 + round), 0)) << round;
        EXPECT_FALSE(IsClaimedCluster(&other.doc, (DWORD)(19 + round), 0)) << round;
    }
}
