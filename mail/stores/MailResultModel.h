// What the mail-store scans find: message records, folders, attachment
// references and the 24-byte store entry lists, in growable arrays of
// fixed-size elements kept in blocks so element addresses stay valid.
#pragma once

#include "engine/DocumentServices.h"
#include "mail/stores/MailMessageRecord.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <unordered_map>
#include <vector>

// newSize 0 frees the block (null); a larger size gives a zero-filled block
// holding the old bytes (the old one freed); otherwise the block itself.
// Null when memory ran out (the old block is then untouched).
void* ReallocZeroed(void* block, size_t oldSize, size_t newSize);

// Elements of one size in blocks of perBlock elements; the block table
// grows by perBlock pointers. Adding raises the memory exception on failure.
class CBlockArray {
public:
    static constexpr int kPerBlock = 512;

    explicit CBlockArray(int elementSize, int perBlock = kPerBlock);
    ~CBlockArray();
    CBlockArray(const CBlockArray&) = delete;
    CBlockArray& operator=(const CBlockArray&) = delete;

    int AddElement(const void* element);
    // Copies only the first used bytes of element; the rest of the new
    // element stays zero.
    int AddElement(const void* element, size_t used);
    // Null when i is out of range.
    void* GetElement(int i) const;
    int GetCount() const { return m_blocks ? m_count : 0; }
    int GetLastIndex() const { return IsEmpty() ? -1 : m_count - 1; }
    bool IsEmpty() const { return m_count == 0 || !m_blocks; }
    void RemoveAll();

    int GetBlockTableSize() const { return m_tableSize; }
    int GetElementSize() const { return m_elementSize; }
    // The copy of every element in one block that Flatten made; null before.
    void* GetFlatCopy() const { return m_flat; }
    void FreeFlatCopy();
    // Exchanges the elements with an array of the same element size.
    void SwapContents(CBlockArray& other);

protected:
    void ResetFields();
    // The zero-filled place of the element m_count (blocks grown as needed).
    BYTE* NewElement();
    // Every element in order in one new block with one zeroed element after
    // the last, kept as the flat copy (the earlier one freed first). Null when
    // the array is empty or memory ran out.
    void* FlattenElements();
    // Replaces the content with n elements read one after another from
    // source, which may be the array's own flat copy. 0 when memory ran out
    // (the elements added so far stay), else 1.
    int LoadElements(const void* source, int n);

    void** m_blocks = nullptr;
    int m_count = 0;
    int m_perBlock;
    void* m_flat = nullptr;
    int m_elementSize;
    int m_tableSize = 0;
};

// Message offsets change only through Add, ReplaceAt and RemoveAll, so the
// offset index stays true.
class CMailMessageArray : public CBlockArray {
public:
    CMailMessageArray() : CBlockArray((int)sizeof(CMailMessageRecord)) {}
    int Add(const CMailMessageRecord& record) { return AddElement(&record); }
    // Only the record's UsedSize bytes are copied: the slots beyond its
    // count are stored as zero, whatever the record holds there.
    int AddUsed(const CMailMessageRecord& record) { return AddElement(&record, record.UsedSize()); }
    CMailMessageRecord* GetAt(int i) const { return static_cast<CMailMessageRecord*>(GetElement(i)); }
    // False when i is out of range.
    bool ReplaceAt(int i, const CMailMessageRecord& record);
    void RemoveAll();
    // Whether a message starts at offset, through an index of the offsets.
    bool HasOffset(DWORD offset);
    CMailMessageRecord* Flatten() { return static_cast<CMailMessageRecord*>(FlattenElements()); }
    int LoadFromFlat(const CMailMessageRecord* source, int n);
    void Swap(CMailMessageArray& other);

private:
    std::unordered_map<DWORD, int> m_offsets;
    int m_indexed = 0;
};

