// The raw encrypted-file stream, the "$EFS" plausibility test (also on an
// attribute added to a copy of an MFT record of ntfs-basic.img), and what
// recovering an encrypted file gives on this system.
#include "wizard/EncryptedFileExport.h"

#include "core/DiskVolumeFields.h"
#include "core/DiskVolumeNT.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "resources/ProgramResources.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "wizard/RecoveryLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void PutUtf16(std::vector<BYTE>& v, size_t at, const char* text)
{
    for (size_t i = 0; text[i]; ++i) {
        v[at + 2 * i] = (BYTE)text[i];
        v[at + 2 * i + 1] = 0;
    }
}

// An "$EFS" value of length bytes whose provider name sits at its very end
// (provider true), or that holds "EFS" at offset 84 (provider false).
std::vector<BYTE> MakeEfsValue(size_t length, bool provider)
{
    std::vector<BYTE> v(length, 0);
    PutLe32(v.data(), (DWORD)length);
    PutLe32(v.data() + 4, 0);
    PutLe64(v.data() + 8, 3);
    if (provider) {
        const char name[] = "Microsoft Base Cryptographic Provider";
        size_t nameBytes = (sizeof name - 1) * 2;
        // D = 80: R = 160, N chosen so that R + N + the name ends the value.
        DWORD d = 80;
        DWORD n = (DWORD)(length - nameBytes - (d + 80));
        PutLe32(v.data() + 64, d);
        PutLe32(v.data() + d + 80 + 12, n);
        PutUtf16(v, d + 80 + n, name);
    } else {
        PutUtf16(v, 84, "EFS");
    }
    return v;
}

class MemorySource : public IEfsRawSource {
public:
    MemorySource(std::vector<BYTE> efs, std::vector<BYTE> data) : m_efs(std::move(efs)), m_data(std::move(data)) {}
    bool GetEfsValue(std::vector<BYTE>& value) override
    {
        if (m_efs.empty())
            return false;
        value = m_efs;
        return true;
    }
    size_t ReadData(BYTE* buffer, size_t count) override
    {
        size_t n = std::min(count, m_data.size() - std::min(m_position, m_data.size()));
        if (n)
            memcpy(buffer, m_data.data() + m_position, n);
        m_position += n;
        return n;
    }
    bool Progress(int percent) override
    {
        m_progress.push_back(percent);
        return m_stopAt >= 0 && (int)m_progress.size() >= m_stopAt;
    }
    std::vector<int> m_progress;
    int m_stopAt = -1;

private:
    std::vector<BYTE> m_efs, m_data;
    size_t m_position = 0;
};

// The whole stream, asked for in pieces of offer bytes; the last result.
std::vector<BYTE> Drain(CEfsRawStreamBuilder& builder, ULONG offer, DWORD& result)
{
    std::vector<BYTE> out;
    std::vector<BYTE> piece(offer);
    for (int calls = 0; calls < 100000; ++calls) {
        ULONG length = offer;
        result = ExportEfsRawCallback(piece.data(), &builder, &length);
        if (result != 0 || length == 0)
            break;
        out.insert(out.end(), piece.begin(), piece.begin() + length);
    }
    return out;
}

} // namespace

