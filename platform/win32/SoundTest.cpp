/*
 * Checks PlaySound, ParseWave and the sinks against a WAVE image written by a Python script, so
 * the parser is measured against an independent writer. The fixture serves that one image as
 * several resources, and tests also pass it from memory and as a file. What reached the sink is
 * read back from a SoundRecorder, which must go out of scope within its test because the last test
 * expects to find no sink installed.
 */
#include "platform/win32/Sound.h"

#include "platform/win32/DriveTable.h"
#include "platform/win32/Resources.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A WAVE file written by Python's wave module (8 kHz, 16-bit, mono, 400 frames).
std::string MakeWave(const TempDir& dir)
{
    std::string path = dir.File("tone.wav");
    std::string script = "import wave,struct,math\n"
                         "w=wave.open('" + path + "','wb')\n"
                         "w.setnchannels(1);w.setsampwidth(2);w.setframerate(8000)\n"
                         "w.writeframes(b''.join(struct.pack('<h',int(8000*math.sin(i/5))) for i in range(400)))\n"
                         "w.close()\n";
    WriteHostFile(dir.File("make.py"), script);
    EXPECT_EQ(RunTool("python3 '" + dir.File("make.py") + "'"), 0);
    return ReadHostFile(path);
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_wave = MakeWave(m_dir);
        // 44 bytes are the headers alone: 12 for RIFF and WAVE, 8 + 16 for the format chunk, 8 for
        // the data chunk's header.
        ASSERT_GT(m_wave.size(), 44u);
        // The entries point into m_wave, which must not change while they are registered. The last
        // one exposes just 30 bytes, a damaged resource.
        m_entries = {
            {"WAVE", MAKEINTRESOURCE(132), 0, (const BYTE*)m_wave.data(), (DWORD)m_wave.size()},
            {"WAVE", MAKEINTRESOURCE(136), 0, (const BYTE*)m_wave.data(), (DWORD)m_wave.size()},
            {"WAVE", "CHIME", 0, (const BYTE*)m_wave.data(), (DWORD)m_wave.size()},
            {"WAVE", MAKEINTRESOURCE(140), 0, (const BYTE*)m_wave.data(), 30},
        };
        RegisterResourceTable(m_entries.data(), m_entries.size());
    }
    void TearDown() override { UnregisterResourceTable(m_entries.data()); }

    TempDir m_dir;
    std::string m_wave;
    std::vector<ResourceEntry> m_entries;
};

TEST_F(SoundTest, ParsesTheFormatPythonWrote)
{
    WaveInfo info;
    ASSERT_TRUE(ParseWave((const BYTE*)m_wave.data(), m_wave.size(), &info));
    EXPECT_EQ(info.formatTag, 1);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplesPerSec, 8000u);
    EXPECT_EQ(info.bitsPerSample, 16);
    // 400 frames of one 2-byte channel.
    EXPECT_EQ(info.sampleBytes, 800u);
    EXPECT_EQ(RiffImageSize((const BYTE*)m_wave.data()), m_wave.size());
    // Damaged images: refused, or the data chunk cut to what is there.
    const BYTE* w = (const BYTE*)m_wave.data();
    // One byte short of the 12 that hold the RIFF and WAVE marks.
    EXPECT_FALSE(ParseWave(w, 11, nullptr));
    EXPECT_FALSE(ParseWave(w, 30, nullptr)); // inside the fmt chunk
    // The samples start at 44, so 144 bytes leave 100 of the 800 claimed.
    ASSERT_TRUE(ParseWave(w, 144, &info));
    EXPECT_EQ(info.sampleBytes, 100u);
    std::string lying = m_wave;
    lying[16] = (char)0xFF; // fmt chunk length 0xFF...: past the end
    lying[17] = (char)0xFF;
    EXPECT_FALSE(ParseWave((const BYTE*)lying.data(), lying.size(), nullptr));
    std::string notWave = m_wave;
    notWave.replace(8, 4, "AVI ");
    EXPECT_FALSE(ParseWave((const BYTE*)notWave.data(), notWave.size(), nullptr));
}

TEST_F(SoundTest, RecorderSeesEverySourceAndStop)
{
    SoundRecorder recorder;
    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(132), nullptr, SND_RESOURCE | SND_ASYNC));
    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(136), nullptr, SND_RESOURCE | SND_ASYNC));
    // Registered as CHIME: the lookup ignores case, while the recorder keeps the caller's
    // spelling.
    EXPECT_TRUE(PlaySound("chime", nullptr, SND_RESOURCE));
    EXPECT_TRUE(PlaySound(m_wave.data(), nullptr, SND_MEMORY | SND_ASYNC));
    std::string file;
    ASSERT_TRUE(HostPathToWindowsPath(m_dir.File("tone.wav"), file));
    EXPECT_TRUE(PlaySound(file.c_str(), nullptr, SND_FILENAME | SND_ASYNC)) << file;
    // The 0 is the chime, whose string name leaves resourceId at its default; memory and file
    // sounds are left out.
    EXPECT_EQ(recorder.ResourceIds(), (std::vector<WORD>{132, 136, 0}));
    auto entries = recorder.Entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].flags, (DWORD)(SND_RESOURCE | SND_ASYNC));
    EXPECT_EQ(entries[2].name, "chime");
    EXPECT_EQ(entries[3].source, SoundSource::Memory);
    EXPECT_EQ(entries[3].size, m_wave.size());
    EXPECT_EQ(entries[4].source, SoundSource::File);
    EXPECT_EQ(entries[4].size, m_wave.size());
    // Missing or damaged sounds fail silently: nothing reaches the sink.
    EXPECT_FALSE(PlaySound(MAKEINTRESOURCE(999), nullptr, SND_RESOURCE | SND_ASYNC));
    EXPECT_FALSE(PlaySound(MAKEINTRESOURCE(140), nullptr, SND_RESOURCE | SND_ASYNC));
    EXPECT_FALSE(PlaySound((file + "x").c_str(), nullptr, SND_FILENAME));
    EXPECT_FALSE(PlaySound("SystemAsterisk", nullptr, SND_ALIAS));
    // Without the RIFF mark the claimed size is 0, so the call ends before parsing.
    EXPECT_FALSE(PlaySound("RIFX", nullptr, SND_MEMORY));
    EXPECT_EQ(recorder.Entries().size(), 5u);
    // Stopping: a null sound and SND_PURGE.
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(132), nullptr, SND_PURGE));
    EXPECT_EQ(recorder.StopCount(), 2);
}

TEST_F(SoundTest, WithoutASinkSoundsSucceedSilently)
{
    ASSERT_EQ(SetSoundSink(nullptr), nullptr);
    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(132), nullptr, SND_RESOURCE | SND_ASYNC));
    EXPECT_TRUE(sndPlaySound(m_wave.data(), SND_MEMORY | SND_ASYNC));
    // The lookup comes before the sink, so a missing resource fails even when nothing is played.
    EXPECT_FALSE(PlaySound(MAKEINTRESOURCE(999), nullptr, SND_RESOURCE));
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
}

} // namespace
