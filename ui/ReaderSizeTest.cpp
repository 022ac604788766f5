// The size of what a recovered file reads, for files of a UDF disc made by
// genisoimage and opened through the document.
#include "ui/DataExchange64.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveredFile.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(ReaderSize, TheEntrySizeOfTheOpenFile)
{
    if (RunTool("command -v genisoimage >/dev/null") != 0)
        GTEST_SKIP() << "genisoimage missing";
    TempDir dir;
    ScriptedPrompt prompt;
    // 70001 is no multiple of the 2048-byte disc sector, so a size rounded up to whole sectors
    // (71680) would fail the check below. With set -e the command fails as soon as one step does.
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; mkdir tree; head -c 70001 /dev/urandom > tree/big.bin; "
                      ": > tree/empty.bin; genisoimage -quiet -input-charset utf-8 -udf -o disc.iso tree"),
              0);
    // G: stands for the image while this table is in scope, so the table comes before the document
    // opens the drive.
    ScopedDriveTable table(dir.File("drives.txt"), "drive G type=5 image=" + dir.File("disc.iso") + " fs=UDF");
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "G:\\");
    ASSERT_EQ(doc.OpenSource(), 1);
    // big and empty will point into this list, so it has to stay alive while they are used.
    std::unique_ptr<CFileRecordList> list(doc.m_engine.ListFolder(doc.m_volume->m_rootLocation));
    ASSERT_TRUE(list);
    const CFileRecord* big = nullptr;
    const CFileRecord* empty = nullptr;
    // Both records are looked up by name, so the order of the listing does not matter.
    for (int i = 0; i < list->GetCount(); ++i) {
        const std::string name = list->GetAt(i)->GetName();
        if (name == "big.bin")
            big = list->GetAt(i);
        if (name == "empty.bin")
            empty = list->GetAt(i);
    }
    ASSERT_TRUE(big && empty);

    CRecoveredFile file(&doc, big);
    EXPECT_EQ(GetReaderSize(file), 0u) << "nothing is read before it opens";
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(GetReaderSize(file), 70001u);
    CRecoveredFile zero(&doc, empty);
    ASSERT_TRUE(zero.Open());
    EXPECT_EQ(GetReaderSize(zero), 0u);
    CRecoveredFile none(&doc, nullptr);
    // Without a record and without Open the size is 0 as well.
    EXPECT_EQ(GetReaderSize(none), 0u);
}
