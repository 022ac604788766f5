#include "platform/afx/ui/Archive.h"

#include "platform/afx/MemFile.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A serializable pair of values that may point at another of its kind.
class CArchivedNode : public CObject {
    DECLARE_SERIAL(CArchivedNode)
public:
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << value << label;
            ar.WriteObject(next);
        } else {
            schemaSeen = ar.GetObjectSchema();
            ar >> value >> label;
            next = static_cast<CArchivedNode*>(ar.ReadObject(RUNTIME_CLASS(CArchivedNode)));
        }
    }
    DWORD value = 0;
    WORD label = 0;
    CArchivedNode* next = nullptr;
    UINT schemaSeen = 0;
};
IMPLEMENT_SERIAL(CArchivedNode, CObject, 3)

// Serializable, but not a node.
class CArchivedOther : public CObject {
    DECLARE_SERIAL(CArchivedOther)
};
IMPLEMENT_SERIAL(CArchivedOther, CObject, 0)

// Not serializable.
class CPlainObject : public CObject {
    DECLARE_DYNCREATE(CPlainObject)
};
IMPLEMENT_DYNCREATE(CPlainObject, CObject)

std::string Bytes(CMemFile& file)
{
    std::string out((size_t)file.GetLength(), '\0');
    file.SeekToBegin();
    file.Read(out.data(), (UINT)out.size());
    return out;
}

// The cause of the CArchiveException that loading bytes throws (0: none).
int LoadCause(const std::string& bytes)
{
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    CMemFile file(copy.data(), (UINT)copy.size());
    CArchive ar(&file, CArchive::load, 16);
    try {
        std::unique_ptr<CObject> made(ar.ReadObject(RUNTIME_CLASS(CArchivedNode)));
        if (auto* node = dynamic_cast<CArchivedNode*>(made.get()); node && node->next != node)
            delete node->next;
    } catch (CArchiveException* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return 0;
}

} // namespace

TEST(ArchiveTest, ValuesComeBackAcrossASmallBuffer)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 16);
        EXPECT_TRUE(ar.IsStoring());
        EXPECT_FALSE(ar.IsLoading());
        ar << (BYTE)0xAB << 'z' << true << (WORD)0xBEEF << (short)-2 << (DWORD)0xDEADBEEF << (LONG)-7
           << (ULONGLONG)0x0123456789ABCDEFull << (LONGLONG)-9 << 1.5f << 3.25;
        ar.Write("0123456789abcdefXYZ", 19);
        ar.Close();
    }
    std::string stored = Bytes(file);
    ASSERT_EQ(stored.size(), 1u + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 19);
    EXPECT_EQ(stored.substr(3, 2), "\xEF\xBE") << "little-endian";

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 16);
    EXPECT_TRUE(ar.IsLoading());
    BYTE b = 0;
    char c = 0;
    bool flag = false;
    WORD w = 0;
    short s = 0;
    DWORD d = 0;
    LONG l = 0;
    ULONGLONG q = 0;
    LONGLONG sq = 0;
    float f = 0;
    double g = 0;
    ar >> b >> c >> flag >> w >> s >> d >> l >> q >> sq >> f >> g;
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(c, 'z');
    EXPECT_TRUE(flag);
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(l, -7);
    EXPECT_EQ(q, 0x0123456789ABCDEFull);
    EXPECT_EQ(sq, -9);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(g, 3.25);
    char tail[32] = {};
    EXPECT_EQ(ar.Read(tail, sizeof tail), 19u) << "a read stops at the end of the file";
    EXPECT_STREQ(tail, "0123456789abcdefXYZ");
    EXPECT_THROW(
        try { ar >> d; } catch (CArchiveException* e) {
            EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
            e->Delete();
            throw 1;
        },
        int);
}

