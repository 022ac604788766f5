// The raw salvage of a damaged presentation: pictures, the document
// containers' slide texts, sounds and media links, the texts of slides and
// notes, and one-slide presentations around the embedded objects.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/InflateReader.h"
#include "office/Ole2Reader.h"
#include "office/PptRecordWalk.h"
#include "office/SalvageScan.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/Files.h"
#include "platform/win32/StdioFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Record types as they stand in the second WORD of a record header. The readers compare them with
// Header::type, and the template builders and the signature table write them back out.
const WORD kDocument = 1000;
const WORD kSlide = 1006;
const WORD kNotes = 1008;
const WORD kSlidePersistAtom = 1011;
const WORD kExObjList = 1033;
const WORD kExObjListAtom = 1034;
const WORD kSound = 2022;
const WORD kSoundData = 2023;
const WORD kTextHeaderAtom = 3999;
const WORD kTextCharsAtom = 4000;
const WORD kTextBytesAtom = 4008;
const WORD kCString = 4026;
const WORD kExOleObjAtom = 4035;
const WORD kExEmbed = 4044;
const WORD kExEmbedAtom = 4045;
const WORD kSlideListWithText = 4080;
const WORD kExMediaAtom = 4100;
const WORD kExVideo = 4101;
const WORD kExWavAudioLink = 4112;
const WORD kExOleObjStg = 4113;
const WORD kClientTextbox = 0xF00D;

// The first four bytes of a picture record read as one little-endian DWORD, so version and
// instance sit in the low half and the type in the high half. 0xF01D46A0 is stored as A0 46 1D F0:
// type 0xF01D, version and instance 0x46A0.
const DWORD kJpegWord = 0xF01D46A0;
const DWORD kPngWord = 0xF01E6E00;
const DWORD kPng2Word = 0xF01E6E10;
const DWORD kWmfWord = 0xF01B2160;
const DWORD kEmfWord = 0xF01A3D40;
// 10 MiB, the limit for a picture's stored data and also for a metafile once it is inflated.
const DWORD kMaxPicture = 0xA00000;
// 64 MiB, header included. A larger claimed size is treated as a chance match of the signature
// rather than a record.
const ULONGLONG kMaxRecord = 0x4000000;

bool IsPictureWord(DWORD w)
{
    return w == kJpegWord || w == kPngWord || w == kPng2Word || w == kWmfWord || w == kEmfWord;
}

// The 8-byte header before each record. length counts only the data after it, so a record takes 8
// + length bytes; callers do that sum in 64 bits because a damaged length near 4 GiB would wrap a
// DWORD.
struct Header {
    WORD versionInstance;
    WORD type;
    DWORD length;
};

// Reads 8 bytes without a bounds check, so the caller must first know that p has them.
Header HeaderAt(const BYTE* p)
{
    return {ReadLe16(p), ReadLe16(p + 2), ReadLe32(p + 4)};
}

// Creates one level only, so parents have to be made first. The result is ignored, which lets a
// folder that already exists pass.
void MakeFolder(const CString& path)
{
    if (!path.IsEmpty())
        CreateDirectory(path.GetString(), nullptr);
}

CString Join(const char* folder, const char* name)
{
    return COle2Reader::MakeOutputPath(folder, name);
}

// The UTF-16 text of a string atom in the ANSI code page, at most 1,024 bytes.
std::string NarrowText(const BYTE* data, DWORD length)
{
    // An odd last byte is dropped: a length of 5 gives two characters.
    DWORD count = length / 2;
    std::vector<WCHAR> wide(count + 1, 0);
    for (DWORD i = 0; i < count; ++i)
        wide[i] = ReadLe16(data + 2 * i);
    char narrow[1025];
    narrow[0] = 0;
    COle2Reader::ToNarrow(wide.data(), (int)count, narrow, sizeof narrow);
    // The result ends at the first zero byte, so text behind an embedded null is lost. The zero
    // stored in narrow[0] above leaves an empty string if the conversion writes nothing.
    return narrow;
}

// Writes one text followed by a line end, even when the text is empty. With crAsLineEnd, "a\rb"
// comes out as "a\r\nb\r\n"; without it the inner CR stays a single byte. The files are opened in
// binary mode, so nothing else alters the line ends.
void PutText(FILE* file, const std::string& text, bool crAsLineEnd)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (crAsLineEnd && c == '\r')
            out += "\r\n";
        else
            out += c;
    }
    out += "\r\n";
    win_fwrite(out.data(), 1, out.size(), file);
}

