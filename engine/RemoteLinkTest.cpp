// The remote disk link and the remote source against the test agent on
// loopback: what the agent's log shows of each request, the replies that
// end the link, the query outputs and the address helpers.
#include "engine/RecoveryEngine.h"

#include "core/RemoteFrame.h"
#include "platform/win32/StringTable.h"
#include "testsupport/RemoteAgentForTest.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the engine's remote link and the volume's remote source against a test agent on loopback,
// and checks both the results and what reached the agent. The usual course is to connect, open a
// served drive, clear the agent's log and the sector cache, act, and then compare the logged
// requests. Faults are injected for one request type to see whether the link ends or survives.
// Messages are captured by the scripted prompt and counted by string id. The link timeout and the
// string tables are process-wide, so tests that change them restore them through guards.
const UINT IDS_CANNOT_OPEN_DRIVE = 51211;

// Returns to 60000, the starting value, not to whatever was set before, so guards do not nest.
// Create it before connecting, as a socket takes its timeouts at that point.
struct TimeoutGuard {
    explicit TimeoutGuard(DWORD ms) { SetRemoteLinkTimeout(ms); }
    ~TimeoutGuard() { SetRemoteLinkTimeout(60000); }
};

class RemoteLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        prompt.AnswerAll(IDOK);
        fat = dir.File("fat.img");
        // mkfs.fat counts in blocks of 1024 bytes, so 20000 gives 40000 sectors of 512 bytes. The
        // tests of reads at the end of the disk rely on this.
        ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -n REMOTEFAT '" + fat + "' 20000 >/dev/null"), 0);
        iso = dir.File("disc.iso");
        ASSERT_EQ(RunTool("mkdir -p '" + dir.File("iso") + "' && echo disc > '" + dir.File("iso/a.txt") +
                          "' && genisoimage -quiet -J -o '" + iso + "' '" + dir.File("iso") + "'"),
                  0);
        ServedDrive e;
        e.path = "E:\\";
        e.image = fat;
        e.label = "REMOTEFAT";
        e.fileSystem = "FAT16";
        agent.AddDrive(e);
        // A sparse disk larger than 32-bit sector numbers reach.
        huge = dir.File("huge.img");
        // 2^32 + 64 sectors of 512 bytes, a little over 2 TiB. truncate leaves a hole, so hardly
        // any real space is used, but the file system must allow files of that size.
        ASSERT_EQ(RunTool("truncate -s " + std::to_string((0x100000000ULL + 64) * 512) + " '" + huge + "'"), 0);
        ServedDrive disk;
        disk.path = "\\\\.\\PHYSICALDRIVE0";
        disk.image = huge;
        agent.AddDrive(disk);
        ServedDrive cd;
        cd.path = "F:\\";
        cd.image = iso;
        // Sectors of 2048 bytes lead to a smaller number of sectors in each request than on the
        // FAT drive.
        cd.sectorSize = 2048;
        cd.sourceKind = 5;
        cd.driveType = 5;
        cd.label = "CDROM";
        cd.fileSystem = "CDFS";
        agent.AddDrive(cd);
        ASSERT_TRUE(agent.Start(1000, 20000));
        ASSERT_TRUE(engine.Initialize());
    }

    bool Connect() { return engine.ConnectRemote("127.0.0.1", agent.GetPort()) != FALSE; }

    // Keeps the order of the log, so index 0 is the earliest request of that type since the last
    // ClearLog.
    std::vector<AgentRequest> Requests(int type)
    {
        std::vector<AgentRequest> out;
        for (const AgentRequest& r : agent.GetLog())
            if (r.type == type)
                out.push_back(r);
        return out;
    }

    // Loads the whole file before cutting out the piece, so use it for the small images and not
    // for the huge one. An offset past the end throws.
    std::string ImageBytes(const std::string& path, size_t offset, size_t length)
    {
        return ReadHostFile(path).substr(offset, length);
    }

    size_t Shown(UINT id)
    {
        size_t n = 0;
        for (const ShownMessage& m : prompt.Shown())
            n += m.stringId == id;
        // The comparison adds 1 for a match and 0 otherwise.
        return n;
    }

    // Members are destroyed in reverse order: the engine goes first, while the agent can still
    // take its closing requests and the prompt any message, and the folder with the images goes
    // last.
    TempDir dir;
    ScriptedPrompt prompt;
    RemoteAgentForTest agent;
    CRecoveryEngine engine;
    std::string fat, iso, huge;
};

