#include "history/HistoryExport.h"

#include "core/CheckedFile.h"
#include "engine/FileRecord.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class HistoryExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    std::string Write(bool binary, std::vector<UrlCacheEntry>& entries, const char* folder)
    {
        std::string name = binary ? "out.bhs" : "out.ths";
        {
            CCheckedFile file;
            EXPECT_TRUE(file.Open(("E:\\" + name).c_str(), CFile::modeCreate | CFile::modeWrite));
            auto folderOf = [](const UrlCacheEntry&, void* context) { return std::string((const char*)context); };
            bool ok = binary ? WriteHistoryBinary(file, entries, folderOf, (void*)folder)
                             : WriteHistoryText(file, entries, folderOf, (void*)folder);
            EXPECT_TRUE(ok);
            file.Close();
        }
        return ReadHostFile(dir.File(name));
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
};

// Tags of a record from its start: each tag and its data length.
std::vector<std::pair<int, int>> Fields(const std::string& b, size_t at)
{
    std::vector<std::pair<int, int>> out;
    auto word = [&](size_t i) { return (int)(unsigned char)b[i] | ((int)(unsigned char)b[i + 1] << 8); };
    size_t end = at + (size_t)word(at + 2);
    out.emplace_back(word(at), word(at + 2));
    for (size_t i = at + 4; i + 4 <= end; i += 4 + (size_t)word(i + 2))
        out.emplace_back(word(i), word(i + 2));
    return out;
}
}

TEST_F(HistoryExportTest, AnEmptyViewerWritesTheHeadersOnly)
{
    std::vector<UrlCacheEntry> none;
    EXPECT_EQ(Write(false, none, ""), "Url Text Format 1.0\r\n");
    std::string binary = Write(true, none, "");
    EXPECT_EQ(binary.size(), 25u);
    EXPECT_EQ(binary, std::string("Url Binary Format 1.0\0\0\0\0", 25));
}

TEST_F(HistoryExportTest, RecordsHoldTheirFieldsAndLengthsMatchTheBytes)
{
    CFileRecord index;
    std::vector<UrlCacheEntry> entries(3);
    entries[0].m_url = "[LEAK]http://www.example.com/x.gif";
    entries[0].m_record = &index;
    entries[1].m_url = "Visited: gold@http://www.example.co.jp/page.html";
    entries[1].m_record = &index;
    entries[1].m_hasFileName = true;
    entries[1].m_fileName = "page[1].html";
    entries[1].m_lastModified = {0x11111111, 0x01D0DF25};
    entries[1].m_lastAccessed = {0x22222222, 0x01D0DF25};
    memcpy(entries[1].m_cacheDir, "ENG3X4ZR", 8);
    // A location longer than a record holds is cut to fit.
    entries[2].m_url = "http://example.com/" + std::string(70000, 'a');
    entries[2].m_record = &index;

    std::string b = Write(true, entries, "S:\\History");
    ASSERT_GE(b.size(), 25u);
    EXPECT_EQ(b.substr(0, 21), "Url Binary Format 1.0");
    EXPECT_EQ(b[21], 3);
    const std::vector<std::pair<int, int>> leak = {{0xE100, 4 + 4 + 34 + 20 + 4 + 10}, {0xE101, 34}, {0xE102, 16},
                                                   {0xE103, 10}};
    EXPECT_EQ(Fields(b, 25), leak);
    size_t second = 25 + (size_t)leak[0].second;
    const std::vector<std::pair<int, int>> url = {{0xE100, 4 + 52 + 20 + 16 + 14 + 12}, {0xE101, 48}, {0xE102, 16},
                                                  {0xE104, 12}, {0xE103, 10}, {0xE105, 8}};
    EXPECT_EQ(Fields(b, second), url);
    size_t third = second + (size_t)url[0].second;
    std::vector<std::pair<int, int>> cut = Fields(b, third);
    ASSERT_EQ(cut.size(), 4u);
    // Every stated length is the bytes that follow, up to the file's end.
    EXPECT_EQ(third + (size_t)cut[0].second, b.size());
    EXPECT_EQ(cut[0].second, 4 + 4 + cut[1].second + 20 + 4 + 10);

    std::string text = Write(false, entries, "S:\\History");
    size_t line2 = text.find("\r\n", 21) + 2;
    EXPECT_EQ(text.substr(21, line2 - 21), "[LEAK]http://www.example.com/x.gif\tgif\t\t\t\t\tS:\\History\r\n");
    std::string second_line = text.substr(line2, text.find("\r\n", line2) - line2);
    EXPECT_EQ(second_line.substr(0, 40), "http://www.example.co.jp/page.html\thtml\t");
    EXPECT_NE(second_line.find("\t gold\tVisited\tS:\\History"), std::string::npos) << second_line;
}
