// The sound, video and music recognisers over files written by sox,
// espeak-ng, ffmpeg, oggenc and mido, the SoundFont of fluid-soundfont-gm,
// and heads written here where no packaged tool writes the format; each
// matched at sector 0 of a medium in memory, by the registry as the
// lost-data scan asks it or by one recogniser as the sector tools do.
#include "engine/EntryReader.h"
#include "filetypes/3g2FileType.h"
#include "filetypes/3gpFileType.h"
#include "filetypes/AsfFileType.h"
#include "filetypes/AsxFileType.h"
#include "filetypes/MediaFileTypesTestSupport.h"
#include "filetypes/MmfFileType.h"
#include "filetypes/MovFileType.h"
#include "filetypes/Mp4FileType.h"
#include "filetypes/MpgFileType.h"
#include "filetypes/OggFileType.h"
#include "filetypes/RaFileType.h"
#include "filetypes/RamFileType.h"
#include "filetypes/Sf2FileType.h"
#include "filetypes/SngFileType.h"
#include "filetypes/StructureBytes.h"
#include "filetypes/WavFileType.h"
#include "filetypes/WmvFileType.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <sys/stat.h>

using namespace filetypetest;
using namespace mediatest;

namespace {
// Both marks stand at the top of the DWORD range, above the sizes the rows state, so that 0 stays
// free for rows that expect the default size.
const DWORD kFileSize = 0xFFFFFFFF; // the row expects the file's own size
const DWORD kAnySize = 0xFFFFFFFE;  // the row does not judge the size

// Has outside tools write sample files into a temporary directory. The test framework builds a new
// fixture for each test, so a test sees only the files it made itself.
class MediaFileTypes : public ::testing::Test {
protected:
    // The command must itself write the named file into m_dir; Make only runs it and reads the
    // result back. A failing tool is recorded without ending the test, because a fatal assertion
    // cannot stand in a function that returns a value. Callers therefore check the length of the
    // bytes before they use them.
    std::string Make(const std::string& name, const std::string& command)
    {
        EXPECT_EQ(RunTool(command), 0) << command;
        return ReadAll(m_dir.File(name));
    }
    // Quoted for the shell, so the path itself must hold no single quote.
    std::string Q(const std::string& name) { return "'" + m_dir.File(name) + "'"; }
    // Two generated inputs, a test picture and a 440 Hz tone, stand in for real footage. The -t 2
    // follows both inputs and so limits the output to two seconds; the arguments come last and
    // must end with the output path.
    std::string Ffmpeg(const std::string& arguments)
    {
        return "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
               "sine=frequency=440:sample_rate=44100 -t 2 " +
               arguments;
    }

    TempDir m_dir;
};

// Lowest byte first, as the RIFF and ASF fields want it: 123456 is 0x0001E240 and becomes 40 E2 01
// 00.
std::string Le32(DWORD v)
{
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i)
        s[(size_t)i] = (char)(v >> (8 * i));
    return s;
}
}