TEST(RemoteLinkPieces, SectorsPerRequest)
{
    struct Case {
        DWORD link, sectorSize, expected;
    };
    // The figures fit a budget of 10240 bytes a request for link 0 and 4096 for link 1: 10240 /
    // 512 is 20 and 4096 / 2048 is 2. Where the division gives 0, or the sector size is 0, the
    // answer is still 1, so that a read loop can advance.
    for (const Case& c : {Case{0, 512, 20}, Case{1, 512, 8}, Case{0, 2048, 5}, Case{1, 2048, 2}, Case{0, 4096, 2},
                          Case{1, 4096, 1}, Case{0, 16384, 1}, Case{0, 0, 1}, Case{0, 128, 80}}) {
        SCOPED_TRACE(testing::Message() << c.link << "/" << c.sectorSize);
        EXPECT_EQ(RemoteSectorsPerRequest(c.link, c.sectorSize), c.expected);
    }
}

TEST(RemoteLinkPieces, GeometryCheck)
{
    struct Case {
        WORD sectorSize;
        DWORD clusterSize;
        bool valid;
    };
    // Accepted sizes here are powers of two from 128 to 4096; 520 is in range but no power of two.
    // A cluster size of 0 passes, otherwise it must be a multiple of the sector size, which rules
    // out 1000 over 512 and 1024 over 2048.
    for (const Case& c : {Case{512, 0, true}, Case{512, 4096, true}, Case{4096, 4096, true}, Case{128, 0, true},
                          Case{8192, 0, false}, Case{0, 0, false}, Case{520, 0, false}, Case{64, 0, false},
                          Case{512, 1000, false}, Case{2048, 1024, false}}) {
        SCOPED_TRACE(testing::Message() << c.sectorSize << "/" << c.clusterSize);
        BYTE record[152] = {};
        PutLe16(record + 62, c.sectorSize);
        PutLe32(record + 92, c.clusterSize);
        EXPECT_EQ(IsValidRemoteGeometry(record), c.valid);
    }
}

TEST(RemoteLinkPieces, IpxAddressText)
{
    SOCKADDR_IPX a{};
    ASSERT_TRUE(CRecoveryEngine::ParseIpxAddress("00000001:0000C0A80102", a));
    // The length is given because the bytes begin with NUL; without it the expected string would
    // be empty.
    EXPECT_EQ(std::string(a.sa_netnum, 4), std::string("\x00\x00\x00\x01", 4));
    EXPECT_EQ(std::string(a.sa_nodenum, 6), std::string("\x00\x00\xC0\xA8\x01\x02", 6));
    // Letters that are no hex digits count as 0; lower case is a digit too.
    ASSERT_TRUE(CRecoveryEngine::ParseIpxAddress("zz0000ff:0000c0a8010G", a));
    EXPECT_EQ(std::string(a.sa_netnum, 4), std::string("\x00\x00\x00\xFF", 4));
    EXPECT_EQ(std::string(a.sa_nodenum, 6), std::string("\x00\x00\xC0\xA8\x01\x00", 6));
    for (const char* bad : {"00000001-0000C0A80102", "0000001:0000C0A80102", "00000001:0000C0A801020",
                            "00000001:0000C0A8010", "", "00000001:0000C0A8-102", "0000 001:0000C0A80102"}) {
        SCOPED_TRACE(bad);
        // Filled with a pattern first, so the zeros expected below can come just from the parser
        // clearing the address on failure.
        memset(&a, 0x55, sizeof a);
        EXPECT_FALSE(CRecoveryEngine::ParseIpxAddress(bad, a));
        EXPECT_EQ(std::string(a.sa_netnum, 4), std::string(4, '\0'));
        EXPECT_EQ(std::string(a.sa_nodenum, 6), std::string(6, '\0'));
    }
    EXPECT_EQ(CRecoveryEngine::HexDigitValue('7'), 7);
    EXPECT_EQ(CRecoveryEngine::HexDigitValue('b'), 11);
    EXPECT_EQ(CRecoveryEngine::HexDigitValue('F'), 15);
    EXPECT_EQ(CRecoveryEngine::HexDigitValue('g'), 0);
    EXPECT_EQ(CRecoveryEngine::HexDigitValue(':'), 0);
}