TEST(EncryptedFileExport, StreamOf100000BytesHasTwoSegments)
{
    std::vector<BYTE> efs = MakeEfsValue(400, true);
    std::vector<BYTE> data(100352); // the stored bytes of the last cluster run
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (BYTE)(i * 7 + 1);
    MemorySource source(efs, data);
    CEfsRawStreamBuilder builder(source, 100000);
    DWORD result = 1;
    std::vector<BYTE> stream = Drain(builder, 4096, result);
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(builder.Segments().size(), 2u);
    EXPECT_EQ(builder.Segments()[0].plainLength, 65536u);
    EXPECT_EQ(builder.Segments()[0].storedLength, 65536u);
    EXPECT_EQ(builder.Segments()[1].plainLength, 34464u);
    EXPECT_EQ(builder.Segments()[1].storedLength, 34816u);
    EXPECT_EQ(builder.Segments()[1].fileOffset, 65536u);
    EXPECT_EQ(source.m_progress, (std::vector<int>{65, 100}));

    // Format header, metadata stream header and segment, data stream header.
    ASSERT_GE(stream.size(), 100u);
    EXPECT_EQ(GetLe32(stream.data()), 0x100u);
    EXPECT_EQ(memcmp(stream.data() + 4, "R\0O\0B\0S\0", 8), 0);
    EXPECT_EQ(GetLe32(stream.data() + 20), 30u);
    EXPECT_EQ(memcmp(stream.data() + 24, "N\0T\0F\0S\0", 8), 0);
    EXPECT_EQ(stream[48], 0x10);
    EXPECT_EQ(stream[49], 0x19);
    EXPECT_EQ(GetLe32(stream.data() + 50), 416u);
    EXPECT_EQ(memcmp(stream.data() + 54, "G\0U\0R\0E\0", 8), 0);
    EXPECT_EQ(memcmp(stream.data() + 66, efs.data(), efs.size()), 0);
    size_t dataHeader = 66 + efs.size();
    EXPECT_EQ(GetLe32(stream.data() + dataHeader), 42u);
    EXPECT_EQ(memcmp(stream.data() + dataHeader + 28, ":\0:\0$\0D\0A\0T\0A\0", 14), 0);
    // First segment: its data 512 bytes after the data stream header.
    size_t seg = dataHeader + 42;
    EXPECT_EQ(memcmp(stream.data() + seg + 4, "G\0U\0R\0E\0", 8), 0);
    EXPECT_EQ(GetLe64(stream.data() + seg + 16), 0u);
    EXPECT_EQ(GetLe32(stream.data() + seg + 24), 454u);
    EXPECT_EQ(GetLe32(stream.data() + seg + 28), 65536u);
    EXPECT_EQ(GetLe32(stream.data() + seg + 32), 65536u);
    const BYTE fixed[8] = {0x00, 0x00, 0x10, 0x0C, 0x0C, 0x01, 0x01, 0x00};
    EXPECT_EQ(memcmp(stream.data() + seg + 36, fixed, 8), 0);
    EXPECT_EQ(GetLe32(stream.data() + seg + 44), 65536u);
    size_t data0 = dataHeader + 512;
    EXPECT_EQ(GetLe32(stream.data() + seg), (DWORD)(data0 - seg + 65536));
    EXPECT_EQ(memcmp(stream.data() + data0, data.data(), 65536), 0);
    // Second segment: data 512 bytes after its start, offset 496.
    size_t seg2 = data0 + 65536;
    EXPECT_EQ(GetLe64(stream.data() + seg2 + 16), 65536u);
    EXPECT_EQ(GetLe32(stream.data() + seg2 + 24), 496u);
    EXPECT_EQ(GetLe32(stream.data() + seg2 + 28), 34464u);
    EXPECT_EQ(GetLe32(stream.data() + seg2 + 44), 34816u);
    EXPECT_EQ(GetLe32(stream.data() + seg2), 512u + 34816u);
    EXPECT_EQ(memcmp(stream.data() + seg2 + 512, data.data() + 65536, 34816), 0);
    EXPECT_EQ(stream.size(), seg2 + 512 + 34816);
}

