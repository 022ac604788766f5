// The address-book walks over books written by make-address-books.py from
// the layouts the reader follows (no real program's files), the data length
// the recogniser asks for, and the export text read back by Python's csv
// module.
#include "mail/stores/AddressBookReader.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeTestSupport.h"
#include "platform/win32/CodePage.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {

// Owns a memory medium holding the bytes of one book and a reader opened on them from byte 0, so a
// test hands over plain bytes and gets what CAddressBookReader reads from.
class BookOnMedium {
public:
    // The division rounds down, so the + 2 covers a partial last block and leaves spare room:
    // 3,300 bytes give 6 + 2 = 8 blocks, and an empty text still gives 2.
    explicit BookOnMedium(const std::string& bytes) : m_medium(bytes.size() / 512 + 2)
    {
        m_medium.Put(0, bytes);
        m_reader.SetVolume(&m_medium.volume);
        m_opened = m_reader.OpenAtCluster(bytes.size(), -1, 0);
        m_reader.m_clip = TRUE;
    }
    CEntryReader* Reader() { return &m_reader; }
    bool Opened() const { return m_opened; }

private:
    // Declared before the reader, which holds a pointer to its volume, so it is destroyed after
    // it.
    MemoryMedium m_medium;
    CEntryReader m_reader;
    bool m_opened = false;
};

// Counts the calls of the two hooks, so a test can compare them with the records kept and see how
// often the limit was reported.
class CountingReader : public CAddressBookReader {
public:
    void ShowRecord(const AddressRecord&) override { ++shown; }
    void OnRecordsRefused() override { ++refused; }
    int shown = 0;
    int refused = 0;
};

using Row = std::vector<std::string>;

// Rows as UTF-8: name, e-mail, telephone B, telephone A.
std::vector<Row> Rows(const std::vector<AddressRecord>& records)
{
    std::vector<Row> rows;
    for (const AddressRecord& r : records)
        rows.push_back({AnsiToUtf8(r.name), AnsiToUtf8(r.email), AnsiToUtf8(r.phoneB), AnsiToUtf8(r.phoneA)});
    return rows;
}

std::vector<Row> ExpectedRows(const std::string& path)
{
    std::vector<Row> rows;
    std::istringstream in(ReadHostFile(path));
    std::string line;
    while (std::getline(in, line)) {
        Row row;
        std::istringstream f(line);
        std::string field;
        while (std::getline(f, field, '\t'))
            row.push_back(field);
        // getline yields no field behind a final tab, so a row with empty telephones comes out
        // short: "a\tb\t\t" gives three fields. Rows gives four, so the row is filled up before
        // the two are compared.
        row.resize(4);
        rows.push_back(row);
    }
    return rows;
}

class AddressBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test reads books that
        // were not written.
        ASSERT_EQ(RunTool("python3 '" CORVESSA_SOURCE_DIR "/mail/stores/make-address-books.py' '" + dir.Path() + "'"),
                  0);
    }
    TempDir dir;
};

} // namespace

