// The database, document, XML, package and scds recognisers: PDFs and the
// older office documents written by LibreOffice, XML contact files written
// by Python, an scds file copied onto an NTFS image with ntfscp, LHA archives
// of lha in the cluster walk, and the Access, notebook and package heads
// written by the test from the formats' public descriptions (no tool here
// writes them).
#include "archives/ArchiveProbes.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/StreamTestSupport.h"
#include "filetypes/ContactXmlFileType.h"
#include "filetypes/DtdFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/LzhFileType.h"
#include "filetypes/OfficeTestFixtures.h"
#include "filetypes/ScdsFileType.h"
#include "history/HistoryServices.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;
using streamtest::HaveTools;

namespace {
struct Found {
    std::string type; // "" when no type matched
    DWORD size = 0;
};

// The registry's answer for bytes at sector 0 of a medium of zeros.
Found Detect(const std::string& bytes, int measure = 1)
{
    MemoryMedium m((bytes.size() + 65536) / 512 + 1);
    m.Put(0, bytes);
    EXPECT_EQ(m.registry.RebuildTypeList(m.doc), 1);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min(bytes.size(), sizeof header));
    char name[FILETYPE_NAME_BYTES] = {};
    Found f;
    int type = m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header, &f.size, measure, name);
    if (type >= 0)
        f.type = m.registry.GetType(&m.doc, type)->GetExtension();
    return f;
}

std::string MimeTypeOf(const std::string& file)
{
    std::string mime = Capture("file -b --mime-type '" + file + "'");
    while (!mime.empty() && mime.back() == '\n')
        mime.pop_back();
    return mime;
}

std::string Le32(DWORD v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = (char)(v >> (8 * i));
    return s;
}

class DocumentFileTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterHistoryServices();
        RegisterArchiveProbes();
    }
    void TearDown() override
    {
        UnregisterArchiveProbes();
        UnregisterHistoryServices();
    }
};
}

// Heads written here from the formats' public descriptions.
TEST_F(DocumentFileTypes, DatabaseNotebookAndPackageHeads)
{
    const std::string jetSignature("\xB5\x6E\x03\x62\x60\x09\xC2\x55", 8);
    const std::string standard = std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(4, '\x01');
    const std::string body(2048, '\x11');
    const std::string oneId("\xE4\x52\x5C\x7B\x8C\xD8\xA7\x4D\xAE\xB1\x53\x78\xD0\x29\x96\xD3", 16);
    struct Case {
        const char* what;
        std::string bytes;
        const char* type;
        DWORD size;
    } cases[] = {
        {"engine database of the newer kind", std::string("\x00\x01\x00\x00Standard ACE DB", 19) + body, ".ACCDB", 0},
        {"a letter off", std::string("\x00\x01\x00\x00Standard ACE Db", 19) + body, "", 0},
        {"system database", std::string("\x00\x01\x00\x00Jet System DB  \x00\x00\x00\x00\x00", 32 - 8) + jetSignature + body,
         ".MDB", 0},
        {"standard head with the signature at 24", standard + jetSignature + body, ".MDB", 0},
        {"standard head with other bytes at 24", standard + std::string("\xB5\x6E\x03\x62\x60\x09\xC2\x56", 8) + body,
         "", 0},
        {"standard head without its zero byte", standard.substr(0, 19) + "X" + std::string(4, '\x01') +
                                                    jetSignature + body,
         "", 0},
        {"notebook section", oneId + std::string(84, '\x02') + Le32(123456) + body, ".ONE", 123456},
        {"notebook id one byte off", oneId.substr(0, 15) + "\xD4" + std::string(84, '\x02') + Le32(123456) + body, "",
         0},
        {"mobile package", std::string("Android\0", 8) + body, ".AWP", 0},
        {"no zero after the word", "Androids" + body, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Found f = Detect(c.bytes);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, c.size);
    }
}

TEST_F(DocumentFileTypes, PdfOfLibreOfficeAtTheStartAndBehindAPrefix)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "LibreOffice missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && printf 'A letter to keep\\n' > note.txt && "
                      "soffice -env:UserInstallation=file://'" + dir.Path() +
                      "'/profile --headless --convert-to pdf note.txt >/dev/null 2>&1 && test -s note.pdf"),
              0);
    const std::string pdf = ReadHostFile(dir.File("note.pdf"));
    if (HaveTools("file"))
        EXPECT_EQ(MimeTypeOf(dir.File("note.pdf")), "application/pdf");
    struct Case {
        size_t prefix;
        const char* type;
    } cases[] = {{0, ".PDF"}, {415, ".PDF"}, {416, ""}, {1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        Found f = Detect(std::string(c.prefix, '\x7F') + pdf);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, 0u);
    }
}

