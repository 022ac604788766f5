// The document's database operations over Oracle blocks built from the
// block layout: extractors by engine type, the definition an object gets by
// best fit or guess, and the cyclic choice of the next definition.
#include "database/ui/DbDocumentServices.h"

#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/oracle/test/OracleDictionaryImage.h"
#include "database/test/DbTestBench.h"
#include "database/ui/test/OracleObjectScene.h"
#include "engine/DbTableMatching.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include <cstring>
#include <string>
#include <vector>

using namespace orablk;
using namespace dbscene;

TEST(DbDocumentServices, ExtractorsByEngineType)
{
    Scene s(20, 3, 3, {Def("T", "NTT"), Def("EMPTY", "")});
    ASSERT_TRUE(s.object);
    CCorvessaDoc& doc = s.bench.Doc();
    std::snprintf(doc.m_dbCsvSeparator, sizeof doc.m_dbCsvSeparator, ";");
    CDbTableDef* def = GetDbTableList().GetAt(0);
    for (int engine : {0, (int)DB_ENGINE_ACCESS, 7}) {
        EXPECT_EQ(CreateDbExtractor(doc, s.record, def, engine), nullptr) << engine;
        EXPECT_EQ(CreateDbScanExtractor(doc, s.record, engine), nullptr) << engine;
    }
    EXPECT_EQ(CreateDbExtractor(doc, s.record, GetDbTableList().GetAt(1), DB_ENGINE_ORACLE), nullptr);
    EXPECT_EQ(CreateDbExtractor(doc, s.record, nullptr, DB_ENGINE_ORACLE), nullptr);
    for (int engine : {(int)DB_ENGINE_ORACLE, (int)DB_ENGINE_DB2, (int)DB_ENGINE_SQLSERVER, (int)DB_ENGINE_INFORMIX,
                       (int)DB_ENGINE_SYBASE}) {
        CDbTableExtractor* x = CreateDbExtractor(doc, s.record, def, engine);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->GetEngineType(), engine);
        EXPECT_EQ(x->GetRowFilter(), DB_ROWS_LIVE);
        DeleteDbExtractor(x);
        CFileRecord deleted = *s.record;
        deleted.m_status = RECORD_STATUS_DB_DELETED;
        x = CreateDbScanExtractor(doc, &deleted, engine);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->GetRowFilter(), DB_ROWS_DELETED);
        DeleteDbExtractor(x);
    }
    // The document's texts reach the output: the extractor writes ';' between fields.
    CDbTableExtractor* x = CreateDbExtractor(doc, s.record, def, DB_ENGINE_ORACLE);
    ASSERT_TRUE(x);
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    ASSERT_TRUE(x->OpenExtractorOutput(s.record, "E:\\N00001", "E:\\", DB_OUTPUT_CSV));
    x->WriteRecord();
    EXPECT_TRUE(x->CloseOutput());
    DeleteDbExtractor(x);
    std::string text = ReadHostFile(dir.File("N00001.csv"));
    EXPECT_NE(text.find("0;"), std::string::npos) << text;
    DeleteDbExtractor(nullptr);
}

