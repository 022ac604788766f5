// CArchiveEntryList: a doubly linked list of entry pointers between two
// sentinels, with an optional deleter called on every removed element.
#pragma once

class CArchiveEntry;

class CArchiveEntryList {
public:
    using Deleter = void (*)(CArchiveEntry*);
    explicit CArchiveEntryList(Deleter deleter = nullptr);
    ~CArchiveEntryList();
    CArchiveEntryList(const CArchiveEntryList&) = delete;
    CArchiveEntryList& operator=(const CArchiveEntryList&) = delete;

    bool Append(CArchiveEntry* entry);
    bool InsertFront(CArchiveEntry* entry);
    // Null past the count; detach 1 leaves a null slot and hands the value
    // over. Walks from the nearest of the two ends and the node last found,
    // so reading the list in order costs one step per element.
    CArchiveEntry* GetAt(int index, int detach = 0);
    CArchiveEntry* RemoveAt(int index);
    void RemoveAll();
    int GetCount() const { return m_count; }

    static void DeleteEntry(CArchiveEntry* entry);

private:
    struct Node {
        CArchiveEntry* value;
        Node* next;
        Node* prev;
    };
    Node* NodeAt(int index);

    Node m_head{nullptr, nullptr, nullptr};
    Node m_tail{nullptr, nullptr, nullptr};
    int m_count = 0;
    Deleter m_deleter;
    // The node last found and its index; null after a change of indices.
    Node* m_cursor = nullptr;
    int m_cursorIndex = 0;
};