// The save folder of the n-th document container.
CString SaveFolder(const char* folder, int n)
{
    // The first container, n = 0, writes straight into the folder; the second goes to save1, the
    // third to save2.
    if (n < 1)
        return CString(folder);
    char name[32];
    snprintf(name, sizeof name, "save%d", n);
    return Join(folder, name);
}

// The Multimedia\sub folder below the save folder, every level created.
CString MediaFolder(const char* folder, int n, const char* sub)
{
    CString save = SaveFolder(folder, n);
    MakeFolder(save);
    CString media = Join(save.GetString(), "Multimedia");
    MakeFolder(media);
    CString out = Join(media.GetString(), sub);
    MakeFolder(out);
    return out;
}

// Zero-filled atom of type with the given data length.
void PutAtom(std::vector<BYTE>& out, WORD versionInstance, WORD type, DWORD length)
{
    // Only the 8-byte header is appended here. The caller must grow the vector by length bytes
    // itself, or the next record will start inside this one's data.
    BYTE h[8];
    h[0] = (BYTE)versionInstance;
    h[1] = (BYTE)(versionInstance >> 8);
    h[2] = (BYTE)type;
    h[3] = (BYTE)(type >> 8);
    for (int b = 0; b < 4; ++b)
        h[4 + b] = (BYTE)(length >> (8 * b));
    out.insert(out.end(), h, h + 8);
}

// Overwrites four bytes in place, low byte first. The vector must already reach at + 4, since
// nothing is grown here.
void Put32(std::vector<BYTE>& out, size_t at, DWORD v)
{
    for (int b = 0; b < 4; ++b)
        out[at + b] = (BYTE)(v >> (8 * b));
}

void Put16(std::vector<BYTE>& out, size_t at, WORD v)
{
    out[at] = (BYTE)v;
    out[at + 1] = (BYTE)(v >> 8);
}

// A container of total length whose first child is an atom of firstType
// and firstLength, the rest filled with one string atom of blanks.
void PutContainer(std::vector<BYTE>& out, WORD versionInstance, WORD type, DWORD length, WORD firstType,
                  DWORD firstLength)
{
    // length is the size of the content without the container's own header. A length of 278 with
    // no first atom gives an 8-byte filler header and 270 bytes of blanks.
    PutAtom(out, versionInstance, type, length);
    size_t start = out.size();
    if (firstType) {
        PutAtom(out, 0, firstType, firstLength);
        out.resize(out.size() + firstLength, 0);
    }
    DWORD used = (DWORD)(out.size() - start);
    // A filler needs more than 8 bytes, as its header alone takes 8. With length 28 and a 20-byte
    // first atom, used is 28 and no filler follows, so that atom's data ends the container;
    // TemplateBody relies on this.
    if (length > used + 8) {
        DWORD filler = length - used - 8;
        PutAtom(out, 0, kCString, filler);
        out.resize(out.size() + filler, ' ');
        // An odd filler, such as the 275 bytes for a length of 283, ends in half a UTF-16 unit,
        // which is set to zero.
        if (filler % 2)
            out.back() = 0;
    }
    // Forces the content to exactly length bytes: a rest of up to 8 bytes becomes zeros, and
    // content that is too long is cut.
    out.resize(start + length, 0);
}

// The fixed records around an embedded object: the Document's own atom,
// and the body from the environment to the slide.
std::vector<BYTE> TemplateHead()
{
    std::vector<BYTE> head;
    // The length 1073 is provisional. WriteEmbeddedPresentation overwrites it at offset 4 once the
    // size of the object list is known.
    PutAtom(head, 0x000F, 1000, 1073);
    PutAtom(head, 0x0001, 1001, 40);
    // 56 is the two 8-byte headers plus the 40 data bytes of the second record, so that record's
    // data starts at offset 16. The offsets below count from the start of the stream: 16 and 20
    // hold the slide size, 24 and 28 the notes size.
    head.resize(56, 0);
    Put32(head, 16, 5760);
    Put32(head, 20, 4320);
    Put32(head, 24, 4320);
    Put32(head, 28, 5760);
    Put32(head, 32, 1);
    Put32(head, 36, 2);
    Put16(head, 48, 1);
    return head;
}

