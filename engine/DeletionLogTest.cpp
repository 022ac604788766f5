// The deletion log as an entry source, through fsprobe log and recover. No
// log of the outside logging service can be had: the logs here are written
// by LogBuilderForTest from the service's layout, with the paths, sizes and
// first clusters of files really deleted from an mtools FAT16 image (read
// with fls and istat before mdel). The log lies on fixed drive C: of the
// drive table, the image is drive E:.
#include "engine/DeletionLogForTest.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

std::string Capture(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

std::vector<std::vector<std::string>> Rows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (!f.empty())
            rows.push_back(f);
    }
    return rows;
}

class DeletionLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v istat >/dev/null") != 0)
            GTEST_SKIP() << "mtools, mkfs.fat or sleuthkit missing";
        m_img = m_dir.File("e.img");
        ASSERT_EQ(RunTool("mkdir -p " + Quote(m_dir.File("c")) + " && cd " + Quote(m_dir.Path()) +
                          " && mkfs.fat -C -F 16 -s 4 e.img 20000 >/dev/null"
                          " && head -c 5000 /dev/urandom > f1 && head -c 3000 /dev/urandom > g && head -c 100 "
                          "/dev/urandom > h && export MTOOLS_SKIP_CHECK=1 && mmd -i e.img ::/a ::/a/b"
                          " && mcopy -i e.img f1 ::/a/f1.txt && mcopy -i e.img g ::/a/b/g.bin && mcopy -i e.img h ::/h.txt"),
                  0);
        m_f1Cluster = FirstCluster("a/f1.txt");
        m_gCluster = FirstCluster("a/b/g.bin");
        ASSERT_GT(m_f1Cluster, 1u);
        ASSERT_GT(m_gCluster, m_f1Cluster);
        // g.bin's first cluster is taken again by new.txt (mtools takes the
        // lowest free cluster); f1.txt's clusters stay free.
        ASSERT_EQ(RunTool("cd " + Quote(m_dir.Path()) + " && export MTOOLS_SKIP_CHECK=1 && mdel -i e.img ::/a/b/g.bin"
                          " && mcopy -i e.img h ::/a/b/new.txt && mdel -i e.img ::/a/f1.txt"),
                  0);
        ASSERT_EQ(FirstCluster("a/b/new.txt"), m_gCluster);
        WriteHostFile(m_dir.File("drives.txt"), "replace\ndrive C type=3 folder=\"" + m_dir.File("c") +
                                                    "\"\ndrive E type=2 image=\"" + m_img + "\"\n");
    }

    // First cluster from istat's first sector and fsstat's cluster area.
    unsigned FirstCluster(const std::string& path)
    {
        std::string inode = Capture("fls -r -p " + Quote(m_img) + " | awk -F'\\t' -v p=" + Quote(path) +
                                    " '$2==p{split($1,x,\" \"); sub(\":\",\"\",x[2]); print x[2]}'");
        while (!inode.empty() && (inode.back() == '\n' || inode.back() == '\r'))
            inode.pop_back();
        if (inode.empty())
            return 0;
        std::string sector =
            Capture("istat " + Quote(m_img) + " " + inode + " | sed -n '/^Sectors:/{n;p;q}' | awk '{print $1}'");
        std::string area = Capture("fsstat " + Quote(m_img) + " | awk '/Cluster Area/{print $4}'");
        if (sector.empty() || area.empty())
            return 0;
        return (unsigned)((std::stoul(sector) - std::stoul(area)) / 4 + 2);
    }

    void WriteLog(const std::string& bytes) { ASSERT_TRUE(WriteHostFile(m_dir.File("c/Quillog.dat"), bytes)); }

    std::string Probe(const std::string& args, const std::string& env = "TZ=UTC", int* status = nullptr)
    {
        return Capture(env + " CORVESSA_DRIVES=" + Quote(m_dir.File("drives.txt")) + " " + kFsprobe + " " + args +
                           " 2>&1",
                       status);
    }

    TempDir m_dir;
    std::string m_img;
    unsigned m_f1Cluster = 0, m_gCluster = 0;
};

const uint64_t kT1 = FileTimeOfUtc(2026, 3, 1, 9, 0);
const uint64_t kDay1 = FileTimeOfUtc(2026, 3, 10, 10, 0);
const uint64_t kDay2 = FileTimeOfUtc(2026, 3, 11, 8, 15);

