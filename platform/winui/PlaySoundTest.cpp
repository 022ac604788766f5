// The program's two WAVE resources through PlaySound.
#include "platform/win32/Resources.h"
#include "platform/win32/Sound.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

namespace {

// Checks the playing order first, then that both resources hold parsable sound data.
TEST(PlaySoundTest, ProgramWavesReachTheRecorder)
{
    RegisterProgramResources();
    SoundRecorder recorder;
    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(IDW_BUTTON_PRESS), nullptr, SND_RESOURCE | SND_ASYNC));
    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(IDW_BUTTON_ENTER), nullptr, SND_RESOURCE | SND_ASYNC));
    // The ids are written as numbers, so renumbering the resources fails here, as does playing
    // them in another order.
    EXPECT_EQ(recorder.ResourceIds(), (std::vector<WORD>{132, 136}));
    for (WORD id : {IDW_BUTTON_PRESS, IDW_BUTTON_ENTER}) {
        DWORD size = 0;
        const BYTE* data = FindResourceData("WAVE", MAKEINTRESOURCE(id), &size);
        // Asserted because ParseWave reads through this pointer next.
        ASSERT_NE(data, nullptr);
        WaveInfo info;
        EXPECT_TRUE(ParseWave(data, size, &info)) << id;
        EXPECT_GT(info.sampleBytes, 0u);
    }
}

} // namespace