std::vector<BYTE> TemplateBody()
{
    std::vector<BYTE> body;
    PutContainer(body, 0x000F, 1010, 278, 0, 0);  // Environment
    PutContainer(body, 0x000F, 1035, 168, 0, 0);  // PPDrawingGroup
    // Master list: one SlidePersistAtom for persist id 3.
    PutContainer(body, 0x001F, kSlideListWithText, 28, kSlidePersistAtom, 20);
    // The SlidePersistAtom's 20 data bytes are the last ones in the vector, so size - 20 is its
    // first field, the persist id. This has to run before anything else is appended.
    Put32(body, body.size() - 20, 3);
    PutContainer(body, 0x000F, 2000, 283, 0, 0);  // List
    PutContainer(body, 0x000F, kSlideListWithText, 28, kSlidePersistAtom, 20);
    Put32(body, body.size() - 20, 4);
    // Data offset 12 of the same atom holds the slide id. It has to match the 256 that
    // TemplateTail stores as the last viewed slide.
    Put32(body, body.size() - 8, 256);
    // The Document container ends with this record. The master and the slide after it are
    // top-level records and do not count towards the Document's length.
    PutAtom(body, 0, 1002, 0);  // EndDocument
    PutContainer(body, 0x000F, 1016, 2204, 1007, 24);  // MainMaster
    PutContainer(body, 0x000F, kSlide, 356, 1007, 24);
    return body;
}

std::vector<BYTE> TemplateTail()
{
    std::vector<BYTE> tail;
    PutAtom(tail, 0, 6002, 20);
    tail.resize(tail.size() + 20, 0);
    // The low 20 bits hold the first persist id, the upper 12 the number of entries: 1 and 4 give
    // 0x00400001. The remaining 16 data bytes are the four stream offsets, left at zero here.
    Put32(tail, 8, 1u | (4u << 20));
    PutAtom(tail, 0, 4085, 28);
    tail.resize(tail.size() + 28, 0);
    // The persist directory takes 8 + 20 = 28 bytes and the edit atom's header another 8, so the
    // edit atom's data starts at 36.
    size_t edit = 28 + 8;
    Put32(tail, edit + 0, 256);
    Put16(tail, edit + 4, 0);
    tail[edit + 6] = 0;
    tail[edit + 7] = 3;
    Put32(tail, edit + 16, 1);
    // The next free persist id, one above the ids 1 to 4 in the directory. The field at edit + 16
    // names id 1 as the document.
    Put32(tail, edit + 20, 5);
    Put16(tail, edit + 24, 1);
    return tail;
}
}

// Reads picture records back to back from the reader's current position until the next 8 bytes are
// not a picture header. The reader is left where the run stopped, and the caller resumes its scan
// from there. The counter belongs to the caller, so file numbers carry on from one run to the
// next.
BOOL COle2Reader::WritePictures(const char* graphics, CEntryReader* reader, int* counter)
{
    if (!graphics || !reader || !counter)
        return FALSE;
    const ULONGLONG fileSize = reader->GetSize();
    for (;;) {
        BYTE h[8];
        if (reader->Read(h, 8) != 8)
            return TRUE;
        DWORD word = ReadLe32(h);
        DWORD length = ReadLe32(h + 4);
        if (!IsPictureWord(word) || length > 0xFFFFFF)
            return TRUE;
        if (length > kMaxPicture || length > fileSize)
            continue;
        std::vector<BYTE> data;
        data.resize((size_t)length + 2048, 0);
        DWORD got = (DWORD)reader->Read(data.data(), length);
        if (got < length)
            continue;
        char name[32];
        if (word == kPngWord || word == kJpegWord) {
            int k = (*counter)++;
            snprintf(name, sizeof name, word == kPngWord ? "Insert%d.png" : "Insert%d.jpg", k);
            CString path = Join(graphics, name);
            // A refused overwrite ends the whole run, not just this picture, and the number it
            // took is not given back.
            if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()))
                return TRUE;
            // The image follows a 16-byte id and one tag byte, so a record of 1000 data bytes
            // gives a file of 983. A record of 17 bytes or less leaves an empty file.
            if (length > 17)
                WriteOutputFile(path, data.data() + 17, length - 17, false);
            else
                WriteOutputFile(path, nullptr, 0, false);
        } else if (word == kEmfWord) {
            int k = (*counter)++;
            snprintf(name, sizeof name, "Insert%d.emf", k);
            CString path = Join(graphics, name);
            if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()))
                return TRUE;
            // The metafile follows a 16-byte id, a 34-byte header and the
            // 2-byte zlib header.
            DWORD size = 0;
            std::vector<BYTE> inflated;
            if (length > 52) {
                InflateReader counting;
                // The inflated size is not taken from the record but measured: this first pass
                // inflates without an output buffer just to count, and a second reader then fills
                // a buffer of that size.
                counting.SetResultMode(0);
                if (counting.OpenMemory(data.data() + 52, length - 52)) {
                    // Stops when the data ends or fails, or once the total exceeds kMaxPicture, so
                    // a small record cannot inflate without limit. A total above the limit then
                    // leads to an empty file below.
                    while (counting.GetTotalOut() <= kMaxPicture && counting.Inflate(nullptr, 65536) == 0) {
                    }
                    size = counting.GetTotalOut();
                }
            }
            char text[64];
            snprintf(text, sizeof text, "\n %u byte allco LenDecomp", (unsigned)size);
            OutputDebugStringA(text);
            if (size > 0 && size <= kMaxPicture) {
                inflated.resize((size_t)size + 2048);
                InflateReader reading;
                reading.SetResultMode(0);
                if (reading.OpenMemory(data.data() + 52, length - 52))
                    reading.Read(inflated.data(), (LONG)size);
                WriteOutputFile(path, inflated.data(), size, false);
            } else {
                WriteOutputFile(path, nullptr, 0, false);
            }
            OutputDebugStringA("\n Before free  lpDecomp");
        }
    }
}