TEST_F(DocumentFileTypes, OlderOfficeDocumentsAreCarvedAsZipArchives)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    // LibreOffice no longer writes these: the packages are laid out by
    // Python's zipfile as the older office suite did, the media type stored
    // first.
    TempDir dir;
    const char* script = R"PY(
import zipfile
for name, kind in (('w.sxw', 'writer'), ('c.sxc', 'calc')):
    with zipfile.ZipFile(name, 'w') as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.sun.xml.' + kind)
        z.writestr('content.xml', '<?xml version="1.0"?><office:document-content/>', zipfile.ZIP_DEFLATED)
        z.writestr('META-INF/manifest.xml', '<?xml version="1.0"?><manifest:manifest/>', zipfile.ZIP_DEFLATED)
)PY";
    ASSERT_TRUE(WriteHostFile(dir.File("make.py"), script));
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && python3 make.py"), 0);
    for (const char* file : {"w.sxw", "c.sxc"}) {
        SCOPED_TRACE(file);
        std::string bytes = ReadHostFile(dir.File(file));
        ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
        Found f = Detect(bytes);
        EXPECT_EQ(f.type, ".ZIP");
        EXPECT_EQ(f.size, bytes.size());
    }
}

TEST_F(DocumentFileTypes, ContactXmlFilesOfPython)
{
    if (!HaveTools("python3"))
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    // A ContactXML address book through xml.dom, its element declarations
    // in small letters, and texts without the declaration or the element.
    const char* script = R"PY(
import sys, xml.dom.minidom as m
d = m.getDOMImplementation().createDocument(None, 'ContactXML', None)
r = d.documentElement
r.setAttribute('version', '1.1')
for n in ('Sato Hanako', 'Suzuki Ichiro'):
    item = d.createElement('ContactXMLItem')
    name = d.createElement('PersonName')
    name.appendChild(d.createTextNode(n))
    item.appendChild(name)
    r.appendChild(item)
open('book.xml', 'wb').write(d.toprettyxml(encoding='UTF-8'))
open('book.dtd', 'w').write('<?xml version="1.0" encoding="UTF-8"?>\n'
    '<!element contactxml (ContactXMLItem+)>\n<!ATTLIST ContactXML version CDATA #REQUIRED>\n')
open('bare.dtd', 'w').write('<!ELEMENT ContactXML (ContactXMLItem+)>\n')
open('other.xml', 'w').write('<?xml version="1.0"?>\n<addressbook><person>Sato</person></addressbook>\n')
open('spaced.xml', 'w').write('  \n<?xml  version = "1.0"?>\n<contactxml/>\n')
)PY";
    ASSERT_TRUE(WriteHostFile(dir.File("make.py"), script));
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && python3 make.py"), 0);
    struct Case {
        const char* file;
        const char* type; // nullptr: neither XML contact type
    } cases[] = {
        {"book.xml", ".ContactXML"},
        {"book.dtd", ".DTD"},
        {"spaced.xml", ".ContactXML"},
        {"bare.dtd", nullptr},
        {"other.xml", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string bytes = ReadHostFile(dir.File(c.file));
        ASSERT_FALSE(bytes.empty());
        Found f = Detect(bytes);
        if (!c.type) {
            EXPECT_NE(f.type, ".DTD");
            EXPECT_NE(f.type, ".ContactXML");
            continue;
        }
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, bytes.size()) << "the text run";
        f = Detect(bytes, 0);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, 0u) << "not measured without the measure flag";
    }
}

TEST_F(DocumentFileTypes, ContactXmlNeedsTheDeclarationTheDtdTestSaw)
{
    // Asked alone, the ContactXML test follows what the last ".DTD" test saw.
    CDtdFileType dtd;
    CContactXmlFileType contact;
    MemoryMedium m(8);
    auto ask = [&](CFileTypeBase& type, const std::string& text) {
        BYTE header[FILETYPE_HEADER_BYTES] = {};
        memcpy(header, text.data(), std::min(text.size(), sizeof header));
        DWORD size = 0;
        return type.Match(&m.doc, nullptr, 0, 0, header, &size, 0, nullptr);
    };
    const std::string declared = "<?xml version='1.0'?><x>contactxml</x>";
    const std::string bare = "<x>ContactXML</x>";
    EXPECT_EQ(ask(dtd, declared), 0);
    EXPECT_EQ(XmlDeclarationSeen(), 1);
    EXPECT_EQ(ask(contact, declared), 1);
    EXPECT_EQ(ask(dtd, bare), 0);
    EXPECT_EQ(XmlDeclarationSeen(), 0);
    EXPECT_EQ(ask(contact, declared), 0) << "the flag describes the header the .DTD test saw";
    // The element declaration counts from its "<" up to position 492.
    std::string late = "<?xml version='1.0'?>" + std::string(471, ' ') + "<!ELEMENT ContactXML";
    ASSERT_EQ(late.size(), 512u);
    EXPECT_EQ(ask(dtd, late), 1);
    late.insert(21, " ");
    EXPECT_EQ(ask(dtd, late), 0);
    // Without the history service no text has a declaration.
    UnregisterHistoryServices();
    EXPECT_EQ(ask(dtd, declared), 0);
    EXPECT_EQ(XmlDeclarationSeen(), 0);
}

