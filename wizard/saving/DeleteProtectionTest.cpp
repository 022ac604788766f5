#include "wizard/saving/DeleteProtection.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Services.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The value as the delete manager writes it: a count, then length and bytes per path.
std::vector<BYTE> PathValue(const std::vector<std::string>& paths)
{
    std::vector<BYTE> out;
    auto put32 = [&out](DWORD v) {
        for (int i = 0; i < 4; ++i)
            out.push_back((BYTE)(v >> (8 * i)));
    };
    put32((DWORD)paths.size());
    for (const std::string& p : paths) {
        put32((DWORD)p.size());
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class DeleteProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryFileForTest(dir.File("registry"));
        ClearFakeServicesForTest();
    }
    void TearDown() override
    {
        ClearFakeServicesForTest();
        SetRegistryFileForTest("");
    }
    void InstallServices(DWORD managerState)
    {
        RegisterFakeServiceForTest(DELETION_LOG_SERVICE_NAME, SERVICE_RUNNING);
        RegisterFakeServiceForTest(DELETE_MANAGER_SERVICE_NAME, managerState);
    }
    void StoreValue(const std::vector<BYTE>& data, DWORD type = REG_BINARY)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, DELETE_PROTECT_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, DELETE_PROTECT_VALUE, 0, type, data.data(), (DWORD)data.size()), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    std::vector<std::string> ReadBack()
    {
        CRawArray list;
        ConstructPathArray(list);
        std::vector<std::string> out;
        if (!ReadProtectedPaths(&list))
            return {"<not read>"};
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back((const char*)GetPathArrayItem(list, i));
        return out;
    }

    TempDir dir;
};

