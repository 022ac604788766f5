// Cached files looked up on a FAT image made by mkfs.fat and mtools: the
// index file's folder, its cache directory and the file in it; a file
// deleted with mdel and refused names are not found, and nothing on the
// host is asked.
#include "history/CachedFileLookup.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "history/IndexDatReader.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const CFileRecord* Child(CFileRecordList& list, const char* name)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->GetName() && std::string(list.GetAt(i)->GetName()) == name)
            return list.GetAt(i);
    return nullptr;
}

} // namespace

TEST(CachedFileLookup, FilesOfTheScannedVolume)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    TempDir dir;
    const std::string d = dir.Path();
    const std::string cache = "::/Cache/Content.IE5";
    std::string make = "set -e; cd '" + d + "'; export MTOOLS_SKIP_CHECK=1; /usr/bin/python3 '" CORVESSA_SOURCE_DIR
                       "/testsupport/make-indexdat.py' index.dat viewer; "
                       "mkfs.fat -C -F 16 -s 1 fat.img 6000 >/dev/null; "
                       "mmd -i fat.img ::/Cache " + cache + " " + cache + "/ENG3X4ZR " + cache + "/5ZBG4UOD " + cache +
                       "/F4MAMNDH; mcopy -i fat.img index.dat " + cache + "/index.dat; "
                       "printf '<html>home</html>' > 'index[1].html'; printf '<html>page</html>' > 'Page[1].htm'; "
                       "printf 'x' > 'Doc[1].html'; "
                       "mcopy -i fat.img 'index[1].html' " + cache + "/ENG3X4ZR/; "
                       "mcopy -i fat.img 'Page[1].htm' " + cache + "/5ZBG4UOD/; "
                       "mcopy -i fat.img 'Doc[1].html' " + cache + "/; "
                       "mdel -i fat.img '" + cache + "/5ZBG4UOD/Page?1?.htm'";
    ASSERT_EQ(RunTool(make), 0);
    // The host holds a file where a climb out of the folder would lead.
    ASSERT_TRUE(WriteHostFile(dir.File("Doc[1].html"), "host"));
    ScriptedPrompt prompt;
    ScopedDriveTable table(dir.File("drives.txt"), "drive E type=3 image=" + dir.File("fat.img") + " fs=FAT");
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    ASSERT_EQ(doc.OpenSource(), 1);
    std::unique_ptr<CFileRecordList> root(doc.m_engine.ListFolder((DWORD)doc.m_volume->m_rootLocation));
    ASSERT_TRUE(root);
    const CFileRecord* cacheFolder = Child(*root, "Cache");
    ASSERT_TRUE(cacheFolder);
    std::unique_ptr<CFileRecordList> level1(doc.m_engine.ListEntryFolder(*cacheFolder));
    const CFileRecord* content = Child(*level1, "Content.IE5");
    ASSERT_TRUE(content);
    std::unique_ptr<CFileRecordList> level2(doc.m_engine.ListEntryFolder(*content));
    const CFileRecord* index = Child(*level2, "index.dat");
    ASSERT_TRUE(index);

    const std::string bytes = ReadHostFile(dir.File("index.dat"));
    std::vector<UrlCacheEntry> entries;
    CIndexDatMemory memory(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    ASSERT_EQ(ReadIndexDatEntries(memory, index, bytes.size(), entries), 1);
    CEngineCachedFileLookup lookup(doc.m_engine);
    struct Case {
        const char* url;
        int found;
        const char* localFile;
    };
    const Case cases[] = {
        {"http://www.example.com/index.html", CACHED_FILE_FOUND, "ENG3X4ZR\\index[1].html"},
        {"http://www.example.com/Page.HTM", CACHED_FILE_MISSING, "#5ZBG4UOD\\Page[1].htm"}, // deleted
        {"http://www.example.net/Doc.Html", CACHED_FILE_MISSING, "#F4MAMNDH\\..\\Doc[1].html"},
        {"http://www.example.net/a.html", CACHED_FILE_MISSING, "#ENG3X4ZR\\a:b[1].html"},
        {"http://www.example.com/readme", CACHED_FILE_MISSING, "#F4MAMNDH\\readme[1]"},
        {"http://www.example.com/run.jsp", CACHED_FILE_MISSING, ""}, // no cached file
    };
    for (const Case& c : cases) {
        UrlCacheEntry* e = nullptr;
        for (UrlCacheEntry& x : entries)
            if (std::string(x.GetDisplayUrl()) == c.url)
                e = &x;
        ASSERT_TRUE(e) << c.url;
        CFileRecord found;
        EXPECT_EQ(lookup.FindCachedFile(*e, &found), c.found) << c.url;
        if (c.found == CACHED_FILE_FOUND) {
            EXPECT_STREQ(found.GetName(), "index[1].html");
            EXPECT_EQ(found.m_size, 17u);
        }
        std::string local;
        e->GetLocalFile(local, false, &lookup);
        EXPECT_EQ(local, c.localFile) << c.url;
        // Kept as the sort key with the cache flag.
        e->GetLocalFile(local, true, &lookup);
        std::string again = "unchanged";
        e->GetLocalFile(again, true, &lookup);
        EXPECT_EQ(again, "unchanged");
        EXPECT_EQ(e->m_sortKey, c.localFile);
        e->ClearSortKey();
    }
    // Without a folder for the index file: no text.
    UrlCacheEntry orphan = entries[0];
    CFileRecord loose;
    orphan.m_record = &loose;
    EXPECT_EQ(lookup.FindCachedFile(orphan, nullptr), CACHED_FILE_NO_FOLDER);
    std::string local = "x";
    orphan.GetLocalFile(local, false, &lookup);
    EXPECT_EQ(local, "");
}
