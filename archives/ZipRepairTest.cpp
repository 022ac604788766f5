// The damaged-ZIP repair over real archives cut, prefixed with garbage and
// overwritten in the middle, compared with zipfile, unzip -t, zip -T and
// what zip -FF salvages; the header search's block edges; hostile names.
#include "archives/ArchiveFolderNode.h"
#include "archives/Crc32.h"
#include "archives/ZipRecords.h"
#include "archives/ZipRepair.h"
#include "engine/StreamIO.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/StringTable.h"
#include "resources/ProgramResources.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using streamtest::HaveTools;

namespace {
std::string WinPath(const std::string& host)
{
    std::string w;
    EXPECT_TRUE(HostPathToWindowsPath(host, w)) << host;
    return w;
}

std::vector<unsigned long long> FoundOffsets(CZipRepair& repair)
{
    std::vector<unsigned long long> out;
    for (CZipFoundEntry* f = repair.GetFirstEntry(); f; f = repair.GetNextEntry())
        out.push_back(f->m_offset);
    return out;
}

std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.insert(line);
    return out;
}

std::string Arcprobe() { return std::string(CORVESSA_BINARY_DIR) + "/tools/arcprobe/arcprobe"; }

std::string Shell(const std::string& command, const TempDir& dir)
{
    std::string out = dir.File("shell.out");
    RunTool(command + " > '" + out + "' 2>/dev/null");
    return ReadHostFile(out);
}
}

TEST(ZipRepair, HeaderSearchAtBlockEdgesAndTheEnd)
{
    TempDir dir;
    struct Case {
        size_t size;
        std::vector<size_t> at;
        std::vector<unsigned long long> found;
    };
    const Case cases[] = {
        {30000, {10239}, {10239}},     // across the first block boundary
        {30000, {20479}, {20479}},     // across the second
        {30000, {1}, {1}},             // a header at offset 1
        {30000, {30000 - 32}, {}},     // 32 bytes before the end: too late
        {30000, {30000 - 33}, {30000 - 33}},
        {10240 + 33, {10240}, {10240}}, // the last position tested, in the remainder
        {20, {0}, {}},
    };
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        for (size_t at : c.at)
            bytes.replace(at, 4, "PK\x03\x04", 4);
        ASSERT_TRUE(WriteHostFile(dir.File("s.bin"), bytes));
        CStreamIO io;
        ASSERT_TRUE(io.OpenFile(WinPath(dir.File("s.bin")).c_str(), "rb"));
        CZipRepair repair;
        EXPECT_TRUE(repair.ScanEntries(&io));
        EXPECT_EQ(FoundOffsets(repair), c.found) << c.size << " " << c.at[0];
        io.Close();
    }
}

