// The texts the result lists show for a record: display and 8.3 names with
// the FAT deletion mark made visible, the type text and the state text.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/ShellTypeName.h"
#include "platform/win32/StringTable.h"

#include <cstring>
#include <string>

namespace {
const BYTE kDeletedMark = 0xE5;
// An 8.3 name stores a first byte 0xE5 (a lead byte) as this.
const BYTE kLeadE5Mark = 0x05;
// A long name of 255 double-byte characters and its end.
const size_t kDisplayNameBytes = 520;

thread_local char t_displayName[kDisplayNameBytes];
thread_local char t_displayShortName[kDisplayNameBytes];

std::string Upper(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    return out;
}

struct ExtensionText {
    const char* extensions[5];
    UINT stringId;
};

const ExtensionText kExtensionTexts[] = {
    {{".TIFF", ".TIF"}, 51805},
    {{".JPEG", ".JPG"}, 51806},
    {{".CRW", ".NEF", ".ORF", ".MRW", ".RAF"}, 51807},
    {{".WMF"}, 51808},
    {{".PNG"}, 51809},
    {{".PSD"}, 51810},
    {{".MOV"}, 51811},
    {{".MPEG", ".MPG"}, 51812},
    {{".AVI"}, 51813},
    {{".MP3"}, 51814},
};
}

void CCorvessaDoc::ReplaceDeletedMark(char* t, int forceTwo) const
{
    if (!t)
        return;
    if (m_deletedMarkMode == 1) {
        t[0] = m_deletedMarkChar;
        return;
    }
    if (m_deletedMarkMode == 2) {
        t[0] = m_deletedMarkLead;
        if (t[1])
            t[1] = m_deletedMarkTrail;
        return;
    }
    // The mark byte is itself a lead byte, so the width of the first
    // character is found by stepping back from the end.
    size_t n = strlen(t);
    if (n < 2)
        return;
    --n;
    // Every step moves back at least one byte.
    while (n > 0) {
        if (n == 1) {
            t[0] = m_deletedMarkChar;
            return;
        }
        if (n == 2) {
            if (forceTwo || (BYTE)t[1] >= 0x80) {
                t[0] = m_deletedMarkLead;
                t[1] = m_deletedMarkTrail;
            } else {
                t[0] = m_deletedMarkChar;
            }
            return;
        }
        const char* previous = _mbsdec(t, t + n);
        size_t w = previous ? (size_t)(t + n - previous) : 0;
        if (w != 1 && w != 2) {
            t[0] = m_deletedMarkChar;
            return;
        }
        n -= w;
    }
}

const char* CCorvessaDoc::GetDisplayName(const CFileRecord* record)
{
    t_displayName[0] = 0;
    if (!record || !record->GetName() || !record->GetName()[0])
        return t_displayName;
    const char* name = record->GetName();
    if (record->m_status == RECORD_STATUS_FOUND && !IsValidFileName(name)) {
        char number[32];
        snprintf(number, sizeof number, "%llu", (unsigned long long)record->m_location);
        const char* dot = strrchr(name, '.');
        if (dot && strlen(dot + 1) < 32)
            snprintf(t_displayName, sizeof t_displayName, "#%s.%s", number, dot + 1);
        else
            snprintf(t_displayName, sizeof t_displayName, "#%s", number);
        return t_displayName;
    }
    snprintf(t_displayName, sizeof t_displayName, "%s", name);
    // A first byte 0xE5 is the deletion mark only where the 8.3 entry holds
    // it too: one stored as 0x05, an 8.3 name of another first byte, or an
    // NTFS name (no 8.3 entry) really starts with that lead byte.
    const BYTE shortFirst = (BYTE)record->m_shortName[0];
    const bool ntfs = m_volume && m_volume->m_fsCode == FS_NTFS;
    if ((BYTE)name[0] == kDeletedMark && (shortFirst == kDeletedMark || (shortFirst == 0 && !ntfs)))
        ReplaceDeletedMark(t_displayName, 0);
    return t_displayName;
}

const char* CCorvessaDoc::GetDisplayShortName(const CFileRecord* record)
{
    t_displayShortName[0] = 0;
    if (!record)
        return t_displayShortName;
    snprintf(t_displayShortName, sizeof t_displayShortName, "%s", record->m_shortName);
    if ((BYTE)t_displayShortName[0] == kLeadE5Mark) {
        t_displayShortName[0] = (char)kDeletedMark;
    } else if ((BYTE)t_displayShortName[0] == kDeletedMark) {
        const char* name = record->GetName();
        int forceTwo = name && (BYTE)name[0] >= 0x80 && (BYTE)name[0] != kDeletedMark;
        ReplaceDeletedMark(t_displayShortName, forceTwo);
    }
    return t_displayShortName;
}

