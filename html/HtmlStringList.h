// A growable list of owned strings, each with its length and hash.
#pragma once

// Owns its texts and frees them on destruction, which is why copying is disabled; Assign makes a
// deep copy.
class CHtmlStringList {
public:
    CHtmlStringList() = default;
    ~CHtmlStringList();
    CHtmlStringList(const CHtmlStringList&) = delete;
    CHtmlStringList& operator=(const CHtmlStringList&) = delete;

    void RemoveAll();
    static int HashText(const char* text, int n);
    int Add(const char* text, int n = -1);
    int SetAt(int index, const char* text, int n = -1);
    // The pointer belongs to the list and is valid until that entry is replaced or removed.
    const char* GetAt(int index, int* length) const;
    const char* GetText(int index) const { return GetAt(index, nullptr); }
    int GetHash(int index) const;
    int GetCount() const { return m_count; }
    int SetSize(int n);
    void Assign(const CHtmlStringList& other);
    void RemoveAt(int index);
    int Swap(int i, int j);

private:
    bool Grow(int n);

    // Each array has at least m_count slots.
    char** m_texts = nullptr;
    int* m_lengths = nullptr;
    int* m_hashes = nullptr;
    int m_count = 0;
};