TEST_F(RemoteLinkTest, ConnectionFailuresNameTheAddress)
{
    // Static, because the local guard struct below names it and a local class cannot use an
    // automatic variable of its function.
    static const StringTableEntry texts[] = {{IDS_REMOTE_CONNECT_FAILED, "no link to %s"}};
    RegisterStringTable(texts, 1);
    // Removes the table on every way out, including a failed ASSERT, which returns from the test
    // early.
    struct Unregister {
        ~Unregister() { UnregisterStringTable(texts); }
    } unregister;
    // A port nobody listens on: the agent's own port once it is gone.
    agent.Stop();
    EXPECT_FALSE(Connect());
    // One failed attempt gives one message, and the address has been put into the table's text.
    ASSERT_EQ(Shown(IDS_REMOTE_CONNECT_FAILED), 1u);
    EXPECT_EQ(prompt.Shown().back().text, "no link to 127.0.0.1");
    EXPECT_FALSE(engine.HasRemoteLink());
    // SPX has no counterpart here: the same message.
    prompt.Clear();
    engine.m_linkKind = LINK_SPX;
    EXPECT_FALSE(engine.ConnectRemote("00000001:0000C0A80102", 2010));
    EXPECT_EQ(Shown(IDS_REMOTE_CONNECT_FAILED), 1u);
    // An empty address fails without a message; an unknown link kind too.
    prompt.Clear();
    engine.m_linkKind = LINK_TCP;
    EXPECT_FALSE(engine.ConnectRemote("", 2010));
    // The link kind is tested before any socket is made, so this fails as quietly as the empty
    // address, although the address is valid.
    engine.m_linkKind = 7;
    EXPECT_FALSE(engine.ConnectRemote("127.0.0.1", 2010));
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(RemoteLinkTest, FiftySectorsComeInThreeRequests)
{
    ASSERT_TRUE(Connect());
    CDiskVolume* v = engine.GetVolume();
    ASSERT_TRUE(v->OpenSource("E:\\", SOURCE_REMOTE));
    EXPECT_EQ(v->m_fsCode, FS_FAT);
    EXPECT_EQ(v->m_sectorSize, 512);
    agent.ClearLog();
    // Opening has already read sectors; without this, some of the 50 could come from the cache and
    // the agent would log fewer requests.
    v->InvalidateSectorCache();
    std::vector<BYTE> buffer(50 * 512);
    // At 20 sectors a request, sectors 100 to 149 are asked for as 100 to 119, 120 to 139 and 140
    // to 149.
    ASSERT_EQ(v->ReadSectors(buffer.data(), 100, 50), 50);
    EXPECT_EQ(v->m_status, VOLUME_OK);
    std::vector<AgentRequest> reads = Requests(REMOTE_READ);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].first, 100u);
    EXPECT_EQ(reads[0].count, 20u);
    EXPECT_EQ(reads[1].first, 120u);
    EXPECT_EQ(reads[1].count, 20u);
    EXPECT_EQ(reads[2].first, 140u);
    EXPECT_EQ(reads[2].count, 10u);
    EXPECT_EQ(std::string((const char*)buffer.data(), buffer.size()), ImageBytes(fat, 100 * 512, 50 * 512));
}

TEST_F(RemoteLinkTest, DiscSectorsComeFiveARequest)
{
    ASSERT_TRUE(Connect());
    CDiskVolume* v = engine.GetVolume();
    ASSERT_TRUE(v->OpenSource("F:\\", SOURCE_REMOTE));
    EXPECT_EQ(v->m_fsCode, FS_CDFS);
    // Request 18 told the disc apart.
    std::vector<AgentRequest> log = agent.GetLog();
    // The log has not been cleared since connecting, so its first two entries are the open and the
    // question about the source kind, in that order.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].type, REMOTE_OPEN);
    EXPECT_EQ(log[1].type, REMOTE_SOURCE_KIND);
    EXPECT_EQ(log[1].text, "F:\\");
    EXPECT_EQ(v->m_sectorSize, 2048);
    agent.ClearLog();
    v->InvalidateSectorCache();
    std::vector<BYTE> buffer(12 * 2048);
    // Five sectors of 2048 bytes fill a request, so twelve are split into 5, 5 and 2.
    ASSERT_EQ(v->ReadSectorsDirect(buffer.data(), 16, 12), 12);
    std::vector<AgentRequest> reads = Requests(REMOTE_READ);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].count, 5u);
    EXPECT_EQ(reads[1].count, 5u);
    EXPECT_EQ(reads[2].count, 2u);
    EXPECT_EQ(std::string((const char*)buffer.data(), buffer.size()), ImageBytes(iso, 16 * 2048, 12 * 2048));
}

