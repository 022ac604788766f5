// The content recognisers with their per-type found-file lists; the
// document reaches it through IFileTypeRegistry.
#pragma once

#include "engine/DocumentServices.h"
#include "engine/FileRecordList.h"

#include <memory>
#include <vector>

// Stand-in until the recognisers exist: no types, nothing matches.
class CFileTypeRegistry : public IFileTypeRegistry {
public:
    CFileTypeRegistry() = default;
    ~CFileTypeRegistry() override = default;

    int GetTypeCount() const override { return (int)m_found.size(); }
    int GetBuiltinCount(const CCorvessaDoc&) const override { return 0; }
    int DetectFileType(CCorvessaDoc& document, CEntryReader* reader, ULONGLONG sector, const BYTE* data,
                       ULONGLONG& size, int mode, char* name, size_t nameSize) override;
    const char* GetTypeName(const CCorvessaDoc&, int) const override { return ""; }
    CFileRecordList* GetFoundList(int type) override;
    void ClearFoundLists() override;
    int MatchTypeAt(int, CCorvessaDoc&, CEntryReader&, BYTE*) override { return 0; }

private:
    std::vector<std::unique_ptr<CFileRecordList>> m_found;
};
