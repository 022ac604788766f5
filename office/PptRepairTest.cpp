// The presentation repair: LibreOffice presentations damaged three ways are
// rebuilt or cut and salvaged, the outputs read back with LibreOffice,
// olefile, catppt, pngcheck and djpeg; the record cases on hand-made records.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "office/Ole2Reader.h"
#include "office/WordPptTestSupport.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/StructuredStorage.h"

#include <cstring>

using namespace wordppttest;

namespace {

struct DeckTexts {
    std::vector<std::vector<std::string>> slides, notes;
};

// The texts the fixture script wrote from LibreOffice's reading.
DeckTexts ReadDeckTexts(const std::string& path)
{
    DeckTexts t;
    std::istringstream in(ReadHostFile(path));
    std::string line;
    std::vector<std::string>* into = nullptr;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "slide ") == 0) {
            t.slides.emplace_back();
            into = &t.slides.back();
        } else if (line.compare(0, 6, "notes ") == 0) {
            t.notes.emplace_back();
            into = &t.notes.back();
        } else if (into && !line.empty()) {
            into->push_back(line);
        }
    }
    return t;
}

// The PNG and JPEG pictures of a Pictures stream, in order.
std::vector<std::string> StreamPictures(const std::string& stream)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at + 8 <= stream.size()) {
        DWORD word = ReadLe32((const BYTE*)stream.data() + at);
        DWORD length = ReadLe32((const BYTE*)stream.data() + at + 4);
        if (at + 8 + length > stream.size())
            break;
        if (word == 0xF01E6E00 || word == 0xF01D46A0)
            out.push_back(stream.substr(at + 8 + 17, length - 17));
        at += 8 + length;
    }
    return out;
}

std::string StreamBytes(const OleReading& r, const std::string& name)
{
    for (const OleStream& s : r.streams)
        if (s.path == name)
            return s.bytes;
    return std::string();
}

std::string Record(WORD versionInstance, WORD type, const std::string& data)
{
    std::string h(8, '\0');
    h[0] = (char)versionInstance;
    h[1] = (char)(versionInstance >> 8);
    h[2] = (char)type;
    h[3] = (char)(type >> 8);
    for (int b = 0; b < 4; ++b)
        h[4 + b] = (char)(data.size() >> (8 * b));
    return h + data;
}

std::string Utf16Text(const std::string& text)
{
    return Utf16(text);
}

std::string U32(DWORD v)
{
    std::string s(4, '\0');
    for (int b = 0; b < 4; ++b)
        s[b] = (char)(v >> (8 * b));
    return s;
}

// The offset of the last top-level record of type in a stream, or npos.
size_t LastTopLevel(const std::string& stream, WORD type)
{
    size_t at = 0, found = std::string::npos;
    while (at + 8 <= stream.size()) {
        const BYTE* h = (const BYTE*)stream.data() + at;
        if (ReadLe16(h + 2) == type)
            found = at;
        at += 8 + ReadLe32(h + 4);
    }
    return found;
}

