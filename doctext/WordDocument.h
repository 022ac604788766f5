// The Word reader: the state of one document being converted (file access,
// compound-file streams, text blocks, note positions) and the document
// opening by kind. One object per conversion.
#pragma once

#include "doctext/WordOptions.h"
#include "doctext/WordPictureData.h"
#include "doctext/WordProperties.h"
#include "doctext/WordSummary.h"
#include "engine/RecoveredFile.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <vector>

// Version codes.
const int WORD_VERSION_NONE = -1;
const int WORD_VERSION_DOS = 0;
const int WORD_VERSION_WIN1 = 1;
const int WORD_VERSION_WIN2 = 2;
const int WORD_VERSION_MAC4 = 4;
const int WORD_VERSION_MAC5 = 5;
const int WORD_VERSION_6 = 6;
const int WORD_VERSION_7 = 7;
const int WORD_VERSION_8 = 8;

// Kind codes of the recognition.
const int WORD_KIND_NONE = -1;
const int WORD_KIND_DOS = 0;
const int WORD_KIND_WIN12 = 2;
const int WORD_KIND_MAC45 = 5;
const int WORD_KIND_COMPOUND = 6;

// Text parts in file order.
enum { WORD_PART_MAIN, WORD_PART_FOOTNOTES, WORD_PART_HEADERS, WORD_PART_MACROS, WORD_PART_ANNOTATIONS,
       WORD_PART_ENDNOTES, WORD_PART_TEXTBOXES, WORD_PART_HEADER_TEXTBOXES, WORD_PART_COUNT };

// The version code of a header (the first bytes of the file, or of the
// "WordDocument" stream); sets *oldMac for Macintosh files.
int WordVersionFromHeader(const BYTE* header, bool* oldMac);

// Reads count bytes at offset, all or nothing.
bool ReadFileAt(void* buffer, size_t count, LONGLONG offset, CRecoveredFile* file);

struct WordStream {
    DWORD firstBlock = 0;
    DWORD size = 0;
};

struct WordStreams {
    WordStream wordDocument, data, table0, table1, summary, docSummary;
    bool workbook = false;
};

struct TextBlock {
    LONGLONG fileOffset = 0;
    LONGLONG streamOffset = 0;
    DWORD length = 0;
    bool wide = false;
    WORD pieceProperty = 0;
};

class CWordDocument {
public:
    CWordDocument(CRecoveredFile* file, LONGLONG size, const WordOptions& options = GetWordOptions())
        : m_file(file), m_size(size), m_options(options)
    {
        m_pictures.SetFile(file);
    }

    // Recognition and opening; the version code or -1.
    int DetectDocumentKind();
    // Signatures of kinds that are recognised but never opened.
    bool IsRtfFile();
    bool IsWordPerfectFile();
    int Open();
    int Version() const { return m_version; }
    bool OldMac() const { return m_oldMac; }

    // Compound file.
    bool OpenCompound();
    bool ReadStreamAt(const WordStream& s, void* buffer, DWORD offset, DWORD count);
    bool ReadWholeStream(const WordStream& s, std::vector<BYTE>& out);
    // File offset of a stream byte (big blocks); -1 when outside its chain.
    LONGLONG StreamByteToFile(const WordStream& s, DWORD offset);

    // Text blocks.
    bool AddTextBlock(const TextBlock& b);
    bool AddStreamTextBlocks(DWORD streamOffset, DWORD chars, bool wide, WORD property);
    bool ReadPieceTable(const std::vector<BYTE>& table, bool version8);
    void SplitTextBlocks(const DWORD counts[WORD_PART_COUNT], bool roundUp);
    // Next character of a list (main, footnotes, endnotes, text boxes,
    // header text boxes: 0..4) or -1.
    int ReadListChar(int list, LONGLONG* fileOffset, LONGLONG* streamOffset, WORD* property);
    bool ListHasText(int part);
    LONGLONG CpToFileOffset(DWORD cp) const;
    int NoteKind(LONGLONG fileOffset) const;
    // The modifiers a piece property stands for: none for 0, a stored group
    // for an odd value, one modifier (code, value) in scratch for an even one.
    const BYTE* GetPropertyGroup(WORD property, BYTE scratch[2], size_t* length) const;
    // The row result of a piece's modifiers (0 when it has none).
    int InterpretPieceProperty(WORD property) const;