TEST_F(RemoteLinkTest, OversizedSectorsAreRefusedAndTheSourceClosed)
{
    ASSERT_TRUE(Connect());
    // Must come before OpenSource, since the open reply is the one that carries the geometry.
    agent.InjectFault(REMOTE_OPEN, AgentFault::BadGeometry);
    CDiskVolume* v = engine.GetVolume();
    EXPECT_FALSE(v->OpenSource("E:\\", SOURCE_REMOTE));
    EXPECT_EQ(Shown(IDS_REMOTE_BAD_GEOMETRY), 1u);
    std::vector<AgentRequest> log = agent.GetLog();
    // The agent had opened its side before the geometry was refused, so it has to be told to
    // close; exactly these two requests show that nothing was read in between. The link itself is
    // still good.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].type, REMOTE_OPEN);
    EXPECT_EQ(log[1].type, REMOTE_CLOSE);
    EXPECT_TRUE(engine.HasRemoteLink());
    EXPECT_EQ(v->m_handle, INVALID_HANDLE_VALUE);
}

TEST_F(RemoteLinkTest, SecondCloseSendsNothing)
{
    ASSERT_TRUE(Connect());
    CDiskVolume* v = engine.GetVolume();
    ASSERT_TRUE(v->OpenSource("E:\\", SOURCE_REMOTE));
    EXPECT_TRUE(v->Close());
    // Closing a closed volume succeeds without a request. CloseRemoteSource, called directly,
    // returns FALSE instead when there is nothing to close.
    EXPECT_TRUE(v->Close());
    EXPECT_EQ(Requests(REMOTE_CLOSE).size(), 1u);
    EXPECT_FALSE(v->CloseRemoteSource());
    EXPECT_EQ(Requests(REMOTE_CLOSE).size(), 1u);
}

TEST_F(RemoteLinkTest, RepliesThatEndTheLink)
{
    struct Case {
        const char* name;
        AgentFault fault;
    };
    // The first two are complete replies whose type ends the link; the others are frames that
    // cannot be accepted. Each must close the link and give one message.
    for (const Case& c : {Case{"type 10", AgentFault::ReplyType10}, Case{"type 9", AgentFault::ReplyType9},
                          Case{"marker 0", AgentFault::Marker0}, Case{"oversized", AgentFault::OversizedPayload},
                          Case{"closed mid-reply", AgentFault::CloseMidReply}}) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        // The previous case ended the link, so each one connects anew with the same engine.
        ASSERT_TRUE(Connect());
        agent.InjectFault(REMOTE_DRIVE_TYPE, c.fault);
        EXPECT_EQ(engine.GetRemoteDriveType("E:\\"), 0);
        EXPECT_FALSE(engine.HasRemoteLink());
        EXPECT_EQ(Shown(IDS_REMOTE_LINK_LOST), 1u);
        // Nothing more goes out on a gone link.
        size_t before = agent.GetLog().size();
        EXPECT_EQ(engine.GetRemoteDriveType("E:\\"), 0);
        EXPECT_EQ(engine.CountRemotePhysicalDisks(), 0);
        // Below the query level as well, sending on a closed link gives -1, and no second message
        // appears.
        EXPECT_EQ(engine.SendAll((const BYTE*)"x", 1), -1);
        EXPECT_EQ(agent.GetLog().size(), before);
        EXPECT_EQ(Shown(IDS_REMOTE_LINK_LOST), 1u);
    }
}

TEST_F(RemoteLinkTest, ReadsThatEndTheLink)
{
    // Silence is the case that needs this: without a shorter limit it would hold the test for the
    // full 60 seconds.
    TimeoutGuard timeout(1000);
    for (AgentFault fault : {AgentFault::OversizedPayload, AgentFault::CloseMidReply, AgentFault::HugeLength,
                             AgentFault::Marker0, AgentFault::ReplyType9, AgentFault::ReplyType10,
                             AgentFault::Silence}) {
        SCOPED_TRACE((int)fault);
        prompt.Clear();
        ASSERT_TRUE(Connect());
        CDiskVolume* v = engine.GetVolume();
        ASSERT_TRUE(v->OpenSource("E:\\", SOURCE_REMOTE));
        v->InvalidateSectorCache();
        // Injected after the open, whose own reads have to succeed; the fault then meets the first
        // request of the read below.
        agent.InjectFault(REMOTE_READ, fault);
        std::vector<BYTE> buffer(50 * 512);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(v->ReadSectorsDirect(buffer.data(), 0, 50), 0);
        // The peer's close ends the read at once, not at the 60-second limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        // A lost link has its own status, apart from VOLUME_FAILED, so a caller can tell it from a
        // bad sector range.
        EXPECT_EQ(v->m_status, VOLUME_LINK_LOST);
        EXPECT_FALSE(engine.HasRemoteLink());
        EXPECT_EQ(Shown(IDS_REMOTE_LINK_LOST), 1u);
        // A later read gives 0 as well, now that the link is gone.
        EXPECT_EQ(v->ReadSectors(buffer.data(), 0, 1), 0);
        EXPECT_EQ(v->IsRemoteLinkLost(), 2);
    }
}