class CMailEntryArray : public CBlockArray {
public:
    static constexpr int kEntrySize = IMailResultModel::STORE_ENTRY_BYTES;
    CMailEntryArray() : CBlockArray(kEntrySize) {}
    int Add(const BYTE* entry) { return AddElement(entry); }
    const BYTE* GetAt(int i) const { return static_cast<const BYTE*>(GetElement(i)); }
    // 1 when an element equals the 24 bytes byte for byte.
    int Contains(const BYTE* entry) const;
    BYTE* Flatten() { return static_cast<BYTE*>(FlattenElements()); }
    int LoadFromFlat(const BYTE* source, int n) { return LoadElements(source, n); }
};

// The message indexes of one folder.
class CFolderIndexList : public CBlockArray {
public:
    CFolderIndexList() : CBlockArray((int)sizeof(DWORD)) {}
    int Add(DWORD index) { return AddElement(&index); }
    // Null when i is out of range.
    const DWORD* GetAt(int i) const { return static_cast<const DWORD*>(GetElement(i)); }
    DWORD* Flatten() { return static_cast<DWORD*>(FlattenElements()); }
    int LoadFromFlat(const DWORD* source, int n) { return LoadElements(source, n); }
};

// Folders by number (their order of creation) and by exact name.
class CMailFolderMap {
public:
    static constexpr int kBuckets = 17;

    CMailFolderMap() = default;
    ~CMailFolderMap();
    CMailFolderMap(const CMailFolderMap&) = delete;
    CMailFolderMap& operator=(const CMailFolderMap&) = delete;

    // Null when memory ran out; the map is then as it was.
    CFolderIndexList* FindOrAdd(const char* name);
    CFolderIndexList* Find(const char* name) const;
    int GetCount() const { return (int)m_lists.size(); }
    CFolderIndexList* GetList(int folder) const;
    const char* GetName(int folder) const;
    CFolderIndexList* GetLastFolder() const { return m_lastFolder; }
    void RemoveAll();
    void Swap(CMailFolderMap& other);

private:
    struct Named {
        std::string name;
        CFolderIndexList* list;
    };
    std::vector<CFolderIndexList*> m_lists;
    std::vector<std::string> m_names;
    std::vector<Named> m_byName[kBuckets];
    CFolderIndexList* m_lastFolder = nullptr;
};

int GetPtrArrayCount(const CMailFolderMap& folders);

class CMailAttachmentRef {
public:
    CMailAttachmentRef() = default;
    CMailAttachmentRef(const CMailAttachmentRef&) = default;
    CMailAttachmentRef& operator=(const CMailAttachmentRef&) = default;
    ~CMailAttachmentRef() = default;

    const CString* GetName() const { return &name; }
    const DWORD* GetMessageIndex() const { return &messageIndex; }

    CString sourceName;
    CString name;
    DWORD messageIndex = 0;
};

class CMailResultModel : public IMailResultModel {
public:
    void RemoveAll() override;
    // Exchanges every list with other's.
    void SwapResults(CMailResultModel& other);

    void* GetStoreEntryList(int list) override { return EntryList(list); }
    int GetStoreEntryCount(int list) const override;
    const BYTE* GetStoreEntry(int list, int index) const override;
    DWORD GetMessageFlags(const CMailMessageRecord* message) const override;
    DWORD GetMessageEntryIndex(const CMailMessageRecord* message) const override;
    void SetAttachmentCount(CMailMessageRecord* message, DWORD count) override;
    void SetAttachmentName(CMailMessageRecord* message, int slot, const char* name) override;

    // List 1 to 3, null otherwise.
    CMailEntryArray* EntryList(int list);
    const CMailEntryArray* EntryList(int list) const;

    CMailMessageArray messages;
    CMailFolderMap liveFolders;
    CMailFolderMap deletedFolders;
    std::vector<CMailAttachmentRef> attachmentRefs;
    CMailEntryArray entryList1;
    CMailEntryArray entryList2;
    CMailEntryArray entryList3;
    // What the scan page found the chosen store to be (not results: kept by RemoveAll).
    int storeType = 0;
    int inputType = 0;
};

// The model of the run, registered with the document by the mail stores.
CMailResultModel& GetMailResultModel();