TEST(ZipRepair, CutPrefixedAndOverwrittenRealZips)
{
    if (!HaveTools("python3 zip unzip 7z"))
        GTEST_SKIP() << "python3, zip, unzip or 7z missing";
    TempDir dir;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/archives/testdata/make-zips.py' '" + dir.Path() + "'"),
              0);
    // Damaged copies and, from zipfile, each original's header offsets and
    // the offset of its central directory.
    std::string script =
        "import zipfile, sys, os, random\n"
        "d = sys.argv[1]\n"
        "random.seed(9)\n"
        "garbage = bytes(random.getrandbits(8) for _ in range(5000))\n"
        "for a in ['stored.zip', 'deflated.zip', 'streamed.zip', 'zip64.zip', 'seven.zip']:\n"
        "    blob = open(os.path.join(d, a), 'rb').read()\n"
        "    z = zipfile.ZipFile(os.path.join(d, a))\n"
        "    offs = sorted(i.header_offset for i in z.infolist())\n"
        "    cut = blob[:z.start_dir]\n"
        "    mid = bytearray(blob)\n"
        "    big = max(z.infolist(), key=lambda i: i.compress_size)\n"
        "    at = big.header_offset + 30 + len(big.filename) + 40\n"
        "    mid[at:at + 100] = bytes(100)\n"
        "    for kind, data, shift in [('cut', cut, 0), ('prefixed', garbage + blob, 5000), ('overwritten', bytes(mid), 0)]:\n"
        "        name = kind + '-' + a\n"
        "        open(os.path.join(d, name), 'wb').write(data)\n"
        "        open(os.path.join(d, name + '.offsets'), 'w').write(' '.join(str(o + shift) for o in offs))\n"
        "        open(os.path.join(d, name + '.damaged'), 'w').write(big.filename if kind == 'overwritten' else '')\n";
    ASSERT_TRUE(WriteHostFile(dir.File("damage.py"), script));
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + dir.File("damage.py") + "' '" + dir.Path() + "'"), 0);
    int cases = 0;
    for (const char* kind : {"cut", "prefixed", "overwritten"}) {
        for (const char* original : {"stored.zip", "deflated.zip", "streamed.zip", "zip64.zip", "seven.zip"}) {
            std::string name = std::string(kind) + "-" + original;
            SCOPED_TRACE(name);
            std::string input = dir.File(name);
            std::string damagedMember = ReadHostFile(input + ".damaged");
            // Offsets: every header zipfile names, at its true place.
            CStreamIO io;
            ASSERT_TRUE(io.OpenFile(WinPath(input).c_str(), "rb"));
            CZipRepair repair;
            ASSERT_TRUE(repair.ScanEntries(&io));
            std::ostringstream offsets;
            std::vector<std::string> intact;
            for (CZipFoundEntry* f = repair.GetFirstEntry(); f; f = repair.GetNextEntry()) {
                offsets << (offsets.tellp() ? " " : "") << f->m_offset;
                EXPECT_EQ(f->m_state == 1, std::string(f->m_name) == damagedMember) << (const char*)f->m_name;
                std::string n = (const char*)f->m_name;
                if (!f->m_state && !n.empty() && n.back() != '/')
                    intact.push_back(n);
            }
            io.Close();
            EXPECT_EQ(offsets.str(), ReadHostFile(input + ".offsets"));

            // Extraction: the intact members byte-equal to unzip's of the original.
            std::string out = dir.File("x-" + name), ref = dir.File("ref-" + name);
            ASSERT_EQ(RunTool("mkdir '" + out + "' '" + ref + "' && cd '" + ref + "' && unzip -qq '" +
                              dir.File(original) + "'"),
                      0);
            // A damaged member makes the run fail; what it held is kept
            // under a damaged name, never as the member.
            EXPECT_EQ(RunTool("'" + Arcprobe() + "' repair '" + input + "' extract '" + out + "' >/dev/null"),
                      damagedMember.empty() ? 0 : 1);
            for (const std::string& member : intact)
                EXPECT_EQ(RunTool("cmp -s '" + ref + "/" + member + "' '" + out + "/" + member + "'"), 0) << member;
            if (!damagedMember.empty())
                EXPECT_FALSE(HostFileExists(out + "/" + damagedMember));
            // A second run writes nothing over what is there.
            std::string again = Shell("'" + Arcprobe() + "' repair '" + input + "' extract '" + out + "'", dir);
            EXPECT_EQ(again.find("ok\t"), std::string::npos) << again;

            // The rebuilt archive passes both testers and holds the intact
            // members of what zip -FF salvages.
            std::string rebuilt = dir.File("r-" + name);
            if (intact.empty() && repair.GetEntryCount() == 1) {
                // Its one member damaged: nothing to rebuild.
                EXPECT_EQ(RunTool("'" + Arcprobe() + "' repair '" + input + "' rebuild '" + rebuilt + "' 2>/dev/null"), 1);
                ++cases;
                continue;
            }
            ASSERT_EQ(RunTool("'" + Arcprobe() + "' repair '" + input + "' rebuild '" + rebuilt + "'"), 0);
            EXPECT_EQ(RunTool("unzip -tqq '" + rebuilt + "' >/dev/null 2>&1"), 0);
            EXPECT_EQ(RunTool("zip -T '" + rebuilt + "' >/dev/null 2>&1"), 0);
            std::string salvaged = dir.File("ff-" + name);
            RunTool("yes | timeout 60 zip -FF '" + input + "' --out '" + salvaged + "' >/dev/null 2>&1");
            std::set<std::string> ours = Lines(Shell("unzip -Z1 '" + rebuilt + "'", dir));
            std::string tested = Shell("unzip -t '" + salvaged + "'", dir);
            std::istringstream lines(tested);
            int checked = 0;
            for (std::string line; std::getline(lines, line);) {
                size_t at = line.find("testing: ");
                size_t ok = line.rfind(" OK");
                if (at == std::string::npos || ok == std::string::npos || ok + 3 != line.size())
                    continue;
                std::string member = line.substr(at + 9, ok - at - 9);
                member.erase(member.find_last_not_of(' ') + 1);
                EXPECT_TRUE(ours.count(member)) << member;
                ++checked;
            }
            EXPECT_GT(checked, 0);
            ++cases;
        }
    }
    EXPECT_EQ(cases, 15);
}