TEST(EncryptedFileExport, EdgeSizesAndRefusals)
{
    std::vector<BYTE> efs = MakeEfsValue(200, false);
    {
        MemorySource source(efs, std::vector<BYTE>(65536, 9));
        CEfsRawStreamBuilder builder(source, 65536);
        DWORD result = 1;
        Drain(builder, 70000, result);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(builder.Segments().size(), 1u) << "one segment, then the end";
    }
    {
        MemorySource source(efs, {});
        CEfsRawStreamBuilder builder(source, 0);
        DWORD result = 1;
        EXPECT_TRUE(Drain(builder, 512, result).empty());
        EXPECT_EQ(result, 0u) << "a file of size 0 ends the stream at once";
    }
    struct Refusal {
        const char* what;
        std::vector<BYTE> efs;
        size_t dataBytes;
        int stopAt;
    };
    std::vector<BYTE> bad = efs;
    PutLe32(bad.data(), 199); // length field does not match
    const Refusal refusals[] = {
        {"no $EFS", {}, 1000, -1},
        {"implausible", bad, 1000, -1},
        {"oversized", MakeEfsValue(EFS_MAX_VALUE_BYTES + 1, false), 1000, -1},
        {"no data", efs, 0, -1},
        {"stopped", efs, 200000, 1},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        MemorySource source(r.efs, std::vector<BYTE>(r.dataBytes, 1));
        source.m_stopAt = r.stopAt;
        CEfsRawStreamBuilder builder(source, 100000);
        DWORD result = 0;
        Drain(builder, 4096, result);
        EXPECT_EQ(result, 1u);
        EXPECT_TRUE(builder.Failed());
    }
    // A null context refuses without touching anything.
    ULONG length = 10;
    EXPECT_EQ(ExportEfsRawCallback(nullptr, nullptr, &length), 1u);
    EXPECT_EQ(length, 0u);
}