TEST_F(AddressBooks, EveryLayoutListsItsRecords)
{
    const struct {
        const char* file;
        const char* name; // the found file's name
        int kind;
    } cases[] = {
        {"book.wab", "BOOK.WAB", ADDRESS_BOOK_WAB},
        {"book.na2", "book.na2", ADDRESS_BOOK_NA2},
        {"address.txt", "My ADDRESS list.txt", ADDRESS_BOOK_TEXT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        BookOnMedium book(ReadHostFile(dir.File(c.file)));
        ASSERT_TRUE(book.Opened());
        EXPECT_EQ(CAddressBookReader::DetectKind(book.Reader(), c.name), c.kind);
        CountingReader reader;
        reader.ReadAddresses(book.Reader(), c.kind);
        EXPECT_EQ(Rows(reader.Records()), ExpectedRows(dir.File(std::string(c.file) + ".expect.tsv")));
        EXPECT_EQ(reader.shown, (int)reader.Records().size());
        EXPECT_EQ(reader.refused, 0);
    }
    // A text file is a book only by its name.
    BookOnMedium text(ReadHostFile(dir.File("address.txt")));
    EXPECT_EQ(CAddressBookReader::DetectKind(text.Reader(), "notes.txt"), ADDRESS_BOOK_NONE);
}

TEST(AddressBookLength, WabDataLengthIsTheLastRecordOffset)
{
    // The signature, then the table from 2,224: offsets 3,000, 3,100 and
    // 3,200, each followed by a word the walk skips, and the zero.
    std::string bytes("\x9C\xCB\xCB\x8D\x13\x75\xD2", 7);
    bytes.resize(CAddressBookReader::kWabTableStart, '\0');
    // Four pairs of 4-byte words, 32 bytes in all, written low byte first. The zero is followed by
    // its filler word too.
    for (DWORD v : {3000u, 3100u, 3200u, 0u})
        for (DWORD w : {v, 0xFFFFu})
            for (int i = 0; i < 4; ++i)
                bytes += (char)(w >> (8 * i));
    // Makes the file reach past the last offset, so the expected 3,200 cannot be mistaken for the
    // file size of 3,300.
    bytes.resize(3300, 'r');
    BookOnMedium book(bytes);
    // Starts at a value neither outcome uses, which shows that the call sets it.
    int complete = -1;
    EXPECT_EQ(GetWabDataLength(book.Reader(), &complete), 3200u);
    EXPECT_EQ(complete, 1);
    // A table cut before its zero is not measured.
    BookOnMedium cut(bytes.substr(0, CAddressBookReader::kWabTableStart + 20));
    // 20 bytes of table hold two whole pairs (16 bytes) and the third offset, so the walk runs out
    // before it meets the zero.
    EXPECT_EQ(GetWabDataLength(cut.Reader(), &complete), 0u);
    EXPECT_EQ(complete, 0);
    EXPECT_EQ(GetWabDataLength(nullptr, &complete), 0u);
}

TEST_F(AddressBooks, TextLinesFieldsAndTheRecordLimit)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<Row> rows;
    } cases[] = {
        {"LF only: the character in front of it is cut", "ab: cd@e.f\nxy: zz@e.f\n", {{"ab", "cd@e.", "", ""}, {"xy", "zz@e.", "", ""}}},
        {"an empty line ends the walk", "a: b@c.d\r\n\r\ne: f@g.h\r\n", {{"a", "b@c.d", "", ""}}},
        {"no line end: nothing", "a: b@c.d", {}},
        {"a line longer than 1,025 characters: nothing", std::string(1100, 'n') + ": x@y.z\r\n", {}},
        {"values cut at their fields", std::string(300, 'n') + ": " + std::string(300, 'm') + "\r\n",
         {{std::string(255, 'n'), std::string(255, 'm'), "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookOnMedium book(c.text);
        CountingReader reader;
        reader.ReadAddresses(book.Reader(), ADDRESS_BOOK_TEXT);
        EXPECT_EQ(Rows(reader.Records()), c.rows);
    }
    // At 20,000 records the next is refused once and the walk stops.
    std::string many;
    // Five lines beyond the limit: a walk that went on after the first refusal would count 5
    // refusals instead of 1.
    for (int i = 0; i < 20005; ++i)
        many += "n" + std::to_string(i) + ": a" + std::to_string(i) + "@b.c\r\n";
    BookOnMedium book(many);
    CountingReader reader;
    reader.ReadAddresses(book.Reader(), ADDRESS_BOOK_TEXT);
    EXPECT_EQ(reader.Records().size(), CAddressBookReader::kRecordLimit);
    EXPECT_EQ(reader.shown, 20000);
    EXPECT_EQ(reader.refused, 1);
    // Numbering starts at 0, so the 20,000th record is a19999: the first records are kept and the
    // later ones dropped.
    EXPECT_STREQ(reader.Records().back().email, "a19999@b.c");
}

TEST_F(AddressBooks, CsvTextReadBackByPython)
{
    BookOnMedium book(ReadHostFile(dir.File("address.txt")));
    CountingReader reader;
    reader.ReadAddresses(book.Reader(), ADDRESS_BOOK_TEXT);
    const std::string csv = AddressBookCsvText(reader.Records());
    // Fields without a comma, quote or line end stay as they are.
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "Taro,taro@example.jp,,\n");
    ASSERT_TRUE(WriteHostFile(dir.File("out.csv"), csv));
    // Python opens the file with newline="" so that its csv module sees the line ends unchanged,
    // decodes it as code page 932, and writes tab-separated UTF-8, the form ExpectedRows reads.
    ASSERT_EQ(RunTool("python3 -c 'import csv,sys\n"
                      "rows=list(csv.reader(open(sys.argv[1],newline=\"\",encoding=\"cp932\")))\n"
                      "open(sys.argv[2],\"w\",encoding=\"utf-8\").write(\"\".join(\"\\t\".join(r)+\"\\n\" for r in rows))' '" +
                      dir.File("out.csv") + "' '" + dir.File("out.tsv") + "'"),
              0);
    EXPECT_EQ(ExpectedRows(dir.File("out.tsv")), Rows(reader.Records()));
    // The comparison above shows that the export loses nothing the reader found; this one ties it
    // to the generator's own list, so an error in the reading would show as well.
    EXPECT_EQ(ExpectedRows(dir.File("out.tsv")), ExpectedRows(dir.File("address.txt.expect.tsv")));
}