TEST(ZipRepair, UnsupportedMethodAndHostileNames)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    std::string script =
        "import zipfile, sys, struct, zlib\n"
        "names = ['../x', '/abs/x', 'C:\\\\x', '..\\\\..\\\\y', 'a/../../b', 'CON', 'a:b', 'c\\x01d', 'dir\\\\sub\\\\a.txt']\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for n in names:\n"
        "        z.writestr(zipfile.ZipInfo(n), b'data of ' + n.encode())\n"
        "    z.writestr(zipfile.ZipInfo('bz.txt'), b'x' * 1000, zipfile.ZIP_BZIP2)\n"
        "    z.writestr(zipfile.ZipInfo('bz2.txt'), b'y' * 1000, zipfile.ZIP_BZIP2)\n";
    ASSERT_TRUE(WriteHostFile(dir.File("make.py"), script));
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("parent/dest") + "'"), 0);
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + dir.File("make.py") + "' '" + dir.File("hostile.zip") + "'"), 0);
    TempDir lists;
    std::string list = "cd '" + dir.Path() + "' && find . -path ./parent/dest -prune -o -print | sort";
    std::string before = Shell(list, lists);
    std::string out = Shell("'" + Arcprobe() + "' repair '" + dir.File("hostile.zip") + "' extract '" +
                                dir.File("parent/dest") + "'",
                            lists);
    EXPECT_EQ(Shell(list, lists), before);
    EXPECT_NE(out.find("ok\t../x\t"), std::string::npos) << out;
    EXPECT_TRUE(HostFileExists(dir.File("parent/dest/dir/sub/a.txt"))) << out;
    EXPECT_EQ(ReadHostFile(dir.File("parent/dest/dir/sub/a.txt")), "data of dir\\sub\\a.txt");
    EXPECT_FALSE(HostFileExists(dir.File("parent/dest/bz.txt")));
    // Method 12: refused per member, message 51637 once.
    size_t summary = out.find("message 51637: ");
    EXPECT_NE(summary, std::string::npos) << out;
    EXPECT_EQ(out.find("message 51637", summary + 1), std::string::npos);

    CStreamIO io;
    ASSERT_TRUE(io.OpenFile(WinPath(dir.File("hostile.zip")).c_str(), "rb"));
    CZipRepair repair;
    ASSERT_TRUE(repair.ScanEntries(&io));
    EXPECT_EQ(repair.GetEntryCount(), 11);
    CArchiveFolderNode root;
    EXPECT_EQ(repair.BuildFolderTree(&root), 1);
    ASSERT_NE(root.FindChildFolder("dir"), nullptr);
    {
        // In process: the one box is 51637's text; a second run writes
        // nothing and says it again.
        RegisterProgramResources();
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        ASSERT_EQ(RunTool("mkdir '" + dir.File("again") + "'"), 0);
        for (int run = 0; run < 2; ++run) {
            prompt.Clear();
            ASSERT_TRUE(repair.ExtractAll(WinPath(dir.File("again")).c_str()));
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, 51637u);
            EXPECT_EQ(prompt.Shown()[0].text, LoadStringText(51637));
            EXPECT_FALSE(prompt.Shown()[0].text.empty());
        }
        EXPECT_EQ(ReadHostFile(dir.File("again/dir/sub/a.txt")), "data of dir\\sub\\a.txt");
    }
    io.Close();
}