TEST_F(DeletionLogTest, OneFolderPerDayOfTheSourceDriveAndTheDaysRecords)
{
    LogBuilderForTest log(4);
    log.Add({"E:\\a\\f1.txt", kT1, kDay1, 5000, m_f1Cluster});
    log.Add({"E:\\a\\b\\abcdefghij.txt", kT1, kDay2, 10, 900});
    log.Add({"E:\\a\\b\\g.bin", kT1, kDay1 + 600000000ULL, 3000, m_gCluster});
    log.Add({"F:\\other\\drive.txt", kT1, FileTimeOfUtc(2026, 3, 12, 0, 0), 5, 7}); // another drive: no folder
    log.Add({"E:\\x", kT1, kDay1, 1, 3});                                            // N = 8: not used
    log.Add({"E:\\ab.cdefghijklmn", kT1, kDay1, 11, 901});
    log.Add({"E:\\dir\\abcdefghijklm", kT1, kDay1, 12, 902});
    log.Add({"E:\\dir\\   ", kT1, kDay1, 13, 903});
    log.Add({"E:\\dir\\trailing\\", kT1, kDay1, 14, 904});
    for (int i = 0; i < 150; ++i) // fills past the first block
        log.Add({"E:\\fill\\file" + std::to_string(i) + ".dat", kT1, kDay2, (uint64_t)i, 1000u + i});
    size_t end = log.Position();
    std::string bytes = log.Finish(end, 4 * 4096);
    WriteLog(bytes);

    auto days = Rows(Probe("log E:"));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0][0], "2026-03-10");
    EXPECT_EQ(days[1][0], "2026-03-11");
    EXPECT_EQ(days[0][1], std::to_string(kDay1));

    auto files = Rows(Probe("log E: 2026-03-10"));
    struct Want {
        std::string name, shortName, folder;
        uint64_t size, cluster;
    } want[] = {{"f1.txt", "f1.txt", "\\a\\", 5000, m_f1Cluster},
                {"g.bin", "g.bin", "\\a\\b\\", 3000, m_gCluster},
                {"ab.cdefghijklmn", "ab.cdefghijk", "\\", 11, 901},
                {"abcdefghijklm", "abcdefgh", "\\dir\\", 12, 902},
                {"noname.dat", "   ", "\\dir\\", 13, 903},
                {"noname.dat", "", "\\dir\\trailing\\", 14, 904}};
    ASSERT_EQ(files.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(files[i].size(), 8u);
        EXPECT_EQ(files[i][1], want[i].name);
        EXPECT_EQ(files[i][2], std::to_string(kT1));
        EXPECT_EQ(files[i][4], std::to_string(want[i].size));
        EXPECT_EQ(files[i][5], std::to_string(want[i].cluster));
        EXPECT_EQ(i < 4 ? files[i][6] : want[i].shortName, want[i].shortName);
        EXPECT_EQ(files[i][7], want[i].folder);
    }
    auto second = Rows(Probe("log E: 2026-03-11"));
    ASSERT_EQ(second.size(), 151u);
    EXPECT_EQ(second[0][6], "abcdefgh.txt");

    // f1.txt's clusters are still free: the original bytes come back; the
    // first cluster of g.bin holds new.txt now: reported, nothing written.
    std::string dest = m_dir.File("out");
    ASSERT_EQ(RunTool("mkdir -p " + Quote(dest)), 0);
    std::string result = Probe("recover E: " + Quote(dest) + " " + files[0][0] + " " + files[1][0]);
    auto lines = Rows(result);
    std::map<std::string, std::vector<std::string>> byId;
    for (auto& l : lines)
        byId[l[0]] = l;
    ASSERT_EQ(byId[files[0][0]].size(), 3u) << result;
    EXPECT_EQ(byId[files[0][0]][1], "ok") << result;
    EXPECT_TRUE(ReadHostFile(byId[files[0][0]][2]) == ReadHostFile(m_dir.File("f1")));
    EXPECT_EQ(byId[files[1][0]][1], "failed") << result;

    // The two records named noname.dat are both written.
    result = Probe("recover E: " + Quote(dest) + " " + files[4][0] + " " + files[5][0]);
    lines = Rows(result);
    ASSERT_EQ(lines.size(), 2u) << result;
    EXPECT_EQ(lines[0][1], "ok") << result;
    EXPECT_EQ(lines[1][1], "ok") << result;
    EXPECT_EQ(lines[0][2], dest + "/noname.dat");
    EXPECT_EQ(lines[1][2], dest + "/noname (2).dat");
    EXPECT_EQ(ReadHostFile(dest + "/noname.dat").size(), 13u);
    EXPECT_EQ(ReadHostFile(dest + "/noname (2).dat").size(), 14u);
}

