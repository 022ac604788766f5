/*
 * Drives the registry calls against a file in a temporary directory and checks both their answers
 * and what the file keeps. The fixture points the store at that file before each test and at an
 * unusable path afterwards. Tests make keys with Create, write with SetBytes and read back with
 * Query. Reload then drops the state in memory, so whatever is found later must have come from the
 * file. It also ends every open handle, so keys have to be opened again after it. The last test
 * stands outside the fixture and checks how the file path follows the environment.
 */
#include "platform/win32/Registry.h"

#include "platform/win32/LastError.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryFileForTest(m_file); }
    // A path that can be neither read nor written, so later code never
    // reaches the user's own store.
    void TearDown() override { SetRegistryFileForTest("/dev/null/corvessa-registry"); }

    // Forgets everything in memory; the next call loads the file again.
    void Reload() { SetRegistryFileForTest(m_file); }

    // Opens the key if it exists already, otherwise makes it with any missing parents. The handle
    // has all rights and the caller closes it. A failure is recorded but does not stop the test,
    // so the result may then be null.
    HKEY Create(HKEY root, const char* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    // Stores the bytes exactly as given. For text types the caller includes the terminating 0 in
    // the string, since the size passed on is the size of the whole string.
    static void SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes)
    {
        EXPECT_EQ(RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS)
            << name;
    }

    // Asks twice: first without a buffer to learn the size, then with a buffer of that size. Any
    // failure of the first call gives "<missing>", which keeps an absent value apart from an empty
    // one, which gives "".
    static std::string Query(HKEY key, const char* name, DWORD* type = nullptr)
    {
        DWORD size = 0;
        if (RegQueryValueEx(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
            return "<missing>";
        std::string out(size, '\0');
        EXPECT_EQ(RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(out.data()), &size),
                  ERROR_SUCCESS);
        out.resize(size);
        return out;
    }

    // Lowest byte first whatever the host's byte order: 0xDEADBEEF becomes EF BE AD DE.
    static std::string Le32(uint32_t v)
    {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    }

    // Must be declared before m_file, whose initialiser calls it; members are initialised in order
    // of declaration.
    TempDir m_dir;
    std::string m_file = m_dir.File("config/corvessa/registry");
};

// "表示" in code page 932: the first character's second byte is a backslash.
const std::string kHyouji = "\x95\x5C\x8E\xA6";

} // namespace

