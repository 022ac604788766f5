// The built-in lists in their fixed order, and the ten fixed-signature types
// on files that carry their signatures, compared with the reference
// identifiers fidentify and file where they know the format.
#include "filetypes/BuiltinFileTypes.h"

#include "filetypes/FileTypeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
int IndexIn(CFileTypeBase* const* list, CFileTypeBase* type)
{
    for (int i = 0; list[i]; ++i)
        if (list[i] == type)
            return i;
    return -1;
}

std::vector<std::string> Extensions(CFileTypeBase* const* list)
{
    std::vector<std::string> out;
    for (int i = 0; list[i]; ++i)
        out.push_back(list[i]->GetExtension());
    return out;
}

std::vector<std::string> ExtensionList(CFileTypeBase* type)
{
    std::vector<std::string> out;
    for (const char* const* e = type->GetExtensionList(); *e; ++e)
        out.push_back(*e);
    return out;
}

struct SignatureType {
    int index;
    const char* extension;
    std::vector<BYTE> signature;
};

const std::vector<SignatureType>& SignatureTypes()
{
    static const std::vector<SignatureType> types = {
        {6, ".WMF", {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00}},
        {46, ".IDX", {'J', 'M', 'F', '9'}},
        {54, ".RM", {'.', 'R', 'M', 'F'}},
        {55, ".PBL", {'H', 'D', 'R', '*', 'P', 'o', 'w', 'e', 'r', 'B', 'u', 'i', 'l', 'd', 'e', 'r'}},
        {61, ".WRK", {'C', 'A', 'K', 'E', 'W', 'A', 'L', 'K'}},
        {114, ".FWB", {0x95, 0x4D, 0x82, 0xDC, 0x82, 0xDF, 0x20, 0x56, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E}},
        {115, ".FZD", {0x08, 0x00, 0x3F, 0xFF, 0x00, 0x07, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x20, 0x00, 0x01, 0x00, 0x23}},
        {116, ".123", {0x00, 0x00, 0x1A, 0x00, 0x03, 0x10, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {117, ".WK4", {0x00, 0x00, 0x1A, 0x00, 0x02, 0x10, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {125, ".PTF", {0x03, 0x30, 0x30, 0x31, 0x30, 0x31, 0x31, 0x31, 0x31, 0x30, 0x30, 0x31, 0x30, 0x31, 0x30, 0x31,
                       0x31, 0x01, 0x01}},
    };
    return types;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    return out;
}
}

TEST(BuiltinFileTypes, ListsInTheirOrder)
{
    std::vector<std::string> main = Extensions(g_mainFileTypes);
    ASSERT_EQ(main.size(), 127u);
    const std::map<int, std::string> spots = {
        {0, ".BMP"},   {1, ".JPG"},   {12, ".WAV"},    {15, ".AVI"},  {18, ".HTM"}, {19, ".HWP (97 ~ 3.0)"},
        {22, ".tar.gz"}, {25, ".WAV"}, {26, ".off"},  {30, ".ZIP"},  {47, ".MBX(Eudora)"}, {62, ".BIFF"},
        {71, ".gz"},   {76, "INDEX.DAT"}, {86, ".BIFF"}, {113, ".ContactXML"}, {124, ".emlx"}, {126, ".scds"},
    };
    for (const auto& [index, extension] : spots)
        EXPECT_EQ(main[(size_t)index], extension) << index;
    EXPECT_EQ(g_mainFileTypes[25], g_mainFileTypes[12]) << "index 25 repeats the object of 12";
    EXPECT_EQ(&GetIndexDatFileType(), g_mainFileTypes[76]);

    EXPECT_EQ(Extensions(g_emailFileTypes), (std::vector<std::string>{".MBX", ".DBX", ".MBX(Netscape)",
                                                                      ".MBX(Eudora)", ".ALM", ".PST", ".BMF", ".EML",
                                                                      ".emlx"}));
    for (int i = 0; g_emailFileTypes[i]; ++i)
        EXPECT_GE(IndexIn(g_mainFileTypes, g_emailFileTypes[i]), 0) << "every mail type is in the main list";

    std::vector<std::string> basic = Extensions(g_basicFileTypes);
    ASSERT_EQ(basic.size(), 37u);
    EXPECT_EQ(basic[0], ".AVI");
    EXPECT_EQ(basic[1], ".BMP");
    EXPECT_EQ(basic[2], ".DBF3");
    EXPECT_EQ(basic[9], ".WAV");
    EXPECT_EQ(basic[30], ".WAB");
    EXPECT_EQ(basic[31], ".NA2");
    EXPECT_EQ(basic[33], ".DOC");
    EXPECT_EQ(basic[36], ".HWD");
    EXPECT_EQ(IndexIn(g_mainFileTypes, g_basicFileTypes[2]), -1);
    EXPECT_EQ(IndexIn(g_mainFileTypes, g_basicFileTypes[33]), -1) << "not the .DOC object of main index 63";
    for (const char* absent : {".HTM", ".PNG", ".XLS", ".PPT"})
        EXPECT_EQ(std::count(basic.begin(), basic.end(), absent), 0) << absent;

    std::vector<std::string> media = Extensions(g_mediaFileTypes);
    ASSERT_EQ(media.size(), 14u);
    EXPECT_EQ(media[12], ".MMF");
    EXPECT_EQ(g_mediaFileTypes[5], g_mediaFileTypes[10]);
    EXPECT_EQ(IndexIn(g_mainFileTypes, g_mediaFileTypes[12]), -1);

    // 155 distinct objects; every list member is one of them.
    std::set<CFileTypeBase*> all;
    for (int i = 0; g_allFileTypes[i]; ++i)
        all.insert(g_allFileTypes[i]);
    EXPECT_EQ(all.size(), 155u);
    for (CFileTypeBase* const* list : {g_mainFileTypes, g_emailFileTypes, g_basicFileTypes, g_mediaFileTypes})
        for (int i = 0; list[i]; ++i)
            EXPECT_TRUE(all.count(list[i])) << list[i]->GetExtension();
    int inNoList = 0;
    for (CFileTypeBase* t : all)
        if (IndexIn(g_mainFileTypes, t) < 0 && IndexIn(g_basicFileTypes, t) < 0 && IndexIn(g_mediaFileTypes, t) < 0)
            ++inNoList;
    EXPECT_EQ(inNoList, 26);
    for (CFileTypeBase* t : all)
        EXPECT_EQ(t->IsEnabled(), 1) << t->GetExtension();
}

TEST(BuiltinFileTypes, ExtensionLists)
{
    EXPECT_EQ(ExtensionList(g_mainFileTypes[1]), (std::vector<std::string>{".JPG", ".JPEG"}));
    EXPECT_EQ(ExtensionList(g_mainFileTypes[16]), (std::vector<std::string>{".MPG", ".MPEG", ".DAT"}));
    EXPECT_EQ(ExtensionList(g_mainFileTypes[47]), (std::vector<std::string>{".MBX"}));
    EXPECT_EQ(ExtensionList(g_mainFileTypes[64]).size(), 11u);
    EXPECT_EQ(ExtensionList(g_mainFileTypes[0]), (std::vector<std::string>{".BMP"})) << "the default list";
    EXPECT_EQ(ExtensionList(g_mainFileTypes[76]), (std::vector<std::string>{"INDEX.DAT"}));
    EXPECT_TRUE(g_mainFileTypes[1]->HasListedExtension(".jpeg"));
    EXPECT_TRUE(g_mainFileTypes[48]->HasListedExtension(".mbx"));
    EXPECT_FALSE(g_mainFileTypes[48]->HasListedExtension(".MBX(Netscape)"));
    EXPECT_TRUE(g_mainFileTypes[48]->HasExtension(".mbx(netscape)"));
    EXPECT_FALSE(g_mainFileTypes[1]->HasListedExtension(nullptr));
    EXPECT_FALSE(g_mainFileTypes[1]->HasListedExtension(".GIF"));
}

TEST(BuiltinFileTypes, FixedSignatureTypesAcceptTheirSignatureOnly)
{
    MemoryMedium m(8);
    // Clusters of zeros or of 0xFF bytes are no file of any type.
    for (BYTE fill : {(BYTE)0x00, (BYTE)0xFF}) {
        std::vector<BYTE> header(512, fill);
        DWORD size = 5;
        EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header.data(), &size, 1, nullptr), -1) << fill;
        EXPECT_EQ(CFileTypeRegistry::MatchBasicTypes(&m.doc, header.data()), -1) << fill;
    }
    for (const SignatureType& t : SignatureTypes()) {
        SCOPED_TRACE(t.extension);
        EXPECT_STREQ(g_mainFileTypes[t.index]->GetExtension(), t.extension);
        std::vector<BYTE> header(512, 0x20);
        std::copy(t.signature.begin(), t.signature.end(), header.begin());
        DWORD size = 99;
        char name[FILETYPE_NAME_BYTES] = "x";
        EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header.data(), &size, 1, name), t.index);
        EXPECT_EQ(size, 0u) << "the default size applies";
        EXPECT_STREQ(name, "");
        // Any byte of the signature changed, the type declines.
        for (size_t i = 0; i < t.signature.size(); ++i) {
            std::vector<BYTE> changed = header;
            changed[i] ^= 0x01;
            size = 99;
            EXPECT_EQ(g_mainFileTypes[t.index]->Match(&m.doc, nullptr, 0, 0, changed.data(), &size, 1, nullptr), 0)
                << i;
            EXPECT_EQ(size, 99u);
        }
    }
}