// Repair outputs that must be there: the pictures, text boxes, notes and
// the embedded object of the LibreOffice presentation.
void CheckSalvage(const RepairRun& run, const std::string& dest, const std::string& stem, const OleReading& original,
                  const DeckTexts& texts, const std::string& documents)
{
    std::string folder = dest + "/" + stem;
    std::vector<std::string> pictures = StreamPictures(StreamBytes(original, "Pictures"));
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(ReadHostFile(folder + "/multimedia/graphics/Insert0.png"), pictures[0]);
    EXPECT_EQ(ReadHostFile(folder + "/multimedia/graphics/Insert1.jpg"), pictures[1]);
    EXPECT_EQ(pictures[0], ReadHostFile(documents + "/source1.png"));
    EXPECT_EQ(pictures[1], ReadHostFile(documents + "/source1.jpg"));
    EXPECT_EQ(RunTool("pngcheck -q '" + folder + "/multimedia/graphics/Insert0.png' >/dev/null 2>&1"), 0);
    EXPECT_EQ(RunTool("djpeg '" + folder + "/multimedia/graphics/Insert1.jpg' >/dev/null 2>&1"), 0);
    // The object's preview metafile, inflated.
    std::string emf = ReadHostFile(folder + "/multimedia/graphics/Insert2.emf");
    ASSERT_GE(emf.size(), 44u);
    EXPECT_EQ(emf.substr(40, 4), std::string(" EMF"));
    // One text-box file per slide, LibreOffice's texts of that slide.
    ASSERT_EQ(texts.slides.size(), 4u);
    for (size_t n = 0; n < texts.slides.size(); ++n)
        EXPECT_EQ(TextLines(ReadHostFile(folder + "/TextBox/TextBox" + std::to_string(n) + ".txt")), texts.slides[n])
            << n;
    // Notes containers from 0: the master's placeholders only (no file),
    // then one per slide; slide 3 has empty notes (no file).
    EXPECT_FALSE(run.Has(stem + "/Notes/Note0.txt"));
    for (size_t n = 0; n < texts.notes.size(); ++n) {
        std::string name = stem + "/Notes/Note" + std::to_string(n + 1) + ".txt";
        if (texts.notes[n].empty())
            EXPECT_FALSE(run.Has(name)) << name;
        else
            EXPECT_EQ(TextLines(ReadHostFile(dest + "/" + name)), texts.notes[n]) << name;
    }
    // The embedded object in a one-slide presentation of its own.
    std::string embedded = folder + "/EmbedFile/Insert0.ppt";
    TempDir read;
    OleReading e = ReadWithOlefile(read, embedded);
    ASSERT_TRUE(e.ok);
    std::string main = StreamBytes(original, "PowerPoint Document");
    size_t storage = LastTopLevel(main, 4113);
    ASSERT_NE(storage, std::string::npos);
    std::string record = main.substr(storage, 8 + ReadLe32((const BYTE*)main.data() + storage + 4));
    EXPECT_NE(StreamBytes(e, "PowerPoint Document").find(record), std::string::npos);
    EXPECT_EQ(StreamBytes(e, "Current User").size(), 53u);
    // Every file written is counted, and all lie below dest.
    EXPECT_EQ(run.written, std::to_string(run.files.size()));
}
}