TEST_F(RegistryTest, EmptyByDefault)
{
    // Starts non-null so that the check below proves a failed open writes null to the handle.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // Starts at 9 so that the zeros below must have been written by the call.
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKey(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                              nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    // Opening and querying alone must not create the file.
    EXPECT_FALSE(HostFileExists(m_file));
}

TEST_F(RegistryTest, ValuesSurviveAReload)
{
    // A list of folders: 32-bit count, then per folder a 32-bit length and the text.
    const std::string folders[] = {"C:\\DATA", "D:\\" + kHyouji + "\\x"};
    // Le32(2) is the count; each pass of the loop then adds a length and the text without a
    // terminating 0.
    std::string list = Le32(2);
    for (const std::string& f : folders)
        list += Le32(static_cast<uint32_t>(f.size())) + f;
    // Nine bytes: "one" and "two" with a 0 each make eight, and one more 0 ends the list. The
    // explicit length is needed because a plain literal would stop at the first 0.
    const std::string multi("one\0two\0\0", 9);
    // Names and data that a line-based text file could easily spoil: spaces, line breaks, zero
    // bytes, an empty name and empty data. The "%41" in a name would come back as "A" if the
    // percent sign were not escaped when saved.
    const struct {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"Folder", REG_SZ, std::string("C:\\DATA\0", 8)},
        {"Path", REG_EXPAND_SZ, std::string("%USERPROFILE%\\x\0", 17)},
        {"Count", REG_DWORD, Le32(0xDEADBEEF)},
        {"DeleteProtectPaths", REG_BINARY, list},
        {"Names", REG_MULTI_SZ, multi},
        {"Marker", REG_NONE, ""},
        {"", REG_SZ, std::string("default\0", 8)},
        {"with space %41\nand line", REG_BINARY, std::string("\0\n\r %", 5)},
        {"\x95\x5C\x8E\xA6", REG_SZ, kHyouji + std::string(1, '\0')},
    };
    // The key name contains a 0x5C byte that is half of a character, so path splitting has to know
    // the double-byte code page.
    HKEY key = Create(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Corvessa\\" + kHyouji + "\\Options").c_str());
    for (const auto& c : cases)
        SetBytes(key, c.name, c.type, c.bytes);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // No flush is called anywhere, so the file must have been written by the time the key is
    // closed.
    ASSERT_TRUE(HostFileExists(m_file));
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the file begins with the header line.
    EXPECT_EQ(ReadHostFile(m_file).rfind("CORVESSA-REGISTRY 1\n", 0), 0u);

    Reload();
    // Other case, the double-byte name with its 0x5C byte kept whole.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ("software\\CORVESSA\\" + kHyouji + "\\options").c_str(), 0,
                           KEY_READ, &key),
              ERROR_SUCCESS);
    for (const auto& c : cases) {
        // 99 is the type of none of the cases, so a match proves that the type was filled in.
        DWORD type = 99;
        EXPECT_EQ(Query(key, c.name, &type), c.bytes) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    // A null name means the same unnamed value as the empty name.
    EXPECT_EQ(Query(key, nullptr), std::string("default\0", 8));
    EXPECT_EQ(Query(key, "FOLDER"), std::string("C:\\DATA\0", 8));
    RegCloseKey(key);

    // The backslash inside the double-byte name did not split the path.
    HKEY corvessa = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvessa", 0, KEY_READ, &corvessa), ERROR_SUCCESS);
    char name[64];
    // In: the room in the buffer, counting the terminating 0. Out: the length without it, which is
    // why the string below can be built from nameSize.
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(corvessa, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, nameSize), kHyouji);
    // Index 1 being past the end shows that there is exactly one child key; a split name would
    // have left a different tree.
    EXPECT_EQ(RegEnumKey(corvessa, 1, name, sizeof name), ERROR_NO_MORE_ITEMS);
    RegCloseKey(corvessa);
}

TEST_F(RegistryTest, QuerySizesAndErrors)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Test");
    SetBytes(key, "Text", REG_SZ, std::string("hello\0", 6));

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Three bytes cannot hold the six of "hello" and its 0. The call fails, yet still reports the
    // full size and the type so that a caller can retry with enough room.
    BYTE small[3] = {};
    size = sizeof small;
    type = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // A buffer without a size is refused, as the call could not know how much to write. With both
    // left out, as in the next call, it is a plain query for the type.
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // The unnamed value is not there until it is set; asking for it is an ordinary miss.
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // Null data is an error here because the size is 4.
    EXPECT_EQ(RegSetValueEx(key, "Bad", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);

    // Paths.
    HKEY other = nullptr;
    // An empty path component is refused at the start or in the middle, but one trailing backslash
    // is accepted.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &other), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\\\Test", 0, KEY_READ, &other), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test\\", 0, KEY_READ, &other), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
    // A single key name of 256 characters is one over the limit of 255.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), 0, KEY_READ, &other),
              ERROR_INVALID_PARAMETER);
    // An empty path opens the same key again under a handle of its own, so closing other must
    // leave key usable.
    EXPECT_EQ(RegOpenKeyEx(key, "", 0, KEY_READ, &other), ERROR_SUCCESS);
    EXPECT_EQ(Query(other, "Text"), std::string("hello\0", 6));
    RegCloseKey(other);

    // Handles.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle must be recognised as dead by later calls, both by a second close and by a
    // query.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// Subkeys are listed sorted without regard to case, values in the order they were first set.
