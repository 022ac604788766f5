// A long name that is no file name (damaged, or made to leave a folder) gives
// way to the entry's 8.3 name: the file stays listed and recoverable.
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

TEST(FatDamagedName, RefusedLongNameFallsBackToTheShortName)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat and mtools are needed";
    // Each value fits in one byte, so the high byte of the UTF-16 character can stay 0 when the
    // name is patched below.
    const char16_t replacements[] = {u':', u'/', u'\\', u'*', u'\x01'};
    for (char16_t c : replacements) {
        TempDir dir;
        std::string image = dir.File("damaged.img");
        std::string file = dir.File("LongFileName.txt");
        std::ofstream(file) << "hello\n";
        ASSERT_EQ(RunTool("mkfs.fat -C " + image + " 2048 >/dev/null && mcopy -i " + image + " " + file + " ::/"), 0);
        std::string bytes;
        {
            std::ifstream in(image, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The first four characters as UTF-16LE, with the length given because the text holds
        // NULs. The 8.3 name and the file's data are single-byte and cannot match.
        const std::string wide("L\0o\0n\0g\0", 8);
        size_t at = bytes.find(wide);
        ASSERT_NE(at, std::string::npos);
        // The match begins at the low byte of 'L', so two bytes on is the low byte of 'o'. The
        // checksum covers the 8.3 name alone and still agrees, so the refusal comes from the
        // character.
        bytes[at + 2] = (char)(c & 0xFF); // the 'o' of the first long-name part
        std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;

        std::string listing = Capture(std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe ls " + image);
        SCOPED_TRACE((int)c);
        EXPECT_NE(listing.find("LONGFI~1.TXT"), std::string::npos) << listing;
        // This text lies beyond the changed character, so finding it would mean the damaged long
        // name was listed.
        EXPECT_EQ(listing.find("FileName"), std::string::npos) << listing;
    }
}

} // namespace