// A RIFF header states the length without its first 8 bytes, so a file of 1000 bytes states 992
// and must be reported as 1000. Comparing with the length of the written file proves the addition.
TEST_F(MediaFileTypes, RiffMembersTakeTheirFormWithChunkLengthPlusEight)
{
    if (!HaveTools("sox espeak-ng ffmpeg"))
        GTEST_SKIP() << "sox, espeak-ng or ffmpeg missing";
    struct Row {
        const char* name;
        std::string command;
        const char* extension;
    } rows[] = {
        {"sox.wav", "sox -n -b 16 " + Q("sox.wav") + " synth 1.5 sine 440", ".WAV"},
        {"speech.wav", "espeak-ng -w " + Q("speech.wav") + " 'the files are back'", ".WAV"},
        {"movie.avi", Ffmpeg(Q("movie.avi")), ".AVI"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string bytes = Make(r.name, r.command);
        // Ends the test early when a tool wrote nothing useful, since Make does not stop it.
        ASSERT_GT(bytes.size(), 512u);
        Answer a = DetectOnMedium(bytes);
        EXPECT_EQ(a.extension, r.extension);
        EXPECT_EQ(a.size, bytes.size());
    }

    // The bank of fluid-soundfont-gm: its head on the medium, its length
    // from the RIFF header.
    const std::string bank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    struct stat st;
    // The bank is optional: without it the test still passes on the three generated files.
    if (stat(bank.c_str(), &st) == 0) {
        std::ifstream in(bank, std::ios::binary);
        // Only the first 64 KiB go onto the medium while the whole file's length is expected, so
        // the size can come only from the header and not from the data present.
        std::string head(65536, 0);
        in.read(&head[0], (std::streamsize)head.size());
        Answer a = DetectOnMedium(head);
        EXPECT_EQ(a.extension, ".SF2");
        EXPECT_EQ(a.size, (DWORD)st.st_size);
    }
}

// A member may write the RIFF size before it looks at the form and then decline. Asking members
// directly shows that leftover size; asking the registry shows that it does not reach the type
// that finally takes the file.
TEST_F(MediaFileTypes, ARiffSizeOfADecliningMemberReachesNoLaterMember)
{
    if (!HaveTools("sox"))
        GTEST_SKIP() << "sox missing";
    std::string wave = Make("a.wav", "sox -n -b 16 " + Q("a.wav") + " synth 0.5 sine 440");
    ASSERT_GT(wave.size(), 512u);
    const DWORD riffSize = (DWORD)wave.size();

    // A bank whose form is "WAVE": the bank member declines, leaving the RIFF
    // size behind it; the registry gives the file to ".WAV".
    CSf2FileType sf2;
    Answer direct = MatchOnMedium(sf2, wave);
    EXPECT_EQ(direct.match, 0);
    EXPECT_EQ(direct.size, riffSize);
    EXPECT_EQ(DetectOnMedium(wave).extension, ".WAV");

    // Another form: every RIFF member declines; a user format that takes any
    // RIFF header gets the default size, not a length another member wrote.
    std::string other = wave;
    // The form type stands at 8, behind "RIFF" and the length. Only the form changes, so the
    // stated length is still riffSize.
    memcpy(&other[8], "ACON", 4);
    CWavFileType wav;
    direct = MatchOnMedium(wav, other);
    EXPECT_EQ(direct.match, 0);
    EXPECT_EQ(direct.size, riffSize);

    MemoryMedium m(SectorsFor(other, {}));
    PrepareMedium(m, other, {});
    auto* format = new CCustomFileFormat;
    strcpy(format->m_name, "riff");
    // One signature is the whole format: the four bytes "RIFF" at offset 0, which the changed wave
    // still has.
    CCustomSignature s;
    s.m_length = 4;
    memcpy(s.m_pattern, "RIFF", 4);
    s.m_connective = CUSTOM_FIRST;
    s.m_offset = 0;
    format->AddSignature(s);
    m.formats.Add(format);
    BYTE header[FILETYPE_HEADER_BYTES];
    HeaderOf(other, header);
    // Set to a recognisable value before the call; what counts afterwards is that the declining
    // members' length is not in it.
    DWORD size = 12345;
    int type = m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header, &size, 1, nullptr);
    // A negative type means that no format matched, and the name look-up below needs a real one.
    ASSERT_GE(type, 0);
    EXPECT_STREQ(m.registry.GetTypeName(m.doc, type), ".riff");
    EXPECT_NE(size, riffSize);
}

