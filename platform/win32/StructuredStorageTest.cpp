#include "platform/win32/StructuredStorage.h"

#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

class StructuredStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(dir.File("e").c_str(), 0755), 0);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.File("e"));
    }
    std::string Host(const std::string& name) { return dir.File("e/" + name); }
    bool Exists(const std::string& name)
    {
        struct stat st;
        return ::lstat(Host(name).c_str(), &st) == 0;
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

const DWORD kWrite = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

TEST_F(StructuredStorageTest, CreationFlagsAndPaths)
{
    IStorage* storage = reinterpret_cast<IStorage*>(1);
    ASSERT_EQ(::mkdir(Host("folder").c_str(), 0755), 0);
    FILE* f = fopen(Host("there.doc").c_str(), "w");
    fputs("old", f);
    fclose(f);
    struct Case {
        const char16_t* name;
        DWORD mode;
        HRESULT result;
    } cases[] = {
        {u"E:\\there.doc", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STG_E_FILEALREADYEXISTS},
        {u"E:\\there.doc", STGM_SHARE_EXCLUSIVE, STG_E_FILEALREADYEXISTS},
        {u"E:\\folder", kWrite, STG_E_ACCESSDENIED},
        {u"E:\\missing\\x.doc", kWrite, STG_E_PATHNOTFOUND},
        {u"Q:\\x.doc", kWrite, STG_E_PATHNOTFOUND},
        {u"E:\\x.doc", kWrite | STGM_TRANSACTED, STG_E_INVALIDFLAG},
        {nullptr, kWrite, STG_E_INVALIDPOINTER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StgCreateDocfile(c.name, c.mode, 0, &storage), c.result);
        EXPECT_EQ(storage, nullptr);
    }
    EXPECT_FALSE(Exists("x.doc"));
    EXPECT_EQ(StgCreateDocfile(u"E:\\x.doc", kWrite, 0, nullptr), STG_E_INVALIDPOINTER);
}

TEST_F(StructuredStorageTest, StreamsAreNamedWrittenReadAndReplaced)
{
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(u"E:\\\x65e5\x672c.doc", kWrite, 0, &storage), S_OK);  // a Japanese name
    IStream* stream = nullptr;
    struct NameCase {
        const char16_t* name;
        DWORD mode;
        HRESULT result;
    } names[] = {
        {u"", kWrite, STG_E_INVALIDNAME},
        {u"a/b", kWrite, STG_E_INVALIDNAME},
        {u"a\\b", kWrite, STG_E_INVALIDNAME},
        {u"a:b", kWrite, STG_E_INVALIDNAME},
        {u"a!b", kWrite, STG_E_INVALIDNAME},
        {u"0123456789012345678901234567890x", kWrite, STG_E_INVALIDNAME},  // 32 units
        {u"Shared", STGM_CREATE | STGM_READWRITE | STGM_SHARE_DENY_WRITE, STG_E_INVALIDFLAG},
        {u"ReadOnly", STGM_CREATE | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDFLAG},
        {nullptr, kWrite, STG_E_INVALIDPOINTER},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(storage->CreateStream(c.name, c.mode, 0, 0, &stream), c.result);
        EXPECT_EQ(stream, nullptr);
    }
    // A stream of 31 units, written in pieces across the mini-stream cutoff.
    ASSERT_EQ(storage->CreateStream(u"0123456789012345678901234567890", kWrite, 0, 0, &stream), S_OK);
    std::string body;
    for (int i = 0; i < 10000; ++i)
        body += (char)(i * 7 + i / 256);
    ULONG written = 0;
    for (size_t at = 0; at < body.size(); at += 1000) {
        ASSERT_EQ(stream->Write(body.data() + at, (ULONG)std::min<size_t>(1000, body.size() - at), &written), S_OK);
        EXPECT_EQ(written, std::min<size_t>(1000, body.size() - at));
    }
    IStream* reading = nullptr;
    ASSERT_EQ(storage->OpenStream(u"0123456789012345678901234567890", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                  &reading),
              S_OK);
    std::string back(body.size() + 10, '\0');
    ULONG read = 0;
    ASSERT_EQ(reading->Read(&back[0], 777, &read), S_OK);
    EXPECT_EQ(read, 777u);
    ULONG rest = 0;
    ASSERT_EQ(reading->Read(&back[777], (ULONG)back.size() - 777, &rest), S_OK);
    EXPECT_EQ(read + rest, body.size());
    back.resize(read + rest);
    EXPECT_TRUE(back == body);
    EXPECT_EQ(reading->Write("x", 1, &written), STG_E_ACCESSDENIED);
    reading->Release();
    stream->Release();

    // Names compare without regard to case.
    EXPECT_EQ(storage->CreateStream(u"SMALL", kWrite, 0, 0, &stream), S_OK);
    EXPECT_EQ(stream->Write("first", 5, &written), S_OK);
    stream->Release();
    EXPECT_EQ(storage->CreateStream(u"small", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream),
              STG_E_FILEALREADYEXISTS);
    ASSERT_EQ(storage->CreateStream(u"small", kWrite, 0, 0, &stream), S_OK);
    EXPECT_EQ(stream->Write("second", 6, &written), S_OK);
    ASSERT_EQ(storage->OpenStream(u"Small", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &reading), S_OK);
    char text[16] = {};
    EXPECT_EQ(reading->Read(text, sizeof text, &read), S_OK);
    EXPECT_EQ(std::string(text, read), "second");
    reading->Release();
    EXPECT_EQ(storage->OpenStream(u"none", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &reading),
              STG_E_FILENOTFOUND);

    EXPECT_FALSE(Exists("\xe6\x97\xa5\xe6\x9c\xac.doc"));
    EXPECT_EQ(storage->Release(), 0u);
    EXPECT_TRUE(Exists("\xe6\x97\xa5\xe6\x9c\xac.doc"));
    // A stream left open outlives its storage, reverted.
    EXPECT_EQ(stream->Write("late", 4, &written), STG_E_REVERTED);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(stream->Read(text, 4, &read), STG_E_REVERTED);
    stream->Release();
}
}