TEST(PptRepair, DamagedLibreOfficePresentationsAreRebuiltOrCutAndSalvaged)
{
    if (!HaveLibreOffice() || !HaveTools("catppt pngcheck djpeg"))
        GTEST_SKIP() << "soffice, cjpeg, olefile, catppt, pngcheck or djpeg missing";
    std::string documents = Documents();
    ASSERT_FALSE(documents.empty());
    TempDir dir;
    const std::string deck = documents + "/deck.ppt";
    OleReading original = ReadWithOlefile(dir, deck);
    ASSERT_TRUE(original.ok);
    DeckTexts texts = ReadDeckTexts(documents + "/deck.texts");
    std::vector<std::string> opened;

    // Header zeroed: the scan road (1) takes the live directory, not the old
    // one LibreOffice leaves near the start, and rebuilds the presentation.
    // Directory sector overwritten: the header road fails over to the scan.
    struct Case {
        const char* damage;
        const char* code;
        const char* force;
    };
    const Case cases[] = {{"zero512", "1", ""}, {"directory", "6", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::string stem = std::string("deck-") + c.damage;
        std::string damaged = dir.File(stem + ".ppt");
        ASSERT_TRUE(Damage(deck, c.damage, damaged));
        EXPECT_EQ(Output(Docprobe() + " assess --task ppt '" + damaged + "'"), std::string(c.code) + "\n");
        std::string dest = dir.File("out-" + stem);
        RepairRun run = RunRepair("ppt", damaged, dest, c.force);
        EXPECT_EQ(run.result, "1") << run.text;
        ASSERT_TRUE(run.Has(stem + ".ppt")) << run.text;
        EXPECT_FALSE(run.Has("Repair_" + stem + ".ppt"));
        OleReading rebuilt = ReadWithOlefile(dir, dest + "/" + stem + ".ppt");
        ASSERT_TRUE(rebuilt.ok);
        EXPECT_EQ(StreamBytes(rebuilt, "PowerPoint Document"), StreamBytes(original, "PowerPoint Document"));
        EXPECT_EQ(StreamBytes(rebuilt, "Pictures"), StreamBytes(original, "Pictures"));
        EXPECT_EQ(Output("catppt '" + dest + "/" + stem + ".ppt'"), Output("catppt '" + deck + "'"));
        opened.push_back(dest + "/" + stem + ".ppt");
        CheckSalvage(run, dest, stem, original, texts, documents);
    }

    // A second edit appended and then damaged: the stream fails its check
    // and is cut back to the edit before.
    std::string main = StreamBytes(original, "PowerPoint Document");
    size_t slide = LastTopLevel(main, 1006), edit = LastTopLevel(main, 4085);
    ASSERT_NE(slide, std::string::npos);
    ASSERT_NE(edit, std::string::npos);
    ASSERT_EQ(edit + 36, main.size());
    std::string second = main.substr(slide, 8 + ReadLe32((const BYTE*)main.data() + slide + 4));
    std::string grown = main + second;
    grown += Record(0, 6002, U32((4u << 20) | 5u) + U32((DWORD)main.size()));
    std::string newEdit = main.substr(edit + 8, 28);
    memcpy(&newEdit[8], U32((DWORD)edit).data(), 4);
    memcpy(&newEdit[12], U32((DWORD)(grown.size() - 16)).data(), 4);
    size_t newEditAt = grown.size();
    grown += Record(0, 4085, newEdit);
    std::fill(grown.end() - 40, grown.end(), '\xAA');
    std::string user = StreamBytes(original, "Current User");
    ASSERT_GE(user.size(), 20u);
    memcpy(&user[16], U32((DWORD)newEditAt).data(), 4);
    std::string cut = dir.File("deck-cut.ppt");
    {
        ScopedDriveTable drives(dir.File("drives.txt"), "drive W type=3 folder=\"" + dir.Path() + "\"");
        IStorage* storage = nullptr;
        ASSERT_TRUE(COle2Reader::CreateDocfile(u"W:\\deck-cut.ppt", 1, &storage));
        std::string pictures = StreamBytes(original, "Pictures");
        EXPECT_TRUE(COle2Reader::WriteStream(storage, u"Current User", (const BYTE*)user.data(), (DWORD)user.size()));
        EXPECT_TRUE(COle2Reader::WriteStream(storage, u"Pictures", (const BYTE*)pictures.data(), (DWORD)pictures.size()));
        EXPECT_TRUE(COle2Reader::WriteStream(storage, u"PowerPoint Document", (const BYTE*)grown.data(),
                                             (DWORD)grown.size()));
        COle2Reader::ReleaseInterface(storage);
    }
    ASSERT_TRUE(FileExists(cut));
    EXPECT_EQ(Output(Docprobe() + " assess --task ppt '" + cut + "'"), "9\n");
    std::string dest = dir.File("out-cut");
    RepairRun run = RunRepair("ppt", cut, dest);
    EXPECT_FALSE(run.Has("deck-cut.ppt"));
    ASSERT_TRUE(run.Has("Repair_deck-cut.ppt")) << run.text;
    OleReading repaired = ReadWithOlefile(dir, dest + "/Repair_deck-cut.ppt");
    ASSERT_TRUE(repaired.ok);
    std::string kept = StreamBytes(repaired, "PowerPoint Document");
    EXPECT_EQ(kept.size(), main.size());
    std::string current = StreamBytes(repaired, "Current User");
    ASSERT_EQ(current.size(), 53u);
    EXPECT_EQ(ReadLe32((const BYTE*)current.data() + 16), (DWORD)edit);
    EXPECT_EQ(Output("catppt '" + dest + "/Repair_deck-cut.ppt'"), Output("catppt '" + deck + "'"));
    opened.push_back(dest + "/Repair_deck-cut.ppt");
    CheckSalvage(run, dest, "deck-cut", original, texts, documents);

    // LibreOffice opens the rebuilt and the cut presentations and reads the
    // original's texts from them.
    Convert(dir, "pdf", opened, dir.File("pdf"));
    Convert(dir, "fodp", opened, dir.File("fodp"));
    std::string expected = ReadHostFile(documents + "/deck.texts");
    for (const std::string& f : opened) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(FileExists(dir.File("pdf/" + BaseStem(f) + ".pdf")));
        std::string fodp = dir.File("fodp/" + BaseStem(f) + ".fodp");
        ASSERT_TRUE(FileExists(fodp));
        EXPECT_EQ(Output(FixtureScript() + " --texts '" + fodp + "' /dev/stdout"), expected);
    }
}