TEST_F(RegistryTest, EnumerationOrder)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Order");
    // "ALPHA\\Child" goes into the existing "Alpha", which keeps its first spelling, so three
    // subkeys are expected and not four.
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA\\Child"})
        RegCloseKey(Create(key, name));
    for (const char* name : {"zulu", "alpha", "Mike"})
        SetBytes(key, name, REG_DWORD, Le32(1));
    SetBytes(key, "ALPHA", REG_DWORD, Le32(2)); // same value, keeps its place

    std::vector<std::string> keys, values;
    char name[16];
    for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        keys.push_back(name);
    for (DWORD i = 0;; ++i) {
        // Set again on each pass, because the call replaces the buffer size with the length of the
        // name it returned.
        DWORD nameSize = sizeof name;
        if (RegEnumValue(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        values.push_back(std::string(name, nameSize));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(values, (std::vector<std::string>{"zulu", "alpha", "Mike"}));

    char tiny[5];
    EXPECT_EQ(RegEnumKey(key, 0, tiny, sizeof tiny), ERROR_MORE_DATA); // "Alpha" needs 6
    DWORD nameSize = 4; // "zulu" needs 5
    EXPECT_EQ(RegEnumValue(key, 0, tiny, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    nameSize = sizeof name;
    BYTE data[2];
    DWORD dataSize = sizeof data, type = 0;
    // The name fits but the data does not: value 1 holds four bytes and the buffer two. The size
    // must then report the four bytes needed.
    EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 4u);
    nameSize = sizeof name;
    // Three values have the indexes 0 to 2, so 3 is past the end.
    EXPECT_EQ(RegEnumValue(key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // Same order after a reload.
    RegCloseKey(key);
    Reload();
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Order", &key), ERROR_SUCCESS);
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, &type, nullptr, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "alpha");
    // The second write under "ALPHA" replaced the data, although the name kept the spelling of the
    // first.
    EXPECT_EQ(Query(key, "alpha"), Le32(2));
    EXPECT_EQ(RegEnumKey(key, 2, name, sizeof name), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "gamma");
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteRules)
{
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Parent");
    HKEY child = Create(parent, "Child");
    SetBytes(parent, "Keep", REG_DWORD, Le32(1));
    SetBytes(parent, "Drop", REG_DWORD, Le32(2));

    // Refused because Parent still has a child key; deletion does not work down the tree.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Parent\\Missing"), ERROR_FILE_NOT_FOUND);
    // An empty or null path is refused, so this call cannot delete the key behind the handle
    // itself.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKey(parent, "child"), ERROR_SUCCESS);
    // The open handle of the deleted key is dead but still closes.
    DWORD size = 0;
    // A deleted key has its own error, distinct from that of a closed handle, and it takes effect
    // before the value name is looked up.
    EXPECT_EQ(RegQueryValueEx(child, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueEx(child, "x", 0, REG_DWORD, nullptr, 0), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteValue(parent, "drop"), ERROR_SUCCESS);
    // The second delete misses, which proves that "drop" removed "Drop" in spite of the case.
    EXPECT_EQ(RegDeleteValue(parent, "Drop"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(parent);

    // Shows that the deletions reached the file too, and not just the tree in memory.
    Reload();
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Parent", &parent), ERROR_SUCCESS);
    EXPECT_EQ(Query(parent, "Keep"), Le32(1));
    EXPECT_EQ(Query(parent, "Drop"), "<missing>");
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKey(parent, "Child", &gone), ERROR_FILE_NOT_FOUND);
    RegCloseKey(parent);
    // Succeeds although the value "Keep" is still there: only child keys block a delete, not
    // values.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Parent"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryInfoKeyCountsAndLengths)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Info");
    RegCloseKey(Create(key, "ab"));
    RegCloseKey(Create(key, "abcdef"));
    // The longest name and the largest data belong to different values, so each maximum must be
    // found by itself: 6 from "longer" and 10 from "n". Lengths of names leave out the terminating
    // 0.
    SetBytes(key, "n", REG_BINARY, std::string(10, 'x'));
    SetBytes(key, "longer", REG_BINARY, std::string(3, 'x'));
    // maxClass and classSize start above zero so that the zeros expected below must come from the
    // call.
    DWORD subKeys = 0, maxSubKey = 0, maxClass = 9, values = 0, maxName = 0, maxData = 0, classSize = 8;
    char keyClass[8] = "zz";
    FILETIME written = {};
    EXPECT_EQ(RegQueryInfoKey(key, keyClass, &classSize, nullptr, &subKeys, &maxSubKey, &maxClass, &values,
                              &maxName, &maxData, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 6u);
    EXPECT_EQ(maxClass, 0u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, 10u);
    EXPECT_EQ(classSize, 0u);
    EXPECT_EQ(keyClass[0], 0);
    // A FILETIME counts 100 ns steps from 1601 and its low half wraps after about 429 seconds, so
    // any present-day time has a non-zero high half.
    EXPECT_NE(written.dwHighDateTime, 0u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsAndDisposition)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Rights", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // Made now, while a handle with full rights is open, for the check on opening through a
    // read-only handle below.
    RegCloseKey(Create(key, "Existing"));
    RegCloseKey(key);
    // The other spelling finds the same key. KEY_READ limits what this handle may do, whoever
    // created the key.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\rights", 0, nullptr, 0, KEY_READ, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    EXPECT_EQ(RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
              ERROR_ACCESS_DENIED);
    // No value "v" was ever stored, so this error also shows that rights are checked before the
    // name is looked up.
    EXPECT_EQ(RegDeleteValue(key, "v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    // Making a new subkey needs the right on the parent handle. Opening an existing one through
    // the same create call does not, and the new handle gets the rights it asks for.
    EXPECT_EQ(RegCreateKeyEx(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyEx(key, "Existing", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
    HKEY setOnly = nullptr;
    // A handle that may only set values can neither read them nor list subkeys.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_SET_VALUE, &setOnly), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(setOnly, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    char name[8];
    EXPECT_EQ(RegEnumKey(setOnly, 0, name, sizeof name), ERROR_ACCESS_DENIED);
    RegCloseKey(setOnly);

    // A reset of the store ends every open handle.
    Reload();
    // The handle was left open on purpose; after the reset its value must no longer be accepted.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, VolatileKeysAreNotSaved)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS);
    // Create asks for a non-volatile key, and this must succeed below a volatile one. The child is
    // still lost along with its parent.
    HKEY child = Create(key, "Child");
    SetBytes(child, "v", REG_DWORD, Le32(5));
    RegCloseKey(child);
    RegCloseKey(key);
    // An ordinary key beside it proves that saving took place, so that the missing volatile key is
    // not just a missing file.
    RegCloseKey(Create(HKEY_CURRENT_USER, "Lasting"));
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Volatile\\Child", &key), ERROR_SUCCESS);
    RegCloseKey(key);

    Reload();
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Volatile", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Lasting", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndForeignFilesKept)
{
    // The file is written directly here, so its directories must exist first.
    ASSERT_EQ(RunTool("mkdir -p '" + m_dir.Path() + "/config/corvessa'"), 0);
    // A K line names a root and then the path, each part marked with "=". The V lines after it
    // give name, type and data in hex for that key, with "-" for no data. A bad K line must also
    // end the previous key, or "e" would land in "Good".
    const std::string content = "CORVESSA-REGISTRY 1\n"
                                "K 1 =HKEY_CURRENT_USER =Good\n"
                                "V =a 4 01000000\n"
                                "V =b 3 0G\n"             // bad hex
                                "V =c 3 012\n"            // odd length
                                "V =d 99999999999 00\n"   // type too large
                                "K x =HKEY_CURRENT_USER =Bad\n"
                                "V =e 4 02000000\n"       // belongs to no key
                                "K 1 =HKEY_NOWHERE =Other\n"
                                "K 1 =HKEY_CURRENT_USER =Good =%4\n"
                                "garbage line\n"
                                "K 1 =HKEY_CURRENT_USER =Good2\n"
                                "V =f%20g 1 -\n";
    ASSERT_TRUE(WriteHostFile(m_file, content));
    Reload();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Good", &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "a"), Le32(1));
    for (const char* name : {"b", "c", "d", "e"})
        EXPECT_EQ(Query(key, name), "<missing>") << name;
    // The line ending in "=%4" has a cut-off escape and must be dropped whole, so "Good" gains no
    // child.
    DWORD subKeys = 9;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    EXPECT_EQ(subKeys, 0u);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Bad", &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Good2", &key), ERROR_SUCCESS);
    // "%20" is read back as a space. The empty result means the value exists with no data, as a
    // missing one would give "<missing>".
    EXPECT_EQ(Query(key, "f g"), "");
    RegCloseKey(key);

    // A file that is not a store is never overwritten.
    ASSERT_TRUE(WriteHostFile(m_file, "my own notes\n"));
    Reload();
    // With a file it does not recognise, the store still works in memory; only the saving is left
    // out.
    key = Create(HKEY_CURRENT_USER, "Software");
    SetBytes(key, "v", REG_DWORD, Le32(1));
    EXPECT_EQ(Query(key, "v"), Le32(1));
    RegCloseKey(key);
    EXPECT_EQ(ReadHostFile(m_file), "my own notes\n");
}

TEST_F(RegistryTest, ConcurrentWriters)
{
    std::vector<std::thread> threads;
    // Four threads write 20 values each under names that never clash, so any count below 80 after
    // the reload means that one writer's save lost another's value.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            HKEY key = nullptr;
            // Every thread creates or opens the same key and gets a handle of its own, so the
            // creation is raced as well.
            RegCreateKey(HKEY_CURRENT_USER, "Software\\Shared", &key);
            for (int i = 0; i < 20; ++i) {
                std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
                DWORD value = static_cast<DWORD>(t * 100 + i);
                RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
            }
            RegCloseKey(key);
        });
    // All writers must finish before the reload, which would otherwise end their handles in the
    // middle of the loop.
    for (auto& t : threads)
        t.join();
    Reload();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Shared", &key), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                    nullptr);
    EXPECT_EQ(values, 80u);
    // Thread 3 at step 19 wrote 3 * 100 + 19 = 319.
    EXPECT_EQ(Query(key, "v3_19"), Le32(319));
    RegCloseKey(key);
}

TEST(RegistryPath, FollowsTheEnvironment)
{
    SetRegistryFileForTest("");
    const char* saved = std::getenv("CORVESSA_REGISTRY");
    // Copied at once, because the pointer from getenv may not survive the setenv calls below.
    std::string keep = saved ? saved : "";
    setenv("CORVESSA_REGISTRY", "/tmp/somewhere/registry", 1);
    EXPECT_EQ(GetRegistryFilePath(), "/tmp/somewhere/registry");
    // With this variable gone, the path is built from XDG_CONFIG_HOME with "/corvessa/registry"
    // added.
    unsetenv("CORVESSA_REGISTRY");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string keepXdg = xdg ? xdg : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(GetRegistryFilePath(), "/tmp/xdg/corvessa/registry");
    // The environment belongs to the whole test process, so both variables are put back. One that
    // was set but empty ends up unset.
    if (keepXdg.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
    if (!keep.empty())
        setenv("CORVESSA_REGISTRY", keep.c_str(), 1);
    // There is no TearDown outside the fixture, so the test itself moves the store to the unusable
    // path.
    SetRegistryFileForTest("/dev/null/corvessa-registry");
}