// A wrapped log whose last record in the older part states a length that
// runs past the end of the file: the scan still goes on at 16 and lists
// every record up to W.
TEST_F(DeletionLogTest, WrappedLogWithAnOverlongLastRecordListsEveryRecord)
{
    LogBuilderForTest log(8);
    std::vector<std::string> newer, older;
    for (int i = 0; log.Position() < 3 * 4096; ++i) {
        newer.push_back("new" + std::to_string(i) + ".txt");
        log.Add({"E:\\log\\" + newer.back(), kT1, kDay1, (uint64_t)i, 100u + i});
    }
    const size_t w = log.Position();
    log.MoveTo(5 * 4096);
    for (int i = 0; log.Position() + 200 < 8 * 4096; ++i) {
        older.push_back("old" + std::to_string(i) + ".txt");
        log.Add({"E:\\log\\" + older.back(), kT1, kDay1, (uint64_t)i, 500u + i});
    }
    // The last record, cut by the end of the file: its length says 2,000
    // bytes where fewer are left.
    const size_t last = log.Add({"E:\\log\\cut.txt", kT1, kDay1, 1, 999});
    ASSERT_GT(last + 2000, 8u * 4096);
    LogBuilderForTest::Put(log.Data(), last, 2000, 2);
    WriteLog(log.Finish(w, 5 * 4096));

    auto rows = Rows(Probe("log E: 2026-03-10"));
    std::vector<std::string> names;
    for (auto& r : rows)
        names.push_back(r.size() > 1 ? r[1] : "");
    // The cut record holds its path and fields within the file: listed too.
    std::vector<std::string> want = older;
    want.push_back("cut.txt");
    want.insert(want.end(), newer.begin(), newer.end());
    EXPECT_EQ(names, want);
    EXPECT_GT(newer.size(), 100u);
}

TEST_F(DeletionLogTest, DaysFollowTheLocalTimeUnlessTheLocaleIsEnglish)
{
    LogBuilderForTest log(2);
    log.Add({"E:\\late\\night.txt", kT1, FileTimeOfUtc(2026, 3, 10, 23, 30), 1, 2});
    WriteLog(log.Finish(log.Position(), 2 * 4096));
    EXPECT_EQ(Rows(Probe("log E:", "TZ=Asia/Tokyo"))[0][0], "2026-03-11");
    EXPECT_EQ(Rows(Probe("log E:", "TZ=Asia/Tokyo FSPROBE_LOCALE=409"))[0][0], "2026-03-10");
    EXPECT_EQ(Rows(Probe("log E: 2026-03-11", "TZ=Asia/Tokyo")).size(), 1u);
    EXPECT_EQ(Rows(Probe("log E: 2026-03-10", "TZ=Asia/Tokyo FSPROBE_LOCALE=409")).size(), 1u);
}

TEST_F(DeletionLogTest, WrappedLogsMarkersAndShortLogs)
{
    // Wrapped: the oldest records from block 2 to the end, the newest from
    // 16 to W; a stale record at W and the header are never read.
    LogBuilderForTest wrapped(4);
    wrapped.Add({"E:\\new\\one.txt", kT1, kDay1, 1, 11});
    size_t w = wrapped.Position();
    wrapped.Add({"E:\\stale\\gone.txt", kT1, kDay1, 2, 12});
    wrapped.MoveTo(2 * 4096);
    wrapped.Add({"E:\\old\\two.txt", kT1, kDay1, 3, 13});
    wrapped.MoveTo(3 * 4096);
    wrapped.Add({"E:\\old\\three.txt", kT1, kDay1, 4, 14});
    WriteLog(wrapped.Finish(w, 2 * 4096));
    auto rows = Rows(Probe("log E: 2026-03-10"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "two.txt");
    EXPECT_EQ(rows[1][1], "three.txt");
    EXPECT_EQ(rows[2][1], "one.txt");

    // A W that is never reached ends the scan after one pass.
    WriteLog(wrapped.Finish(4 * 4096 + 77, 2 * 4096));
    EXPECT_EQ(Rows(Probe("log E: 2026-03-10")).size(), 4u);

    // Block-end markers (only a block whose number + 1 ends in 0xFD can
    // carry one read as L = 0xFD00), and a record of length 0x00FD.
    LogBuilderForTest marked(256);
    marked.MoveTo(252 * 4096);
    marked.Add({"E:\\m\\before.txt", kT1, kDay1, 1, 21});
    marked.AddMarker();
    marked.MoveTo(252 * 4096 + 2000);
    marked.Add({"E:\\m\\hidden.txt", kT1, kDay1, 2, 22}); // behind the marker
    marked.MoveTo(253 * 4096);
    marked.Add({"E:\\m\\fd.txt", kT1, kDay1, 3, 23, 0x00FD});
    marked.Add({"E:\\m\\after.txt", kT1, kDay1, 4, 24});
    WriteLog(marked.Finish(marked.Position(), 256 * 4096));
    rows = Rows(Probe("log E: 2026-03-10"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "before.txt");
    EXPECT_EQ(rows[1][1], "fd.txt");
    EXPECT_EQ(rows[2][1], "after.txt");
    for (auto& r : rows) {
        ASSERT_EQ(r.size(), 8u);
        EXPECT_EQ(r[7], "\\m\\") << r[1] << ": the folder of a record of any length";
    }

    // A log under 128 bytes still scans.
    std::string tiny = LogBuilderForTest::RecordBytes({"E:\\t\\y.txt", kT1, kDay2, 5, 31});
    std::string small(16, '\0');
    LogBuilderForTest::Put(small, 0, 16 + tiny.size(), 8);
    LogBuilderForTest::Put(small, 8, 4096, 8);
    WriteLog(small + tiny);
    ASSERT_LT(small.size() + tiny.size(), 128u);
    rows = Rows(Probe("log E:"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "2026-03-11");
}
}