TEST_F(DocumentFileTypes, ScdsOnAnNtfsImageEndsAtItsZeroPadding)
{
    if (!HaveTools("mkntfs ntfscp ifind istat"))
        GTEST_SKIP() << "ntfs-3g or The Sleuth Kit missing";
    TempDir dir;
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; truncate -s 16M ntfs.img; mkntfs -F -Q -q ntfs.img 2>/dev/null; "
                      "printf SCDS > a.scds; yes 'scheduled data' | head -c 3329 >> a.scds; "
                      "ntfscp ntfs.img a.scds a.scds >/dev/null 2>&1"),
              0);
    long long cluster = NtfsFirstCluster(dir.File("ntfs.img"), "/a.scds");
    ASSERT_GT(cluster, 0);
    ImageVolume image(dir.Path(), "ntfs.img");
    ASSERT_TRUE(image.Opened());
    CDiskVolume& volume = image.Volume();
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    CEntryReader reader(&volume);
    ASSERT_TRUE(reader.OpenAtCluster(1 << 20, 0, volume.ClusterToSector((DWORD)cluster)));
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    ASSERT_EQ(reader.ReadAt(header, 0, sizeof header), sizeof header);
    CScdsFileType scds;
    DWORD size = 1;
    EXPECT_EQ(scds.Match(&doc, &reader, 0, 0, header, &size, 1, nullptr), 1);
    EXPECT_EQ(size, 3333u);
    EXPECT_EQ(scds.Match(&doc, &reader, 0, 0, header, &size, 0, nullptr), 1);
    EXPECT_EQ(size, 0u);
    header[3] = 'Z';
    EXPECT_EQ(scds.Match(&doc, &reader, 0, 0, header, &size, 1, nullptr), 0);
    doc.m_volume = nullptr;
}

TEST_F(DocumentFileTypes, LhaClusterWalkEndsAtTheFirstPlainCluster)
{
    if (!HaveTools("lha"))
        GTEST_SKIP() << "lha missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && head -c 5000 /dev/urandom > n.bin && lha aq a.lzh n.bin"), 0);
    const std::string lzh = ReadHostFile(dir.File("a.lzh"));
    ASSERT_GT(lzh.size(), 5000u);
    // Clusters of 4 KiB: the content test judges a cluster above 512 bytes.
    const size_t c = 4096;
    const size_t lzhClusters = (lzh.size() + c - 1) / c;
    // The archive's last cluster filled with more noise, then plain text.
    std::string noise(lzhClusters * c - lzh.size(), '\0');
    unsigned seed = 7;
    for (char& b : noise) {
        seed = seed * 1103515245 + 12345;
        b = (char)(seed >> 16);
    }
    std::string text;
    while (text.size() < 3 * c)
        text += "Plain words that no compressor writes. ";
    text.resize(3 * c);
    struct Row {
        const char* what;
        std::string bytes;
        int expected;
    } rows[] = {
        {"archive, then text", lzh + noise + text, (int)lzhClusters - 1},
        {"a text cluster spliced in after the first", lzh.substr(0, c) + text.substr(0, c) + lzh.substr(c) + noise, 0},
        {"a record that starts with text keeps every cluster", text + lzh + noise, (int)(3 + lzhClusters) - 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryMedium m(row.bytes.size() / 512 + 8);
        m.volume.m_sectorsPerCluster = (WORD)(c / 512);
        m.volume.m_clusterSize = (DWORD)c;
        m.Put(0, row.bytes);
        const int count = (int)(row.bytes.size() / c);
        CFileRecord record;
        record.m_size = (ULONGLONG)count * c;
        CEntryReader reader(&m.volume);
        ASSERT_TRUE(reader.OpenAtCluster(record.m_size, 0, 0));
        CLzhFileType lzhType;
        EXPECT_EQ(lzhType.FindLastCluster(&m.doc, 0, &reader, &record, 0, count, nullptr, 0), row.expected);
    }
}