// The extension expected is that of the first member in registry order to accept the head, which
// need not be the file's own: a ".wmv" goes to ".ASF" and a ".vob" to ".MPG". A size of 0 stands
// for the default size, where the member states no length.
TEST_F(MediaFileTypes, FfmpegContainersGoToTheMemberTheirHeadsName)
{
    if (!HaveTools("ffmpeg oggenc sox"))
        GTEST_SKIP() << "ffmpeg, oggenc or sox missing";
    struct Row {
        const char* name;
        std::string command;
        const char* extension; // "" : no type takes it
        DWORD size;            // kFileSize: the file's own length
    } rows[] = {
        // The brand boxes of MOV, 3GP and 3G2 name their major brand again
        // as the first compatible one, so the MP4 member, ahead of the 3GP
        // members, takes them.
        {"a.mp4", Ffmpeg(Q("a.mp4")), ".MP4", 0},
        {"a.mov", Ffmpeg(Q("a.mov")), ".MP4", 0},
        {"a.3gp", Ffmpeg("-s 176x144 -c:a aac -ar 8000 -ac 1 " + Q("a.3gp")), ".MP4", 0},
        {"a.3g2", Ffmpeg("-s 176x144 -c:a aac -ar 8000 -ac 1 -f 3g2 " + Q("a.3g2")), ".MP4", 0},
        {"a.asf", Ffmpeg("-f asf " + Q("a.asf")), ".ASF", kFileSize},
        {"a.wmv", Ffmpeg(Q("a.wmv")), ".ASF", kFileSize},
        {"a.rm", Ffmpeg("-f rm " + Q("a.rm")), ".RM", kAnySize},
        {"a.swf", Ffmpeg("-an -f swf " + Q("a.swf")), ".SWF", 0},
        {"a.mpg", Ffmpeg("-f mpeg " + Q("a.mpg")), ".MPG", 0},
        {"a.vob", Ffmpeg("-f vob " + Q("a.vob")), ".MPG", kFileSize},
        {"a.ogg", "sox -n -b 16 " + Q("a.wav") + " synth 1 sine 440 && oggenc -Q -o " + Q("a.ogg") + " " + Q("a.wav"),
         ".OGG", 6291456},
        {"a.opus", Ffmpeg("-vn -c:a libopus " + Q("a.opus")), "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string bytes = Make(r.name, r.command);
        ASSERT_GT(bytes.size(), 512u);
        Answer a = DetectOnMedium(bytes);
        EXPECT_EQ(a.extension, r.extension);
        // The marks are resolved here: "a.asf" is held to its own length, "a.swf" to the literal
        // 0, and "a.rm" is not judged by size at all.
        if (r.size != kAnySize)
            EXPECT_EQ(a.size, r.size == kFileSize ? (DWORD)bytes.size() : r.size);
    }
    // The 3GPP members take the files by their own brands when asked.
    C3gpFileType gp;
    C3g2FileType g2;
    // These read the files that the rows above left in the directory, so they must come after the
    // loop.
    EXPECT_EQ(MatchOnMedium(gp, ReadAll(m_dir.File("a.3gp"))).match, 1);
    EXPECT_EQ(MatchOnMedium(g2, ReadAll(m_dir.File("a.3g2"))).match, 1);
    // The reverse case: the 3GP member must decline the 3G2 brand, or the two could not be told
    // apart.
    EXPECT_EQ(MatchOnMedium(gp, ReadAll(m_dir.File("a.3g2"))).match, 0);

    // A movie whose brand box is gone starts with "wide" and "mdat".
    std::string mov = ReadAll(m_dir.File("a.mov"));
    // The box length is big-endian in the first four bytes, and only its lowest byte is read,
    // which holds for a box shorter than 256 bytes. The BYTE cast keeps values from 128 up from
    // turning negative. A length byte of 0x14 would cut off 20 bytes.
    DWORD box = (DWORD)(BYTE)mov[3];
    // Makes sure that the first box really is the brand box before it is cut away.
    ASSERT_EQ(mov.compare(4, 4, "ftyp"), 0);
    EXPECT_EQ(DetectOnMedium(mov.substr(box)).extension, ".MOV");

    // The MPEG-2 walk stops at the first code it does not know.
    std::string vob = ReadAll(m_dir.File("a.vob"));
    // Ten packs of 2048 bytes, cut at a pack border, so the walk must end at exactly 20480.
    Answer cut = DetectOnMedium(vob.substr(0, 2048 * 10));
    EXPECT_EQ(cut.extension, ".MPG");
    EXPECT_EQ(cut.size, 2048u * 10);
}

// Covers two music formats: the registry finds the MIDI file but gives it no length, while the
// SMAF recogniser, asked directly, measures the whole file.
TEST_F(MediaFileTypes, MusicFilesOfMidoAndSmafOfFfmpeg)
{
    // mido is a Python module and not a command, so importing it is the check. The same
    // interpreter is named by its full path here and below, so that the module found is the module
    // used.
    if (!HaveTools("ffmpeg") || RunTool("/usr/bin/python3 -c 'import mido'") != 0)
        GTEST_SKIP() << "ffmpeg or python3-mido missing";
    // Thirty notes with an on and an off message each give a track of 60 messages.
    std::string midi = Make("a.mid", "/usr/bin/python3 -c \"import mido\n"
                                     "f = mido.MidiFile()\n"
                                     "t = mido.MidiTrack(); f.tracks.append(t)\n"
                                     "for n in range(60, 90):\n"
                                     "    t.append(mido.Message('note_on', note=n, time=60))\n"
                                     "    t.append(mido.Message('note_off', note=n, time=60))\n"
                                     "f.save('" + m_dir.File("a.mid") + "')\"");
    // The file header takes 14 bytes and the track header 8, so anything above 22 has track data.
    ASSERT_GT(midi.size(), 22u);
    Answer a = DetectOnMedium(midi);
    EXPECT_EQ(a.extension, ".MID");
    EXPECT_EQ(a.size, 0u);

    // SMAF stands only in the media list: asked directly.
    std::string smaf = Make("a.mmf", "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=sample_rate=8000 -t 2 "
                                     "-ar 8000 -f mmf " + Q("a.mmf"));
    ASSERT_GT(smaf.size(), 16u);
    CMmfFileType mmf;
    a = MatchOnMedium(mmf, smaf);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, smaf.size());
}