TEST_F(DeleteProtectionTest, PathCasesOfTheGuardedFolders)
{
    InstallServices(SERVICE_RUNNING);
    StoreValue(PathValue({"C:\\DATA", "D:\\", "E:\\KEEP\\"}));
    ASSERT_EQ(IsDeleteProtectionActive(), 1);
    struct Case {
        const char* path;
        int protectedPath;
    } cases[] = {
        {"C:\\DATA", 1},          {"C:\\data\\x.txt", 1}, {"C:\\Data\\Sub\\y", 1}, {"c:\\data\\", 1},
        {"C:\\DATA2", 0},         {"C:\\DAT", 0},         {"C:\\", 0},             {"C:\\Other\\DATA", 0},
        {"D:\\", 1},              {"d:\\anything\\at\\all.bin", 1}, // a drive root guards the drive
        {"E:\\KEEP\\", 1},        {"E:\\keep\\", 1},      {"E:\\KEEP\\x.txt", 1},  {"E:\\KEEP", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDeleteProtectedPath(c.path), c.protectedPath) << c.path;
}

TEST_F(DeleteProtectionTest, DoubleByteNamesCompareWhole)
{
    InstallServices(SERVICE_RUNNING);
    // 表 ends in 0x5C: "C:\表" must not read as "C:\" + lead byte + '\'.
    const std::string folder = "C:\\" + Utf8ToAnsi("表");
    StoreValue(PathValue({"C:\\\x95"})); // a lead byte without its trail byte
    EXPECT_EQ(IsDeleteProtectedPath((folder + "x").c_str()), 0);
    StoreValue(PathValue({folder}));
    EXPECT_EQ(IsDeleteProtectedPath((folder + "\\a.txt").c_str()), 1);
    // The trail byte 0x5C ending the listed name is no separator: a file
    // whose name continues it lies beside the folder, not in it.
    EXPECT_EQ(IsDeleteProtectedPath((folder + "x").c_str()), 0);
    // Lower-case ASCII beside double-byte characters is folded; the trail
    // byte 0x5C stays as it is.
    EXPECT_EQ(IsDeleteProtectedPath(("c:\\" + Utf8ToAnsi("表") + "\\b").c_str()), 1);
}

TEST_F(DeleteProtectionTest, ProtectionNeedsBothServicesAndARunningManager)
{
    StoreValue(PathValue({"C:\\DATA"}));
    EXPECT_EQ(IsDeleteProtectedPath("C:\\DATA\\x"), 0); // nothing installed

    RegisterFakeServiceForTest(DELETE_MANAGER_SERVICE_NAME, SERVICE_RUNNING);
    EXPECT_EQ(DeleteManagerServiceExists(), 1);
    EXPECT_EQ(DeletionLogServiceExists(), 0);
    EXPECT_EQ(IsDeleteProtectedPath("C:\\DATA\\x"), 0); // no deletion log

    InstallServices(SERVICE_STOPPED);
    EXPECT_EQ(IsDeleteManagerRunning(), 0);
    EXPECT_EQ(IsDeleteProtectedPath("C:\\DATA\\x"), 0); // installed but stopped

    InstallServices(SERVICE_RUNNING);
    EXPECT_EQ(IsDeleteProtectedPath("C:\\DATA\\x"), 1);
    // Nothing is cached: stopping the manager ends the protection at once.
    RegisterFakeServiceForTest(DELETE_MANAGER_SERVICE_NAME, SERVICE_PAUSED);
    EXPECT_EQ(IsDeleteProtectedPath("C:\\DATA\\x"), 0);
}

TEST_F(DeleteProtectionTest, MissingEmptyOrZeroCountValueProtectsNothing)
{
    InstallServices(SERVICE_RUNNING);
    EXPECT_EQ(ReadBack(), std::vector<std::string>{"<not read>"}); // no key
    EXPECT_EQ(IsDeleteProtectedPath("C:\\DATA"), 0);
    StoreValue({});
    EXPECT_TRUE(ReadBack().empty());
    EXPECT_EQ(IsDeleteProtectedPath("C:\\DATA"), 0);
    StoreValue(PathValue({}));
    EXPECT_TRUE(ReadBack().empty());
    EXPECT_EQ(ReadProtectedPaths(nullptr), 0);
}

TEST_F(DeleteProtectionTest, MalformedValuesAreReadWithinTheirBytes)
{
    InstallServices(SERVICE_RUNNING);
    // A count far beyond the records present: the records there are read.
    std::vector<BYTE> value = PathValue({"C:\\A", "C:\\B"});
    value[0] = 0xFF, value[1] = 0xFF, value[2] = 0xFF, value[3] = 0x7F;
    StoreValue(value);
    EXPECT_EQ(ReadBack(), (std::vector<std::string>{"C:\\A", "C:\\B"}));

    // A length running past the end stops the list at that record.
    value = PathValue({"C:\\A", "C:\\B"});
    value[4 + 4 + 4] = 0xF0; // second length: 0x...F0 bytes
    value[4 + 4 + 4 + 3] = 0x10;
    StoreValue(value);
    EXPECT_EQ(ReadBack(), (std::vector<std::string>{"C:\\A"}));

    // A length cut off inside its four bytes.
    value = PathValue({"C:\\A"});
    value.push_back(9);
    value.push_back(0);
    value[0] = 2;
    StoreValue(value);
    EXPECT_EQ(ReadBack(), (std::vector<std::string>{"C:\\A"}));

    // A path of 1,024 bytes does not fit an element: passed over; 1,023 fits.
    std::string longPath = "C:\\" + std::string(1020, 'L');
    std::string tooLong = longPath + "M";
    ASSERT_EQ(longPath.size(), 1024u - 1);
    StoreValue(PathValue({tooLong, longPath, "C:\\C"}));
    EXPECT_EQ(ReadBack(), (std::vector<std::string>{longPath, "C:\\C"}));
    EXPECT_EQ(IsDeleteProtectedPath((longPath + "\\x").c_str()), 1);
    EXPECT_EQ(IsDeleteProtectedPath(tooLong.c_str()), 0); // the skipped entry guards nothing
    EXPECT_EQ(IsDeleteProtectedPath("C:\\LL"), 0);

    // Three bytes: no count at all.
    StoreValue({1, 0, 0});
    EXPECT_TRUE(ReadBack().empty());
}

TEST_F(DeleteProtectionTest, OversizedValueIsNotRead)
{
    InstallServices(SERVICE_RUNNING);
    std::vector<std::string> paths(500, "C:\\PROTECTED"); // 500 x 16 bytes > 4,096
    StoreValue(PathValue(paths));
    EXPECT_EQ(ReadBack(), std::vector<std::string>{"<not read>"});
    EXPECT_EQ(IsDeleteProtectedPath("C:\\PROTECTED"), 0);
    // Exactly 4,096 bytes is read: 255 records of 16 bytes and one of 12.
    std::vector<std::string> fit(255, "C:\\PROTECTED");
    fit.push_back("C:\\LAST\\");
    ASSERT_EQ(PathValue(fit).size(), 4096u);
    StoreValue(PathValue(fit));
    std::vector<std::string> read = ReadBack();
    ASSERT_EQ(read.size(), 256u);
    EXPECT_EQ(read.back(), "C:\\LAST\\");
}

TEST(PathArray, ElementsAndBounds)
{
    CRawArray list;
    ConstructPathArray(list);
    EXPECT_EQ(GetPathArrayItem(list, 0), nullptr);
    BYTE element[kPathElementSize];
    memset(element, 0xAA, sizeof element);
    ClearPathBuffer(element);
    for (BYTE b : element)
        ASSERT_EQ(b, 0);
    memcpy(element, "C:\\X", 4);
    EXPECT_EQ(AddPathArrayItem(list, element), 1);
    ASSERT_NE(GetPathArrayItem(list, 0), nullptr);
    EXPECT_STREQ((const char*)GetPathArrayItem(list, 0), "C:\\X");
    EXPECT_EQ(GetPathArrayItem(list, 1), nullptr);
    EXPECT_EQ(GetPathArrayItem(list, -1), nullptr);
}

TEST(PairArray, SortAndFind)
{
    CRawArray pairs;
    ConstructQwordArray(pairs);
    EXPECT_EQ(FindPairByKey(pairs, 1), nullptr);
    SortPairsByKey(pairs); // empty: nothing to do
    const KeyValuePair input[] = {{0x80000000u, 1}, {5, 2}, {0xFFFFFFFFu, 3}, {0, 4}, {7, 5}};
    for (const KeyValuePair& p : input)
        pairs.Add(&p);
    SortPairsByKey(pairs);
    DWORD previous = 0;
    for (int i = 0; i < pairs.GetCount(); ++i) {
        KeyValuePair p;
        pairs.GetAt(i, &p);
        EXPECT_GE(p.key, previous); // unsigned order: 0x80000000 after 7
        previous = p.key;
    }
    for (const KeyValuePair& p : input) {
        KeyValuePair* found = FindPairByKey(pairs, p.key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->value, p.value);
    }
    EXPECT_EQ(FindPairByKey(pairs, 6), nullptr);
    KeyValuePair a{1, 0}, b{2, 0};
    EXPECT_EQ(ComparePairKeys(&a, &b), -1);
    EXPECT_EQ(ComparePairKeys(&b, &a), 1);
    EXPECT_EQ(ComparePairKeys(&a, &a), 0);
}

} // namespace
