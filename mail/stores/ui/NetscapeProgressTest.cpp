// The Netscape mailbox reader's progress messages to the e-mail screen's
// window while it measures a message.
#include "core/MemoryVolumeForTest.h"
#include "engine/EntryReader.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps both parameters of each progress message in order of arrival and answers it with 0; other
// messages go on to CWnd.
class CProgressSink : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CNetscapeMailboxReader::kProgressMessage) {
            m_positions.push_back(wParam);
            m_second.push_back(lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<WPARAM> m_positions;
    std::vector<LPARAM> m_second;
};

// Each message is 32 bytes long, with its lines ending at 12, 24, 26 and 32. Measuring starts at
// the second message, so reports are due at 32, 44, 56, 58 and 64: positions in the file, not in
// the message. No further From line follows, so this message ends where the data ends.
TEST(NetscapeProgress, OneMessagePerLineWithThePositionReached)
{
    winui::test::EnsureApplication();
    AfxInstallWindowHooks();
    const std::string message = "From - Mon\r\nSubject: a\r\n\r\nbody\r\n";
    const std::string bytes = message + message;
    TestEngine engine;
    CMemoryVolume volume(&engine, 8);
    std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
    memcpy(volume.m_data.data(), bytes.data(), bytes.size());
    volume.m_fsCode = FS_NONE;
    volume.m_sectorsPerCluster = 1;
    volume.m_clusterSize = 512;
    CEntryReader reader(&volume);
    ASSERT_TRUE(reader.OpenAtCluster(bytes.size(), -1, 0));
    reader.m_clip = TRUE;
    {
        CProgressSink sink;
        ASSERT_TRUE(sink.CreateEx(0, "STATIC", "sink", WS_POPUP, RECT{0, 0, 20, 20}, nullptr, 0));
        // The sink's window must exist by now, since the reader is given its handle here.
        CNetscapeMailboxReader netscape(sink.m_hWnd);
        reader.Seek(message.size());
        EXPECT_EQ(netscape.NextMessageLength(&reader), message.size());
        // Before each line, and before the read that found the end.
        const std::vector<WPARAM> expected = {message.size(), message.size() + 12, message.size() + 24,
                                              message.size() + 26, message.size() + 32};
        EXPECT_EQ(sink.m_positions, expected);
        EXPECT_EQ(sink.m_second, std::vector<LPARAM>(expected.size(), 0));

        // Stopped by its owner: no line is read after the flag is set.
        sink.m_positions.clear();
        // The flag is set before the call, yet one report at 0 is still expected: the report comes
        // ahead of the stop, and the length returned is 0.
        netscape.m_stop = 1;
        reader.Seek(0);
        EXPECT_EQ(netscape.NextMessageLength(&reader), 0u);
        EXPECT_EQ(sink.m_positions, std::vector<WPARAM>{0});
        sink.DestroyWindow();
    }
    FinishWindowTest();
}
}