namespace {
std::string SlideList(const std::vector<std::string>& children)
{
    std::string body;
    for (const std::string& c : children)
        body += c;
    return Record(0x000F, 4080, body);
}

std::string Chars(const std::string& text)
{
    return Record(0, 4000, Utf16Text(text));
}

std::string TextType(DWORD type)
{
    return Record(0, 3999, U32(type));
}

std::string Persist()
{
    return Record(0, 1011, std::string(20, '\0'));
}
}

TEST(PptRepair, RecordPassesCoverTheDocumentSlideAndNotesCases)
{
    // Two document containers: the second's texts go to save1. Texts before
    // the first slide persist atom are slide 0; a 1,024-byte atom is left
    // out; a notes container without text leaves no file; a sound named
    // "..\..\x.wav" stays inside the folder.
    std::string first = Record(
        0x000F, 1000,
        SlideList({TextType(0), Chars("Before any slide"), Persist(), TextType(0), Chars("Title one"), TextType(1),
                   Chars("Body\rsecond"), TextType(4), Chars("Other"), TextType(3), Chars("Hidden"), Persist(),
                   TextType(0), Chars(std::string(512, 'L')), TextType(0), Chars("Kept")}));
    std::string sound = Record(0x000F, 2022,
                               Record(0, 4026, Utf16Text("..\\..\\x.wav")) + Record(0, 4026, Utf16Text("x")) +
                                   Record(0, 4026, Utf16Text("1")) + Record(0, 2023, "RIFFdata"));
    std::string media = Record(0, 4100, std::string(8, '\0'));
    std::string second = Record(0x000F, 1000,
                                SlideList({Persist(), TextType(6), Chars("Older title")}) +
                                    Record(0x000F, 2020, sound) +
                                    Record(0x000F, 1033,
                                           Record(0x000F, 4101, media + Record(0, 4026, Utf16Text("C:\\v.mpg"))) +
                                               Record(0x000F, 4112, media + Record(0, 4026, Utf16Text("a.wav")))));
    std::string emptyNotes = Record(0x000F, 1008, Record(0, 1009, std::string(8, '\0')));
    std::string bytes = std::string(512, '\0') + first + std::string(100, '\0') + second + emptyNotes;
    bytes.resize((bytes.size() + 511) / 512 * 512 + 512, '\0');
    MemoryRepair m(bytes);
    ASSERT_TRUE(m.Open());
    COle2Reader r;
    EXPECT_EQ(r.SalvagePowerPoint("X:\\", m.Record(), m.Reader()), 1);
    std::string folder = m.Dest() + "/mem";
    EXPECT_EQ(ReadHostFile(folder + "/Slide0.ppt"), "Before any slide\r\n");
    EXPECT_EQ(ReadHostFile(folder + "/Slide1.ppt"), "Title one\r\nBody\r\nsecond\r\n\t\tOther\r\n");
    EXPECT_EQ(ReadHostFile(folder + "/Slide2.ppt"), "Kept\r\n");
    EXPECT_EQ(ReadHostFile(folder + "/save1/Slide1.ppt"), "Older title\r\n");
    EXPECT_EQ(ReadHostFile(folder + "/save1/Multimedia/sound/.._.._x.wav"), "RIFFdata");
    EXPECT_EQ(ReadHostFile(folder + "/save1/Multimedia/mpg/link0.txt"), "C:\\v.mpg");
    EXPECT_EQ(ReadHostFile(folder + "/save1/Multimedia/sound/audiolink0.txt"), "a.wav");
    for (const std::string& f : m.AllFiles()) {
        EXPECT_EQ(f.compare(0, 9, "dest/mem/"), 0) << f;
        EXPECT_EQ(f.find("Note"), std::string::npos) << f;
    }
    EXPECT_EQ(r.FilesWritten(), (int)m.AllFiles().size());
}

