// The file-type registry: the ordered recognisers of the lost-data scan (the
// built-in main list, then one recogniser per user-defined format), one
// found-file list per type, and the naming rule for found files. The
// document holds one and reaches it through IFileTypeRegistry.
#pragma once

#include "engine/DocumentServices.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeBase.h"

#include <array>
#include <bitset>
#include <memory>
#include <mutex>
#include <vector>

class CCustomFileType;
class CCustomFormatList;

// Scan modes of the document's m_recoveryKind that change what is asked.
const DWORD SCAN_MODE_EMAIL = 3;
const DWORD SCAN_MODE_INDEX_DAT = 4;

class CFileTypeRegistry : public IFileTypeRegistry {
public:
    CFileTypeRegistry();
    ~CFileTypeRegistry() override;
    CFileTypeRegistry(const CFileTypeRegistry&) = delete;
    CFileTypeRegistry& operator=(const CFileTypeRegistry&) = delete;

    // The main list's types, with empty found lists.
    void LoadBuiltinTypes();
    void ClearFoundLists() override;
    // Brings the user-defined types in line with the document's format list
    // when it changed; 0 when memory ran out (the user-defined types are then
    // dropped). Every rebuild empties the found lists.
    int RebuildTypeList(const CCorvessaDoc& doc);
    // -1 when the rebuild failed.
    int GetBuiltinCount(const CCorvessaDoc& doc) const override;
    int GetCount() const { return (int)m_types.size(); }
    int GetTypeCount() const override { return GetCount(); }
    // In scan mode 4 the INDEX.DAT recogniser whatever the index; null out
    // of range otherwise.
    CFileTypeBase* GetType(const CCorvessaDoc* doc, int index) const;
    const char* GetTypeName(const CCorvessaDoc& doc, int index) const override;
    CFileRecordList* GetFoundList(int index) override;
    int GetTypeDate(int index, SYSTEMTIME* out) const;
    int HasFoundFiles() const override;
    // False for a type of fixed sizes, and when the last detection's size
    // was a zero-run guess.
    bool MeasuresSize(int index) const override;

    // The type index whose recogniser accepts the header, or -1; in scan
    // mode 3 an e-mail list index, in scan mode 4 0 for INDEX.DAT. size
    // receives the length (0: the default applies), name (1,024 bytes or
    // null) a name for the find, or stays empty.
    int DetectFileType(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                       DWORD* size, int measure, char* name);
    int DetectFileType(CCorvessaDoc& document, CEntryReader* reader, ULONGLONG sector, const BYTE* data,
                       ULONGLONG& size, int measure, char* name, size_t nameSize) override;
    // Asks the one type at index (enabled or not, no rebuild); 1 on a match,
    // with the name made a lost-file name.
    int MatchTypeAt(int index, CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                    const BYTE* header, DWORD* size, int measure, char* name);
    int MatchTypeAt(int type, CCorvessaDoc& document, CEntryReader& reader, BYTE* data) override;

    // The naming rule: a usable proposed name is kept (leading blanks
    // removed), any other becomes "#<cluster><extension>"; 0 without a name
    // buffer, a document or a proposal.
    int MakeLostFileName(CCorvessaDoc* doc, char* name, DWORD sectorLow, DWORD sectorHigh, int index) const;
    // True when everything before the name's last dot is dots (and for "").
    static bool IsDotsOnly(const char* name);
    // The basic-list index of the first recogniser that knows the header
    // (512 bytes), or -1.
    static int MatchBasicTypes(CCorvessaDoc* doc, const BYTE* header);
    // Characters of a double-byte text (a double-byte character counts once).
    static int CountMultiByteChars(const char* text);
    // With false the main list is asked whole at every unit, as the
    // leading-byte index must answer alike.
    void UseLeadingByteIndex(bool use) { m_useLeadingBytes = use; }

private:
    std::vector<CFileTypeBase*> m_types;
    std::vector<std::unique_ptr<CCustomFileType>> m_customTypes;
    std::vector<std::unique_ptr<CFileRecordList>> m_foundLists;
    int m_firstCustomIndex = -1;
    int m_builtinCount = 0;
    // A built-in type's leading bytes at an offset past the first.
    struct LeadingTest {
        int offset = 0;
        std::bitset<256> bytes;
        int pair = -1; // the type's signature pair in m_signaturePairs
    };
    // Per first byte of a header, the built-in types to ask, in list order:
    // those whose leading bytes hold it, those whose leading bytes stand
    // further on (with their test), and those that give none.
    std::vector<int> m_builtinsByLeadingByte[256];
    std::vector<LeadingTest> m_leadingTests;
    std::vector<std::array<BYTE, 2>> m_signaturePairs;
    std::once_flag m_leadingIndexOnce;
    bool m_leadingIndexBuilt = false;
    bool m_useLeadingBytes = true;
    bool BuildLeadingByteIndex();
};

// The document's user-format list, or null when none was registered.
CCustomFormatList* GetCustomFormatList(const CCorvessaDoc& doc);