TEST_F(RemoteLinkTest, SilentAgentFailsAfterTheTimeout)
{
    // Set before Connect, so that the socket waits 300 ms for the reply and not 60 seconds.
    TimeoutGuard timeout(300);
    ASSERT_TRUE(Connect());
    agent.InjectFault(REMOTE_DISK_COUNT, AgentFault::Silence);
    EXPECT_EQ(engine.CountRemotePhysicalDisks(), 0);
    EXPECT_FALSE(engine.HasRemoteLink());
    EXPECT_EQ(Shown(IDS_REMOTE_LINK_LOST), 1u);
}

TEST_F(RemoteLinkTest, TricklingAgentFailsWithinTheTimeout)
{
    // After the first 100 ms the socket may wait 200 ms more, then 100, so the transfer stops near
    // 300 ms while the reply would need about a second. If the limit began anew with each receive,
    // this test would get its answer.
    TimeoutGuard timeout(300);
    ASSERT_TRUE(Connect());
    // Ten bytes, one every 100 ms: every single receive would be in time,
    // the whole reply is not.
    agent.InjectFault(REMOTE_DISK_COUNT, AgentFault::Trickle);
    EXPECT_EQ(engine.CountRemotePhysicalDisks(), 0);
    EXPECT_FALSE(engine.HasRemoteLink());
    EXPECT_EQ(Shown(IDS_REMOTE_LINK_LOST), 1u);
}

TEST_F(RemoteLinkTest, UnexpectedReplyFailsOneRequestOnly)
{
    ASSERT_TRUE(Connect());
    CDiskVolume* v = engine.GetVolume();
    // The agent answers an unknown drive with a reply of another type.
    EXPECT_FALSE(v->OpenSource("Q:\\", SOURCE_REMOTE));
    EXPECT_EQ(Shown(IDS_CANNOT_OPEN_DRIVE), 1u);
    EXPECT_TRUE(engine.HasRemoteLink());
    // A correct answer after the refused open shows that the refused reply was read in full and
    // that requests and replies are still in step.
    EXPECT_EQ(engine.GetRemoteDriveType("F:\\"), 5);
}

TEST_F(RemoteLinkTest, RequestsThatCannotBeSentAreRefusedHere)
{
    ASSERT_TRUE(Connect());
    CDiskVolume* v = engine.GetVolume();
    // A path longer than the packet buffer holds.
    std::string longPath = "E:\\" + std::string(1013, 'a');
    // The path has 1016 characters. It must be refused before sending, for the open as for the
    // query below, so the agent's log stays empty.
    EXPECT_FALSE(v->OpenSource(longPath.c_str(), SOURCE_REMOTE));
    EXPECT_EQ(Shown(IDS_CANNOT_OPEN_DRIVE), 1u);
    EXPECT_TRUE(agent.GetLog().empty());
    EXPECT_EQ(engine.GetRemoteDriveType(longPath.c_str()), 0);
    EXPECT_TRUE(agent.GetLog().empty());

    // A disk of 2^32 + 64 sectors, opened raw.
    v->m_wholeDrive = 0;
    ASSERT_TRUE(v->OpenSource("\\\\.\\PHYSICALDRIVE0", SOURCE_REMOTE));
    agent.ClearLog();
    v->InvalidateSectorCache();
    std::vector<BYTE> buffer(4 * 512);
    // Sector numbers past 32 bits are not sent as their low half.
    EXPECT_EQ(v->ReadSectorsDirect(buffer.data(), 0x100000000ULL, 2), 0);
    EXPECT_EQ(v->m_status, VOLUME_FAILED);
    // A read that crosses the limit stops at it.
    EXPECT_EQ(v->ReadSectorsDirect(buffer.data(), 0xFFFFFFFEULL, 4), 2);
    EXPECT_EQ(v->m_status, VOLUME_FAILED);
    std::vector<AgentRequest> reads = Requests(REMOTE_READ);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].first, 0xFFFFFFFEu);
    EXPECT_EQ(reads[0].count, 2u);
    // The remote source only reads.
    agent.ClearLog();
    // Writes are turned down on this side, with a status that means no route rather than failure,
    // and without a request.
    EXPECT_EQ(v->WriteSectors(buffer.data(), 10, 1), 0);
    EXPECT_EQ(v->m_status, VOLUME_NO_ROUTE);
    EXPECT_EQ(v->WriteRaw(buffer.data(), 10, 1), 0);
    EXPECT_EQ(v->m_status, VOLUME_NO_ROUTE);
    EXPECT_TRUE(agent.GetLog().empty());
}