TEST(BuiltinFileTypes, IdentifyAgreesWithTheReferenceIdentifiers)
{
    bool haveFidentify = RunTool("command -v fidentify >/dev/null") == 0;
    bool haveFile = RunTool("command -v file >/dev/null") == 0;
    bool haveConvert = RunTool("command -v convert >/dev/null") == 0;
    TempDir dir;
    // Files made here from the signature table (no tool writes these
    // formats): the signature, then 4 KiB of zeros or of pseudo-random bytes.
    std::map<std::string, std::string> expected; // file -> extension
    unsigned seed = 1;
    for (const SignatureType& t : SignatureTypes()) {
        for (const char* body : {"zeros", "random"}) {
            std::string bytes(t.signature.begin(), t.signature.end());
            for (int i = 0; i < 4096; ++i) {
                seed = seed * 1103515245 + 12345;
                bytes += std::string(body) == "zeros" ? '\0' : (char)(seed >> 16);
            }
            std::string file = dir.File(std::string(body) + t.extension);
            ASSERT_TRUE(WriteHostFile(file, bytes));
            expected[file] = t.extension;
        }
    }
    if (haveConvert) {
        ASSERT_EQ(RunTool("convert -size 40x30 gradient:red-blue bmp3:'" + dir.File("picture.bmp") + "'"), 0);
        expected[dir.File("picture.bmp")] = ".BMP";
    }
    ASSERT_TRUE(WriteHostFile(dir.File("small.wrk"), "CAKEWALK"));
    expected[dir.File("small.wrk")] = ".WRK";
    ASSERT_TRUE(WriteHostFile(dir.File("plain.txt"), "nothing that any type knows\n"));
    expected[dir.File("plain.txt")] = "-";

    std::string command = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe identify";
    for (const auto& [file, extension] : expected)
        command += " '" + file + "'";
    int status = 0;
    std::string out = Capture(command, &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::vector<std::string>> lines;
    std::stringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Fields(line);
        ASSERT_EQ(f.size(), 6u) << line;
        lines[f[0]] = f;
    }
    ASSERT_EQ(lines.size(), expected.size());

    // What the references call the formats they know.
    const std::map<std::string, std::set<std::string>> mimeTypes = {
        {"image/wmf", {".WMF"}},
        {"image/bmp", {".BMP"}},
        {"image/x-ms-bmp", {".BMP"}},
        {"application/vnd.rn-realmedia", {".RM"}},
        {"application/vnd.lotus-1-2-3", {".123", ".WK4"}},
    };
    int fidentifyKnew = 0, fileKnew = 0;
    for (const auto& [file, extension] : expected) {
        SCOPED_TRACE(file);
        const std::vector<std::string>& f = lines[file];
        EXPECT_EQ(f[2], extension);
        EXPECT_EQ(f[4], std::to_string(ReadHostFile(file).size()));
        EXPECT_EQ(f[5], "-") << "no name from the content";
        if (extension == "-") {
            EXPECT_EQ(f[1], "-");
            continue;
        }
        EXPECT_EQ(f[3], extension == ".BMP" ? f[4] : "0") << "the measured size";
        if (haveFidentify) {
            std::string answer = Capture("fidentify '" + file + "'");
            std::string kind = answer.substr(answer.rfind(' ') + 1);
            while (!kind.empty() && kind.back() == '\n')
                kind.pop_back();
            if (kind != "unknown") {
                ++fidentifyKnew;
                std::string ours = extension.substr(1);
                std::transform(ours.begin(), ours.end(), ours.begin(), ::tolower);
                EXPECT_EQ(kind, ours) << "fidentify";
            }
        }
        if (haveFile) {
            std::string mime = Capture("file -b --mime-type '" + file + "'");
            while (!mime.empty() && mime.back() == '\n')
                mime.pop_back();
            auto known = mimeTypes.find(mime);
            if (known != mimeTypes.end()) {
                ++fileKnew;
                EXPECT_TRUE(known->second.count(extension)) << mime;
            }
        }
    }
    if (haveFidentify) {
        EXPECT_GE(fidentifyKnew, 3) << "the reference knows a few of these";
    }
    if (haveFile) {
        EXPECT_GE(fileKnew, 3);
    }
}