// The central directory and end record of real archives read as zipfile
// reads them; a signature record and records cut short, by hand.
TEST(ZipRepair, CentralDirectoryAndEndRecordReaders)
{
    if (!HaveTools("python3 zip 7z"))
        GTEST_SKIP() << "python3, zip or 7z missing";
    TempDir dir;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/archives/testdata/make-zips.py' '" + dir.Path() + "'"),
              0);
    std::string script =
        "import zipfile, sys, os\n"
        "d = sys.argv[1]\n"
        "with zipfile.ZipFile(os.path.join(d, 'comments.zip'), 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.comment = b'the archive comment'\n"
        "    i = zipfile.ZipInfo('with comment.txt'); i.comment = b'a member comment'\n"
        "    z.writestr(i, b'x' * 5000)\n"
        "    z.writestr('plain.txt', b'y')\n"
        "for a in ['stored.zip', 'deflated.zip', 'encrypted.zip', 'seven.zip', 'bsdtar.zip', 'streamed.zip', "
        "'comments.zip']:\n"
        "    if not os.path.exists(os.path.join(d, a)): continue\n"
        "    with zipfile.ZipFile(os.path.join(d, a)) as z:\n"
        "        print('%s\\t%d\\t%s' % (a, len(z.infolist()), z.comment.hex()))\n"
        "        for i in z.infolist():\n"
        "            print('%s\\t%08x\\t%d\\t%d\\t%d\\t%d\\t%s' % (i.orig_filename.encode().hex(), i.CRC, i.compress_size,\n"
        "                  i.file_size, i.compress_type, i.header_offset, i.comment.hex()))\n";
    ASSERT_TRUE(WriteHostFile(dir.File("cd.py"), script));
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + dir.File("cd.py") + "' '" + dir.Path() + "' > '" + dir.File("cd.txt") + "'"),
              0);
    auto hex = [](const std::vector<BYTE>& bytes) {
        std::string h;
        char b[3];
        for (BYTE c : bytes) {
            snprintf(b, sizeof b, "%02x", c);
            h += b;
        }
        return h;
    };
    std::ifstream in(dir.File("cd.txt"));
    int archives = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream head(line);
        std::string name, comment;
        int count = 0;
        std::getline(head, name, '\t');
        head >> count;
        head.ignore(1);
        std::getline(head, comment);
        SCOPED_TRACE(name);
        std::string blob = ReadHostFile(dir.File(name));
        size_t end = blob.rfind(std::string("PK\x05\x06", 4));
        ASSERT_NE(end, std::string::npos);
        CStreamIO io;
        ASSERT_TRUE(io.OpenFile(WinPath(dir.File(name)).c_str(), "rb"));
        io.Seek((LONGLONG)end, 0);
        CZipEndRecord record;
        ASSERT_TRUE(ReadZipEndRecord(&io, record));
        EXPECT_EQ(record.m_totalEntries, count);
        EXPECT_EQ(record.m_entriesOnDisk, count);
        EXPECT_EQ(hex(record.m_comment), comment);
        EXPECT_EQ((ULONGLONG)io.Tell(), blob.size());
        io.Seek(record.m_centralOffset, 0);
        for (int i = 0; i < count; ++i) {
            std::getline(in, line);
            CZipCentralHeader h;
            ASSERT_TRUE(ReadZipCentralHeader(&io, h)) << i;
            char got[512];
            snprintf(got, sizeof got, "%s\t%08x\t%u\t%u\t%u\t%u\t%s", hex(h.m_name).c_str(), h.m_crc32,
                     h.m_packedSize, h.m_size, h.m_method, h.m_localHeaderOffset, hex(h.m_comment).c_str());
            EXPECT_EQ(got, line);
        }
        EXPECT_EQ((ULONGLONG)io.Tell(), (ULONGLONG)record.m_centralOffset + record.m_centralSize);
        io.Close();
        ++archives;
    }
    EXPECT_GE(archives, 6);

    // By hand: a signature record; records whose parts run past the end;
    // a wrong signature.
    std::string sig = std::string("PK\x05\x05\x03\x00", 6) + "abc";
    std::string cut = std::string("PK\x05\x05\x0A\x00", 6) + "abc";
    std::string end = std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x05\x00", 2) + "ab";
    std::string central = std::string("PK\x01\x02", 4) + std::string(24, '\0') + std::string("\x02\x00", 2) +
                          std::string(16, '\0') + "n";
    struct Case {
        std::string bytes;
        int kind; // 0 signature, 1 end record, 2 central header
        bool ok;
    } cases[] = {
        {sig, 0, true}, {cut, 0, false}, {end, 1, false}, {end + "cde", 1, true},
        {central, 2, false}, {central + "m", 2, true}, {"PK\x03\x04" + std::string(60, '\0'), 2, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteHostFile(dir.File("record.bin"), c.bytes));
        CStreamIO io;
        ASSERT_TRUE(io.OpenFile(WinPath(dir.File("record.bin")).c_str(), "rb"));
        CZipDigitalSignature s;
        CZipEndRecord e;
        CZipCentralHeader h;
        bool ok = c.kind == 0 ? ReadZipDigitalSignature(&io, s) : c.kind == 1 ? ReadZipEndRecord(&io, e)
                                                                              : ReadZipCentralHeader(&io, h);
        EXPECT_EQ(ok, c.ok) << c.kind << " " << c.bytes.size();
        if (ok && c.kind == 0)
            EXPECT_EQ(std::string(s.m_data.begin(), s.m_data.end()), "abc");
        if (ok && c.kind == 1)
            EXPECT_EQ(std::string(e.m_comment.begin(), e.m_comment.end()), "abcde");
        if (ok && c.kind == 2)
            EXPECT_EQ(std::string(h.m_name.begin(), h.m_name.end()), "nm");
        io.Close();
    }
}
