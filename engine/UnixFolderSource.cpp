// The folder source of the UNIX-family codes: folders are opened by inode
// number through the reader the UNIX layer registers.
#include "engine/UnixFolderReader.h"

#include "core/DiskVolume.h"
#include "engine/FileRecord.h"
#include "engine/FolderSource.h"
#include "engine/RecoveryEngine.h"

namespace {
// Null until a maker is registered; until then Open returns 0 for every key.
UnixFolderReaderMaker g_maker = nullptr;

// Adapts the registered reader to CFolderSource and keeps it between folders. The engine is held
// by reference and must outlive the source.
class CUnixFolderSource : public CFolderSource {
public:
    explicit CUnixFolderSource(CRecoveryEngine& engine) : m_engine(engine) {}
    int Open(ULONGLONG key) override
    {
        CDiskVolume* volume = m_engine.GetVolume();
        // The key is an inode number, which the reader takes as a DWORD. Larger keys are refused,
        // not truncated to another inode.
        if (!volume || key == 0 || key > 0xFFFFFFFFull)
            return 0;
        // The code is compared as well, because the same volume object may come to hold another
        // file system. After a failed make m_reader is null, so the next Open tries again.
        if (!m_reader || m_volume != volume || m_code != volume->m_fsCode) {
            m_reader = MakeUnixFolderReader(volume);
            m_volume = volume;
            m_code = volume->m_fsCode;
        }
        return m_reader && m_reader->Open((DWORD)key) ? 1 : 0;
    }
    int Next(CFileRecord& out) override { return m_reader && m_reader->Next(out) ? 1 : 0; }
    int GetDotEntryLocations(DWORD* self, DWORD* parent) override
    {
        if (!m_reader)
            return 0;
        // Either pointer may be null when the caller wants only one inode.
        if (self)
            *self = m_reader->GetSelfInode();
        if (parent)
            *parent = m_reader->GetParentInode();
        return 1;
    }

private:
    CRecoveryEngine& m_engine;
    std::unique_ptr<IUnixFolderReader> m_reader;
    CDiskVolume* m_volume = nullptr;
    WORD m_code = 0;
};
}

void RegisterUnixFolderReaderMaker(UnixFolderReaderMaker maker)
{
    // A later call replaces the maker, but readers already made stay in use.
    g_maker = maker;
}

std::unique_ptr<IUnixFolderReader> MakeUnixFolderReader(CDiskVolume* volume)
{
    return g_maker && volume ? g_maker(volume) : nullptr;
}

std::unique_ptr<CFolderSource> MakeUnixFolderSource(CRecoveryEngine& engine)
{
    return std::make_unique<CUnixFolderSource>(engine);
}