TEST(ArchiveTest, StoringThroughADiskFileFlushesOnDestruction)
{
    TempDir dir;
    ScopedDriveTable table(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    {
        CFile file("E:\\values.bin", CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << (DWORD)42 << (WORD)7;
    } // the archive goes first and writes what it holds
    CFile file("E:\\values.bin", CFile::modeRead);
    EXPECT_EQ(file.GetLength(), 6u);
    CArchive ar(&file, CArchive::load);
    DWORD d = 0;
    WORD w = 0;
    ar >> d >> w;
    EXPECT_EQ(d, 42u);
    EXPECT_EQ(w, 7u);
    // The other direction is refused.
    EXPECT_THROW(
        try { ar << d; } catch (CArchiveException* e) {
            EXPECT_EQ(e->m_cause, CArchiveException::readOnly);
            e->Delete();
            throw 1;
        },
        int);
}

TEST(ArchiveTest, ObjectsAreMadeAgainByClassNameWithReferencesKept)
{
    EXPECT_EQ(CRuntimeClass::FromName("CArchivedNode"), RUNTIME_CLASS(CArchivedNode))
        << "a serializable class registers itself";
    EXPECT_EQ(CRuntimeClass::FromName("CPlainObject"), nullptr) << "a class nobody registered";
    AfxClassInit(RUNTIME_CLASS(CPlainObject));
    AfxClassInit(RUNTIME_CLASS(CPlainObject));
    EXPECT_EQ(CRuntimeClass::FromName("CPlainObject"), RUNTIME_CLASS(CPlainObject));
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    EXPECT_TRUE(CArchivedNode().IsSerializable());
    EXPECT_FALSE(CPlainObject().IsSerializable());

    // Two nodes, the second pointing back at the first; then the first
    // again and null.
    CArchivedNode first, second;
    first.value = 11;
    first.label = 1;
    first.next = &second;
    second.value = 22;
    second.label = 2;
    second.next = &first;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << &first << &first << static_cast<CObject*>(nullptr);
    }
    std::string stored = Bytes(file);
    // New class tag, schema 3, the name; then the second node by class index.
    EXPECT_EQ(stored.substr(0, 6), std::string("\xFF\xFF\x03\x00\x0D\x00", 6));
    EXPECT_EQ(stored.substr(6, 13), "CArchivedNode");
    EXPECT_EQ(stored.find("CArchivedNode", 19), std::string::npos) << "the name is written once";

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CArchivedNode* a = nullptr;
    CArchivedNode* again = nullptr;
    CObject* none = reinterpret_cast<CObject*>(1);
    ar >> a >> again >> none;
    ASSERT_NE(a, nullptr);
    std::unique_ptr<CArchivedNode> ownA(a);
    ASSERT_NE(a->next, nullptr);
    std::unique_ptr<CArchivedNode> ownB(a->next);
    EXPECT_EQ(a->value, 11u);
    EXPECT_EQ(a->label, 1u);
    EXPECT_EQ(a->schemaSeen, 3u);
    EXPECT_EQ(a->next->value, 22u);
    EXPECT_EQ(a->next->next, a) << "a reference to an object read before";
    EXPECT_EQ(again, a);
    EXPECT_EQ(none, nullptr);

    // A class without a schema cannot be stored.
    CPlainObject plain;
    CMemFile out;
    CArchive store(&out, CArchive::store);
    EXPECT_THROW(
        try { store << &plain; } catch (CArchiveException* e) {
            EXPECT_EQ(e->m_cause, CArchiveException::badClass);
            e->Delete();
            throw 1;
        },
        int);
}

TEST(ArchiveTest, DamagedObjectStreamsFailWithTheirCause)
{
    auto newClass = [](WORD schema, const std::string& name) {
        std::string s("\xFF\xFF", 2);
        s += (char)(schema & 0xFF);
        s += (char)(schema >> 8);
        s += (char)(name.size() & 0xFF);
        s += (char)(name.size() >> 8);
        return s + name;
    };
    const std::string node = newClass(3, "CArchivedNode");
    const std::string body("\x05\x00\x00\x00\x01\x00\x00\x00", 8); // value, label, next null
    struct Case {
        const char* what;
        std::string bytes;
        int cause;
    } cases[] = {
        {"a whole node", node + body, 0},
        {"cut in the class name", node.substr(0, 10), CArchiveException::endOfFile},
        {"cut in the object", node + body.substr(0, 5), CArchiveException::endOfFile},
        {"empty", "", CArchiveException::endOfFile},
        {"unknown class", newClass(3, "CNoSuchClass") + body, CArchiveException::badClass},
        {"class of another kind", newClass(0, "CArchivedOther"), CArchiveException::badClass},
        {"class that cannot be made", newClass(0xFFFF, "CObject"), CArchiveException::badClass},
        {"other schema", newClass(2, "CArchivedNode") + body, CArchiveException::badSchema},
        {"empty class name", newClass(3, ""), CArchiveException::badClass},
        {"over-long class name", newClass(3, std::string(300, 'C')), CArchiveException::badClass},
        {"class index never given", std::string("\x01\x80", 2), CArchiveException::badIndex},
        {"object index never given", std::string("\x05\x00", 2), CArchiveException::badIndex},
        {"object index naming a class", node + std::string("\x05\x00\x00\x00\x01\x00\x01\x00", 8),
         CArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadCause(c.bytes), c.cause);
    }
}