// Hand-written heads set each accepted form beside a near miss, often one byte or one word away,
// and go straight to a single recogniser so that no other member can answer first.
TEST_F(MediaFileTypes, HeadsOfTextAndBoxesAreJudgedByteForByte)
{
    CSngFileType sng;
    CMp4FileType mp4;
    CAsxFileType asx;
    CRamFileType ram;
    CMovFileType mov;
    CRaFileType ra;
    // Fills the head with NULs to a full 512-byte header, which also ends the text in it; a longer
    // string would be cut.
    auto pad = [](std::string s, size_t n = 512) {
        s.resize(n, '\0');
        return s;
    };
    std::string asxHead = "<ASX Version=\"3.0\"><entry><ref href=\"a.wmv\"/></entry>";
    // The closing tag starts at 520, past the 512 header bytes, so the row built from it must be
    // declined although the text is complete.
    std::string asx520 = asxHead + std::string(520 - asxHead.size(), ' ') + "</asx>";
    asx520 += std::string(600 - asx520.size(), ' ');
    // Closed inside the header, with the tag in capitals: 300 bytes and the 6 of the tag make the
    // expected 306.
    std::string asx300 = asxHead + std::string(300 - asxHead.size(), ' ') + "</ASX>";
    // The stated length 0x18 is 24: length, "ftyp", major brand and version at 4 bytes each, then
    // two compatible brands. The length is a literal of its own because an "f" straight after \x18
    // would be read as another hex digit.
    std::string ftyp = std::string("\0\0\0\x18", 4) + "ftypM4A " + Le32(0) + "M4A isom";
    // The same box with the compatible brands swapped: the major brand is still listed, but no
    // longer first, and that alone must make the MP4 member decline.
    std::string ftypOther = std::string("\0\0\0\x18", 4) + "ftypM4A " + Le32(0) + "isomM4A ";
    struct Row {
        const char* what;
        CFileTypeBase* type;
        std::string head;
        int match;
        DWORD size;
    } rows[] = {
        {"song after text", &sng, pad("Title: a tune. SONG"), 1, 0},
        {"song after 0xE9", &sng, pad("Title: caf\xE9 SONG"), 0, 0},
        {"song after a line break", &sng, pad("Title\nSONG"), 0, 0},
        {"same brands", &mp4, pad(std::string(100, '\0') + ftyp), 1, 0},
        {"brands differ", &mp4, pad(ftypOther), 0, 0},
        {"asx closed at 300", &asx, asx300, 1, 306},
        {"asx of 600 closed at 520", &asx, asx520, 0, 0},
        {"asx without a version", &asx, pad("<asx><entry/></asx>"), 0, 0},
        {"ram by rtsp", &ram, "rtsp://media.example/a\r\nnext", 1, 22},
        {"ram by http with .RM", &ram, "HTTP://media.example/clip.RM\n", 1, 28},
        {"ram by http with .html", &ram, "http://media.example/clip.html\n", 0, 0},
        {"ram by a bare path", &ram, "clip.rm\n", 1, 7},
        {"ram by rtsp without a dot", &ram, "rtsp://server/clip\n", 1, 18},
        {"ram of plain words", &ram, "no address here\n", 0, 0},
        {"mov mdat of length 0", &mov, pad(std::string("\0\0\0\0mdat", 8)), 0, 0},
        {"mov mdat of length 8", &mov, pad(std::string("\0\0\0\x08mdat", 8)), 1, 0},
        {"mov moov", &mov, pad(std::string("\0\0\0\x08moov", 8)), 1, 0},
        {"mov wide then mdat", &mov, pad(std::string("\0\0\0\x08wide\0\0\0\x08mdat", 16)), 1, 0},
        {"mov wide then free", &mov, pad(std::string("\0\0\0\x08wide\0\0\0\x08" "free", 16)), 0, 0},
        {"ra", &ra, pad(".ra\xFD\0\x04", 512), 1, 0},
        {"ra without 0xFD", &ra, pad(".ra\xFE", 512), 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Answer a = MatchOnMedium(*r.type, r.head);
        EXPECT_EQ(a.match, r.match);
        // A declined head may leave any size behind, so the size is judged only on a match.
        if (r.match)
            EXPECT_EQ(a.size, r.size);
    }
}

// The header identifier alone makes the match; the length is a separate find. A length out of
// reach or too large must therefore give size 0 and still match.
TEST_F(MediaFileTypes, AsfLengthComesFromFilePropertiesWithinTheFirst128KiB)
{
    const std::string header("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    const std::string properties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    // Builds a header of 30 bytes, filler up to the wanted offset, then the properties object,
    // whose 64-bit file size stands 40 bytes into it. The offset must be 30 or more, or the resize
    // would cut the header itself.
    auto asf = [&](size_t at, ULONGLONG fileSize) {
        std::string s = header + std::string(14, '\0');
        s.resize(at, '\x11');
        s += properties + std::string(24, '\0') + Le32((DWORD)fileSize) + Le32((DWORD)(fileSize >> 32));
        s.resize(at + 4096, '\x22');
        return s;
    };
    CAsfFileType type;
    // With 8 sectors per cluster a cluster is 4096 bytes, so offset 12388 lies in the fourth. At
    // 4076 the identifier ends in the first cluster while the size, at 4116, falls into the
    // second, and no length is expected. The last row holds 0x100000010: taking the low half alone
    // would give 16, so 0 is expected instead.
    struct Row {
        const char* what;
        size_t at;
        ULONGLONG fileSize;
        int sectorsPerCluster;
        DWORD size;
    } rows[] = {
        {"at 30", 30, 777777, 1, 777777},
        {"in the fourth cluster", 3 * 4096 + 100, 888888, 8, 888888},
        {"beyond 128 KiB", 131072 + 64, 999999, 8, 0},
        {"straddling two clusters", 4096 - 20, 555555, 8, 0},
        {"beyond 32 bits", 30, 0x100000010ull, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Layout l;
        l.sectorsPerCluster = r.sectorsPerCluster;
        Answer a = MatchOnMedium(type, asf(r.at, r.fileSize), l);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, r.size);
    }
}

// The two heads pin the limit of the search to one byte: an identifier at 487 is taken, one at 488
// is not, although it still ends inside the header.
TEST_F(MediaFileTypes, WmvHeaderGuidWithinTheFirst512BytesGivesTheLengthBehindIt)
{
    const std::string guid("\x9E\x61\xCD\xE5\xC7\x3B\xFA\x43\x91\xEB\x66\x4D\xF3\xC3\xD8\x8D", 16);
    CWmvFileType wmv;
    std::string head(512, '\x01');
    // Replaces 20 bytes by 20, which keeps the head at 512: the identifier fills 487 to 502 and
    // the length 503 to 506.
    head.replace(487, 20, guid + Le32(123456));
    Answer a = MatchOnMedium(wmv, head);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 123456u);
    std::string late(512, '\x01');
    late.replace(488, 16, guid);
    EXPECT_EQ(MatchOnMedium(wmv, late).match, 0);
}

// The two generations differ in their answer: an MPEG-2 head is walked and yields a length, an
// MPEG-1 head only matches and leaves size 0.
TEST_F(MediaFileTypes, MpegStartCodesOfBothGenerations)
{
    CMpgFileType mpg;
    // The pack header is 14 bytes, the last of which carries the stuffing count in its low three
    // bits. A packet of 8 bytes follows: a 4-byte start code, a 2-byte length of 2, and 2 bytes of
    // data. The 0x5A filler is no start code and ends the walk, so 6 stuffing bytes give 20 + 8 =
    // 28.
    auto pack2 = [](int stuffing, const char* next) {
        std::string s("\0\0\x01\xBA\x44\0\x04\0\x04\x01\x01\x89\xC3", 13);
        s += (char)(0xF8 | stuffing);
        s += std::string((size_t)stuffing, '\xFF');
        s += std::string(next, 4) + std::string("\0\x02\xAA\xBB", 4);
        s.resize(512, '\x5A');
        return s;
    };
    // An MPEG-1 pack header is 12 bytes without stuffing, so the next start code must stand at 12.
    // The code is copied with an explicit length because it begins with NULs.
    auto pack1 = [](const char* next) {
        std::string s("\0\0\x01\xBA\x21\0\x01\0\x01\x80\x01\x01", 12);
        s += std::string(next, 4);
        s.resize(512, '\x5A');
        return s;
    };
    struct Row {
        const char* what;
        std::string head;
        int match;
        DWORD size;
    } rows[] = {
        {"mpeg-2 with a system header", pack2(0, "\0\0\x01\xBB"), 1, 14 + 8},
        {"mpeg-2 with 6 stuffing bytes", pack2(6, "\0\0\x01\xE0"), 1, 20 + 8},
        {"mpeg-2 with 7 stuffing bytes", pack2(7, "\0\0\x01\xE0"), 0, 0},
        {"mpeg-2 with a video packet E1", pack2(0, "\0\0\x01\xE1"), 0, 0},
        {"mpeg-1 followed by a start code", pack1("\0\0\x01\xBB"), 1, 0},
        {"mpeg-1 followed by other bytes", pack1("\0\0\x02\xBB"), 0, 0},
        {"mpeg-1 followed by a sequence header", pack1("\0\0\x01\xB3"), 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Answer a = MatchOnMedium(mpg, r.head);
        EXPECT_EQ(a.match, r.match);
        // Here the size is checked for declined heads too: they must leave 0.
        EXPECT_EQ(a.size, r.size);
    }
}

// Compares the command-line identifier with independent tools on the same files: fidentify and
// file for the type, ffprobe for the length. Their names for a type are mapped to ours first.
TEST_F(MediaFileTypes, IdentifyAgreesWithFidentifyAndFileOnMediaFiles)
{
    if (!HaveTools("ffmpeg ffprobe sox lame oggenc convert fidentify file"))
        GTEST_SKIP() << "ffmpeg, sox, lame, oggenc, ImageMagick, fidentify or file missing";
    // The order matters: oggenc reads the "a.wav" that the first command writes, and lame the
    // "long.wav" made in its own command.
    const std::string commands[] = {
        "sox -n -b 16 " + Q("a.wav") + " synth 1 sine 440",
        Ffmpeg(Q("a.avi")),
        Ffmpeg(Q("a.mp4")),
        Ffmpeg(Q("a.mov")),
        Ffmpeg("-f asf " + Q("a.asf")),
        Ffmpeg("-f vob " + Q("a.vob")),
        Ffmpeg("-f mpeg " + Q("a.mpg")),
        Ffmpeg("-an -f swf " + Q("a.swf")),
        Ffmpeg("-vn -c:a aac -f adts " + Q("a.aac")),
        Ffmpeg("-vn -c:a ac3 " + Q("a.ac3")),
        "oggenc -Q -o " + Q("a.ogg") + " " + Q("a.wav"),
        "sox -n -r 44100 -c 2 -b 16 " + Q("long.wav") + " synth 40 sine 300-3000 && lame --quiet -b 128 " +
            Q("long.wav") + " " + Q("a.mp3"),
        "convert -seed 5 -size 200x150 plasma:fractal " + Q("a.png"),
    };
    for (const std::string& c : commands)
        ASSERT_EQ(RunTool(c), 0) << c;
    const char* names[] = {"a.wav", "a.avi", "a.mp4", "a.mov", "a.asf", "a.vob", "a.mpg",
                           "a.swf", "a.aac", "a.ac3", "a.ogg", "a.mp3", "a.png"};
    // A single run gets all the files and prints one line for each, which is taken apart below.
    std::string command = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe identify";
    for (const char* n : names)
        command += " " + Q(n);
    int status = 0;
    std::string out = Capture(command, &status);
    ASSERT_EQ(status, 0) << out;
    // MOV goes to the MP4 member by its brand box; ASF is what fidentify
    // calls by the streams inside.
    const std::map<std::string, std::string> peer = {
        {"wav", ".WAV"}, {"avi", ".AVI"}, {"mp4", ".MP4"}, {"mov", ".MP4"}, {"3gp", ".MP4"},
        {"wma", ".ASF"}, {"wmv", ".ASF"}, {"asf", ".ASF"}, {"mpg", ".MPG"}, {"swf", ".SWF"},
        {"aac", ".AAC"}, {"ac3", ".AC3"}, {"ogg", ".OGG"}, {"mp3", ".MP3"}, {"png", ".PNG"}};
    const std::map<std::string, std::string> mime = {
        {"audio/x-wav", ".WAV"}, {"video/x-msvideo", ".AVI"}, {"video/mp4", ".MP4"},
        {"video/quicktime", ".MP4"}, {"video/x-ms-asf", ".ASF"}, {"video/mpeg", ".MPG"},
        {"application/x-shockwave-flash", ".SWF"}, {"audio/x-hx-aac-adts", ".AAC"},
        {"audio/vnd.dolby.dd-raw", ".AC3"}, {"audio/ogg", ".OGG"}, {"audio/mpeg", ".MP3"}, {"image/png", ".PNG"}};
    // The types whose length is measured from the file; ffprobe reads it.
    const std::set<std::string> measured = {".WAV", ".AVI", ".ASF"};
    // The tools end their output with a line break, which would spoil the look-ups and comparisons
    // of whole strings.
    auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        return s;
    };
    int known = 0;
    for (const char* n : names) {
        const std::string f = m_dir.File(n);
        SCOPED_TRACE(n);
        // The tab after the path makes sure that the whole path matched. The line is cut from
        // there, so field 0 is the path, field 2 the extension and field 3 the size.
        size_t at = out.find(f + "\t");
        ASSERT_NE(at, std::string::npos) << out;
        std::vector<std::string> fields;
        std::stringstream in(out.substr(at, out.find('\n', at) - at));
        for (std::string part; std::getline(in, part, '\t');)
            fields.push_back(part);
        ASSERT_GE(fields.size(), 5u);
        const std::string& ours = fields[2];
        std::string answer = trimmed(Capture("fidentify '" + f + "'"));
        // The kind is the last word of the answer. Without a space rfind gives npos, and adding 1
        // wraps to 0, so the whole answer is taken.
        std::string kind = answer.substr(answer.rfind(' ') + 1);
        // A kind missing from the table is passed over, not failed, and only those compared are
        // counted.
        if (peer.count(kind)) {
            ++known;
            EXPECT_EQ(ours, peer.at(kind)) << "fidentify: " << kind;
        }
        std::string type = trimmed(Capture("file -b --mime-type '" + f + "'"));
        if (mime.count(type))
            EXPECT_EQ(ours, mime.at(type)) << "file: " << type;
        // The program stream is named by file because its type, ".MPG", is not in the measured
        // set: other files of that type get size 0.
        if (measured.count(ours) || std::string(n) == "a.vob") {
            std::string size = trimmed(Capture("ffprobe -v error -show_entries format=size -of csv=p=0 '" + f + "'"));
            EXPECT_EQ(fields[3], size) << "ffprobe";
        }
    }
    // Guards against a test that passes because nearly every answer was passed over: at least 10
    // of the 13 files must really have been compared.
    EXPECT_GE(known, 10);
}

// A scan meets each pack of a stream as a possible file start. Each must give the distance from
// itself to the end of the stream, the same as a separate walk from that sector gives.
TEST_F(MediaFileTypes, EveryPackOfAProgramStreamMeasuresToTheStreamEnd)
{
    if (!HaveTools("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    std::string vob = Make("a.vob", Ffmpeg("-f vob " + Q("a.vob")));
    // Sector 40 starts at byte 20480 and the second round keeps 32768 bytes, so the stream must be
    // longer than both.
    ASSERT_GT(vob.size(), 40000u);
    // Sector 40 is asked about as a pack start below, so the stream must really have a pack there.
    ASSERT_EQ(vob.compare(20480, 4, std::string("\0\0\x01\xBA", 4)), 0);
    // Each pack starts a candidate of its own; the ones inside the stream
    // answer as a walk of their own would, also after the medium changed.
    CMpgFileType mpg;
    // The recogniser outlives the medium: round 0 holds the whole stream, round 1 its first 16
    // packs. A length remembered from round 0 would come out too large in round 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = round == 0 ? vob : vob.substr(0, 2048 * 16);
        MemoryMedium m(SectorsFor(bytes, {}));
        PrepareMedium(m, bytes, {});
        // The start is asked first and the inner packs then out of order, so an answer may not
        // rely on sectors coming in rising order.
        for (DWORD sector : {0u, 40u, 8u, 12u, 3u}) {
            SCOPED_TRACE(sector);
            DWORD size = 0;
            int match = mpg.Match(&m.doc, nullptr, sector, 0, m.Sector(sector), &size, 1, nullptr);
            // A pack of 2048 bytes covers four sectors, so only multiples of 4 start one; sector 3
            // lies inside the first pack and must be declined.
            if (sector % 4 != 0) {
                EXPECT_EQ(match, 0) << "not a pack start";
                continue;
            }
            EXPECT_EQ(match, 1);
            // A walk through a reader of the sector's own.
            CEntryReader reader(&m.volume);
            ASSERT_TRUE(reader.OpenAtCluster(m.doc.m_foundFileSize, 0, sector));
            CStructureBytes walk(&reader);
            DWORD alone = CMpgFileType::WalkProgramStream(walk);
            EXPECT_EQ(size, alone);
            // In round 1 sector 40 leaves 32768 - 20480 = 12288 bytes. The comparison keeps the
            // unsigned subtraction from wrapping for a sector past the end.
            EXPECT_EQ(size, bytes.size() > sector * 512u ? bytes.size() - sector * 512u : 0u);
        }
    }
}