TEST_F(DocumentFileTypes, IdentifyAgreesWithTheReferenceIdentifiers)
{
    if (!HaveTools("fidentify file soffice lha"))
        GTEST_SKIP() << "fidentify, file, LibreOffice or lha missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && printf 'A letter to keep\\n' > note.txt && "
                      "soffice -env:UserInstallation=file://'" + dir.Path() +
                      "'/profile --headless --convert-to pdf note.txt >/dev/null 2>&1 && "
                      "seq 1 3000 > a.txt && lha a0q l0.lzh a.txt && lha a1q l1.lzh a.txt && lha a2q l2.lzh a.txt"),
              0);
    std::vector<std::string> files;
    for (const char* f : {"note.pdf", "l0.lzh", "l1.lzh", "l2.lzh"})
        files.push_back(dir.File(f));
    const std::string office = OfficeFixtureDir();
    for (const char* f : {"letter.doc", "sheet.xls", "slides.ppt", "big.xls", "hint.docx", "hint.xlsx", "hint.pptx",
                          "letter.docx", "sheet.xlsx", "slides.pptx"})
        if (!office.empty())
            files.push_back(office + "/" + f);
    for (const char* f : {"test_read_format_lha_header0.lzh", "test_read_format_lha_header2.lzh",
                          "test_read_format_lha_lh6.lzh"}) {
        std::string path = SharedFixturePath(std::string("real/lzh/") + f);
        if (!path.empty())
            files.push_back(path);
    }

    std::string command = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe identify";
    for (const std::string& file : files)
        command += " '" + file + "'";
    int status = 0;
    std::string out = Capture(command, &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::string> ours; // file -> extension
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        ASSERT_NE(c, std::string::npos) << line;
        ours[line.substr(0, a)] = line.substr(b + 1, c - b - 1);
    }
    ASSERT_EQ(ours.size(), files.size());

    // What file calls these formats. It tells zip-based Office documents by
    // their member names, as the scan does.
    const std::map<std::string, std::set<std::string>> mimeTypes = {
        {"application/pdf", {".PDF"}},
        {"application/x-lzh-compressed", {".LZH"}},
        {"application/msword", {".DOC"}},
        {"application/vnd.ms-excel", {".XLS"}},
        {"application/vnd.ms-powerpoint", {".PPT"}},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", {".DOCX", ".ZIP"}},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {".XLSX", ".ZIP"}},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", {".PPTX", ".ZIP"}},
    };
    int fidentifyKnew = 0, fileKnew = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string& extension = ours[file];
        std::string answer = Capture("fidentify '" + file + "'");
        std::string kind = answer.substr(answer.rfind(' ') + 1);
        while (!kind.empty() && kind.back() == '\n')
            kind.pop_back();
        if (kind != "unknown") {
            ++fidentifyKnew;
            std::string mine = extension.size() > 1 ? extension.substr(1) : extension;
            std::transform(mine.begin(), mine.end(), mine.begin(), ::tolower);
            // fidentify stops at the zip header of a package that does not
            // begin with the Office growth hint; the member names type it here.
            bool package = kind == "zip" && (mine == "docx" || mine == "xlsx" || mine == "pptx");
            EXPECT_TRUE(kind == mine || package) << "fidentify says " << kind << ", ours " << mine;
        }
        auto known = mimeTypes.find(MimeTypeOf(file));
        if (known != mimeTypes.end()) {
            ++fileKnew;
            EXPECT_TRUE(known->second.count(extension)) << known->first << " is " << extension;
        }
    }
    EXPECT_GE(fidentifyKnew, 4);
    EXPECT_GE(fileKnew, 4);
}

TEST(LhaHeadTests, MethodIdsAndHeaderStarts)
{
    struct Case {
        const char* id;
        bool known;
    } ids[] = {{"-lh0-", true}, {"-lh3-", true}, {"-lh5-", true}, {"-lzs-", true}, {"-lz5-", true},
               {"-lz4-", true}, {"-lh6-", false}, {"-lhd-", false}, {"-LH5-", false}, {"-lh5_", false}};
    for (const Case& c : ids) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsLhaMethodId((const BYTE*)c.id), c.known);
        std::string header = std::string(2, '\x20') + c.id + std::string(40, '\0');
        EXPECT_EQ(IsLhaHeaderStart((const BYTE*)header.data()), c.known);
    }
    std::string header = std::string(2, '\x20') + "-lh5-" + std::string(40, '\0');
    for (int level : {0, 1, 2, 3, 0x1A}) {
        SCOPED_TRACE(level);
        header[0] = '\x20';
        header[20] = (char)level;
        EXPECT_EQ(IsLhaHeaderStart((const BYTE*)header.data()), level <= 2);
        header[0] = '\x1A';
        EXPECT_TRUE(IsLhaHeaderStart((const BYTE*)header.data()));
    }
    EXPECT_FALSE(IsLhaMethodId(nullptr));
    EXPECT_FALSE(IsLhaHeaderStart(nullptr));
}