TEST_F(RemoteLinkTest, QueriesFillTheirBuffers)
{
    ASSERT_TRUE(Connect());
    EXPECT_EQ(engine.GetRemoteDriveType("E:\\"), 3);
    EXPECT_EQ(engine.GetRemoteDriveType("F:\\"), 5);
    // The large disk of the fixture.
    EXPECT_EQ(engine.CountRemotePhysicalDisks(), 1);
    struct Case {
        DWORD nameSize, fsSize;
        bool nullName;
        const char* name;
        const char* fs;
    };
    // The sizes include the NUL: 5 leaves room for "REMO" and 1 gives an empty text. A size of 0
    // or a null pointer must leave the caller's buffer alone.
    for (const Case& c : {Case{64, 64, false, "REMOTEFAT", "FAT16"}, Case{5, 4, false, "REMO", "FAT"},
                          Case{1, 1, false, "", ""}, Case{0, 64, false, "untouched", "FAT16"},
                          Case{64, 0, true, "untouched", "untouched"}}) {
        SCOPED_TRACE(testing::Message() << c.nameSize << "/" << c.fsSize);
        char name[80], fs[80];
        // Filled beforehand, so that a skipped buffer can be told from one that was written as
        // empty.
        strcpy(name, "untouched");
        strcpy(fs, "untouched");
        DWORD serial = 0, component = 0, flags = 0;
        ASSERT_TRUE(engine.GetRemoteVolumeInformation("E:\\", c.nullName ? nullptr : name, c.nameSize, &serial,
                                                      &component, &flags, fs, c.fsSize));
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(fs, c.fs);
        EXPECT_EQ(serial, 0x12345678u);
        EXPECT_EQ(component, 255u);
        EXPECT_EQ(flags, 6u);
    }
    // Null outputs are skipped.
    EXPECT_TRUE(engine.GetRemoteVolumeInformation("E:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
    // An unknown drive: a reply of another type.
    EXPECT_FALSE(engine.GetRemoteVolumeInformation("Q:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(engine.HasRemoteLink());
}

TEST_F(RemoteLinkTest, ReadsPastTheClaimedEndAreNotSent)
{
    ASSERT_TRUE(Connect());
    CDiskVolume* v = engine.GetVolume();
    ASSERT_TRUE(v->OpenSource("E:\\", SOURCE_REMOTE));
    // 20000 blocks of 1024 bytes are 40000 sectors of 512, so the last valid sector is 39999.
    ASSERT_EQ(v->GetDiskSectorCount(), 20000u * 2);
    const ULONGLONG end = v->GetDiskSectorCount();
    agent.ClearLog();
    v->InvalidateSectorCache();
    std::vector<BYTE> buffer(4 * 512);
    // This number fits in 32 bits, so it is the size of the disk that refuses it and not the width
    // of the request field.
    EXPECT_EQ(v->ReadSectorsDirect(buffer.data(), 0xFFFFFFFFULL, 1), 0);
    EXPECT_EQ(v->m_status, VOLUME_FAILED);
    EXPECT_EQ(v->ReadRaw(buffer.data(), 0xFFFFFFFFULL, 1), 0);
    EXPECT_EQ(v->ReadRaw(buffer.data(), end, 1), 0);
    EXPECT_TRUE(Requests(REMOTE_READ).empty());
    // A read across the end asks for what lies inside.
    EXPECT_EQ(v->ReadRaw(buffer.data(), end - 2, 4), 2);
    EXPECT_EQ(v->m_status, VOLUME_FAILED);
    std::vector<AgentRequest> reads = Requests(REMOTE_READ);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].first, end - 2);
    EXPECT_EQ(reads[0].count, 2u);
    EXPECT_EQ(std::string((const char*)buffer.data(), 1024), ImageBytes(fat, (end - 2) * 512, 1024));
    EXPECT_TRUE(engine.HasRemoteLink());
}

// A source kind the volume does not recognise: the open reply's geometry is
// the file system's, and is checked as a boot sector's values are.
TEST_F(RemoteLinkTest, GeometryUsedAsItStandsIsChecked)
{
    // Short texts with the value in them, so each case can check which rule refused the geometry
    // and with what number.
    static const StringTableEntry texts[] = {
        {IDS_REMOTE_BAD_GEOMETRY, "refused: %s"}, {IDS_REMOTE_BAD_SECTOR_SIZE, "sector %u"},
        {IDS_REMOTE_BAD_CLUSTER, "cluster %u"},   {IDS_REMOTE_NO_SECTORS, "no sectors"},
        {IDS_REMOTE_UNKNOWN_FS, "fs %u"},         {IDS_REMOTE_FAT_OUTSIDE, "fat outside"},
        {IDS_REMOTE_ROOT_OUTSIDE, "root outside"},
        {IDS_REMOTE_NO_CLUSTER_SECTORS, "no cluster sectors"}};
    // The count has to match the array above: 8 entries.
    RegisterStringTable(texts, 8);
    struct Unregister {
        ~Unregister() { UnregisterStringTable(texts); }
    } unregister;
    ServedDrive k;
    k.path = "K:\\";
    k.image = fat;
    k.sourceKind = 7;
    agent.AddDrive(k);
    // The boot values of the served FAT16 image, as its geometry record.
    const std::string boot = ImageBytes(fat, 0, 512);
    const BYTE* b = (const BYTE*)boot.data();
    // These are the standard FAT boot sector offsets: 13 sectors per cluster, 14 reserved sectors,
    // 16 number of FATs, 17 root entries.
    const DWORD spc = b[13], reserved = GetLe16(b + 14), fats = b[16], rootEntries = GetLe16(b + 17);
    // The 16-bit total at 19 is enough here, because 40000 sectors stay below 65536.
    const DWORD total = GetLe16(b + 19), perFat = GetLe16(b + 22);
    const DWORD fatEnd = reserved + fats * perFat;
    ASSERT_EQ(GetLe16(b + 11), 512);
    // With one sector a cluster, a cluster size of 0 would not contradict the rest of the
    // geometry, and the case expecting "cluster 512" would prove nothing.
    ASSERT_GT(spc, 1u);
    struct Field {
        size_t offset, width;
        uint64_t value;
    };
    // Each entry is a byte offset in the geometry record, a width in bytes and the value. Together
    // they describe the served image correctly, so a refusal comes from the one field a case
    // changes.
    const std::vector<Field> served = {{60, 2, FS_FAT},      {64, 2, spc},     {66, 2, reserved}, {68, 2, fats},
                                       {70, 2, rootEntries}, {72, 8, total},   {80, 4, perFat},
                                       {92, 4, 512 * spc},   {128, 8, (total - fatEnd - 32) / spc}};
    struct Case {
        const char* name;
        std::vector<Field> changed;
        const char* refusal; // null: opened
    };
    // The doubled cluster size is compared without its number, as that depends on the sectors per
    // cluster mkfs.fat chose. A size of 0 is reported as 512, one sector, which disagrees with the
    // several sectors per cluster.
    const Case cases[] = {
        {"as served", {}, nullptr},
        {"no sectors per cluster", {{64, 2, 0}}, "refused: no cluster sectors"},
        {"cluster size of other sectors", {{92, 4, 512 * spc * 2}}, "refused: cluster " },
        {"cluster size 0 with several sectors", {{92, 4, 0}}, "refused: cluster 512"},
        {"sector size 3000", {{62, 2, 3000}}, "refused: sector 3000"},
        {"no sectors", {{72, 8, 0}}, "refused: no sectors"},
        {"file system 200", {{60, 2, 200}}, "refused: fs 200"},
        {"no file system", {{60, 2, 0}}, "refused: fs 0"},
        {"no FATs", {{68, 2, 0}}, "refused: fat outside"},
        {"FATs past the end", {{80, 4, total}}, "refused: fat outside"},
        {"root past the end", {{72, 8, fatEnd + 1}}, "refused: root outside"},
        {"FAT32 root cluster 0", {{60, 2, FS_FAT32}, {88, 4, 0}}, "refused: root outside"},
        {"FAT32 root cluster past the end", {{60, 2, FS_FAT32}, {88, 4, total}}, "refused: root outside"},
        {"NTFS MFT past the end", {{60, 2, FS_NTFS}, {120, 8, total}}, "refused: root outside"},
    };
    ASSERT_TRUE(Connect());
    CDiskVolume* v = engine.GetVolume();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        agent.ClearLog();
        for (const Field& f : served)
            agent.SetGeometryField(f.offset, f.width, f.value);
        // Applied after the correct fields, so a changed value replaces the one served at the same
        // offset.
        for (const Field& f : c.changed)
            agent.SetGeometryField(f.offset, f.width, f.value);
        BOOL opened = v->OpenSource("K:\\", SOURCE_REMOTE);
        if (!c.refusal) {
            ASSERT_TRUE(opened);
            EXPECT_TRUE(prompt.Shown().empty());
            EXPECT_EQ(v->m_fsCode, FS_FAT);
            EXPECT_EQ(v->m_clusterSize, 512 * spc);
            // Closed here so that the next case opens the drive afresh; the refused cases have
            // their source closed by OpenSource.
            v->Close();
            continue;
        }
        EXPECT_FALSE(opened);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, IDS_REMOTE_BAD_GEOMETRY);
        // rfind from position 0 matches just at the start, so this compares the beginning of the
        // message and lets a number follow.
        EXPECT_EQ(prompt.Shown()[0].text.rfind(c.refusal, 0), 0u) << prompt.Shown()[0].text;
        // The agent's source is closed; the link stays.
        ASSERT_FALSE(agent.GetLog().empty());
        EXPECT_EQ(agent.GetLog().back().type, REMOTE_CLOSE);
        EXPECT_EQ(v->m_handle, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(engine.HasRemoteLink());
    }
}

TEST_F(RemoteLinkTest, AnEngineEndClosesItsSourceThenDisconnects)
{
    {
        // A second engine in its own block, so that its end, at the closing brace, comes before
        // the log is read. The fixture's engine never connects in this test.
        CRecoveryEngine other;
        ASSERT_TRUE(other.Initialize());
        ASSERT_TRUE(other.ConnectRemote("127.0.0.1", agent.GetPort()));
        ASSERT_TRUE(other.GetVolume()->OpenSource("E:\\", SOURCE_REMOTE));
    }
    std::vector<AgentRequest> log = agent.GetLog();
    ASSERT_GE(log.size(), 2u);
    // The order matters: the close needs the link, so it must go out before the disconnect ends
    // it.
    EXPECT_EQ(log[log.size() - 2].type, REMOTE_CLOSE);
    EXPECT_EQ(log.back().type, REMOTE_DISCONNECT);
    EXPECT_EQ(Requests(REMOTE_CLOSE).size(), 1u);
    // A source closed before sends no second close.
    agent.ClearLog();
    {
        CRecoveryEngine other;
        ASSERT_TRUE(other.Initialize());
        ASSERT_TRUE(other.ConnectRemote("127.0.0.1", agent.GetPort()));
        ASSERT_TRUE(other.GetVolume()->OpenSource("E:\\", SOURCE_REMOTE));
        // Closed by hand this time; the engine's end must then send just the disconnect, which
        // keeps the count of closes at 1.
        EXPECT_TRUE(other.GetVolume()->Close());
    }
    EXPECT_EQ(Requests(REMOTE_CLOSE).size(), 1u);
    EXPECT_EQ(agent.GetLog().back().type, REMOTE_DISCONNECT);
}

TEST_F(RemoteLinkTest, DisconnectSendsOneRequest)
{
    ASSERT_TRUE(Connect());
    engine.DisconnectRemote();
    EXPECT_FALSE(engine.HasRemoteLink());
    // With no link left this returns at once, so the log still holds one request.
    engine.DisconnectRemote();
    std::vector<AgentRequest> log = agent.GetLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, REMOTE_DISCONNECT);
    EXPECT_EQ(log[0].length, 0u);
    // A new connection ends the old link first.
    ASSERT_TRUE(Connect());
    // The first of these two finds no link and sends no disconnect; the second ends the first's
    // link. With the one sent earlier that makes 2, and the newest link is still open when they
    // are counted.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Requests(REMOTE_DISCONNECT).size(), 2u);
}