// Every read of the test stays inside the value: the value sits in a heap
// block of exactly its length, so AddressSanitizer sees any overrun.
TEST(EncryptedFileExport, ValidityTestReadsInBounds)
{
    struct Case {
        const char* what;
        std::vector<BYTE> value;
        int valid;
    };
    std::vector<BYTE> provider = MakeEfsValue(600, true);
    std::vector<BYTE> text = MakeEfsValue(120, false);
    // D just below the length: R + 12 lies past the end.
    std::vector<BYTE> farD = MakeEfsValue(200, false);
    memset(farD.data() + 84, 0, 6);
    PutLe32(farD.data() + 64, 190);
    // N leaves the provider name running past the end.
    std::vector<BYTE> longN = MakeEfsValue(300, false);
    memset(longN.data() + 84, 0, 6);
    PutLe32(longN.data() + 64, 80);
    PutLe32(longN.data() + 172, 130);
    PutUtf16(longN, 290, "Micro");
    // "EFS" at the last offset searched (7 bytes before the end), and one later.
    std::vector<BYTE> tail = MakeEfsValue(91, false);
    std::vector<BYTE> pastTail = MakeEfsValue(91, false);
    memset(pastTail.data() + 84, 0, 6);
    PutUtf16(pastTail, 85, "EFS");
    std::vector<BYTE> count = provider;
    PutLe64(count.data() + 8, 100);
    const Case cases[] = {
        {"provider name", provider, 1}, {"EFS text", text, 1},   {"D near the end", farD, 0},
        {"N past the end", longN, 0},   {"EFS at the end", tail, 1}, {"EFS past the end", pastTail, 0},
        {"count 100", count, 0},
        {"short", std::vector<BYTE>(8, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<BYTE[]> exact(new BYTE[c.value.size()]);
        memcpy(exact.get(), c.value.data(), c.value.size());
        EXPECT_EQ(IsValidEfsAttribute(exact.get(), c.value.size()), c.valid);
    }
    EXPECT_EQ(IsValidEfsAttribute(nullptr, 100), 0);
}

namespace {

const ULONGLONG KEEP_RECORD = 70;

DWORD AttributeAt(const std::vector<BYTE>& r, DWORD type)
{
    DWORD a = GetLe16(r.data() + 0x14);
    while (a + 8 <= r.size() && GetLe32(r.data() + a) != type && GetLe32(r.data() + a) != 0xFFFFFFFF) {
        DWORD length = GetLe32(r.data() + a + 4);
        if (length == 0)
            break;
        a += length;
    }
    return a;
}

class NtfsCopy {
public:
    NtfsCopy() : m_drives(m_temp.File("drives.txt"), "drive Y type=3 folder=" + m_temp.Path() +
                                                         "\ndrive W type=3 folder=" + m_temp.Path() + "/out")
    {
        RegisterNtfsInodes();
        RunTool("mkdir -p '" + m_temp.File("out") + "' && cp '" + SharedFixturePath("ntfs-basic.img") + "' '" +
                m_temp.File("n.img") + "' && chmod u+w '" + m_temp.File("n.img") + "'");
    }
    std::string Image() const { return m_temp.File("n.img"); }
    std::string Out() const { return m_temp.File("out"); }

    // Reads record 70 with its fixups undone, lets edit change it, writes it
    // back with fixups; false when the record is not where it should be.
    template <typename Edit>
    bool PatchKeepRecord(Edit edit)
    {
        ULONGLONG offset;
        {
            TestEngineForNtfs engine;
            CDiskVolumeNT v(&engine);
            v.ResetSourceState(FALSE);
            if (!v.OpenSource("Y:\\n.img", SOURCE_DISK_IMAGE))
                return false;
            LONGLONG sector = v.GetMftRecordLocation(KEEP_RECORD);
            if (sector <= 0)
                return false;
            offset = ((ULONGLONG)sector + v.GetPartitionStart()) * v.m_sectorSize;
        }
        std::fstream f(Image(), std::ios::binary | std::ios::in | std::ios::out);
        std::vector<BYTE> r(1024);
        f.seekg((std::streamoff)offset);
        f.read((char*)r.data(), (std::streamsize)r.size());
        if (GetLe32(r.data()) != NTFS_RECORD_SIGNATURE)
            return false;
        WORD usa = GetLe16(r.data() + 4);
        WORD usaCount = GetLe16(r.data() + 6);
        if (usa + 2 * usaCount > 512 || usaCount != 3)
            return false;
        for (WORD i = 1; i < usaCount; ++i)
            memcpy(r.data() + i * 512 - 2, r.data() + usa + 2 * i, 2);
        if (!edit(r))
            return false;
        for (WORD i = 1; i < usaCount; ++i) {
            memcpy(r.data() + usa + 2 * i, r.data() + i * 512 - 2, 2);
            memcpy(r.data() + i * 512 - 2, r.data() + usa, 2);
        }
        f.seekp((std::streamoff)offset);
        f.write((const char*)r.data(), (std::streamsize)r.size());
        return (bool)f;
    }

private:
    struct TestEngineForNtfs : public CRecoveryEngine {};
    TempDir m_temp;
    ScopedDriveTable m_drives;
};

// Inserts a resident attribute of type 0x100 named "$EFS" with value before
// the end marker of the record.
bool AddEfsAttribute(std::vector<BYTE>& r, const std::vector<BYTE>& value)
{
    DWORD end = AttributeAt(r, 0xFFFFFFFF);
    if (end + 8 > r.size() || GetLe32(r.data() + end) != 0xFFFFFFFF)
        return false;
    DWORD header = 24 + 8; // resident header and the UTF-16 name
    DWORD length = (header + (DWORD)value.size() + 7) & ~7u;
    if (end + length + 8 > GetLe32(r.data() + 0x1C))
        return false;
    BYTE* a = r.data() + end;
    memset(a, 0, length);
    PutLe32(a, 0x100);
    PutLe32(a + 4, length);
    a[8] = 0;  // resident
    a[9] = 4;  // name length
    PutLe16(a + 10, 24);
    PutLe16(a + 14, 9); // attribute id
    PutLe32(a + 16, (DWORD)value.size());
    PutLe16(a + 20, (WORD)header);
    const char name[] = "$EFS";
    for (int i = 0; i < 4; ++i)
        a[24 + 2 * i] = (BYTE)name[i];
    memcpy(a + header, value.data(), value.size());
    PutLe32(r.data() + end + length, 0xFFFFFFFF);
    PutLe32(r.data() + end + length + 4, 0);
    PutLe32(r.data() + 0x18, end + length + 8);
    return true;
}

} // namespace

TEST(EncryptedFileExport, EfsAttributeAddedToAnMftRecordIsReadInBounds)
{
    if (SharedFixturePath("ntfs-basic.img").empty())
        GTEST_SKIP() << "ntfs-basic.img missing";
    NtfsCopy copy;
    std::vector<BYTE> value = MakeEfsValue(400, true);
    ASSERT_TRUE(copy.PatchKeepRecord([&](std::vector<BYTE>& r) { return AddEfsAttribute(r, value); }));
    CRecoveryEngine engine;
    CDiskVolumeNT v(&engine);
    v.ResetSourceState(FALSE);
    ASSERT_TRUE(v.OpenSource("Y:\\n.img", SOURCE_DISK_IMAGE));
    CNtfsInode inode;
    ASSERT_TRUE(inode.Load(&v, KEEP_RECORD));
    CNtfsAttribute* efs = inode.FindAttribute(0x100, "$EFS");
    ASSERT_NE(efs, nullptr);
    ULONGLONG length = inode.GetAttributeSize(0x100, "$EFS");
    ASSERT_EQ(length, value.size());
    std::unique_ptr<BYTE[]> exact(new BYTE[length]);
    ASSERT_EQ(inode.ReadAttribute(0x100, "$EFS", 0, exact.get(), (DWORD)length), length);
    EXPECT_EQ(memcmp(exact.get(), value.data(), value.size()), 0);
    EXPECT_EQ(IsValidEfsAttribute(exact.get(), length), 1);
    // The same bytes one shorter: the provider name no longer fits.
    PutLe32(exact.get(), (DWORD)(length - 1));
    EXPECT_EQ(IsValidEfsAttribute(exact.get(), length - 1), 0);
}

// On this system an encrypted file is not restored: the open fails with a
// reason, the loop says so (51846), writes nothing and counts it failed.
TEST(EncryptedFileExport, EncryptedFileIsReportedNotRestorable)
{
    if (SharedFixturePath("ntfs-basic.img").empty())
        GTEST_SKIP() << "ntfs-basic.img missing";
    RegisterProgramResources();
    NtfsCopy copy;
    ASSERT_TRUE(copy.PatchKeepRecord([&](std::vector<BYTE>& r) {
        DWORD data = AttributeAt(r, NTFS_ATTR_DATA);
        if (data + 16 > r.size())
            return false;
        r[data + 13] |= 0x40; // the data attribute's encrypted flag
        return AddEfsAttribute(r, MakeEfsValue(400, true));
    }));
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "Y:\\n.img");
    CDiskVolume* v = doc.m_engine.GetVolume();
    v->ResetSourceState(FALSE);
    ASSERT_TRUE(v->OpenSource("Y:\\n.img", SOURCE_DISK_IMAGE));
    doc.m_volume = v;
    CNtfsInode inode;
    CFileRecord record;
    ASSERT_TRUE(FillRecordFromMft(inode, v, KEEP_RECORD, record));
    CFileRecordList list;
    list.Add(record);
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    struct Host : CScriptedRecoveryHost {
        void OnRecordDone(const CFileRecord&, int, int, RecoveryOutcome o, const char* t) override
        {
            outcome = o;
            text = t;
        }
        RecoveryOutcome outcome = RecoveryOutcome::Written;
        std::string text;
    } host;
    CRecoveryLoop loop(doc, host);
    ASSERT_TRUE(loop.Begin());
    EXPECT_EQ(loop.Run(list, "W:\\"), 1);
    EXPECT_EQ(host.outcome, RecoveryOutcome::Failed);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51846u);
    EXPECT_NE(prompt.Shown()[0].text.find("keep.txt"), std::string::npos);
    EXPECT_FALSE(HostFileExists(copy.Out() + "/keep.txt"));
    // The raw import does not exist here: no context, a failure code.
    void* context = (void*)1;
    EXPECT_EQ(OpenEncryptedFileRawStub("W:\\keep.txt", 1, &context), (DWORD)ERROR_NOT_SUPPORTED);
    EXPECT_EQ(context, nullptr);
    EXPECT_FALSE(HostFileExists(copy.Out() + "/keep.txt"));
}
