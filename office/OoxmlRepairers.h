// Handlers the Office repair runs on a damaged zip-based package: they
// grade the package and, for Word, salvage its pictures into a folder.
#pragma once

#include "office/OoxmlPackage.h"

#include "platform/afx/AfxString.h"

#include <memory>

// Forwards one part's progress to the job's: (done + size x percent / 100)
// x 100 / total.
class CProgressScaler : public CPackageProgress {
public:
    CProgressScaler(CPackageProgress* target, ULONGLONG total, ULONGLONG done, ULONGLONG size)
        : m_target(target), m_total(total), m_done(done), m_size(size)
    {
    }
    void Report(int percent, BOOL& cancel) override;

private:
    CPackageProgress* m_target;
    ULONGLONG m_total, m_done, m_size;
};

class COoxmlRepairer {
public:
    COoxmlRepairer() = default;
    virtual ~COoxmlRepairer() = default;
    COoxmlRepairer(const COoxmlRepairer&) = delete;
    COoxmlRepairer& operator=(const COoxmlRepairer&) = delete;

    BOOL OpenFile(const char* path) { return m_package.OpenFile(path); }
    BOOL OpenVolumeRecord(CDiskVolume* volume, const CFileRecord* record, int fatCopy)
    {
        return m_package.OpenVolumeRecord(volume, record, fatCopy);
    }
    BOOL OpenReader(CEntryReader* reader) { return m_package.OpenReader(reader, FALSE); }
    BOOL OpenSource(CPackageSource* source, BOOL stopEarly) { return m_package.OpenSource(source, stopEarly); }
    void Close() { m_package.Close(); }

    // 0 every entry consistent, 1 key parts present, 2 otherwise.
    virtual int Assess() { return 2; }
    // Parts written into a folder made below folder; 0 when none.
    virtual int Salvage(const char* /*folder*/, CPackageProgress* /*progress*/) { return 0; }
    virtual BOOL ExtractMainPart(const char* /*path*/, CPackageProgress* /*progress*/) { return FALSE; }
    virtual BOOL IsKindPresent() { return FALSE; }
    virtual BOOL HasWordParts() { return FALSE; }
    virtual BOOL HasSpreadsheetParts() { return FALSE; }
    virtual BOOL HasPresentationParts() { return FALSE; }

    // folder\<source name>, made unique and created; folder itself when
    // there is no name or it cannot be created.
    BOOL MakeOutputFolder(const char* folder, CString& path);
    const COoxmlPackage& Package() const { return m_package; }
    ULONGLONG GetTotalSize() const { return m_total; }

protected:
    bool AnyEntryStartsWith(const char* prefix) const;
    // Sums the uncompressed sizes of key and media parts into m_total.
    int Grade(const char* const* keyPrefixes, const char* mediaPrefix, bool keyPresent);

    COoxmlPackage m_package;
    ULONGLONG m_total = 0;
};

class CDocxRepairer : public COoxmlRepairer {
public:
    int Assess() override;
    int Salvage(const char* folder, CPackageProgress* progress) override;
    BOOL ExtractMainPart(const char* path, CPackageProgress* progress) override;
    BOOL IsKindPresent() override { return HasWordParts(); }
    BOOL HasWordParts() override { return AnyEntryStartsWith("word"); }
};

class CXlsxRepairer : public COoxmlRepairer {
public:
    int Assess() override;
    BOOL IsKindPresent() override { return HasSpreadsheetParts(); }
    BOOL HasSpreadsheetParts() override { return AnyEntryStartsWith("xl"); }
};

class CPptxRepairer : public COoxmlRepairer {
public:
    int Assess() override;
    BOOL IsKindPresent() override { return HasPresentationParts(); }
    BOOL HasPresentationParts() override { return AnyEntryStartsWith("ppt"); }
};

// The first free one of path, then base(1)ext, base(2)ext, ...; empty when
// none is free.
CString MakeUniquePath(const char* path);

// The package road of the Office repair for one file: the handler of the
// task kind (1 Word, 2 Excel, 3 PowerPoint) over the package, graded and
// salvaged into folder. False when the package does not open or holds no
// parts of the kind: no result is made for it. Otherwise code is 1 (intact),
// 3 (key parts present) or 5 (key parts missing, nothing salvaged) and
// written the number of files salvaged.
struct PackageRepairResult {
    int code = 0;
    int written = 0;
};
bool RepairPackage(int taskKind, COoxmlRepairer* opened, const char* folder, PackageRepairResult& result);
// The handler of a task kind, or null.
std::unique_ptr<COoxmlRepairer> MakePackageRepairer(int taskKind);