TEST(RemoteHostAddress, NetworkingGivesThisMachinesAddress)
{
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    // Switched off explicitly, so the first half does not depend on what an earlier test left
    // behind.
    SetNetworkingEnabled(false);
    EXPECT_FALSE(engine.GetHostAddress());
    EXPECT_STREQ(engine.GetOwnAddress(), "");
    SetNetworkingEnabled(true);
    BOOL found = engine.GetHostAddress();
    // Switched off again before any assertion can leave the test, as the setting outlives the
    // engine.
    SetNetworkingEnabled(false);
    // What the resolver tool says of this machine's name.
    TempDir dir;
    // Takes the first IPv4 address listed for the host name, so the engine has to pick the same
    // one where there are several.
    ASSERT_EQ(RunTool("getent ahostsv4 \"$(hostname)\" | head -n 1 | cut -d' ' -f1 > '" + dir.File("a") + "'"), 0);
    std::string expected = ReadHostFile(dir.File("a"));
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' '))
        expected.pop_back();
    if (expected.empty())
        GTEST_SKIP() << "this machine's name has no IPv4 address";
    ASSERT_TRUE(found);
    EXPECT_EQ(engine.GetOwnAddress(), expected);
    // The network is the address up to and including its last dot, so the first three numbers
    // remain.
    EXPECT_EQ(engine.GetHostNetwork(), expected.substr(0, expected.rfind('.') + 1));
}

} // namespace
