#include "html/HtmlTextArena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(HtmlTextArenaTest, KeptTextsStayWholeAcrossBlocks)
{
    CHtmlTextArena arena;
    // Short runs filling many blocks, with empty, block-sized and larger
    // texts between them; every copy must read back as it was given.
    std::vector<std::string> given;
    std::vector<const char*> kept;
    for (size_t length : {0u, 1u, 5u, 16383u, 16384u, 65535u, 65536u, 70000u, 3u}) {
        for (int i = 0; i < 3000; ++i) {
            std::string text(length ? length : (size_t)(i % 13), (char)('a' + i % 26));
            if (!text.empty())
                text[0] = (char)('0' + i % 10);
            kept.push_back(arena.Keep(text.data(), text.size()));
            given.push_back(std::move(text));
            if (length > 1000 && i == 2)
                break;
        }
    }
    for (size_t i = 0; i < given.size(); ++i)
        ASSERT_EQ(std::string(kept[i]), given[i]) << i;
    // Only length bytes are read: the copy ends there.
    const char source[] = "word<b>";
    EXPECT_STREQ(arena.Keep(source, 4), "word");
    arena.Clear();
    EXPECT_STREQ(arena.Keep("again", 5), "again");
}
