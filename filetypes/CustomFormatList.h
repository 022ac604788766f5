// The user-defined formats of the run, owned in list order, with the changed
// flag that tells the file-type registry to rebuild its recognisers. It is
// the document's user-format model.
#pragma once

#include "engine/DocumentServices.h"
#include "filetypes/CustomFileFormat.h"

#include <memory>
#include <vector>

class CCustomFormatList : public IDocumentModel {
public:
    CCustomFormatList() = default;
    ~CCustomFormatList() override = default;
    CCustomFormatList(const CCustomFormatList&) = delete;
    CCustomFormatList& operator=(const CCustomFormatList&) = delete;

    // Deletes every format, last first.
    void RemoveAll() override;
    // Takes ownership; 1 when stored (a null format is not).
    int Add(CCustomFileFormat* format);
    void InsertAt(int index, CCustomFileFormat* format);
    CCustomFileFormat* GetAt(int index) const;
    int GetCount() const { return (int)m_formats.size(); }
    // Exact, case-sensitive; -1 or null when absent.
    int IndexOfName(const char* name) const;
    CCustomFileFormat* FindByName(const char* name) const;
    // Copies format into the stored one, which keeps its identity.
    void UpdateAt(int index, const CCustomFileFormat& format);
    void CopyOut(int index, CCustomFileFormat& format) const;
    void RemoveAt(int index);
    // 0 when a format other than the one at skip has the name.
    int IsNameUnique(int skip, const char* name) const;

    // Every change of the list marks it too, so that no recogniser outlives
    // the format it was made from.
    void MarkChanged() { m_changed = 1; }
    void ClearChanged() { m_changed = 0; }
    int IsChanged() const { return m_changed; }

private:
    std::vector<std::unique_ptr<CCustomFileFormat>> m_formats;
    int m_changed = 1;
};

// The whole list to a new .CFL file (written beside it first, then renamed
// over it); 1, or 0 after a message, with the previous file kept.
int SaveCflFile(const CCustomFormatList& list, const char* path);
// Appends the formats of a .CFL file; 1, or 0 after a message, with the
// formats read before the failure kept.
int LoadCflFile(CCustomFormatList& list, const char* path);
