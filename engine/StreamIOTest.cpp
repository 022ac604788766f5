// CStreamIO in each of its modes: a found entry on a FAT image, memory, a
// file opened by letters, a test source; and without a back end.
#include "engine/StreamIO.h"

#include "engine/EntryReader.h"
#include "engine/StreamTestSupport.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"

#include <sys/stat.h>

using namespace streamtest;

namespace {

// A 12-byte source that sets the caller's flag when destroyed, which lets the test see whether the
// stream deleted it. The flag must outlive the source.
class TestSource : public CStreamSource {
public:
    explicit TestSource(bool* closed) : m_closed(closed) {}
    ~TestSource() override { *m_closed = true; }
    DWORD Read(void* buffer, DWORD count) override
    {
        // The position is clamped to the size before subtracting, so one past the end yields 0
        // bytes and not a wrapped count.
        DWORD n = std::min<DWORD>(count, (DWORD)(m_data.size() - std::min<size_t>(m_at, m_data.size())));
        memcpy(buffer, m_data.data() + m_at, n);
        m_at += n;
        return n;
    }
    ULONGLONG Seek(LONGLONG offset, int origin) override
    {
        // With 12 bytes, Seek(-5, 2) gives 12 - 5 = 7.
        m_at = (size_t)((origin == 0 ? 0 : origin == 1 ? (LONGLONG)m_at : (LONGLONG)m_data.size()) + offset);
        return m_at;
    }
    BOOL Open() override { return TRUE; }
    ULONGLONG GetLength() override { return m_data.size(); }
    ULONGLONG Tell() override { return m_at; }
    void Close() override {}
    BOOL IsAtEnd() override { return m_at >= m_data.size(); }

private:
    std::string m_data = "source bytes";
    size_t m_at = 0;
    bool* m_closed;
};

TEST(StreamIO, EveryModeAsItsTableSays)
{
    if (!HaveTools("mkfs.fat mcopy"))
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    TempDir dir;
    // Random content makes it very unlikely that bytes from a wrong offset compare equal.
    ASSERT_EQ(RunTool("mkdir '" + dir.File("in") + "' && head -c 1000 /dev/urandom > '" + dir.File("in/k.bin") + "'"), 0);
    // Clusters are 4 * 512 = 2048 bytes, so the 1000-byte file leaves slack in its cluster.
    // Lengths and reads that stop at 1000 show that the entry size limits them, not the cluster.
    ASSERT_TRUE(MakeFatImage(dir.File("io.img"), 12, 512, 4, 1440, "'" + dir.File("in/k.bin") + "'"));
    DocumentOnImage on(dir, "io.img");
    ASSERT_TRUE(on.Ok());
    std::vector<WalkedFile> files = WalkFiles(on.doc);
    ASSERT_EQ(files.size(), 1u);
    std::string content = ReadHostFile(dir.File("in/k.bin"));

    // Mode 0: a found entry.
    CStreamIO entry;
    ASSERT_TRUE(entry.OpenEntry(on.doc.m_volume, &files[0].record, 0));
    EXPECT_EQ(entry.GetMode(), STREAM_MODE_ENTRY);
    EXPECT_EQ(entry.GetLength(), 1000);
    EXPECT_EQ(entry.Seek(-10, 2), 990u);
    char tail[20];
    // Twenty bytes are asked for at position 990, and the 10 up to the entry's end come back.
    EXPECT_EQ(entry.Read(tail, sizeof tail), 10u);
    EXPECT_EQ(std::string(tail, 10), content.substr(990));
    EXPECT_EQ(entry.Write("x", 1), 1u) << "nothing written, 1 as callers expect";
    EXPECT_EQ(entry.Tell(), 1000);
    EXPECT_NE(entry.GetBackEnd(), nullptr);
    EXPECT_EQ(entry.Close(), 1);
    EXPECT_EQ(entry.GetOwner(), 0);
    // Closing drops the reader and the owner flag but keeps the mode.
    EXPECT_EQ(entry.GetMode(), STREAM_MODE_ENTRY);
    // A reader attached, not owned: closing leaves it.
    CEntryReader reader(on.doc.m_volume);
    ASSERT_TRUE(reader.Open(&files[0].record, 0, TRUE));
    CStreamIO attached;
    attached.AttachEntryReader(&reader);
    EXPECT_EQ(attached.Close(), 0);
    EXPECT_TRUE(reader.IsOpen());

    // Mode 1: memory; seeks report the new position.
    CStreamIO memory;
    ASSERT_TRUE(memory.OpenMemory());
    EXPECT_EQ(memory.Write("hello", 5), 5u);
    // Five bytes were written, so 5 - 3 = 2.
    EXPECT_EQ(memory.Seek(-3, 1), 2u);
    EXPECT_EQ(memory.Seek(1, 7), 0u) << "bad origin";
    EXPECT_EQ(memory.Tell(), 2);
    EXPECT_EQ(memory.Seek(-10, 1), 0u) << "before the start";
    // A refused seek leaves the position where it was.
    EXPECT_EQ(memory.Tell(), 2);
    // Seeking past the end is allowed: 5 + 3 = 8. The next write then grows the buffer to 9 bytes,
    // and the gap at 5 to 7 reads as zeros.
    EXPECT_EQ(memory.Seek(3, 2), 8u);
    EXPECT_EQ(memory.Write("!", 1), 1u);
    EXPECT_EQ(memory.GetLength(), 9);
    EXPECT_EQ(memory.Seek(0, 0), 0u);
    char all[16];
    EXPECT_EQ(memory.Read(all, sizeof all), 9u);
    // The explicit length keeps the embedded zeros, at which a plain C string would end.
    EXPECT_EQ(std::string(all, 9), std::string("hello\0\0\0!", 9));
    EXPECT_EQ(memory.Close(), 1);
    CMemoryBuffer callers;
    CStreamIO over;
    over.OverMemory(&callers);
    EXPECT_EQ(over.Write("ab", 2), 2u);
    EXPECT_EQ(over.Close(), 1);
    // The caller's buffer still holds its two bytes, so closing the stream did not delete it.
    EXPECT_EQ(callers.GetLength(), 2u);

    // Mode 2: files by letters.
    std::string missing = dir.File("missing.bin");
    CStreamIO file;
    EXPECT_EQ(file.OpenFile("X:\\missing.bin", "rb"), 0);
    EXPECT_EQ(file.GetMode(), STREAM_MODE_FILE);
    EXPECT_EQ(file.Read(all, 4), 0u);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.GetLength(), -1);
    EXPECT_FALSE(HostFileExists(missing)) << "rb creates nothing";
    // The file starts longer than what is written next; ending up with just 10 bytes proves that
    // "wb" emptied it.
    ASSERT_TRUE(WriteHostFile(dir.File("hundred.bin"), std::string(100, 'h')));
    EXPECT_EQ(file.OpenFile("X:\\hundred.bin", "wb"), 1);
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadHostFile(dir.File("hundred.bin")), "0123456789");
    // Upper case and the plus are both accepted. Reading 4 bytes leaves the position at 4, so "ab"
    // replaces "45" and the rest of the file stays.
    EXPECT_EQ(file.OpenFile("X:\\hundred.bin", "RB+"), 1);
    EXPECT_EQ(file.Read(all, 4), 4u);
    EXPECT_EQ(file.Write("ab", 2), 2u);
    EXPECT_EQ(file.Seek(-1, 2), 9u);
    EXPECT_EQ(file.Tell(), 9);
    EXPECT_EQ(file.GetLength(), 10);
    file.Close();
    EXPECT_EQ(ReadHostFile(dir.File("hundred.bin")), "0123ab6789");
    // A caller's handle is closed by Close.
    HANDLE h = CreateFile("X:\\hundred.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CStreamIO handle;
    handle.OverHandle(h);
    EXPECT_EQ(handle.GetLength(), 10);
    EXPECT_EQ(handle.Close(), 0);
    // The length is now -1 because the stream has let go of the handle.
    EXPECT_EQ(handle.GetLength(), -1);

    // Mode 3: a source; owned sources are closed and deleted.
    bool closed = false;
    TestSource* source = new TestSource(&closed);
    CStreamIO input;
    input.OverInput(source);
    EXPECT_EQ(input.Read(all, 6), 6u);
    EXPECT_EQ(std::string(all, 6), "source");
    EXPECT_EQ(input.Seek(-5, 2), 7u);
    EXPECT_EQ(input.Tell(), 7);
    EXPECT_EQ(input.GetLength(), 12);
    EXPECT_EQ(input.Write("x", 1), 1u);
    CStreamIO copy;
    // The copy takes over owner flag 0, so closing it leaves the source alive for the ownership
    // check that follows.
    copy.CopyFrom(input);
    EXPECT_EQ(copy.GetBackEnd(), source);
    EXPECT_EQ(copy.Close(), 0) << "not owned";
    EXPECT_FALSE(closed);
    input.SetOwner(1);
    EXPECT_EQ(input.Close(), 1);
    EXPECT_TRUE(closed);

    // No back end.
    CStreamIO* none = new CStreamIO();
    EXPECT_EQ(none->Read(all, 1), 0u);
    // Without a mode a write gives 0, unlike the 1 of the read-only modes.
    EXPECT_EQ(none->Write(all, 1), 0u);
    EXPECT_EQ(none->Seek(0, 0), 0u);
    EXPECT_EQ(none->Tell(), 0);
    EXPECT_EQ(none->GetLength(), 0);
    EXPECT_EQ(none->Close(), 0);
    // Bit 0 frees the object, so none must not be used or deleted afterwards.
    none->Delete(1);
}
}