TEST(DbDocumentServices, OracleObjectTakesTheBestFitElseAGuess)
{
    struct Case {
        const char* what;
        int values, maxColumns;
        std::vector<std::pair<const char*, const char*>> defs;
        const char* expected; // the object's definition afterwards
        int added;            // definitions guessed and added
    };
    const Case cases[] = {
        {"a definition of the object's columns that decodes them wins", 3, 3,
         {{"PAIR", "NT"}, {"DATES", "NDT"}, {"GOOD", "NTT"}, {"LATER", "NTT"}}, "GOOD", 0},
        {"no definition decodes: a guess", 3, 3, {{"DATES", "NDT"}, {"PAIR", "NT"}}, "TABLE001", 1},
        {"the best fit decodes fewer columns than the object has: a guess", 2, 3, {{"WIDE", "NTT"}},
         "TABLE001", 1},
        {"an empty list: a guess", 3, 3, {}, "TABLE001", 1},
        {"nothing fits and the guess fails: no definition", 3, 2, {{"DATES", "DD"}}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CDbTableDef*> defs;
        for (auto& d : c.defs)
            defs.push_back(Def(d.first, d.second));
        Scene s(100, c.values, c.maxColumns, defs);
        ASSERT_TRUE(s.object);
        s.object->tableName[0] = 0;
        int before = GetDbTableList().GetCount();
        MatchDbTableDef(s.bench.Doc(), s.record);
        EXPECT_EQ(s.Name(), c.expected);
        EXPECT_EQ(GetDbTableList().GetCount(), before + c.added);
        CDbTableDef* found = FindDbTableInfo(s.bench.Doc(), s.record);
        if (*c.expected) {
            ASSERT_TRUE(found);
            EXPECT_STREQ(found->name, c.expected);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST(DbDocumentServices, OtherEnginesKeepNoDefinitionWithoutAnIdMatch)
{
    for (int engine : {(int)DB_ENGINE_DB2, (int)DB_ENGINE_SYBASE, (int)DB_ENGINE_INFORMIX}) {
        Scene s(50, 3, 3, {Def("GOOD", "NTT")});
        ASSERT_TRUE(s.object);
        s.object->tableName[0] = 0;
        s.bench.Doc().m_dbEngine = (DWORD)engine;
        EXPECT_FALSE(MatchDbTableDef(s.bench.Doc(), s.record)) << engine;
        EXPECT_FALSE(GuessDbTableDef(s.bench.Doc(), s.record)) << engine;
        EXPECT_EQ(s.Name(), "");
        EXPECT_EQ(GetDbTableList().GetCount(), 1);
    }
}

TEST(DbDocumentServices, AnIdMatchComesFirst)
{
    CDbTableDef* byIds = Def("BYIDS", "D");
    byIds->objectId = 500;
    byIds->objectId2 = 77;
    for (int engine : {(int)DB_ENGINE_ORACLE, (int)DB_ENGINE_DB2, (int)DB_ENGINE_SQLSERVER}) {
        Scene s(50, 3, 3, {Def("GOOD", "NTT"), new CDbTableDef(*byIds)});
        ASSERT_TRUE(s.object);
        s.object->tableName[0] = 0;
        s.object->objectKey2 = 77;
        s.bench.Doc().m_dbEngine = (DWORD)engine;
        EXPECT_TRUE(MatchDbTableDef(s.bench.Doc(), s.record)) << engine;
        EXPECT_EQ(s.Name(), "BYIDS");
        // A second id of 0 matches nothing.
        s.object->objectKey2 = 0;
        GetDbTableList().GetAt(1)->objectId2 = 0;
        s.object->tableName[0] = 0;
        if (engine == DB_ENGINE_DB2) {
            EXPECT_FALSE(MatchDbTableDef(s.bench.Doc(), s.record));
            EXPECT_EQ(s.Name(), "");
        }
    }
    delete byIds;
}

TEST(DbDocumentServices, ADb2CatalogueDefinitionMatchesByTidAndFid)
{
    // The catalogue keys a definition by TID (objectKey2) and FID (objectId).
    CDbTableDef* byKeys = Def("BYKEYS", "D");
    byKeys->objectKey2 = 77;
    byKeys->objectId = 500;
    Scene s(50, 3, 3, {Def("GOOD", "NTT"), byKeys});
    ASSERT_TRUE(s.object);
    s.bench.Doc().m_dbEngine = DB_ENGINE_DB2;
    for (auto [key2, id, name] : std::vector<std::tuple<int, int, std::string>>{
             {77, 500, "BYKEYS"}, {77, 501, ""}, {78, 500, ""}}) {
        s.object->tableName[0] = 0;
        s.object->objectKey2 = key2;
        s.object->objectId = id;
        EXPECT_EQ(MatchDbTableDef(s.bench.Doc(), s.record), !name.empty()) << key2 << " " << id;
        EXPECT_EQ(s.Name(), name);
    }
}

TEST(DbDocumentServices, NextDefinitionCyclesOnceWithTheCurrentLast)
{
    struct Case {
        const char* current;
        const char* kinds[3]; // definitions A, B, C
        bool found;
        const char* expected;
    };
    const Case cases[] = {
        {"A", {"NTT", "NTT", "NDT"}, true, "B"},
        {"B", {"NTT", "NTT", "NDT"}, true, "A"},  // C does not decode: round to A
        {"C", {"NTT", "NTT", "NDT"}, true, "A"},
        {"A", {"NTT", "NDT", "NDT"}, true, "A"},  // only the current one decodes: it stays, tried last
        {"", {"NDT", "NTT", "NTT"}, true, "B"},   // no current: from the first
        {"A", {"NDT", "NDT", "NDT"}, false, "A"}, // nothing decodes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " " + c.kinds[0] + c.kinds[1] + c.kinds[2]);
        Scene s(60, 3, 3, {Def("A", c.kinds[0]), Def("B", c.kinds[1]), Def("C", c.kinds[2])});
        ASSERT_TRUE(s.object);
        snprintf(s.object->tableName, sizeof s.object->tableName, "%s", c.current);
        EXPECT_EQ(MatchNextDbTableDef(s.bench.Doc(), s.record), c.found);
        EXPECT_EQ(s.Name(), c.expected);
    }
    // Repeated calls walk the decoding definitions round and round.
    Scene s(60, 3, 3, {Def("A", "NTT"), Def("B", "NDT"), Def("C", "NTT")});
    ASSERT_TRUE(s.object);
    snprintf(s.object->tableName, sizeof s.object->tableName, "A");
    std::string walk;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(MatchNextDbTableDef(s.bench.Doc(), s.record));
        walk += s.Name();
    }
    EXPECT_EQ(walk, "CACA");
    // A record of neither collection has no object.
    CFileRecord plain;
    plain.m_location = 99;
    EXPECT_FALSE(MatchNextDbTableDef(s.bench.Doc(), &plain));
    EXPECT_FALSE(MatchDbTableDef(s.bench.Doc(), &plain));
    EXPECT_EQ(FindDbTableInfo(s.bench.Doc(), &plain), nullptr);
}

TEST(DbDocumentServices, RecordedObjectsAreMatchedOnceRegistered)
{
    Scene s(50, 3, 3, {Def("DATES", "NDT"), Def("GOOD", "NTT")});
    ASSERT_TRUE(s.object);
    EXPECT_EQ(s.Name(), "");
    RegisterDbDocumentServices();
    s.bench.MakeRecords();
    RegisterDbTableMatcher(nullptr);
    EXPECT_EQ(s.Name(), "GOOD");
    s.object->tableName[0] = 0;
    s.bench.MakeRecords();
    EXPECT_EQ(s.Name(), "");
}