    // The picture data list (built at the opening for output kinds that
    // show pictures, when the document says it has some).
    CWordPictureData& Pictures() { return m_pictures; }
    bool AddStreamDataBlocks(const WordStream& s, DWORD offset, DWORD count);
    void ReadPictureBlocks();

    // Fields of the header.
    DWORD PartLength(int part) const { return m_counts[part]; }
    WORD Identifier() const { return m_ident; }
    WORD Flags() const { return m_flags; }
    WORD Language() const { return m_language; }
    const std::vector<BYTE>& Header() const { return m_header; }
    const WordStreams& Streams() const { return m_streams; }
    const std::vector<TextBlock>& Part(int part) const { return m_parts[part]; }
    const std::vector<BYTE>& TableStream() const { return m_table; }

    // Formatting (read at the opening; missing tables leave them empty).
    void ReadDocumentProperties();
    int DefaultTabWidth() const { return m_defaultTab > 0 ? m_defaultTab : 50; }
    // The paragraph entry that starts at a file offset, or null.
    const ParagraphInfo* ParagraphAt(LONGLONG fileOffset) const;
    const std::vector<RowInfo>& Rows() const { return m_rows; }
    const std::vector<SectionInfo>& Sections() const { return m_sections; }
    void GetStyleParagraph(int style, ParagraphInfo& out) const;
    void GetStyleFont(int style, FontInfo& out) const;
    // The next number of a list item (0 for none).
    unsigned NextListNumber(int counter, const ParagraphInfo& p);
    const ListLevel* FindListLevel(int overrideNumber, int level) const;
    LONGLONG StreamToFileOffset(LONGLONG streamOffset) const;
    const WordSummary& Summary() const { return m_summary; }

private:
    bool OpenDos();
    bool OpenWin12();
    bool OpenMac45();
    bool OpenWord6Up();
    bool BuildWordChain();
    bool ReadNotePositions();
    void ReadProperties12();
    void ReadPropertiesDos();
    void AddParagraphInfo(const ParagraphInfo& p);
    bool StartsWithBytes(const void* bytes, size_t count);
    DWORD ReadLe32At(LONGLONG offset);
    static int PartOfList(int list);

    CRecoveredFile* m_file;
    LONGLONG m_size;
    WordOptions m_options;
    CWordPictureData m_pictures;
    int m_version = WORD_VERSION_NONE;
    bool m_oldMac = false;
    WORD m_ident = 0;
    WORD m_flags = 0;
    WORD m_language = 0;
    std::vector<BYTE> m_header;
    std::vector<BYTE> m_table;

    // Compound structures.
    std::vector<DWORD> m_depot;
    std::vector<DWORD> m_smallDepot;
    std::vector<DWORD> m_smallBlocks;
    std::vector<DWORD> m_wordChain; // blocks of "WordDocument", built on first use
    std::map<DWORD, std::vector<DWORD>> m_chains; // big-block chains by first block
    const std::vector<DWORD>* ChainOf(const WordStream& s);
    WordStreams m_streams;

    // Text.
    DWORD m_counts[WORD_PART_COUNT] = {};
    std::vector<TextBlock> m_blocks;
    std::vector<TextBlock> m_parts[WORD_PART_COUNT];
    std::vector<std::vector<BYTE>> m_propertyGroups;
    std::vector<LONGLONG> m_footnotes, m_endnotes;
    mutable std::vector<std::pair<ULONGLONG, const TextBlock*>> m_cpStarts;
    mutable std::vector<const TextBlock*> m_byStream;
    bool m_footnoteTable = false, m_endnoteTable = false;

    // Formatting.
    WordStyleSheet m_styles;
    std::vector<ParagraphInfo> m_paragraphs; // sorted by file offset
    mutable size_t m_paragraphHint = 0;
    mutable LONGLONG m_lastLookup = -1;
    std::vector<SectionInfo> m_sections;
    std::vector<RowInfo> m_rows;
    std::vector<DWORD> m_overrideIds;
    std::vector<ListLevel> m_listLevels;
    std::map<std::pair<int, int>, unsigned> m_listCounters;
    int m_lastCounter = 0;
    unsigned m_number = 0;
    int m_defaultTab = 36000;
    WordSummary m_summary;

    // Reading state.
    int m_readList = -1;
    size_t m_readBlock = 0;
    DWORD m_bufferOffset = 0;
    DWORD m_bufferPos = 0;
    DWORD m_bufferLength = 0;
    BYTE m_buffer[512] = {};
};
