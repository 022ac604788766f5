// fsprobe through the test agent made to misbehave: a link that fails names
// itself (the lost-link message) and a geometry that cannot be used is
// refused with its reason, each with a failing exit status; a run that ends
// well closes the source with the agent before disconnecting.
#include "core/DiskVolume.h"
#include "core/RemoteFrame.h"
#include "testsupport/RemoteAgentForTest.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";
const char kLinkLost[] = "リモート ディスク エージェントとの接続が切れました。";
const char kGeometryRefused[] = "リモート ディスク エージェントから届いたディスクの情報が正しくないため、開けません。";

struct ProbeRun {
    std::string output; // stdout and stderr
    int status = -1;
};

class RemoteFailureTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "image tools missing";
        fat = dir.File("fat.img");
        ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -n TESTFAT fat.img 20000 >/dev/null && "
                          "head -c 200000 /dev/urandom > big.bin && mmd -i fat.img ::/sub && "
                          "mcopy -i fat.img big.bin ::/sub/big.bin && mcopy -i fat.img big.bin ::/top.bin"),
                  0);
        WriteHostFile(dir.File("none.txt"), "replace\n");
        ServedDrive e;
        e.path = "E:\\";
        e.image = fat;
        e.fileSystem = "FAT16";
        agent.AddDrive(e);
        // The same image as a source of a kind the volume does not recognise.
        ServedDrive k = e;
        k.path = "K:\\";
        k.sourceKind = 7;
        agent.AddDrive(k);
        ASSERT_TRUE(agent.Start(100000, 30000));
    }

    ProbeRun Fsprobe(const std::string& command, const std::string& path, const std::string& rest = "")
    {
        std::string line = "CORVESSA_DRIVES='" + dir.File("none.txt") + "' " + kFsprobe + " " + command +
                           " 'remote:127.0.0.1:" + std::to_string(agent.GetPort()) + ":" + path + "'" + rest + " 2>&1";
        ProbeRun run;
        FILE* p = popen(line.c_str(), "r");
        if (!p)
            return run;
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            run.output.append(buffer, n);
        int status = pclose(p);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    TempDir dir;
    RemoteAgentForTest agent;
    std::string fat;
};

TEST_F(RemoteFailureTest, ALinkThatFailsIsNamed)
{
    struct Case {
        const char* name;
        int request;
        AgentFault fault;
        int skip; // requests of the type answered well first
        bool cat; // reading a file's content, else listing
    };
    // ls -r reads the boot sector, the FAT in two requests, the root and the
    // subfolder; cat reads the file in requests of 20 sectors.
    const Case cases[] = {
        {"open reply cut", REMOTE_OPEN, AgentFault::CloseMidReply, 0, false},
        {"source kind of 2 GB", REMOTE_SOURCE_KIND, AgentFault::HugeLength, 0, false},
        {"boot sector answered 10", REMOTE_READ, AgentFault::ReplyType10, 0, false},
        {"FAT read of 2 GB", REMOTE_READ, AgentFault::HugeLength, 1, false},
        {"FAT read marker 0", REMOTE_READ, AgentFault::Marker0, 2, false},
        {"root read answered 9", REMOTE_READ, AgentFault::ReplyType9, 3, false},
        {"subfolder read cut", REMOTE_READ, AgentFault::CloseMidReply, 4, false},
        {"content read oversized", REMOTE_READ, AgentFault::OversizedPayload, 8, true},
        {"content read cut", REMOTE_READ, AgentFault::CloseMidReply, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agent.InjectFault(c.request, c.fault, c.skip);
        ProbeRun run = c.cat ? Fsprobe("cat", "E:\\", " 84:2") : Fsprobe("ls -r", "E:\\");
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(kLinkLost), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(kGeometryRefused), std::string::npos) << run.output;
    }
}

TEST_F(RemoteFailureTest, AGeometryThatCannotBeUsedIsRefused)
{
    struct Case {
        const char* name;
        const char* path;
        size_t offset, width;
        uint64_t value;
    };
    const Case cases[] = {
        {"sector size 8192", "E:\\", 62, 2, 8192},
        {"sector size 0", "E:\\", 62, 2, 0},
        {"no sectors per cluster", "K:\\", 64, 2, 0},
        {"no sectors", "K:\\", 72, 8, 0},
        {"file system 200", "K:\\", 60, 2, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agent.ClearLog();
        // Outside the field under test, a FAT16 geometry of one sector a cluster.
        if (c.path[0] == 'K')
            for (auto f : {std::vector<uint64_t>{60, 2, FS_FAT}, {66, 2, 1}, {68, 2, 2}, {70, 2, 512}, {80, 4, 64},
                           {92, 4, 512}})
                agent.SetGeometryField(f[0], f[1], f[2]);
        agent.SetGeometryField(c.offset, c.width, c.value);
        ProbeRun run = Fsprobe("ls -r", c.path);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(kGeometryRefused), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(kLinkLost), std::string::npos) << run.output;
        // No sector was asked for.
        for (const AgentRequest& r : agent.GetLog())
            EXPECT_NE(r.type, REMOTE_READ);
    }
}

TEST_F(RemoteFailureTest, ARunThatEndsWellClosesTheSource)
{
    ProbeRun run = Fsprobe("ls -r", "E:\\");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("sub/big.bin"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kLinkLost), std::string::npos) << run.output;
    std::vector<AgentRequest> log = agent.GetLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front().type, REMOTE_OPEN);
    EXPECT_EQ(log[log.size() - 2].type, REMOTE_CLOSE);
    EXPECT_EQ(log[log.size() - 2].length, 0u);
    EXPECT_EQ(log.back().type, REMOTE_DISCONNECT);
}

} // namespace