void CCorvessaDoc::GetTypeText(const CFileRecord* record, CString& out)
{
    out = "";
    if (!record)
        return;
    if (record->IsDirectory()) {
        out = LoadStringText(IDS_TYPE_FOLDER);
        return;
    }
    switch (record->m_kind) {
    case RECORD_KIND_STORE_NETSCAPE: out = "Mbx(Netscape)"; return;
    case RECORD_KIND_STORE_DBX_OR_PST:
        out = Upper(record->GetName()).find(".PST") != std::string::npos ? "PST File" : "DBX File";
        return;
    case RECORD_KIND_STORE_EUDORA: out = "Mbx(Eudora)"; return;
    case RECORD_KIND_MAIL_ITEM: out = "Alm File"; return;
    case RECORD_KIND_STORE_ADDRESS_BOOK: out = "Address Book File"; return;
    case RECORD_KIND_STORE_OE4: out = "MBX File"; return;
    default: break;
    }
    std::string shell;
    if (GetShellFileTypeName(record->GetName(), RECORD_ATTR_ARCHIVE, shell) && !shell.empty()) {
        out = shell;
        return;
    }
    std::string upper = Upper(record->GetName());
    for (const ExtensionText& row : kExtensionTexts)
        for (const char* extension : row.extensions)
            if (extension && upper.find(extension) != std::string::npos) {
                out = LoadStringText(row.stringId);
                return;
            }
}

LONG CCorvessaDoc::FatStateTextId(const CFileRecord& record) const
{
    const bool marked = (BYTE)record.m_shortName[0] == kDeletedMark;
    if (record.m_size == 0)
        return marked ? IDS_STATE_CLUSTERS_FREE : IDS_STATE_NORMAL;
    LONG id = marked ? IDS_STATE_CHAIN_BROKEN : IDS_STATE_NORMAL;
    const int copies = m_volume->GetFatCopiesInUse();
    for (int copy = 0; copy < copies; ++copy) {
        if (m_volume->AreFileClustersFree(record, copy))
            id = IDS_STATE_CLUSTERS_FREE;
        else if (m_volume->IsFirstClusterFree(record, copy))
            id = IDS_STATE_FIRST_CLUSTER_FREE;
        else if (!m_volume->IsChainComplete(record, copy))
            id = IDS_STATE_CHAIN_BROKEN;
    }
    return id;
}

LONG CCorvessaDoc::GetStateTextId(const CFileRecord* record) const
{
    if (!record)
        return IDS_STATE_NORMAL;
    if (record->m_status == RECORD_STATUS_DB_LIVE)
        return IDS_STATE_DB_OBJECT;
    if (record->m_status == RECORD_STATUS_DB_DELETED)
        return IDS_STATE_DB_DELETED;
    // The engine's deleted test reads the volume but changes nothing.
    CRecoveryEngine& engine = const_cast<CRecoveryEngine&>(m_engine);
    if (record->IsDirectory()) {
        if (record->m_status == RECORD_STATUS_WIPED)
            return IDS_STATE_LOST_FOLDER;
        return engine.IsEntryDeleted(record) ? IDS_STATE_DELETED_FOLDER : IDS_STATE_FOLDER;
    }
    if (record->m_status >= 7 && record->m_status <= 9)
        return IDS_STATE_NORMAL;
    if (record->m_status == RECORD_STATUS_WIPED)
        return IDS_STATE_LOST_FILE;
    if (m_volume && (m_volume->m_fsCode == FS_FAT || m_volume->m_fsCode == FS_FAT32) &&
        m_engine.GetEntrySourceMode() != ENTRY_SOURCE_BACKUP)
        return FatStateTextId(*record);
    return engine.IsEntryDeleted(record) ? IDS_STATE_DELETED_FILE : IDS_STATE_NORMAL;
}

LONG CCorvessaDoc::GetStateTextId(const CFileRecord& record) const
{
    return GetStateTextId(&record);
}

void CCorvessaDoc::GetStateText(const CFileRecord* record, CString& out)
{
    out = LoadStringText((UINT)GetStateTextId(record));
}

int CCorvessaDoc::IsEntryShown(const CFileRecord* record) const
{
    if (!record || !record->GetName() || !record->GetName()[0])
        return 0;
    return m_engine.m_listDeleted == 1 || (BYTE)record->m_shortName[0] != kDeletedMark ? 1 : 0;
}
