#include "office/OoxmlRepairers.h"

#include "core/SafeName.h"
#include "core/UniqueFileName.h"
#include "platform/win32/Files.h"

#include <cstring>

namespace {
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool Exists(const char* path)
{
    return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

// The part of a package name after its last "/".
std::string BaseOf(const std::string& name)
{
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// folder\<name made safe>, unique, or empty when it would leave folder.
CString SafeChildPath(const char* folder, const std::string& name)
{
    CString base = folder;
    if (base.IsEmpty() || base[base.GetLength() - 1] != '\\')
        base += "\\";
    CString path = base + MakeSafeFileName(name.c_str());
    if (!IsPathInsideFolder(folder, path.GetString()))
        return CString();
    CString unique = MakeUniquePath(path.GetString());
    if (unique.IsEmpty() || !IsPathInsideFolder(folder, unique.GetString()))
        return CString();
    return unique;
}
}

void CProgressScaler::Report(int percent, BOOL& cancel)
{
    if (!m_target || !m_total)
        return;
    ULONGLONG done = m_done + m_size * (ULONGLONG)percent / 100;
    m_target->Report((int)std::min<ULONGLONG>(100, done * 100 / m_total), cancel);
}

CString MakeUniquePath(const char* path)
{
    if (!path || !*path)
        return CString();
    if (!Exists(path))
        return CString(path);
    CString base, extension;
    SplitFileExtension(path, base, extension);
    for (int n = 1; n <= kMaxUniqueNameTries; ++n) {
        CString candidate;
        candidate.Format("%s(%d)%s", base.GetString(), n, extension.GetString());
        if (!Exists(candidate.GetString()))
            return candidate;
    }
    return CString();
}

BOOL COoxmlRepairer::MakeOutputFolder(const char* folder, CString& path)
{
    path = folder ? folder : "";
    std::string name = m_package.GetSource() ? m_package.GetSource()->GetName() : std::string();
    if (!folder || !*folder || name.empty())
        return FALSE;
    CString made = SafeChildPath(folder, name);
    if (made.IsEmpty() || !CreateDirectory(made.GetString(), nullptr))
        return FALSE;
    path = made;
    return TRUE;
}

bool COoxmlRepairer::AnyEntryStartsWith(const char* prefix) const
{
    for (int i = 0; i < m_package.GetEntryCount(); ++i)
        if (StartsWith(m_package.GetEntry(i)->m_name, prefix))
            return true;
    return false;
}

int COoxmlRepairer::Grade(const char* const* keyPrefixes, const char* mediaPrefix, bool keyPresent)
{
    m_total = 0;
    bool allConsistent = m_package.GetEntryCount() > 0;
    for (int i = 0; i < m_package.GetEntryCount(); ++i) {
        const CPackageEntry* e = m_package.GetEntry(i);
        bool counted = StartsWith(e->m_name, mediaPrefix);
        for (const char* const* k = keyPrefixes; *k; ++k)
            counted = counted || StartsWith(e->m_name, *k);
        if (counted)
            m_total += e->m_uncompressedSize;
        allConsistent = allConsistent && e->m_consistent;
    }
    // Without its key parts a package is not whole, however well its
    // records agree.
    return !keyPresent ? 2 : allConsistent ? 0 : 1;
}

int CDocxRepairer::Assess()
{
    static const char* const keys[] = {"word/document.xml", nullptr};
    const CPackageEntry* main = m_package.FindEntry("word/document.xml");
    return Grade(keys, "word/media", main && main->m_foundLocally);
}

int CXlsxRepairer::Assess()
{
    static const char* const keys[] = {"xl/sharedStrings.xml", "xl/worksheets/", nullptr};
    const CPackageEntry* strings = m_package.FindEntry("xl/sharedStrings.xml");
    bool sheet = false;
    for (int i = 0; i < m_package.GetEntryCount(); ++i) {
        const CPackageEntry* e = m_package.GetEntry(i);
        sheet = sheet || (e->m_foundLocally && StartsWith(e->m_name, "xl/worksheets/"));
    }
    return Grade(keys, "xl/media", strings && strings->m_foundLocally && sheet);
}

int CPptxRepairer::Assess()
{
    static const char* const keys[] = {"ppt/slides/", "ppt/notesSlides/", nullptr};
    bool slide = false;
    for (int i = 0; i < m_package.GetEntryCount(); ++i) {
        const CPackageEntry* e = m_package.GetEntry(i);
        slide = slide || (e->m_foundLocally &&
                          (StartsWith(e->m_name, "ppt/slides/") || StartsWith(e->m_name, "ppt/notesSlides/")));
    }
    return Grade(keys, "ppt/media", slide);
}

int CDocxRepairer::Salvage(const char* folder, CPackageProgress* progress)
{
    if (!folder || !*folder)
        return 0;
    CString out;
    MakeOutputFolder(folder, out);
    int written = 0;
    ULONGLONG done = 0;
    for (int i = 0; i < m_package.GetEntryCount(); ++i) {
        const CPackageEntry* e = m_package.GetEntry(i);
        bool main = e->m_name == "word/document.xml";
        if (!main && !StartsWith(e->m_name, "word/media"))
            continue;
        CString path = SafeChildPath(out.GetString(), BaseOf(e->m_name));
        if (!path.IsEmpty()) {
            CProgressScaler scaler(progress, m_total, done, e->m_uncompressedSize);
            ULONGLONG n = m_package.ExtractToFile(e, path.GetString(), progress ? &scaler : nullptr);
            if (main && n)
                DeleteFile(path.GetString()); // read through as a check only
            else if (n)
                ++written;
        }
        done += e->m_uncompressedSize;
        if (progress) {
            BOOL cancel = FALSE;
            progress->Report(m_total ? (int)std::min<ULONGLONG>(100, done * 100 / m_total) : 100, cancel);
            if (cancel)
                break;
        }
    }
    return written;
}

BOOL CDocxRepairer::ExtractMainPart(const char* path, CPackageProgress* progress)
{
    if (!path || !*path)
        return FALSE;
    CString folder = path;
    int slash = folder.ReverseFind('\\');
    folder = slash >= 0 ? folder.Left(slash) : CString();
    CString target = folder.IsEmpty() ? CString() : SafeChildPath(folder.GetString(), "document.xml");
    if (target.IsEmpty())
        return FALSE;
    if (m_package.ExtractToFile("word/document.xml", target.GetString(), nullptr))
        DeleteFile(target.GetString());
    BOOL cancel = FALSE;
    if (progress)
        progress->Report(100, cancel);
    return cancel;
}

std::unique_ptr<COoxmlRepairer> MakePackageRepairer(int taskKind)
{
    switch (taskKind) {
    case 1:
        return std::make_unique<CDocxRepairer>();
    case 2:
        return std::make_unique<CXlsxRepairer>();
    case 3:
        return std::make_unique<CPptxRepairer>();
    default:
        return nullptr;
    }
}

bool RepairPackage(int taskKind, COoxmlRepairer* opened, const char* folder, PackageRepairResult& result)
{
    result = PackageRepairResult();
    if (!opened || taskKind < 1 || taskKind > 3 || opened->Package().GetEntryCount() == 0 || !opened->IsKindPresent())
        return false;
    int grade = opened->Assess();
    if (grade == 2) {
        result.code = 5;
        return true;
    }
    result.code = grade == 0 ? 1 : 3;
    result.written = opened->Salvage(folder, nullptr);
    return true;
}