// Walks the children of one slide list. A SlidePersistAtom starts the next slide, a text header
// sets the type for the texts after it, and the text atoms go to the current slide's file.
BOOL COle2Reader::WriteSlideTexts(const char* saveFolder, const BYTE* buffer, DWORD length)
{
    MakeFolder(CString(saveFolder));
    if (!buffer || length < 8 || HeaderAt(buffer).type != kSlideListWithText)
        return FALSE;
    // The record's own length is trusted only as far as the buffer reaches.
    const ULONGLONG end = std::min<ULONGLONG>(length, 8 + (ULONGLONG)HeaderAt(buffer).length);
    int slide = 0;
    DWORD textType = 0;
    FILE* file = nullptr;
    ULONGLONG at = 8;
    while (at + 8 <= end) {
        Header h = HeaderAt(buffer + at);
        int kind = PptRecordKind(buffer + at);
        if (kind != 1 && kind != 2)
            break;
        const BYTE* data = buffer + at + 8;
        ULONGLONG dataEnd = at + 8 + (ULONGLONG)h.length;
        if (h.type == kSlidePersistAtom) {
            ++slide;
            // Closing is all that happens here. The next file is opened by the slide's first text,
            // so a slide without text leaves no file. Text before the first persist atom goes to
            // Slide0.ppt.
            if (file) {
                win_fclose(file);
                file = nullptr;
            }
        } else if (h.type == kTextHeaderAtom && dataEnd <= end && h.length >= 4) {
            textType = ReadLe32(data);
        } else if ((h.type == kTextCharsAtom || h.type == kTextBytesAtom) && h.length <= 1023 && dataEnd <= end) {
            if (!file) {
                char name[32];
                snprintf(name, sizeof name, "Slide%d.ppt", slide);
                CString path = Join(saveFolder, name);
                if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()))
                    break;
                file = win_fopen(path.GetString(), "wb");
                if (!file)
                    break;
                ++m_written;
            }
            WriteTextAtom(file, (int)textType, buffer + at, h.type == kTextCharsAtom);
        }
        // Kind 1 is entered by moving past its header only, so its children come next in the same
        // loop; kind 2 is skipped whole.
        at += kind == 1 ? 8 : 8 + (ULONGLONG)h.length;
    }
    if (file)
        win_fclose(file);
    return TRUE;
}

// The text type selects the layout: bodies (1 and 5) get real line ends, titles (0 and 6) keep
// their CR bytes, and the other listed types are indented by two tabs. A type outside the list,
// such as 3, writes nothing.
void COle2Reader::WriteTextAtom(FILE* file, int textType, const BYTE* atom, bool wide)
{
    DWORD length = ReadLe32(atom + 4);
    std::string text = wide ? NarrowText(atom + 8, length) : std::string((const char*)atom + 8, length);
    switch (textType) {
    case 1:
    case 5:
        PutText(file, text, true);
        break;
    case 0:
    case 6:
        PutText(file, text, false);
        break;
    case 2:
    case 4:
    case 7:
    case 8:
        PutText(file, "\t\t" + text, false);
        break;
    default:
        break;
    }
}

