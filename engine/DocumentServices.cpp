#include "engine/DocumentServices.h"

#include <atomic>

namespace {
// Stand-in until the recognisers exist: no type, no match.
class CEmptyFileTypeRegistry : public IFileTypeRegistry {
public:
    int GetTypeCount() const override { return 0; }
    int GetBuiltinCount(const CCorvessaDoc&) const override { return 0; }
    int DetectFileType(CCorvessaDoc&, CEntryReader*, ULONGLONG, const BYTE*, ULONGLONG& size, int, char* name,
                       size_t nameSize) override
    {
        size = 0;
        if (name && nameSize)
            name[0] = 0;
        return -1;
    }
    const char* GetTypeName(const CCorvessaDoc&, int) const override { return ""; }
    CFileRecordList* GetFoundList(int) override { return nullptr; }
    void ClearFoundLists() override {}
    int MatchTypeAt(int, CCorvessaDoc&, CEntryReader&, BYTE*) override { return 0; }
};

// Stand-in until the database page scans exist: both collections empty.
class CEmptyDbObjectCollections : public IDbObjectCollections {
public:
    void RemoveAll(DbObjectCollection) override {}
    int GetCount(DbObjectCollection) const override { return 0; }
    bool GetSectorCount(DbObjectCollection, int, ULONGLONG& sectors) const override
    {
        sectors = 0;
        return false;
    }
};

class CEmptyDocumentModel : public IDocumentModel {
public:
    void RemoveAll() override {}
};

std::atomic<IDbObjectCollections*> g_dbObjects{nullptr};
}

IFileTypeRegistry& GetEmptyFileTypeRegistry()
{
    static CEmptyFileTypeRegistry registry;
    return registry;
}

IDbObjectCollections& GetEmptyDbObjectCollections()
{
    static CEmptyDbObjectCollections collections;
    return collections;
}

namespace {
class CEmptyMailResultModel : public IMailResultModel {
public:
    void RemoveAll() override {}
};
std::atomic<IPstReader*> g_pstReader{nullptr};
std::atomic<IMimeRenderer*> g_mimeRenderer{nullptr};
std::atomic<IAlMailReaders*> g_alMailReaders{nullptr};
}

IMailResultModel& GetEmptyMailResultModel()
{
    static CEmptyMailResultModel model;
    return model;
}

void SetPstReader(IPstReader* reader)
{
    g_pstReader = reader;
}

IPstReader* GetPstReader()
{
    return g_pstReader;
}

void SetMimeRenderer(IMimeRenderer* renderer)
{
    g_mimeRenderer = renderer;
}

IMimeRenderer* GetMimeRenderer()
{
    return g_mimeRenderer;
}

void SetAlMailReaders(IAlMailReaders* readers)
{
    g_alMailReaders = readers;
}

IAlMailReaders* GetAlMailReaders()
{
    return g_alMailReaders;
}

IDocumentModel& GetEmptyDocumentModel()
{
    static CEmptyDocumentModel model;
    return model;
}

void SetDbObjectCollections(IDbObjectCollections* collections)
{
    g_dbObjects = collections;
}

IDbObjectCollections& GetDbObjectCollections()
{
    IDbObjectCollections* c = g_dbObjects;
    return c ? *c : GetEmptyDbObjectCollections();
}