TEST(PptRepair, EditOffsetsCurrentUserAndPersistPatch)
{
    // The 53-byte current-user record.
    BYTE user[64];
    DWORD length = 0;
    EXPECT_FALSE(COle2Reader::BuildCurrentUser(user, &length, 0, 5));
    ASSERT_TRUE(COle2Reader::BuildCurrentUser(user, &length, sizeof user, 0x1234));
    EXPECT_EQ(length, 53u);
    EXPECT_TRUE(COle2Reader::CheckCurrentUserStream(user, 53));
    EXPECT_EQ(ReadLe32(user + 16), 0x1234u);
    EXPECT_EQ(std::string((const char*)user + 28, 7), "Repaire");
    EXPECT_EQ(std::string((const char*)user + 39, 14), Utf16Text("Repaire"));

    std::string document = Record(0x000F, 1000, Record(0, 1001, std::string(40, '\0')));
    std::string edit = Record(0, 4085, std::string(28, '\0'));
    struct Case {
        const char* name;
        std::string stream;
        DWORD offset;
        bool inBuffer;
    };
    const Case cases[] = {
        {"edit after the document", document + Record(0, 6002, std::string(8, '\0')) + edit,
         (DWORD)(document.size() + 16), true},
        {"edit before the document", edit + document, 0, false},
        {"no document", edit, 0, false},
        // A last record of an unknown type reaching the end ends the walk.
        {"unknown last record", document + edit + Record(0, 0x7777, std::string(4, 'u')), (DWORD)document.size(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BYTE* p = (const BYTE*)c.stream.data();
        EXPECT_EQ(COle2Reader::FindUserEditOffset(p, (DWORD)c.stream.size()), c.offset);
        DWORD offset = 0;
        EXPECT_EQ(COle2Reader::FindUserEditOffsetInBuffer(&offset, p, (DWORD)c.stream.size()) != 0, c.inBuffer);
        if (c.inBuffer)
            EXPECT_EQ(offset, c.offset);
    }

    // The patch writes the offsets of the storage, the master and the slide,
    // and the directory's into the edit; a directory record too short for
    // them fails the walk and changes nothing.
    std::string master = Record(0x000F, 1016, Record(0, 1007, std::string(24, '\0')));
    std::string slide = Record(0x000F, 1006, Record(0, 1007, std::string(24, '\0')));
    std::string object = Record(0x0010, 4113, std::string(40, 'o'));
    std::string head = document + master + slide + object;
    for (size_t directoryLength : {20u, 12u}) {
        std::string s = head + Record(0, 6002, std::string(directoryLength, '\0')) + edit;
        std::string before = s;
        int result = COle2Reader::PatchPersistOffsets((BYTE*)&s[0], (DWORD)s.size());
        if (directoryLength < 20) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(s, before);
            continue;
        }
        EXPECT_EQ(result, 1);
        const BYTE* d = (const BYTE*)s.data() + head.size() + 8;
        EXPECT_EQ(ReadLe32(d + 8), (DWORD)(document.size() + master.size() + slide.size()));
        EXPECT_EQ(ReadLe32(d + 12), (DWORD)document.size());
        EXPECT_EQ(ReadLe32(d + 16), (DWORD)(document.size() + master.size()));
        EXPECT_EQ(ReadLe32((const BYTE*)s.data() + head.size() + 28 + 8 + 12), (DWORD)head.size());
    }
}

TEST(PptRepair, CutStreamStartsAtItsFirstDocumentAndNeedsARecord)
{
    // The first plausible record lies 37 bytes in, the document 28 bytes
    // later: the cut starts at the document and its persist directory and
    // edit offsets move with it.
    const DWORD a = 37, start = a + 28;
    std::string document = Record(0x000F, 1000, Record(0, 1001, std::string(40, '\0')));
    std::string directory = Record(0, 6002, U32(1u | (1u << 20)) + U32(start));
    std::string editData = std::string(8, '\0') + U32(0) + U32(start + (DWORD)document.size()) + std::string(12, '\0');
    std::string stream = std::string(a, '\xFF') + Record(0, 1011, std::string(20, '\0')) + document + directory +
                         Record(0, 4085, editData);
    MemoryRepair m("unused");
    COle2Reader r;
    EXPECT_EQ(r.RepairPptStream("X:\\", m.Record(), (BYTE*)&stream[0], (DWORD)stream.size()), 1);
    TempDir read;
    OleReading cut = ReadWithOlefile(read, m.Dest() + "/Repair_mem.ppt");
    ASSERT_TRUE(cut.ok);
    std::string kept = StreamBytes(cut, "PowerPoint Document");
    ASSERT_EQ(kept.size(), stream.size() - start);
    EXPECT_EQ(kept.substr(0, document.size()), document);
    const BYTE* k = (const BYTE*)kept.data();
    EXPECT_EQ(ReadLe32(k + document.size() + 12), 0u);
    EXPECT_EQ(ReadLe32(k + document.size() + directory.size() + 8 + 12), (DWORD)document.size());
    std::string current = StreamBytes(cut, "Current User");
    ASSERT_EQ(current.size(), 53u);
    EXPECT_EQ(ReadLe32((const BYTE*)current.data() + 16), (DWORD)(document.size() + directory.size()));
    // No plausible record: no file at all.
    std::string garbage(600, '\xFF');
    MemoryRepair none("unused");
    EXPECT_EQ(r.RepairPptStream("X:\\", none.Record(), (BYTE*)&garbage[0], (DWORD)garbage.size()), 0);
    EXPECT_TRUE(none.AllFiles().empty());
}

TEST(PptRepair, PictureRunsWritePngJpegAndInflatedMetafilesOnly)
{
    // A run of picture records on a block boundary: a PNG with a second id
    // and a WMF are passed over; the PNG, the JPEG and the metafile are
    // numbered together from 0.
    std::string png = "\x89PNG-data", jpeg = "\xFF\xD8\xFF-jpeg", metafile = "metafile bytes";
    std::string id(17, 'i');
    std::string deflated = std::string("\x01", 1) + std::string{(char)metafile.size(), 0, (char)~metafile.size(), (char)0xFF} +
                           metafile;
    std::string emf = std::string(16, 'u') + std::string(34, 'h') + "\x78\x01" + deflated;
    std::string run = Record(0x6E10, 0xF01E, id + "second id") + Record(0x2160, 0xF01B, id + "wmf") +
                      Record(0x6E00, 0xF01E, id + png) + Record(0x46A0, 0xF01D, id + jpeg) +
                      Record(0x3D40, 0xF01A, emf);
    std::string file = std::string(1024, '\0') + run + std::string(600, '\0');
    MemoryRepair m(file);
    ASSERT_TRUE(m.Open());
    COle2Reader r;
    SetDebugOutputCollect(true);
    EXPECT_EQ(r.SalvagePowerPoint("X:\\", m.Record(), m.Reader()), 1);
    std::string debug = TakeDebugOutput();
    SetDebugOutputCollect(false);
    std::string graphics = m.Dest() + "/mem/multimedia/graphics";
    EXPECT_EQ(ReadHostFile(graphics + "/Insert0.png"), png);
    EXPECT_EQ(ReadHostFile(graphics + "/Insert1.jpg"), jpeg);
    EXPECT_EQ(ReadHostFile(graphics + "/Insert2.emf"), metafile);
    EXPECT_EQ(m.AllFiles().size(), 3u);
    EXPECT_EQ(debug, "\n 14 byte allco LenDecomp\n Before free  lpDecomp");
}