BOOL COle2Reader::WriteSound(const char* soundFolder, const BYTE* buffer, DWORD length)
{
    MakeFolder(CString(soundFolder));
    if (!buffer || length < 8 || HeaderAt(buffer).type != kSound)
        return FALSE;
    const ULONGLONG end = std::min<ULONGLONG>(length, 8 + (ULONGLONG)HeaderAt(buffer).length);
    // CString name, CString, one or more CStrings, then SoundData.
    std::string name;
    int strings = 0;
    ULONGLONG at = 8;
    while (at + 8 <= end) {
        Header h = HeaderAt(buffer + at);
        ULONGLONG dataEnd = at + 8 + (ULONGLONG)h.length;
        // A child that runs past the record fails the whole sound, so a cut-off sound is not
        // written in part.
        if (dataEnd > end)
            return FALSE;
        if (h.type == kCString) {
            if (strings == 0)
                name = NarrowText(buffer + at + 8, h.length);
            ++strings;
        } else if (h.type == kSoundData && strings >= 3) {
            // At least three strings must come before the data, and the first of them is the file
            // name. Sound data met earlier ends in the failure branch below.
            CString path = Join(soundFolder, name.c_str());
            if (name.empty() || path.IsEmpty())
                return FALSE;
            return WriteOutputFile(path, buffer + at + 8, h.length);
        } else {
            return FALSE;
        }
        at = dataEnd;
    }
    return FALSE;
}

namespace {
// The CString after the ExMediaAtom of a media link record.
bool MediaLinkText(const BYTE* buffer, DWORD length, WORD type, std::string* text)
{
    // On failure *text stays untouched. The two headers take 16 bytes, so with 8 bytes of media
    // data the string's header is at offset 24 and its text at 32.
    if (!buffer || length < 8 || HeaderAt(buffer).type != type)
        return false;
    const ULONGLONG end = std::min<ULONGLONG>(length, 8 + (ULONGLONG)HeaderAt(buffer).length);
    if (16 > end)
        return false;
    Header media = HeaderAt(buffer + 8);
    ULONGLONG next = 16 + (ULONGLONG)media.length;
    if (media.type != kExMediaAtom || next + 8 > end)
        return false;
    Header s = HeaderAt(buffer + next);
    if (s.type != kCString || next + 8 + s.length > end)
        return false;
    *text = NarrowText(buffer + next + 8, s.length);
    return true;
}
}

BOOL COle2Reader::WriteAudioLink(const char* soundFolder, const BYTE* buffer, DWORD length, int counter)
{
    MakeFolder(CString(soundFolder));
    std::string text;
    if (!MediaLinkText(buffer, length, kExWavAudioLink, &text))
        return FALSE;
    char name[40];
    snprintf(name, sizeof name, "audiolink%d.txt", counter);
    return WriteOutputFile(Join(soundFolder, name), text.data(), text.size());
}

BOOL COle2Reader::WriteVideoLink(const char* mpgFolder, const BYTE* buffer, DWORD length, int counter)
{
    MakeFolder(CString(mpgFolder));
    std::string text;
    if (!MediaLinkText(buffer, length, kExVideo, &text))
        return FALSE;
    char name[40];
    snprintf(name, sizeof name, "link%d.txt", counter);
    return WriteOutputFile(Join(mpgFolder, name), text.data(), text.size());
}

// Hands the records of one document container to their writers; n selects the save folder. It also
// stores the object list that WriteEmbeddedPresentation needs later, so this must run before the
// embedded objects are handled.
BOOL COle2Reader::SalvageDocumentContainer(const char* folder, const BYTE* buffer, DWORD length, int n)
{
    if (!buffer || !folder)
        return FALSE;
    int video = 0, audio = 0, sound = 0;
    pptwalk::WalkPptRecords(buffer, length, 0, false, [&](DWORD at, WORD type, DWORD size, int) {
        const BYTE* record = buffer + at;
        // Cut to the end of the buffer, so a writer gets the readable part of a damaged record and
        // checks the rest itself.
        DWORD total = (DWORD)std::min<ULONGLONG>(8 + (ULONGLONG)size, length - at);
        switch (type) {
        case kExVideo:
            // The number advances even when the writer fails, so link files can have gaps in their
            // numbering.
            WriteVideoLink(MediaFolder(folder, n, "mpg").GetString(), record, total, video++);
            break;
        case kExWavAudioLink:
            WriteAudioLink(MediaFolder(folder, n, "sound").GetString(), record, total, audio++);
            break;
        case kSlideListWithText:
            WriteSlideTexts(SaveFolder(folder, n).GetString(), record, total);
            break;
        case kExObjList:
            // Each list found replaces the one before, so the last one met is the one used for the
            // embedded objects.
            m_objectList.assign(record, record + total);
            break;
        case kSound:
            WriteSound(MediaFolder(folder, n, "sound").GetString(), record, total);
            ++sound;
            break;
        default:
            break;
        }
        return pptwalk::Step::Default;
    });
    return TRUE;
}

void COle2Reader::WriteClientTextbox(FILE* file, const BYTE* buffer, DWORD length)
{
    if (!file || !buffer)
        return;
    // Skips the text box's own header; the records inside start at 8.
    ULONGLONG at = 8;
    while (at + 8 <= length) {
        Header h = HeaderAt(buffer + at);
        int kind = PptRecordKind(buffer + at);
        if (kind == 3 || kind == 4)
            break;
        ULONGLONG dataEnd = at + 8 + (ULONGLONG)h.length;
        if ((h.type == kTextCharsAtom || h.type == kTextBytesAtom) && dataEnd <= length && h.length <= 1023) {
            std::string text = h.type == kTextCharsAtom ? NarrowText(buffer + at + 8, h.length)
                                                        : std::string((const char*)buffer + at + 8, h.length);
            // Texts of at most one character are left out, so a box holding nothing but a
            // paragraph mark adds no line.
            if (text.size() > 1)
                PutText(file, text, true);
        }
        at += kind == 1 ? 8 : dataEnd - at;
    }
}

// Writes the text box texts of one slide or notes record into a single numbered file. The file is
// opened before it is known whether there is text, then removed if it stayed empty; only a file
// that is kept counts in m_written.
BOOL COle2Reader::WritePptTextFile(const char* folder, const char* sub, const char* prefix, const BYTE* buffer,
                                   DWORD length, int n)
{
    CString dir = Join(folder, sub);
    MakeFolder(dir);
    char name[48];
    snprintf(name, sizeof name, "%s%d.txt", prefix, n);
    CString path = Join(dir.GetString(), name);
    if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()))
        return FALSE;
    FILE* file = win_fopen(path.GetString(), "wb");
    if (!file)
        return FALSE;
    if (buffer)
        pptwalk::WalkPptRecords(buffer, length, 0, false, [&](DWORD at, WORD type, DWORD size, int kind) {
            // The low four bits of the first WORD are the record version, and 0xF marks a
            // container. This keeps chance matches of the type alone from being read as a text
            // box.
            if (type == kClientTextbox && (ReadLe16(buffer + at) & 0xF) == 0xF) {
                DWORD total = (DWORD)std::min<ULONGLONG>(8 + (ULONGLONG)size, length - at);
                WriteClientTextbox(file, buffer + at, total);
                return pptwalk::Step::Pass;
            }
            return kind == 3 ? pptwalk::Step::Enter : pptwalk::Step::Default;
        });
    // The position must be read before the file is closed. An error result of -1 is handled like
    // an empty file.
    LONGLONG size = win_ftell(file);
    win_fclose(file);
    if (size <= 0)
        win_remove(path.GetString());
    else
        ++m_written;
    return TRUE;
}

BOOL COle2Reader::WriteTextBoxText(const char* folder, const BYTE* buffer, DWORD length, int n)
{
    return WritePptTextFile(folder, "TextBox", "TextBox", buffer, length, n);
}

BOOL COle2Reader::WriteNotesText(const char* folder, const BYTE* buffer, DWORD length, int n)
{
    return WritePptTextFile(folder, "Notes", "Note", buffer, length, n);
}

BOOL COle2Reader::BuildObjectList(const BYTE* exEmbed, DWORD length, std::vector<BYTE>& out)
{
    out.clear();
    if (!exEmbed || length < 8)
        return FALSE;
    Header e = HeaderAt(exEmbed);
    ULONGLONG total = 8 + (ULONGLONG)e.length;
    // 16 bytes is the least that can hold the headers of the two child atoms read below.
    if (e.type != kExEmbed || total > length || e.length < 16)
        return FALSE;
    Header first = HeaderAt(exEmbed + 8);
    ULONGLONG second = 16 + (ULONGLONG)first.length;
    if (first.type != kExEmbedAtom || second + 8 > total)
        return FALSE;
    Header atom = HeaderAt(exEmbed + second);
    if (atom.type != kExOleObjAtom || atom.length < 12 || second + 8 + atom.length > total)
        return FALSE;
    // The object id is at data offset 8 of the ExOleObjAtom, which is why at least 12 data bytes
    // were required above.
    DWORD objectId = ReadLe32(exEmbed + second + 8 + 8);
    // The 12 extra bytes are the list atom, 8 of header and 4 of data. An ExEmbed record of 100
    // bytes gives a list length of 112 and 120 bytes in all.
    PutAtom(out, 0x000F, kExObjList, (DWORD)total + 12);
    PutAtom(out, 0x0000, kExObjListAtom, 4);
    out.resize(out.size() + 4, 0);
    Put32(out, out.size() - 4, objectId);
    out.insert(out.end(), exEmbed, exEmbed + total);
    return TRUE;
}

// Pairs the n-th object storage with the n-th ExEmbed record of the saved list, purely by
// position, and wraps both in a one-slide presentation. Without a saved list, or when the list
// holds fewer entries, it returns FALSE.
BOOL COle2Reader::WriteEmbeddedPresentation(const char* folder, const BYTE* buffer, DWORD length, int n)
{
    if (m_objectList.size() < 8 || !buffer || length <= 31)
        return FALSE;
    const BYTE* list = m_objectList.data();
    const ULONGLONG listEnd = std::min<ULONGLONG>(m_objectList.size(), 8 + (ULONGLONG)HeaderAt(list).length);
    ULONGLONG at = 8;
    int count = 0;
    const BYTE* taken = nullptr;
    DWORD takenLength = 0;
    while (at + 8 <= listEnd) {
        Header h = HeaderAt(list + at);
        ULONGLONG end = at + 8 + (ULONGLONG)h.length;
        if (h.type == kExObjListAtom) {
        } else if (h.type == kExEmbed) {
            if (count++ == n && end <= listEnd) {
                taken = list + at;
                takenLength = (DWORD)(end - at);
                break;
            }
        } else {
            // A record of another type before the wanted entry ends the search with failure.
            return FALSE;
        }
        at = end;
    }
    std::vector<BYTE> objects;
    if (!taken || !BuildObjectList(taken, takenLength, objects))
        return FALSE;
    std::vector<BYTE> stream = TemplateHead();
    // 1073 - 192 = 881 is the size of the Document's fixed children: 48 in the head, then 286,
    // 176, 36, 291, 36 and 8 in the body up to EndDocument. The object list is added because it
    // sits between them.
    Put32(stream, 4, (DWORD)(1073 + objects.size() - 192));
    stream.insert(stream.end(), objects.begin(), objects.end());
    std::vector<BYTE> body = TemplateBody();
    stream.insert(stream.end(), body.begin(), body.end());
    stream.insert(stream.end(), buffer, buffer + length);
    std::vector<BYTE> tail = TemplateTail();
    stream.insert(stream.end(), tail.begin(), tail.end());
    CString dir = Join(folder, "EmbedFile");
    MakeFolder(dir);
    char name[32];
    snprintf(name, sizeof name, "Insert%d.ppt", n);
    CString path = Join(dir.GetString(), name);
    // Runs once the stream is complete, because inserting anything afterwards would shift the
    // records and could move the buffer that the stream table points to.
    PatchPersistOffsets(stream.data(), (DWORD)stream.size());
    BYTE user[64];
    DWORD userLength = 0, offset = 0;
    std::vector<StreamOut> streams = {{u"PowerPoint Document", stream.data(), (DWORD)stream.size()}};
    // The Current User stream needs the offset of the edit atom in the finished stream. If either
    // step fails, the file is written with the main stream alone.
    if (FindUserEditOffsetInBuffer(&offset, stream.data(), (DWORD)stream.size()) &&
        BuildCurrentUser(user, &userLength, sizeof user, offset))
        streams.push_back({u"Current User", user, userLength});
    return WriteCompoundOutput(path, streams.data(), (int)streams.size(), true);
}

// Salvages in two stages: one walk over the file writes the pictures and notes where the record
// signatures occur, then four passes follow those finds in the order of the table. Returns 0 only
// for a null reader, and 1 even if nothing was recovered.
int COle2Reader::SalvagePowerPoint(const char* dest, const CFileRecord* record, CEntryReader* reader)
{
    if (!reader)
        return 0;
    // Drops the list of an earlier salvage, so its entries cannot be paired with this file's
    // objects.
    m_objectList.clear();
    std::string stem = GetOutputStem(record);
    CString folder = MakeOutputPath(dest, stem.c_str());
    if (folder.IsEmpty())
        return 1;
    MakeFolder(folder);
    const ULONGLONG fileSize = reader->GetSize();
    // One walk: pictures at 512-byte blocks that start with a picture
    // record as it goes, the record finds kept for the record passes.
    struct Pass {
        WORD versionInstance;
        WORD type;
        ULONGLONG minimum;
    };
    // The order matters: the Document pass fills m_objectList, which the last pass reads. The
    // minimum of 33 bytes agrees with WriteEmbeddedPresentation, which refuses 31 bytes or less.
    static const Pass passes[] = {
        {0x000F, kDocument, 8}, {0x000F, kSlide, 8}, {0x000F, kNotes, 8}, {0x0010, kExOleObjStg, 33}};
    BYTE signatures[4][4];
    salvagescan::Signature records[4];
    for (int p = 0; p < 4; ++p) {
        const Pass& pass = passes[p];
        // The signature is the first four bytes of the header in file order. For a Document,
        // 0x000F and 1000 give 0F 00 E8 03.
        signatures[p][0] = (BYTE)pass.versionInstance;
        signatures[p][1] = (BYTE)(pass.versionInstance >> 8);
        signatures[p][2] = (BYTE)pass.type;
        signatures[p][3] = (BYTE)(pass.type >> 8);
        records[p] = {signatures[p], 4};
    }
    salvagescan::CSignatureWalk walk(records, 4);
    int pictures = 0;
    CString graphics;
    walk.Walk(reader, fileSize, 0, 512, 8, [&](ULONGLONG at, const BYTE* block, size_t) -> ULONGLONG {
        if (!IsPictureWord(ReadLe32(block)) || ReadLe32(block + 4) >= fileSize)
            return at + 512;
        // The folders are created at the first picture, so a file without pictures gets none.
        if (graphics.IsEmpty()) {
            CString media = Join(folder.GetString(), "multimedia");
            MakeFolder(media);
            graphics = Join(media.GetString(), "graphics");
            MakeFolder(graphics);
        }
        reader->Seek(at);
        WritePictures(graphics.GetString(), reader, &pictures);
        ULONGLONG stopped = reader->GetPosition();
        // Resumes at the next 512-byte boundary after the run: a stop at 1300 gives 1536. The
        // maximum makes sure the walk moves on by at least one block.
        return std::max(at + 512, (stopped + 511) / 512 * 512);
    });
    // The record passes.
    for (int p = 0; p < 4; ++p) {
        const Pass& pass = passes[p];
        int n = 0;
        std::vector<BYTE> data;
        salvagescan::FollowHits(reader, fileSize, walk, (size_t)p, records[p], [&](ULONGLONG at) -> ULONGLONG {
            BYTE h[8];
            if (reader->ReadAt(h, at, 8) != 8)
                return at + 1;
            ULONGLONG total = 8 + (ULONGLONG)ReadLe32(h + 4);
            // Rejects a chance match by its claimed size. Such a hit does not advance n, so it
            // takes no file number.
            if (total > kMaxRecord || total < pass.minimum)
                return at + 1;
            // A record whose end is missing is still read up to the end of the file; the writers
            // get the number of bytes actually read.
            total = std::min<ULONGLONG>(total, fileSize - at);
            data.assign((size_t)total, 0);
            DWORD got = (DWORD)reader->ReadAt(data.data(), at, (size_t)total);
            switch (p) {
            case 0: SalvageDocumentContainer(folder.GetString(), data.data(), got, n); break;
            case 1: WriteTextBoxText(folder.GetString(), data.data(), got, n); break;
            case 2: WriteNotesText(folder.GetString(), data.data(), got, n); break;
            default: WriteEmbeddedPresentation(folder.GetString(), data.data(), got, n); break;
            }
            // Counts the record even if its writer failed, so that later object storages keep
            // their place against the ExEmbed entries.
            ++n;
            // Moves on by one byte instead of skipping the record, so a signature inside it is
            // still found.
            return at + 1;
        });
    }
    return 1;
}
